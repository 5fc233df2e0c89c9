# What make install puts in place (cmake --install BUILD --prefix DIR) from the
# native build that users run (make release):
#   DIR/bin/qdxpack                        the tool; ship lays out the launcher built into it
#   DIR/share/qdxpack/sign.sh              signs a shipped setup.exe (with osslsigncode)
#   DIR/share/qdxpack/windows/qdxpack.exe  the same tool for Windows users
#   DIR/share/qdxpack/windows/setup.exe    the launcher qdxpack ship embeds, for --launcher and Windows users
#   DIR/share/doc/qdxpack/                 LICENSE and README.md
# The Windows programs are the Windows build's own, from the folder
# QDX_WIN32_BUILD names (make release passes build/win32); the Windows build
# installs nothing itself.
if(WIN32 OR NOT TARGET qdxpack)
  return()
endif()
include(GNUInstallDirs)

set(QDX_WIN32_BUILD "" CACHE PATH "Windows build whose setup.exe and qdxpack.exe make install puts beside qdxpack")

install(TARGETS qdxpack RUNTIME DESTINATION ${CMAKE_INSTALL_BINDIR})
# sign.sh needs nothing beside itself, only programs of the system (osslsigncode,
# python3 with pefile), so it runs from wherever it is installed.
install(PROGRAMS ${PROJECT_SOURCE_DIR}/scripts/sign.sh DESTINATION ${CMAKE_INSTALL_DATADIR}/qdxpack)
install(FILES ${PROJECT_SOURCE_DIR}/LICENSE ${PROJECT_SOURCE_DIR}/README.md
        DESTINATION ${CMAKE_INSTALL_DATADIR}/doc/qdxpack)

# Installing an incomplete or test qdxpack says so.
if(QDX_WIN32_BUILD)
  install(PROGRAMS ${QDX_WIN32_BUILD}/qdxpack.exe ${QDX_WIN32_BUILD}/setup.exe
          DESTINATION ${CMAKE_INSTALL_DATADIR}/qdxpack/windows)
else()
  set(note "QDX_WIN32_BUILD is not set: the Windows programs are not installed")
  install(CODE "message(WARNING \"${note}\")")
endif()
if(NOT QDX_EMBEDDED_LAUNCHER)
  set(note "this qdxpack has no launcher built in: ship needs --launcher setup.exe")
  install(CODE "message(WARNING \"${note}\")")
endif()
if(QDX_SANITIZE)
  set(note "this qdxpack is the test build, with the sanitizers; make install installs build/release")
  install(CODE "message(WARNING \"${note}\")")
endif()
