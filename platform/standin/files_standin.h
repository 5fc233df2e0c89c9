#pragma once
// The stand-in's file and folder calls. Names and paths are plain byte
// strings, the separator is '/', and a file without its owner's write
// permission stands for a read-only file.
#include "platform/standin/win32_types.h"

struct WIN32_FIND_DATAA {
    DWORD dwFileAttributes;
    char cFileName[MAX_PATH];
};

// The stand-in's ANSI code page is ASCII: the ANSI calls that give a path
// spell each character outside it as '?', as Windows gives a best-fit
// spelling. StandinModulePath and StandinTempPath give the real path, as the
// wide calls do.

// The running program's own full path (from /proc/self/exe). Truncated to
// size - 1 bytes and returning size when it does not fit, like the real call.
DWORD GetModuleFileNameA(HMODULE module, char* buffer, DWORD size);
DWORD StandinModulePath(char* buffer, DWORD size);

// TMPDIR (or /tmp), always ending with '/'. Returns the length without the
// terminator; the size needed with its terminator when it does not fit;
// 0 when TMPDIR is set to a relative path (no usable temporary path).
DWORD GetTempPathA(DWORD size, char* buffer);
DWORD StandinTempPath(DWORD size, char* buffer);

// INVALID_FILE_ATTRIBUTES when nothing of that name exists. A symbolic link is
// reported as a reparse point (with the directory bit when it leads to a folder).
DWORD GetFileAttributesA(const char* path);

// Makes one folder whose parent exists; fails on an existing name
// (ERROR_ALREADY_EXISTS) like the real call.
BOOL CreateDirectoryA(const char* path, void* securityAttributes);

// Lists a folder: the pattern is a folder path, the separator, and "*.*" or "*".
HANDLE FindFirstFileA(const char* pattern, WIN32_FIND_DATAA* data);
BOOL FindNextFileA(HANDLE find, WIN32_FIND_DATAA* data);
BOOL FindClose(HANDLE find);

// Sets or clears the read-only attribute of a file or folder (the owner's
// write permission); the other attributes are not kept. Refuses a symbolic
// link, which it would otherwise change the target of.
BOOL SetFileAttributesA(const char* path, DWORD attributes);

// Deletes a file or a symbolic link; refuses folders and read-only files.
BOOL DeleteFileA(const char* path);

// Removes an empty folder, or a symbolic link that leads to a folder (the link
// only, never what it leads to). Refuses a folder held by MakeHeldFolder
// (ERROR_SHARING_VIOLATION).
BOOL RemoveDirectoryA(const char* path);

char* lstrcpyA(char* destination, const char* source);
int lstrcmpA(const char* first, const char* second);
