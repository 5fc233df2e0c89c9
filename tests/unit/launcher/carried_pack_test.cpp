// A setup.exe that carries its pack and picture in its own file: the pack is
// unpacked only when all it carries is whole and the very thing its digest
// slot vouches for, and every damaged file gets its own outcome with nothing
// made; the carried picture is loaded through a staged copy that goes again.
#include "launcher/launcher.h"

#include <gtest/gtest.h>

#include <string.h>

#include <string>

#include "format/little_endian.h"
#include "launcher/exit_codes.h"
#include "launcher/temp_folders.h"
#include "platform/streams.h"
#include "splash/splash_window.h"
#include "support/test_support.h"
#include "vouch/carried_files.h"
#include "vouch/digest_slot.h"

using namespace testing_support;

namespace {

void DigestOf(const Bytes& bytes, unsigned char digest[SHA256_BYTES])
{
    ScratchFolder scratch("carried-digest");
    WriteBytes(scratch / "part", bytes);
    FILE* file = fopen((scratch / "part").c_str(), "rb");
    ASSERT_NE(nullptr, file);
    EXPECT_EQ(1, StreamSha256(file, digest));
    fclose(file);
}

// A single file as ship --single lays it out: a stand-in for the program
// (its bytes never matter here), the pack, the picture, zeros to a multiple
// of 8, the trailer; and the slot that vouches for it.
struct SingleFile {
    Bytes bytes;
    DigestSlot slot;
    CarriedParts parts;
    int64_t trailerOffset;
};

SingleFile MakeSingleFile(const Bytes& pack, const Bytes& picture)
{
    SingleFile single = {};
    single.bytes.assign(1001, 0x90);
    single.parts.packOffset = static_cast<uint32_t>(single.bytes.size());
    single.parts.packLength = static_cast<uint32_t>(pack.size());
    single.bytes.insert(single.bytes.end(), pack.begin(), pack.end());
    if (!picture.empty()) {
        single.parts.pictureOffset = static_cast<uint32_t>(single.bytes.size());
        single.parts.pictureLength = static_cast<uint32_t>(picture.size());
        single.bytes.insert(single.bytes.end(), picture.begin(), picture.end());
    }
    single.trailerOffset = CarriedTrailerOffset(single.parts);
    EXPECT_EQ(0, single.trailerOffset % 8);
    single.bytes.resize(static_cast<size_t>(single.trailerOffset), 0);
    unsigned char trailer[CARRIED_TRAILER_BYTES];
    MakeCarriedTrailer(single.parts, trailer);
    single.bytes.insert(single.bytes.end(), trailer, trailer + CARRIED_TRAILER_BYTES);

    memcpy(single.slot.marker, DIGEST_SLOT_MARKER, DIGEST_SLOT_MARKER_BYTES);
    DigestOf(pack, single.slot.pack);
    if (!picture.empty()) DigestOf(picture, single.slot.picture);
    WriteUint32LE(single.slot.flags, DIGEST_SLOT_CARRIED);
    WriteCarriedParts(single.parts, single.slot.carried);
    return single;
}

class CarriedPack : public ::testing::Test {
protected:
    CarriedPack()
        : scratch("carried"), temp(scratch / "temp"), install(scratch / "install"), setup(scratch / "setup.exe")
    {
        MakeFolders(temp);
        MakeFolders(install);
        SetTempFolder(temp);
        PackImage image;
        image.Folder("\\data");
        image.File("\\data\\a.txt", STORED_A);
        image.File("\\Installer.exe", STORED_ABABBA);
        pack = image.Build();
        picture = SmallBitmap24(3, 2, 0x40);
        single = MakeSingleFile(pack, picture);
    }
    ~CarriedPack() override { RestoreTempFolder(); }

    ExtractOutcome Extract(const Bytes& bytes, const DigestSlot& slot)
    {
        WriteBytes(setup, bytes);
        return ExtractCarriedPack(OpenHeldForReading(setup.c_str()), slot, install.c_str());
    }

