// Numbered temporary folders and the recursive removal.
#include "launcher/temp_folders.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "platform/held_folders.h"
#include "platform/platform.h"
#include "support/test_support.h"

#ifndef _WIN32
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include "platform/standin/test_seams.h"
#endif

namespace fs = std::filesystem;
using namespace testing_support;

namespace {

// Spellings of a root for RemoveTree; the Windows ones name drive R:.
#ifdef _WIN32
const char* const ROOT_SPELLINGS[] = {"R:\\", "r:\\", "R:\\\\", "R:\\.", "R:\\.\\", "R:\\qdx-root-canary\\.."};
#else
const char* const ROOT_SPELLINGS[] = {"/", "//", "/.", "/./", "/tmp/..", "/inner/.."};
#endif

// A private temporary folder for the platform calls of one test.
class TempFolderTest : public ::testing::Test {
protected:
    TempFolderTest() : scratch("temp"), temp(scratch / "temp"), outside(scratch / "outside")
    {
        MakeFolders(temp);
        MakeFolders(outside);
        SetTempFolder(temp);
    }
    ~TempFolderTest() override { RestoreTempFolder(); }

    // The name as the makers compose it: the temporary path, then the name.
    std::string TempName(const std::string& name) const
    {
        char tempPath[PATH_BUFFER_SIZE];
        GetTempPathA(MAX_PATH, tempPath);
        return std::string(tempPath) + name;
    }

