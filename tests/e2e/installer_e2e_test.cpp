// The whole job, as a user starts it: the launcher unpacks a pack whose
// Installer.exe is the test installer, starts it, waits for it, and cleans up.
#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstring>
#include <filesystem>
#include <string>
#include <thread>

#include "encoder/encoder.h"
#include "platform/platform.h"
#include "platform/digests.h"
#include "support/test_support.h"
#include "unit/installer/installer_report.h"

namespace fs = std::filesystem;
using namespace testing_support;

namespace {

#ifdef _WIN32
const bool HAVE_WINDOWS = true;
// The splash's size without a picture.
const int PLAIN_WIDTH = 320;
const int PLAIN_HEIGHT = 200;
#else
const bool HAVE_WINDOWS = false;
#endif

// A small 24-bit picture, so the launcher's splash has something to show.
Bytes SmallBitmap()
{
    Bytes file = {'B', 'M'};
    const uint32_t width = 4, height = 2, imageBytes = width * 3 * height;
    PutUint32(file, 54 + imageBytes);
    PutUint32(file, 0);
    PutUint32(file, 54);
    PutUint32(file, 40);
    PutUint32(file, width);
    PutUint32(file, height);
    PutUint32(file, 1 | (24 << 16));  // planes, bits per pixel
    for (int i = 0; i < 6; ++i) PutUint32(file, 0);
    for (uint32_t i = 0; i < imageBytes; ++i) file.push_back(static_cast<uint8_t>(i * 37));
    return file;
}

class InstallerRun : public ::testing::Test {
protected:
    InstallerRun()
        : scratch("e2e-installer"),
          temp(scratch / "temp"),
          shipped(scratch / "shipped"),
          elsewhere(scratch / "elsewhere"),
          reports(scratch / "reports")
    {
        for (const std::string& folder : {temp, shipped, elsewhere, reports}) MakeFolders(folder);
        SetTempFolder(temp);
        fs::copy_file(QDX_LAUNCHER_PROGRAM, Join(shipped, LAUNCHER_NAME));
        WriteBytes(Join(shipped, "setup.bmp"), SmallBitmap());
    }
    ~InstallerRun() override
    {
        installer_report::Direct("", "", "");
        RestoreTempFolder();
    }

    static Bytes Compressed(const std::string& path)
    {
        ScratchFolder work("e2e-compress");
        std::string stored = work / "stored.q";
        EXPECT_EQ(1, CompressFile(path.c_str(), stored.c_str()));
        return ReadBytes(stored);
    }

    static Bytes StoredInstaller() { return Compressed(QDX_TEST_INSTALLER); }

    // Bytes no dictionary coder shrinks, so that they take their full room
    // on a disk; the same every run.
    static Bytes StoredNoise(size_t length, uint32_t seed)
    {
        ScratchFolder work("e2e-noise");
        Bytes noise(length);
        for (uint8_t& byte : noise) {
            seed = seed * 1664525u + 1013904223u;
            byte = static_cast<uint8_t>(seed >> 24);
        }
        WriteBytes(work / "noise.bin", noise);
        return Compressed(work / "noise.bin");
    }

    // Nothing of the run is left in the temporary folder, and no installer ran.
    void ExpectNoInstallerAndNothingLeft()
    {
        EXPECT_TRUE(fs::is_empty(reports)) << "an installer ran";
        EXPECT_TRUE(fs::is_empty(temp)) << "left behind: " << ListNames(temp).front();
        EXPECT_TRUE(fs::is_empty(elsewhere));
    }

    // The test installer at the top, with a folder and two files beside it.
    void ShipPack()
    {
        PackImage image;
        image.Folder("\\data");
        image.File("\\data\\held.txt", STORED_ABABBA);
        image.File("\\readme.txt", STORED_A);
        image.File("\\Installer.exe", StoredInstaller());
        WriteBytes(Join(shipped, "Pack.qdx"), image.Build());
    }

    int RunLauncher(const std::vector<std::string>& arguments = {})
    {
        return RunProgram(Join(shipped, LAUNCHER_NAME), arguments, elsewhere, 120);
    }

    // The launcher of another folder, started from elsewhere.
    int RunLauncherIn(const std::string& folder) { return RunProgram(Join(folder, LAUNCHER_NAME), {}, elsewhere, 120); }

    std::string InstallFolder(int number) const { return Join(temp, "ZoQalInst" + std::to_string(number)); }

