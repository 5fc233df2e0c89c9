// The launcher's complete unpack and qdxpack check agree: over damaged copies
// of one good pack, ExtractPack stops short exactly when check calls the pack
// unsound. check has rules of its own and reports every row; what must hold
// is that no pack check passes leaves the launcher with an incomplete unpack,
// and no pack it fails unpacks completely.
#include "pack/pack_reader.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "support/test_support.h"

using namespace testing_support;

namespace {

// The good pack, byte by byte:
//   [0, 21)    folder table: "\data"
//   [21, 92)   file table: "\data\a.txt", "\b.txt", "\Installer.exe"
//   [92, 99)   first entry ("ababba"), [99, 105) second ("A"), [105, 112) last ("ababba")
Bytes GoodPack()
{
    PackImage image;
    image.Folder("\\data");
    image.File("\\data\\a.txt", STORED_ABABBA);
    image.File("\\b.txt", STORED_A);
    image.File("\\Installer.exe", STORED_ABABBA);
    return image.Build();
}

const size_t FILE_TABLE = 21;
const size_t FIRST_ENTRY = 92;
const size_t SECOND_ENTRY = 99;
const size_t LAST_ENTRY = 105;
const size_t PACK_SIZE = 112;
const size_t SECOND_NAME = FILE_TABLE + 4 + 23 + 4;  // "\b.txt"

Bytes CutTo(size_t length)
{
    Bytes pack = GoodPack();
    pack.resize(length);
    return pack;
}

Bytes Replaced(size_t at, const Bytes& bytes)
{
    Bytes pack = GoodPack();
    std::copy(bytes.begin(), bytes.end(), pack.begin() + static_cast<std::ptrdiff_t>(at));
    return pack;
}

struct ParityCase {
    const char* label;
    Bytes pack;
    bool complete;
};

TEST(CheckParity, AnUnpackIsIncompleteExactlyWhenCheckCallsThePackUnsound)
{
    ASSERT_EQ(PACK_SIZE, GoodPack().size());
    // clang-format off
    const ParityCase cases[] = {
        {"the good pack",                      GoodPack(),                                        true},
        {"cut in the folder table",            CutTo(10),                                         false},
        {"cut in the file table",              CutTo(FILE_TABLE + 40),                            false},
        {"cut inside the first entry",         CutTo(FIRST_ENTRY + 3),                            false},
        {"cut between entries",                CutTo(SECOND_ENTRY),                               false},
        {"cut inside the last entry",          CutTo(LAST_ENTRY + 3),                             false},
        {"one byte short",                     CutTo(PACK_SIZE - 1),                              false},
        {"an entry longer than it decodes",    Replaced(FIRST_ENTRY, {0x07}),                     false},
        {"an entry with a code never defined", Replaced(FIRST_ENTRY + 4, {0xFF, 0xFF, 0xFF}),     false},
        {"a refused device name",              Replaced(SECOND_NAME, TextBytes("\\AUX.t")),       false},
        {"a refused colon in a name",          Replaced(SECOND_NAME, TextBytes("\\a:b.t")),       false},
    };
    // clang-format on
    ScratchFolder scratch("parity");
    const std::string temp = scratch / "temp";
    MakeFolders(temp);
    SetTempFolder(temp);
    int number = 0;
    for (const ParityCase& c : cases) {
        SCOPED_TRACE(c.label);
        const std::string pack = scratch / ("Pack" + std::to_string(number) + ".qdx");
        const std::string install = scratch / ("install" + std::to_string(number));
        const std::string output = scratch / ("check" + std::to_string(number) + ".txt");
        ++number;
        WriteBytes(pack, c.pack);
        MakeFolders(install);

        ExtractOutcome outcome = ExtractPack(pack.c_str(), install.c_str());
        int checked = RunProgram(QDXPACK_PROGRAM, {"check", pack}, scratch.path(), 120, output);
        const Bytes text = ReadBytes(output);
        const std::string said(text.begin(), text.end());

        EXPECT_EQ(c.complete, outcome == EXTRACT_COMPLETE) << "outcome " << outcome;
        EXPECT_EQ(outcome == EXTRACT_COMPLETE ? 0 : 1, checked) << "outcome " << outcome << "; check said:\n" << said;
    }
    RestoreTempFolder();
}

}  // namespace
