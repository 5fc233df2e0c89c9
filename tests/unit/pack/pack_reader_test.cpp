// The pack reader: tables, stored entries, staging and hostile packs.
#include "pack/pack_reader.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <string>

#include "encoder/encoder.h"
#include "platform/platform.h"
#include "support/test_support.h"

#ifndef _WIN32
#include "platform/standin/test_seams.h"
#endif

namespace fs = std::filesystem;
using namespace testing_support;

namespace {

// Compressed files whose decoding is known: "A", "ababba" and the empty file.
const Bytes STORED_EMPTY = {0x00, 0x00, 0x00, 0x00};

// The scratch folder holds exactly temp, install, outside and the pack file. The outside folder
// contains user-like files whose snapshot, taken at construction, reveals any write that escapes
// the install folder.
class PackReaderTest : public ::testing::Test {
protected:
    PackReaderTest()
        : scratch("pack"),
          temp(scratch / "temp"),
          install(scratch / "install"),
          outside(scratch / "outside"),
          packPath(scratch / "Pack.qdx")
    {
        MakeFolders(temp);
        MakeFolders(install);
        MakeFolders(Join(outside, "docs"));
        WriteText(Join(outside, "docs/letter.txt"), "dear user");
        WriteText(Join(outside, "x"), "user's x");
        SetTempFolder(temp);
        outsideBefore = SnapshotTree(outside);
    }
    ~PackReaderTest() override { RestoreTempFolder(); }

    // Writes the given bytes as the pack, clears earlier problems and unpacks with a report whose
    // callbacks append to problems through this. A names code page of 0 is passed unless a test
    // chooses one.
    ExtractOutcome Extract(const Bytes& pack, unsigned namesCodePage = 0)
    {
        WriteBytes(packPath, pack);
        problems.clear();
        ExtractReport report = {&PackReaderTest::Collect, &PackReaderTest::CollectDecode, this, nullptr};
        return ExtractPack(packPath.c_str(), install.c_str(), &report, namesCodePage);
    }

    // Formats each problem as "subject: description", which is why tests find the row name at
    // position 0.
    static void Collect(void* context, const char* subject, const char* description)
    {
        static_cast<PackReaderTest*>(context)->problems.push_back(std::string(subject) + ": " + description);
    }

    // Decode failures are reduced to the destination and a fixed suffix; the failure details are
    // ignored.
    static void CollectDecode(void* context, const char* destination, const DecodeFailure*)
    {
        static_cast<PackReaderTest*>(context)->problems.push_back(std::string(destination) + ": does not decode");
    }

    // Nothing was written anywhere but the install folder, and the staging
    // folder is gone.
    void ExpectNothingOutside()
    {
#ifndef _WIN32
        EXPECT_EQ(0, StandinHeldFolders()) << "the staging folder is still held";
#endif
        EXPECT_EQ(outsideBefore, SnapshotTree(outside));
        EXPECT_TRUE(fs::is_empty(temp)) << "left in the temporary folder: " << ListNames(temp).size();
        // The four expected entries are temp, install, outside and Pack.qdx, so a fifth entry
        // means something was written beside them.
        std::vector<std::string> top = ListNames(scratch.path());
        EXPECT_EQ(4u, top.size());
    }

