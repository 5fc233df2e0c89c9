// The temporary path spelt exactly in the ANSI code page, through the
// stand-in: its code page is ASCII, and a short name is a link beside the
// folder, named with a '~'.
#include "platform/exact_paths.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <string>

#include "support/test_support.h"

namespace fs = std::filesystem;
using namespace testing_support;

namespace {

const std::string OMEGA = "\xCE\xA9";  // a letter outside the code page

TEST(ExactPaths, TheTemporaryPathAsItStandsInItsShortFormOrNotAtAll)
{
    ScratchFolder scratch("exact");
    const std::string base = scratch.path();
    MakeFolders(Join(base, "plain"));
    MakeFolders(Join(base, "temp" + OMEGA + "/sub" + OMEGA));
    MakeFolders(Join(base, "only" + OMEGA));
    fs::create_directory_symlink("temp" + OMEGA, Join(base, "TEMP~1"));
    fs::create_directory_symlink("sub" + OMEGA, Join(base, "temp" + OMEGA + "/SUB~1"));
    fs::create_directory_symlink("elsewhere", Join(base, "ONLY~1"));  // a '~' link to another folder

    struct Case {
        const char* label;
        std::string temporary;
        std::string expected;
    };
    const Case cases[] = {
        {"spelt exactly as it stands", Join(base, "plain"), Join(base, "plain") + "/"},
        {"only its short form spells it", Join(base, "temp" + OMEGA), Join(base, "TEMP~1") + "/"},
        {"short forms at two levels", Join(base, "temp" + OMEGA + "/sub" + OMEGA), Join(base, "TEMP~1/SUB~1") + "/"},
        {"neither spells it", Join(base, "only" + OMEGA), ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.label);
        SetTempFolder(c.temporary);
        char out[264] = "untouched";
        DWORD length = GetExactTempPath(MAX_PATH, out);
        EXPECT_EQ(c.expected, out);
        EXPECT_EQ(c.expected.size(), length);
    }
    // What the ANSI call gives instead: a best-fit spelling that names nothing.
    SetTempFolder(Join(base, "only" + OMEGA));
    char bestFit[264];
    GetTempPathA(MAX_PATH, bestFit);
    EXPECT_EQ(Join(base, "only?") + "/", bestFit);
    RestoreTempFolder();
}

}  // namespace
