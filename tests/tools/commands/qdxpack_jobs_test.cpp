// qdxpack create -j N: files compressed at once, each by an encoder of its
// own, give the very pack that one file after the other gives.
#include <gtest/gtest.h>

#include <algorithm>
#include <random>
#include <string>
#include <vector>

#include "support/test_support.h"

using namespace testing_support;

namespace {

// Bytes a dictionary coder finds structure in: words, runs and noise.
Bytes MixedBytes(size_t size, uint32_t seed)
{
    static const char* const WORDS[] = {"setup ", "folder ", "Installer.exe ", "the ", "\r\n", "pack "};
    std::mt19937 random(seed);
    Bytes out;
    while (out.size() < size) {
        const uint32_t kind = random() % 6;
        if (kind < 4) {
            const std::string word = WORDS[random() % 6];
            out.insert(out.end(), word.begin(), word.end());
        } else if (kind == 4) {
            out.insert(out.end(), 1 + random() % 200, static_cast<uint8_t>(random()));
        } else {
            for (uint32_t n = 1 + random() % 64; n > 0; --n) out.push_back(static_cast<uint8_t>(random()));
        }
    }
    out.resize(size);
    return out;
}

class QdxpackJobs : public ::testing::Test {
protected:
    QdxpackJobs() : scratch("qdxpack_jobs"), output(scratch / "output.txt") {}

    int Qdxpack(const std::vector<std::string>& arguments)
    {
        int code = RunProgram(QDXPACK_PROGRAM, arguments, scratch.path(), 600, output);
        Bytes text = Exists(output) ? ReadBytes(output) : Bytes();
        said.assign(text.begin(), text.end());
        return code;
    }

