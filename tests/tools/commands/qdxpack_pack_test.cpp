// qdxpack create, list, check and extract, run as a user runs them.
#include <gtest/gtest.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <random>
#include <string>

#include "platform/digests.h"
#include "support/test_support.h"

namespace fs = std::filesystem;
using namespace testing_support;

namespace {

// The bytes of name as list --json gives them in name_hex.
std::string Hex(const std::string& name)
{
    std::string hex;
    for (unsigned char c : name) {
        char pair[3];
        snprintf(pair, sizeof pair, "%02X", c);
        hex += pair;
    }
    return hex;
}

// A name as qdxpack shows it: control bytes, bytes above 0x7F and '<'
// escaped.
std::string Shown(const std::string& name)
{
    std::string shown;
    for (unsigned char c : name) {
        if (c < 0x20 || c >= 0x7F || c == '<') {
            char escaped[8];
            snprintf(escaped, sizeof escaped, "<%02X>", c);
            shown += escaped;
        } else {
            shown += static_cast<char>(c);
        }
    }
    return shown;
}

uint32_t Uint32At(const Bytes& bytes, size_t at)
{
    return bytes[at] | (bytes[at + 1] << 8) | (bytes[at + 2] << 16) | (static_cast<uint32_t>(bytes[at + 3]) << 24);
}

// A pack's two tables as the pack holds them, read here on their own.
struct TableRow {
    bool file;
    std::string name;
    uint32_t offset;
    uint32_t stored;
};
struct HeldTables {
    bool read = false;
    std::vector<TableRow> rows;  // folders, then files
    size_t dataStart = 0;
};
HeldTables ReadTables(const Bytes& pack)
{
    HeldTables tables;
    size_t at = 0;
    for (bool file : {false, true}) {
        if (pack.size() - at < 4) return tables;
        uint32_t count = Uint32At(pack, at);
        at += 4;
        for (uint32_t i = 0; i < count; ++i) {
            if (pack.size() - at < 4) return tables;
            uint32_t length = Uint32At(pack, at);
            if (length > 259 || pack.size() - at - 4 < length + 8) return tables;
            std::string name(pack.begin() + at + 4, pack.begin() + at + 4 + length);
            at += 4 + length;
            tables.rows.push_back({file, name, Uint32At(pack, at), Uint32At(pack, at + 4)});
            at += 8;
        }
    }
    tables.read = true;
    tables.dataStart = at;
    return tables;
}

// Writes text to the file at the UTF-8 path relative below root, making its folders.
void WriteUtf8Named(const std::string& root, const std::string& relative, const std::string& text)
{
    fs::path path = Utf8Path(root) / Utf8Path(relative);
    fs::create_directories(path.parent_path());
    std::ofstream named(path, std::ios::binary);
    named << text;
}

// A tree as SnapshotTree gives it, with every name in UTF-8 on every system.
Tree SnapshotUtf8(const std::string& root)
{
    Tree tree;
    fs::path top = Utf8Path(root);
    for (auto it = fs::recursive_directory_iterator(top); it != fs::recursive_directory_iterator(); ++it) {
        std::string relative = fs::relative(it->path(), top).generic_u8string();
        if (it->is_directory()) {
            tree[relative] = "<dir>";
        } else {
            std::ifstream file(it->path(), std::ios::binary);
            tree[relative] = std::string(std::istreambuf_iterator<char>(file), std::istreambuf_iterator<char>());
        }
    }
    return tree;
}

class QdxpackPack : public ::testing::Test {
protected:
    QdxpackPack() : scratch("qdxpack"), output(scratch / "output.txt") {}

    // Runs qdxpack with arguments; returns the exit code, output in `said`.
    int Qdxpack(const std::vector<std::string>& arguments)
    {
        int code = RunProgram(QDXPACK_PROGRAM, arguments, scratch.path(), 300, output);
        Bytes text = Exists(output) ? ReadBytes(output) : Bytes();
        said.assign(text.begin(), text.end());
        return code;
    }

    // An ordinary tree with every shape the launcher must carry.
    void MakeOrdinaryTree(const std::string& root, bool reversed = false)
    {
        std::vector<std::pair<std::string, std::string>> files = {
            {"Installer.exe", "MZ pretend installer"},
            {"readme.txt", "Read me first.\r\nSecond line.\n"},
            {"no_extension", "plain"},
            {".hidden", "dot file"},
            {"..double", "two dots and more"},
            {"empty.bin", ""},
            {"data/one.dat", std::string(1000, 'x')},
            {"data/sub/deeper/two.dat", "deep"},
            {"data/sub/.config", "cfg"},
            {"mixed/file.txt", "beside a folder"},
            {"mixed/child/inner.txt", "inside"},
        };
        std::vector<std::string> folders = {"empty_folder", "data/empty_too", "mixed/child"};
        if (reversed) {
            std::reverse(files.begin(), files.end());
            std::reverse(folders.begin(), folders.end());
        }
        MakeFolders(root);
        for (const std::string& folder : folders) MakeFolders(Join(root, folder));
        for (const auto& file : files) {
            MakeFolders(fs::path(Join(root, file.first)).parent_path().string());
            WriteText(Join(root, file.first), file.second);
        }
        // Several megabytes of mixed content: text-like runs and noise.
        std::mt19937 random(20261211);
        std::string big;
        while (big.size() < 3 * 1000 * 1000) {
            if (random() % 3 == 0) {
                for (int i = 0; i < 200; ++i) big.push_back(static_cast<char>(random()));
            } else {
                big += "line " + std::to_string(random() % 1000) + " of a log that repeats itself\n";
            }
        }
        WriteText(Join(root, "data/big.log"), big);
    }

