// Tests of the code page conversions: tables of names that must convert alike
// on Linux and under Windows, the rules that keep a name whole for the
// launcher (0x5C only as the backslash, no 0x00, no controls or private-use
// characters), and sweeps over every character and byte pair for those rules.
#include "qdxpack/names/code_page.h"

#include <gtest/gtest.h>

#include <string>

namespace {

using namespace std::string_literals;

const int ANSI_CODE_PAGES[] = {874, 932, 936, 949, 950, 1250, 1251, 1252, 1253, 1254, 1255, 1256, 1257, 1258};
const int DOUBLE_BYTE_CODE_PAGES[] = {932, 936, 949, 950};

// What a failed conversion must leave in *out.
const std::string UNTOUCHED = "untouched";

// One name: its UTF-8 text, and its bytes in the code page when it has them.
struct NameCase {
    const char* label;
    int codePage;
    std::string utf8;
    bool spelled;
    std::string bytes;
};

// Names qdxpack create meets, each either spelled exactly or refused.
const NameCase NAME_CASES[] = {
    {"umlaut in 1252", 1252, "Überblick.txt", true,
     "\xDC"
     "berblick.txt"},
    {"umlaut in 1250", 1250, "Überblick.txt", true,
     "\xDC"
     "berblick.txt"},
    {"Polish in 1250", 1250, "Łódź.txt", true,
     "\xA3\xF3"
     "d"
     "\x9F"
     ".txt"},
    {"umlaut in 932", 932, "Überblick.txt", false, ""},
    {"Japanese in 932", 932, "日本語.txt", true, "\x93\xFA\x96\x7B\x8C\xEA.txt"},
    {"Japanese in 1252", 1252, "日本語.txt", false, ""},
    {"folder and trail bytes 5B 5E in 932", 932, "データ\\日本.txt", true,
     "\x83\x66\x81\x5B\x83\x5E\\\x93\xFA\x96\x7B.txt"},
    {"half-width katakana in 932", 932, "ｱ", true, "\xB1"},
    {"tilde and backslash in 932", 932, "~\\", true, "~\\"},
    {"full-width tilde in 932", 932, "～", true, "\x81\x60"},
    {"Greek in 1253", 1253, "Αθήνα.txt", true, "\xC1\xE8\xDE\xED\xE1.txt"},
    {"Cyrillic in 1251", 1251, "Привет.txt", true, "\xCF\xF0\xE8\xE2\xE5\xF2.txt"},
    {"Cyrillic in 1252", 1252, "Привет.txt", false, ""},
    {"Thai in 874", 874, "ภาษาไทย.txt", true, "\xC0\xD2\xC9\xD2\xE4\xB7\xC2.txt"},
    {"Korean in 949", 949, "한국어.txt", true, "\xC7\xD1\xB1\xB9\xBE\xEE.txt"},
    {"Chinese in 936", 936, "中文.txt", true, "\xD6\xD0\xCE\xC4.txt"},
    {"Chinese in 950", 950, "中文.txt", true, "\xA4\xA4\xA4\xE5.txt"},
    {"Turkish in 1254", 1254, "İstanbul", true, "\xDDstanbul"},
    {"Hebrew in 1255", 1255, "שלום", true, "\xF9\xEC\xE5\xED"},
    {"holam haser for vav in 1255", 1255, "ו\u05BA", true, "\xE5\xCA"},
    {"Arabic in 1256", 1256, "عربي", true, "\xDA\xD1\xC8\xED"},
    {"Lithuanian in 1257", 1257, "Lietuvių", true, "Lietuvi\xF8"},
    {"precomposed a acute in 1258", 1258, "á", true, "\xE1"},
    {"combining acute in 1258", 1258, "a\u0301", true, "a\xEC"},
    {"combining dot below in 1258", 1258, "Vi\u00EA\u0323t", true, "Vi\xEA\xF2t"},
    {"precomposed without a byte in 1258", 1258, "Việt", false, ""},
    {"a with circumflex and acute in 1258", 1258, "ấ", false, ""},
    {"euro sign in 1252", 1252, "€", true, "\x80"},
    {"euro sign in 874", 874, "€", true, "\x80"},
    {"euro sign in 936", 936, "€", true, "\x80"},
    {"euro sign in 950", 950, "€", true, "\xA3\xE1"},
    {"yen sign in 1252", 1252, "¥", true, "\xA5"},
    {"backslash in 1252", 1252, "a\\b", true, "a\\b"},
    {"empty name in 1252", 1252, "", true, ""},
    {"empty name in 932", 932, "", true, ""},

    // A trail byte 0x5C would split the name at the launcher.
    {"trail byte 5C in 932, kanji", 932, "表.txt", false, ""},
    {"trail byte 5C in 932, katakana", 932, "ソフト", false, ""},
    {"trail byte 5C inside a folder in 932", 932, "日本\\表", false, ""},
    {"trail byte 5C in 936", 936, "乗", false, ""},
    {"trail byte 5C in 950", 950, "許", false, ""},

    // Only a best-fit letter or the default character could stand in.
    {"yen sign in 932, best fit 5C", 932, "¥", false, ""},
    {"wave dash in 932, best fit 81 60", 932, "〜", false, ""},
    {"overline in 932, best fit 7E", 932, "‾", false, ""},
    {"omega in 1252", 1252, "Ω", false, ""},
    {"infinity in 1252", 1252, "∞", false, ""},
    {"full-width A in 1252", 1252, "Ａ", false, ""},
    {"question mark kept, omega refused", 1252, "?Ω", false, ""},
    {"outside the BMP in 936", 936, "\xF0\x9F\x98\x80", false, ""},

    // Controls and private use.
    {"NUL", 1252, "a\0b"s, false, ""},
    {"tab", 1252, "a\tb", false, ""},
    {"delete", 1252, "a\x7F", false, ""},
    {"C1 control U+0081 in 1252", 1252, "\xC2\x81", false, ""},
    {"C1 control U+0080 in 932", 932, "\xC2\x80", false, ""},
    {"private use U+E000 in 932", 932, "\xEE\x80\x80", false, ""},
    {"private use U+E000 in 936", 936, "\xEE\x80\x80", false, ""},

    // Not UTF-8.
    {"overlong slash", 1252, "a\xC0\xAF", false, ""},
    {"overlong backslash", 1252, "a\xC1\x9C", false, ""},
    {"overlong three bytes", 1252, "\xE0\x80\xAF", false, ""},
    {"overlong four bytes", 1252, "\xF0\x80\x80\xAF", false, ""},
    {"surrogate", 1252, "\xED\xA0\x80", false, ""},
    {"surrogate pair spelled as two", 936, "\xED\xA0\xBD\xED\xB8\x80", false, ""},
    {"truncated at the end", 932, "日\xE6\x97", false, ""},
    {"truncated before a dot", 932, "\xE6\x97.txt", false, ""},
    {"lone continuation byte", 1252, "a\x80", false, ""},
    {"past U+10FFFF", 1252, "\xF4\x90\x80\x80", false, ""},
    {"lead byte F5", 1252, "\xF5\x80\x80\x80", false, ""},
    {"byte FF", 1252, "\xFF", false, ""},
};

TEST(CodePageNames, SpellsExactlyOrRefuses)
{
    for (const NameCase& name : NAME_CASES) {
        SCOPED_TRACE(name.label);
        std::string out = UNTOUCHED;
        ASSERT_EQ(Utf8ToCodePage(name.codePage, name.utf8, &out), name.spelled);
        EXPECT_EQ(out, name.spelled ? name.bytes : UNTOUCHED);
    }
}

TEST(CodePageNames, SpelledNamesReadBackUnchanged)
{
    for (const NameCase& name : NAME_CASES) {
        if (!name.spelled) continue;
        SCOPED_TRACE(name.label);
        std::string out = UNTOUCHED;
        ASSERT_TRUE(CodePageToUtf8(name.codePage, name.bytes, &out));
        EXPECT_EQ(out, name.utf8);
    }
}

// Bytes list, check and extract meet, each either read as UTF-8 or refused.
struct BytesCase {
    const char* label;
    int codePage;
    std::string bytes;
    bool read;
    std::string utf8;
};

const BytesCase BYTES_CASES[] = {
    {"euro sign in 1252", 1252, "\x80", true, "€"},
    {"umlaut in 1252", 1252,
     "\xDC"
     "ber",
     true, "Über"},
    {"backslash in 932", 932, "\\", true, "\\"},
    {"tilde in 932", 932, "~", true, "~"},
    {"half-width katakana in 932", 932, "\xB1", true, "ｱ"},
    {"kanji in 932", 932, "\x93\xFA\x96\x7B", true, "日本"},
    {"letter and combining acute in 1258, not composed", 1258, "a\xEC", true, "a\u0301"},
    {"holam haser for vav in 1255", 1255, "\xCA", true, "\u05BA"},
    {"euro sign in 936", 936, "\x80", true, "€"},
    {"euro sign in 950", 950, "\xA3\xE1", true, "€"},
    {"hangul in 949", 949, "\xC7\xD1", true, "한"},
    {"no bytes", 949, "", true, ""},

    {"undefined 81 in 1252", 1252, "\x81", false, ""},
    {"undefined 8D in 1252", 1252, "a\x8D", false, ""},
    {"undefined 90 in 1252", 1252, "\x90", false, ""},
    {"undefined AA in 1253", 1253, "\xAA", false, ""},
    {"undefined DB in 874", 874, "\xDB", false, ""},
    {"undefined 80 in 932", 932, "\x80", false, ""},
    {"undefined A0 in 932", 932, "\xA0", false, ""},
    {"undefined FD in 932", 932, "\xFD", false, ""},
    {"undefined 80 in 949", 949, "\x80", false, ""},
    {"lone lead byte at the end in 932", 932, "a\x93", false, ""},
    {"lead byte before a dot in 932", 932, "\x93.txt", false, ""},
    {"lead byte before a space in 932", 932, "\x81 ", false, ""},
    {"lone lead byte in 936", 936, "\xD6", false, ""},
    {"user-defined area in 932", 932, "\xF0\x40", false, ""},
    {"user-defined area in 936", 936, "\xAA\xA1", false, ""},
    {"trail byte 5C in 932", 932, "\x95\x5C", false, ""},
    {"trail byte 5C in 936", 936, "\x81\x5C", false, ""},
    {"trail byte 5C in 950", 950, "\xA5\x5C", false, ""},
    {"NUL byte", 1252, "a\0b"s, false, ""},
    {"tab", 1252, "\t", false, ""},
    {"delete", 1252, "\x7F", false, ""},
};

TEST(CodePageBytes, ReadsCharactersOrRefuses)
{
    for (const BytesCase& name : BYTES_CASES) {
        SCOPED_TRACE(name.label);
        std::string out = UNTOUCHED;
        ASSERT_EQ(CodePageToUtf8(name.codePage, name.bytes, &out), name.read);
        EXPECT_EQ(out, name.read ? name.utf8 : UNTOUCHED);
    }
}

TEST(CodePageBytes, ReadNamesSpellBackUnchanged)
{
    for (const BytesCase& name : BYTES_CASES) {
        if (!name.read) continue;
        SCOPED_TRACE(name.label);
        std::string out = UNTOUCHED;
        ASSERT_TRUE(Utf8ToCodePage(name.codePage, name.utf8, &out));
        EXPECT_EQ(out, name.bytes);
    }
}

// Characters a code page spells two ways: either spelling reads as the
// character, which is written back as Windows writes it, or refused when that
// spelling has a trail byte 0x5C.
struct DuplicateCase {
    const char* label;
    int codePage;
    std::string bytes;
    std::string utf8;
    bool written;
    std::string writtenBytes;
};

const DuplicateCase DUPLICATE_CASES[] = {
    {"box drawing from row A2 in 950", 950, "\xA2\xA4", "═", true, "\xF9\xF9"},
    {"box drawing from the ETEN row in 950", 950, "\xF9\xF9", "═", true, "\xF9\xF9"},
    {"NEC row 13 in 932", 932, "\x87\x90", "≒", true, "\x81\xE0"},
    {"IBM extension not sign in 932", 932, "\xFA\x54", "￢", true, "\x81\xCA"},
    {"NEC-selected small roman one in 932", 932, "\xEE\xEF", "ⅰ", true, "\xFA\x40"},
    {"NEC-selected kanji written as FA 5C in 932", 932, "\xED\x40", "纊", false, ""},
};

TEST(CodePageBytes, DuplicatesWriteWindowsSpelling)
{
    for (const DuplicateCase& name : DUPLICATE_CASES) {
        SCOPED_TRACE(name.label);
        std::string utf8, bytes = UNTOUCHED;
        ASSERT_TRUE(CodePageToUtf8(name.codePage, name.bytes, &utf8));
        EXPECT_EQ(utf8, name.utf8);
        ASSERT_EQ(Utf8ToCodePage(name.codePage, name.utf8, &bytes), name.written);
        EXPECT_EQ(bytes, name.written ? name.writtenBytes : UNTOUCHED);
    }
}

TEST(CodePageSupport, OffersTheAnsiCodePages)
{
    for (int codePage : ANSI_CODE_PAGES) {
        SCOPED_TRACE(codePage);
        EXPECT_TRUE(IsSupportedCodePage(codePage));
        std::string out;
        EXPECT_TRUE(Utf8ToCodePage(codePage, "a.txt", &out));
        EXPECT_EQ(out, "a.txt");
    }
}

TEST(CodePageSupport, RefusesOtherCodePages)
{
    // 0 is CP_ACP, 1 CP_OEMCP, 437 an OEM code page, 1200 UTF-16, 65001 UTF-8.
    const int others[] = {0, 1, 437, 1200, 1249, 1259, 12345, 65001, -1};
    for (int codePage : others) {
        SCOPED_TRACE(codePage);
        EXPECT_FALSE(IsSupportedCodePage(codePage));
        std::string out = UNTOUCHED;
        EXPECT_FALSE(Utf8ToCodePage(codePage, "a.txt", &out));
        EXPECT_FALSE(CodePageToUtf8(codePage, "a.txt", &out));
        EXPECT_EQ(out, UNTOUCHED);
    }
}

// Every code page spells printable ASCII, backslash included, as itself.
TEST(CodePageSupport, PrintableAsciiIsItself)
{
    std::string ascii;
    for (char c = 0x20; c < 0x7F; ++c) ascii.push_back(c);
    for (int codePage : ANSI_CODE_PAGES) {
        SCOPED_TRACE(codePage);
        std::string bytes, utf8;
        ASSERT_TRUE(Utf8ToCodePage(codePage, ascii, &bytes));
        EXPECT_EQ(bytes, ascii);
        ASSERT_TRUE(CodePageToUtf8(codePage, ascii, &utf8));
        EXPECT_EQ(utf8, ascii);
    }
}

std::string Utf8Of(char32_t codePoint)
{
    std::string text;
    if (codePoint < 0x80) {
        text.push_back(static_cast<char>(codePoint));
    } else if (codePoint < 0x800) {
        text.push_back(static_cast<char>(0xC0 | (codePoint >> 6)));
        text.push_back(static_cast<char>(0x80 | (codePoint & 0x3F)));
    } else {
        text.push_back(static_cast<char>(0xE0 | (codePoint >> 12)));
        text.push_back(static_cast<char>(0x80 | ((codePoint >> 6) & 0x3F)));
        text.push_back(static_cast<char>(0x80 | (codePoint & 0x3F)));
    }
    return text;
}

// Over every character of the BMP: what is spelled contains no 0x00, holds
// 0x5C only for the backslash, and reads back as the same character; and no
// control or private-use character is spelled at all.
TEST(CodePageSweep, EverySpellingKeepsTheNameWhole)
{
    for (int codePage : ANSI_CODE_PAGES) {
        SCOPED_TRACE(codePage);
        int spelled = 0;
        for (char32_t codePoint = 1; codePoint <= 0xFFFF; ++codePoint) {
            if (codePoint >= 0xD800 && codePoint <= 0xDFFF) continue;
            std::string utf8 = Utf8Of(codePoint);
            std::string bytes;
            if (!Utf8ToCodePage(codePage, utf8, &bytes)) continue;
            ++spelled;
            SCOPED_TRACE(static_cast<unsigned>(codePoint));
            bool forbidden = codePoint < 0x20 || (codePoint >= 0x7F && codePoint <= 0x9F) ||
                             (codePoint >= 0xE000 && codePoint <= 0xF8FF);
            ASSERT_FALSE(forbidden);
            ASSERT_FALSE(bytes.empty());
            ASSERT_EQ(bytes.find('\0'), std::string::npos);
            if (codePoint != U'\\') {
                ASSERT_EQ(bytes.find('\\'), std::string::npos);
            }
            std::string back;
            ASSERT_TRUE(CodePageToUtf8(codePage, bytes, &back));
            ASSERT_EQ(back, utf8);
        }
        // The printable ASCII at least, and more for every code page.
        EXPECT_GT(spelled, 95);
    }
}

// Over every byte pair ending in 0x5C in the double-byte code pages: it reads
// only as a character of its own followed by the backslash.
TEST(CodePageSweep, Byte5CIsOnlyEverTheBackslash)
{
    for (int codePage : DOUBLE_BYTE_CODE_PAGES) {
        SCOPED_TRACE(codePage);
        for (int lead = 0x01; lead <= 0xFF; ++lead) {
            SCOPED_TRACE(lead);
            std::string bytes = {static_cast<char>(lead), '\\'};
            std::string utf8;
            if (!CodePageToUtf8(codePage, bytes, &utf8)) continue;
            std::string first;
            ASSERT_TRUE(CodePageToUtf8(codePage, bytes.substr(0, 1), &first));
            EXPECT_EQ(utf8, first + "\\");
        }
    }
}

}  // namespace

// Names are one to Windows when their upper-case forms are equal: letters of
// every script fold, one character for one; anything else stays.
TEST(UpperCaseNames, FoldsLettersOfEveryScriptCharacterForCharacter)
{
    struct Case {
        const char* label;
        const char* utf8;
        const char* upper;
    };
    const Case cases[] = {
        {"ASCII", "dir/Readme.txt", "DIR/README.TXT"},
        {"Latin", "caf\xC3\xA9", "CAF\xC3\x89"},
        {"Greek", "\xCF\x89mega", "\xCE\xA9MEGA"},
        {"Cyrillic", "\xD0\xB4\xD0\xB0", "\xD0\x94\xD0\x90"},
        {"sharp s has no one-letter upper case",
         "stra\xC3\x9F"
         "e",
         "STRA\xC3\x9F"
         "E"},
        {"CJK has no case", "\xE8\xA1\xA8", "\xE8\xA1\xA8"},
        {"invalid UTF-8 stays as it is", "ab\xC3", "ab\xC3"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.label);
        EXPECT_EQ(c.upper, UpperCaseUtf8(c.utf8));
    }
}
