// Files and folders of the stand-in, on POSIX calls.
#include "platform/standin/files_standin.h"
#include "platform/standin/test_seams.h"

#include "platform/standin/held_folders_standin.h"

#include <dirent.h>
#include <errno.h>
#include <stdlib.h>
#include <string.h>
#include <sys/stat.h>
#include <unistd.h>

// When set, this is called with the path just before a folder is made, here in CreateDirectoryA
// and also in MakeHeldFolder, so that something can be put at that path first; null calls nothing.
void (*standinBeforeCreateDirectory)(const char* path) = nullptr;

namespace {

// Each thread has its own value, as with GetLastError. The calls below set it only when they fail,
// so after a success it still holds an earlier error.
thread_local DWORD lastError = ERROR_SUCCESS;

// Any errno not listed here, such as EPERM or ELOOP, is reported as ERROR_ACCESS_DENIED.
void SetErrorFromErrno()
{
    switch (errno) {
    case ENOENT: lastError = ERROR_PATH_NOT_FOUND; break;
    case EEXIST: lastError = ERROR_ALREADY_EXISTS; break;
    case ENOTEMPTY: lastError = ERROR_DIR_NOT_EMPTY; break;
    case ENOTDIR: lastError = ERROR_DIRECTORY; break;
    case ENOSPC: lastError = ERROR_DISK_FULL; break;
    default: lastError = ERROR_ACCESS_DENIED; break;
    }
}

// lstat is used so that a link is seen as itself. A link whose target is missing or is not a
// folder gives the reparse-point bit only. A writable plain file would give 0, so it comes out as
// FILE_ATTRIBUTE_NORMAL; a folder without owner write gives DIRECTORY plus READONLY.
DWORD AttributesOf(const char* path)
{
    struct stat info;
    if (lstat(path, &info) != 0) return INVALID_FILE_ATTRIBUTES;
    if (S_ISLNK(info.st_mode)) {
        struct stat target;
        DWORD attributes = FILE_ATTRIBUTE_REPARSE_POINT;
        if (stat(path, &target) == 0 && S_ISDIR(target.st_mode)) attributes |= FILE_ATTRIBUTE_DIRECTORY;
        return attributes;
    }
    DWORD attributes = 0;
    if (S_ISDIR(info.st_mode)) attributes |= FILE_ATTRIBUTE_DIRECTORY;
    if ((info.st_mode & S_IWUSR) == 0) attributes |= FILE_ATTRIBUTE_READONLY;
    return attributes != 0 ? attributes : FILE_ATTRIBUTE_NORMAL;
}

// An open listing: the folder stream and the folder's path, for attributes.
struct StandinFind {
    DIR* folder;
    // Kept so that each entry's full path can be built to read its attributes.
    char folderPath[4096];
};

// Fills data with the next entry of the listing that fits cFileName.
BOOL DeliverNext(StandinFind* find, WIN32_FIND_DATAA* data)
{
    // Entries whose name does not fit cFileName, whose full path does not fit child, or that
    // vanished after being listed are skipped. "." and ".." are delivered as readdir gives them.
    for (;;) {
        errno = 0;
        struct dirent* entry = readdir(find->folder);
        if (entry == nullptr) {
            // FindFirstFileA replaces this with ERROR_FILE_NOT_FOUND when even the first entry is
            // missing.
            lastError = ERROR_NO_MORE_FILES;
            return FALSE;
        }
        size_t length = strlen(entry->d_name);
        if (length >= sizeof data->cFileName) continue;
        // Room for a folder path that fits folderPath, the '/', and a name shorter than MAX_PATH.
        char child[4096 + 264];
        size_t folderLength = strlen(find->folderPath);
        if (folderLength + 1 + length + 1 > sizeof child) continue;
        memcpy(child, find->folderPath, folderLength);
        child[folderLength] = '/';
        memcpy(child + folderLength + 1, entry->d_name, length + 1);
        DWORD attributes = AttributesOf(child);
        if (attributes == INVALID_FILE_ATTRIBUTES) continue;  // gone meanwhile
        data->dwFileAttributes = attributes;
        memcpy(data->cFileName, entry->d_name, length + 1);
        return TRUE;
    }
}

}  // namespace

// Returns the calling thread's last error only.
DWORD GetLastError()
{
    return lastError;
}

void SetLastError(DWORD error)
{
    lastError = error;
}

