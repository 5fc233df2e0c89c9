// The launcher's failures as the Win32 error codes deployment tools know.
#include "launcher/exit_codes.h"

DWORD ExitCodeOfUnpack(ExtractOutcome outcome)
{
    switch (outcome) {
    case EXTRACT_NO_TEMP_FOLDER: return ERROR_PATH_NOT_FOUND;
    case EXTRACT_PACK_MISSING: return ERROR_FILE_NOT_FOUND;
    case EXTRACT_PACK_UNREADABLE: return ERROR_OPEN_FAILED;
    case EXTRACT_PATH_TOO_LONG: return ERROR_FILENAME_EXCED_RANGE;
    case EXTRACT_DISK_FULL: return ERROR_DISK_FULL;
    case EXTRACT_FILE_ERROR: return ERROR_WRITE_FAULT;
    case EXTRACT_PACK_NOT_VOUCHED: return ERROR_INVALID_DATA;
    case EXTRACT_NAMES_UNSPELLABLE: return ERROR_NO_UNICODE_TRANSLATION;
    case EXTRACT_PACK_DAMAGED:
    case EXTRACT_COMPLETE: break;
    }
    return ERROR_FILE_CORRUPT;
}

DWORD ExitCodeOfFailedStart(DWORD startError)
{
    // The install folder exists and holds the whole pack, so a program or
    // path not found is an installer the pack did not hold. Those two codes
    // already mean a missing pack or temporary folder.
    if (startError == ERROR_SUCCESS || startError == ERROR_FILE_NOT_FOUND || startError == ERROR_PATH_NOT_FOUND) {
        return ERROR_INSTALL_PACKAGE_INVALID;
    }
    return startError;
}
