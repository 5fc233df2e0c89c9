// Hostile packs: whatever Pack.qdx holds, the launcher ends within a bounded
// time with the exit code that says what was wrong, leaves every canary file
// intact, creates nothing outside its temporary folder and leaves no install
// or staging folder behind.
#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

#include "platform/platform.h"
#include "support/test_support.h"

namespace fs = std::filesystem;
using namespace testing_support;

namespace {

// Any code of the launcher's own failures, for damage whose effect depends
// on what the damaged bytes happen to decode to.
const unsigned long ANY_FAILURE = 0;

// The label is shown through SCOPED_TRACE when a check fails; exitCode defaults to
// ERROR_FILE_CORRUPT, the code for a damaged table, unless a case sets another.
struct HostileCase {
    std::string label;
    Bytes pack;
    unsigned long exitCode = ERROR_FILE_CORRUPT;
};

PackImage OneFile(const std::string& name)
{
    // Apart from the name under test the pack is complete: it also holds \Installer.exe.
    PackImage image;
    image.File(name, STORED_A);
    image.File("\\Installer.exe", STORED_A);
    return image;
}

Bytes RawTable(int32_t folderCount, const Bytes& rest)
{
    Bytes pack;
    // The count is written as raw bits, so -5 becomes 0xFFFFFFFB; the bytes in rest follow
    // unchanged, giving tables that PackImage does not build.
    PutUint32(pack, static_cast<uint32_t>(folderCount));
    pack.insert(pack.end(), rest.begin(), rest.end());
    return pack;
}

// A valid pack whose every prefix and every damaged byte is a case too.
PackImage SmallValidPack()
{
    // Three rows: folder \d, file \d\f holding "ababba", and the installer.
    PackImage image;
    image.Folder("\\d");
    image.File("\\d\\f", STORED_ABABBA);
    image.File("\\Installer.exe", STORED_A);
    return image;
}

std::vector<HostileCase> NameCases()
{
    // The shared hostile names, plus three paths that climb toward the canary and /tmp.
    std::vector<std::string> names = HOSTILE_NAMES;
    names.insert(names.end(), {
                                  "..\\canary\\x",
                                  "\\..\\..\\canary\\docs\\letter.txt",
                                  "\\..\\..\\..\\..\\..\\..\\tmp\\x",
                              });

    std::vector<HostileCase> cases;
    // Each name makes two cases: a file row beside the installer, and a folder row in a pack that
    // also holds the file \ok. The label keeps the first 40 bytes of the name.
    auto add = [&cases](const std::string& name, unsigned long exitCode) {
        std::string label = "name " + name.substr(0, 40);
        cases.push_back({label + " (file)", OneFile(name).Build(), exitCode});
        PackImage folder = OneFile("\\ok");
        folder.Folder(name);
        cases.push_back({label + " (folder)", folder.Build(), exitCode});
    };
    for (const std::string& name : names) add(name, ERROR_FILE_CORRUPT);
    for (const std::string& device : RESERVED_DEVICE_NAMES) add("\\" + device, ERROR_FILE_CORRUPT);
    // 259 bytes fit the record, never a staged path. Whether 201 bytes do
    // depends on how long the temporary path is.
    add("\\" + std::string(258, 'n'), ERROR_FILENAME_EXCED_RANGE);
    add("\\" + std::string(200, 'n'), ANY_FAILURE);
    PackImage tooLong = OneFile("\\" + std::string(259, 'n'));  // 260 bytes: a damaged table
    cases.push_back({"name of 260 bytes", tooLong.Build()});

    // Rows that reach a name an earlier row made: never written over it. On
    // Windows also a name in other letter case, and a short-name alias
    // (SETTIN~1.INI on Windows, SETT~JGS.INI and ABCD~KBJ under Wine).
    struct Twins {
        std::vector<std::string> files;
        std::vector<std::string> folders;
    };
    // Exact duplicates are tested everywhere; the first file row holds "A" and each later row
    // "ababba", so a later row written over the first would change its content.
    std::vector<Twins> twins = {{{"\\same", "\\same"}, {"\\same", "\\same"}}};
#ifdef _WIN32
    twins.push_back({{"\\Same", "\\same"}, {"\\Same", "\\same"}});
    twins.push_back({{"\\settings-default.ini", "\\SETT~JGS.INI", "\\SETTIN~1.INI"},
                     {"\\ABCDEFGHIJKL", "\\ABCD~KBJ", "\\ABCDEF~1"}});
#endif
    for (const Twins& rows : twins) {
        PackImage files = OneFile("\\ok");
        for (size_t i = 0; i < rows.files.size(); ++i) files.File(rows.files[i], i == 0 ? STORED_A : STORED_ABABBA);
        // The label names only the first two rows of a twin set.
        cases.push_back({"file rows " + rows.files[0] + " then " + rows.files[1], files.Build()});
        PackImage folders = OneFile("\\ok");
        for (const std::string& row : rows.folders) folders.Folder(row);
        cases.push_back({"folder rows " + rows.folders[0] + " then " + rows.folders[1], folders.Build()});
    }
    return cases;
}

std::vector<HostileCase> TableCases()
{
    std::vector<HostileCase> cases;
    Bytes noRows;
    // A file count of zero with no rows after it.
    PutUint32(noRows, 0);
    // Sound but empty: unpacked completely, with no installer in it.
    cases.push_back({"negative folder count", RawTable(-5, noRows), ERROR_INSTALL_PACKAGE_INVALID});
    // A huge count with no rows behind it expects the default ERROR_FILE_CORRUPT, unlike the
    // negative counts beside it.
    cases.push_back({"huge folder count", RawTable(0x7FFFFFFF, noRows)});
    Bytes hugeFiles;
    PutUint32(hugeFiles, 0x7FFFFFFF);
    cases.push_back({"huge file count", RawTable(0, hugeFiles)});
    Bytes negativeFiles;
    // 0x80000000 read as int32 is the most negative count.
    PutUint32(negativeFiles, 0x80000000u);
    cases.push_back({"most negative file count", RawTable(0, negativeFiles), ERROR_INSTALL_PACKAGE_INVALID});
    // Each length is followed by 300 backslashes and a zero word; the label prints the length as
    // signed, so 0xFFFFFFFF appears as "name length -1".
    for (uint32_t length : {0xFFFFFFFFu, 0x7FFFFFFFu, 260u}) {
        Bytes row;
        PutUint32(row, length);
        row.insert(row.end(), 300, '\\');
        PutUint32(row, 0);
        cases.push_back({"name length " + std::to_string(static_cast<int32_t>(length)), RawTable(1, row)});
    }
    PackImage parentLater;
    // \a\b comes before \a, the folder that must hold it.
    parentLater.Folder("\\a\\b");
    parentLater.Folder("\\a");
    parentLater.File("\\a\\b\\f", STORED_A);
    cases.push_back({"folder before its parent", parentLater.Build()});
    PackImage duplicates;
    duplicates.File("\\same", STORED_A);
    duplicates.File("\\same", STORED_ABABBA);
    duplicates.Folder("\\same");
    cases.push_back({"duplicate names", duplicates.Build()});
    cases.push_back({"empty file", {}});

    // Every proper prefix, from 0 bytes up to one byte short of the whole pack, is a case
    // expecting ERROR_FILE_CORRUPT.
    Bytes whole = SmallValidPack().Build();
    for (size_t length = 0; length < whole.size(); ++length) {
        cases.push_back({"truncated at " + std::to_string(length),
                         Bytes(whole.begin(), whole.begin() + static_cast<long>(length))});
    }
    return cases;
}

std::vector<HostileCase> EntryCases()
{
    std::vector<HostileCase> cases;
    PackImage image = SmallValidPack();
    // The size of the data region; the rows below place offsets and sizes relative to it.
    uint32_t dataLength = static_cast<uint32_t>(image.data.size());
    struct Row {
        const char* label;
        uint32_t offset;
        uint32_t size;
    };
    // Each row adds a file \hostile to the valid pack. Offset 1 with size dataLength - 1 overlaps
    // the data of the rows already there.
    const Row rows[] = {
        {"offset past the end", dataLength + 10, 6}, {"size past the end", 0, dataLength + 1},
        {"size 4 GiB - 1", 0, 0xFFFFFFFFu},          {"offset near 2 GiB", 0x7FFFFFF0u, 6},
        {"offset past 2 GiB", 0x80000000u, 6},       {"offset 4 GiB - 1", 0xFFFFFFFFu, 1},
        {"overlapping entries", 1, dataLength - 1},  {"entry of 0 bytes", 0, 0},
    };
    for (const Row& row : rows) {
        PackImage hostile = SmallValidPack();
        hostile.files.push_back({"\\hostile", row.offset, row.size});
        cases.push_back({std::string("entry: ") + row.label, hostile.Build()});
    }
    Bytes whole = image.Build();
    // The data follows the tables at the end of the built pack, so its first byte sits at the
    // total size minus the data size.
    size_t dataStart = whole.size() - image.data.size();
    for (size_t at = dataStart; at < whole.size(); ++at) {
        // Every data byte is set to 0xFF and to 0x00, two cases per byte.
        for (uint8_t value : {static_cast<uint8_t>(0xFF), static_cast<uint8_t>(0x00)}) {
            Bytes damaged = whole;
            damaged[at] = value;
            cases.push_back(
                {"entry byte " + std::to_string(at) + " set to " + std::to_string(value), damaged, ANY_FAILURE});
        }
    }
    return cases;
}

class HostilePack : public ::testing::Test {
protected:
    // Scratch holds four folders: temp as the launcher's temporary folder, shipped with the
    // launcher copy and Pack.qdx, the canary, and elsewhere as the working folder. The canary is
    // snapshotted only after setup.
    HostilePack()
        : scratch("hostile"),
          temp(scratch / "temp"),
          shipped(scratch / "shipped"),
          canary(scratch / "canary"),
          elsewhere(scratch / "elsewhere")
    {
        MakeFolders(temp);
        MakeFolders(shipped);
        MakeFolders(Join(canary, "docs"));
        MakeFolders(elsewhere);
        WriteText(Join(canary, "docs/letter.txt"), "dear user");
        WriteText(Join(canary, "x"), "the user's own x");
        program = Join(shipped, LAUNCHER_NAME);
        fs::copy_file(QDX_LAUNCHER_PROGRAM, program);
        SetTempFolder(temp);
        canaryBefore = SnapshotTree(canary);
    }
    // Undoes SetTempFolder, so later tests see the usual temporary folder again.
    ~HostilePack() override { RestoreTempFolder(); }

