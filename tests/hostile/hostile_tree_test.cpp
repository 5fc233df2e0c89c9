// Hostile trees and timing: what others do to the install folder while the
// installer runs, and many launchers at once. The test installer (hold mode)
// reports that it runs and waits for a release, so the test can act meanwhile.
#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <thread>
#include <vector>

#include "support/test_support.h"
#include "unit/installer/installer_report.h"

namespace fs = std::filesystem;
using namespace testing_support;

namespace {

// A launcher run on a thread of its own, so the test can act while it waits.
class BackgroundRun {
public:
    // Members are initialised in the order they are declared, and code_ comes before thread_, so
    // code_ already holds -100 when the thread starts and writes to it. The lambda copies program
    // and workingFolder, so the caller's strings may go away while the launcher runs. Each
    // launcher gets 180 seconds.
    BackgroundRun(const std::string& program, const std::string& workingFolder)
        : code_(-100), thread_([this, program, workingFolder] { code_ = RunProgram(program, {}, workingFolder, 180); })
    {
    }
    // Joining before reading makes the thread's write to code_ visible here. Call Finish exactly
    // once, and before the object is destroyed: a second join throws std::system_error, and
    // destroying a still-joinable std::thread calls std::terminate.
    int Finish()
    {
        thread_.join();
        return code_;
    }

private:
    int code_;
    std::thread thread_;
};

class HostileTree : public ::testing::Test {
protected:
    // scratch is declared first, so it exists before the paths built from it. The canary and
    // payload folders are not made in the loop below: the canary gets its docs subfolder and files
    // next, and ShipPayload fills payload.
    HostileTree()
        : scratch("hostile-tree"),
          temp(scratch / "temp"),
          shipped(scratch / "shipped"),
          canary(scratch / "canary"),
          elsewhere(scratch / "elsewhere"),
          reports(scratch / "reports"),
          payload(scratch / "payload")
    {
        for (const std::string& folder : {temp, shipped, elsewhere, reports}) MakeFolders(folder);
        MakeFolders(Join(canary, "docs"));
        WriteText(Join(canary, "docs/letter.txt"), "dear user");
        WriteText(Join(canary, "photo.jpg"), std::string(5000, 'p'));
        // This snapshot is taken before any launcher runs. Comparing it with a later snapshot
        // shows whether cleanup reached the canary through a planted link.
        canaryBefore = SnapshotTree(canary);
        program = Join(shipped, LAUNCHER_NAME);
        fs::copy_file(QDX_LAUNCHER_PROGRAM, program);
        // Setting the temporary folder to temp makes each launcher put its install folder there.
        // An empty temp after a run then shows that every install folder was removed.
        SetTempFolder(temp);
        installer_report::Direct(reports, "hold");
    }
    // The destructor undoes the constructor's set-up in reverse order. The scratch member is
    // destroyed after this body runs, which removes the whole tree.
    ~HostileTree() override
    {
        installer_report::Direct("", "");
        RestoreTempFolder();
    }

    // A payload with the test installer at its top, packed by qdxpack.
    void ShipPayload()
    {
        MakeFolders(Join(payload, "bin/plugins"));
        MakeFolders(Join(payload, "empty"));
        fs::copy_file(QDX_TEST_INSTALLER, Join(payload, "Installer.exe"));
        WriteText(Join(payload, "readme.txt"), "Read me.\r\n");
        // The file has distinct last bytes, so a copy that stops early or loses its end shows up
        // as a difference in the tree comparison.
        WriteText(Join(payload, "bin/tool.dll"), std::string(70000, 'd') + "tail");
        WriteText(Join(payload, "bin/plugins/.config"), "x=1\n");
        // The empty file, the empty folder and the dot-named file let the byte-for-byte test cover
        // these edge cases as well.
        WriteText(Join(payload, "zero"), "");
        std::string output = scratch / "qdxpack.txt";
        ASSERT_EQ(0, RunProgram(QDXPACK_PROGRAM, {"create", payload, Join(shipped, "Pack.qdx")}, "", 120, output));
    }