    ScratchFolder scratch;
    std::string output;
    std::string said;
};

TEST_F(QdxpackPack, CreateThenExtractGivesBackTheSameTree)
{
    std::string tree = scratch / "tree";
    MakeOrdinaryTree(tree);
    std::string pack = scratch / "Pack.qdx";
    ASSERT_EQ(0, Qdxpack({"create", tree, pack})) << said;
    EXPECT_EQ(std::string::npos, said.find("warning")) << said;

    ASSERT_EQ(0, Qdxpack({"check", pack})) << said;
    EXPECT_NE(std::string::npos, said.find("sound")) << said;

    std::string unpacked = scratch / "unpacked/not/yet/made";
    ASSERT_EQ(0, Qdxpack({"extract", pack, unpacked})) << said;
    EXPECT_EQ(SnapshotTree(tree), SnapshotTree(unpacked));
}

TEST_F(QdxpackPack, SameTreeGivesTheSameBytesWhateverOrderItWasMadeIn)
{
    std::string first = scratch / "first";
    std::string second = scratch / "second";
    MakeOrdinaryTree(first);
    MakeOrdinaryTree(second, true);
    ASSERT_EQ(0, Qdxpack({"create", first, scratch / "a.qdx"})) << said;
    ASSERT_EQ(0, Qdxpack({"create", second, scratch / "b.qdx"})) << said;
    ASSERT_EQ(0, Qdxpack({"create", first, scratch / "c.qdx"})) << said;
    Bytes a = ReadBytes(scratch / "a.qdx");
    EXPECT_EQ(a, ReadBytes(scratch / "b.qdx"));
    EXPECT_EQ(a, ReadBytes(scratch / "c.qdx"));
    EXPECT_FALSE(Exists(scratch / "a.qdx.part"));
}

TEST_F(QdxpackPack, ListShowsEveryRowAndTotals)
{
    std::string tree = scratch / "tree";
    MakeFolders(Join(tree, "sub/empty"));
    WriteText(Join(tree, "Installer.exe"), std::string(5000, 'i'));
    WriteText(Join(tree, "sub/notes.txt"), "notes");
    ASSERT_EQ(0, Qdxpack({"create", tree, scratch / "p.qdx"})) << said;
    ASSERT_EQ(0, Qdxpack({"list", scratch / "p.qdx"})) << said;
    EXPECT_NE(std::string::npos, said.find("folder")) << said;
    EXPECT_NE(std::string::npos, said.find("\\sub\\empty")) << said;
    EXPECT_NE(std::string::npos, said.find("\\sub\\notes.txt")) << said;
    EXPECT_NE(std::string::npos, said.find("5000")) << said;
    EXPECT_NE(std::string::npos, said.find("2 folders, 2 files")) << said;
}

// Offsets and sizes as the pack holds them; stored names escaped, or as
// UTF-8 from --codepage; the pack's own path as this system spells it.
TEST_F(QdxpackPack, ListJsonGivesWhatThePackHolds)
{
    std::string tree = scratch / "tree";
    MakeFolders(Join(tree, "sub"));
    WriteText(Join(tree, "Installer.exe"), std::string(5000, 'i'));
    WriteText(Join(tree, "sub/notes.txt"), "notes");
    WriteUtf8Named(tree,
                   "\xC3\x9C"
                   "ber.txt",
                   "over");
#ifdef _WIN32
    std::string pack = scratch / "p.qdx";
#else
    std::string pack = scratch / "\xC3\x9C.qdx";
#endif
    ASSERT_EQ(0, Qdxpack({"create", "-q", "--codepage", "1252", tree, pack})) << said;
    Bytes bytes = ReadBytes(pack);
    HeldTables tables = ReadTables(bytes);
    ASSERT_TRUE(tables.read);
    ASSERT_EQ(4u, tables.rows.size());

    for (bool codePage : {false, true}) {
        SCOPED_TRACE(codePage ? "--codepage 1252" : "no code page");
        std::vector<std::string> run = {"list", "--json", pack};
        if (codePage) run.insert(run.begin() + 1, {"--codepage", "1252"});
        ASSERT_EQ(0, Qdxpack(run)) << said;
        std::string packShown;
        for (char c : pack) packShown += c == '\\' ? std::string("\\\\") : std::string(1, c);
        EXPECT_EQ(0u, said.find("{\"pack\": \"" + packShown + "\", \"rows\": [")) << said;
        uint64_t stored = 0;
        uint64_t size = 0;
        for (const TableRow& row : tables.rows) {
            std::string name;
            for (char c : row.name) {
                if (c == '\\') {
                    name += "\\\\";
                } else if (c == '\xDC') {
                    name += codePage ? "\xC3\x9C" : "<DC>";
                } else {
                    name += c;
                }
            }
            std::string line = std::string("{\"kind\": \"") + (row.file ? "file" : "folder") + "\", \"name\": \"" +
                               name + "\", \"name_hex\": \"" + Hex(row.name) +
                               "\", \"offset\": " + std::to_string(row.offset) +
                               ", \"stored\": " + std::to_string(row.stored) + ", \"size\": ";
            if (row.file) {
                ASSERT_LE(tables.dataStart + row.offset + 4, bytes.size()) << row.name;
                uint32_t announced = Uint32At(bytes, tables.dataStart + row.offset);
                line += std::to_string(announced) + "}";
                stored += row.stored;
                size += announced;
            } else {
                line += "null}";
            }
            EXPECT_NE(std::string::npos, said.find(line)) << line << " in: " << said;
        }
        EXPECT_NE(std::string::npos, said.find(codePage ? "\"name\": \"\\\\\xC3\x9C"
                                                          "ber.txt\""
                                                        : "\"name\": \"\\\\<DC>ber.txt\""))
            << said;
        EXPECT_EQ(5009u, size) << "5000, 5 and 4 bytes";
        EXPECT_NE(std::string::npos, said.find("\"totals\": {\"folders\": 1, \"files\": 3, \"stored\": " +
                                               std::to_string(stored) + ", \"size\": 5009}}"))
            << said;
    }
}

TEST_F(QdxpackPack, CreateWarnsWithoutAnInstaller)
{
    std::string tree = scratch / "tree";
    MakeFolders(tree);
    WriteText(Join(tree, "setup.ini"), "x");
    ASSERT_EQ(0, Qdxpack({"create", tree, scratch / "p.qdx"})) << said;
    EXPECT_NE(std::string::npos, said.find("no Installer.exe")) << said;
}

TEST_F(QdxpackPack, CheckNamesTheDamagedRow)
{
    std::string tree = scratch / "tree";
    MakeFolders(tree);
    WriteText(Join(tree, "Installer.exe"), "installer bytes");
    std::string text;
    for (int i = 0; i < 3000; ++i) text += "word" + std::to_string(i % 97) + " ";
    WriteText(Join(tree, "victim.txt"), text);
    std::string pack = scratch / "p.qdx";
    ASSERT_EQ(0, Qdxpack({"create", tree, pack})) << said;

    // Rows are sorted, so victim.txt's entry is the last one: damage its middle.
    Bytes bytes = ReadBytes(pack);
    Bytes damaged = bytes;
    for (size_t i = damaged.size() - 200; i < damaged.size() - 150; ++i) damaged[i] = 0xFF;
    WriteBytes(pack, damaged);
    EXPECT_EQ(1, Qdxpack({"check", pack}));
    EXPECT_NE(std::string::npos, said.find("\\victim.txt")) << said;
    EXPECT_EQ(std::string::npos, said.find("\\Installer.exe'")) << said;

    // A table cut short.
    WriteBytes(pack, Bytes(bytes.begin(), bytes.begin() + 20));
    EXPECT_EQ(1, Qdxpack({"check", pack}));
    EXPECT_NE(std::string::npos, said.find("not a readable pack")) << said;
}

// Names that differ in one byte never show alike, however one of them is
// spelt: an escape starts with '<', which is escaped itself, and JSON gives
// the stored bytes exactly beside the shown name.
TEST_F(QdxpackPack, NoNameCanSpellAnotherNamesEscape)
{
    struct Row {
        std::string stored;
        std::string shown;  // in list's text
        std::string json;   // list --json's name, as it stands in the output
    };
    // clang-format off
    const Row rows[] = {
        {"\\dir\xFF",   "\\dir<FF>",     "\\\\dir<FF>"},
        {"\\dir\\xFF", "\\dir\\xFF",   "\\\\dir\\\\xFF"},
        {"\\dir<FF>",  "\\dir<3C>FF>",  "\\\\dir<3C>FF>"},
        {"\\dir\x1B",   "\\dir<1B>",     "\\\\dir\\u001B"},
        {"\\dir\\x1B", "\\dir\\x1B",   "\\\\dir\\\\x1B"},
        {"\\dir<1B>",  "\\dir<3C>1B>",  "\\\\dir<3C>1B>"},
    };
    // clang-format on
    PackImage image;
    image.Folder("\\dir");
    for (const Row& row : rows) image.File(row.stored, STORED_A);
    const std::string pack = scratch / "escapes.qdx";
    WriteBytes(pack, image.Build());

    ASSERT_EQ(0, Qdxpack({"list", pack})) << said;
    const std::string text = said;
    ASSERT_EQ(0, Qdxpack({"list", "--json", pack})) << said;
    const std::string json = said;
    for (const Row& row : rows) {
        SCOPED_TRACE(Hex(row.stored));
        // A line of its own, ended as the platform ends text lines.
        EXPECT_TRUE(text.find("  " + row.shown + "\n") != std::string::npos ||
                    text.find("  " + row.shown + "\r\n") != std::string::npos)
            << text;
        EXPECT_NE(std::string::npos,
                  json.find("\"name\": \"" + row.json + "\", \"name_hex\": \"" + Hex(row.stored) + "\""))
            << json;
    }
}

// A name in 8.3 form with '~' in its base may be the short alias Windows
// gives a long name of the same folder: check calls such a pair unsound and
// names both; a folder of 8.3 names alone may hold one.
TEST_F(QdxpackPack, ShortNameAliasesBesideLongNamesAreUnsound)
{
    struct Case {
        std::vector<std::string> files;
        std::vector<std::string> folders;
        const char* alias;  // the row reported, or null when sound
        const char* named;  // the long name it names
    };
    // clang-format off
    const Case cases[] = {
        {{"\\settings-default.ini", "\\SETT~JGS.INI"}, {},                            "\\SETT~JGS.INI", "\\settings-default.ini"},
        {{"\\settings-default.ini", "\\settin~1.ini"}, {},                            "\\settin~1.ini", "\\settings-default.ini"},
        {{"\\d\\SE1A2B~1.INI", "\\d\\Long Name.txt"}, {"\\d"},                     "\\d\\SE1A2B~1.INI", "\\d\\Long Name.txt"},
        {{"\\x.txt"}, {"\\ABCDEFGHIJKL", "\\ABCD~KBJ"},                             "\\ABCD~KBJ", "\\ABCDEFGHIJKL"},
        {{"\\d\\SETT~JGS.INI", "\\d\\README.TXT", "\\d\\a.b"}, {"\\d"},                nullptr, nullptr},
        {{"\\settings-default.ini", "\\d\\SETT~JGS.INI"}, {"\\d"},                  nullptr, nullptr},
        {{"\\settings-default.ini", "\\settings~.ini"}, {},                          nullptr, nullptr},
    };
    // clang-format on
    for (const Case& c : cases) {
        SCOPED_TRACE(c.files[0] + " " + c.files.back());
        PackImage image;
        for (const std::string& folder : c.folders) image.Folder(folder);
        image.File("\\Installer.exe", STORED_A);
        for (const std::string& file : c.files) image.File(file, STORED_A);
        const std::string pack = scratch / "aliases.qdx";
        WriteBytes(pack, image.Build());
        if (c.alias == nullptr) {
            EXPECT_EQ(0, Qdxpack({"check", pack})) << said;
            continue;
        }
        EXPECT_EQ(1, Qdxpack({"check", pack})) << said;
        EXPECT_NE(std::string::npos, said.find(std::string("row '") + c.alias +
                                               "': its name has the form of a Windows "
                                               "short name, which '" +
                                               c.named + "' may have as its alias"))
            << said;
    }
}

#ifndef _WIN32
// create refuses such a pair before anything is written (natively only:
// Windows itself would open the alias as the long name's file).
TEST_F(QdxpackPack, CreateRefusesAShortNameAliasBesideALongName)
{
    const std::string tree = scratch / "tree";
    MakeFolders(Join(tree, "ABCDEFGHIJKL"));
    MakeFolders(Join(tree, "ABCD~KBJ"));
    WriteText(Join(tree, "Installer.exe"), "x");
    WriteText(Join(tree, "settings-default.ini"), "long");
    WriteText(Join(tree, "SETT~JGS.INI"), "alias");
    EXPECT_EQ(1, Qdxpack({"create", tree, "p.qdx"}));
    for (const char* alias : {"SETT~JGS.INI: cannot be packed beside ", "ABCD~KBJ: cannot be packed beside "}) {
        EXPECT_NE(std::string::npos, said.find(alias)) << said;
    }
    EXPECT_NE(std::string::npos,
              said.find("SETT~JGS.INI: cannot be packed beside " + Join(tree, "settings-default.ini")))
        << said;
    EXPECT_NE(std::string::npos, said.find("ABCD~KBJ: cannot be packed beside " + Join(tree, "ABCDEFGHIJKL"))) << said;
    EXPECT_FALSE(Exists(scratch / "p.qdx"));
}
#endif

TEST_F(QdxpackPack, CheckAndExtractNameHostileRows)
{
    // A name with a NUL byte is shown whole, also beside a sound row that
    // reads the same up to the NUL.
    const std::string nulInside = std::string("\\readme.txt") + '\0' + "\\..\\evil.dll";
    const std::string nulOutside = std::string("\\far") + '\0' + "away";
    PackImage image;
    image.Folder("\\..");
    image.File("\\Installer.exe", STORED_A);
    image.File("\\..\\escape.txt", STORED_A);
    image.File("\\CON", STORED_A);
    image.files.push_back({"\\outside", 1000, 10});
    image.File("\\readme.txt", STORED_A);
    image.File(nulInside, STORED_A);
    image.files.push_back({nulOutside, 1000, 10});
    std::string pack = scratch / "hostile.qdx";
    WriteBytes(pack, image.Build());

    // clang-format off
    const std::vector<std::pair<std::string, std::string>> reported = {
        {"\\..\\escape.txt", ""},
        {"\\outside", ""},
        {"\\readme.txt<00>\\..\\evil.dll", ": has a NUL byte"},
        {"\\far<00>away", ": stored entry"},
    };
    // clang-format on
    EXPECT_EQ(1, Qdxpack({"check", pack}));
    for (const char* name : {"\\..\\escape.txt", "\\CON", "\\outside"}) {
        EXPECT_NE(std::string::npos, said.find(name)) << name << " in: " << said;
    }

    std::string unpacked = scratch / "unpacked";
    EXPECT_EQ(1, Qdxpack({"extract", pack, unpacked}));
    for (const auto& row : reported) {
        EXPECT_NE(std::string::npos, said.find(row.first + row.second)) << row.first << " in: " << said;
    }
    EXPECT_EQ(std::string::npos, said.find("\\readme.txt:")) << "the sound row is not reported: " << said;
    EXPECT_EQ((Tree{{"Installer.exe", "A"}, {"readme.txt", "A"}}), SnapshotTree(unpacked));
    EXPECT_FALSE(Exists(scratch / "escape.txt"));
    EXPECT_FALSE(Exists(scratch / "evil.dll"));
}

// Names outside ASCII go into the pack in the code page the launcher will
// read them in, at every depth, and extract gives them back as they were;
// qdxpack.exe takes them from the wide API, so none is lost to a best-fit
// spelling.
TEST_F(QdxpackPack, NamesGoIntoThePackInTheirCodePage)
{
    struct Case {
        const char* codePage;
        std::string name;    // UTF-8, below the payload
        std::string stored;  // in the code page
    };
    // clang-format off
    const Case cases[] = {
        {"1252", "\xC3\x9C" "berblick.txt", "\\\xDC" "berblick.txt"},
        {"932", "\xE6\x97\xA5\xE6\x9C\xAC\xE8\xAA\x9E.txt", "\\\x93\xFA\x96\x7B\x8C\xEA.txt"},
        {"1252", "\xC3\x96rdner/\xC3\x9C" "ber/\xC3\x84pfel.txt", "\\\xD6rdner\\\xDC" "ber\\\xC4pfel.txt"},
        {"932", "\xE6\x97\xA5\xE6\x9C\xAC/\xE8\xAA\x9E.txt", "\\\x93\xFA\x96\x7B\\\x8C\xEA.txt"},
    };
    // clang-format on
    int number = 0;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        std::string tree = scratch / ("tree" + std::to_string(++number));
        MakeFolders(tree);
        WriteText(Join(tree, "Installer.exe"), "MZ");
        WriteUtf8Named(tree, c.name, "named");
        std::string pack = scratch / ("cp" + std::to_string(number) + ".qdx");
        ASSERT_EQ(0, Qdxpack({"create", "--codepage", c.codePage, tree, pack})) << said;

        // The table holds the code page's bytes: the file's row, and a row
        // for each folder above it.
        HeldTables tables = ReadTables(ReadBytes(pack));
        ASSERT_TRUE(tables.read);
        std::vector<std::string> expected = {"\\Installer.exe", c.stored};
        for (size_t cut = c.stored.find('\\', 1); cut != std::string::npos; cut = c.stored.find('\\', cut + 1)) {
            expected.push_back(c.stored.substr(0, cut));
        }
        std::vector<std::string> held;
        for (const TableRow& row : tables.rows) held.push_back(row.name);
        std::sort(expected.begin(), expected.end());
        std::sort(held.begin(), held.end());
        EXPECT_EQ(expected, held);

        std::string listed = c.name;
        std::replace(listed.begin(), listed.end(), '/', '\\');
        ASSERT_EQ(0, Qdxpack({"list", "--codepage", c.codePage, pack}));
        EXPECT_NE(std::string::npos, said.find("\\" + listed)) << said;
#ifdef _WIN32
        // qdxpack.exe writes names in the system's code page, 1252 here.
        if (strcmp(c.codePage, "1252") != 0) continue;
#endif
        std::string out = scratch / ("out" + std::to_string(number));
        ASSERT_EQ(0, Qdxpack({"extract", "--codepage", c.codePage, pack, out})) << said;
        EXPECT_EQ(SnapshotUtf8(tree), SnapshotUtf8(out));
    }
#ifdef _WIN32
    // Without --codepage, qdxpack.exe takes the system's own (1252 here).
    std::string pack = scratch / "default.qdx";
    ASSERT_EQ(0, Qdxpack({"create", scratch / "tree1", pack})) << said;
    Bytes bytes = ReadBytes(pack);
    EXPECT_NE(std::string::npos, std::string(bytes.begin(), bytes.end()).find(cases[0].stored));
#else
    // Without --codepage a name outside ASCII is refused, with the way out.
    EXPECT_EQ(1, Qdxpack({"create", scratch / "tree1", scratch / "default.qdx"}));
    EXPECT_NE(std::string::npos, said.find("--codepage 1252")) << said;
#endif
}

