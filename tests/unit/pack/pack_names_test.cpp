// Which stored names the reader accepts.
#include "pack/pack_names.h"

#include <gtest/gtest.h>

#include <string>

#include "support/test_support.h"

namespace {

// Pairs a stored name with whether PackNameProblem should accept it, meaning return null.
struct NameCase {
    std::string name;
    bool accepted;
};

// Every valid name starts with a single backslash, and components are separated by single
// backslashes. The length limit sits between 258 and 259 characters after the backslash, so a name
// of 259 bytes in total is accepted and one of 260 is refused.
const NameCase NAME_CASES[] = {
    // Ordinary names, and names that only look unusual.
    {"\\a", true},
    {"\\Installer.exe", true},
    {"\\dir\\sub\\file.txt", true},
    {"\\.hidden", true},
    {"\\..more", true},
    {"\\a b", true},
    {"\\a.b.c", true},
    {"\\CONX", true},
    {"\\COM10", true},
    {"\\nulx.txt", true},
    {"\\LPT", true},
    {"\\\xC3\xA9t\xC3\xA9", true},
    {"\\" + std::string(258, 'n'), true},
    // Leaving the folder.
    {"\\..\\x", false},
    {"\\a\\..\\..\\x", false},
    {"\\..", false},
    {"\\.", false},
    {"\\a\\.\\b", false},
    {"C:\\x", false},
    {"\\C:x", false},
    {"\\\\server\\share\\x", false},
    {"\\a:stream", false},
    {"\\a/../x", false},
    {"\\a/b", false},
    // Names Windows resolves to devices, or trims.
    {"\\CON", false},
    {"\\con", false},
    {"\\nul.txt", false},
    {"\\COM1.log", false},
    {"\\lpt9", false},
    {"\\dir\\AUX", false},
    {"\\PRN .txt", false},
    {"\\a.", false},
    {"\\a ", false},
    {"\\dir.\\b", false},
    // Malformed.
    {"", false},
    {"x", false},
    {"a\\b", false},
    {"\\", false},
    {"\\a\\", false},
    {"\\a\\\\b", false},
    {"\\a\x01"
     "b",
     false},
    {"\\a\tb", false},
    {"\\a\x7F", false},
    {"\\a?b", false},
    {"\\a*", false},
    {"\\a<b", false},
    {"\\a|b", false},
    {"\\a\"b", false},
    {"\\" + std::string(259, 'n'), false},
};

// Each reserved name is tried as a top-level entry, as the last component under a folder, and as a
// folder that has a child. All three forms must produce exactly this message. Every near-miss name
// from the same support list must pass.
TEST(PackNameProblem, RefusesEveryReservedDeviceNameInEveryFolder)
{
    for (const std::string& device : testing_support::RESERVED_DEVICE_NAMES) {
        for (const std::string& name : {"\\" + device, "\\dir\\" + device, "\\" + device + "\\x"}) {
            const char* problem = PackNameProblem(name.c_str());
            EXPECT_STREQ("names a reserved device", problem) << name;
        }
    }
    for (const std::string& near : testing_support::NEAR_DEVICE_NAMES) {
        EXPECT_EQ(nullptr, PackNameProblem(("\\" + near).c_str())) << near;
    }
}

// For refused names only a non-null result is checked, not the wording. The streamed problem text
// is evaluated only when the expectation fails, which means problem is then non-null.
TEST(PackNameProblem, AcceptsPlainNamesAndRefusesEverythingElse)
{
    for (const NameCase& c : NAME_CASES) {
        const char* problem = PackNameProblem(c.name.c_str());
        if (c.accepted) {
            EXPECT_EQ(nullptr, problem) << "refused: " << c.name << " (" << problem << ")";
        } else {
            EXPECT_NE(nullptr, problem) << "accepted: " << c.name;
        }
    }
}

}  // namespace