    ScratchFolder scratch;
    std::string temp;
    std::string shipped;
    std::string elsewhere;
    std::string reports;
};

TEST_F(InstallerRun, InstallerStartsFromTheInstallFolderAndEverythingGoesAfterIt)
{
    ShipPack();
    installer_report::Direct(reports, "window");
    EXPECT_EQ(0, RunLauncher({"/S", "two words", "--x"}));

    installer_report::Report report = installer_report::Read(reports, "ZoQalInst0");
    ASSERT_FALSE(report.empty()) << "the installer did not run, or did not see its environment";
    std::string installer = Join(InstallFolder(0), "Installer.exe");
    EXPECT_EQ(installer, report["command"]) << "the bare path: no quotes, no arguments";
    EXPECT_EQ("1", report["arguments"]);
    EXPECT_EQ(fs::canonical(elsewhere), fs::canonical(report["folder"])) << "the launcher's working folder";
    EXPECT_EQ("Installer.exe|data|readme.txt", report["beside"]);
    if (HAVE_WINDOWS) {
        EXPECT_EQ("1", report["window_visible"]);
        EXPECT_EQ("1", report["window_topmost"]);
    }
    EXPECT_TRUE(fs::is_empty(temp)) << "no ZoQalInst* or latmp*.tmp may be left";
    EXPECT_TRUE(fs::is_empty(elsewhere));
}

TEST_F(InstallerRun, WithoutAPackNothingIsStartedNotEvenAnInstallerBesideTheLauncher)
{
    fs::copy_file(QDX_TEST_INSTALLER, Join(shipped, "Installer.exe"));
    installer_report::Direct(reports, "window");
    EXPECT_EQ(AsExitStatus(ERROR_FILE_NOT_FOUND), RunLauncher());
    ExpectNoInstallerAndNothingLeft();
}

// Deployment tools judge an installation by the exit code of the program
// they started: the installer's own code reaches them unchanged.
TEST_F(InstallerRun, TheInstallersExitCodeIsTheLaunchers)
{
    ShipPack();
    for (unsigned long code : {0ul, 3010ul, 1641ul, 1602ul, 1603ul}) {
        SCOPED_TRACE("installer exit code " + std::to_string(code));
        installer_report::Direct(reports, "window", std::to_string(code));
        EXPECT_EQ(AsExitStatus(code), RunLauncher());
        EXPECT_FALSE(installer_report::Read(reports, "ZoQalInst0").empty()) << "the installer did not run";
        fs::remove(Join(reports, "ZoQalInst0.txt"));
        EXPECT_TRUE(fs::is_empty(temp));
    }
}

TEST_F(InstallerRun, ReadOnlyFilesAndFoldersTheInstallerLeavesGoWithTheInstallFolder)
{
    ShipPack();
    installer_report::Direct(reports, "readonly");
    EXPECT_EQ(0, RunLauncher());
    EXPECT_EQ("1", installer_report::Read(reports, "ZoQalInst0")["left_read_only"]);
    EXPECT_TRUE(fs::is_empty(temp)) << "left behind: " << ListNames(temp).front();
}

// qdxpack ship makes the folder a vendor ships in one command: the launcher
// built with it, the picture and the pack. Under Wine that folder does the
// whole job; natively the launcher in it is the Windows one, so only its
// bytes are compared.
TEST_F(InstallerRun, AFolderMadeByShipDoesTheWholeJob)
{
    std::string payload = scratch / "payload";
    MakeFolders(Join(payload, "data"));
    fs::copy_file(QDX_TEST_INSTALLER, Join(payload, "Installer.exe"));
    WriteText(Join(payload, "data/held.txt"), "ababba");
    WriteText(Join(payload, "readme.txt"), "A");
    std::string picture = scratch / "picture.bmp";
    WriteBytes(picture, SmallBitmap());
    std::string folder = scratch / "ship";
    std::string said = scratch / "ship.txt";
    ASSERT_EQ(0, RunProgram(QDXPACK_PROGRAM, {"ship", "--splash", picture, payload, folder}, "", 300, said))
        << std::string(ReadBytes(said).begin(), ReadBytes(said).end());
    EXPECT_EQ(SmallBitmap(), ReadBytes(Join(folder, "setup.bmp")));
    EXPECT_EQ(3u, ListNames(folder).size());
#ifdef _WIN32
    // The built launcher, with only its digest slot filled and its PE checksum set.
    const Bytes built = ReadBytes(QDX_LAUNCHER_PROGRAM);
    const Bytes laidOut = ReadBytes(Join(folder, "setup.exe"));
    ASSERT_EQ(built.size(), laidOut.size());
    const std::string text(built.begin(), built.end());
    const size_t slot = text.find(std::string("QDX digest slot\x02", 16));
    const size_t checksum = (built[0x3C] | (built[0x3D] << 8)) + 24 + 64;
    ASSERT_NE(std::string::npos, slot);
    for (size_t i = 0; i < built.size(); ++i) {
        bool mayDiffer = (i >= slot + 16 && i < slot + 128) || (i >= checksum && i < checksum + 4);
        if (!mayDiffer) {
            ASSERT_EQ(built[i], laidOut[i]) << "at offset " << i;
        }
    }
    installer_report::Direct(reports, "window");
    EXPECT_EQ(0, RunProgram(Join(folder, "setup.exe"), {}, elsewhere, 120));
    installer_report::Report report = installer_report::Read(reports, "ZoQalInst0");
    EXPECT_EQ("Installer.exe|data|readme.txt", report["beside"]);
    EXPECT_TRUE(fs::is_empty(temp));
#else
    Bytes launcher = ReadBytes(Join(folder, "setup.exe"));
    ASSERT_GT(launcher.size(), 2u);
    EXPECT_EQ('M', launcher[0]);
    EXPECT_EQ('Z', launcher[1]);
#endif
}

#ifdef _WIN32
// A setup.exe signed for shipping (tests/release signs a copy with a
// throwaway certificate) does the whole job as the unsigned one does.
TEST_F(InstallerRun, ASignedLauncherDoesTheWholeJob)
{
    ASSERT_TRUE(Exists(QDX_SIGNED_LAUNCHER)) << "the signing test did not leave a signed setup.exe";
    fs::copy_file(QDX_SIGNED_LAUNCHER, Join(shipped, LAUNCHER_NAME), fs::copy_options::overwrite_existing);
    ShipPack();
    installer_report::Direct(reports, "window");

    EXPECT_EQ(0, RunLauncher());

    installer_report::Report report = installer_report::Read(reports, "ZoQalInst0");
    EXPECT_EQ(Join(InstallFolder(0), "Installer.exe"), report["command"]);
    EXPECT_EQ("Installer.exe|data|readme.txt", report["beside"]);
    EXPECT_TRUE(fs::is_empty(temp));
}
#endif

#ifdef _WIN32
// A launcher folder as a vendor ships it: made by qdxpack ship and then
// signed (tests/release/ship_and_sign.sh). The splash is watched while the
// pack unpacks; the result is the size of the last splash seen.
class ShippedRun : public InstallerRun {
protected:
    ShippedRun() : vendor(scratch / "vendor")
    {
        MakeFolders(vendor);
        for (const char* name : {"setup.exe", "Pack.qdx", "setup.bmp"}) {
            fs::copy_file(Join(QDX_SHIPPED_FOLDER, std::string("shipped\\") + name), Join(vendor, name));
        }
        installer_report::Direct(reports, "window");
    }