TEST_F(QdxpackPack, CheckRefusesEveryReservedDeviceName)
{
    PackImage image;
    image.File("\\Installer.exe", STORED_A);
    for (const std::string& device : RESERVED_DEVICE_NAMES) image.File("\\" + device, STORED_A);
    for (const std::string& near : NEAR_DEVICE_NAMES) image.File("\\" + near, STORED_A);
    std::string pack = scratch / "devices.qdx";
    WriteBytes(pack, image.Build());
    EXPECT_EQ(1, Qdxpack({"check", pack}));
    for (const std::string& device : RESERVED_DEVICE_NAMES) {
        EXPECT_NE(std::string::npos, said.find("'\\" + Shown(device) + "': names a reserved device"))
            << device << " in: " << said;
    }
    for (const std::string& near : NEAR_DEVICE_NAMES) {
        EXPECT_EQ(std::string::npos, said.find("'\\" + Shown(near) + "'")) << near << " in: " << said;
    }
    EXPECT_NE(std::string::npos, said.find(std::to_string(RESERVED_DEVICE_NAMES.size()) + " problems")) << said;
}

// Windows would put \A\b inside \a, a file system that tells case apart
// would not: check calls such a pack unsound wherever it runs.
TEST_F(QdxpackPack, CheckNamesAFolderFoundOnlyInOtherLetterCase)
{
    PackImage image;
    image.Folder("\\a");
    image.Folder("\\A\\b");
    image.File("\\Installer.exe", STORED_A);
    image.File("\\a\\b\\x.txt", STORED_A);
    std::string pack = scratch / "case.qdx";
    WriteBytes(pack, image.Build());
    EXPECT_EQ(1, Qdxpack({"check", pack}));
    EXPECT_NE(std::string::npos,
              said.find("'\\A\\b': its folder stands in the folder table before it only in other letter case"))
        << said;
    EXPECT_NE(std::string::npos,
              said.find("'\\a\\b\\x.txt': its folder stands in the folder table before it only in other letter case"))
        << said;
    EXPECT_NE(std::string::npos, said.find("2 problems")) << said;
}

