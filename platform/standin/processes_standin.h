#pragma once
// The stand-in's processes, threads and events.
#include <stddef.h>

#include "platform/standin/win32_types.h"

// Handles of these are records of the stand-in's own, counted per kind so that
// tests can see that none is left open. Every wait takes milliseconds;
// INFINITE waits without limit.

#define WINAPI
#define CALLBACK
#define INFINITE 0xFFFFFFFFu

typedef uint16_t WORD;
typedef unsigned char BYTE;
typedef BYTE* LPBYTE;
typedef DWORD (*LPTHREAD_START_ROUTINE)(void* parameter);

enum : DWORD {
    WAIT_OBJECT_0 = 0,
    WAIT_TIMEOUT = 0x102,
    WAIT_FAILED = 0xFFFFFFFFu,
    STILL_ACTIVE = 259,
};

enum : DWORD {
    NORMAL_PRIORITY_CLASS = 0x20,
    CREATE_DEFAULT_ERROR_MODE = 0x04000000,
};

struct SECURITY_ATTRIBUTES {
    DWORD nLength;
    void* lpSecurityDescriptor;
    BOOL bInheritHandle;
};

struct STARTUPINFOA {
    DWORD cb;
    LPSTR lpReserved;
    LPSTR lpDesktop;
    LPSTR lpTitle;
    DWORD dwX;
    DWORD dwY;
    DWORD dwXSize;
    DWORD dwYSize;
    DWORD dwXCountChars;
    DWORD dwYCountChars;
    DWORD dwFillAttribute;
    DWORD dwFlags;
    WORD wShowWindow;
    WORD cbReserved2;
    LPBYTE lpReserved2;
    HANDLE hStdInput;
    HANDLE hStdOutput;
    HANDLE hStdError;
};

struct PROCESS_INFORMATION {
    HANDLE hProcess;
    HANDLE hThread;
    DWORD dwProcessId;
    DWORD dwThreadId;
};

// This program's start-up record: everything zero but cb.
void GetStartupInfoA(STARTUPINFOA* info);

// Starts the program named by applicationName, or else, as Windows does with
// an unquoted command line, by the first run of words up to a space that
// names a file, or the whole line (no quotes, no arguments are parsed), with
// that path as its only argument; environment, working folder and open files are the
// caller's. An unpacked program has no execute permission on Linux, while any
// program file may be started on Windows, so the owner's execute permission is
// added to a regular file before it is started. hThread stands for the new
// program's first thread and ends with it; dwThreadId is its process id.
// Fails (ERROR_FILE_NOT_FOUND) when the program cannot be started.
BOOL CreateProcessA(const char* applicationName, char* commandLine, SECURITY_ATTRIBUTES* processAttributes,
                    SECURITY_ATTRIBUTES* threadAttributes, BOOL inheritHandles, DWORD creationFlags, void* environment,
                    const char* currentFolder, STARTUPINFOA* startupInfo, PROCESS_INFORMATION* processInformation);

// Runs start(parameter) on a new thread at once. The handle ends with the thread.
HANDLE CreateThread(SECURITY_ATTRIBUTES* attributes, size_t stackSize, LPTHREAD_START_ROUTINE start, void* parameter,
                    DWORD creationFlags, DWORD* threadId);

// An unnamed event (a mutex and a condition); only manual-reset events are made.
HANDLE CreateEventA(SECURITY_ATTRIBUTES* attributes, BOOL manualReset, BOOL initialState, const char* name);
BOOL SetEvent(HANDLE event);

// Waits for a process or thread to end or an event to be signalled.
// WAIT_FAILED at once for a null or unknown handle.
DWORD WaitForSingleObject(HANDLE handle, DWORD milliseconds);

// The exit code of a process that has ended, STILL_ACTIVE while it runs.
// A program ended by a signal reports 1.
BOOL GetExitCodeProcess(HANDLE process, DWORD* exitCode);

// Ends this holder's use of a handle; the record goes with its last holder.
BOOL CloseHandle(HANDLE handle);