    // Runs the vendor's setup.exe; the sizes seen of the splash's client
    // area, once it has one, go to *seen.
    int RunWatched(std::vector<std::pair<LONG, LONG>>* seen)
    {
        std::atomic<bool> done{false};
        int code = -100;
        std::thread launcher([&] {
            code = RunProgram(Join(vendor, "setup.exe"), {}, elsewhere, 120);
            done = true;
        });
        while (!done) {
            HWND splash = FindWindowA("ZoQatSetupWnd", nullptr);
            RECT client;
            // A window not yet sized at its creation is 0 by 0.
            if (splash != nullptr && GetClientRect(splash, &client) && client.right > 0 &&
                (seen->empty() || seen->back() != std::make_pair(client.right, client.bottom))) {
                seen->push_back({client.right, client.bottom});
            }
            Sleep(1);
        }
        launcher.join();
        return code;
    }

    std::string vendor;
};

TEST_F(ShippedRun, ASignedFolderMadeByShipDoesTheWholeJobWithItsPicture)
{
    std::vector<std::pair<LONG, LONG>> seen;
    EXPECT_EQ(0, RunWatched(&seen));
    EXPECT_NE(seen.end(), std::find(seen.begin(), seen.end(), std::make_pair(4L, 2L))) << "the picture was not shown";
    installer_report::Report report = installer_report::Read(reports, "ZoQalInst0");
    EXPECT_EQ("Installer.exe|data|readme.txt", report["beside"]);
    EXPECT_TRUE(fs::is_empty(temp));
}

// Another sound pack in the vouched pack's place: nothing of it is unpacked,
// its installer never runs, and the exit code says the pack is not the one
// setup.exe vouches for.
TEST_F(ShippedRun, ASwappedPackIsNeverUnpackedOrStarted)
{
    fs::copy_file(Join(QDX_SHIPPED_FOLDER, "other.qdx"), Join(vendor, "Pack.qdx"),
                  fs::copy_options::overwrite_existing);
    EXPECT_EQ(13, RunLauncherIn(vendor));
    ExpectNoInstallerAndNothingLeft();
}

// Another picture in the vouched picture's place is never loaded: the plain
// window shows, and the installer still runs.
TEST_F(ShippedRun, ASwappedPictureIsNotShownAndTheInstallerRuns)
{
    fs::copy_file(Join(QDX_SHIPPED_FOLDER, "other.bmp"), Join(vendor, "setup.bmp"),
                  fs::copy_options::overwrite_existing);
    std::vector<std::pair<LONG, LONG>> seen;
    EXPECT_EQ(0, RunWatched(&seen));
    ASSERT_FALSE(seen.empty()) << "no splash was seen";
    for (const auto& size : seen) {
        EXPECT_EQ(std::make_pair(LONG(PLAIN_WIDTH), LONG(PLAIN_HEIGHT)), size) << "a picture was shown";
    }
    EXPECT_FALSE(installer_report::Read(reports, "ZoQalInst0").empty()) << "the installer did not run";
    EXPECT_TRUE(fs::is_empty(temp));
}
#endif

#ifdef _WIN32
// One file to download (ship --single, then signed): setup.exe carries its
// pack and picture, and runs from a folder that holds nothing else, as
// Windows runs it from inside a ZIP.
class SingleRun : public ShippedRun {
protected:
    SingleRun()
    {
        for (const char* name : {"setup.exe", "Pack.qdx", "setup.bmp"}) fs::remove(Join(vendor, name));
        fs::copy_file(Join(QDX_SHIPPED_FOLDER, "single\\setup.exe"), Join(vendor, "setup.exe"));
        single = ReadBytes(Join(vendor, "setup.exe"));
        pack = ReadBytes(Join(QDX_SHIPPED_FOLDER, "shipped\\Pack.qdx"));
        picture = ReadBytes(Join(QDX_SHIPPED_FOLDER, "shipped\\setup.bmp"));
    }