    ScratchFolder scratch;
    std::string temp;
    std::string install;
    std::string setup;
    Bytes pack;
    Bytes picture;
    SingleFile single;
};

TEST_F(CarriedPack, ThePackCarriedIsUnpackedWholeAndTheFileLetGo)
{
    EXPECT_EQ(EXTRACT_COMPLETE, Extract(single.bytes, single.slot));
    EXPECT_EQ(TextBytes("A"), ReadBytes(Join(install, "data/a.txt")));
    EXPECT_EQ(TextBytes("ababba"), ReadBytes(Join(install, "Installer.exe")));
    EXPECT_TRUE(ListNames(temp).empty()) << "the staging folder is gone";
    // Closed once the unpack is done: it can be replaced again. (Only on
    // Windows does an open stream hold the file, so only there can a stream
    // left open make this write fail.)
    WriteBytes(setup, TextBytes("replaced"));
    EXPECT_EQ(TextBytes("replaced"), ReadBytes(setup));

    // Without a picture the pack is all it carries.
    SingleFile bare = MakeSingleFile(pack, {});
    RemoveTree(install.c_str());
    MakeFolders(install);
    EXPECT_EQ(EXTRACT_COMPLETE, Extract(bare.bytes, bare.slot));
    EXPECT_EQ(TextBytes("ababba"), ReadBytes(Join(install, "Installer.exe")));
}

// Every way a single file can be cut short or changed: nothing is staged or
// unpacked, and the launcher's exit code says which.
TEST_F(CarriedPack, EveryDamagedFileGetsItsCodeAndNothingIsMade)
{
    const size_t packAt = single.parts.packOffset;
    const size_t pictureAt = single.parts.pictureOffset;
    const size_t trailerAt = static_cast<size_t>(single.trailerOffset);
    struct Case {
        const char* label;
        Bytes bytes;
        DigestSlot slot;
        DWORD exitCode;
    };
    auto cut = [&](size_t length) { return Bytes(single.bytes.begin(), single.bytes.begin() + length); };
    auto flipped = [&](size_t at) {
        Bytes bytes = single.bytes;
        bytes[at] ^= 0x01;
        return bytes;
    };
    Bytes trailerOutside = single.bytes;
    WriteUint32LE(&trailerOutside[trailerAt + 16], 0xFFFFFF00u);
    DigestSlot slotOutside = single.slot;
    WriteUint32LE(slotOutside.carried, static_cast<uint32_t>(single.bytes.size() + 64));
    DigestSlot slotPastEnd = single.slot;
    WriteUint32LE(slotPastEnd.carried + 4, single.parts.packLength + 4096);
    DigestSlot noPictureNamed = single.slot;
    memset(noPictureNamed.picture, 0, SHA256_BYTES);
    DigestSlot pictureNotCarried = single.slot;
    memset(pictureNotCarried.carried + 8, 0, 8);

    const Case cases[] = {
        {"the program alone, nothing carried", cut(packAt), single.slot, ERROR_FILE_NOT_FOUND},
        {"cut inside the pack", cut(packAt + pack.size() / 2), single.slot, ERROR_INVALID_DATA},
        {"cut inside the picture", cut(pictureAt + picture.size() / 2), single.slot, ERROR_INVALID_DATA},
        {"cut inside the trailer", cut(trailerAt + CARRIED_TRAILER_BYTES - 1), single.slot, ERROR_FILE_CORRUPT},
        {"cut before the trailer", cut(trailerAt), single.slot, ERROR_FILE_CORRUPT},
        {"a byte of the pack changed", flipped(packAt + pack.size() - 1), single.slot, ERROR_INVALID_DATA},
        {"a byte of the picture changed", flipped(pictureAt + 60), single.slot, ERROR_INVALID_DATA},
        {"a byte of the trailer's marker changed", flipped(trailerAt + 3), single.slot, ERROR_FILE_CORRUPT},
        {"a trailer that points outside the file", trailerOutside, single.slot, ERROR_FILE_CORRUPT},
        {"a slot whose pack starts past the file's end", single.bytes, slotOutside, ERROR_FILE_NOT_FOUND},
        {"a slot whose pack reaches past the file's end", single.bytes, slotPastEnd, ERROR_INVALID_DATA},
        {"a picture carried that the slot does not name", single.bytes, noPictureNamed, ERROR_INVALID_DATA},
        {"a picture named that is not carried", single.bytes, pictureNotCarried, ERROR_INVALID_DATA},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.label);
        ExtractOutcome outcome = Extract(c.bytes, c.slot);
        EXPECT_EQ(c.exitCode, ExitCodeOfUnpack(outcome));
        EXPECT_TRUE(ListNames(install).empty()) << "something was unpacked";
        EXPECT_TRUE(ListNames(temp).empty()) << "something was staged";
    }
    EXPECT_EQ(ERROR_OPEN_FAILED, ExitCodeOfUnpack(ExtractCarriedPack(nullptr, single.slot, install.c_str())));
}

