// Paths as Windows spells them: backslashes between names, drive letters
// and shares as roots, and a pack's names taken as they are stored.
#include "platform/paths.h"

#include <string.h>

const char PATH_SEPARATOR = '\\';

namespace {

bool IsDriveLetter(char c)
{
    return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z');
}

// The length of the root that path begins with: 3 for "X:\\", the length of
// "\\\\server\\share" plus its backslash or end for a share; 0 for none.
size_t RootLength(const char* path)
{
    if (IsDriveLetter(path[0]) && path[1] == ':' && path[2] == '\\') return 3;
    if (path[0] != '\\' || path[1] != '\\' || path[2] == '\0' || path[2] == '\\') return 0;
    const char* server = path + 2;
    const char* share = strchr(server, '\\');
    if (share == nullptr || share[1] == '\0' || share[1] == '\\') return 0;
    const char* end = strchr(share + 1, '\\');
    return end != nullptr ? static_cast<size_t>(end + 1 - path) : strlen(path);
}

}  // namespace

int IsAbsolutePath(const char* path)
{
    return path != nullptr && RootLength(path) > 0;
}

int IsAbsoluteFolder(const char* path)
{
    if (path == nullptr) return 0;
    size_t root = RootLength(path);
    return root > 0 && IsPlainNames(path + root, true);
}

void MapStoredSeparators(char*) {}
