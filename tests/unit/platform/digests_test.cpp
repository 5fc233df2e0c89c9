// SHA-256 from the system, against the FIPS 180-4 examples, and files held
// open for reading against writes, renames and deletion.
#include "platform/digests.h"

#include <gtest/gtest.h>

#include <errno.h>
#include <stdio.h>

#include <string>

#include "platform/streams.h"
#include "support/test_support.h"

using namespace testing_support;

namespace {

// Each byte becomes two lowercase digits, high nibble first: 0xBA gives "ba".
std::string Hex(const unsigned char* bytes, size_t length)
{
    static const char DIGITS[] = "0123456789abcdef";
    std::string text;
    for (size_t i = 0; i < length; ++i) {
        text += DIGITS[bytes[i] >> 4];
        text += DIGITS[bytes[i] & 15];
    }
    return text;
}

// Checks that StreamSha256 returns 1 and rewinds the stream to offset 0; on any failure it returns
// an empty string, which never equals a known digest.
std::string DigestOfFile(const std::string& path)
{
    FILE* file = fopen(path.c_str(), "rb");
    EXPECT_NE(nullptr, file);
    // A plain return, because gtest's ASSERT macros work only in functions that return void.
    if (file == nullptr) return "";
    unsigned char digest[SHA256_BYTES];
    int hashed = StreamSha256(file, digest);
    long after = ftell(file);
    fclose(file);
    EXPECT_EQ(1, hashed);
    EXPECT_EQ(0, after) << "the stream is left at its start";
    return hashed ? Hex(digest, SHA256_BYTES) : "";
}

TEST(StreamSha256, GivesTheKnownDigests)
{
    struct Case {
        const char* label;
        std::string message;
        const char* digest;
    };
    const Case cases[] = {
        {"empty", "", "e3b0c44298fc1c149afbf4c8996fb92427ae41e4649b934ca495991b7852b855"},
        {"one block", "abc", "ba7816bf8f01cfea414140de5dae2223b00361a396177a9cb410ff61f20015ad"},
        {"two blocks", "abcdbcdecdefdefgefghfghighijhijkijkljklmklmnlmnomnopnopq",
         "248d6a61d20638b8e5c026930c3e6039a33ce45964ff2167f6ecedd419db06c1"},
        {"a million a's, over many reads", std::string(1000000, 'a'),
         "cdc76e5c9914fb9281a1c7e284d73e67f1809a48a497200e046d39ccc7112cd0"},
    };
    ScratchFolder scratch("sha256");
    for (const Case& c : cases) {
        SCOPED_TRACE(c.label);
        std::string path = scratch / "message";
        WriteText(path, c.message);
        EXPECT_EQ(c.digest, DigestOfFile(path));
    }
}

TEST(StreamSha256, HashesTheWholeFileWhereverTheStreamStands)
{
    ScratchFolder scratch("sha256-position");
    std::string path = scratch / "abc";
    WriteText(path, "abc");
    FILE* file = fopen(path.c_str(), "rb");
    ASSERT_NE(nullptr, file);
    // The stream starts at offset 2, yet the digest is the one for all of "abc", and the fgetc
    // after it reads 'a', so hashing begins at the start and leaves the stream there.
    ASSERT_EQ(0, fseek(file, 2, SEEK_SET));
    unsigned char digest[SHA256_BYTES];
    ASSERT_EQ(1, StreamSha256(file, digest));
    EXPECT_EQ("ba7816bf8f01cfea414140de5dae2223b00361a396177a9cb410ff61f20015ad", Hex(digest, SHA256_BYTES));
    EXPECT_EQ('a', fgetc(file));
    fclose(file);
}

TEST(OpenHeldForReading, ReadsTheFileAndSaysWhenThereIsNone)
{
    ScratchFolder scratch("held-file");
    std::string path = scratch / "Pack.qdx";
    WriteText(path, "pack");
    FILE* held = OpenHeldForReading(path.c_str());
    ASSERT_NE(nullptr, held);
    char text[8] = {};
    EXPECT_EQ(4u, fread(text, 1, sizeof text, held));
    EXPECT_EQ(std::string("pack"), text);
#ifdef _WIN32
    // Others may read it, but never change, move or delete it while held.
    FILE* reader = fopen(path.c_str(), "rb");
    EXPECT_NE(nullptr, reader);
    if (reader != nullptr) fclose(reader);
    // Opening for update is refused while the file is held; the rename and remove below fail too,
    // and the contents are checked afterwards to be unchanged.
    EXPECT_EQ(nullptr, fopen(path.c_str(), "r+b"));
    EXPECT_NE(0, rename(path.c_str(), (scratch / "moved.qdx").c_str()));
    EXPECT_NE(0, remove(path.c_str()));
    EXPECT_EQ(TextBytes("pack"), ReadBytes(path));
#endif
    fclose(held);
    EXPECT_EQ(0, remove(path.c_str())) << "closing the stream lets go of the file";

    // errno is zeroed first, so the ENOENT check shows the failed open set it.
    errno = 0;
    EXPECT_EQ(nullptr, OpenHeldForReading(path.c_str()));
    EXPECT_EQ(ENOENT, errno);
}

// Positions past 2 GiB, where the Windows C library's fseek and ftell take
// a 32-bit long: a sparse file of 2.5 GiB is measured, sought and read
// exactly.
TEST(Streams, PositionsPastTwoGibibytesAreExact)
{
    ScratchFolder scratch("far-positions");
    const std::string path = scratch / "sparse.bin";
    // 5 << 29 is 2,684,354,560, so far is 2,684,354,563, past the largest 32-bit long of
    // 2,147,483,647.
    const int64_t far = (int64_t(5) << 29) + 3;  // 2.5 GiB and 3 bytes
    FILE* file = fopen(path.c_str(), "w+b");
    ASSERT_NE(nullptr, file);
    // Seeking past the end of an empty file and writing there leaves a gap that reads back as zero
    // bytes, which is why the read at 2^31 gives 0.
    ASSERT_EQ(0, SeekStream(file, far));
    EXPECT_EQ(far, StreamPosition(file));
    ASSERT_EQ(1u, fwrite("Q", 1, 1, file));
    EXPECT_EQ(far + 1, StreamPosition(file));
    EXPECT_EQ(far + 1, StreamLength(file));
    ASSERT_EQ(0, SeekStream(file, far));
    EXPECT_EQ('Q', fgetc(file));
    // 2^31 is 2,147,483,648, one past the largest 32-bit long; after one byte is read the position
    // is 2,147,483,649.
    ASSERT_EQ(0, SeekStream(file, int64_t(1) << 31));
    EXPECT_EQ(0, fgetc(file));
    EXPECT_EQ((int64_t(1) << 31) + 1, StreamPosition(file));
    fclose(file);
}

// A file is made only where nothing stands, so an unpack never writes over
// what an earlier row made.
TEST(Streams, CreateNewFileNeverOpensAnExistingFile)
{
    ScratchFolder scratch("create-new");
    const std::string path = scratch / "made.txt";
    FILE* made = CreateNewFile(path.c_str());
    ASSERT_NE(nullptr, made);
    EXPECT_EQ(5u, fwrite("first", 1, 5, made));
    fclose(made);
    // errno is cleared so that EEXIST can only come from the second create, which must refuse the
    // file made by the first one.
    errno = 0;
    EXPECT_EQ(nullptr, CreateNewFile(path.c_str()));
    EXPECT_EQ(EEXIST, errno);
    MakeFolders(scratch / "folder");
    // A folder in that place is refused as well, and the first file keeps its five bytes.
    EXPECT_EQ(nullptr, CreateNewFile((scratch / "folder").c_str()));
    EXPECT_EQ(TextBytes("first"), ReadBytes(path));
}

}  // namespace