TEST_F(QdxpackPack, ErrorsNameTheFileAndExitNonZero)
{
    for (const char* command : {"list", "check"}) {
        SCOPED_TRACE(command);
        EXPECT_EQ(1, Qdxpack({command, scratch / "missing.qdx"}));
        EXPECT_NE(std::string::npos, said.find("missing.qdx: cannot be opened: " + std::string(strerror(ENOENT))))
            << said;
    }
    EXPECT_EQ(1, Qdxpack({"extract", scratch / "missing.qdx", scratch / "out"}));
    EXPECT_NE(std::string::npos, said.find("missing.qdx: cannot be opened: " + std::string(strerror(ENOENT)))) << said;
    EXPECT_FALSE(Exists(scratch / "out"));
    EXPECT_EQ(1, Qdxpack({"create", scratch / "no_such_dir", scratch / "p.qdx"}));
    EXPECT_NE(std::string::npos, said.find("no_such_dir")) << said;
    EXPECT_FALSE(Exists(scratch / "p.qdx"));
    EXPECT_EQ(2, Qdxpack({"create", "only_one"}));
    EXPECT_EQ(0, Qdxpack({"create", "--help"}));
    EXPECT_NE(
        std::string::npos,
        said.find("usage: qdxpack create [--fast | --best] [-j N] [--codepage N] [--exclude PATTERN]... DIR PACK"))
        << said;
}

TEST_F(QdxpackPack, CreateRefusesWhatTheLauncherWouldNotUnpack)
{
    std::string tree = scratch / "tree";
    MakeFolders(tree);
    WriteText(Join(tree, "Installer.exe"), "x");
    std::string longName = "d";
    while (longName.size() < 190) longName += "/dddddddddd";
    std::error_code error;
    fs::create_directories(Join(tree, longName), error);
    if (error) GTEST_SKIP() << "this system cannot make a path that deep";
    std::string pack = scratch / "p.qdx";
    WriteText(pack, "an older pack that must survive a refused create");
    EXPECT_EQ(1, Qdxpack({"create", tree, pack}));
    EXPECT_NE(std::string::npos, said.find("too long")) << said;
    EXPECT_EQ(TextBytes("an older pack that must survive a refused create"), ReadBytes(pack));
}

TEST_F(QdxpackPack, VersionAndHelpSayWhatTheProjectDoes)
{
    const std::string version = std::string("qdxpack ") + QDX_PROJECT_VERSION;
    ASSERT_EQ(0, Qdxpack({"--version"})) << said;
    EXPECT_EQ(0u, said.find(version)) << said;
    EXPECT_TRUE(said.size() > version.size() && (said[version.size()] == '\n' || said[version.size()] == '\r')) << said;
    ASSERT_EQ(0, Qdxpack({"--help"})) << said;
    for (const char* code : {"exit codes: 0 done", "1 failed", "2 usage"}) {
        EXPECT_NE(std::string::npos, said.find(code)) << code << " in: " << said;
    }
}