    ScratchFolder scratch;
    std::string output;
    std::string said;
};

// Files from 0 bytes to several MB, more files than jobs and fewer, sizes
// in no order: every N gives the bytes of -j 1, and the pack is sound.
TEST_F(QdxpackJobs, EveryNumberOfJobsGivesTheSamePack)
{
    const std::string tree = scratch / "tree";
    MakeFolders(Join(tree, "data/deep"));
    MakeFolders(Join(tree, "empty"));
    WriteBytes(Join(tree, "Installer.exe"), MixedBytes(70000, 1));
    WriteBytes(Join(tree, "empty.bin"), Bytes());
    WriteBytes(Join(tree, "one.bin"), Bytes(1, 'x'));
    WriteBytes(Join(tree, "data/large.bin"), MixedBytes(3 << 20, 2));
    WriteBytes(Join(tree, "data/middle.bin"), MixedBytes(600000, 3));
    for (int i = 0; i < 12; ++i) {
        WriteBytes(Join(tree, "data/deep/small" + std::to_string(i) + ".txt"), MixedBytes(100 + 997 * i, 10 + i));
    }

    ASSERT_EQ(0, Qdxpack({"create", "-q", "-j", "1", "tree", "one.qdx"})) << said;
    const Bytes sequential = ReadBytes(scratch / "one.qdx");
    for (const char* jobs : {"2", "3", "16"}) {
        SCOPED_TRACE(std::string("-j ") + jobs);
        const std::string pack = std::string("jobs") + jobs + ".qdx";
        ASSERT_EQ(0, Qdxpack({"create", "-q", "-j", jobs, "tree", pack})) << said;
        EXPECT_TRUE(ReadBytes(scratch / pack) == sequential) << "the pack differs from the one of -j 1";
    }
    // The default, one job per processor, and the greedy parse in parallel.
    ASSERT_EQ(0, Qdxpack({"create", "-q", "tree", "default.qdx"})) << said;
    EXPECT_TRUE(ReadBytes(scratch / "default.qdx") == sequential);
    ASSERT_EQ(0, Qdxpack({"create", "-q", "--fast", "-j", "1", "tree", "fast1.qdx"})) << said;
    ASSERT_EQ(0, Qdxpack({"create", "-q", "--fast", "-j", "2", "tree", "fast2.qdx"})) << said;
    EXPECT_TRUE(ReadBytes(scratch / "fast1.qdx") == ReadBytes(scratch / "fast2.qdx"));
    EXPECT_FALSE(ReadBytes(scratch / "fast1.qdx") == sequential) << "--fast wrote the default parse";

    EXPECT_EQ(0, Qdxpack({"check", "jobs2.qdx"})) << said;
    ASSERT_EQ(0, Qdxpack({"extract", "jobs3.qdx", "out"})) << said;
    EXPECT_TRUE(ReadBytes(Join(scratch / "out", "data/large.bin")) == MixedBytes(3 << 20, 2));
    EXPECT_TRUE(ReadBytes(Join(scratch / "out", "empty.bin")).empty());
}

// The best parse's blocks and price sets are a file's own: every N gives
// the same, smaller pack. A smaller tree, as the best parse is slow.
TEST_F(QdxpackJobs, TheBestParseGivesTheSamePackForEveryNumberOfJobs)
{
    const std::string tree = scratch / "tree";
    MakeFolders(Join(tree, "data"));
    WriteBytes(Join(tree, "Installer.exe"), MixedBytes(70000, 1));
    WriteBytes(Join(tree, "empty.bin"), Bytes());
    WriteBytes(Join(tree, "data/middle.bin"), MixedBytes(300000, 3));
    for (int i = 0; i < 6; ++i) {
        WriteBytes(Join(tree, "data/small" + std::to_string(i) + ".txt"), MixedBytes(100 + 4997 * i, 10 + i));
    }
    ASSERT_EQ(0, Qdxpack({"create", "-q", "tree", "default.qdx"})) << said;
    ASSERT_EQ(0, Qdxpack({"create", "-q", "--best", "-j", "1", "tree", "best1.qdx"})) << said;
    ASSERT_EQ(0, Qdxpack({"create", "-q", "--best", "-j", "2", "tree", "best2.qdx"})) << said;
    const Bytes best = ReadBytes(scratch / "best1.qdx");
    EXPECT_TRUE(ReadBytes(scratch / "best2.qdx") == best) << "the pack differs from the one of -j 1";
    EXPECT_LT(best.size(), ReadBytes(scratch / "default.qdx").size());
    ASSERT_EQ(0, Qdxpack({"extract", "best2.qdx", "out"})) << said;
    EXPECT_TRUE(ReadBytes(Join(scratch / "out", "data/middle.bin")) == MixedBytes(300000, 3));
    EXPECT_TRUE(ReadBytes(Join(scratch / "out", "data/small5.txt")) == MixedBytes(100 + 4997 * 5, 15));
}

// A worker that fails stops the run as a sequential failure does: the file
// is named with the reason, and an older pack stays as it was. Here the
// workers find no temporary folder for their scratch files.
TEST_F(QdxpackJobs, AWorkerThatFailsLeavesTheOlderPack)
{
    const std::string tree = scratch / "tree";
    MakeFolders(tree);
    WriteBytes(Join(tree, "Installer.exe"), MixedBytes(1 << 20, 4));
    WriteBytes(Join(tree, "b.bin"), MixedBytes(1 << 20, 5));
    ASSERT_EQ(0, Qdxpack({"create", "-q", "-j", "2", "tree", "p.qdx"})) << said;
    const Bytes older = ReadBytes(scratch / "p.qdx");
    WriteBytes(Join(tree, "c.bin"), MixedBytes(1000, 6));

    SetTempFolder(scratch / "no_such_folder");
    const int code = Qdxpack({"create", "-q", "-j", "2", "tree", "p.qdx"});
    RestoreTempFolder();
    EXPECT_EQ(1, code) << said;
    EXPECT_NE(std::string::npos, said.find("scratch file")) << said;
    EXPECT_TRUE(ReadBytes(scratch / "p.qdx") == older) << "the older pack changed";
    std::vector<std::string> names = ListNames(scratch.path());
    std::sort(names.begin(), names.end());
    EXPECT_EQ(std::vector<std::string>({"output.txt", "p.qdx", "tree"}), names) << "a part file was left";
}

// More files than the C library of qdxpack.exe has streams (a few hundred):
// every job count ends with the pack of one job. "-j3" is "-j 3".
TEST_F(QdxpackJobs, HundredsOfSmallFilesGiveTheSamePackForEveryNumberOfJobs)
{
    const std::string tree = scratch / "tree";
    MakeFolders(tree);
    WriteBytes(Join(tree, "Installer.exe"), MixedBytes(5000, 1));
    for (int i = 0; i < 900; ++i) {
        const std::string folder = Join(tree, "d" + std::to_string(i / 150));
        if (i % 150 == 0) MakeFolders(folder);
        WriteBytes(Join(folder, "f" + std::to_string(i) + ".dat"), MixedBytes(50 + (i % 13) * 97, 100 + i));
    }
    ASSERT_EQ(0, Qdxpack({"create", "-q", "-j", "1", "tree", "one.qdx"})) << said;
    const Bytes sequential = ReadBytes(scratch / "one.qdx");
    for (const char* jobs : {"-j3", "-j16"}) {
        SCOPED_TRACE(jobs);
        ASSERT_EQ(0, Qdxpack({"create", "-q", jobs, "tree", "many.qdx"})) << said;
        EXPECT_TRUE(ReadBytes(scratch / "many.qdx") == sequential) << "the pack differs from the one of -j 1";
    }
    ASSERT_EQ(0, Qdxpack({"create", "tree", "default.qdx"})) << said;
    EXPECT_TRUE(ReadBytes(scratch / "default.qdx") == sequential);
    // The summary gives both sizes in one unit.
    EXPECT_NE(std::string::npos, said.find("901 files")) << said;
    const size_t from = said.find(" from ");
    ASSERT_NE(std::string::npos, from) << said;
    const size_t unitBefore = said.rfind(' ', from - 1) + 1;
    const std::string before = said.substr(unitBefore, from - unitBefore);
    const size_t unitAfter = said.find(' ', from + 6) + 1;
    EXPECT_EQ(before, said.substr(unitAfter, said.find(' ', unitAfter) - unitAfter)) << said;

    EXPECT_EQ(2, Qdxpack({"create", "-jx", "tree", "x.qdx"}));
    EXPECT_NE(std::string::npos, said.find("-j x: not a number of jobs")) << said;
}

// A folder where a pack belongs is named as one, and check is offered.
TEST_F(QdxpackJobs, AFolderGivenAsAPackIsNamedAsAFolder)
{
    MakeFolders(scratch / "folder");
    for (const char* command : {"list", "extract"}) {
        SCOPED_TRACE(command);
        std::vector<std::string> run = {command, "folder"};
        if (std::string(command) == "extract") run.push_back("out");
        EXPECT_EQ(1, Qdxpack(run)) << said;
        EXPECT_NE(std::string::npos, said.find("is a folder, not a pack")) << said;
        EXPECT_NE(std::string::npos, said.find("check")) << said;
    }
}

}  // namespace
