// setup.exe as qdxpack reads it: the digest slot and PE fields found in the
// launcher this qdxpack embeds, and every damaged copy refused, never read
// past its end.
#include "qdxpack/shipping/launcher_file.h"

#include <gtest/gtest.h>

#include <string.h>

#include <algorithm>
#include <vector>

#include "qdxpack/shipping/embedded_launcher.h"

namespace {

using Program = std::vector<unsigned char>;

Program Embedded()
{
    return Program(EMBEDDED_LAUNCHER, EMBEDDED_LAUNCHER + EMBEDDED_LAUNCHER_SIZE);
}

void PutField(Program* program, size_t at, uint32_t value)
{
    for (int i = 0; i < 4; ++i) (*program)[at + i] = static_cast<unsigned char>(value >> (8 * i));
}

TEST(LauncherFile, FindsTheEmptySlotOfTheBuiltLauncher)
{
    if (EMBEDDED_LAUNCHER_SIZE == 0) GTEST_SKIP() << "this qdxpack embeds no launcher";
    Program program = Embedded();
    LauncherFile launcher;
    ASSERT_EQ(nullptr, ReadLauncherFile(program, &launcher));
    EXPECT_FALSE(launcher.isSigned);
    EXPECT_EQ(0, memcmp(&program[launcher.slotOffset], DIGEST_SLOT_MARKER, DIGEST_SLOT_MARKER_BYTES));
    EXPECT_EQ(1, DigestSlotIsEmpty(launcher.slot));

    unsigned char pack[SHA256_BYTES];
    unsigned char picture[SHA256_BYTES] = {};
    memset(pack, 0x5A, sizeof pack);
    EXPECT_EQ(DIGEST_SLOT_VERSION, launcher.slotVersion);
    FillDigestSlot(&program, launcher, pack, picture, 1257);
    LauncherFile filled;
    ASSERT_EQ(nullptr, ReadLauncherFile(program, &filled));
    EXPECT_EQ(0, memcmp(filled.slot.pack, pack, SHA256_BYTES));
    EXPECT_EQ(0, DigestSlotIsEmpty(filled.slot));
    EXPECT_EQ(1257u, DigestSlotCodePage(filled.slot));
    EXPECT_EQ(0u, DigestSlotFlags(filled.slot));
    uint32_t stored = program[launcher.checksumOffset] | (program[launcher.checksumOffset + 1] << 8) |
                      (program[launcher.checksumOffset + 2] << 16) |
                      (static_cast<uint32_t>(program[launcher.checksumOffset + 3]) << 24);
    EXPECT_EQ(PeChecksum(program, launcher.checksumOffset), stored);
    Program again = program;
    FillDigestSlot(&again, filled, pack, picture, 1257);
    EXPECT_EQ(program, again) << "filling twice gives the same bytes";
}

// A launcher of the first slot version (80 bytes, no code page) is still
// read and filled: its digests change, and not a byte after its slot.
TEST(LauncherFile, ReadsAndFillsAFirstVersionSlot)
{
    if (EMBEDDED_LAUNCHER_SIZE == 0) GTEST_SKIP() << "this qdxpack embeds no launcher";
    Program program = Embedded();
    LauncherFile launcher;
    ASSERT_EQ(nullptr, ReadLauncherFile(program, &launcher));
    program[launcher.slotOffset + DIGEST_SLOT_MARKER_BYTES - 1] = 1;
    // What follows a first version slot is the program's own data.
    for (size_t at = DIGEST_SLOT_V1_BYTES; at < DIGEST_SLOT_BYTES; ++at) program[launcher.slotOffset + at] = 0xC3;
    LauncherFile old;
    ASSERT_EQ(nullptr, ReadLauncherFile(program, &old));
    EXPECT_EQ(1, old.slotVersion);
    EXPECT_EQ(0u, DigestSlotCodePage(old.slot)) << "read as zeros, not the bytes after the slot";
    unsigned char pack[SHA256_BYTES];
    memset(pack, 0x11, sizeof pack);
    FillDigestSlot(&program, old, pack, pack, 1252);
    ASSERT_EQ(nullptr, ReadLauncherFile(program, &old));
    EXPECT_EQ(0, memcmp(old.slot.picture, pack, SHA256_BYTES));
    for (size_t at = DIGEST_SLOT_V1_BYTES; at < DIGEST_SLOT_BYTES; ++at) {
        EXPECT_EQ(0xC3, program[launcher.slotOffset + at]) << "byte " << at << " after the slot";
    }

    program[launcher.slotOffset + DIGEST_SLOT_MARKER_BYTES - 1] = 9;
    EXPECT_NE(nullptr, ReadLauncherFile(program, &old)) << "a version this qdxpack does not know";
}

// The PE checksum on a few bytes worked by hand: words 0x0201 and 0x0003
// (an odd byte is padded), the 4-byte field counted as zero.
TEST(LauncherFile, ChecksumSumsWordsWithCarryAndAddsTheLength)
{
    EXPECT_EQ(0x0201u + 0x0003u + 3u, PeChecksum({0x01, 0x02, 0x03}, 8));
    EXPECT_EQ(0u + 3u, PeChecksum({0x01, 0x02, 0x03}, 0)) << "every byte lies in the field";
    EXPECT_EQ(0x0003u + 5u, PeChecksum({0x01, 0x02, 0x03, 0x04, 0x03}, 0));
    EXPECT_EQ(0x0003u + 4u, PeChecksum({0xFF, 0xFF, 0x03, 0x00}, 8)) << "0xFFFF + 3 is 0x10002, folded to 3";
}

// ship --single sums the launcher, the pack and the rest as they are
// written: pieces of any length, odd ones too, give the sum of the whole.
TEST(LauncherFile, ChecksumInPiecesIsTheChecksumOfTheWhole)
{
    if (EMBEDDED_LAUNCHER_SIZE == 0) GTEST_SKIP() << "this qdxpack embeds no launcher";
    const Program whole = Embedded();
    LauncherFile launcher;
    ASSERT_EQ(nullptr, ReadLauncherFile(whole, &launcher));
    for (size_t piece : {1u, 3u, 4096u, 4097u}) {
        SCOPED_TRACE(piece);
        PeChecksummer checksum(launcher.checksumOffset);
        for (size_t at = 0; at < whole.size(); at += piece) {
            checksum.Add(&whole[at], std::min(piece, whole.size() - at));
        }
        EXPECT_EQ(PeChecksum(whole, launcher.checksumOffset), checksum.Sum());
    }
}

TEST(LauncherFile, RefusesEveryDamagedCopy)
{
    if (EMBEDDED_LAUNCHER_SIZE == 0) GTEST_SKIP() << "this qdxpack embeds no launcher";
    const Program whole = Embedded();
    LauncherFile launcher;
    ASSERT_EQ(nullptr, ReadLauncherFile(whole, &launcher));
    const size_t pe = whole[0x3C] | (whole[0x3D] << 8);

    // Cut anywhere in the headers or inside the slot.
    std::vector<size_t> cuts;
    for (size_t length = 0; length < pe + 24 + 100 && length < whole.size(); ++length) cuts.push_back(length);
    for (size_t length = launcher.slotOffset; length < launcher.slotOffset + DIGEST_SLOT_BYTES; ++length) {
        cuts.push_back(length);
    }
    for (size_t length : cuts) {
        SCOPED_TRACE(length);
        LauncherFile found;
        EXPECT_NE(nullptr, ReadLauncherFile(Program(whole.begin(), whole.begin() + length), &found));
    }

    struct Case {
        const char* label;
        size_t at;
        uint32_t value;
    };
    const Case cases[] = {
        {"PE header far past the end", 0x3C, 0xFFFFFFF0u},
        {"PE header just past the end", 0x3C, static_cast<uint32_t>(whole.size())},
        {"no PE signature", pe, 0x00004550u ^ 0x01u},
        {"an optional header of an unknown kind", pe + 24, 0x0107u},
        {"an optional header too short for its directories", pe + 20, 0x00000010u},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.label);
        Program damaged = whole;
        PutField(&damaged, c.at, c.value);
        LauncherFile found;
        EXPECT_NE(nullptr, ReadLauncherFile(damaged, &found));
    }