// COM and LPT with a superscript digit are devices to Windows. Written here
// in UTF-8, they become such names only in the code page, and are refused
// as such, not for their letters.
TEST_F(QdxpackPack, CreateRefusesDeviceNamesThatTheCodePageSpells)
{
    struct Case {
        std::string name;          // UTF-8
        std::string windowsShown;  // as qdxpack.exe shows it: in code page 1252, escaped
    };
    // clang-format off
    const Case cases[] = {
        {"COM\xC2\xB9", "COM<B9>"},
        {"LPT\xC2\xB2", "LPT<B2>"},
        {"COM\xC2\xB3.txt", "COM<B3>.txt"},
        {"lpt\xC2\xB9.log", "lpt<B9>.log"},
    };
    // clang-format on
    int number = 0;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        std::string tree = scratch / ("tree" + std::to_string(++number));
        MakeFolders(tree);
        WriteText(Join(tree, "Installer.exe"), "x");
        WriteUtf8Named(tree, c.name, "refused");
        EXPECT_EQ(1, Qdxpack({"create", "--codepage", "1252", tree, scratch / "p.qdx"}));
#ifdef _WIN32
        const std::string& shown = c.windowsShown;
#else
        const std::string& shown = c.name;
#endif
        EXPECT_NE(std::string::npos, said.find(shown + ": cannot be packed: its name names a reserved device")) << said;
        EXPECT_FALSE(Exists(scratch / "p.qdx"));
    }
}

#ifndef _WIN32
// A C1 control (U+009B is CSI) is valid UTF-8, and a terminal may still obey
// it; a bidirectional control (U+202E, right-to-left override) reorders the
// rest of the line. A local path that holds one is shown escaped.
TEST_F(QdxpackPack, LocalPathsWithC1OrBidiControlsNeverReachTheTerminalRaw)
{
    struct Control {
        const char* folder;
        std::string bytes;
        std::string shown;      // in messages
        std::string jsonShown;  // in list --json
    };
    const Control controls[] = {
        {"c1", "\xC2\x9B", "<C2><9B>", "<C2><9B>"},
        {"bidi", "\xE2\x80\xAE", "<E2><80><AE>", "<E2><80><AE>"},
    };
    for (const Control& control : controls) {
        SCOPED_TRACE(control.folder);
        const std::string top = scratch / control.folder;
        const std::string& raw = control.bytes;
        std::string tree = Join(top, "tree");
        MakeFolders(tree);
        WriteText(Join(tree, "Installer.exe"), "x");
        WriteText(Join(tree, raw + "2J"), "payload");
        std::string sound = Join(top, "sound");
        MakeFolders(sound);
        WriteText(Join(sound, "Installer.exe"), "x");
        ASSERT_EQ(0, Qdxpack({"create", "-q", sound, Join(top, raw + "2J.qdx")})) << said;

        struct Run {
            std::vector<std::string> arguments;
            int code;
            std::string shown;  // the path as it must show
        };
        const Run runs[] = {
            {{"create", tree, Join(top, "p.qdx")}, 1, control.shown + "2J: cannot be packed"},
            {{"create", "--codepage", "1252", tree, Join(top, "p.qdx")}, 1, control.shown + "2J: cannot be packed"},
            {{"check", Join(top, raw + "2J.qdx")}, 0, control.shown + "2J.qdx"},
            {{"list", "--json", Join(top, raw + "2J.qdx")},
             0,
             "\"pack\": \"" + Join(top, control.jsonShown + "2J.qdx\"")},
            {{"list", Join(top, raw + "2K.qdx")}, 1, control.shown + "2K.qdx: cannot be opened"},
            {{"extract", Join(top, raw + "2J.qdx"), Join(top, raw + "out")}, 0, control.shown + "out: unpacked from"},
        };
        for (const Run& run : runs) {
            SCOPED_TRACE(run.arguments[0] + " " + run.arguments[1]);
            EXPECT_EQ(run.code, Qdxpack(run.arguments)) << said;
            EXPECT_EQ(std::string::npos, said.find(raw)) << said;
            EXPECT_NE(std::string::npos, said.find(run.shown)) << said;
        }
    }
}

// Names only a POSIX file system lets one make, and links.
TEST_F(QdxpackPack, CreateRefusesNamesAndLinksTheLauncherWouldSkip)
{
    std::vector<std::string> refused = {"colon:name", "trailing.", "trailing ", "back\\slash", "tab\tname"};
    refused.insert(refused.end(), RESERVED_DEVICE_NAMES.begin(), RESERVED_DEVICE_NAMES.end());
    for (const std::string& name : refused) {
        SCOPED_TRACE(name);
        std::string tree = scratch / ("tree_" + std::to_string(std::hash<std::string>()(name)));
        MakeFolders(tree);
        WriteText(Join(tree, "Installer.exe"), "x");
        WriteText(tree + "/" + name, "refused");
        EXPECT_EQ(1, Qdxpack({"create", tree, scratch / "p.qdx"}));
        EXPECT_NE(std::string::npos, said.find(Shown(name))) << said;
        EXPECT_FALSE(Exists(scratch / "p.qdx"));
    }
    std::string tree = scratch / "linked";
    MakeFolders(Join(tree, "sub"));
    fs::create_directory_symlink(scratch.path(), Join(tree, "sub/link"));
    EXPECT_EQ(1, Qdxpack({"create", tree, scratch / "p.qdx"}));
    EXPECT_NE(std::string::npos, said.find("is a link")) << said;
    EXPECT_FALSE(Exists(scratch / "p.qdx"));
}
#endif

// setup.exe as ship lays it out: its digest slot, found by its marker,
// holds the SHA-256 of the Pack.qdx and setup.bmp beside it.
class QdxpackShipSlot : public QdxpackPack {
protected:
    static constexpr size_t SLOT_BYTES = 128;

    QdxpackShipSlot() : payload(scratch / "payload"), picture(scratch / "picture.bmp")
    {
        MakeFolders(Join(payload, "data"));
        WriteText(Join(payload, "Installer.exe"), "MZ pretend installer");
        WriteText(Join(payload, "data/held.txt"), "ababba");
        WriteBytes(picture, SmallBitmap24(2, 1, 0x7F));
    }

    static std::string Digest(const std::string& path)
    {
        FILE* file = fopen(path.c_str(), "rb");
        EXPECT_NE(nullptr, file);
        if (file == nullptr) return "";
        unsigned char digest[SHA256_BYTES];
        EXPECT_EQ(1, StreamSha256(file, digest));
        fclose(file);
        return std::string(reinterpret_cast<char*>(digest), SHA256_BYTES);
    }

    // The slot's bytes in program; fails the test unless the marker stands
    // there exactly once.
    static std::string SlotOf(const Bytes& program)
    {
        const std::string marker("QDX digest slot\x02", 16);
        std::string text(program.begin(), program.end());
        size_t at = text.find(marker);
        EXPECT_NE(std::string::npos, at) << "no digest slot";
        if (at == std::string::npos || text.size() - at < SLOT_BYTES) return "";
        EXPECT_EQ(std::string::npos, text.find(marker, at + 1)) << "a second digest slot";
        return text.substr(at, SLOT_BYTES);
    }

