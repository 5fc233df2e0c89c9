// Windows code pages on Linux, through glibc's iconv. Names go one character
// at a time, so the rules in code_page.h can be checked character by
// character; code_page_win32.cpp applies the same rules to Windows' tables.
#include "qdxpack/names/code_page.h"

#include <errno.h>
#include <iconv.h>
#include <limits.h>
#include <locale.h>
#include <wchar.h>
#include <wctype.h>

#include <cstddef>
#include <cstring>

namespace {

// Each ANSI code page and the glibc converter whose table is Windows' table:
// every byte and byte pair reads as under Windows (as Wine carries Microsoft's
// tables), apart from the controls and private-use characters that names
// refuse anyway and the spellings below. glibc's aliases CP874, WINDOWS-874,
// CP936, CP949 and CP950 name these same converters; SHIFT_JIS (yen sign at
// 0x5C), IBM932, TIS-620 (nothing at 0x80 to 0xA0), GB18030 and BIG5-HKSCS
// (other letters in places) do not match Windows.
struct IconvName {
    int codePage;
    const char* name;
};
const IconvName ICONV_NAMES[] = {
    {874, "IBM874"},  // Windows-874: TIS-620 plus the euro, quotes and dashes.
    {932, "CP932"},   // Windows-31J: 0x5C is the backslash, 0x7E the tilde.
    {936, "GBK"},     // with 0x80 as the euro sign, as in Windows.
    {949, "UHC"},     // Unified Hangul Code.
    {950, "BIG5"},    // glibc's Big5 carries Windows' euro and ETEN rows.
    {1250, "CP1250"}, {1251, "CP1251"}, {1252, "CP1252"}, {1253, "CP1253"}, {1254, "CP1254"},
    {1255, "CP1255"}, {1256, "CP1256"}, {1257, "CP1257"}, {1258, "CP1258"},
};

// Where Windows' table and glibc's part: a character glibc lacks, or one
// Windows writes with the other of its two spellings. Both directions use
// these spellings first.
struct WindowsSpelling {
    int codePage;
    char32_t codePoint;
    const char* bytes;
};
const WindowsSpelling WINDOWS_SPELLINGS[] = {
    {1255, 0x05BA, "\xCA"},     // Hebrew point holam haser for vav
    {950, 0x2550, "\xF9\xF9"},  // box drawings: Windows writes the ETEN row,
    {950, 0x255E, "\xF9\xE9"},  // glibc the A2 row; both read either
    {950, 0x2561, "\xF9\xEB"}, {950, 0x256A, "\xF9\xEA"},
};

const std::size_t MAX_CHARACTER_BYTES = 2;  // double-byte code pages at most
const iconv_t NO_CONVERTER = reinterpret_cast<iconv_t>(-1);

const char* IconvNameOf(int codePage)
{
    for (const IconvName& entry : ICONV_NAMES) {
        if (entry.codePage == codePage) return entry.name;
    }
    return nullptr;
}

// The two iconv descriptors for one code page, closed when it goes. Both are
// (iconv_t)-1 when the code page is not ours or glibc lacks its converter.
struct Converters {
    explicit Converters(int page) : codePage(page)
    {
        const char* name = IconvNameOf(page);
        if (name == nullptr) return;
        // No //TRANSLIT and no //IGNORE: an unmappable character fails.
        toCodePage = iconv_open(name, "UTF-8");
        fromCodePage = iconv_open("UTF-8", name);
    }
    ~Converters()
    {
        if (toCodePage != NO_CONVERTER) iconv_close(toCodePage);
        if (fromCodePage != NO_CONVERTER) iconv_close(fromCodePage);
    }
    Converters(const Converters&) = delete;
    Converters& operator=(const Converters&) = delete;
    bool Ready() const { return toCodePage != NO_CONVERTER && fromCodePage != NO_CONVERTER; }

