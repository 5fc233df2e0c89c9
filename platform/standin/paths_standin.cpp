// Paths as the stand-in spells them: '/' between names, '/' as the only
// root, and a pack's backslashes turned into slashes.
#include "platform/paths.h"

const char PATH_SEPARATOR = '/';

int IsAbsolutePath(const char* path)
{
    return path != nullptr && path[0] == '/' ? 1 : 0;
}

int IsAbsoluteFolder(const char* path)
{
    if (path == nullptr) return 0;
    return path[0] == '/' && IsPlainNames(path + 1, false) ? 1 : 0;
}

void MapStoredSeparators(char* text)
{
    for (; *text != '\0'; ++text) {
        if (*text == '\\') *text = '/';
    }
}
