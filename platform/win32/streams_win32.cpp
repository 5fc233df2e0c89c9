#include "platform/streams.h"

#include <errno.h>
#include <string.h>

#include "platform/platform.h"

int64_t StreamPosition(FILE* stream)
{
    return _ftelli64(stream);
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
