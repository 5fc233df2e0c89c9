#pragma once
// Names in a Windows code page. The launcher reads a pack's names in the ANSI
// code page of the Windows it runs on, so create writes them in the code page
// the vendor names, and list, check and extract show them as UTF-8 from it.
//
// Both directions convert one character at a time, and take only characters
// that survive the trip there and back unchanged, with Windows' own table for
// the code page (glibc's iconv on Linux, the Win32 API on Windows). On top of
// the table, a name character must also pass these rules, the same in both
// directions and on both platforms:
// - the byte 0x5C stands only for the backslash. The launcher splits names on
//   0x5C, so a double-byte character whose trail byte is 0x5C (for example
//   U+8868 in 932, bytes 95 5C) would be cut in two: such characters are
//   refused, as is anything else that would spell a 0x5C (the yen sign's
//   best-fit spelling in 932);
// - no 0x00 byte, so no U+0000;
// - no control character (U+0001 to U+001F, U+007F to U+009F): Windows names
//   cannot hold C0 controls, and the C1 controls are only Windows' stand-ins
//   for bytes a single-byte code page leaves undefined (0x81 in 1252);
// - no private-use character (U+E000 to U+F8FF): Windows maps undefined bytes
//   and vendor-defined areas there, which show as different letters on each
//   machine and which glibc does not map.
// No best-fit letters, no default character, no composing or decomposing of
// accents: a precomposed letter a code page only spells as letter plus accent
// (U+1EA5 in 1258) is refused, and letter plus combining accent stays two
// characters when read back.
#include <string>

// Whether names can be converted to and from this Windows code page here.
// True for the ANSI code pages 874, 932, 936, 949, 950 and 1250 to 1258 when
// the system has their tables; false for anything else, such as 0 (CP_ACP),
// OEM code pages, 1200 (UTF-16) or 65001 (UTF-8).
bool IsSupportedCodePage(int codePage);

// UTF-8 text as the bytes of codePage into *out. False, leaving *out untouched,
// when the code page is not supported, the text is not valid UTF-8 (overlong
// forms, surrogates, truncated sequences, code points past U+10FFFF) or a
// character has no exact spelling in the code page under the rules above.
// The empty text converts to no bytes.
bool Utf8ToCodePage(int codePage, const std::string& utf8, std::string* out);

// The bytes of codePage as UTF-8 into *out. False, leaving *out untouched,
// when the code page is not supported, or a byte or sequence is not a
// character of the code page under the rules above (an undefined byte, a lone
// lead byte, a trail byte 0x5C). A character a code page spells two ways (the
// NEC and IBM duplicates in 932, two rows of box drawings in 950) reads from
// either spelling and converts back to the one Windows writes.
bool CodePageToUtf8(int codePage, const std::string& bytes, std::string* out);

// utf8 with every letter in upper case, one character for one by the simple
// case mapping of Unicode, as Windows compares names: two names are one to
// Windows when their upper-case forms are equal. Text that is not valid
// UTF-8 comes back as it is.
std::string UpperCaseUtf8(const std::string& utf8);