    // Where bytes stand in the single file.
    size_t Find(const Bytes& bytes) const
    {
        auto found = std::search(single.begin(), single.end(), bytes.begin(), bytes.end());
        EXPECT_NE(single.end(), found);
        return static_cast<size_t>(found - single.begin());
    }

    Bytes single;
    Bytes pack;
    Bytes picture;
};

TEST_F(SingleRun, ASignedSingleFileDoesTheWholeJobWithItsPictureFromAFolderOfItsOwn)
{
    installer_report::Direct(reports, "window", "3010");
    std::vector<std::pair<LONG, LONG>> seen;
    EXPECT_EQ(3010, RunWatched(&seen));
    EXPECT_NE(seen.end(), std::find(seen.begin(), seen.end(), std::make_pair(4L, 2L))) << "the picture was not shown";
    installer_report::Report report = installer_report::Read(reports, "ZoQalInst0");
    EXPECT_EQ("Installer.exe|data|readme.txt", report["beside"]);
    EXPECT_TRUE(fs::is_empty(temp)) << "left behind: " << ListNames(temp).front();
    EXPECT_EQ(std::vector<std::string>{"setup.exe"}, ListNames(vendor));
}

// The single file cut short or changed anywhere: nothing is started, nothing
// is left, and the exit code says what is wrong.
TEST_F(SingleRun, ADamagedSingleFileStartsNothing)
{
    const size_t packAt = Find(pack);
    const size_t pictureAt = Find(picture);
    const size_t trailerAt = (pictureAt + picture.size() + 7) / 8 * 8;
    ASSERT_EQ(0, memcmp(&single[trailerAt], "QDX single file", 15));
    struct Case {
        const char* label;
        size_t cutAt;     // the file's new length, or 0
        size_t changeAt;  // a byte flipped, or 0
        int exitCode;
    };
    const Case cases[] = {
        {"cut inside the pack", packAt + pack.size() / 2, 0, 13},
        {"cut inside the picture", pictureAt + picture.size() / 2, 0, 13},
        {"cut inside the trailer", trailerAt + 20, 0, 1392},
        {"cut where the pack starts", packAt, 0, 2},
        {"a byte of the pack changed", 0, packAt + pack.size() / 3, 13},
        {"a byte of the picture changed", 0, pictureAt + picture.size() - 1, 13},
        {"a byte of the trailer changed", 0, trailerAt + 2, 1392},
        {"a trailer that points outside the file", 0, trailerAt + 19, 1392},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.label);
        Bytes damaged = single;
        if (c.cutAt != 0) damaged.resize(c.cutAt);
        if (c.changeAt != 0) damaged[c.changeAt] ^= c.changeAt == trailerAt + 19 ? 0x80 : 0x01;
        WriteBytes(Join(vendor, "setup.exe"), damaged);
        EXPECT_EQ(c.exitCode, RunLauncherIn(vendor));
        ExpectNoInstallerAndNothingLeft();
    }
}
#endif

