#pragma once
// The launcher setup.exe that qdxpack ship puts beside the pack when no
// --launcher is given: the one built with this qdxpack. EMBEDDED_LAUNCHER_SIZE
// is 0 when the build had none to embed.
#include <cstddef>

extern const unsigned char EMBEDDED_LAUNCHER[];
extern const size_t EMBEDDED_LAUNCHER_SIZE;
