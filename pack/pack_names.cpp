// Checking a stored name: its leading backslash and length, then each component
// for emptiness, dots, characters Windows refuses, a trailing dot or space, and
// reserved device names.
#include "pack/pack_names.h"

#include <string.h>

namespace {

// Device names Windows resolves in every folder, in any case, with or
// without an extension. COM and LPT take the digits 0 to 9 and the
// superscript digits 1, 2 and 3, which code page 1252 spells as the bytes
// B9, B2 and B3; those bytes are refused after COM and LPT in every code
// page, since a name that is harmless in one may be a device in another.
const char* const RESERVED_NAMES[] = {"CON", "PRN", "AUX", "NUL", "CONIN$", "CONOUT$"};
const char* const NUMBERED_DEVICES[] = {"COM", "LPT"};
const char DEVICE_NUMBERS[] = "0123456789\xB9\xB2\xB3";

char Upper(char c)
{
    return (c >= 'a' && c <= 'z') ? static_cast<char>(c - 'a' + 'A') : c;
}

// Whether the first length bytes of text are word, ignoring case.
bool SameLetters(const char* text, size_t length, const char* word)
{
    if (strlen(word) != length) return false;
    for (size_t i = 0; i < length; ++i) {
        if (Upper(text[i]) != word[i]) return false;
    }
    return true;
}

// The component's part before its first dot, trailing spaces dropped, against
// the reserved names.
bool IsReservedDevice(const char* component, size_t length)
{
    size_t base = 0;
    while (base < length && component[base] != '.') ++base;
    while (base > 0 && component[base - 1] == ' ') --base;
    for (const char* reserved : RESERVED_NAMES) {
        if (SameLetters(component, base, reserved)) return true;
    }
    if (base != 4 || component[3] == '\0' || strchr(DEVICE_NUMBERS, component[3]) == nullptr) return false;
    for (const char* device : NUMBERED_DEVICES) {
        if (SameLetters(component, 3, device)) return true;
    }
    return false;
}

const char* ComponentProblem(const char* component, size_t length)
{
    if (length == 0) return "has an empty component";
    if ((length == 1 && component[0] == '.') || (length == 2 && component[0] == '.' && component[1] == '.')) {
        return "has a '.' or '..' component";
    }
    for (size_t i = 0; i < length; ++i) {
        unsigned char c = static_cast<unsigned char>(component[i]);
        if (c < 0x20 || c == 0x7F) return "has a control character";
        if (c == ':') return "has a colon (a drive or a stream)";
        if (c == '/') return "has a forward slash";
        if (strchr("<>\"|?*", c) != nullptr) return "has a character Windows does not allow in names";
    }
    char last = component[length - 1];
    if (last == '.' || last == ' ') return "has a component ending in a dot or a space";
    if (IsReservedDevice(component, length)) return "names a reserved device";
    return nullptr;
}

}  // namespace

const char* PackNameProblem(const char* name)
{
    if (name == nullptr || name[0] != '\\') return "does not begin with a backslash";
    size_t total = strlen(name);
    if (total > MAX_NAME_LENGTH) return "is longer than 259 bytes";
    const char* component = name + 1;
    for (;;) {
        const char* end = strchr(component, '\\');
        size_t length = end != nullptr ? static_cast<size_t>(end - component) : strlen(component);
        const char* problem = ComponentProblem(component, length);
        if (problem != nullptr) return problem;
        if (end == nullptr) return nullptr;
        component = end + 1;
    }
}