#ifdef _WIN32
// A pack whose names are spelt in another code page than the system's: the
// launcher respells every name from the code page its slot records, or,
// when one has no exact spelling here, unpacks and starts nothing (1113).
// A slot that records the system's code page, ASCII or none uses the names
// as they are. Run where the ANSI code page is 1252, as the test prefixes are.
TEST_F(InstallerRun, NamesAreRespeltFromTheCodePageTheSlotRecords)
{
    if (GetACP() != 1252) GTEST_SKIP() << "the ANSI code page here is " << GetACP() << ", not 1252";
    struct Case {
        const char* label;
        uint32_t codePage;
        std::string stored;     // the name's bytes in the pack
        std::string installed;  // as this system spells it; empty when nothing may be installed
    };
    // clang-format off
    const Case cases[] = {
        {"the system's own",          1252,  "\xD8resund.txt",                 "\xD8resund.txt"},
        {"Baltic, every name fits",   1257,  "\xA8resund.txt",                 "\xD8resund.txt"},
        {"Cyrillic, no exact spelling", 1251, "\xCF\xF0\xE8\xE2\xE5\xF2.txt", ""},
        {"ASCII",                     20127, "plain.txt",                      "plain.txt"},
        {"none recorded",             0,     "\xA8resund.txt",                 "\xA8resund.txt"},
    };
    // clang-format on
    for (const Case& c : cases) {
        SCOPED_TRACE(c.label);
        PackImage image;
        image.File("\\" + c.stored, STORED_A);
        image.File("\\Installer.exe", StoredInstaller());
        const Bytes pack = image.Build();
        WriteBytes(Join(shipped, "Pack.qdx"), pack);
        // The slot as ship fills it: the pack's digest and its names' code page.
        Bytes program = ReadBytes(QDX_LAUNCHER_PROGRAM);
        const std::string text(program.begin(), program.end());
        const size_t slot = text.find(std::string("QDX digest slot\x02", 16));
        ASSERT_NE(std::string::npos, slot);
        FILE* packFile = fopen(Join(shipped, "Pack.qdx").c_str(), "rb");
        ASSERT_NE(nullptr, packFile);
        ASSERT_EQ(1, StreamSha256(packFile, &program[slot + 16]));
        fclose(packFile);
        for (int i = 0; i < 4; ++i) program[slot + 80 + i] = static_cast<uint8_t>(c.codePage >> (8 * i));
        WriteBytes(Join(shipped, LAUNCHER_NAME), program);

        installer_report::Direct(reports, "window");
        const int code = RunLauncher();
        if (c.installed.empty()) {
            EXPECT_EQ(1113, code);
            ExpectNoInstallerAndNothingLeft();
        } else {
            EXPECT_EQ(0, code);
            installer_report::Report report = installer_report::Read(reports, "ZoQalInst0");
            EXPECT_EQ("Installer.exe|" + c.installed, report["beside"]);
            EXPECT_TRUE(fs::is_empty(temp));
        }
        fs::remove_all(reports);
        MakeFolders(reports);
    }
}
#endif