    // Launchers are expected to number their install folders from 0, so InstallFolder(0) is the
    // folder of the first (or only) launcher.
    std::string InstallFolder(int number) const { return Join(temp, "ZoQalInst" + std::to_string(number)); }

    ScratchFolder scratch;
    std::string temp;
    std::string shipped;
    std::string canary;
    std::string elsewhere;
    std::string reports;
    std::string payload;
    std::string program;
    Tree canaryBefore;
};

TEST_F(HostileTree, APackFromQdxpackUnpacksByteForByteThroughTheLauncher)
{
    ShipPayload();
    BackgroundRun run(program, elsewhere);
    ASSERT_TRUE(installer_report::WaitFor(reports, "ZoQalInst0"));
    // The snapshot must be taken while the installer is held. After Release, the launcher removes
    // this folder.
    Tree installed = SnapshotTree(InstallFolder(0));
    installer_report::Release(reports);
    EXPECT_EQ(0, run.Finish());
    EXPECT_EQ(SnapshotTree(payload), installed);
    EXPECT_TRUE(fs::is_empty(temp));
}

TEST_F(HostileTree, ALinkPlantedInTheInstallFolderLeadsTheCleanUpNowhere)
{
    ShipPayload();
    BackgroundRun run(program, elsewhere);
    ASSERT_TRUE(installer_report::WaitFor(reports, "ZoQalInst0"));
    // The outcome of planting is asserted only after Finish, so the launcher thread is always
    // joined even if planting failed. An early ASSERT would skip the join and terminate the test
    // program.
    bool planted = PlantFolderLink(Join(InstallFolder(0), "bin/to_user_data"), canary);
    installer_report::Release(reports);
    EXPECT_EQ(0, run.Finish());
    ASSERT_TRUE(planted);
    EXPECT_EQ(canaryBefore, SnapshotTree(canary));
    // A missing readme.txt shows that cleanup did run, even though it left the canary untouched.
    EXPECT_FALSE(Exists(Join(InstallFolder(0), "readme.txt")));
#ifndef _WIN32
    EXPECT_TRUE(fs::is_empty(temp));
#endif
}

TEST_F(HostileTree, AReadOnlyFileInTheInstallFolderGoesWithEverythingElse)
{
    ShipPayload();
    BackgroundRun run(program, elsewhere);
    ASSERT_TRUE(installer_report::WaitFor(reports, "ZoQalInst0"));
    std::string locked = Join(InstallFolder(0), "bin/plugins/locked.dat");
    WriteText(locked, "kept");
    // Write permission is removed for owner, group and others. The scratch folder's destructor
    // adds owner rights back before removing the tree.
    fs::permissions(locked, fs::perms::owner_write | fs::perms::group_write | fs::perms::others_write,
                    fs::perm_options::remove);
    installer_report::Release(reports);
    EXPECT_EQ(0, run.Finish());
    EXPECT_TRUE(fs::is_empty(temp));
    EXPECT_EQ(canaryBefore, SnapshotTree(canary));
}

TEST_F(HostileTree, TenLaunchersAtOnceGetTenFoldersAndRemoveThemAll)
{
    ShipPayload();
    const int COUNT = 10;
    // The runs are held by pointer because each thread's lambda captured its object's this
    // pointer; a vector of objects could move them as it grows.
    std::vector<std::unique_ptr<BackgroundRun>> runs;
    for (int i = 0; i < COUNT; ++i) runs.push_back(std::make_unique<BackgroundRun>(program, elsewhere));
    int reported = 0;
    // WaitFor's result is added as a count, so one missing report lowers reported instead of
    // stopping the loop. A single Release then frees every held installer.
    for (int i = 0; i < COUNT; ++i) reported += installer_report::WaitFor(reports, "ZoQalInst" + std::to_string(i));
    installer_report::Release(reports);
    // Every launcher is joined before any check can end the test, for the same reason as above.
    for (auto& run : runs) EXPECT_EQ(0, run->Finish());
    EXPECT_EQ(COUNT, reported) << "each installer reports under its own install folder's name";
    EXPECT_TRUE(fs::is_empty(temp));
}

}  // namespace
