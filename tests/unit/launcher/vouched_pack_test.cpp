// A launcher that vouches for its pack unpacks only that pack, from the one
// stream it checked; the splash loads only the picture vouched for.
#include "launcher/launcher.h"

#include <gtest/gtest.h>

#include <string.h>

#include <string>

#include "splash/splash_window.h"
#include "support/test_support.h"
#include "vouch/digest_slot.h"
#include "vouch/vouched_files.h"

using namespace testing_support;

namespace {

// Holds one SHA-256 result by value, so a test can copy a digest and flip a bit in the copy
// without touching the original.
struct Digest {
    unsigned char bytes[SHA256_BYTES];
};

// Hashes the whole file through StreamSha256, which must report 1. If the file cannot be opened,
// the failure is recorded and a zeroed digest is returned, so the calling test fails on its own
// checks instead of crashing on a null stream.
Digest DigestOf(const std::string& path)
{
    Digest digest = {};
    FILE* file = fopen(path.c_str(), "rb");
    EXPECT_NE(nullptr, file);
    if (file == nullptr) return digest;
    EXPECT_EQ(1, StreamSha256(file, digest.bytes));
    fclose(file);
    return digest;
}

// Each test starts with a pack of one folder and two files written to disk. The temporary folder
// is redirected to scratch/temp so that any staging left behind can be seen; the destructor undoes
// the redirect.
class VouchedPack : public ::testing::Test {
protected:
    VouchedPack() : scratch("vouched"), temp(scratch / "temp"), install(scratch / "install"), pack(scratch / "Pack.qdx")
    {
        MakeFolders(temp);
        MakeFolders(install);
        SetTempFolder(temp);
        PackImage image;
        image.Folder("\\data");
        image.File("\\data\\a.txt", STORED_A);
        image.File("\\Installer.exe", STORED_ABABBA);
        // The exact shipped bytes are kept so that the refusal cases can derive near-copies of
        // them.
        shipped = image.Build();
        WriteBytes(pack, shipped);
    }
    ~VouchedPack() override { RestoreTempFolder(); }