    ScratchFolder scratch;
    std::string temp;
    std::string install;
    std::string outside;
    std::string packPath;
    Tree outsideBefore;
    std::vector<std::string> problems;
};

// Layout traced: folder count 1, then a row made of name length 2, the name "\D", an offset and a
// size. Next come file count 1 and a row made of name length 4, the name "\D\F", offset 0 and a
// size. That gives 4+4+2+4+4 = 18 and 4+4+4+4+4 = 20, so 38 bytes in all. A file offset of 0
// therefore points at byte 38.
TEST_F(PackReaderTest, WorkedExampleUnpacksAFolderAndItsFile)
{
    Bytes pack;
    PutUint32(pack, 1);
    PutUint32(pack, 2);
    pack.push_back('\\');
    pack.push_back('D');
    PutUint32(pack, 0xDEADBEEF);  // a folder row's offset and size are not read
    PutUint32(pack, 0x12345678);
    PutUint32(pack, 1);
    PutUint32(pack, 4);
    for (char c : std::string("\\D\\F")) pack.push_back(static_cast<uint8_t>(c));
    PutUint32(pack, 0);
    PutUint32(pack, static_cast<uint32_t>(STORED_ABABBA.size()));
    ASSERT_EQ(38u, pack.size());  // the data area begins right after the file table
    pack.insert(pack.end(), STORED_ABABBA.begin(), STORED_ABABBA.end());

    EXPECT_EQ(EXTRACT_COMPLETE, Extract(pack));
    EXPECT_EQ((Tree{{"D", "<dir>"}, {"D/F", "ababba"}}), SnapshotTree(install));
    EXPECT_TRUE(problems.empty());
    ExpectNothingOutside();
}

// Even with no rows, a successful unpack must leave no staging folder and no stray files.
TEST_F(PackReaderTest, EmptyPackStagesNothingAndSucceeds)
{
    EXPECT_EQ(EXTRACT_COMPLETE, Extract(PackImage().Build()));
    EXPECT_TRUE(fs::is_empty(install));
    ExpectNothingOutside();
}

TEST_F(PackReaderTest, MissingPackLeavesNothingAndFails)
{
    problems.clear();
    // Called without a report, so problems stays empty; only the outcome and the empty folders are
    // checked.
    EXPECT_EQ(EXTRACT_PACK_MISSING, ExtractPack(packPath.c_str(), install.c_str()));
    EXPECT_TRUE(fs::is_empty(install));
    EXPECT_TRUE(fs::is_empty(temp));
}

// Folder rows come before their children. Names that begin with dots are ordinary names, and the
// empty stored entry decodes to a zero-byte file.
TEST_F(PackReaderTest, NestedFoldersEmptyFoldersAndFilesAtEveryLevel)
{
    PackImage image;
    image.Folder("\\a");
    image.Folder("\\a\\b");
    image.Folder("\\empty");
    image.Folder("\\.dotted");
    image.File("\\top.txt", STORED_A);
    image.File("\\a\\mid", STORED_ABABBA);
    image.File("\\a\\b\\..deep", STORED_EMPTY);
    image.File("\\.dotted\\x", STORED_A);
    EXPECT_EQ(EXTRACT_COMPLETE, Extract(image.Build()));
    Tree expected = {{"a", "<dir>"},   {"a/b", "<dir>"},    {"empty", "<dir>"}, {".dotted", "<dir>"},
                     {"top.txt", "A"}, {"a/mid", "ababba"}, {"a/b/..deep", ""}, {".dotted/x", "A"}};
    EXPECT_EQ(expected, SnapshotTree(install));
    ExpectNothingOutside();
}

// Data area: 3 filler bytes, ABABBA at offset 3, 2 more filler bytes, then A at offset 3 + size +
// 2. Rows are read in table order and each seeks to its own offset, so gaps are ignored and two
// rows may share one entry.
TEST_F(PackReaderTest, EntriesStoredOutOfOrderAndWithGapsAreFoundByOffset)
{
    PackImage image;
    image.data.assign(3, 0xEE);
    uint32_t second = static_cast<uint32_t>(image.data.size());
    image.data.insert(image.data.end(), STORED_ABABBA.begin(), STORED_ABABBA.end());
    image.data.insert(image.data.end(), 2, 0xEE);
    uint32_t first = static_cast<uint32_t>(image.data.size());
    image.data.insert(image.data.end(), STORED_A.begin(), STORED_A.end());
    image.files.push_back({"\\first", first, static_cast<uint32_t>(STORED_A.size())});
    image.files.push_back({"\\second", second, static_cast<uint32_t>(STORED_ABABBA.size())});
    image.files.push_back({"\\again", second, static_cast<uint32_t>(STORED_ABABBA.size())});
    EXPECT_EQ(EXTRACT_COMPLETE, Extract(image.Build()));
    EXPECT_EQ((Tree{{"first", "A"}, {"second", "ababba"}, {"again", "ababba"}}), SnapshotTree(install));
}

// A folder count of 0xFFFFFFFF reads as negative and yields no folder rows. The next word, 1, is
// then the file count, followed by a row for "\f" at offset 0.
TEST_F(PackReaderTest, NegativeFolderCountReadsNoFolderRows)
{
    Bytes pack;
    PutUint32(pack, 0xFFFFFFFF);
    PutUint32(pack, 1);
    PutUint32(pack, 2);
    pack.push_back('\\');
    pack.push_back('f');
    PutUint32(pack, 0);
    PutUint32(pack, static_cast<uint32_t>(STORED_A.size()));
    pack.insert(pack.end(), STORED_A.begin(), STORED_A.end());
    EXPECT_EQ(EXTRACT_COMPLETE, Extract(pack));
    EXPECT_EQ((Tree{{"f", "A"}}), SnapshotTree(install));
}

// Folders are made in table order without creating missing parents. "\a\b" therefore fails, and
// its file cannot be staged, while "\a" and "\a\kept" still succeed and the result is DAMAGED.
TEST_F(PackReaderTest, FolderBeforeItsParentIsMissingWithItsFiles)
{
    PackImage image;
    image.Folder("\\a\\b");
    image.Folder("\\a");
    image.File("\\a\\b\\lost", STORED_A);
    image.File("\\a\\kept", STORED_A);
    EXPECT_EQ(EXTRACT_PACK_DAMAGED, Extract(image.Build()));
    EXPECT_EQ((Tree{{"a", "<dir>"}, {"a/kept", "A"}}), SnapshotTree(install));
    ASSERT_EQ(2u, problems.size());
    EXPECT_EQ(0u, problems[0].find("\\a\\b: folder cannot be made")) << problems[0];
    EXPECT_EQ(0u, problems[1].find("\\a\\b\\lost: cannot be staged")) << problems[1];
    ExpectNothingOutside();
}

// A row that reaches a name an earlier row made, file or folder, is never
// written over it: the unpack is incomplete, and the earlier one stays.
TEST_F(PackReaderTest, ARowThatReachesAnExistingNameLeavesTheUnpackIncomplete)
{
    // The second "\same" row is refused and the first file keeps its content "A".
    PackImage files;
    files.File("\\same", STORED_A);
    files.File("\\same", STORED_ABABBA);
    EXPECT_EQ(EXTRACT_PACK_DAMAGED, Extract(files.Build()));
    EXPECT_EQ((Tree{{"same", "A"}}), SnapshotTree(install));
    EXPECT_EQ(1u, problems.size());

    // The install folder is made only once by the fixture, so it is rebuilt here for the second
    // half of the test.
    fs::remove_all(install);
    MakeFolders(install);
    problems.clear();
    PackImage folders;
    folders.Folder("\\dir");
    folders.Folder("\\dir");
    folders.File("\\dir\\file", STORED_A);
    // Only the repeated folder row is reported; the file under "\dir" adds no problem.
    EXPECT_EQ(EXTRACT_PACK_DAMAGED, Extract(folders.Build()));
    EXPECT_EQ(1u, problems.size());
    ExpectNothingOutside();
}

// Names of a code page the system does not read are respelt first; a name
// with no exact spelling here (Cyrillic, on the stand-in's ASCII and on
// code page 1252 alike) stops the unpack before anything is made. ASCII
// names read alike in every code page.
TEST_F(PackReaderTest, NamesWithoutAnExactSpellingHereUnpackNothing)
{
    // With code page 1251, the third name's bytes have no exact spelling on this system. That
    // single name refuses the whole pack, so even "\docs" is never made, and exactly one problem
    // is reported.
    PackImage cyrillic;
    cyrillic.Folder("\\docs");
    cyrillic.File("\\docs\\readme.txt", STORED_A);
    cyrillic.File("\\\xCF\xF0\xE8\xE2\xE5\xF2.txt", STORED_ABABBA);
    EXPECT_EQ(EXTRACT_NAMES_UNSPELLABLE, Extract(cyrillic.Build(), 1251));
    EXPECT_TRUE(fs::is_empty(install));
    ASSERT_EQ(1u, problems.size());
    EXPECT_NE(std::string::npos, problems[0].find("no exact spelling")) << problems[0];
    ExpectNothingOutside();

    PackImage ascii;
    ascii.Folder("\\docs");
    ascii.File("\\docs\\readme.txt", STORED_A);
    // ASCII names unpack to the same tree whichever code page is passed, including 0 for the
    // default.
    for (unsigned codePage : {0u, 20127u, 1251u, 932u}) {
        SCOPED_TRACE(codePage);
        fs::remove_all(install);
        MakeFolders(install);
        EXPECT_EQ(EXTRACT_COMPLETE, Extract(ascii.Build(), codePage));
        EXPECT_EQ((Tree{{"docs", "<dir>"}, {"docs/readme.txt", "A"}}), SnapshotTree(install));
    }
}

TEST_F(PackReaderTest, EntriesOutsideThePackAreSkipped)
{
    PackImage image;
    image.File("\\good", STORED_A);
    // Taken after "\good" is added, so this is the end of the data area.
    uint32_t dataLength = static_cast<uint32_t>(image.data.size());
    image.files.push_back({"\\past_end", dataLength, 1});
    image.files.push_back({"\\straddles", dataLength - 2, 4});
    image.files.push_back({"\\huge", 0, 0xFFFFFFFFu});
    image.files.push_back({"\\far", 0x7FFFFFF0u, 4});
    image.files.push_back({"\\farther", 0xFFFFFFF0u, 4});
    image.files.push_back({"\\empty_entry", dataLength, 0});
    // The five out-of-range rows each give a problem, and the zero-length entry adds one more when
    // it fails to decode, making six.
    EXPECT_EQ(EXTRACT_PACK_DAMAGED, Extract(image.Build()));
    // An entry of 0 bytes is inside the pack; it is staged and then fails to decode.
    EXPECT_EQ((Tree{{"good", "A"}}), SnapshotTree(install));
    EXPECT_EQ(6u, problems.size());
    ExpectNothingOutside();
}

TEST_F(PackReaderTest, DamagedTablesUnpackNothing)
{
    // Each case must fail as a whole with exactly one problem and an empty install folder. The
    // cases are: 2^31-1 folder rows with no bytes to back them; a name length of -1; a name length
    // of 2^31-1; a 260-byte name; a count cut to 2 of its 4 bytes; and a zero-byte file.
    struct TableCase {
        const char* label;
        Bytes pack;
    };
    Bytes huge;
    PutUint32(huge, 0x7FFFFFFF);
    PutUint32(huge, 0);
    Bytes minusOne;
    PutUint32(minusOne, 1);
    PutUint32(minusOne, 0xFFFFFFFF);
    PutUint32(minusOne, 0);
    PutUint32(minusOne, 0);
    PutUint32(minusOne, 0);
    Bytes maxLength;
    PutUint32(maxLength, 0);
    PutUint32(maxLength, 1);
    PutUint32(maxLength, 0x7FFFFFFF);
    PutUint32(maxLength, 0);
    PutUint32(maxLength, 0);
    PackImage tooLong;
    tooLong.File("\\" + std::string(259, 'n'), STORED_A);
    Bytes shortCount = {0x00, 0x00};
    const TableCase cases[] = {
        {"huge folder count", huge},          {"name length -1", minusOne},    {"name length 2^31-1", maxLength},
        {"name length 260", tooLong.Build()}, {"count cut short", shortCount}, {"empty file", {}},
    };
    for (const TableCase& c : cases) {
        SCOPED_TRACE(c.label);
        EXPECT_EQ(EXTRACT_PACK_DAMAGED, Extract(c.pack));
        EXPECT_TRUE(fs::is_empty(install));
        EXPECT_EQ(1u, problems.size());
        ExpectNothingOutside();
    }
}

TEST_F(PackReaderTest, PackTruncatedAtEveryByteNeverWritesOutside)
{
    PackImage image;
    image.Folder("\\d");
    image.File("\\d\\f", STORED_ABABBA);
    image.File("\\g", STORED_A);
    Bytes whole = image.Build();
    // The tables end where the data area begins, so this is the first byte of stored data.
    size_t tableEnd = whole.size() - image.data.size();
    // Every prefix shorter than the whole pack is tried. A cut inside the tables must make
    // nothing. A cut inside the data area may make only the known names, but at least one entry is
    // then incomplete, so the result is still DAMAGED.
    for (size_t length = 0; length < whole.size(); ++length) {
        SCOPED_TRACE("length " + std::to_string(length));
        fs::remove_all(install);
        MakeFolders(install);
        EXPECT_EQ(EXTRACT_PACK_DAMAGED, Extract(Bytes(whole.begin(), whole.begin() + static_cast<long>(length))));
        Tree tree = SnapshotTree(install);
        if (length < tableEnd) {
            EXPECT_TRUE(tree.empty());
        }
        for (const auto& entry : tree) {
            EXPECT_TRUE(entry.first == "d" || entry.first == "d/f" || entry.first == "g") << entry.first;
        }
        ExpectNothingOutside();
    }
}

TEST_F(PackReaderTest, HostileNamesAreSkippedAndNothingLeavesTheStagingFolder)
{
    // The support list is extended with an empty name, a traversal towards the outside folder, and
    // a name that passes the name check but is too long once staged. Each name is used as both a
    // folder row and a file row.
    std::vector<std::string> hostile = HOSTILE_NAMES;
    hostile.insert(hostile.end(), {
                                      "", "\\..\\..\\..\\outside\\x",
                                      "\\" + std::string(258, 'n'),  // fits the record, not the staged path
                                  });
    PackImage image;
    for (const std::string& name : hostile) image.Folder(name);
    for (const std::string& name : hostile) image.File(name, STORED_A);
    image.File("\\fine", STORED_A);
    EXPECT_EQ(EXTRACT_PACK_DAMAGED, Extract(image.Build()));
    EXPECT_EQ((Tree{{"fine", "A"}}), SnapshotTree(install));
    // Each hostile row gives one problem, two per name, and only "\fine" reaches the install
    // folder.
    EXPECT_EQ(2 * hostile.size(), problems.size());
    ExpectNothingOutside();
}

// A full disk is told apart from a damaged pack, wherever it fills: while
// the entries are staged, or while they are decoded into the install folder.
// Nothing is left behind either way.
TEST_F(PackReaderTest, ADiskThatFillsUpIsToldApartAndLeavesNothing)
{
    const std::string disk = QDX_SMALL_DISK;
    // The test needs a small filesystem at QDX_SMALL_DISK carrying a marker file; without it the
    // test is skipped instead of failing.
    if (!Exists(Join(disk, "small-disk-mounted"))) GTEST_SKIP() << "no small disk: mounting a tmpfs needs root";
    std::string smallTemp = Join(disk, "temp");
    std::string smallInstall = Join(disk, "install");

    // Six megabytes of zeros pack into a small entry: staging fits, decoding does not.
    std::string zeros = scratch / "zeros.bin";
    std::string storedZeros = scratch / "zeros.q";
    WriteBytes(zeros, Bytes(6 * 1024 * 1024, 0));
    // CompressFile must report 1; the stored result is then packed as a single entry.
    ASSERT_EQ(1, CompressFile(zeros.c_str(), storedZeros.c_str()));
    PackImage decodesTooMuch;
    decodesTooMuch.File("\\zeros.bin", ReadBytes(storedZeros));
    // A stored entry bigger than the whole disk: staging does not fit.
    PackImage stagesTooMuch;
    stagesTooMuch.File("\\big.q", Bytes(5 * 1024 * 1024, 0x5A));

    // Both packs share the pack path, and each gets fresh small-disk folders with the temporary
    // folder redirected there. Both must report DISK_FULL rather than DAMAGED, and both must leave
    // the folders empty.
    for (const PackImage* image : {&decodesTooMuch, &stagesTooMuch}) {
        MakeFolders(smallTemp);
        MakeFolders(smallInstall);
        SetTempFolder(smallTemp);
        WriteBytes(packPath, image->Build());
        EXPECT_EQ(EXTRACT_DISK_FULL, ExtractPack(packPath.c_str(), smallInstall.c_str()));
        EXPECT_TRUE(fs::is_empty(smallTemp)) << "the staging folder is left";
        EXPECT_TRUE(fs::is_empty(smallInstall)) << "a partial file is left";
        fs::remove_all(smallTemp);
        fs::remove_all(smallInstall);
    }
}

// --- CopyStoredEntry ----------------------------------------------------

TEST_F(PackReaderTest, CopyStoredEntryCopiesExactlyTheEntry)
{
    // 12305 bytes in a pattern that varies along the file, so bytes copied from the wrong offset
    // would differ.
    Bytes source(3 * 4096 + 17);
    for (size_t i = 0; i < source.size(); ++i) source[i] = static_cast<uint8_t>(i * 7 + i / 251);
    std::string sourcePath = scratch / "source.bin";
    WriteBytes(sourcePath, source);
    // The sizes sit on and around multiples of 4096, plus 0. The largest, read from offset 5, ends
    // at 8202, inside the 12305-byte source.
    const uint32_t sizes[] = {0, 1, 4095, 4096, 4097, 2 * 4096 + 5};
    for (uint32_t size : sizes) {
        SCOPED_TRACE("size " + std::to_string(size));
        FILE* pack = fopen(sourcePath.c_str(), "rb");
        ASSERT_NE(nullptr, pack);
        std::string staged = scratch / ("staged" + std::to_string(size) + ".bin");
        EXPECT_EQ(EXTRACT_COMPLETE, CopyStoredEntry(staged.c_str(), pack, 5, size));
        // A second copy to the same name finds the first and leaves it.
        EXPECT_EQ(EXTRACT_PACK_DAMAGED, CopyStoredEntry(staged.c_str(), pack, 0, 1));
        fclose(pack);
        EXPECT_EQ(Bytes(source.begin() + 5, source.begin() + 5 + size), ReadBytes(staged));
    }
}

TEST_F(PackReaderTest, CopyStoredEntryCutShortByThePackLeavesNoStagedFile)
{
    std::string sourcePath = scratch / "source.bin";
    WriteBytes(sourcePath, Bytes(5000, 0x5A));
    FILE* pack = fopen(sourcePath.c_str(), "rb");
    ASSERT_NE(nullptr, pack);
    std::string staged = scratch / "staged.bin";
    // From offset 10, only 4990 of the 9000 requested bytes exist. The copy must fail and remove
    // what it had written.
    EXPECT_EQ(EXTRACT_PACK_DAMAGED, CopyStoredEntry(staged.c_str(), pack, 10, 9000));
    fclose(pack);
    EXPECT_FALSE(Exists(staged)) << "a partial entry must never reach the expansion";
}

TEST_F(PackReaderTest, CopyStoredEntryToAnUncreatableFileLeavesThePackAlone)
{
    std::string sourcePath = scratch / "source.bin";
    WriteBytes(sourcePath, Bytes(100, 1));
    FILE* pack = fopen(sourcePath.c_str(), "rb");
    ASSERT_NE(nullptr, pack);
    // The position is set to 33 so the test can check it is unchanged after the copy fails to
    // create its output.
    fseek(pack, 33, SEEK_SET);
    std::string staged = scratch / "no_such_folder/staged.bin";
    EXPECT_EQ(EXTRACT_PACK_DAMAGED, CopyStoredEntry(staged.c_str(), pack, 5, 10));
    EXPECT_EQ(33, ftell(pack));
    fclose(pack);
    EXPECT_FALSE(Exists(staged));
}

TEST(PackEntryList, KeepsRowsInOrderAndCountsThem)
{
    // A new list starts with null head and tail; Append links each record at the tail and raises
    // count.
    PackEntryList list;
    EXPECT_EQ(nullptr, list.head);
    EXPECT_EQ(nullptr, list.tail);
    for (int i = 0; i < 3; ++i) {
        PackEntry* record = static_cast<PackEntry*>(malloc(sizeof(PackEntry)));
        // The name is a fixed array inside the record, so snprintf is bounded by its size.
        snprintf(record->name, sizeof record->name, "\\row%d", i);
        record->next = nullptr;
        list.Append(record);
    }
    EXPECT_EQ(3, list.count);
    EXPECT_STREQ("\\row0", list.head->name);
    EXPECT_STREQ("\\row1", list.head->next->name);
    EXPECT_STREQ("\\row2", list.tail->name);
    EXPECT_EQ(list.tail, list.head->next->next);
}

}  // namespace