    // A copy of program that claims a signature: its security directory
    // names 8 bytes appended at its end.
    static Bytes ClaimingASignature(Bytes program)
    {
        size_t pe = program[0x3C] | (program[0x3D] << 8) | (program[0x3E] << 16) | (program[0x3F] << 24);
        size_t security = pe + 24 + 96 + 4 * 8;
        uint32_t where = static_cast<uint32_t>(program.size());
        for (int i = 0; i < 4; ++i) {
            program[security + i] = static_cast<uint8_t>(where >> (8 * i));
            program[security + 4 + i] = static_cast<uint8_t>(i == 0 ? 8 : 0);
        }
        program.insert(program.end(), 8, 0);
        return program;
    }

    std::string payload;
    std::string picture;
};

TEST_F(QdxpackShipSlot, SetupExeVouchesForWhatShipLaidOut)
{
    std::string shipped = scratch / "shipped";
    ASSERT_EQ(0, Qdxpack({"ship", "--splash", picture, payload, shipped})) << said;
    std::string slot = SlotOf(ReadBytes(Join(shipped, "setup.exe")));
    ASSERT_EQ(SLOT_BYTES, slot.size());
    EXPECT_EQ(Digest(Join(shipped, "Pack.qdx")), slot.substr(16, 32));
    EXPECT_EQ(Digest(Join(shipped, "setup.bmp")), slot.substr(48, 32));
    // Every name of the payload is ASCII: code page 20127, which all read alike.
    EXPECT_EQ(std::string("\x9F\x4E\0\0", 4), slot.substr(80, 4));
    EXPECT_EQ(std::string(SLOT_BYTES - 84, '\0'), slot.substr(84)) << "nothing carried, the rest zeros";

    std::string plain = scratch / "plain";
    ASSERT_EQ(0, Qdxpack({"ship", payload, plain})) << said;
    slot = SlotOf(ReadBytes(Join(plain, "setup.exe")));
    ASSERT_EQ(SLOT_BYTES, slot.size());
    EXPECT_EQ(Digest(Join(plain, "Pack.qdx")), slot.substr(16, 32));
    EXPECT_EQ(std::string(32, '\0'), slot.substr(48, 32)) << "no picture, no picture digest";

    // A launcher filled once and filled again with the same files is the same program.
    std::string again = scratch / "again";
    ASSERT_EQ(0, Qdxpack({"ship", "--launcher", Join(shipped, "setup.exe"), "--splash", picture, payload, again}))
        << said;
    EXPECT_EQ(ReadBytes(Join(shipped, "setup.exe")), ReadBytes(Join(again, "setup.exe")));
}

// The slot records the code page the names are spelt in, and check shows it.
TEST_F(QdxpackShipSlot, SetupExeRecordsTheCodePageOfTheNames)
{
    WriteUtf8Named(payload,
                   "\xC3\x9C"
                   "berblick.txt",
                   "names outside ASCII");
    std::string shipped = scratch / "shipped";
    ASSERT_EQ(0, Qdxpack({"ship", "--codepage", "1257", payload, shipped})) << said;
    std::string slot = SlotOf(ReadBytes(Join(shipped, "setup.exe")));
    ASSERT_EQ(SLOT_BYTES, slot.size());
    EXPECT_EQ(std::string("\xE9\x04\0\0", 4), slot.substr(80, 4)) << "code page 1257";
    EXPECT_EQ(0, Qdxpack({"check", shipped})) << said;
    EXPECT_NE(std::string::npos, said.find("names in code page 1257")) << said;

    // An older setup.exe, with a slot of the first version, is still read:
    // its digests vouch as they did, and it records no code page.
    Bytes older = ReadBytes(Join(shipped, "setup.exe"));
    const size_t at = std::string(older.begin(), older.end()).find(std::string("QDX digest slot\x02", 16));
    ASSERT_NE(std::string::npos, at);
    older[at + 15] = 1;
    std::fill(older.begin() + static_cast<long>(at + 80), older.begin() + static_cast<long>(at + SLOT_BYTES), 0);
    WriteBytes(Join(shipped, "setup.exe"), older);
    EXPECT_EQ(0, Qdxpack({"check", shipped})) << said;
    EXPECT_NE(std::string::npos, said.find("vouches for Pack.qdx, and it matches")) << said;
    EXPECT_NE(std::string::npos, said.find("records no code page")) << said;
}

TEST_F(QdxpackShipSlot, CheckOnALauncherFolderNamesTheFileThatDiffers)
{
    std::string shipped = scratch / "shipped";
    ASSERT_EQ(0, Qdxpack({"ship", "--splash", picture, payload, shipped})) << said;
    EXPECT_EQ(0, Qdxpack({"check", shipped})) << said;
    EXPECT_NE(std::string::npos, said.find("vouches for Pack.qdx and setup.bmp, and both match")) << said;

    // Another sound pack, and another sound picture, in their places.
    std::string other = scratch / "other";
    MakeFolders(other);
    WriteText(Join(other, "Installer.exe"), "MZ another installer");
    std::string vouchedPack = Join(shipped, "Pack.qdx");
    Bytes original = ReadBytes(vouchedPack);
    ASSERT_EQ(0, Qdxpack({"create", "-q", other, scratch / "other.qdx"})) << said;
    WriteBytes(vouchedPack, ReadBytes(scratch / "other.qdx"));
    EXPECT_EQ(1, Qdxpack({"check", shipped}));
    EXPECT_NE(std::string::npos, said.find(vouchedPack + ": is not the file setup.exe vouches for")) << said;
    EXPECT_EQ(std::string::npos, said.find("setup.bmp: is not")) << said;

    WriteBytes(vouchedPack, original);
    Bytes bitmap = ReadBytes(picture);
    bitmap.back() ^= 0x55;
    WriteBytes(Join(shipped, "setup.bmp"), bitmap);
    EXPECT_EQ(1, Qdxpack({"check", shipped}));
    EXPECT_NE(std::string::npos, said.find(Join(shipped, "setup.bmp") + ": is not the file setup.exe vouches for"))
        << said;
    EXPECT_EQ(std::string::npos, said.find("Pack.qdx: is not")) << said;
}

TEST_F(QdxpackShipSlot, ASignedLauncherIsShippedOnlyWithTheFilesItsSlotNames)
{
    std::string shipped = scratch / "shipped";
    ASSERT_EQ(0, Qdxpack({"ship", payload, shipped})) << said;
    std::string signedLauncher = scratch / "signed.exe";
    WriteBytes(signedLauncher, ClaimingASignature(ReadBytes(Join(shipped, "setup.exe"))));

    // The same payload gives the same pack, so its slot still names it.
    std::string same = scratch / "same";
    EXPECT_EQ(0, Qdxpack({"ship", "--launcher", signedLauncher, payload, same})) << said;
    EXPECT_EQ(ReadBytes(signedLauncher), ReadBytes(Join(same, "setup.exe"))) << "a signed program is never changed";

    WriteText(Join(payload, "data/held.txt"), "changed");
    std::string changed = scratch / "changed";
    EXPECT_EQ(1, Qdxpack({"ship", "--launcher", signedLauncher, payload, changed}));
    EXPECT_NE(std::string::npos, said.find(signedLauncher + ": is signed")) << said;
    EXPECT_NE(std::string::npos, said.find("then sign")) << said;
    EXPECT_FALSE(Exists(Join(changed, "setup.exe")));

    // An empty slot can never name the files: refused before anything is written.
    Bytes empty = ReadBytes(Join(shipped, "setup.exe"));
    std::string slot = SlotOf(empty);
    ASSERT_EQ(SLOT_BYTES, slot.size());
    std::string text(empty.begin(), empty.end());
    std::fill(empty.begin() + text.find(slot) + 16, empty.begin() + text.find(slot) + SLOT_BYTES, 0);
    WriteBytes(signedLauncher, ClaimingASignature(empty));
    std::string refused = scratch / "refused";
    EXPECT_EQ(1, Qdxpack({"ship", "--launcher", signedLauncher, payload, refused}));
    EXPECT_NE(std::string::npos, said.find("is signed")) << said;
    EXPECT_FALSE(Exists(refused));

    // A program without a slot cannot vouch for anything.
    WriteText(scratch / "other.exe", "MZ no slot here, and no PE header either .........................");
    EXPECT_EQ(1, Qdxpack({"ship", "--launcher", scratch / "other.exe", payload, scratch / "noslot"}));
    EXPECT_NE(std::string::npos, said.find("other.exe: is not a Windows program")) << said;
}

