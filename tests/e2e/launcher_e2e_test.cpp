// The launcher program as a user starts it: from its own folder beside
// Pack.qdx, from any working folder, with whatever arguments.
#include <gtest/gtest.h>

#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <string>
#include <vector>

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

// A folder standing at Pack.qdx's path: a pack is there but cannot be read.
TEST_F(LauncherRun, AFolderInThePacksPlaceIsAPackThatCannotBeOpened)
{
    std::string program = Ship(shipped);
    MakeFolders(Join(shipped, "Pack.qdx"));
    WriteBytes(Join(shipped, "Pack.qdx/inside.bin"), SmallPack());
    EXPECT_EQ(AsExitStatus(ERROR_OPEN_FAILED), RunProgram(program, {}, elsewhere, 60));
    EXPECT_TRUE(fs::is_empty(temp)) << "left behind: " << ListNames(temp).size() << " entries";
    EXPECT_EQ(SmallPack(), ReadBytes(Join(shipped, "Pack.qdx/inside.bin")));
}

#ifndef _WIN32
// The launcher's own folder and its temporary folder, when the code page
// (the stand-in's is ASCII) cannot spell them: taken exactly, or by their
// short form (a '~' link beside them), or not at all. A best-fit spelling
// ("only?") is a real folder here, with a pack in it, that must never be used.
TEST_F(LauncherRun, FoldersTheCodePageCannotSpellAreTakenExactlyOrNotAtAll)
{
    const std::string omega = "\xCE\xA9";
    const std::string base = scratch.path();
    for (const std::string& name : std::vector<std::string>{"plain", "app" + omega, "only" + omega, "only?", "ptemp",
                                                            "temp" + omega, "tmp" + omega}) {
        MakeFolders(Join(base, name));
    }
    fs::create_directory_symlink("app" + omega, Join(base, "APP~1"));
    fs::create_directory_symlink("temp" + omega, Join(base, "TEMP~1"));
    // '~' links that lead to other folders are no short names of these.
    fs::create_directory_symlink("elsewhere", Join(base, "ONLY~1"));
    fs::create_directory_symlink("elsewhere", Join(base, "TMP~1"));
    const std::string bestFitTemp = Join(base, "tmp?");
    MakeFolders(bestFitTemp);

    struct Case {
        const char* label;
        std::string programFolder;
        std::string temporary;
        int code;
    };
    // The pack's Installer.exe is no program: ERROR_BAD_EXE_FORMAT says the pack was found and unpacked.
    const Case cases[] = {
        {"both spelt exactly as they stand", "plain", "ptemp", AsExitStatus(ERROR_BAD_EXE_FORMAT)},
        {"the program folder only by its short form", "app" + omega, "ptemp", AsExitStatus(ERROR_BAD_EXE_FORMAT)},
        {"the temporary folder only by its short form", "plain", "temp" + omega, AsExitStatus(ERROR_BAD_EXE_FORMAT)},
        {"no spelling of the program folder: no pack", "only" + omega, "ptemp", AsExitStatus(ERROR_FILE_NOT_FOUND)},
        {"no spelling of the temporary folder", "plain", "tmp" + omega, AsExitStatus(ERROR_PATH_NOT_FOUND)},
    };
    for (const std::string& folder : std::vector<std::string>{"plain", "app" + omega, "only" + omega, "only?"}) {
        Ship(Join(base, folder));
        WriteBytes(Join(base, folder + "/Pack.qdx"), SmallPack());
    }
    for (const Case& c : cases) {
        SCOPED_TRACE(c.label);
        const std::string temporary = Join(base, c.temporary);
        SetTempFolder(temporary);
        EXPECT_EQ(c.code, RunProgram(Join(base, c.programFolder + "/" + LAUNCHER_NAME), {}, elsewhere, 60));
        for (const std::string& folder : {temporary, bestFitTemp, elsewhere}) {
            EXPECT_TRUE(fs::is_empty(folder)) << folder << " holds " << ListNames(folder).size() << " entries";
        }
    }
}
#endif

#ifdef _WIN32
// In the 64-bit prefix a 32-bit program runs as on 64-bit Windows (WoW64),
// and in the 32-bit prefix not. This test program is a 32-bit program like
// the launcher it starts, so the launcher's runs in the 64-bit prefix are
// WoW64 runs.
TEST(WinePrefix, ThirtyTwoBitProgramsRunUnderWow64InThe64BitPrefixOnly)
{
    const char* architecture = getenv("WINEARCH");
    const bool prefix64 = architecture != nullptr && strcmp(architecture, "win64") == 0;
    BOOL wow64 = FALSE;
    ASSERT_TRUE(IsWow64Process(GetCurrentProcess(), &wow64));
    EXPECT_EQ(prefix64, wow64 != FALSE);
}
#endif

}  // namespace
