// The launcher's numbered install and staging folders under the temporary
// folder, each made and held in one step, and their removal, which deletes
// read-only files and removes links without following them.
#include "launcher/temp_folders.h"

#include "platform/exact_paths.h"
#include "platform/held_folders.h"
#include "platform/platform.h"

namespace {

// Picks the first number whose name is free and makes that folder, in a
// buffer of its own; copies the name to out only once the folder exists.
// A name is taken by a file or a folder alike. The folder is made and held in
// one step (MakeHeldFolder); when the name appeared after the test, or was
// taken over before the folder was held, the next number is tried, so the
// folder handed back is always one this call made. An elevated launcher
// makes it for administrators only. Returns the hold, or null.
HANDLE MakeNumberedFolder(const char* pattern, char* out)
{
    char tempPath[PATH_BUFFER_SIZE];
    // Spelt exactly, never best-fit: "tempO" for "tempΩ" names another folder.
    DWORD length = GetExactTempPath(MAX_PATH, tempPath);
    // The root of a drive is a temporary path like any other ("D:\\" gives
    // "D:\\ZoQalInst0"); a relative one is not.
    if (length == 0 || length >= MAX_PATH || !IsAbsolutePath(tempPath)) return nullptr;

    int adminsOnly = ProcessIsElevated();
    char candidate[PATH_BUFFER_SIZE];
    for (int number = 0; number < MAX_FOLDER_NUMBERS; ++number) {
        // Folder paths must fit what the platform calls take: MAX_PATH with the terminator.
        if (!FormatPath(candidate, MAX_PATH, pattern, tempPath, number)) return nullptr;
        if (GetFileAttributesA(candidate) != INVALID_FILE_ATTRIBUTES) continue;
        HANDLE hold = MakeHeldFolder(candidate, adminsOnly);
        if (hold != nullptr) {
            lstrcpyA(out, candidate);
            return hold;
        }
        if (GetLastError() != ERROR_ALREADY_EXISTS) return nullptr;
    }
    return nullptr;
}

// An installer may leave files and folders marked read-only beside itself
// (as copies from read-only media are), and Windows deletes neither while
// marked. The mark is cleared on the entry itself, which the caller has just
// seen to be no link.
void ClearReadOnly(const char* path, DWORD attributes)
{
    if ((attributes & FILE_ATTRIBUTE_READONLY) == 0) return;
    DWORD cleared = attributes & ~(FILE_ATTRIBUTE_READONLY | FILE_ATTRIBUTE_DIRECTORY);
    SetFileAttributesA(path, cleared != 0 ? cleared : FILE_ATTRIBUTE_NORMAL);
}

// A junction or link: removed itself, since what lies behind it is not ours
// to delete. Windows removes a folder link as a folder; some systems (Wine
// with a host link) only as a file. Neither call follows it.
void RemoveLink(const char* path, DWORD attributes)
{
    if ((attributes & FILE_ATTRIBUTE_DIRECTORY) == 0 || !RemoveDirectoryA(path)) DeleteFileA(path);
}

// Deletes everything below folder, depth first, as far as the platform lets it.
void EmptyFolder(const char* folder)
{
    char pattern[PATH_BUFFER_SIZE + 8];
    if (!FormatPath(pattern, sizeof pattern, "%s%c*.*", folder, PATH_SEPARATOR)) return;

    WIN32_FIND_DATAA entry;
    HANDLE listing = FindFirstFileA(pattern, &entry);
    if (listing == INVALID_HANDLE_VALUE || listing == nullptr) return;

    do {
        if (lstrcmpA(".", entry.cFileName) == 0 || lstrcmpA("..", entry.cFileName) == 0) continue;
        char child[PATH_BUFFER_SIZE];
        if (!FormatPath(child, sizeof child, "%s%c%s", folder, PATH_SEPARATOR, entry.cFileName)) continue;
        bool isFolder = (entry.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY) != 0;
        bool isLink = (entry.dwFileAttributes & FILE_ATTRIBUTE_REPARSE_POINT) != 0;
        if (isLink) {
            RemoveLink(child, entry.dwFileAttributes);
        } else if (isFolder) {
            RemoveTree(child);  // clears the folder's own mark
        } else {
            ClearReadOnly(child, entry.dwFileAttributes);
            DeleteFileA(child);
        }
    } while (FindNextFileA(listing, &entry));

    FindClose(listing);
}

}  // namespace

HANDLE MakeUniqueTempFolder(char* out)
{
    HANDLE hold = MakeNumberedFolder("%sZoQalInst%d", out);
    if (hold == nullptr) out[0] = '\0';
    return hold;
}

HANDLE MakeStagingFolder(char* out)
{
    return MakeNumberedFolder("%slatmp%d.tmp", out);
}

void RemoveTree(const char* folder)
{
    if (!IsAbsoluteFolder(folder)) return;
    // A link in the folder's place is removed itself; what it leads to is not ours.
    DWORD attributes = GetFileAttributesA(folder);
    if (attributes != INVALID_FILE_ATTRIBUTES && (attributes & FILE_ATTRIBUTE_REPARSE_POINT) != 0) {
        RemoveLink(folder, attributes);
        return;
    }
    if (attributes != INVALID_FILE_ATTRIBUTES) ClearReadOnly(folder, attributes);
    EmptyFolder(folder);
    RemoveDirectoryA(folder);
}

void RemoveHeldTree(const char* folder, HANDLE hold)
{
    if (!IsAbsoluteFolder(folder)) {
        ReleaseHeldFolder(hold);
        return;
    }
    // Emptied while still held, so it is our folder that is emptied, and
    // its own mark cleared (nothing can stand in its place while held).
    DWORD attributes = GetFileAttributesA(folder);
    if (attributes != INVALID_FILE_ATTRIBUTES && (attributes & FILE_ATTRIBUTE_REPARSE_POINT) == 0) {
        ClearReadOnly(folder, attributes);
    }
    EmptyFolder(folder);
    ReleaseHeldFolder(hold);
    RemoveDirectoryA(folder);
}