    ScratchFolder scratch;
    std::string temp;
    std::string outside;
};

struct NumberingCase {
    const char* label;
    std::vector<std::string> folders;  // present as folders
    std::vector<std::string> files;    // present as files
    const char* install;
    const char* staging;
};

const NumberingCase NUMBERING_CASES[] = {
    {"empty temporary folder", {}, {}, "ZoQalInst0", "latmp0.tmp"},
    {"gap filled", {"ZoQalInst0", "ZoQalInst2"}, {}, "ZoQalInst1", "latmp0.tmp"},
    {"run of three", {"ZoQalInst0", "ZoQalInst1", "ZoQalInst2"}, {}, "ZoQalInst3", "latmp0.tmp"},
    {"file takes the name", {}, {"ZoQalInst0"}, "ZoQalInst1", "latmp0.tmp"},
    {"staging names do not move the install counter", {"latmp0.tmp"}, {"latmp1.tmp"}, "ZoQalInst0", "latmp2.tmp"},
    {"install names do not move the staging counter", {"ZoQalInst0"}, {"ZoQalInst1"}, "ZoQalInst2", "latmp0.tmp"},
    {"look-alike names are not taken",
     {"ZoQalInst", "ZoQalInst00", "latmp0"},
     {"latmp.tmp"},
     "ZoQalInst0",
     "latmp0.tmp"},
};

TEST_F(TempFolderTest, MakersTakeTheLowestFreeNumber)
{
    for (const NumberingCase& c : NUMBERING_CASES) {
        SCOPED_TRACE(c.label);
        fs::remove_all(temp);
        MakeFolders(temp);
        for (const std::string& name : c.folders) MakeFolders(Join(temp, name));
        for (const std::string& name : c.files) WriteText(Join(temp, name), "taken");

        char install[PATH_BUFFER_SIZE];
        HANDLE installHold = MakeUniqueTempFolder(install);
        EXPECT_NE(nullptr, installHold);
        EXPECT_EQ(TempName(c.install), install);
        EXPECT_TRUE(fs::is_directory(install));
        EXPECT_TRUE(fs::is_empty(install));

        char staging[PATH_BUFFER_SIZE];
        HANDLE stagingHold = MakeStagingFolder(staging);
        EXPECT_NE(nullptr, stagingHold);
        EXPECT_EQ(TempName(c.staging), staging);
        EXPECT_TRUE(fs::is_directory(staging));
        ReleaseHeldFolder(installHold);
        ReleaseHeldFolder(stagingHold);

        for (const std::string& name : c.files) EXPECT_EQ(TextBytes("taken"), ReadBytes(Join(temp, name)));
    }
}

TEST_F(TempFolderTest, NoUsableTemporaryPathMakesNothing)
{
    // A temporary path longer than the platform's limit cannot be had.
    std::string tooLong = Join(outside, std::string(300, 'x'));
    SetTempFolder(tooLong);

    char install[PATH_BUFFER_SIZE] = "untouched";
    EXPECT_EQ(nullptr, MakeUniqueTempFolder(install));
    EXPECT_STREQ("", install);

    char staging[PATH_BUFFER_SIZE] = "untouched";
    EXPECT_EQ(nullptr, MakeStagingFolder(staging));
    EXPECT_STREQ("untouched", staging);

    EXPECT_TRUE(fs::is_empty(outside));
    EXPECT_TRUE(fs::is_empty(temp));
}

TEST_F(TempFolderTest, NameTooLongForItsBufferMakesNothing)
{
    // The temporary path fits, but no numbered name after it does.
    std::string deep = temp;
    while (deep.size() < 250) deep = Join(deep, "d");
    std::error_code error;
    fs::create_directories(deep, error);
    if (error) GTEST_SKIP() << "this system cannot make a folder path of 250 bytes";
    SetTempFolder(deep);
    char install[PATH_BUFFER_SIZE] = "untouched";
    MakeUniqueTempFolder(install);
    EXPECT_STREQ("", install);
    EXPECT_TRUE(fs::is_empty(deep));
}

#ifndef _WIN32
TEST(TempFolderStandin, RelativeTemporaryPathIsNoTemporaryPath)
{
    SetTempFolder("relative/temp");
    char install[PATH_BUFFER_SIZE] = "untouched";
    MakeUniqueTempFolder(install);
    EXPECT_STREQ("", install);
    RestoreTempFolder();
}

// Another party takes the chosen name between the test and the creation,
// with a folder of its own or with a file.
std::string racedName;
bool raceWithFile = false;
void TakeNameFirst(const char* path)
{
    std::string name = path;
    bool candidate = name.find("ZoQalInst0") != std::string::npos || name.find("latmp0.tmp") != std::string::npos;
    if (!racedName.empty() || !candidate) return;
    racedName = name;
    if (raceWithFile) {
        WriteText(name, "their file");
    } else {
        fs::create_directory(name);
        WriteText(Join(name, "theirs.txt"), "not ours");
    }
}

TEST_F(TempFolderTest, NameTakenInTheGapMovesToTheNextNumber)
{
    for (bool withFile : {false, true}) {
        SCOPED_TRACE(withFile ? "a file takes the name" : "a folder takes the name");
        fs::remove_all(temp);
        MakeFolders(temp);
        raceWithFile = withFile;

        racedName.clear();
        standinBeforeCreateDirectory = TakeNameFirst;
        char install[PATH_BUFFER_SIZE];
        ReleaseHeldFolder(MakeUniqueTempFolder(install));
        std::string theirs = racedName;

        racedName.clear();
        char staging[PATH_BUFFER_SIZE];
        ReleaseHeldFolder(MakeStagingFolder(staging));
        standinBeforeCreateDirectory = nullptr;

        ASSERT_EQ(TempName("latmp0.tmp"), racedName);
        EXPECT_EQ(TempName("ZoQalInst1"), install);
        EXPECT_EQ(TempName("latmp1.tmp"), staging);
        EXPECT_TRUE(fs::is_empty(install));
        if (withFile) {
            EXPECT_EQ(TextBytes("their file"), ReadBytes(theirs));
        } else {
            EXPECT_EQ(TextBytes("not ours"), ReadBytes(Join(theirs, "theirs.txt")));
        }
    }
}

// The folder is checked once held: one that is taken over between its making
// and its opening is someone else's, left as it is, and the next number is tried.
std::string takenOverWith;
void TakeOverAfterMaking(const char* path)
{
    std::string name = path;
    if (name.find("ZoQalInst0") == std::string::npos) return;
    fs::remove(name);
    if (takenOverWith == "link") {
        fs::create_directory_symlink(fs::path(name).parent_path().parent_path() / "outside", name);
    } else {
        fs::create_directory(name);
        WriteText(Join(name, "planted.dll"), "not ours");
    }
}

TEST_F(TempFolderTest, AFolderTakenOverBeforeItIsHeldIsRefused)
{
    for (const char* with : {"link", "prepared folder"}) {
        SCOPED_TRACE(with);
        fs::remove_all(temp);
        MakeFolders(temp);
        takenOverWith = with;
        standinAfterMakeFolder = TakeOverAfterMaking;
        char install[PATH_BUFFER_SIZE];
        HANDLE hold = MakeUniqueTempFolder(install);
        standinAfterMakeFolder = nullptr;

        EXPECT_EQ(TempName("ZoQalInst1"), install);
        EXPECT_TRUE(fs::is_empty(install));
        EXPECT_TRUE(fs::exists(fs::symlink_status(TempName("ZoQalInst0")))) << "theirs is left alone";
        EXPECT_TRUE(fs::is_empty(outside));
        RemoveHeldTree(install, hold);
        EXPECT_FALSE(Exists(install));
    }
}

// An elevated launcher's folders are for administrators only (the stand-in:
// for their owner only); otherwise they get default security.
TEST_F(TempFolderTest, FoldersAreForAdministratorsOnlyWhenElevated)
{
    for (int elevated : {1, 0}) {
        SCOPED_TRACE(elevated ? "elevated" : "not elevated");
        standinElevation = elevated;
        char install[PATH_BUFFER_SIZE];
        char staging[PATH_BUFFER_SIZE];
        HANDLE installHold = MakeUniqueTempFolder(install);
        HANDLE stagingHold = MakeStagingFolder(staging);
        standinElevation = -1;
        for (const char* folder : {install, staging}) {
            struct stat info;
            ASSERT_EQ(0, stat(folder, &info));
            mode_t others = info.st_mode & (S_IRWXG | S_IRWXO);
            if (elevated) {
                EXPECT_EQ(0u, others) << folder;
            } else {
                EXPECT_NE(0u, others) << folder << " (default security lets others read)";
            }
        }
        RemoveHeldTree(install, installHold);
        RemoveHeldTree(staging, stagingHold);
    }
}

// While held, a folder cannot be removed; RemoveHeldTree lets go first.
TEST_F(TempFolderTest, AHeldFolderStaysUntilItsHoldIsReleased)
{
    char install[PATH_BUFFER_SIZE];
    HANDLE hold = MakeUniqueTempFolder(install);
    WriteText(Join(install, "Installer.exe"), "x");
    EXPECT_EQ(1, StandinHeldFolders());

    RemoveTree(install);
    EXPECT_TRUE(fs::is_directory(install)) << "a held folder was removed";
    EXPECT_TRUE(fs::is_empty(install)) << "what is inside stays free to change";

    RemoveHeldTree(install, hold);
    EXPECT_FALSE(Exists(install));
    EXPECT_EQ(0, StandinHeldFolders());
}
#endif

// --- RemoveTree ---------------------------------------------------------

TEST_F(TempFolderTest, RemoveTreeDeletesEverythingBelowAndTheFolder)
{
    std::string top = Join(temp, "top");
    MakeFolders(Join(top, "a/b/c"));
    MakeFolders(Join(top, "empty"));
    WriteText(Join(top, "f.txt"), "1");
    WriteText(Join(top, "a/.hidden"), "2");
    WriteText(Join(top, "a/b/..two"), "3");
    WriteText(Join(top, "a/b/c/no_extension"), "4");
    RemoveTree(top.c_str());
    EXPECT_FALSE(Exists(top));
    EXPECT_TRUE(fs::is_directory(temp));
}

TEST_F(TempFolderTest, RemoveTreeOnAnEmptyFolderRemovesIt)
{
    std::string top = Join(temp, "empty");
    MakeFolders(top);
    RemoveTree(top.c_str());
    EXPECT_FALSE(Exists(top));
}

TEST_F(TempFolderTest, RemoveTreeOnAMissingFolderOrAFileDoesNothing)
{
    std::string missing = Join(temp, "missing");
    RemoveTree(missing.c_str());
    EXPECT_FALSE(Exists(missing));
    std::string file = Join(temp, "file");
    WriteText(file, "kept");
    RemoveTree(file.c_str());
    EXPECT_TRUE(Exists(file));
}

// The root of a file system is never a folder to remove, however spelt.
#ifdef _WIN32
// Drive R: is a folder of the build tree (the wine_drive fixture).
TEST(RemoveTreeRoot, TheRootOfADriveKeepsEverything)
{
    if (!Exists("R:\\drive-mapped")) GTEST_SKIP() << "drive R: is not mapped";
    const std::vector<std::string> kept = {"R:\\drive-mapped", "R:\\qdx-root-canary\\precious.txt",
                                           "R:\\qdx-root-canary\\inner\\more.txt"};
    for (const char* root : ROOT_SPELLINGS) {
        SCOPED_TRACE(root);
        // The canary (after the drive's marker) planted again for each spelling,
        // as far as the drive still lets it.
        std::error_code error;
        fs::create_directories("R:\\qdx-root-canary\\inner", error);
        for (size_t i = 1; i < kept.size(); ++i) std::ofstream(kept[i]) << "user data";
        RemoveTree(root);
        for (const std::string& file : kept) EXPECT_TRUE(Exists(file)) << file << " was removed";
    }
    std::error_code error;
    fs::remove_all("R:\\qdx-root-canary", error);
}
#else
// Each removal runs in a child whose root is a scratch folder (chroot), so a
// fault removes that folder's contents, not the machine's.
TEST(RemoveTreeRoot, TheRootOfTheFileSystemKeepsEverything)
{
    if (geteuid() != 0) GTEST_SKIP() << "only root can give a child a root of its own";
    ScratchFolder scratch("root");
    const std::string root = scratch / "root";
    const Tree before = {
        {"inner", "<dir>"}, {"inner/more.txt", "more user data"}, {"precious.txt", "user data"}, {"tmp", "<dir>"}};
    for (const char* spelling : ROOT_SPELLINGS) {
        SCOPED_TRACE(spelling);
        MakeFolders(Join(root, "inner"));
        MakeFolders(Join(root, "tmp"));
        WriteText(Join(root, "precious.txt"), "user data");
        WriteText(Join(root, "inner/more.txt"), "more user data");
        ASSERT_EQ(before, SnapshotTree(root));
        pid_t child = fork();
        ASSERT_NE(-1, child);
        if (child == 0) {
            if (chroot(root.c_str()) != 0 || chdir("/") != 0) _exit(2);
            RemoveTree(spelling);
            _exit(0);
        }
        int status = 0;
        ASSERT_EQ(child, waitpid(child, &status, 0));
        ASSERT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << "the child failed: " << status;
        EXPECT_EQ(before, SnapshotTree(root));
    }
}
#endif

// An installer may leave read-only files and folders beside itself, the
// folder itself among them; they go with the rest, held or not.
TEST_F(TempFolderTest, RemoveTreeDeletesReadOnlyFilesAndFoldersToo)
{
    for (bool held : {false, true}) {
        SCOPED_TRACE(held ? "a held folder" : "a folder");
        char made[PATH_BUFFER_SIZE] = {};
        HANDLE hold = MakeUniqueTempFolder(made);
        ASSERT_NE(nullptr, hold);
        std::string top = made;
        MakeFolders(Join(top, "keep/deeper"));
        MakeFolders(Join(top, "gone/sub"));
        WriteText(Join(top, "keep/deeper/locked.txt"), "read-only");
        WriteText(Join(top, "keep/deeper/free.txt"), "x");
        WriteText(Join(top, "locked_too.txt"), "read-only");
        WriteText(Join(top, "gone/sub/free.txt"), "x");
        // Files first, then the folders that hold them, deepest first, as an installer would leave them.
        for (const char* locked : {"keep/deeper/locked.txt", "locked_too.txt", "keep/deeper", "keep", ""}) {
            const std::string path = *locked != '\0' ? Join(top, locked) : top;
            ASSERT_NE(0, SetFileAttributesA(path.c_str(), FILE_ATTRIBUTE_READONLY)) << locked;
            const bool folder = (GetFileAttributesA(path.c_str()) & FILE_ATTRIBUTE_DIRECTORY) != 0;
#ifdef _WIN32
            // Wine keeps no read-only mark on a folder (Windows does): there
            // only the files' marks can be shown.
            if (folder) continue;
#endif
            ASSERT_NE(0u, GetFileAttributesA(path.c_str()) & FILE_ATTRIBUTE_READONLY) << locked << (folder ? "/" : "");
        }

        if (held) {
            RemoveHeldTree(top.c_str(), hold);
        } else {
            ReleaseHeldFolder(hold);
            RemoveTree(top.c_str());
        }

        EXPECT_FALSE(Exists(top));
    }
}

#ifndef _WIN32
// The mark is cleared only on files of the tree itself, never through a link.
TEST_F(TempFolderTest, RemoveTreeLeavesTheMarkOfAReadOnlyFileBehindALink)
{
    std::string precious = Join(outside, "precious.txt");
    WriteText(precious, "user data");
    fs::permissions(precious, fs::perms::owner_write | fs::perms::group_write | fs::perms::others_write,
                    fs::perm_options::remove);
    std::string top = Join(temp, "top");
    MakeFolders(top);
    fs::create_symlink(precious, Join(top, "link.txt"));

    RemoveTree(top.c_str());

    EXPECT_FALSE(Exists(top));
    EXPECT_EQ(TextBytes("user data"), ReadBytes(precious));
    EXPECT_NE(0u, GetFileAttributesA(precious.c_str()) & FILE_ATTRIBUTE_READONLY);
}
#endif

TEST_F(TempFolderTest, RemoveTreeRefusesEmptyAndRelativePaths)
{
    std::string work = Join(temp, "work");
    MakeFolders(Join(work, "relative"));
    WriteText(Join(work, "relative/x.txt"), "x");
    WriteText(Join(work, "y.txt"), "y");
    fs::path before = fs::current_path();
    fs::current_path(work);
    RemoveTree("");
    RemoveTree("relative");
    RemoveTree(".");
    fs::current_path(before);
    EXPECT_TRUE(Exists(Join(work, "relative/x.txt")));
    EXPECT_TRUE(Exists(Join(work, "y.txt")));
}

// A link inside the tree is removed itself; what it leads to survives.
TEST_F(TempFolderTest, RemoveTreeNeverEntersALink)
{
    std::string canary = Join(outside, "canary");
    MakeFolders(Join(canary, "inner"));
    WriteText(Join(canary, "precious.txt"), "user data");
    WriteText(Join(canary, "inner/more.txt"), "more user data");
    std::map<std::string, std::string> canaryBefore = SnapshotTree(canary);

    std::string top = Join(temp, "top");
    MakeFolders(Join(top, "sub"));
    WriteText(Join(top, "sub/ours.txt"), "ours");
    ASSERT_TRUE(PlantFolderLink(Join(top, "sub/link"), canary));

    RemoveTree(top.c_str());

    EXPECT_EQ(canaryBefore, SnapshotTree(canary));
    EXPECT_FALSE(Exists(Join(top, "sub/ours.txt")));
#ifdef _WIN32
    // Wine cannot remove a host link through any Win32 call (Windows removes a
    // folder link with RemoveDirectoryA), so there the link and its folders stay.
    if (!(GetFileAttributesA(Join(top, "sub/link").c_str()) & FILE_ATTRIBUTE_REPARSE_POINT)) {
        EXPECT_FALSE(Exists(top));
    }
#else
    EXPECT_FALSE(Exists(top));
#endif
}

}  // namespace

