#pragma once
// The stand-in's Win32 types, constants and error codes, and the last-error
// value that every stand-in call sets.
#include <stddef.h>
#include <stdint.h>

typedef uint32_t DWORD;
typedef int BOOL;
typedef void* HANDLE;
// HMODULE and HINSTANCE name one pointer type, so a module handle passes where an instance is
// asked for without a cast.
typedef struct StandinModule* HMODULE;
typedef struct StandinModule* HINSTANCE;
typedef char* LPSTR;
typedef const char* LPCSTR;

#define TRUE 1
#define FALSE 0
#define MAX_PATH 260
// All bits set, so it differs from a null handle: a test against one does not catch the other.
#define INVALID_HANDLE_VALUE (reinterpret_cast<HANDLE>(static_cast<intptr_t>(-1)))
// All bits set, so it also tests true against every FILE_ATTRIBUTE flag; compare for equality
// before testing any flag.
#define INVALID_FILE_ATTRIBUTES 0xFFFFFFFFu

enum : DWORD {
    FILE_ATTRIBUTE_READONLY = 0x1,
    FILE_ATTRIBUTE_DIRECTORY = 0x10,
    FILE_ATTRIBUTE_NORMAL = 0x80,
    FILE_ATTRIBUTE_REPARSE_POINT = 0x400,
};

enum : DWORD {
    ERROR_SUCCESS = 0,
    ERROR_FILE_NOT_FOUND = 2,
    ERROR_PATH_NOT_FOUND = 3,
    ERROR_ACCESS_DENIED = 5,
    ERROR_INVALID_HANDLE = 6,
    ERROR_NOT_ENOUGH_MEMORY = 8,
    ERROR_INVALID_DATA = 13,
    ERROR_NO_MORE_FILES = 18,
    ERROR_WRITE_FAULT = 29,
    ERROR_SHARING_VIOLATION = 32,
    ERROR_HANDLE_DISK_FULL = 39,
    ERROR_OPEN_FAILED = 110,
    ERROR_DISK_FULL = 112,
    ERROR_BAD_EXE_FORMAT = 193,
    ERROR_FILENAME_EXCED_RANGE = 206,
    ERROR_INSUFFICIENT_BUFFER = 122,
    ERROR_DIR_NOT_EMPTY = 145,
    ERROR_ALREADY_EXISTS = 183,
    ERROR_DIRECTORY = 267,
    ERROR_NO_UNICODE_TRANSLATION = 1113,
    ERROR_FILE_CORRUPT = 1392,
    ERROR_INSTALL_FAILURE = 1603,
    ERROR_INSTALL_PACKAGE_INVALID = 1620,
};

DWORD GetLastError();
void SetLastError(DWORD error);
