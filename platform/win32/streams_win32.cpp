// Stream lengths, positions, full disks and held files on Windows.
#include "platform/streams.h"

#include <errno.h>
#include <fcntl.h>
#include <io.h>
#include <string.h>
#include <sys/stat.h>

#include "platform/platform.h"

FILE* CreateNewFile(const char* path)
{
    int descriptor = _open(path, _O_WRONLY | _O_CREAT | _O_EXCL | _O_BINARY, _S_IREAD | _S_IWRITE);
    if (descriptor < 0) return nullptr;
    FILE* stream = _fdopen(descriptor, "wb");
    if (stream == nullptr) {
        int error = errno;
        _close(descriptor);
        _unlink(path);
        errno = error;
    }
    return stream;
}

int64_t StreamPosition(FILE* stream)
{
    return _ftelli64(stream);
}

int SeekStream(FILE* stream, int64_t position)
{
    return _fseeki64(stream, position, SEEK_SET);
}

int64_t StreamLength(FILE* stream)
{
    int64_t here = _ftelli64(stream);
    if (here < 0 || _fseeki64(stream, 0, SEEK_END) != 0) return -1;
    int64_t end = _ftelli64(stream);
    if (_fseeki64(stream, here, SEEK_SET) != 0) return -1;
    return end;
}

int FailedForSpace(const char* path, int systemError, uint64_t bytesWanted)
{
    if (systemError == ENOSPC) return 1;
    // The volume is asked through the file's folder.
    char folder[PATH_BUFFER_SIZE];
    if (!FormatPath(folder, sizeof folder, "%s", path)) return 0;
    char* cut = strrchr(folder, '\\');
    if (cut == nullptr) return 0;
    cut[1] = '\0';
    ULARGE_INTEGER available;
    if (!GetDiskFreeSpaceExA(folder, &available, nullptr, nullptr)) return 0;
    return available.QuadPart < bytesWanted + NEARLY_FULL_BYTES;
}

namespace {

// A stream that owns file, opened for reading; null (and file closed) when
// none can be made.
FILE* ReadingStreamOf(HANDLE file)
{
    if (file == INVALID_HANDLE_VALUE) {
        DWORD error = GetLastError();
        errno = error == ERROR_FILE_NOT_FOUND || error == ERROR_PATH_NOT_FOUND ? ENOENT : EACCES;
        return nullptr;
    }
    int descriptor = _open_osfhandle(reinterpret_cast<intptr_t>(file), _O_RDONLY | _O_BINARY);
    if (descriptor < 0) {
        CloseHandle(file);
        errno = EMFILE;
        return nullptr;
    }
    // From here the stream owns the descriptor, and the descriptor the handle.
    FILE* stream = _fdopen(descriptor, "rb");
    if (stream == nullptr) _close(descriptor);
    return stream;
}

}  // namespace

FILE* OpenHeldForReading(const char* path)
{
    // Others may read it too, never write, rename or delete it.
    return ReadingStreamOf(
        CreateFileA(path, GENERIC_READ, FILE_SHARE_READ, nullptr, OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr));
}

FILE* OpenOwnProgramHeld()
{
    wchar_t path[MAX_PATH + 1];
    DWORD length = GetModuleFileNameW(nullptr, path, MAX_PATH + 1);
    if (length == 0 || length > MAX_PATH) return nullptr;
    return ReadingStreamOf(
        CreateFileW(path, GENERIC_READ, FILE_SHARE_READ, nullptr, OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr));
}
