# Writes OUTPUT, a C++ source holding the bytes of INPUT (a launcher
# setup.exe) as EMBEDDED_LAUNCHER, or none when INPUT is empty or missing.
# Run as: cmake -DINPUT=... -DOUTPUT=... -P embed_launcher.cmake
set(bytes "")
set(size 0)
if(INPUT AND EXISTS "${INPUT}")
  file(READ "${INPUT}" hex HEX)
  string(LENGTH "${hex}" digits)
  math(EXPR size "${digits} / 2")
  string(REGEX REPLACE "([0-9a-f][0-9a-f])" "0x\\1," bytes "${hex}")
  string(REGEX REPLACE "(0x..,0x..,0x..,0x..,0x..,0x..,0x..,0x..,0x..,0x..,0x..,0x..,0x..,0x..,0x..,0x..,)" "\\1\n" bytes "${bytes}")
endif()
file(WRITE "${OUTPUT}.new"
"// Made by embed_launcher.cmake from the launcher of this build; not edited by hand.
#include \"qdxpack/shipping/embedded_launcher.h\"

const unsigned char EMBEDDED_LAUNCHER[] = {${bytes}0};
const size_t EMBEDDED_LAUNCHER_SIZE = ${size};
")
file(COPY_FILE "${OUTPUT}.new" "${OUTPUT}" ONLY_IF_DIFFERENT)
file(REMOVE "${OUTPUT}.new")
