// The second unpacking stage: staged files decompressed into the install folder.
#include "pack/staging_expansion.h"

#include "decoder/decoder.h"

#include <gtest/gtest.h>

#include <filesystem>

#include "support/test_support.h"

namespace fs = std::filesystem;
using namespace testing_support;

namespace {

const Bytes STORED_DAMAGED = {0x06, 0x00, 0x00, 0x00, 0xB0};  // first code an index code

// Each test gets its own scratch folder holding an empty staging folder and an empty install
// folder, and every problem that the expansion reports is gathered into problems.
class StagingExpansion : public ::testing::Test {
protected:
    // The staging and install paths are built from scratch in this initializer list, which works
    // only because scratch is declared above them: members are built in declaration order, not in
    // the order written here.
    StagingExpansion() : scratch("expand"), staging(scratch / "staging"), install(scratch / "install")
    {
        MakeFolders(staging);
        MakeFolders(install);
    }

    ExtractOutcome Expand()
    {
        // Cleared on each call, so a test's count of problems covers one expansion only.
        problems.clear();
        // Both callbacks get this fixture as their context, which is how the static functions
        // reach problems; the last field is left null.
        ExtractReport report = {&StagingExpansion::Collect, &StagingExpansion::CollectDecode, this, nullptr};
        return ExpandStagingTree(staging.c_str(), install.c_str(), &report);
    }

    // Only the subject is kept; the message in the third argument is ignored.
    static void Collect(void* context, const char* subject, const char*)
    {
        static_cast<StagingExpansion*>(context)->problems.push_back(subject);
    }

    static void CollectDecode(void* context, const char* destination, const DecodeFailure* failure)
    {
        // A decode report must carry a real failure kind, never the no-failure value.
        EXPECT_NE(DECODE_NO_FAILURE, failure->kind);
        static_cast<StagingExpansion*>(context)->problems.push_back(destination);
    }

    ScratchFolder scratch;
    std::string staging;
    std::string install;
    std::vector<std::string> problems;
};

TEST_F(StagingExpansion, EmptyStagingFolderCreatesNothing)
{
    EXPECT_EQ(EXTRACT_COMPLETE, Expand());
    EXPECT_TRUE(fs::is_empty(install));
    EXPECT_TRUE(problems.empty());
}

TEST_F(StagingExpansion, EveryFileIsDecodedAndEveryFolderMadeWithoutTouchingTheSource)
{
    // The mix covers a nested folder, an empty folder, names with no extension and names starting
    // with one or two dots; the snapshot taken before the expansion shows that the staging tree is
    // left as it was.
    MakeFolders(Join(staging, "D/E"));
    MakeFolders(Join(staging, "empty"));
    WriteBytes(Join(staging, "D/f1"), STORED_A);
    WriteBytes(Join(staging, "D/E/f2.txt"), STORED_ABABBA);
    WriteBytes(Join(staging, "no_extension"), STORED_A);
    WriteBytes(Join(staging, ".dot"), STORED_A);
    WriteBytes(Join(staging, "..dots"), STORED_ABABBA);
    Tree stagedBefore = SnapshotTree(staging);

    EXPECT_EQ(EXTRACT_COMPLETE, Expand());

    Tree expected = {{"D", "<dir>"},           {"D/E", "<dir>"},      {"empty", "<dir>"}, {"D/f1", "A"},
                     {"D/E/f2.txt", "ababba"}, {"no_extension", "A"}, {".dot", "A"},      {"..dots", "ababba"}};
    EXPECT_EQ(expected, SnapshotTree(install));
    EXPECT_EQ(stagedBefore, SnapshotTree(staging));
    EXPECT_TRUE(problems.empty());
}

// The install folder is a fresh one: whatever stands there already was made
// by a name that Windows takes for one of the staged ones, and nothing is
// written over it or into it.
TEST_F(StagingExpansion, NothingThatStandsInTheInstallFolderIsWrittenOver)
{
    MakeFolders(Join(install, "D"));
    WriteText(Join(install, "D/replaced"), "old contents");
    WriteText(Join(install, "top"), "was here");
    MakeFolders(Join(staging, "D"));
    WriteBytes(Join(staging, "D/replaced"), STORED_ABABBA);
    WriteBytes(Join(staging, "top"), STORED_A);
    WriteBytes(Join(staging, "new"), STORED_A);

    // The clash is reported as a damaged pack, yet the file that has no clash is still installed.
    EXPECT_EQ(EXTRACT_PACK_DAMAGED, Expand());

    EXPECT_EQ((Tree{{"D", "<dir>"}, {"D/replaced", "old contents"}, {"top", "was here"}, {"new", "A"}}),
              SnapshotTree(install));
}

TEST_F(StagingExpansion, AFileThatDoesNotDecodeLeavesNoFileAndTheWalkGoesOn)
{
    MakeFolders(Join(staging, "sub"));
    WriteBytes(Join(staging, "sub/bad"), STORED_DAMAGED);
    // A two-byte file is too short to decode; together with the damaged file it accounts for the
    // two problems, while the good files and the folder holding them still land.
    WriteBytes(Join(staging, "sub/short"), Bytes{0x01, 0x00});
    WriteBytes(Join(staging, "sub/good"), STORED_A);
    WriteBytes(Join(staging, "top"), STORED_ABABBA);

    EXPECT_EQ(EXTRACT_PACK_DAMAGED, Expand());

    EXPECT_EQ((Tree{{"sub", "<dir>"}, {"sub/good", "A"}, {"top", "ababba"}}), SnapshotTree(install));
    EXPECT_EQ(2u, problems.size());
}

TEST_F(StagingExpansion, AFileWhoseLastStringCarriesPastItsLengthIsNotInstalled)
{
    Bytes longer = STORED_ABABBA;
    longer[0] = 5;  // the same codes give six bytes
    WriteBytes(Join(staging, "longer"), longer);
    WriteBytes(Join(staging, "exact"), STORED_ABABBA);

    EXPECT_EQ(EXTRACT_PACK_DAMAGED, Expand());

    EXPECT_EQ((Tree{{"exact", "ababba"}}), SnapshotTree(install));
    // ASSERT rather than EXPECT, so that an empty list stops the test before it is indexed.
    ASSERT_EQ(1u, problems.size());
    EXPECT_EQ(Join(install, "longer"), problems[0]);
}

TEST_F(StagingExpansion, AMissingSourceFolderCreatesNothing)
{
    // With the source gone, the result is a file error rather than a damaged pack, and no folder
    // is made.
    fs::remove_all(staging);
    EXPECT_EQ(EXTRACT_FILE_ERROR, Expand());
    EXPECT_TRUE(fs::is_empty(install));
}

#ifndef _WIN32
TEST_F(StagingExpansion, LinksInTheSourceAreNotFollowed)
{
    std::string elsewhere = scratch / "elsewhere";
    MakeFolders(elsewhere);
    WriteBytes(Join(elsewhere, "secret"), STORED_A);
    fs::create_directory_symlink(elsewhere, Join(staging, "link"));
    fs::create_symlink(Join(elsewhere, "secret"), Join(staging, "file_link"));
    WriteBytes(Join(staging, "real"), STORED_A);

    // The result is not checked; only which entries reach the install folder matters.
    Expand();

    EXPECT_EQ((Tree{{"real", "A"}}), SnapshotTree(install));
}
#endif

}  // namespace