// ship --single: one setup.exe that carries the very pack and picture a
// folder ship lays out, vouched for by its slot and closed by the trailer;
// list, check and extract read it as they read Pack.qdx.
TEST_F(QdxpackShipSlot, ShipSingleMakesOneSetupExeThatCarriesWhatAFolderShips)
{
    std::string folder = scratch / "folder";
    std::string single = scratch / "single";
    ASSERT_EQ(0, Qdxpack({"ship", "-q", "--splash", picture, payload, folder})) << said;
    ASSERT_EQ(0, Qdxpack({"ship", "--single", "--splash", picture, payload, single})) << said;
    EXPECT_NE(std::string::npos, said.find("setup.exe carries Pack.qdx and its picture")) << said;
    EXPECT_EQ(std::vector<std::string>{"setup.exe"}, ListNames(single));

    const Bytes file = ReadBytes(Join(single, "setup.exe"));
    const Bytes pack = ReadBytes(Join(folder, "Pack.qdx"));
    const Bytes bitmap = ReadBytes(picture);
    const std::string slot = SlotOf(file);
    ASSERT_EQ(SLOT_BYTES, slot.size());
    auto field = [&](size_t at) {
        return static_cast<uint32_t>(static_cast<uint8_t>(slot[at]) | static_cast<uint8_t>(slot[at + 1]) << 8 |
                                     static_cast<uint8_t>(slot[at + 2]) << 16 |
                                     static_cast<uint32_t>(static_cast<uint8_t>(slot[at + 3])) << 24);
    };
    EXPECT_EQ(Digest(Join(folder, "Pack.qdx")), slot.substr(16, 32));
    EXPECT_EQ(Digest(picture), slot.substr(48, 32));
    EXPECT_EQ(1u, field(84)) << "carried";
    const uint32_t packAt = field(88);
    const uint32_t pictureAt = field(96);
    ASSERT_EQ(pack.size(), field(92));
    ASSERT_EQ(bitmap.size(), field(100));
    EXPECT_EQ(packAt + pack.size(), pictureAt) << "the picture follows the pack";
    ASSERT_LE(pictureAt + bitmap.size(), file.size());
    EXPECT_EQ(pack, Bytes(file.begin() + packAt, file.begin() + packAt + pack.size()));
    EXPECT_EQ(bitmap, Bytes(file.begin() + pictureAt, file.begin() + pictureAt + bitmap.size()));
    // Zeros to a multiple of 8, then the trailer: its marker and the same four numbers.
    const size_t trailerAt = (pictureAt + bitmap.size() + 7) / 8 * 8;
    ASSERT_EQ(trailerAt + 32, file.size());
    for (size_t at = pictureAt + bitmap.size(); at < trailerAt; ++at) EXPECT_EQ(0, file[at]);
    EXPECT_EQ(std::string("QDX single file\x01", 16),
              std::string(file.begin() + trailerAt, file.begin() + trailerAt + 16));
    EXPECT_EQ(slot.substr(88, 16), std::string(file.begin() + trailerAt + 16, file.end()));

    // Read through as the pack it carries.
    ASSERT_EQ(0, Qdxpack({"list", Join(folder, "Pack.qdx")})) << said;
    const std::string listed = said;
    ASSERT_EQ(0, Qdxpack({"list", Join(single, "setup.exe")})) << said;
    EXPECT_EQ(listed, said);
    EXPECT_EQ(0, Qdxpack({"check", Join(single, "setup.exe")})) << said;
    EXPECT_NE(std::string::npos, said.find("not signed, carries Pack.qdx and its picture and vouches for both"))
        << said;
    EXPECT_EQ(0, Qdxpack({"check", single})) << said;
    std::string extracted = scratch / "extracted";
    ASSERT_EQ(0, Qdxpack({"extract", "-q", Join(single, "setup.exe"), extracted})) << said;
    EXPECT_EQ(ReadBytes(Join(payload, "Installer.exe")), ReadBytes(Join(extracted, "Installer.exe")));
    EXPECT_EQ(ReadBytes(Join(payload, "data/held.txt")), ReadBytes(Join(extracted, "data/held.txt")));

    // Over a folder shipped before: only setup.exe is replaced, and the
    // files left beside it are named.
    ASSERT_EQ(0, Qdxpack({"ship", "--single", "--force", payload, folder})) << said;
    EXPECT_NE(std::string::npos, said.find("Pack.qdx stays beside setup.exe")) << said;
    EXPECT_EQ(pack, ReadBytes(Join(folder, "Pack.qdx")));
    EXPECT_EQ(0, Qdxpack({"check", Join(folder, "setup.exe")})) << said;
    EXPECT_NE(std::string::npos, said.find("carries Pack.qdx and no picture")) << said;
}

TEST_F(QdxpackShipSlot, ShipSingleRefusesALauncherThatCannotCarry)
{
    std::string folder = scratch / "folder";
    ASSERT_EQ(0, Qdxpack({"ship", "-q", payload, folder})) << said;
    const Bytes launcher = ReadBytes(Join(folder, "setup.exe"));
    std::string signedLauncher = scratch / "signed.exe";
    WriteBytes(signedLauncher, ClaimingASignature(launcher));
    EXPECT_EQ(1, Qdxpack({"ship", "--single", "--launcher", signedLauncher, payload, scratch / "a"}));
    EXPECT_NE(std::string::npos, said.find("is signed: --single adds the pack to it")) << said;
    EXPECT_FALSE(Exists(scratch / "a"));

    Bytes older = launcher;
    const size_t at = std::string(older.begin(), older.end()).find(std::string("QDX digest slot\x02", 16));
    ASSERT_NE(std::string::npos, at);
    older[at + 15] = 1;
    WriteBytes(scratch / "older.exe", older);
    EXPECT_EQ(1, Qdxpack({"ship", "--single", "--launcher", scratch / "older.exe", payload, scratch / "b"}));
    EXPECT_NE(std::string::npos, said.find("an older launcher that cannot carry its pack")) << said;
    EXPECT_FALSE(Exists(scratch / "b"));

    // A setup.exe that ships beside its pack carries none to list.
    EXPECT_EQ(1, Qdxpack({"list", Join(folder, "setup.exe")}));
    EXPECT_NE(std::string::npos, said.find("is a setup.exe that carries no pack")) << said;

    // A single setup.exe would go on carrying its own pack, whatever a
    // folder ship laid out beside it.
    std::string single = scratch / "single";
    ASSERT_EQ(0, Qdxpack({"ship", "-q", "--single", payload, single})) << said;
    for (bool asSingle : {false, true}) {
        SCOPED_TRACE(asSingle ? "--single" : "a folder");
        std::string again = scratch / (asSingle ? "again-single" : "again-folder");
        std::vector<std::string> arguments = {"ship", "--launcher", Join(single, "setup.exe"), payload, again};
        if (asSingle) arguments.insert(arguments.begin() + 1, "--single");
        EXPECT_EQ(1, Qdxpack(arguments));
        EXPECT_NE(std::string::npos, said.find("carries a pack already")) << said;
        EXPECT_FALSE(Exists(again));
    }
}