#ifdef _WIN32
// Another program of the same user tries to move the launcher's folders away
// while they are in use: the staging folder while the pack is unpacked, the
// install folder while the installer runs. Both are held, so it never can;
// the installer still changes files in its own folder. A hold ends just
// before its folder's removal, so in that instant the emptied staging folder
// can be moved: harmless, and told apart by its being empty.
TEST_F(InstallerRun, NoProgramCanMoveTheFoldersAwayWhileTheyAreInUse)
{
    PackImage image;
    image.File("\\Installer.exe", StoredInstaller());
    for (uint32_t i = 0; i < 4; ++i) image.File("\\data" + std::to_string(i) + ".bin", StoredNoise(2 << 20, 10 + i));
    WriteBytes(Join(shipped, "Pack.qdx"), image.Build());
    installer_report::Direct(reports, "hold");

    const std::string staging = Join(temp, "latmp0.tmp");
    const std::string install = InstallFolder(0);
    std::atomic<bool> done{false};
    int code = -100;
    std::thread launcher([&] {
        code = RunLauncher();
        done = true;
    });
    const std::string movedStaging = Join(temp, "moved_staging");
    int stagingTries = 0;
    int installTries = 0;
    int moved = 0;
    bool installerUp = false;
    while (!done) {
        if (GetFileAttributesA(staging.c_str()) != INVALID_FILE_ATTRIBUTES) {
            ++stagingTries;
            MoveFileA(staging.c_str(), movedStaging.c_str());
        }
        if (!installerUp && !installer_report::Read(reports, "ZoQalInst0").empty()) {
            installerUp = true;
            for (int i = 0; i < 50; ++i) {
                ++installTries;
                moved += MoveFileA(install.c_str(), Join(temp, "moved_install").c_str()) != 0;
                Sleep(2);
            }
            installer_report::Release(reports);
        }
        Sleep(1);
    }
    launcher.join();
    if (fs::exists(movedStaging)) {
        EXPECT_TRUE(fs::is_empty(movedStaging)) << "the staging folder was moved away while it held files";
        fs::remove_all(movedStaging);
    }

    EXPECT_GT(stagingTries, 0) << "the unpack ended before the staging folder was seen";
    EXPECT_TRUE(installerUp);
    EXPECT_EQ(50, installTries);
    EXPECT_EQ(0, moved) << "a folder was moved away while in use";
    EXPECT_EQ(0, code);
    EXPECT_EQ("1", installer_report::Read(reports, "ZoQalInst0")["changed_beside"]);
    EXPECT_TRUE(fs::is_empty(temp)) << "left behind: " << ListNames(temp).front();
}
#endif

// Folders whose names the ANSI code page cannot spell ("tempΩ"): the ANSI
// calls give a best-fit spelling that names another folder or none. The
// launcher takes the exact short form instead. (Under Wine the short names
// are Wine's own; the stand-in's are links named with a '~'.)
const std::string OMEGA = "\xCE\xA9";

TEST_F(InstallerRun, ATemporaryFolderTheCodePageCannotSpellIsUsedByItsShortForm)
{
    const fs::path spelt = Utf8Path(scratch.path()) / Utf8Path("temp" + OMEGA);
    fs::create_directory(spelt);
#ifndef _WIN32
    fs::create_directory_symlink(spelt.filename(), Utf8Path(scratch.path()) / "TEMP~1");
#endif
    SetTempFolderPath(spelt);
    ShipPack();
    installer_report::Direct(reports, "window");

    EXPECT_EQ(0, RunLauncher());

    EXPECT_FALSE(installer_report::Read(reports, "ZoQalInst0").empty()) << "the installer did not run";
    EXPECT_TRUE(fs::is_empty(spelt));
    EXPECT_TRUE(fs::is_empty(temp));
}

// A launcher downloaded into such a folder finds its pack and its picture
// there. Under Wine the splash is watched while the pack unpacks: it shows
// the 4 by 2 picture, not the plain window it shows without one.
TEST_F(InstallerRun, ALauncherFolderTheCodePageCannotSpellFindsItsPackAndPicture)
{
    const fs::path folder = Utf8Path(scratch.path()) / Utf8Path("app" + OMEGA);
    fs::create_directory(folder);
#ifndef _WIN32
    fs::create_directory_symlink(folder.filename(), Utf8Path(scratch.path()) / "APP~1");
#endif
    PackImage image;
    image.File("\\Installer.exe", StoredInstaller());
    image.File("\\data.bin", StoredNoise(4 << 20, 20));
    WriteBytes(Join(shipped, "Pack.qdx"), image.Build());
    for (const char* name : {LAUNCHER_NAME, "setup.bmp", "Pack.qdx"}) {
        fs::copy_file(Utf8Path(Join(shipped, name)), folder / name);
    }
    installer_report::Direct(reports, "window");

    std::atomic<bool> done{false};
    int code = -100;
    std::thread launcher([&] {
        code = RunProgramPath(folder / LAUNCHER_NAME, Utf8Path(elsewhere), 120);
        done = true;
    });
#ifdef _WIN32
    bool pictureShown = false;
    while (!done && !pictureShown) {
        HWND splash = FindWindowA("ZoQatSetupWnd", nullptr);
        RECT client;
        pictureShown = splash != nullptr && GetClientRect(splash, &client) && client.right == 4 && client.bottom == 2;
        Sleep(1);
    }
    EXPECT_TRUE(pictureShown) << "no splash with the picture beside the launcher";
#endif
    launcher.join();

    EXPECT_EQ(0, code);
    EXPECT_FALSE(installer_report::Read(reports, "ZoQalInst0").empty()) << "the pack was not found";
    EXPECT_TRUE(fs::is_empty(temp));
}