namespace {

// Copies text into buffer (size bytes) as an ANSI call gives it: the
// stand-in's code page is ASCII, and each character outside it (a UTF-8
// sequence) comes out as '?', a best-fit spelling that names no real path.
void SpellBestFit(const char* text, char* buffer, DWORD size)
{
    DWORD used = 0;
    // A byte below 0x80 is copied as it is. The lead byte of a UTF-8 sequence becomes one '?', and
    // continuation bytes (10xxxxxx) are dropped, so "tempΩ" becomes "temp?". Text that does not
    // fit is cut off at size - 1 bytes without any error.
    for (const unsigned char* c = reinterpret_cast<const unsigned char*>(text); *c != 0 && used + 1 < size; ++c) {
        if (*c < 0x80) {
            buffer[used++] = static_cast<char>(*c);
        } else if ((*c & 0xC0) != 0x80) {
            buffer[used++] = '?';
        }
    }
    buffer[used] = '\0';
}

}  // namespace

DWORD StandinModulePath(char* buffer, DWORD size)
{
    if (size == 0) return 0;
    char path[4096];
    // readlink does not add a terminator, so one byte is kept free for it.
    ssize_t length = readlink("/proc/self/exe", path, sizeof path - 1);
    if (length <= 0) {
        lastError = ERROR_FILE_NOT_FOUND;
        return 0;
    }
    // When the path does not fit, the buffer is filled and cut off, and size is returned; for
    // example, size 10 gives 9 bytes and the result 10.
    if (static_cast<DWORD>(length) >= size) {
        memcpy(buffer, path, size - 1);
        buffer[size - 1] = '\0';
        lastError = ERROR_INSUFFICIENT_BUFFER;
        return size;
    }
    memcpy(buffer, path, static_cast<size_t>(length));
    buffer[length] = '\0';
    return static_cast<DWORD>(length);
}

DWORD GetModuleFileNameA(HMODULE, char* buffer, DWORD size)
{
    if (size == 0) return 0;
    char path[4096];
    DWORD length = StandinModulePath(path, sizeof path);
    // If the real path cannot be had or fills the 4096 bytes, the call is repeated straight into
    // the caller's buffer, so that the caller gets the same failure or cut-off.
    if (length == 0 || length >= sizeof path) return StandinModulePath(buffer, size);
    char spelt[4096];
    SpellBestFit(path, spelt, sizeof spelt);
    DWORD needed = static_cast<DWORD>(strlen(spelt));
    // The length compared is that of the '?' spelling, not the real bytes.
    if (needed >= size) {
        memcpy(buffer, spelt, size - 1);
        buffer[size - 1] = '\0';
        lastError = ERROR_INSUFFICIENT_BUFFER;
        return size;
    }
    memcpy(buffer, spelt, needed + 1);
    return needed;
}

DWORD StandinTempPath(DWORD size, char* buffer)
{
    const char* folder = getenv("TMPDIR");
    // An empty TMPDIR counts as unset. Because folder[0] is '/', folder[length - 1] below is
    // always in range.
    if (folder == nullptr || folder[0] == '\0') folder = "/tmp";
    if (folder[0] != '/') {
        lastError = ERROR_PATH_NOT_FOUND;
        return 0;
    }
    size_t length = strlen(folder);
    bool addSeparator = folder[length - 1] != '/';
    size_t total = length + (addSeparator ? 1 : 0);
    // The buffer is left untouched here. For example, TMPDIR "/var/tmp" gives "/var/tmp/" of
    // length 9, so size 9 returns 10.
    if (total + 1 > size) return static_cast<DWORD>(total + 1);
    memcpy(buffer, folder, length);
    if (addSeparator) buffer[length] = '/';
    buffer[total] = '\0';
    return static_cast<DWORD>(total);
}

DWORD GetTempPathA(DWORD size, char* buffer)
{
    char path[4096];
    DWORD length = StandinTempPath(sizeof path, path);
    // A failure (0) or the size needed for the real path is passed on unchanged.
    if (length == 0 || length >= sizeof path) return length;
    char spelt[4096];
    SpellBestFit(path, spelt, sizeof spelt);
    DWORD needed = static_cast<DWORD>(strlen(spelt));
    if (needed + 1 > size) return needed + 1;
    memcpy(buffer, spelt, needed + 1);
    return needed;
}

DWORD GetFileAttributesA(const char* path)
{
    DWORD attributes = AttributesOf(path);
    if (attributes == INVALID_FILE_ATTRIBUTES) lastError = ERROR_FILE_NOT_FOUND;
    return attributes;
}

BOOL CreateDirectoryA(const char* path, void*)
{
    // The hook runs before mkdir so that a test can take the name first.
    if (standinBeforeCreateDirectory != nullptr) standinBeforeCreateDirectory(path);
    // The security attributes are ignored, and the mode is cut down by the umask.
    if (mkdir(path, 0777) != 0) {
        SetErrorFromErrno();
        return FALSE;
    }
    return TRUE;
}