    ScratchFolder scratch;
    std::string temp;
    std::string install;
    std::string pack;
    Bytes shipped;
};

TEST_F(VouchedPack, ThePackVouchedForIsUnpackedWhole)
{
    // The digest is taken from the file as written, so it matches the pack exactly.
    Digest digest = DigestOf(pack);
    EXPECT_EQ(EXTRACT_COMPLETE, ExtractVouchedPack(pack.c_str(), digest.bytes, install.c_str()));
    EXPECT_EQ(TextBytes("A"), ReadBytes(Join(install, "data/a.txt")));
    EXPECT_EQ(TextBytes("ababba"), ReadBytes(Join(install, "Installer.exe")));
    // Even a successful unpack must remove everything it staged.
    EXPECT_TRUE(ListNames(temp).empty()) << "the staging folder is gone";
}

// Any other pack, however sound, is refused before anything is made; so is a
// slot that vouches for no pack at all.
TEST_F(VouchedPack, AnyOtherPackIsRefusedAndNothingIsMade)
{
    Digest vouched = DigestOf(pack);
    PackImage other;
    other.File("\\Installer.exe", STORED_A);
    const Digest zeros = {};
    struct Case {
        const char* label;
        Bytes bytes;
        const Digest* digest;
    };
    // Flipping the lowest bit of the middle byte keeps the length the same and changes only the
    // hash.
    Bytes oneBitOff = shipped;
    oneBitOff[oneBitOff.size() / 2] ^= 1;
    // One extra zero byte past the data area may leave the tables readable, but the hash still no
    // longer matches.
    Bytes longer = shipped;
    longer.push_back(0);
    const Case cases[] = {
        {"another sound pack", other.Build(), &vouched},
        {"one bit changed", oneBitOff, &vouched},
        {"a byte appended", longer, &vouched},
        {"the shipped pack, but no digest in the slot", shipped, &zeros},
    };
    // The same pack path is overwritten for every case, and install and temp are checked after
    // each refusal. This proves the check happens before any folder or staged file is made.
    for (const Case& c : cases) {
        SCOPED_TRACE(c.label);
        WriteBytes(pack, c.bytes);
        EXPECT_EQ(EXTRACT_PACK_NOT_VOUCHED, ExtractVouchedPack(pack.c_str(), c.digest->bytes, install.c_str()));
        EXPECT_TRUE(ListNames(install).empty());
        EXPECT_TRUE(ListNames(temp).empty());
    }
}

TEST_F(VouchedPack, AMissingPackIsStillAMissingPack)
{
    // The digest is taken before the file is removed, so the call fails only because the file is
    // absent. It must report the pack as missing rather than as not vouched.
    Digest digest = DigestOf(pack);
    remove(pack.c_str());
    EXPECT_EQ(EXTRACT_PACK_MISSING, ExtractVouchedPack(pack.c_str(), digest.bytes, install.c_str()));
    EXPECT_TRUE(ListNames(temp).empty());
}

TEST(OpenVouchedFile, ReturnsTheCheckedStreamAtItsStartOrSaysWhyNot)
{
    ScratchFolder scratch("vouched-file");
    std::string path = scratch / "setup.bmp";
    WriteText(path, "picture");
    Digest digest = DigestOf(path);

    // The outcome is preset to a failing value, so the VOUCHED check proves the call actually
    // wrote it.
    VouchOutcome outcome = VOUCH_DIFFERS;
    FILE* held = OpenVouchedFile(path.c_str(), digest.bytes, &outcome);
    ASSERT_NE(nullptr, held);
    EXPECT_EQ(VOUCHED, outcome);
    // Hashing reads the whole stream, so a first byte of 'p' shows the returned stream was rewound
    // to its start.
    EXPECT_EQ('p', fgetc(held));
    fclose(held);

    // Same length, with only the last byte changed, so the refusal comes from the hash and not
    // from the size.
    WriteText(path, "picturf");
    EXPECT_EQ(nullptr, OpenVouchedFile(path.c_str(), digest.bytes, &outcome));
    EXPECT_EQ(VOUCH_DIFFERS, outcome);
    EXPECT_EQ(0, remove(path.c_str())) << "a refused file is not left open";
    // Once the file is gone, the outcome changes from VOUCH_DIFFERS to VOUCH_MISSING, so callers
    // can tell the two failures apart.
    EXPECT_EQ(nullptr, OpenVouchedFile(path.c_str(), digest.bytes, &outcome));
    EXPECT_EQ(VOUCH_MISSING, outcome);
}

// The splash's picture: loaded as it is without a digest; with one, a
// different picture is refused for good, a missing one only for now.
TEST(LoadPictureFile, LoadsOnlyThePictureVouchedFor)
{
    ScratchFolder scratch("vouched-picture");
    std::string path = scratch / "setup.bmp";
    WriteBytes(path, SmallBitmap24(1, 1, 0xFF));
    Digest digest = DigestOf(path);
    // A copy of the real digest with one bit flipped, so it names a picture that is not on disk.
    Digest other = digest;
    other.bytes[0] ^= 1;
#ifdef _WIN32
    const bool loads = true;
#else
    const bool loads = false;  // the stand-in has no pictures
#endif
    // Preset to -1 so that every call must write 0 or 1 into it.
    int refused = -1;
    // A null digest skips the check and loads the file as it is.
    HBITMAP loaded = LoadPictureFile(path.c_str(), nullptr, &refused);
    EXPECT_EQ(loads, loaded != nullptr);
    EXPECT_EQ(0, refused);
    loaded = LoadPictureFile(path.c_str(), digest.bytes, &refused);
    EXPECT_EQ(loads, loaded != nullptr);
    EXPECT_EQ(0, refused);
    // A digest mismatch gives no bitmap and sets refused to 1, whatever the platform.
    EXPECT_EQ(nullptr, LoadPictureFile(path.c_str(), other.bytes, &refused));
    EXPECT_EQ(1, refused);
    remove(path.c_str());
    // A missing file with a digest also gives no bitmap, but refused stays 0, so a later attempt
    // is not ruled out.
    EXPECT_EQ(nullptr, LoadPictureFile(path.c_str(), digest.bytes, &refused));
    EXPECT_EQ(0, refused);
}

TEST(DigestSlot, IsEmptyInTheBuildAndCarriesItsMarker)
{
    // Filling with 0xAA means the marker check passes only if ReadDigestSlot overwrote those
    // bytes.
    DigestSlot slot;
    memset(&slot, 0xAA, sizeof slot);
    ReadDigestSlot(&slot);
    EXPECT_EQ(0, memcmp(slot.marker, DIGEST_SLOT_MARKER, DIGEST_SLOT_MARKER_BYTES));
    EXPECT_EQ(1, DigestSlotIsEmpty(slot));
    // Setting only the final byte of the picture digest shows that the emptiness test looks at the
    // digest through to its last byte.
    slot.picture[SHA256_BYTES - 1] = 1;
    EXPECT_EQ(0, DigestSlotIsEmpty(slot));
}

}  // namespace