// With a null program name and an unquoted command line, Windows would try
// the first word of a spaced path as a program (C:\Users\Ann.exe for
// C:\Users\Ann Lee\...). A program planted there never runs.
TEST_F(InstallerRun, ASpaceInTheTemporaryPathNeverStartsAProgramAtItsFirstWord)
{
    std::string spaced = Join(scratch.path(), "Ann Lee/Temp");
#ifdef _WIN32
    const std::string planted = scratch / "Ann.exe";
#else
    const std::string planted = scratch / "Ann";
#endif
    fs::copy_file(QDX_TEST_INSTALLER, planted);
    MakeFolders(spaced);
    SetTempFolder(spaced);
    ShipPack();
    installer_report::Direct(reports, "window");

    EXPECT_EQ(0, RunLauncher());

    // The planted program would report under its own folder's name.
    EXPECT_EQ(std::vector<std::string>{"ZoQalInst0.txt"}, ListNames(reports));
    std::string installer = Join(Join(spaced, "ZoQalInst0"), "Installer.exe");
    EXPECT_EQ(installer, installer_report::Read(reports, "ZoQalInst0")["command"]) << "the bare path, unquoted";
    EXPECT_TRUE(fs::is_empty(spaced));
}

#ifdef _WIN32
// "R:\" is a temporary path like any other: the install folder is
// R:\ZoQalInst0, and the root itself is never removed.
TEST_F(InstallerRun, ATemporaryFolderAtTheRootOfADriveInstallsAndLeavesNothing)
{
    const std::string root = "R:\\";
    if (!Exists(root + "drive-mapped")) GTEST_SKIP() << "drive R: is not mapped in this prefix";
    SetTempFolder(root);
    ShipPack();
    installer_report::Direct(reports, "window");

    EXPECT_EQ(0, RunLauncher());

    EXPECT_EQ("R:\\ZoQalInst0\\Installer.exe", installer_report::Read(reports, "ZoQalInst0")["command"]);
    EXPECT_EQ(std::vector<std::string>{"drive-mapped"}, ListNames(root));
}
#endif

// A pack cut short by an interrupted download, or damaged, never starts
// the installer, whichever part of it is missing.
TEST_F(InstallerRun, AnIncompleteUnpackNeverStartsTheInstaller)
{
    const Bytes installer = StoredInstaller();
    const Bytes first = StoredNoise(64 * 1024, 1);
    const Bytes second = StoredNoise(64 * 1024, 2);
    PackImage image;
    image.Folder("\\data");
    image.File("\\Installer.exe", installer);
    image.File("\\data\\first.bin", first);
    image.File("\\second.bin", second);
    const Bytes whole = image.Build();
    const size_t dataStart = whole.size() - image.data.size();
    const size_t fileTable = 4 + (4 + 5 + 8) + 4;  // after the counts and the one folder row
    auto cut = [&](size_t length) { return Bytes(whole.begin(), whole.begin() + static_cast<long>(length)); };

    PackImage damagedEntry = image;
    damagedEntry.files.clear();
    damagedEntry.data.clear();
    damagedEntry.File("\\Installer.exe", installer);
    damagedEntry.File("\\data\\first.bin", {0x06, 0x00, 0x00, 0x00, 0xB0});  // first code names no entry
    damagedEntry.File("\\second.bin", second);
    PackImage refusedName = image;
    refusedName.File("\\data\\notes.txt:hidden", first);

    struct DamagedPack {
        const char* label;
        Bytes pack;
    };
    const DamagedPack cases[] = {
        {"cut inside the folder table", cut(4 + 6)},
        {"cut inside the file table", cut(fileTable + 10)},
        {"cut inside the first entry", cut(dataStart + installer.size() / 2)},
        {"cut between two entries", cut(dataStart + installer.size())},
        {"cut at 65%", cut(whole.size() * 65 / 100)},
        {"cut inside the last entry", cut(whole.size() - second.size() / 2)},
        {"one byte short", cut(whole.size() - 1)},
        {"an entry that does not decode", damagedEntry.Build()},
        {"a row with a refused name", refusedName.Build()},
    };
    installer_report::Direct(reports, "hold");
    for (const DamagedPack& c : cases) {
        SCOPED_TRACE(c.label);
        WriteBytes(Join(shipped, "Pack.qdx"), c.pack);
        EXPECT_EQ(AsExitStatus(ERROR_FILE_CORRUPT), RunLauncher());
        ExpectNoInstallerAndNothingLeft();
    }
}