namespace {

// A temporary path may be the root of a drive; RemoveTree never takes a root.
TEST(PathRules, ARootIsATemporaryPathButNeverAFolderToRemove)
{
    struct Case {
        const char* path;
        int absolutePath;
        int absoluteFolder;
    };
#ifdef _WIN32
    const Case cases[] = {
        {"D:\\", 1, 0},
        {"d:\\Temp\\", 1, 1},
        {"C:\\Users\\Ann Lee\\AppData", 1, 1},
        {"\\\\server\\share", 1, 0},
        {"\\\\server\\share\\", 1, 0},
        {"\\\\server\\share\\tmp", 1, 1},
        {"\\\\server", 0, 0},
        {"\\\\server\\", 0, 0},
        {"D:", 0, 0},
        {"D:Temp", 0, 0},
        {"Temp\\", 0, 0},
        {"\\Temp", 0, 0},
        {"", 0, 0},
    };
#else
    const Case cases[] = {
        {"/", 1, 0}, {"/tmp/", 1, 1}, {"/home/ann lee", 1, 1}, {"tmp/", 0, 0}, {"./x", 0, 0}, {"", 0, 0},
    };
#endif
    for (const Case& c : cases) {
        SCOPED_TRACE(c.path);
        EXPECT_EQ(c.absolutePath, IsAbsolutePath(c.path));
        EXPECT_EQ(c.absoluteFolder, IsAbsoluteFolder(c.path));
    }
}

}  // namespace
