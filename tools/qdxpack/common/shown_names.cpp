// Names and texts shown so that no control byte reaches the terminal and no
// two names look alike.
#include "qdxpack/common/shown_names.h"

#include <cstdio>

namespace {

void Escape(unsigned char c, std::string* out)
{
    char text[8];
    snprintf(text, sizeof text, "<%02X>", c);
    *out += text;
}

// Whether the well-formed character at bytes is one of the bidirectional
// formatting characters (U+061C, U+200E, U+200F, U+202A to U+202E, U+2066
// to U+2069): shown as they are, they reorder the rest of the line, so that
// "exe.txt" can read as "txt.exe".
bool IsBidiControl(const unsigned char* bytes, size_t length)
{
    if (length == 2) return bytes[0] == 0xD8 && bytes[1] == 0x9C;
    if (length != 3 || bytes[0] != 0xE2) return false;
    if (bytes[1] == 0x80) return bytes[2] == 0x8E || bytes[2] == 0x8F || (bytes[2] >= 0xAA && bytes[2] <= 0xAE);
    return bytes[1] == 0x81 && bytes[2] >= 0xA6 && bytes[2] <= 0xA9;
}

// The length of the character at text (left bytes, at least 1) when it is
// well-formed UTF-8 above 0x7F that a terminal shows as a letter; 0 for a
// byte that starts none, for a C1 control and for a bidirectional control.
size_t PrintableUtf8Length(const char* text, size_t left)
{
    const unsigned char* bytes = reinterpret_cast<const unsigned char*>(text);
    unsigned char lead = bytes[0];
    size_t length = lead > 0xF4 ? 0 : lead >= 0xF0 ? 4 : lead >= 0xE0 ? 3 : lead >= 0xC2 ? 2 : 0;
    if (length == 0 || length > left) return 0;
    // The second byte's range rules out overlong forms, surrogates and code
    // points past U+10FFFF; C2 80 to C2 9F are the C1 controls.
    unsigned char low = lead == 0xC2 || lead == 0xE0 ? 0xA0 : lead == 0xF0 ? 0x90 : 0x80;
    unsigned char high = lead == 0xED ? 0x9F : lead == 0xF4 ? 0x8F : 0xBF;
    if (bytes[1] < low || bytes[1] > high) return 0;
    for (size_t i = 2; i < length; ++i) {
        if ((bytes[i] & 0xC0) != 0x80) return 0;
    }
    return IsBidiControl(bytes, length) ? 0 : length;
}

}  // namespace

std::string ShowBytes(const char* text, size_t length, bool keepUtf8)
{
    std::string shown;
    const unsigned char* bytes = reinterpret_cast<const unsigned char*>(text);
    for (size_t i = 0; i < length;) {
        unsigned char c = bytes[i];
        // '<' starts every escape, so a '<' of the text is escaped too.
        if (c < 0x20 || c == 0x7F || c == ESCAPE_START) {
            Escape(c, &shown);
            ++i;
        } else if (c < 0x80) {
            shown += static_cast<char>(c);
            ++i;
        } else {
            size_t sequence = keepUtf8 ? PrintableUtf8Length(text + i, length - i) : 0;
            if (sequence == 0) {
                Escape(c, &shown);
                ++i;
            } else {
                shown.append(text + i, sequence);
                i += sequence;
            }
        }
    }
    return shown;
}

std::string ShowName(const std::string& path)
{
    return ShowBytes(path.data(), path.size(), true);
}
