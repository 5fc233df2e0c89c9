// Held folders on Windows: one NtCreateFile makes the folder and opens it.
#include "platform/held_folders.h"

#include <sddl.h>
#include <winternl.h>

namespace {

// "X:\..." as "\??\X:\...", "\\server\share\..." as "\??\UNC\server\share\...":
// the object names NtCreateFile takes. Returns the length in wide characters,
// or 0 when the path does not convert or does not fit.
int NativeName(const char* path, wchar_t* out, int size)
{
    const wchar_t* prefix = L"\\??\\";
    if (path[0] == '\\' && path[1] == '\\') {
        prefix = L"\\??\\UNC";
        ++path;  // the UNC form keeps one of the two backslashes
    }
    int used = lstrlenW(prefix);
    // When the prefix alone fills the buffer, no room is left for the path.
    if (used >= size) return 0;
    lstrcpyW(out, prefix);
    int converted = MultiByteToWideChar(CP_ACP, MB_ERR_INVALID_CHARS, path, -1, out + used, size - used);
    // With -1 as the length, the count includes the terminator, so one is taken off. For "C:\a": 4
    // prefix + 5 converted - 1 = 8.
    return converted > 0 ? used + converted - 1 : 0;
}

}  // namespace

int ProcessIsElevated()
{
    HANDLE token = nullptr;
    // A token that cannot be opened or queried counts as not elevated.
    if (!OpenProcessToken(GetCurrentProcess(), TOKEN_QUERY, &token)) return 0;
    TOKEN_ELEVATION elevation = {};
    DWORD size = 0;
    BOOL known = GetTokenInformation(token, TokenElevation, &elevation, sizeof elevation, &size);
    CloseHandle(token);
    return known && elevation.TokenIsElevated != 0;
}

HANDLE MakeHeldFolder(const char* path, int adminsOnly)
{
    wchar_t name[MAX_PATH + 16];
    int length = NativeName(path, name, sizeof name / sizeof name[0]);
    if (length == 0) {
        // A path that fails to convert is reported as too long too.
        SetLastError(ERROR_FILENAME_EXCED_RANGE);
        return nullptr;
    }
    PSECURITY_DESCRIPTOR descriptor = nullptr;
    if (adminsOnly && !ConvertStringSecurityDescriptorToSecurityDescriptorA(ADMINS_ONLY_FOLDER, SDDL_REVISION_1,
                                                                            &descriptor, nullptr)) {
        return nullptr;
    }
    UNICODE_STRING objectName;
    objectName.Buffer = name;
    // UNICODE_STRING lengths are in bytes and exclude the terminator.
    objectName.Length = static_cast<USHORT>(length * sizeof(wchar_t));
    objectName.MaximumLength = objectName.Length;
    OBJECT_ATTRIBUTES attributes = {};
    attributes.Length = sizeof attributes;
    attributes.ObjectName = &objectName;
    attributes.Attributes = OBJ_CASE_INSENSITIVE;
    attributes.SecurityDescriptor = descriptor;

    HANDLE folder = nullptr;
    IO_STATUS_BLOCK status = {};
    // FILE_CREATE fails when the name already exists, so an existing folder is never opened. The
    // handle that is returned keeps the folder open.
    NTSTATUS result = NtCreateFile(&folder, FILE_LIST_DIRECTORY | FILE_READ_ATTRIBUTES | SYNCHRONIZE, &attributes,
                                   &status, nullptr, FILE_ATTRIBUTE_NORMAL, FILE_SHARE_READ | FILE_SHARE_WRITE,
                                   FILE_CREATE, FILE_DIRECTORY_FILE | FILE_SYNCHRONOUS_IO_NONALERT, nullptr, 0);
    // The descriptor is freed whether the create succeeded or not.
    if (descriptor != nullptr) LocalFree(descriptor);
    if (!NT_SUCCESS(result)) {
        SetLastError(RtlNtStatusToDosError(result));
        return nullptr;
    }
    return folder;
}

void ReleaseHeldFolder(HANDLE hold)
{
    // Accepts the null that MakeHeldFolder returns on failure.
    if (hold != nullptr) CloseHandle(hold);
}