    // A second slot within the program is refused; the same bytes after it
    // (in what a single setup.exe carries: a pack or a picture may hold
    // anything) are not the program's and are never taken for its slot.
    const auto slotStart = whole.begin() + static_cast<long>(launcher.slotOffset);
    Program twice = whole;
    std::copy(slotStart, slotStart + DIGEST_SLOT_BYTES, twice.begin() + 0x400);
    LauncherFile found;
    EXPECT_STREQ("holds more than one digest slot", ReadLauncherFile(twice, &found));
    // A section reaching past 4 GiB ends the program there on every
    // platform (summed in 64 bits, never wrapped by a 32-bit tool).
    Program reaching = whole;
    const size_t sections = whole[pe + 6] | (whole[pe + 7] << 8);
    const size_t table = pe + 24 + (whole[pe + 20] | (whole[pe + 21] << 8));
    ASSERT_GT(sections, 0u);
    PutField(&reaching, table + 16, 0x200);
    PutField(&reaching, table + 20, 0xFFFFFF00u);
    ASSERT_EQ(nullptr, ReadLauncherFile(reaching, &found));
    EXPECT_EQ(0x100000100ull, found.imageEnd);
    Program carrying = whole;
    carrying.insert(carrying.end(), slotStart, slotStart + DIGEST_SLOT_BYTES);
    ASSERT_EQ(nullptr, ReadLauncherFile(carrying, &found));
    EXPECT_EQ(launcher.slotOffset, found.slotOffset);
    EXPECT_EQ(whole.size(), found.imageEnd);
}

}  // namespace
