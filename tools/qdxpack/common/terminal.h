#pragma once
// The standard streams and file names as this system has them: the tool's
// POSIX and Win32 halves (terminal_posix.cpp, terminal_win32.cpp).
#include <cstdio>

// True when the stream is an interactive terminal.
bool StderrIsTerminal();
bool StdoutIsTerminal();
bool StdinIsTerminal();

// Whether this system spells file names in UTF-8 (Linux), so that names
// from a pack's code page are written converted; Windows takes them in its
// own ANSI code page as they are.
bool FileNamesAreUtf8();

// The standard streams, set to carry bytes unchanged.
FILE* OpenStandardOutput();
FILE* OpenStandardInput();