// An entry that reaches past the carried pack's end is damaged, even where
// the file goes on (into the picture).
TEST_F(CarriedPack, AnEntryReachingPastThePacksEndIsDamaged)
{
    PackImage image;
    image.File("\\Installer.exe", STORED_ABABBA);
    Bytes whole = image.Build();
    Bytes shortened(whole.begin(), whole.end() - 1);
    SingleFile cutPack = MakeSingleFile(shortened, picture);
    EXPECT_EQ(EXTRACT_PACK_DAMAGED, Extract(cutPack.bytes, cutPack.slot));
    EXPECT_TRUE(ListNames(install).empty());
    EXPECT_TRUE(ListNames(temp).empty());
}

// The picture is loaded from a staged copy, vouched for by the slot, and the
// staging folder goes again whatever happens.
TEST_F(CarriedPack, ThePictureCarriedIsLoadedOnlyWhenVouchedForAndLeavesNothing)
{
#ifdef _WIN32
    const bool loads = true;
#else
    const bool loads = false;  // the stand-in has no pictures
#endif
    WriteBytes(setup, single.bytes);
    HBITMAP loaded = LoadCarriedPicture(OpenHeldForReading(setup.c_str()), single.slot);
    EXPECT_EQ(loads, loaded != nullptr);
#ifdef _WIN32
    BITMAP facts = {};
    ASSERT_NE(0, GetObjectA(loaded, sizeof facts, &facts));
    EXPECT_EQ(3, facts.bmWidth);
    EXPECT_EQ(2, facts.bmHeight);
    DeleteObject(loaded);
#endif
    EXPECT_TRUE(ListNames(temp).empty()) << "the staged picture is gone";

    WriteBytes(setup, Bytes(single.bytes.begin(), single.bytes.begin() + single.parts.pictureOffset + 10));
    EXPECT_EQ(nullptr, LoadCarriedPicture(OpenHeldForReading(setup.c_str()), single.slot));
    Bytes changed = single.bytes;
    changed[single.parts.pictureOffset + 60] ^= 0x01;
    WriteBytes(setup, changed);
    EXPECT_EQ(nullptr, LoadCarriedPicture(OpenHeldForReading(setup.c_str()), single.slot));
    SingleFile bare = MakeSingleFile(pack, {});
    WriteBytes(setup, bare.bytes);
    EXPECT_EQ(nullptr, LoadCarriedPicture(OpenHeldForReading(setup.c_str()), bare.slot));
    EXPECT_EQ(nullptr, LoadCarriedPicture(nullptr, single.slot));
    EXPECT_TRUE(ListNames(temp).empty()) << "a staged picture was left";
}

}  // namespace
