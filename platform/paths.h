#pragma once
// Path text: bounded composition and the few facts about paths that differ
// between platforms. Every path the launcher and qdxpack build goes through FormatPath.
#include <stddef.h>

// Size of every path buffer; platform calls that fill one are told MAX_PATH.
enum { PATH_BUFFER_SIZE = 264 };

// The separator between path components: '\' on Windows, '/' in the stand-in.
extern const char PATH_SEPARATOR;

// Formats like snprintf into out (size bytes). Returns 1 when the whole
// result fits with its terminator; otherwise returns 0 and leaves out empty,
// so that a cut-off path can never be used by mistake.
int FormatPath(char* out, size_t size, const char* format, ...)
#if defined(__GNUC__)
    __attribute__((format(printf, 3, 4)))
#endif
    ;

// 1 when path names a location from a root (a drive or share on Windows, '/'
// in the stand-in), the bare root included ("D:\\", "\\\\server\\share\\");
// 0 for empty or relative paths.
int IsAbsolutePath(const char* path);

// 1 when IsAbsolutePath holds and path is more than the bare root: a folder
// that may be removed whole. 0 for roots, empty and relative paths, and for
// any path whose part after the root is not plain names one separator apart
// (a trailing one allowed): no empty name, and no name of dots and spaces
// only, so that neither "X:\.", "X:\sub\.." nor "//" can stand for a root.
int IsAbsoluteFolder(const char* path);

// Whether rest (the part of a path after its root) is one or more plain
// names as IsAbsoluteFolder asks; separators are '/' and, when
// backslashes is set, '\' too.
inline bool IsPlainNames(const char* rest, bool backslashes)
{
    bool any = false;
    while (*rest != '\0') {
        bool plain = false;
        while (*rest != '\0' && *rest != '/' && !(backslashes && *rest == '\\')) {
            if (*rest != '.' && *rest != ' ') plain = true;
            ++rest;
        }
        if (!plain) return false;  // empty, ".", "..", "...", ". "
        any = true;
        if (*rest == '\0') break;
        ++rest;
    }
    return any;
}

// Rewrites the backslashes of a stored pack name as this platform's separator.
void MapStoredSeparators(char* text);