HANDLE FindFirstFileA(const char* pattern, WIN32_FIND_DATAA* data)
{
    const char* last = strrchr(pattern, '/');
    // A pattern with no '/', or any other wildcard, is refused with ERROR_PATH_NOT_FOUND.
    if (last == nullptr || (strcmp(last + 1, "*.*") != 0 && strcmp(last + 1, "*") != 0)) {
        lastError = ERROR_PATH_NOT_FOUND;
        return INVALID_HANDLE_VALUE;
    }
    size_t folderLength = static_cast<size_t>(last - pattern);
    StandinFind* find = static_cast<StandinFind*>(malloc(sizeof(StandinFind)));
    if (find == nullptr || folderLength >= sizeof find->folderPath) {
        free(find);
        lastError = ERROR_PATH_NOT_FOUND;
        return INVALID_HANDLE_VALUE;
    }
    memcpy(find->folderPath, pattern, folderLength);
    find->folderPath[folderLength] = '\0';
    if (folderLength == 0) strcpy(find->folderPath, "/");
    find->folder = opendir(find->folderPath);
    if (find->folder == nullptr) {
        SetErrorFromErrno();
        free(find);
        return INVALID_HANDLE_VALUE;
    }
    if (!DeliverNext(find, data)) {
        closedir(find->folder);
        free(find);
        lastError = ERROR_FILE_NOT_FOUND;
        return INVALID_HANDLE_VALUE;
    }
    // The handle is the heap record itself; only FindClose frees it.
    return find;
}

BOOL FindNextFileA(HANDLE handle, WIN32_FIND_DATAA* data)
{
    // Null and INVALID_HANDLE_VALUE are refused without setting the last error.
    if (handle == nullptr || handle == INVALID_HANDLE_VALUE) return FALSE;
    return DeliverNext(static_cast<StandinFind*>(handle), data);
}

BOOL FindClose(HANDLE handle)
{
    if (handle == nullptr || handle == INVALID_HANDLE_VALUE) return FALSE;
    StandinFind* find = static_cast<StandinFind*>(handle);
    closedir(find->folder);
    free(find);
    return TRUE;
}

BOOL SetFileAttributesA(const char* path, DWORD attributes)
{
    struct stat info;
    if (lstat(path, &info) != 0) {
        SetErrorFromErrno();
        return FALSE;
    }
    if (S_ISLNK(info.st_mode)) {
        lastError = ERROR_ACCESS_DENIED;
        return FALSE;
    }
    // All other permission bits are kept; only the owner's write bit follows
    // FILE_ATTRIBUTE_READONLY.
    mode_t mode = info.st_mode & 07777;
    mode = (attributes & FILE_ATTRIBUTE_READONLY) != 0 ? (mode & ~static_cast<mode_t>(S_IWUSR)) : (mode | S_IWUSR);
    if (chmod(path, mode) != 0) {
        SetErrorFromErrno();
        return FALSE;
    }
    return TRUE;
}

BOOL DeleteFileA(const char* path)
{
    struct stat info;
    if (lstat(path, &info) != 0) {
        SetErrorFromErrno();
        return FALSE;
    }
    // A folder must be removed with RemoveDirectoryA instead.
    if (S_ISDIR(info.st_mode)) {
        lastError = ERROR_ACCESS_DENIED;
        return FALSE;
    }
    // The mode of a link is not checked, so a link is deleted even when its target is read-only.
    if (!S_ISLNK(info.st_mode) && (info.st_mode & S_IWUSR) == 0) {
        lastError = ERROR_ACCESS_DENIED;
        return FALSE;
    }
    if (unlink(path) != 0) {
        SetErrorFromErrno();
        return FALSE;
    }
    return TRUE;
}

BOOL RemoveDirectoryA(const char* path)
{
    struct stat info;
    if (lstat(path, &info) != 0) {
        SetErrorFromErrno();
        return FALSE;
    }
    if (S_ISLNK(info.st_mode)) {
        struct stat target;
        // A link that leads to a file, or to nothing, is refused with ERROR_DIRECTORY.
        if (stat(path, &target) != 0 || !S_ISDIR(target.st_mode)) {
            lastError = ERROR_DIRECTORY;
            return FALSE;
        }
        if (unlink(path) != 0) {
            SetErrorFromErrno();
            return FALSE;
        }
        return TRUE;
    }
    // The check uses lstat's device and inode, so any path that reaches a held folder is refused,
    // whatever its spelling.
    if (StandinFolderIsHeld(info.st_dev, info.st_ino)) {
        lastError = ERROR_SHARING_VIOLATION;
        return FALSE;
    }
    // As on Windows, a folder marked read-only is not removed.
    if ((info.st_mode & S_IWUSR) == 0) {
        lastError = ERROR_ACCESS_DENIED;
        return FALSE;
    }
    if (rmdir(path) != 0) {
        SetErrorFromErrno();
        return FALSE;
    }
    return TRUE;
}

char* lstrcpyA(char* destination, const char* source)
{
    return strcpy(destination, source);
}

// The bytes are compared as strcmp does, so only the sign of the result means anything.
int lstrcmpA(const char* first, const char* second)
{
    return strcmp(first, second);
}