    void RunAll(const std::vector<HostileCase>& cases)
    {
        for (const HostileCase& c : cases) {
            SCOPED_TRACE(c.label);
            WriteBytes(Join(shipped, "Pack.qdx"), c.pack);
            // Runs with no arguments, with elsewhere as the working folder and 60 as the bound
            // passed to RunProgram.
            int code = RunProgram(program, {}, elsewhere, 60);
            if (c.exitCode == ANY_FAILURE) {
                // Any code is accepted except 0, -1 and NOT_STARTED.
                EXPECT_TRUE(code != 0 && code != -1 && code != NOT_STARTED) << code;
            } else {
                EXPECT_EQ(AsExitStatus(c.exitCode), code);
            }
            EXPECT_EQ(canaryBefore, SnapshotTree(canary));
            // The streamed message is evaluated only when the expectation fails, so front() is
            // never called on an empty listing.
            EXPECT_TRUE(fs::is_empty(temp)) << ListNames(temp).front();
            EXPECT_TRUE(fs::is_empty(elsewhere));
            // Shipped must hold just the launcher and Pack.qdx, and scratch just its four folders.
            EXPECT_EQ(2u, ListNames(shipped).size());
            EXPECT_EQ(4u, ListNames(scratch.path()).size());
            // After a failure temp is emptied, so what one case leaves behind does not fail every
            // case after it.
            if (HasFailure()) {
                fs::remove_all(temp);
                MakeFolders(temp);
            }
        }
    }

    ScratchFolder scratch;
    std::string temp;
    std::string shipped;
    std::string canary;
    std::string elsewhere;
    std::string program;
    Tree canaryBefore;
};

TEST_F(HostilePack, Names)
{
    RunAll(NameCases());
}

TEST_F(HostilePack, Tables)
{
    RunAll(TableCases());
}

TEST_F(HostilePack, Entries)
{
    RunAll(EntryCases());
}

}  // namespace