    int codePage;
    iconv_t toCodePage = NO_CONVERTER;
    iconv_t fromCodePage = NO_CONVERTER;
};

enum ConvertResult { CONVERTED, INCOMPLETE, REFUSED };

// Converts the whole of in[0..length) afresh, from the initial shift state,
// and flushes what a stateful converter (1255, 1258) holds back. INCOMPLETE
// when the input ends inside a character; REFUSED for an invalid or
// unmappable sequence, or one glibc converts only irreversibly.
ConvertResult ConvertWhole(iconv_t cd, const char* in, std::size_t length, std::string* out)
{
    char buffer[16];
    char* input = const_cast<char*>(in);
    std::size_t inputLeft = length;
    char* output = buffer;
    std::size_t outputLeft = sizeof buffer;
    iconv(cd, nullptr, nullptr, nullptr, nullptr);
    std::size_t irreversible = iconv(cd, &input, &inputLeft, &output, &outputLeft);
    if (irreversible == static_cast<std::size_t>(-1)) return errno == EINVAL ? INCOMPLETE : REFUSED;
    if (irreversible != 0 || inputLeft != 0) return REFUSED;
    if (iconv(cd, nullptr, nullptr, &output, &outputLeft) == static_cast<std::size_t>(-1)) return REFUSED;
    out->assign(buffer, static_cast<std::size_t>(output - buffer));
    return CONVERTED;
}

// Reads one well-formed UTF-8 character at text[*at]; advances *at past it.
// False for overlong forms, surrogates, truncated sequences, stray
// continuation bytes and code points past U+10FFFF.
bool ReadUtf8Character(const std::string& text, std::size_t* at, char32_t* codePoint)
{
    std::size_t i = *at;
    unsigned char lead = static_cast<unsigned char>(text[i]);
    std::size_t length;
    char32_t value;
    unsigned char low = 0x80, high = 0xBF;  // range of the second byte
    if (lead < 0x80) {
        length = 1;
        value = lead;
    } else if (lead >= 0xC2 && lead <= 0xDF) {
        length = 2;
        value = lead & 0x1F;
    } else if (lead >= 0xE0 && lead <= 0xEF) {
        length = 3;
        value = lead & 0x0F;
        if (lead == 0xE0) low = 0xA0;   // overlong below U+0800
        if (lead == 0xED) high = 0x9F;  // surrogates
    } else if (lead >= 0xF0 && lead <= 0xF4) {
        length = 4;
        value = lead & 0x07;
        if (lead == 0xF0) low = 0x90;   // overlong below U+10000
        if (lead == 0xF4) high = 0x8F;  // past U+10FFFF
    } else {
        return false;
    }
    if (text.size() - i < length) return false;
    for (std::size_t k = 1; k < length; ++k) {
        unsigned char next = static_cast<unsigned char>(text[i + k]);
        if (k == 1 ? (next < low || next > high) : (next < 0x80 || next > 0xBF)) return false;
        value = (value << 6) | (next & 0x3F);
    }
    *at = i + length;
    *codePoint = value;
    return true;
}

// Whether a character may stand in a name at all (see code_page.h).
bool IsNameCharacter(char32_t codePoint)
{
    if (codePoint <= 0x1F || (codePoint >= 0x7F && codePoint <= 0x9F)) return false;
    if (codePoint >= 0xE000 && codePoint <= 0xF8FF) return false;
    return true;
}

// Whether bytes may spell codePoint: no 0x00, and 0x5C only as the backslash.
bool IsSafeSpelling(const std::string& spelling, char32_t codePoint)
{
    for (char byte : spelling) {
        if (byte == '\0') return false;
        if (byte == '\\' && codePoint != U'\\') return false;
    }
    return true;
}

const WindowsSpelling* SpellingAt(int codePage, const std::string& bytes, std::size_t at)
{
    for (const WindowsSpelling& spelling : WINDOWS_SPELLINGS) {
        if (spelling.codePage == codePage && bytes.compare(at, std::strlen(spelling.bytes), spelling.bytes) == 0) {
            return &spelling;
        }
    }
    return nullptr;
}

const WindowsSpelling* SpellingOf(int codePage, char32_t codePoint)
{
    for (const WindowsSpelling& spelling : WINDOWS_SPELLINGS) {
        if (spelling.codePage == codePage && spelling.codePoint == codePoint) return &spelling;
    }
    return nullptr;
}

// Appends codePoint, already known to be a valid scalar value, as UTF-8.
void AppendUtf8(char32_t codePoint, std::string* out)
{
    if (codePoint < 0x80) {
        out->push_back(static_cast<char>(codePoint));
    } else if (codePoint < 0x800) {
        out->push_back(static_cast<char>(0xC0 | (codePoint >> 6)));
        out->push_back(static_cast<char>(0x80 | (codePoint & 0x3F)));
    } else if (codePoint < 0x10000) {
        out->push_back(static_cast<char>(0xE0 | (codePoint >> 12)));
        out->push_back(static_cast<char>(0x80 | ((codePoint >> 6) & 0x3F)));
        out->push_back(static_cast<char>(0x80 | (codePoint & 0x3F)));
    } else {
        out->push_back(static_cast<char>(0xF0 | (codePoint >> 18)));
        out->push_back(static_cast<char>(0x80 | ((codePoint >> 12) & 0x3F)));
        out->push_back(static_cast<char>(0x80 | ((codePoint >> 6) & 0x3F)));
        out->push_back(static_cast<char>(0x80 | (codePoint & 0x3F)));
    }
}

// Reads one character of the code page at bytes[*at]: the shortest run of
// bytes that is a whole character. Advances *at past it and gives its code
// point; false when no run is a character allowed in a name.
bool ReadCodePageCharacter(const Converters& converters, const std::string& bytes, std::size_t* at, char32_t* codePoint)
{
    std::size_t start = *at;
    const WindowsSpelling* windows = SpellingAt(converters.codePage, bytes, start);
    if (windows != nullptr) {
        *at = start + std::strlen(windows->bytes);
        *codePoint = windows->codePoint;
        return true;
    }
    for (std::size_t length = 1; length <= MAX_CHARACTER_BYTES && start + length <= bytes.size(); ++length) {
        std::string utf8;
        ConvertResult result = ConvertWhole(converters.fromCodePage, bytes.data() + start, length, &utf8);
        if (result == INCOMPLETE) continue;
        if (result == REFUSED) return false;
        std::size_t read = 0;
        char32_t value;
        if (utf8.empty() || !ReadUtf8Character(utf8, &read, &value) || read != utf8.size()) return false;
        std::string spelling = bytes.substr(start, length);
        if (!IsNameCharacter(value) || !IsSafeSpelling(spelling, value)) return false;
        *at = start + length;
        *codePoint = value;
        return true;
    }
    return false;
}

// Spells one character in the code page, checking that the spelling reads
// back as exactly that character.
bool WriteCodePageCharacter(const Converters& converters, const char* utf8, std::size_t length, char32_t codePoint,
                            std::string* out)
{
    if (!IsNameCharacter(codePoint)) return false;
    std::string spelling;
    const WindowsSpelling* windows = SpellingOf(converters.codePage, codePoint);
    if (windows != nullptr) {
        spelling = windows->bytes;
    } else if (ConvertWhole(converters.toCodePage, utf8, length, &spelling) != CONVERTED) {
        return false;
    }
    if (spelling.empty() || !IsSafeSpelling(spelling, codePoint)) return false;
    std::size_t read = 0;
    char32_t readBack;
    if (!ReadCodePageCharacter(converters, spelling, &read, &readBack)) return false;
    if (read != spelling.size() || readBack != codePoint) return false;
    out->append(spelling);
    return true;
}

}  // namespace

