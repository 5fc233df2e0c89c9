#pragma once
// Our stand-in for the Win32 calls the launcher and qdxpack use, for builds
// on Linux: each call keeps what they rely on from the real one, and nothing
// more. One header for each stand-in source; tests reach the stand-in's
// seams through platform/standin/test_seams.h, which nothing else includes.
#include "platform/standin/files_standin.h"
#include "platform/standin/processes_standin.h"
#include "platform/standin/win32_types.h"
#include "platform/standin/window_system_standin.h"