// check DIR reads Pack.qdx as the launcher does, from its start: a single
// setup.exe put in its place is no pack, even beside a launcher that checks
// nothing.
TEST_F(QdxpackShipSlot, CheckOfAFolderReadsPackQdxAsTheLauncherDoes)
{
    std::string single = scratch / "single";
    std::string folder = scratch / "folder";
    ASSERT_EQ(0, Qdxpack({"ship", "-q", "--single", payload, single})) << said;
    ASSERT_EQ(0, Qdxpack({"ship", "-q", payload, folder})) << said;
    Bytes empty = ReadBytes(Join(folder, "setup.exe"));
    std::string slot = SlotOf(empty);
    ASSERT_EQ(SLOT_BYTES, slot.size());
    const size_t at = std::string(empty.begin(), empty.end()).find(slot);
    std::fill(empty.begin() + static_cast<long>(at + 16), empty.begin() + static_cast<long>(at + SLOT_BYTES), 0);
    WriteBytes(Join(folder, "setup.exe"), empty);
    WriteBytes(Join(folder, "Pack.qdx"), ReadBytes(Join(single, "setup.exe")));
    EXPECT_EQ(1, Qdxpack({"check", folder}));
    EXPECT_NE(std::string::npos, said.find(Join(folder, "Pack.qdx") + ": not a readable pack")) << said;
}

// A single file damaged after ship: check says what the launcher would do
// with it, list and extract refuse what they cannot read.
TEST_F(QdxpackShipSlot, CheckSaysWhatTheLauncherWouldDoWithADamagedSingleFile)
{
    std::string single = scratch / "single";
    ASSERT_EQ(0, Qdxpack({"ship", "-q", "--single", "--splash", picture, payload, single})) << said;
    const std::string setup = Join(single, "setup.exe");
    const Bytes file = ReadBytes(setup);
    const size_t trailerAt = file.size() - 32;
    const std::string slot = SlotOf(file);
    ASSERT_EQ(SLOT_BYTES, slot.size());
    const size_t packAt =
        static_cast<uint8_t>(slot[88]) | static_cast<uint8_t>(slot[89]) << 8 | static_cast<uint8_t>(slot[90]) << 16;
    struct Case {
        const char* label;
        size_t cutAt;     // the file's new length, or 0
        size_t changeAt;  // a byte flipped, or 0
        const char* says;
    };
    const Case cases[] = {
        {"cut inside the pack", packAt + 40, 0, "reaches past the end of the file"},
        {"cut inside the trailer", trailerAt + 10, 0, "exit code 1392"},
        {"a byte of the pack changed", 0, packAt + 30, "exit code 13"},
        {"a byte of the picture changed", 0, trailerAt - 8, "exit code 13"},
        {"a byte of the trailer changed", 0, trailerAt + 20, "exit code 1392"},
        {"cut where the pack starts", packAt, 0, "exit code 2"},
        {"a byte of the program changed (it is not signed)", 0, 0x410, "PE checksum that does not match"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.label);
        Bytes damaged = file;
        if (c.cutAt != 0) damaged.resize(c.cutAt);
        if (c.changeAt != 0) damaged[c.changeAt] ^= 0x01;
        WriteBytes(setup, damaged);
        EXPECT_EQ(1, Qdxpack({"check", setup}));
        EXPECT_NE(std::string::npos, said.find(c.says)) << said;
        EXPECT_NE(std::string::npos, said.find(setup + ": ")) << "names the file: " << said;
    }
}

// --exclude PATTERN by each spelling: a bare pattern matches a relative path
// or a base name anywhere; one led by "./" or "/" counts from the payload's
// top and matches the relative path only. list shows the rows left in.
TEST_F(QdxpackPack, ExcludeFromTheTopOrAnywhere)
{
    const std::vector<std::string> everyRow = {
        "\\Installer.exe", "\\other",   "\\other\\keep.txt", "\\other\\sub", "\\other\\sub\\c.txt",
        "\\sub",           "\\sub.txt", "\\sub\\a.txt",      "\\sub\\inner", "\\sub\\inner\\b.txt",
    };
    struct Case {
        const char* pattern;
        std::vector<std::string> leftOut;
    };
    // clang-format off
    const Case cases[] = {
        {"sub",         {"\\sub", "\\sub\\a.txt", "\\sub\\inner", "\\sub\\inner\\b.txt", "\\other\\sub", "\\other\\sub\\c.txt"}},
        {"./sub",       {"\\sub", "\\sub\\a.txt", "\\sub\\inner", "\\sub\\inner\\b.txt"}},
        {"/sub",        {"\\sub", "\\sub\\a.txt", "\\sub\\inner", "\\sub\\inner\\b.txt"}},
        {".//sub",      {"\\sub", "\\sub\\a.txt", "\\sub\\inner", "\\sub\\inner\\b.txt"}},
        {"/sub*",       {"\\sub", "\\sub\\a.txt", "\\sub\\inner", "\\sub\\inner\\b.txt", "\\sub.txt"}},
        {"./other/sub", {"\\other\\sub", "\\other\\sub\\c.txt"}},
        {"/sub/inner",  {"\\sub\\inner", "\\sub\\inner\\b.txt"}},
        {"c.txt",       {"\\other\\sub\\c.txt"}},
        {"./c.txt",     {}},
        {"/inner",      {}},
    };
    // clang-format on
    std::string tree = scratch / "tree";
    for (const char* folder : {"sub/inner", "other/sub"}) MakeFolders(Join(tree, folder));
    for (const char* file :
         {"Installer.exe", "sub.txt", "sub/a.txt", "sub/inner/b.txt", "other/keep.txt", "other/sub/c.txt"}) {
        WriteText(Join(tree, file), file);
    }
    int number = 0;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.pattern);
        std::string pack = scratch / ("excluded" + std::to_string(++number) + ".qdx");
        ASSERT_EQ(0, Qdxpack({"create", "-q", "--exclude", c.pattern, tree, pack})) << said;
        ASSERT_EQ(0, Qdxpack({"list", pack})) << said;
        // Each row's line: kind, stored, size, ratio, then the name.
        std::vector<std::string> listed;
        for (size_t at = 0, end; at < said.size(); at = end + 1) {
            end = std::min(said.find('\n', at), said.size());
            std::string line = said.substr(at, end - at);
            if (!line.empty() && line.back() == '\r') line.pop_back();
            if (line.rfind("folder ", 0) == 0 || line.rfind("file ", 0) == 0) {
                listed.push_back(line.substr(line.find_last_of(' ') + 1));
            }
        }
        std::vector<std::string> expected;
        for (const std::string& row : everyRow) {
            if (std::find(c.leftOut.begin(), c.leftOut.end(), row) == c.leftOut.end()) expected.push_back(row);
        }
        std::sort(listed.begin(), listed.end());
        std::sort(expected.begin(), expected.end());
        EXPECT_EQ(expected, listed) << said;
    }
}

}  // namespace
