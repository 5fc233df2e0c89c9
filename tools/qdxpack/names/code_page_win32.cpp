// Windows code pages on Windows, through the Win32 conversions. Names go one
// character at a time, so the rules in code_page.h can be checked character
// by character; code_page_posix.cpp applies the same rules with glibc.
#include "qdxpack/names/code_page.h"

#include <windows.h>

#include <climits>
#include <cstddef>

namespace {

// The ANSI code pages of Windows; OEM, UTF-16, UTF-8 and the CP_ACP family
// of special values are not.
const int ANSI_CODE_PAGES[] = {874, 932, 936, 949, 950, 1250, 1251, 1252, 1253, 1254, 1255, 1256, 1257, 1258};

// Whether a character may stand in a name at all (see code_page.h).
bool IsNameCharacter(char32_t codePoint)
{
    if (codePoint <= 0x1F || (codePoint >= 0x7F && codePoint <= 0x9F)) return false;
    if (codePoint >= 0xE000 && codePoint <= 0xF8FF) return false;
    return true;
}

// Whether bytes may spell codePoint: no 0x00, and 0x5C only as the backslash.
bool IsSafeSpelling(const char* spelling, std::size_t length, char32_t codePoint)
{
    for (std::size_t i = 0; i < length; ++i) {
        if (spelling[i] == '\0') return false;
        if (spelling[i] == '\\' && codePoint != U'\\') return false;
    }
    return true;
}

// Reads one character of the code page at bytes[*at]: a lead byte and its
// trail byte, or one byte. Advances *at past it and gives it as one UTF-16
// unit; false when it is not a character allowed in a name.
bool ReadCodePageCharacter(int codePage, const std::string& bytes, std::size_t* at, wchar_t* character)
{
    std::size_t start = *at;
    std::size_t length = IsDBCSLeadByteEx(static_cast<UINT>(codePage), static_cast<BYTE>(bytes[start])) ? 2 : 1;
    if (bytes.size() - start < length) return false;
    wchar_t wide[2];
    int count = MultiByteToWideChar(static_cast<UINT>(codePage), MB_ERR_INVALID_CHARS, bytes.data() + start,
                                    static_cast<int>(length), wide, 2);
    // None of these code pages spells a character outside the BMP.
    if (count != 1 || (wide[0] >= 0xD800 && wide[0] <= 0xDFFF)) return false;
    if (!IsNameCharacter(wide[0]) || !IsSafeSpelling(bytes.data() + start, length, wide[0])) return false;
    *at = start + length;
    *character = wide[0];
    return true;
}

// Spells one character in the code page, with no best-fit letter and no
// default character, checking that the spelling reads back as exactly it.
bool WriteCodePageCharacter(int codePage, wchar_t character, std::string* out)
{
    if (!IsNameCharacter(character)) return false;
    char spelling[8];
    BOOL usedDefault = FALSE;
    int length = WideCharToMultiByte(static_cast<UINT>(codePage), WC_NO_BEST_FIT_CHARS, &character, 1, spelling,
                                     sizeof spelling, nullptr, &usedDefault);
    if (length <= 0 || usedDefault) return false;
    if (!IsSafeSpelling(spelling, static_cast<std::size_t>(length), character)) return false;
    std::string written(spelling, static_cast<std::size_t>(length));
    std::size_t read = 0;
    wchar_t readBack;
    if (!ReadCodePageCharacter(codePage, written, &read, &readBack)) return false;
    if (read != written.size() || readBack != character) return false;
    out->append(written);
    return true;
}

}  // namespace

bool IsSupportedCodePage(int codePage)
{
    for (int ansi : ANSI_CODE_PAGES) {
        if (ansi == codePage) return IsValidCodePage(static_cast<UINT>(codePage)) != 0;
    }
    return false;
}

bool Utf8ToCodePage(int codePage, const std::string& utf8, std::string* out)
{
    if (!IsSupportedCodePage(codePage)) return false;
    if (utf8.empty()) {
        out->clear();
        return true;
    }
    if (utf8.size() > static_cast<std::size_t>(INT_MAX)) return false;
    // MB_ERR_INVALID_CHARS refuses overlong forms, surrogates and truncations.
    int size = static_cast<int>(utf8.size());
    int units = MultiByteToWideChar(CP_UTF8, MB_ERR_INVALID_CHARS, utf8.data(), size, nullptr, 0);
    if (units <= 0) return false;
    std::wstring wide(static_cast<std::size_t>(units), L'\0');
    if (MultiByteToWideChar(CP_UTF8, MB_ERR_INVALID_CHARS, utf8.data(), size, &wide[0], units) != units) return false;
    std::string bytes;
    for (wchar_t character : wide) {
        // A surrogate is half of a character outside the BMP, which none of
        // these code pages spells.
        if (character >= 0xD800 && character <= 0xDFFF) return false;
        if (!WriteCodePageCharacter(codePage, character, &bytes)) return false;
    }
    *out = bytes;
    return true;
}

bool CodePageToUtf8(int codePage, const std::string& bytes, std::string* out)
{
    if (!IsSupportedCodePage(codePage)) return false;
    std::wstring wide;
    std::size_t at = 0;
    while (at < bytes.size()) {
        wchar_t character;
        if (!ReadCodePageCharacter(codePage, bytes, &at, &character)) return false;
        wide.push_back(character);
    }
    if (wide.empty()) {
        out->clear();
        return true;
    }
    int units = static_cast<int>(wide.size());
    int size = WideCharToMultiByte(CP_UTF8, 0, wide.data(), units, nullptr, 0, nullptr, nullptr);
    if (size <= 0) return false;
    std::string utf8(static_cast<std::size_t>(size), '\0');
    if (WideCharToMultiByte(CP_UTF8, 0, wide.data(), units, &utf8[0], size, nullptr, nullptr) != size) return false;
    *out = utf8;
    return true;
}

std::string UpperCaseUtf8(const std::string& utf8)
{
    if (utf8.empty()) return utf8;
    int length =
        MultiByteToWideChar(CP_UTF8, MB_ERR_INVALID_CHARS, utf8.data(), static_cast<int>(utf8.size()), nullptr, 0);
    if (length <= 0) return utf8;
    std::wstring wide(static_cast<size_t>(length), L'\0');
    MultiByteToWideChar(CP_UTF8, MB_ERR_INVALID_CHARS, utf8.data(), static_cast<int>(utf8.size()), &wide[0], length);
    CharUpperBuffW(&wide[0], static_cast<DWORD>(length));
    int bytes = WideCharToMultiByte(CP_UTF8, 0, wide.data(), length, nullptr, 0, nullptr, nullptr);
    if (bytes <= 0) return utf8;
    std::string upper(static_cast<size_t>(bytes), '\0');
    WideCharToMultiByte(CP_UTF8, 0, wide.data(), length, &upper[0], bytes, nullptr, nullptr);
    return upper;
}
