// Tests of the splash picture check: hand-made files, one per branch; cuts
// and random damage of the good ones; and the public BMP suite, whose every
// file has its decision written down here.
#include "qdxpack/shipping/bmp_check.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cctype>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <random>
#include <set>
#include <string>
#include <vector>

#include "support/test_support.h"

namespace fs = std::filesystem;
using testing_support::Bytes;

namespace {

// Bytes from hex, tokens split by spaces or '|'. "ab*5" stands for the
// bytes of ab five times. Multi-byte fields are written as they lie in the
// file, little-endian.
Bytes Hex(const std::string& text)
{
    // Bytes build up token by token. A bad token throws them all away and returns an empty result,
    // so besides the reported failure the case then reaches the check as an empty file.
    Bytes bytes;
    size_t at = 0;
    while (at < text.size()) {
        // Each separator is skipped on its own, so runs such as " | " and leading or trailing
        // spaces never yield an empty token.
        if (text[at] == ' ' || text[at] == '|') {
            ++at;
            continue;
        }
        // A token runs to the next space or '|', or to the end of the text when none follows.
        size_t end = text.find_first_of(" |", at);
        if (end == std::string::npos) end = text.size();
        // at moves to the separator, which the next pass of the loop skips.
        std::string token = text.substr(at, end - at);
        at = end;
        // With no '*', star is npos, so substr(0, npos) keeps the whole token and times is 1. For
        // example, "00*8" splits into digits "00" and times 8.
        size_t star = token.find('*');
        std::string digits = token.substr(0, star);
        // strtol reads the count after '*'. A missing or non-numeric count gives 0, which the test
        // below refuses.
        long times = star == std::string::npos ? 1 : std::strtol(token.c_str() + star + 1, nullptr, 10);
        // An odd number of digits cannot form whole bytes, and a count below one would silently
        // drop the token, so "abc" and "ab*0" are both failures.
        if (digits.empty() || digits.size() % 2 != 0 || times < 1) {
            ADD_FAILURE() << "bad hex token '" << token << "'";
            return Bytes();
        }
        Bytes once;
        for (size_t i = 0; i < digits.size(); i += 2) {
            // Each pair of hex digits becomes one byte, in order: "1f00" gives 0x1f then 0x00,
            // which is 31 as a little-endian 16-bit field.
            once.push_back(static_cast<uint8_t>(std::stoul(digits.substr(i, 2), nullptr, 16)));
        }
        // The token's bytes are appended times times, so "ab*3" yields ab ab ab.
        for (long i = 0; i < times; ++i) bytes.insert(bytes.end(), once.begin(), once.end());
    }
    return bytes;
}

// The check on a buffer of exactly the file's size, so that AddressSanitizer
// sees any read past its end.
const char* Check(const Bytes& file, BitmapFacts* facts)
{
    // Copying into a new vector puts the bytes in a heap block of their own that ends where the
    // file ends, so a read even one byte past the end is out of bounds instead of landing in a
    // longer buffer.
    std::vector<unsigned char> exact(file.begin(), file.end());
    // An empty file is passed as a null pointer with size 0, so the check must refuse it without
    // reading anything. facts is handed through as given and may be null.
    const char* problem = BitmapProblem(exact.empty() ? nullptr : exact.data(), exact.size(), facts);
    return problem;
}

// What the messages have in common: a lower-case phrase that follows a file
// name, on one line, with no full stop.
void ExpectPhrase(const std::string& name, const char* problem)
{
    // ASSERT_NE returns only from this helper. A null problem therefore records one failure, and
    // the caller's loop goes on to its next case.
    ASSERT_NE(problem, nullptr) << name;
    std::string text = problem;
    // An empty message is refused as well, since text[0] and back() below need at least one
    // character.
    ASSERT_FALSE(text.empty()) << name;
    // islower gets the byte as unsigned char, because passing a negative char value other than EOF
    // is undefined for it.
    EXPECT_TRUE(islower(static_cast<unsigned char>(text[0]))) << name << ": " << text;
    // A single line with no full stop lets a caller print the phrase after a file name and end the
    // sentence as it chooses.
    EXPECT_EQ(text.find('\n'), std::string::npos) << name << ": " << text;
    EXPECT_NE(text.back(), '.') << name << ": " << text;
}

// A file the check accepts, and the facts it gives.
struct GoodCase {
    // Case name, printed with every failure so the row can be found in the table.
    const char* name;
    // The whole file as Hex reads it. The '|' marks separate the headers, palette and pixels for
    // the reader only.
    const char* hex;
    int32_t width;
    // The expected height is a positive row count even for a top-down file: good_24_bit_top_down
    // stores feffffff, which is -2, and expects 2.
    int32_t height;
    // Bits per pixel as stored in the header.
    uint16_t bitCount;
    // Compression codes as these tests use them: 0 plain, 1 RLE8, 2 RLE4, 3 colour masks.
    uint32_t compression;
};

// A file the check refuses, and the whole phrase it gives.
struct BadCase {
    const char* name;
    // Written in the same notation as GoodCase::hex.
    const char* hex;
    // The exact phrase, compared with strcmp, so any change of wording or number format in the
    // check fails here.
    const char* problem;
};

// File header: "BM", file size, reserved, pixel offset.
// Info header: size, width, height, planes, bits, compression, image size,
// two densities (00*8), colours used, colours important; V4 and V5 go on
// with the masks (red, green, blue, alpha) and their colour space.
// OS/2 1.x header: size, 16-bit width, height, planes and bits.
// clang-format off: one line per case
const GoodCase GOOD_CASES[] = {
    // Accepted, one per kind of picture.
    {"good_24_bit",
     "424d 46000000 00000000 36000000 | 28000000 02000000 02000000 0100 1800 00000000 00000000 00*8 00000000 00000000 "
     "| 00*16",
     2, 2, 24, 0},
    {"good_24_bit_top_down",
     "424d 46000000 00000000 36000000 | 28000000 02000000 feffffff 0100 1800 00000000 00000000 00*8 00000000 00000000 "
     "| 00*16",
     2, 2, 24, 0},
    {"good_8_bit_two_colours",
     "424d 46000000 00000000 3e000000 | 28000000 02000000 02000000 0100 0800 00000000 00000000 00*8 02000000 00000000 "
     "| 00000000 ffffff00 | 00010000 01000000",
     2, 2, 8, 0},
    {"good_8_bit_default_palette",
     "424d 3e040000 00000000 36040000 | 28000000 02000000 02000000 0100 0800 00000000 00000000 00*8 00000000 00000000 "
     "| 00*1024 | 00*8",
     2, 2, 8, 0},
    {"good_8_bit_300_colours_that_fit",
     "424d ee040000 00000000 e6040000 | 28000000 02000000 02000000 0100 0800 00000000 00000000 00*8 2c010000 00000000 "
     "| 00*1200 | 00*8",
     2, 2, 8, 0},
    {"good_4_bit",
     "424d 7a000000 00000000 76000000 | 28000000 03000000 01000000 0100 0400 00000000 00000000 00*8 00000000 00000000 "
     "| 00*64 | 01200000",
     3, 1, 4, 0},
    {"good_1_bit_row_padded",
     "424d 46000000 00000000 3e000000 | 28000000 21000000 01000000 0100 0100 00000000 00000000 00*8 02000000 00000000 "
     "| 00000000 ffffff00 | ff*5 000000",
     33, 1, 1, 0},
    {"good_16_bit",
     "424d 3a000000 00000000 36000000 | 28000000 02000000 01000000 0100 1000 00000000 00000000 00*8 00000000 00000000 "
     "| 1f00e003",
     2, 1, 16, 0},
    {"good_32_bit",
     "424d 3a000000 00000000 36000000 | 28000000 01000000 01000000 0100 2000 00000000 00000000 00*8 00000000 00000000 "
     "| 00*4",
     1, 1, 32, 0},
    {"good_24_bit_with_palette",
     "424d 42000000 00000000 3e000000 | 28000000 01000000 01000000 0100 1800 00000000 00000000 00*8 02000000 00000000 "
     "| 00*8 | 00*4",
     1, 1, 24, 0},
    {"good_16_bit_565_masks",
     "424d 46000000 00000000 42000000 | 28000000 02000000 01000000 0100 1000 03000000 00000000 00*8 00000000 00000000 "
     "| 00f80000 e0070000 1f000000 | 1f00e007",
     2, 1, 16, 3},
    {"good_v4_32_bit_masks",
     "424d 7e000000 00000000 7a000000 | 6c000000 01000000 01000000 0100 2000 03000000 04000000 00*8 00000000 00000000 "
     "0000ff00 00ff0000 ff000000 000000ff 00*52 | 11223344",
     1, 1, 32, 3},
    {"good_v5_24_bit",
     "424d 8e000000 00000000 8a000000 | 7c000000 01000000 01000000 0100 1800 00000000 00000000 00*8 00000000 00000000 "
     "00*84 | 00*4",
     1, 1, 24, 0},
    {"good_v5_rgb_masks_ignored",
     "424d 8e000000 00000000 8a000000 | 7c000000 01000000 01000000 0100 2000 00000000 00000000 00*8 00000000 00000000 "
     "00*84 | 00*4",
     1, 1, 32, 0},
    {"good_os2_1_bit", "424d 24000000 00000000 20000000 | 0c000000 0100 0100 0100 0100 | 000000 ffffff | 80000000", 1,
     1, 1, 0},
    {"good_os2_24_bit", "424d 1e000000 00000000 1a000000 | 0c000000 0100 0100 0100 1800 | 00*4", 1, 1, 24, 0},
    {"good_os2_short_palette_under_pixels",
     "424d 24030000 00000000 20000000 | 0c000000 0100 0100 0100 0800 | 000000 ffffff | 01000000 | 00*768", 1, 1, 8, 0},
    {"good_rle8",
     "424d 46000000 00000000 3e000000 | 28000000 02000000 02000000 0100 0800 01000000 08000000 00*8 02000000 00000000 "
     "| 00000000 ffffff00 | 0200 0000 0201 0001",
     2, 2, 8, 1},
    {"good_rle4",
     "424d 46000000 00000000 3e000000 | 28000000 02000000 02000000 0100 0400 02000000 08000000 00*8 02000000 00000000 "
     "| 00000000 ffffff00 | 0201 0000 0210 0001",
     2, 2, 4, 2},
    {"good_rle8_widest_and_largest",
     "424d 3c000000 00000000 3a000000 | 28000000 00400000 00100000 0100 0800 01000000 02000000 00*8 01000000 00000000 "
     "| 00000000 | 0001",
     16384, 4096, 8, 1},
    {"good_1_bit_tallest",
     "424d 3e000100 00000000 3e000000 | 28000000 01000000 00400000 0100 0100 00000000 00000000 00*8 02000000 00000000 "
     "| 00000000 ffffff00 | 00*65536",
     1, 16384, 1, 0},
    // Fields LoadImageA ignores.
    {"ignores_file_size_and_reserved",
     "424d ffffffff 78563412 36000000 | 28000000 02000000 02000000 0100 1800 00000000 00000000 00*8 00000000 00000000 "
     "| 00*16",
     2, 2, 24, 0},
    {"ignores_image_size_uncompressed",
     "424d 46000000 00000000 36000000 | 28000000 02000000 02000000 0100 1800 00000000 ffffffff ff*8 00000000 ffffffff "
     "| 00*16",
     2, 2, 24, 0},
    {"ignores_bytes_after_pixels",
     "424d 50000000 00000000 36000000 | 28000000 02000000 02000000 0100 1800 00000000 00000000 00*8 00000000 00000000 "
     "| 00*16 | 00*10",
     2, 2, 24, 0},
};
// clang-format on

// clang-format off: one line per case
const BadCase BAD_CASES[] = {
    // No bitmap at all.
    {"empty", "", "is empty"},
    {"one_byte", "42", "has no BM signature"},
    {"png_renamed", "89504e47 0d0a1a0a 0000000d 49484452 00000002 00000002", "has no BM signature (a PNG renamed?)"},
    {"jpeg_renamed", "ffd8ffe0 00104a46 49460001 01000001", "has no BM signature (a JPEG renamed?)"},
    {"gif_renamed", "47494638 3961 0200 0200 0000 00", "has no BM signature (a GIF renamed?)"},
    {"os2_bitmap_array",
     "4241 46000000 00000000 36000000 | 28000000 02000000 02000000 0100 1800 00000000 00000000 00*8 00000000 00000000 "
     "| 00*16",
     "has no BM signature"},
    // Headers cut short or of a size LoadImageA does not load.
    {"signature_only", "424d", "is cut short: its headers need at least 18 bytes, the file holds 2"},
    {"file_header_only", "424d 46000000 00000000 36000000",
     "is cut short: its headers need at least 18 bytes, the file holds 14"},
    {"cut_inside_info_header", "424d 46000000 00000000 36000000 | 28000000 0200",
     "is cut short: its headers need 54 bytes, the file holds 20"},
    {"cut_inside_v5_header", "424d 8e000000 00000000 8a000000 | 7c000000 01000000 01000000 0100 1800 00*20",
     "is cut short: its headers need 138 bytes, the file holds 50"},
    {"header_size_66",
     "424d 5a000000 00000000 50000000 | 42000000 02000000 02000000 0100 1800 00000000 00000000 00*8 00000000 00000000 "
     "00*26 | 00*16",
     "has a header size of 66 bytes, which no bitmap has"},
    {"header_size_most", "424d 00000000 00000000 00000000 | ffffffff",
     "has a header size of 4,294,967,295 bytes, which no bitmap has"},
    {"os2_v2_header_64",
     "424d 6e000000 00000000 4e000000 | 40000000 02000000 02000000 0100 1800 00000000 00000000 00*8 00000000 00000000 "
     "00*24 | 00*16",
     "has an OS/2 2.x header (64 bytes), which LoadImageA does not load"},
    {"os2_v2_header_16", "424d 2e000000 00000000 1e000000 | 10000000 02000000 02000000 0100 1800 | 00*16",
     "has an OS/2 2.x header (16 bytes), which LoadImageA does not load"},
    {"v2_header_52",
     "424d 56000000 00000000 42000000 | 34000000 02000000 01000000 0100 1000 03000000 00000000 00*8 00000000 00000000 "
     "00f80000 e0070000 1f000000 | 00*4",
     "has a 52-byte header, which LoadImageA does not load; save it with a 40-, 108- or 124-byte one"},
    {"v3_header_56",
     "424d 4a000000 00000000 46000000 | 38000000 01000000 01000000 0100 2000 03000000 00000000 00*8 00000000 00000000 "
     "0000ff00 00ff0000 ff000000 000000ff | 00*4",
     "has a 56-byte header, which LoadImageA does not load; save it with a 40-, 108- or 124-byte one"},
    // Planes, bit counts and compressions.
    {"zero_planes",
     "424d 46000000 00000000 36000000 | 28000000 02000000 02000000 0000 1800 00000000 00000000 00*8 00000000 00000000 "
     "| 00*16",
     "has 0 planes; a bitmap has 1"},
    {"two_planes",
     "424d 46000000 00000000 36000000 | 28000000 02000000 02000000 0200 1800 00000000 00000000 00*8 00000000 00000000 "
     "| 00*16",
     "has 2 planes; a bitmap has 1"},
    {"os2_two_planes", "424d 1e000000 00000000 1a000000 | 0c000000 0100 0100 0200 1800 | 00*4",
     "has 2 planes; a bitmap has 1"},
    {"bit_count_7",
     "424d 46000000 00000000 36000000 | 28000000 02000000 02000000 0100 0700 00000000 00000000 00*8 00000000 00000000 "
     "| 00*16",
     "has 7 bits per pixel; LoadImageA takes 1, 4, 8, 16, 24 or 32"},
    {"bit_count_2",
     "424d 46000000 00000000 36000000 | 28000000 02000000 02000000 0100 0200 00000000 00000000 00*8 00000000 00000000 "
     "| 00*16",
     "has 2 bits per pixel; LoadImageA takes 1, 4, 8, 16, 24 or 32"},
    {"bit_count_0_uncompressed",
     "424d 46000000 00000000 36000000 | 28000000 02000000 02000000 0100 0000 00000000 00000000 00*8 00000000 00000000 "
     "| 00*16",
     "has 0 bits per pixel; LoadImageA takes 1, 4, 8, 16, 24 or 32"},
    {"bit_count_64",
     "424d 56000000 00000000 36000000 | 28000000 02000000 02000000 0100 4000 00000000 00000000 00*8 00000000 00000000 "
     "| 00*32",
     "has 64 bits per pixel; LoadImageA takes 1, 4, 8, 16, 24 or 32"},
    {"os2_16_bit", "424d 1e000000 00000000 1a000000 | 0c000000 0100 0100 0100 1000 | 00*4",
     "has 16 bits per pixel in an OS/2 1.x header, which allows 1, 4, 8 or 24"},
    {"rle8_with_24_bits",
     "424d 3e000000 00000000 36000000 | 28000000 02000000 02000000 0100 1800 01000000 08000000 00*8 00000000 00000000 "
     "| 0200 0000 0200 0001",
     "is RLE8-compressed with 24 bits per pixel; RLE8 needs 8"},
    {"rle4_with_8_bits",
     "424d 46000000 00000000 3e000000 | 28000000 02000000 02000000 0100 0800 02000000 08000000 00*8 02000000 00000000 "
     "| 00*8 | 0201 0000 0210 0001",
     "is RLE4-compressed with 8 bits per pixel; RLE4 needs 4"},
    {"masks_with_24_bits",
     "424d 4a000000 00000000 42000000 | 28000000 02000000 01000000 0100 1800 03000000 00000000 00*8 00000000 00000000 "
     "| 0000ff00 00ff0000 ff000000 | 00*8",
     "has colour masks (BI_BITFIELDS) with 24 bits per pixel; masks need 16 or 32"},
    {"jpeg_inside",
     "424d 46000000 00000000 36000000 | 28000000 02000000 02000000 0100 0000 04000000 10000000 00*8 00000000 00000000 "
     "| ffd8ffe0 00*12",
     "holds a JPEG (BI_JPEG), which LoadImageA does not show"},
    {"png_inside",
     "424d 46000000 00000000 36000000 | 28000000 02000000 02000000 0100 0000 05000000 10000000 00*8 00000000 00000000 "
     "| 89504e47 0d0a1a0a 00*8",
     "holds a PNG (BI_PNG), which LoadImageA does not show"},
    {"alpha_bitfields",
     "424d 4a000000 00000000 46000000 | 28000000 01000000 01000000 0100 2000 06000000 00000000 00*8 00000000 00000000 "
     "| 0000ff00 00ff0000 ff000000 000000ff | 00*4",
     "uses BI_ALPHABITFIELDS, which only Windows CE loads"},
    {"compression_7",
     "424d 46000000 00000000 36000000 | 28000000 02000000 02000000 0100 1800 07000000 00000000 00*8 00000000 00000000 "
     "| 00*16",
     "has compression 7, which LoadImageA does not know"},
    {"compression_most",
     "424d 46000000 00000000 36000000 | 28000000 02000000 02000000 0100 1800 ffffffff 00000000 00*8 00000000 00000000 "
     "| 00*16",
     "has compression 4,294,967,295, which LoadImageA does not know"},
    // Width and height.
    {"width_0",
     "424d 46000000 00000000 36000000 | 28000000 00000000 02000000 0100 1800 00000000 00000000 00*8 00000000 00000000 "
     "| 00*16",
     "is 0 pixels wide; the width must be positive"},
    {"width_negative",
     "424d 46000000 00000000 36000000 | 28000000 feffffff 02000000 0100 1800 00000000 00000000 00*8 00000000 00000000 "
     "| 00*16",
     "is -2 pixels wide; the width must be positive"},
    {"width_most_negative",
     "424d 46000000 00000000 36000000 | 28000000 00000080 02000000 0100 1800 00000000 00000000 00*8 00000000 00000000 "
     "| 00*16",
     "is -2147483648 pixels wide; the width must be positive"},
    {"height_0",
     "424d 46000000 00000000 36000000 | 28000000 02000000 00000000 0100 1800 00000000 00000000 00*8 00000000 00000000 "
     "| 00*16",
     "is 0 pixels high"},
    {"top_down_rle8",
     "424d 46000000 00000000 3e000000 | 28000000 02000000 feffffff 0100 0800 01000000 08000000 00*8 02000000 00000000 "
     "| 00000000 ffffff00 | 0200 0000 0201 0001",
     "is stored top-down and RLE-compressed, which Windows does not allow"},
    {"top_down_rle4",
     "424d 46000000 00000000 3e000000 | 28000000 02000000 feffffff 0100 0400 02000000 08000000 00*8 02000000 00000000 "
     "| 00000000 ffffff00 | 0201 0000 0210 0001",
     "is stored top-down and RLE-compressed, which Windows does not allow"},
    {"width_past_limit",
     "424d 3c000000 00000000 3a000000 | 28000000 01400000 01000000 0100 0800 01000000 02000000 00*8 01000000 00000000 "
     "| 00000000 | 0001",
     "is 16,385 pixels wide; a splash picture may be at most 16,384"},
    {"width_most",
     "424d 3c000000 00000000 3a000000 | 28000000 ffffff7f 01000000 0100 0800 01000000 02000000 00*8 01000000 00000000 "
     "| 00000000 | 0001",
     "is 2,147,483,647 pixels wide; a splash picture may be at most 16,384"},
    {"height_past_limit",
     "424d 3c000000 00000000 3a000000 | 28000000 01000000 01400000 0100 0800 01000000 02000000 00*8 01000000 00000000 "
     "| 00000000 | 0001",
     "is 16,385 pixels high; a splash picture may be at most 16,384"},
    {"height_most_negative",
     "424d 46000000 00000000 36000000 | 28000000 02000000 00000080 0100 1800 00000000 00000000 00*8 00000000 00000000 "
     "| 00*16",
     "is 2,147,483,648 pixels high; a splash picture may be at most 16,384"},
    {"os2_width_65535", "424d 1e000000 00000000 1a000000 | 0c000000 ffff 0100 0100 1800 | 00*4",
     "is 65,535 pixels wide; a splash picture may be at most 16,384"},
    {"area_past_limit",
     "424d 3c000000 00000000 3a000000 | 28000000 00400000 01100000 0100 0800 01000000 02000000 00*8 01000000 00000000 "
     "| 00000000 | 0001",
     "has 67,125,248 pixels; a splash picture may have at most 67,108,864"},
    {"huge_width_times_height",
     "424d 3c000000 00000000 3a000000 | 28000000 00400000 00400000 0100 0800 01000000 02000000 00*8 01000000 00000000 "
     "| 00000000 | 0001",
     "has 268,435,456 pixels; a splash picture may have at most 67,108,864"},
    // Colour masks.
    {"masks_cut_short",
     "424d 3c000000 00000000 42000000 | 28000000 02000000 01000000 0100 1000 03000000 00000000 00*8 00000000 00000000 "
     "| 00f80000 e007",
     "is cut short inside its colour masks"},
    {"empty_blue_mask",
     "424d 46000000 00000000 42000000 | 28000000 02000000 01000000 0100 1000 03000000 00000000 00*8 00000000 00000000 "
     "| 00ff0000 ff000000 00000000 | 00*4",
     "has an empty blue mask"},
    {"empty_v4_masks",
     "424d 7e000000 00000000 7a000000 | 6c000000 01000000 01000000 0100 2000 03000000 04000000 00*8 00000000 00000000 "
     "00*16 00*52 | 00*4",
     "has an empty red mask"},
    {"mask_not_contiguous",
     "424d 46000000 00000000 42000000 | 28000000 02000000 01000000 0100 1000 03000000 00000000 00*8 00000000 00000000 "
     "| f0f00000 000f0000 0f000000 | 00*4",
     "has a red mask 0xf0f0 whose bits are not contiguous"},
    {"masks_overlap",
     "424d 46000000 00000000 42000000 | 28000000 02000000 01000000 0100 1000 03000000 00000000 00*8 00000000 00000000 "
     "| 00ff0000 f00f0000 0f000000 | 00*4",
     "has colour masks that overlap"},
    {"mask_wider_than_pixel",
     "424d 46000000 00000000 42000000 | 28000000 02000000 01000000 0100 1000 03000000 00000000 00*8 00000000 00000000 "
     "| 00800f00 e0070000 1f000000 | 00*4",
     "has a red mask 0xf8000 wider than its 16 bits per pixel"},
    // Palette and pixel offset.
    {"palette_most_colours",
     "424d 46000000 00000000 3e000000 | 28000000 02000000 02000000 0100 0800 00000000 00000000 00*8 ffffffff 00000000 "
     "| 00000000 ffffff00 | 00*8",
     "has a palette of 4,294,967,295 colours, which does not fit in the file"},
    {"default_palette_past_end",
     "424d 46000000 00000000 3e000000 | 28000000 02000000 02000000 0100 0800 00000000 00000000 00*8 00000000 00000000 "
     "| 00000000 ffffff00 | 00*8",
     "has a palette of 256 colours, which does not fit in the file"},
    {"os2_palette_past_end",
     "424d 24000000 00000000 20000000 | 0c000000 0100 0100 0100 0800 | 000000 ffffff | 01000000",
     "has a palette of 256 colours, which does not fit in the file"},
    {"pixel_offset_inside_headers",
     "424d 46000000 00000000 1e000000 | 28000000 02000000 02000000 0100 1800 00000000 00000000 00*8 00000000 00000000 "
     "| 00*16",
     "has its pixels start at byte 30, inside its headers"},
    {"pixel_offset_zero",
     "424d 46000000 00000000 00000000 | 28000000 02000000 02000000 0100 1800 00000000 00000000 00*8 00000000 00000000 "
     "| 00*16",
     "has its pixels start at byte 0, inside its headers"},
    {"pixel_offset_inside_masks",
     "424d 46000000 00000000 36000000 | 28000000 02000000 01000000 0100 1000 03000000 00000000 00*8 00000000 00000000 "
     "| 00f80000 e0070000 1f000000 | 00*4",
     "has its pixels start at byte 54, inside its headers"},
    {"pixel_offset_past_end",
     "424d 46000000 00000000 88130000 | 28000000 02000000 02000000 0100 1800 00000000 00000000 00*8 00000000 00000000 "
     "| 00*16",
     "has its pixels start at byte 5,000, past its end (70 bytes)"},
    {"pixel_offset_at_end",
     "424d 46000000 00000000 46000000 | 28000000 02000000 02000000 0100 1800 00000000 00000000 00*8 00000000 00000000 "
     "| 00*16",
     "has its pixels start at byte 70, past its end (70 bytes)"},
    {"pixel_offset_most",
     "424d 46000000 00000000 ffffffff | 28000000 02000000 02000000 0100 1800 00000000 00000000 00*8 00000000 00000000 "
     "| 00*16",
     "has its pixels start at byte 4,294,967,295, past its end (70 bytes)"},
    // Pixels cut short.
    {"truncated_24_bit",
     "424d 46000000 00000000 36000000 | 28000000 02000000 02000000 0100 1800 00000000 00000000 00*8 00000000 00000000 "
     "| 00*10",
     "is cut short: the header says 16 bytes of pixels, the file holds 10"},
    {"truncated_inside_row_padding",
     "424d 39000000 00000000 36000000 | 28000000 01000000 01000000 0100 1800 00000000 00000000 00*8 00000000 00000000 "
     "| 00*3",
     "is cut short: the header says 4 bytes of pixels, the file holds 3"},
    {"truncated_1_bit_row_padding",
     "424d 43000000 00000000 3e000000 | 28000000 21000000 01000000 0100 0100 00000000 00000000 00*8 02000000 00000000 "
     "| 00000000 ffffff00 | ff*5",
     "is cut short: the header says 8 bytes of pixels, the file holds 5"},
    {"huge_pixel_array",
     "424d 3a000000 00000000 36000000 | 28000000 00400000 00100000 0100 2000 00000000 00000000 00*8 00000000 00000000 "
     "| 00*4",
     "is cut short: the header says 268,435,456 bytes of pixels, the file holds 4"},
    {"rle_without_size",
     "424d 46000000 00000000 3e000000 | 28000000 02000000 02000000 0100 0800 01000000 00000000 00*8 02000000 00000000 "
     "| 00000000 ffffff00 | 0200 0000 0201 0001",
     "is RLE-compressed but gives no size for its pixels"},
    {"rle_size_past_end",
     "424d 46000000 00000000 3e000000 | 28000000 02000000 02000000 0100 0800 01000000 00100000 00*8 02000000 00000000 "
     "| 00000000 ffffff00 | 0200 0000 0201 0001",
     "is cut short: the header says 4,096 bytes of pixels, the file holds 8"},
    {"rle_size_most",
     "424d 46000000 00000000 3e000000 | 28000000 02000000 02000000 0100 0400 02000000 ffffffff 00*8 02000000 00000000 "
     "| 00000000 ffffff00 | 0201 0000 0210 0001",
     "is cut short: the header says 4,294,967,295 bytes of pixels, the file holds 8"},
};
// clang-format on

TEST(BitmapCheck, AcceptsEveryGoodCaseWithItsFacts)
{
    for (const GoodCase& c : GOOD_CASES) {
        // Every field starts at a value no good case expects, so each one must be written by the
        // check for the comparisons below to pass.
        BitmapFacts facts = {-1, -1, 0xffff, 0xffffffff};
        const char* problem = Check(Hex(c.hex), &facts);
        // Streaming the problem shows the check's reason whenever a good case is refused.
        EXPECT_EQ(problem, nullptr) << c.name << ": " << problem;
        EXPECT_EQ(facts.width, c.width) << c.name;
        EXPECT_EQ(facts.height, c.height) << c.name;
        EXPECT_EQ(facts.bitCount, c.bitCount) << c.name;
        EXPECT_EQ(facts.compression, c.compression) << c.name;
        // A second run with null facts must also accept, so acceptance cannot depend on having
        // somewhere to write the facts.
        EXPECT_EQ(Check(Hex(c.hex), nullptr), nullptr) << c.name << " without facts";
    }
}

TEST(BitmapCheck, RefusesEveryBadCaseSayingWhyAndLeavesTheFactsAlone)
{
    for (const BadCase& c : BAD_CASES) {
        // The facts start as sentinels, and the EXPECTs below require a refused file to leave
        // every field as it was. The check therefore must not write facts before it has decided.
        BitmapFacts facts = {-7, -7, 7, 7};
        const char* problem = Check(Hex(c.hex), &facts);
        ExpectPhrase(c.name, problem);
        // The exact phrase is compared only when there is one, since ExpectPhrase has already
        // reported a null.
        if (problem) {
            EXPECT_STREQ(problem, c.problem) << c.name;
        }
        EXPECT_EQ(facts.width, -7) << c.name;
        EXPECT_EQ(facts.height, -7) << c.name;
        EXPECT_EQ(facts.bitCount, 7) << c.name;
        EXPECT_EQ(facts.compression, 7u) << c.name;
        // The run without facts must refuse with the same phrase, so no branch may depend on
        // whether facts is null.
        problem = Check(Hex(c.hex), nullptr);
        if (problem) {
            EXPECT_STREQ(problem, c.problem) << c.name << " without facts";
        } else {
            ADD_FAILURE() << c.name << " accepted without facts";
        }
    }
}

uint32_t Read32(const Bytes& file, size_t at)
{
    // Reads four bytes at at, little-endian, with no bounds check: the caller must know that at +
    // 3 lies inside file. For example, the bytes 36 00 00 00 read as 54.
    return uint32_t(file[at]) | uint32_t(file[at + 1]) << 8 | uint32_t(file[at + 2]) << 16 |
           uint32_t(file[at + 3]) << 24;
}

// How long a file must be to hold what its headers describe, computed apart
// from the check: the palette, and the pixels in rows of whole 32-bit words
// or, for RLE, the stated size. The headers must be there.
uint64_t NeededLength(const Bytes& file)
{
    // The pixel offset sits at byte 10 of the 14-byte file header, and the header size at byte 14,
    // right after it.
    uint64_t offset = Read32(file, 10);
    uint32_t headerSize = Read32(file, 14);
    // A 12-byte OS/2 1.x header has a 16-bit width and height at bytes 18 and 20 and the bit count
    // at 24. Its palette entries are three bytes each from byte 26, always a full table of 2^bits
    // entries.
    if (headerSize == 12) {
        uint64_t width = file[18] | file[19] << 8, height = file[20] | file[21] << 8, bits = file[24];
        // In good_os2_1_bit, 1 bit gives 3 << 1 = 6 bytes of palette, ending at byte 32. Above 8
        // bits there is no palette and this bound is 26.
        uint64_t palette = 26 + (bits <= 8 ? 3u << bits : 0);
        // Rows are rounded up to whole 32-bit words: good_os2_1_bit has (1*1+31)/32*4 = 4 bytes
        // per row, so it needs 32 + 4 = 36 bytes, its file size.
        return std::max(palette, offset + (width * bits + 31) / 32 * 4 * height);
    }
    // Width and height are read as signed 32-bit values. A negative height marks a top-down file
    // and is made positive below.
    int64_t width = int32_t(Read32(file, 18)), height = int32_t(Read32(file, 22));
    // The bit count is a 16-bit field at byte 28, and the compression a 32-bit field at byte 30.
    uint64_t bits = file[28] | file[29] << 8;
    uint32_t compression = Read32(file, 30);
    uint64_t colours = Read32(file, 46);
    // Zero colours with at most 8 bits means the full 2^bits table. good_8_bit_default_palette has
    // 256 colours, 1024 bytes, ending at 14 + 40 + 1024 = 1078.
    if (colours == 0 && bits <= 8) colours = uint64_t(1) << bits;
    // A 40-byte header with compression 3 is followed by three 4-byte masks, while V4 and V5
    // headers hold theirs inside. For good_16_bit_565_masks this gives 14 + 40 + 12 = 66, its
    // pixel offset.
    uint64_t palette = 14 + headerSize + (headerSize == 40 && compression == 3 ? 12 : 0) + 4 * colours;
    // good_1_bit_row_padded has width 33 at 1 bit, so (33+31)/32*4 = 8 bytes per row, and it needs
    // 62 + 8 = 70 bytes.
    uint64_t pixels = offset + (uint64_t(width) * bits + 31) / 32 * 4 * uint64_t(height < 0 ? -height : height);
    // For RLE8 and RLE4, the image size at byte 34 is the pixel length: good_rle8 needs 62 + 8 =
    // 70.
    if (compression == 1 || compression == 2) pixels = offset + Read32(file, 34);
    // The palette can end after the pixels. good_os2_short_palette_under_pixels starts its pixels
    // at 32, but its 256-entry table runs to byte 794, so 794 bytes are needed.
    return std::max(palette, pixels);
}

TEST(BitmapCheck, AcceptsACutOfAGoodFileOnlyWhenItHoldsEverything)
{
    for (const GoodCase& c : GOOD_CASES) {
        // Each good file is decoded once, and its length is judged against NeededLength, which is
        // computed apart from the check.
        Bytes file = Hex(c.hex);
        uint64_t needed = NeededLength(file);
        // This ASSERT ends the test if a good case disagrees with NeededLength, since every cut
        // would otherwise be judged against a wrong length.
        ASSERT_LE(needed, file.size()) << c.name;
        // Every prefix is tried, from the empty file to the whole one.
        for (size_t length = 0; length <= file.size(); ++length) {
            // Of a large file, the cuts in its headers and around its end.
            if (length == 2048 && needed > 2050) length = needed - 2;
            Bytes cut(file.begin(), file.begin() + length);
            // Only the verdict matters for a cut, so no facts are asked for.
            const char* problem = Check(cut, nullptr);
            // A cut is accepted exactly when it holds everything the headers describe. Bytes past
            // that point may be cut away freely: ignores_bytes_after_pixels is accepted from 70 of
            // its 80 bytes.
            EXPECT_EQ(problem == nullptr, length >= needed)
                << c.name << " cut at " << length << ": " << (problem ? problem : "accepted");
            // Any refusal of a cut must still be a well-formed phrase.
            if (problem) ExpectPhrase(c.name, problem);
        }
    }
}

// The four bytes of a field set to a value that tends to break arithmetic.
void Plant(Bytes& file, size_t at, uint32_t value)
{
    // Writes value little-endian and stops at the end of the file, so a field planted in the last
    // bytes is only partly written: 0x80000000 over the last two bytes writes 00 00.
    for (size_t i = 0; i < 4 && at + i < file.size(); ++i) file[at + i] = uint8_t(value >> (8 * i));
}

TEST(BitmapCheck, SurvivesDamagedHeadersAndPassesOnlySaneFacts)
{
    // These values sit at the edges of the 16- and 32-bit signed and unsigned ranges. 0x4001 is
    // 16,385, the width in width_past_limit.
    const uint32_t extremes[] = {0,       1,      2,          0x7fff,     0x8000,     0xffff,
                                 0x10000, 0x4001, 0x7fffffff, 0x80000000, 0xfffffffe, 0xffffffff};
    // The bit counts that the refusal messages list as the ones LoadImageA takes.
    const std::set<uint16_t> bitCounts = {1, 4, 8, 16, 24, 32};
    // A fixed seed makes every run damage the files the same way, and printing it ties any failure
    // to that seed.
    const unsigned seed = 20261212;
    std::printf("damage seed %u\n", seed);
    std::mt19937 random(seed);
    // Counts the damaged files that were accepted, so the test can show that the bound checks
    // below ran at least once.
    int accepted = 0;
    for (const GoodCase& c : GOOD_CASES) {
        Bytes good = Hex(c.hex);
        // Each round starts from a fresh copy of the good file.
        for (int round = 0; round < 3000; ++round) {
            Bytes file = good;
            // Damage falls in the first 154 bytes: the 14-byte file header, a header of up to 124
            // bytes and 16 bytes after it. A shorter file is damaged anywhere.
            size_t headers = std::min<size_t>(file.size(), 14 + 124 + 16);
            // Each round makes one to three changes.
            int changes = 1 + int(random() % 3);
            for (int i = 0; i < changes; ++i) {
                size_t at = random() % headers;
                // Half of the changes plant an extreme four-byte value at any offset, whether or
                // not it lines up with a field; the rest set one random byte.
                if (random() % 2) {
                    Plant(file, at, extremes[random() % (sizeof extremes / sizeof extremes[0])]);
                } else {
                    file[at] = uint8_t(random());
                }
            }
            // One round in four also cuts the file to a random length from 0 to its full size.
            if (random() % 4 == 0) file.resize(random() % (file.size() + 1));
            // facts is left uninitialised and read only when the file is accepted, so the check
            // must fill every field whenever it accepts.
            BitmapFacts facts;
            const char* problem = Check(file, &facts);
            // A refusal only has to be a well-formed phrase. Its real test is that Check read
            // nothing outside the file.
            if (problem) {
                ExpectPhrase(c.name, problem);
                continue;
            }
            ++accepted;
            // The trace names the case and the round, which together with the printed seed pins
            // down the damaged file.
            SCOPED_TRACE(std::string(c.name) + " damaged in round " + std::to_string(round));
            // An accepted file must report facts inside the limits the check enforces, whatever
            // the damage.
            EXPECT_GE(facts.width, 1);
            EXPECT_LE(facts.width, MAX_BITMAP_SIDE);
            EXPECT_GE(facts.height, 1);
            EXPECT_LE(facts.height, MAX_BITMAP_SIDE);
            // The product is taken in 64 bits, so a large width times height cannot overflow
            // before the comparison.
            EXPECT_LE(int64_t(facts.width) * facts.height, MAX_BITMAP_PIXELS);
            // count on the set is 1 only for a listed bit count.
            EXPECT_TRUE(bitCounts.count(facts.bitCount)) << facts.bitCount;
            // Each compression allows only the bit counts the bad cases require: RLE8 with 8, RLE4
            // with 4, and masks with 16 or 32. Any other code is a failure.
            switch (facts.compression) {
            case 0: break;
            case 1: EXPECT_EQ(facts.bitCount, 8); break;
            case 2: EXPECT_EQ(facts.bitCount, 4); break;
            case 3: EXPECT_TRUE(facts.bitCount == 16 || facts.bitCount == 32) << facts.bitCount; break;
            default: ADD_FAILURE() << "compression " << facts.compression;
            }
            // An accepted damaged file must hold everything its headers describe, as counted
            // independently by NeededLength.
            EXPECT_LE(NeededLength(file), file.size());
        }
    }
    // Some damage leaves a file sound (a changed colour, a longer palette in
    // a large file); those are the ones whose facts are checked above.
    EXPECT_GT(accepted, 0);
}

// The public BMP suite: good files, questionable ones and bad ones.
std::string SuiteFolder()
{
    // The suite's root folder comes from the QDX_BMPSUITE macro. The tests below read its
    // subfolders g, q and b.
    return QDX_BMPSUITE;
}

struct SuiteFile {
    // File name inside its folder, matched exactly against the listed names.
    const char* name;
    const char* problem;  // null: accepted
    // The reason for the decision, printed when the check decides otherwise.
    const char* why;
};

// Every questionable file, decided as Wine's LoadImageA decides it, except
// where Wine hands back a picture it cannot paint (it stays black) because
// its own GDI refuses the pixel format, as Windows does.
const SuiteFile QUESTIONABLE[] = {
    {"pal1huffmsb.bmp", "has an OS/2 2.x header (64 bytes), which LoadImageA does not load",
     "OS/2 Huffman coding; Wine refuses the header"},
    {"pal1p1.bmp", nullptr, "a one-colour palette is a palette that fits"},
    {"pal2.bmp", "has 2 bits per pixel; LoadImageA takes 1, 4, 8, 16, 24 or 32",
     "2 bits are Windows CE only; Wine's picture stays black"},
    {"pal2color.bmp", "has 2 bits per pixel; LoadImageA takes 1, 4, 8, 16, 24 or 32", "as pal2.bmp"},
    {"pal4rlecut.bmp", nullptr, "RLE4 that ends early; the rest stays unpainted"},
    {"pal4rletrns.bmp", nullptr, "RLE4 with skips"},
    {"pal8offs.bmp", nullptr, "a gap before the pixels; the pixel offset is honoured"},
    {"pal8os2-hs.bmp", nullptr, "OS/2 1.x with a hotspot in the reserved words, which are ignored"},
    {"pal8os2-sz.bmp", nullptr, "OS/2 1.x with a wrong file size field, which is ignored"},
    {"pal8os2sp.bmp", nullptr, "OS/2 1.x with 252 colours; the pixels start inside the 256-colour table"},
    {"pal8os2v2-16.bmp", "has an OS/2 2.x header (16 bytes), which LoadImageA does not load", "Wine refuses it"},
    {"pal8os2v2-40sz.bmp", nullptr, "a 40-byte header with a wrong file size field, which is ignored"},
    {"pal8os2v2-sz.bmp", "has an OS/2 2.x header (64 bytes), which LoadImageA does not load", "Wine refuses it"},
    {"pal8os2v2.bmp", "has an OS/2 2.x header (64 bytes), which LoadImageA does not load", "Wine refuses it"},
    {"pal8oversizepal.bmp", nullptr, "300 colours for 8 bits; the table fits and the pixels use 256"},
    {"pal8rlecut.bmp", nullptr, "RLE8 that ends early"},
    {"pal8rletrns.bmp", nullptr, "RLE8 with skips"},
    {"rgb16-231.bmp", nullptr, "small masks, each contiguous"},
    {"rgb16-3103.bmp", nullptr, "odd masks, each contiguous"},
    {"rgb16faketrns.bmp", nullptr, "the unused bit is ignored"},
    {"rgb24jpeg.bmp", "holds a JPEG (BI_JPEG), which LoadImageA does not show",
     "only printers take it; Wine's picture stays black"},
    {"rgb24largepal.bmp", nullptr, "24 bits with a 300-colour table that fits"},
    {"rgb24lprof.bmp", nullptr, "a V5 header with a linked colour profile, which is ignored"},
    {"rgb24png.bmp", "holds a PNG (BI_PNG), which LoadImageA does not show",
     "only printers take it; Wine's picture stays black"},
    {"rgb24rle24.bmp", "has an OS/2 2.x header (64 bytes), which LoadImageA does not load",
     "OS/2 RLE24; Wine refuses the header"},
    {"rgb32-111110.bmp", nullptr, "11-11-10 masks"},
    {"rgb32-7187.bmp", nullptr, "7-18-7 masks"},
    {"rgb32-xbgr.bmp", nullptr, "a V5 header with masks"},
    {"rgb32fakealpha.bmp", nullptr, "the unused byte is ignored"},
    {"rgb32h52.bmp", "has a 52-byte header, which LoadImageA does not load; save it with a 40-, 108- or 124-byte one",
     "Wine refuses the V2 header"},
    {"rgba16-1924.bmp", nullptr, "alpha mask ignored"},
    {"rgba16-4444.bmp", nullptr, "alpha mask ignored"},
    {"rgba16-5551.bmp", nullptr, "alpha mask ignored"},
    {"rgba32-1.bmp", nullptr, "alpha mask ignored"},
    {"rgba32-1010102.bmp", nullptr, "alpha mask ignored"},
    {"rgba32-2.bmp", nullptr, "alpha mask ignored"},
    {"rgba32-61754.bmp", nullptr, "alpha mask ignored"},
    {"rgba32-81284.bmp", nullptr, "alpha mask ignored"},
    {"rgba32abf.bmp", "uses BI_ALPHABITFIELDS, which only Windows CE loads", "Wine's picture stays black"},
    {"rgba32h56.bmp", "has a 56-byte header, which LoadImageA does not load; save it with a 40-, 108- or 124-byte one",
     "Wine refuses the V3 header"},
    {"rgba64.bmp", "has 64 bits per pixel; LoadImageA takes 1, 4, 8, 16, 24 or 32", "Wine's picture stays black"},
};

// Every bad file. Those accepted are well-formed bitmaps whose damage lies
// where LoadImageA does not look, and Wine paints them.
const SuiteFile BAD[] = {
    {"badbitcount.bmp", "has 30,000 bits per pixel; LoadImageA takes 1, 4, 8, 16, 24 or 32",
     "Wine's picture stays black"},
    {"badbitssize.bmp", nullptr, "the image size of an uncompressed bitmap is ignored; GDI computes it"},
    {"baddens1.bmp", nullptr, "the pixel density is ignored"},
    {"baddens2.bmp", nullptr, "the pixel density is ignored"},
    {"badfilesize.bmp", nullptr, "the file size field is ignored"},
    {"badheadersize.bmp", "has a header size of 66 bytes, which no bitmap has", "Wine refuses it"},
    {"badpalettesize.bmp", "has a palette of 305,402,420 colours, which does not fit in the file",
     "Wine takes the first 256; we refuse a table the file does not hold"},
    {"badplanes.bmp", "has 30,000 planes; a bitmap has 1", "Wine paints it; Windows documents 1 plane"},
    {"badrle.bmp", nullptr, "runs past a row or the picture are clipped; the data is all there"},
    {"badrle4.bmp", nullptr, "as badrle.bmp"},
    {"badrle4bis.bmp", nullptr, "as badrle.bmp"},
    {"badrle4ter.bmp", nullptr, "as badrle.bmp"},
    {"badrlebis.bmp", nullptr, "as badrle.bmp"},
    {"badrleter.bmp", nullptr, "as badrle.bmp"},
    {"badwidth.bmp", "is -127 pixels wide; the width must be positive", "Wine's picture stays black"},
    {"pal8badindex.bmp", nullptr, "indices past the palette paint black; the file is well formed"},
    {"reallybig.bmp", "is 3,000,000 pixels wide; a splash picture may be at most 16,384", "Wine refuses it"},
    {"rgb16-880.bmp", "has an empty blue mask", "Wine's LoadImageA paints it, but its SetDIBits refuses an empty mask"},
    {"rletopdown.bmp", "is stored top-down and RLE-compressed, which Windows does not allow",
     "Wine's picture stays black"},
    {"shortfile.bmp", "is cut short: the header says 1,024 bytes of pixels, the file holds 211",
     "Wine paints the part there is"},
};

// Checks every file of folder against table; a file missing from the table
// or a table row without its file is a failure. An empty table accepts all.
void CheckSuiteFolder(const std::string& folder, const SuiteFile* table, size_t rows)
{
    std::string path = SuiteFolder() + "/" + folder;
    // The names of the files in path, each read whole below.
    std::vector<std::string> names = testing_support::ListNames(path);
    // An absent or empty folder fails instead of passing with nothing checked. The ASSERT returns
    // only from this helper.
    ASSERT_FALSE(names.empty()) << path;
    // Names that matched a row, used by the check after the loop.
    std::set<std::string> seen;
    for (const std::string& name : names) {
        SCOPED_TRACE(folder + "/" + name);
        // Each suite file goes through Check just as the in-memory cases do.
        Bytes file = testing_support::ReadBytes(path + "/" + name);
        BitmapFacts facts;
        const char* problem = Check(file, &facts);
        const SuiteFile* row = nullptr;
        // A linear search over the rows. If a name appears twice, the last row wins.
        for (size_t i = 0; i < rows; ++i) {
            if (name == table[i].name) row = &table[i];
        }
        // An empty table, as for the good folder, requires every file to be accepted and skips the
        // row bookkeeping.
        if (rows == 0) {
            EXPECT_EQ(problem, nullptr) << problem;
            continue;
        }
        if (!row) {
            // The report carries the check's answer, so the file's row can be written from it once
            // that answer has been judged right.
            ADD_FAILURE() << name << " has no decision in the table; the check says "
                          << (problem ? problem : "accepted");
            continue;
        }
        // Only files with a row are marked; rows left without a file are reported after the loop.
        seen.insert(name);
        // EXPECT_STREQ treats a null problem as unlike any phrase, so an accepted file whose row
        // expects a refusal fails.
        if (row->problem) {
            EXPECT_STREQ(problem, row->problem) << row->why;
        } else {
            EXPECT_EQ(problem, nullptr) << problem << " (" << row->why << ")";
        }
    }
    // Every row must have met its file, so a renamed or vanished suite file fails instead of
    // leaving its row unchecked.
    for (size_t i = 0; i < rows; ++i) {
        EXPECT_TRUE(seen.count(table[i].name))
            << folder << "/" << table[i].name << " is in the table but not the suite";
    }
}

// A fixture for the suite tests, which need the suite on disk.
class BitmapSuite : public ::testing::Test {
protected:
    // Runs before each suite test.
    void SetUp() override
    {
        // GTEST_SKIP in SetUp skips the test body, so a build without the suite reports skipped
        // tests rather than failed ones.
        if (!testing_support::Exists(SuiteFolder())) GTEST_SKIP() << "no BMP suite at " << SuiteFolder();
    }
};

TEST_F(BitmapSuite, AcceptsEveryGoodFile)
{
    // The good folder has no table; the empty table means every file must be accepted.
    CheckSuiteFolder("g", nullptr, 0);
}

TEST_F(BitmapSuite, DecidesEveryQuestionableFileAsTabled)
{
    // The row count is the array's size divided by the size of one row.
    CheckSuiteFolder("q", QUESTIONABLE, sizeof QUESTIONABLE / sizeof QUESTIONABLE[0]);
}

TEST_F(BitmapSuite, DecidesEveryBadFileAsTabled)
{
    // Judged against the BAD table in the same way as the questionable folder.
    CheckSuiteFolder("b", BAD, sizeof BAD / sizeof BAD[0]);
}

}  // namespace
