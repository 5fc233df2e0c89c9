// Exact spellings in the stand-in. Its real paths are the system's own
// bytes, and its ANSI code page is ASCII: a path with any other byte has no
// spelling as it stands. Its short names follow Windows' in spirit: a short name of a
// folder or file is a link beside it, named with a '~' and leading to it
// ("TEMP~1" -> "tempΩ"), which the tests make as a volume would.
#include "platform/exact_paths.h"

#include <dirent.h>
#include <limits.h>
#include <stdio.h>
#include <string.h>
#include <unistd.h>

namespace {

bool IsAscii(const char* text, size_t length)
{
    for (size_t i = 0; i < length; ++i) {
        if (static_cast<unsigned char>(text[i]) >= 0x80) return false;
    }
    return true;
}

// The short name of the entry name in folder: an ASCII link with a '~' in
// its name that leads to name. Copied into out (size bytes); false if none.
bool ShortNameOf(const char* folder, const char* name, char* out, size_t size)
{
    DIR* listing = opendir(folder[0] != '\0' ? folder : "/");
    if (listing == nullptr) return false;
    bool found = false;
    while (struct dirent* entry = readdir(listing)) {
        size_t length = strlen(entry->d_name);
        if (strchr(entry->d_name, '~') == nullptr || !IsAscii(entry->d_name, length) || length >= size) continue;
        char link[PATH_MAX];
        char target[PATH_MAX];
        if (snprintf(link, sizeof link, "%s/%s", folder, entry->d_name) >= static_cast<int>(sizeof link)) continue;
        ssize_t got = readlink(link, target, sizeof target - 1);
        if (got <= 0) continue;
        target[got] = '\0';
        if (strcmp(target, name) == 0) {
            memcpy(out, entry->d_name, length + 1);
            found = true;
            break;
        }
    }
    closedir(listing);
    return found;
}

// path as it stands when it is all ASCII, else with each component that is
// not replaced by its short name. Returns the length, or 0 with out empty.
DWORD ExactOrShort(const char* path, char* out, DWORD size)
{
    size_t length = strlen(path);
    if (IsAscii(path, length)) {
        if (length + 1 > size) {
            out[0] = '\0';
            return 0;
        }
        memcpy(out, path, length + 1);
        return static_cast<DWORD>(length);
    }
    char folder[PATH_MAX] = "";
    size_t used = 0;
    out[0] = '\0';
    for (const char* component = path + 1; *component != '\0';) {
        const char* end = strchr(component, '/');
        size_t componentLength = end != nullptr ? static_cast<size_t>(end - component) : strlen(component);
        char name[NAME_MAX + 1];
        char spelt[NAME_MAX + 1];
        bool ok = componentLength <= NAME_MAX;
        if (ok) {
            memcpy(name, component, componentLength);
            name[componentLength] = '\0';
            if (IsAscii(name, componentLength)) {
                memcpy(spelt, name, componentLength + 1);
            } else {
                ok = ShortNameOf(folder, name, spelt, sizeof spelt);
            }
        }
        size_t spelling = ok ? strlen(spelt) : 0;
        if (!ok || used + 1 + spelling + (end != nullptr ? 1 : 0) + 1 > size) {
            out[0] = '\0';
            return 0;
        }
        out[used++] = '/';
        memcpy(out + used, spelt, spelling + 1);
        used += spelling;
        // The real folder, to look for the next component's short name in.
        snprintf(folder + strlen(folder), sizeof folder - strlen(folder), "/%s", name);
        if (end == nullptr) break;
        component = end + 1;
        if (*component == '\0') {
            out[used++] = '/';
            out[used] = '\0';
        }
    }
    return static_cast<DWORD>(used);
}

}  // namespace

DWORD GetExactTempPath(DWORD size, char* out)
{
    char path[PATH_MAX];
    DWORD length = StandinTempPath(sizeof path, path);
    if (length == 0 || length >= sizeof path) {
        if (size > 0) out[0] = '\0';
        return 0;
    }
    return ExactOrShort(path, out, size);
}

DWORD GetExactModuleFileName(char* out, DWORD size)
{
    char path[PATH_MAX];
    DWORD length = StandinModulePath(path, sizeof path);
    if (length == 0 || length >= sizeof path) {
        if (size > 0) out[0] = '\0';
        return 0;
    }
    return ExactOrShort(path, out, size);
}
