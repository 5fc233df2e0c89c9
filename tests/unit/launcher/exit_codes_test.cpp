// The launcher's exit codes: one Win32 error code per cause, never 0.
#include "launcher/exit_codes.h"

#include <gtest/gtest.h>

#include <set>

namespace {

// Each of the nine unpack outcomes is paired with its Win32 code. The set rejects any code used
// twice, and the checks after the loop require nine distinct codes, none of them 0 (success).
TEST(ExitCodes, EachOutcomeOfAnIncompleteUnpackHasACodeOfItsOwn)
{
    struct Case {
        ExtractOutcome outcome;
        DWORD code;
    };
    const Case cases[] = {
        {EXTRACT_NO_TEMP_FOLDER, ERROR_PATH_NOT_FOUND},
        {EXTRACT_PACK_MISSING, ERROR_FILE_NOT_FOUND},
        {EXTRACT_PACK_UNREADABLE, ERROR_OPEN_FAILED},
        {EXTRACT_PACK_DAMAGED, ERROR_FILE_CORRUPT},
        {EXTRACT_PATH_TOO_LONG, ERROR_FILENAME_EXCED_RANGE},
        {EXTRACT_DISK_FULL, ERROR_DISK_FULL},
        {EXTRACT_FILE_ERROR, ERROR_WRITE_FAULT},
        {EXTRACT_PACK_NOT_VOUCHED, ERROR_INVALID_DATA},
        {EXTRACT_NAMES_UNSPELLABLE, ERROR_NO_UNICODE_TRANSLATION},
    };
    std::set<DWORD> seen;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.outcome);
        EXPECT_EQ(c.code, ExitCodeOfUnpack(c.outcome));
        EXPECT_TRUE(seen.insert(c.code).second) << "two causes share a code";
    }
    EXPECT_EQ(9u, seen.size());
    EXPECT_EQ(0u, seen.count(0));
}

// Start errors are passed through unchanged, except three. ERROR_FILE_NOT_FOUND and
// ERROR_PATH_NOT_FOUND would collide with the codes of a missing pack or temporary folder, and
// ERROR_SUCCESS would read as success. All three become ERROR_INSTALL_PACKAGE_INVALID.
TEST(ExitCodes, AFailedStartPassesOnTheSystemsReasonUnlessItMeansNoInstaller)
{
    struct Case {
        DWORD startError;
        DWORD code;
    };
    const Case cases[] = {
        {740, 740},    // ERROR_ELEVATION_REQUIRED
        {1260, 1260},  // blocked by a policy
        {ERROR_BAD_EXE_FORMAT, ERROR_BAD_EXE_FORMAT},
        {ERROR_ACCESS_DENIED, ERROR_ACCESS_DENIED},
        // The pack held no Installer.exe: not the codes of a missing pack or temporary folder.
        {ERROR_FILE_NOT_FOUND, ERROR_INSTALL_PACKAGE_INVALID},
        {ERROR_PATH_NOT_FOUND, ERROR_INSTALL_PACKAGE_INVALID},
        {ERROR_SUCCESS, ERROR_INSTALL_PACKAGE_INVALID},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.startError);
        EXPECT_EQ(c.code, ExitCodeOfFailedStart(c.startError));
    }
}

}  // namespace
