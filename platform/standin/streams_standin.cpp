// Stream lengths, positions, full disks and held files on Linux.
#include "platform/streams.h"

#include <errno.h>
#include <fcntl.h>
#include <unistd.h>
#include <string.h>
#include <sys/statvfs.h>
#include <sys/types.h>

#include "platform/paths.h"
#include "platform/standin/files_standin.h"

int64_t StreamPosition(FILE* stream)
{
    return static_cast<int64_t>(ftello(stream));
}

int SeekStream(FILE* stream, int64_t position)
{
    return fseeko(stream, static_cast<off_t>(position), SEEK_SET);
}

int64_t StreamLength(FILE* stream)
{
    // Remembers the current position, seeks to the end to read the length, then seeks back; a
    // stream at 100 in a 5000-byte file returns 5000 and stays at 100. If the seek back fails, -1
    // is returned.
    off_t here = ftello(stream);
    if (here < 0 || fseeko(stream, 0, SEEK_END) != 0) return -1;
    off_t end = ftello(stream);
    if (fseeko(stream, here, SEEK_SET) != 0) return -1;
    return static_cast<int64_t>(end);
}

int FailedForSpace(const char* path, int systemError, uint64_t bytesWanted)
{
    // ENOSPC or EDQUOT alone settles it; any other error falls through to a check of the free
    // space.
    if (systemError == ENOSPC || systemError == EDQUOT) return 1;
    char folder[PATH_BUFFER_SIZE];
    if (!FormatPath(folder, sizeof folder, "%s", path)) return 0;
    // Keeps the path through its last slash, so "/tmp/a/out.bin" queries "/tmp/a/"; a path without
    // a slash reports 0.
    char* cut = strrchr(folder, '/');
    if (cut == nullptr) return 0;
    cut[1] = '\0';
    struct statvfs volume;
    if (statvfs(folder, &volume) != 0) return 0;
    // Free space is blocks available to unprivileged users times the fragment size; 100 blocks of
    // 4096 give 409600 bytes, under 0 + 1048576, so full.
    return static_cast<uint64_t>(volume.f_bavail) * volume.f_frsize < bytesWanted + NEARLY_FULL_BYTES;
}

FILE* CreateNewFile(const char* path)
{
    // O_EXCL makes the open fail with EEXIST when anything stands at path, a symbolic link
    // included.
    int descriptor = open(path, O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0666);
    if (descriptor < 0) return nullptr;
    FILE* stream = fdopen(descriptor, "wb");
    // When fdopen fails, the empty file just made is closed and removed, and errno is put back
    // because close and unlink may change it.
    if (stream == nullptr) {
        int error = errno;
        close(descriptor);
        unlink(path);
        errno = error;
    }
    return stream;
}

FILE* OpenHeldForReading(const char* path)
{
    // No share modes here: the file is opened as any other.
    return fopen(path, "rb");
}

FILE* OpenOwnProgramHeld()
{
    char path[4096];
    DWORD length = StandinModulePath(path, sizeof path);
    // A length equal to the buffer size means the path was cut short, so it is not opened.
    if (length == 0 || length >= sizeof path) return nullptr;
    return fopen(path, "rb");
}
