// Sorting failed file operations into the outcomes of an unpack.
#include "pack/extract_outcome.h"

#include "platform/platform.h"
#include "platform/streams.h"

ExtractOutcome OutcomeOfFailedCreate(const char* path, int systemError)
{
    return FailedForSpace(path, systemError, 0) ? EXTRACT_DISK_FULL : EXTRACT_PACK_DAMAGED;
}

ExtractOutcome OutcomeOfFailedWrite(const char* path, int systemError, uint64_t bytesWanted)
{
    return FailedForSpace(path, systemError, bytesWanted) ? EXTRACT_DISK_FULL : EXTRACT_FILE_ERROR;
}

ExtractOutcome MakeUnpackFolder(const char* path)
{
    if (CreateDirectoryA(path, nullptr)) return EXTRACT_COMPLETE;
    DWORD error = GetLastError();
    if (error == ERROR_DISK_FULL || error == ERROR_HANDLE_DISK_FULL || FailedForSpace(path, 0, 0)) {
        return EXTRACT_DISK_FULL;
    }
    // A folder that stands already was reached by a second row of that name,
    // or one Windows takes for it: the pack is not unpacked as it says.
    return EXTRACT_PACK_DAMAGED;
}

void NoteOutcome(ExtractOutcome* outcome, ExtractOutcome found)
{
    if (*outcome == EXTRACT_COMPLETE) *outcome = found;
}
