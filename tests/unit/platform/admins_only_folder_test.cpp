// The security an elevated launcher gives its folders, read in memory: Wine
// keeps no folder DACLs, so the descriptor itself is what can be shown here.
#include "platform/held_folders.h"

#include <gtest/gtest.h>

#include <windows.h>

#include <sddl.h>

#include <vector>

namespace {

// The well-known SID kind as a byte string, for comparison.
std::vector<BYTE> WellKnownSid(WELL_KNOWN_SID_TYPE kind)
{
    // The buffer starts at the largest size a SID can have; the call writes the real length back
    // into size, and the resize trims the vector to it so that it compares equal, byte for byte,
    // to a SID read from an entry.
    std::vector<BYTE> sid(SECURITY_MAX_SID_SIZE);
    DWORD size = static_cast<DWORD>(sid.size());
    EXPECT_TRUE(CreateWellKnownSid(kind, nullptr, sid.data(), &size)) << GetLastError();
    sid.resize(size);
    return sid;
}

TEST(AdminsOnlyFolder, GrantsFullAccessToSystemAndAdministratorsOnlyProtectedAndInherited)
{
    PSECURITY_DESCRIPTOR descriptor = nullptr;
    // The SDDL string becomes a descriptor allocated by the system, which is why it is given back
    // with LocalFree at the end.
    ASSERT_TRUE(
        ConvertStringSecurityDescriptorToSecurityDescriptorA(ADMINS_ONLY_FOLDER, SDDL_REVISION_1, &descriptor, nullptr))
        << GetLastError();

    SECURITY_DESCRIPTOR_CONTROL control = 0;
    DWORD revision = 0;
    ASSERT_TRUE(GetSecurityDescriptorControl(descriptor, &control, &revision));
    EXPECT_NE(0, control & SE_DACL_PROTECTED) << "the temporary folder's own entries would be inherited";

    BOOL present = FALSE;
    // Starting defaulted at TRUE makes the later EXPECT_FALSE prove that the call actually cleared
    // it.
    BOOL defaulted = TRUE;
    PACL dacl = nullptr;
    ASSERT_TRUE(GetSecurityDescriptorDacl(descriptor, &present, &dacl, &defaulted));
    ASSERT_TRUE(present);
    ASSERT_NE(nullptr, dacl) << "a null DACL grants everyone everything";
    EXPECT_FALSE(defaulted);

    ACL_SIZE_INFORMATION sizes{};
    ASSERT_TRUE(GetAclInformation(dacl, &sizes, sizeof sizes, AclSizeInformation));
    // Exactly two entries, so the loop below never indexes past the two expected rows.
    ASSERT_EQ(2u, sizes.AceCount);

    struct Expected {
        const char* label;
        std::vector<BYTE> sid;
    };
    // Entries are compared by position, so SYSTEM must be first and Administrators second.
    const Expected expected[] = {
        {"SYSTEM", WellKnownSid(WinLocalSystemSid)},
        {"Administrators", WellKnownSid(WinBuiltinAdministratorsSid)},
    };
    for (DWORD i = 0; i < sizes.AceCount; ++i) {
        SCOPED_TRACE(expected[i].label);
        void* entry = nullptr;
        ASSERT_TRUE(GetAce(dacl, i, &entry));
        const ACE_HEADER* header = static_cast<const ACE_HEADER*>(entry);
        ASSERT_EQ(ACCESS_ALLOWED_ACE_TYPE, header->AceType);
        EXPECT_EQ(OBJECT_INHERIT_ACE | CONTAINER_INHERIT_ACE, header->AceFlags)
            << "inherited by files and folders inside, and applying to the folder itself";
        const ACCESS_ALLOWED_ACE* allowed = static_cast<const ACCESS_ALLOWED_ACE*>(entry);
        EXPECT_EQ(static_cast<DWORD>(FILE_ALL_ACCESS), allowed->Mask);
        // The SID starts at the SidStart member inside the entry; the cast drops const only
        // because PSID is not a const pointer.
        PSID sid = const_cast<DWORD*>(&allowed->SidStart);
        ASSERT_TRUE(IsValidSid(sid));
        const BYTE* bytes = static_cast<const BYTE*>(sid);
        EXPECT_EQ(expected[i].sid, std::vector<BYTE>(bytes, bytes + GetLengthSid(sid)));
    }
    LocalFree(descriptor);
}

}  // namespace