bool IsSupportedCodePage(int codePage)
{
    Converters converters(codePage);
    return converters.Ready();
}

bool Utf8ToCodePage(int codePage, const std::string& utf8, std::string* out)
{
    Converters converters(codePage);
    if (!converters.Ready()) return false;
    std::string bytes;
    std::size_t at = 0;
    while (at < utf8.size()) {
        std::size_t start = at;
        char32_t codePoint;
        if (!ReadUtf8Character(utf8, &at, &codePoint)) return false;
        if (!WriteCodePageCharacter(converters, utf8.data() + start, at - start, codePoint, &bytes)) return false;
    }
    *out = bytes;
    return true;
}

bool CodePageToUtf8(int codePage, const std::string& bytes, std::string* out)
{
    Converters converters(codePage);
    if (!converters.Ready()) return false;
    std::string utf8;
    std::size_t at = 0;
    while (at < bytes.size()) {
        char32_t codePoint;
        if (!ReadCodePageCharacter(converters, bytes, &at, &codePoint)) return false;
        AppendUtf8(codePoint, &utf8);
    }
    *out = utf8;
    return true;
}

std::string UpperCaseUtf8(const std::string& utf8)
{
    // C.UTF-8 carries Unicode's case mapping whatever the process's locale.
    static const locale_t unicode = newlocale(LC_CTYPE_MASK, "C.UTF-8", static_cast<locale_t>(0));
    if (unicode == static_cast<locale_t>(0)) return utf8;
    std::mbstate_t reading = {};
    std::string upper;
    const char* at = utf8.data();
    const char* end = at + utf8.size();
    locale_t previous = uselocale(unicode);
    while (at < end) {
        wchar_t character = 0;
        std::size_t used = mbrtowc(&character, at, static_cast<std::size_t>(end - at), &reading);
        if (used == 0) used = 1;  // a NUL byte
        if (used == static_cast<std::size_t>(-1) || used == static_cast<std::size_t>(-2)) {
            upper = utf8;
            break;
        }
        char spelt[MB_LEN_MAX];
        std::mbstate_t writing = {};
        std::size_t written = wcrtomb(spelt, static_cast<wchar_t>(towupper_l(character, unicode)), &writing);
        if (written == static_cast<std::size_t>(-1)) {
            upper.append(at, used);
        } else {
            upper.append(spelt, written);
        }
        at += used;
    }
    uselocale(previous);
    return upper;
}
