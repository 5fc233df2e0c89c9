// The launcher program as a user starts it: from its own folder beside
// Pack.qdx, from any working folder, with whatever arguments.
#include <gtest/gtest.h>

#include <filesystem>
#include <string>

#include "platform/platform.h"
#include "support/test_support.h"

namespace fs = std::filesystem;
using namespace testing_support;

namespace {

class LauncherRun : public ::testing::Test {
protected:
    LauncherRun()
        : scratch("e2e"), temp(scratch / "temp"), shipped(scratch / "shipped"), elsewhere(scratch / "elsewhere")
    {
        MakeFolders(temp);
        MakeFolders(shipped);
        MakeFolders(elsewhere);
        SetTempFolder(temp);
    }
    ~LauncherRun() override { RestoreTempFolder(); }

    std::string Ship(const std::string& folder)
    {
        std::string program = Join(folder, LAUNCHER_NAME);
        fs::copy_file(QDX_LAUNCHER_PROGRAM, program, fs::copy_options::overwrite_existing);
        return program;
    }

    static Bytes SmallPack()
    {
        PackImage image;
        image.Folder("\\data");
        image.File("\\data\\a.txt", STORED_A);
        image.File("\\Installer.exe", STORED_A);
        return image.Build();
    }

    ScratchFolder scratch;
    std::string temp;
    std::string shipped;
    std::string elsewhere;
};

// The pack's Installer.exe is no program: the start fails, and says why.
TEST_F(LauncherRun, FromAnotherFolderWithArgumentsUnpacksAndLeavesNothing)
{
    std::string program = Ship(shipped);
    WriteBytes(Join(shipped, "Pack.qdx"), SmallPack());
    EXPECT_EQ(AsExitStatus(ERROR_BAD_EXE_FORMAT), RunProgram(program, {"/S", "--unknown", "two words"}, elsewhere, 60));
    EXPECT_TRUE(fs::is_empty(temp)) << "left behind: " << ListNames(temp).size() << " entries";
    EXPECT_TRUE(fs::is_empty(elsewhere));
    EXPECT_EQ(2u, ListNames(shipped).size());
}

TEST_F(LauncherRun, WithoutAPackSaysSoAndLeavesNothing)
{
    std::string program = Ship(shipped);
    WriteBytes(Join(elsewhere, "Pack.qdx"), SmallPack());  // in the working folder: never used
    EXPECT_EQ(AsExitStatus(ERROR_FILE_NOT_FOUND), RunProgram(program, {}, elsewhere, 60));
    EXPECT_TRUE(fs::is_empty(temp));
    EXPECT_EQ(1u, ListNames(elsewhere).size());
}

TEST_F(LauncherRun, WithoutAUsableTemporaryPathMakesNothing)
{
    std::string program = Ship(shipped);
    WriteBytes(Join(shipped, "Pack.qdx"), SmallPack());
    SetTempFolder(Join(temp, std::string(300, 't')));
    EXPECT_EQ(AsExitStatus(ERROR_PATH_NOT_FOUND), RunProgram(program, {}, elsewhere, 60));
    EXPECT_TRUE(fs::is_empty(temp));
    EXPECT_TRUE(fs::is_empty(elsewhere));
}

// The pack's path does not fit its buffer, so no pack is found.
TEST_F(LauncherRun, FromAFolderPathTooLongForItsBufferFindsNoPack)
{
    std::string deep = shipped;
    while (deep.size() < 270) deep = Join(deep, "deep_folder");
    std::error_code error;
    fs::create_directories(deep, error);
    if (error) GTEST_SKIP() << "this system cannot make a folder path of 270 bytes";
    std::string program = Ship(deep);
    WriteBytes(Join(deep, "Pack.qdx"), SmallPack());
    int result = RunProgram(program, {}, elsewhere, 60);
    if (result == NOT_STARTED) GTEST_SKIP() << "this system cannot start a program from such a path";
    EXPECT_EQ(AsExitStatus(ERROR_FILE_NOT_FOUND), result);
    EXPECT_TRUE(fs::is_empty(temp));
}

}  // namespace