// A temporary folder on a nearly full disk: the staging copy fits, the
// unpacked files do not. The disk is a small tmpfs that the test run mounts
// when it may (as root); QDX_SMALL_DISK names it.
TEST_F(InstallerRun, ADiskThatFillsUpNeverStartsTheInstallerAndKeepsNothing)
{
    const std::string disk = QDX_SMALL_DISK;
    if (!Exists(Join(disk, "small-disk-mounted"))) GTEST_SKIP() << "no small disk: mounting a tmpfs needs root";
    std::string smallTemp = Join(disk, "temp");
    MakeFolders(smallTemp);
    SetTempFolder(smallTemp);
    PackImage image;
    image.File("\\Installer.exe", StoredInstaller());
    image.File("\\first.bin", StoredNoise(1024 * 1024, 3));
    image.File("\\second.bin", StoredNoise(1024 * 1024, 4));
    WriteBytes(Join(shipped, "Pack.qdx"), image.Build());
    installer_report::Direct(reports, "hold");

    EXPECT_EQ(AsExitStatus(ERROR_DISK_FULL), RunLauncher());

    EXPECT_TRUE(fs::is_empty(reports)) << "an installer ran";
    EXPECT_TRUE(fs::is_empty(smallTemp)) << "left behind: " << ListNames(smallTemp).front();
    fs::remove(smallTemp);
}

TEST_F(InstallerRun, TwoLaunchersAtOnceGetTwoInstallFoldersAndRemoveBoth)
{
    ShipPack();
    installer_report::Direct(reports, "hold");
    int first = -100;
    int second = -100;
    std::thread one([&] { first = RunLauncher(); });
    bool firstUp = installer_report::WaitFor(reports, "ZoQalInst0");
    std::thread two([&] { second = RunLauncher(); });
    bool secondUp = installer_report::WaitFor(reports, "ZoQalInst1");
    // Both installers are held: both folders stand side by side now.
    bool bothFolders = fs::is_directory(InstallFolder(0)) && fs::is_directory(InstallFolder(1));
    installer_report::Release(reports);
    one.join();
    two.join();

    EXPECT_TRUE(firstUp);
    EXPECT_TRUE(secondUp);
    EXPECT_TRUE(bothFolders);
    EXPECT_EQ(Join(InstallFolder(0), "Installer.exe"), installer_report::Read(reports, "ZoQalInst0")["command"]);
    EXPECT_EQ(Join(InstallFolder(1), "Installer.exe"), installer_report::Read(reports, "ZoQalInst1")["command"]);
    EXPECT_EQ(0, first);
    EXPECT_EQ(0, second);
    EXPECT_TRUE(fs::is_empty(temp));
}

#ifdef _WIN32
TEST_F(InstallerRun, InstallerThatStartsAnotherProgramAndEndsLeavesOnlyWhatThatProgramHolds)
{
    ShipPack();
    installer_report::Direct(reports, "spawn");
    SetEnvironment("QDX_INSTALLER_HELPER", QDX_TEST_INSTALLER);
    std::string held = Join(InstallFolder(0), "data\\held.txt");
    SetEnvironment("QDX_INSTALLER_HELD", held);

    // The launcher ends with Installer.exe, while the other program still runs.
    EXPECT_EQ(0, RunLauncher());
    installer_report::Report report = installer_report::Read(reports, "ZoQalInst0");
    EXPECT_EQ("1", report["helper_holding"]);
    std::map<std::string, std::string> left = SnapshotTree(temp);
    installer_report::Release(reports);

    std::map<std::string, std::string> expected = {
        {"ZoQalInst0", "<dir>"}, {"ZoQalInst0/data", "<dir>"}, {"ZoQalInst0/data/held.txt", "ababba"}};
    EXPECT_EQ(expected, left);
    // Let the other program end and let go of the file before the scratch folder goes.
    for (int i = 0; i < 500 && Exists(held); ++i) {
        std::error_code ignored;
        fs::remove(held, ignored);
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
}
#endif

}  // namespace
