// The second stage of an unpack: the staged files decompressed into the install
// folder, folder by folder, with each failure sorted into an outcome.
#include "pack/staging_expansion.h"

#include <stdio.h>

#include "decoder/decoder.h"
#include "platform/platform.h"
#include "platform/streams.h"

namespace {

// Why a staged file did not decode, as an outcome of the unpack.
ExtractOutcome OutcomeOfDecodeFailure(const char* destination, const DecodeFailure& failure)
{
    switch (failure.kind) {
    case DECODE_SOURCE_NOT_OPENED: return EXTRACT_FILE_ERROR;
    case DECODE_DESTINATION_NOT_CREATED: return OutcomeOfFailedCreate(destination, failure.systemError);
    // The partial destination is gone again, so the disk has the room it had
    // before: a file longer than that did not fit.
    case DECODE_WRITE_FAILED: return OutcomeOfFailedWrite(destination, failure.systemError, failure.uncompressedSize);
    default: return EXTRACT_PACK_DAMAGED;
    }
}

// Decompresses one staged file. A last string that carries the output past
// its length field makes a file other than the one stored: it goes as well.
ExtractOutcome ExpandFile(const char* source, const char* destination, const ExtractReport* report)
{
    // Made only where nothing stands: a row that reaches an existing file,
    // by a duplicate name or one Windows takes for another, is never written
    // over it.
    if (!DecompressFile(source, destination, CreateNewFile)) {
        if (report != nullptr && report->decodeFailed != nullptr) {
            report->decodeFailed(report->context, destination, &lastDecodeFailure);
        }
        return OutcomeOfDecodeFailure(destination, lastDecodeFailure);
    }
    if (decoderState.produced != lastDecodeFailure.uncompressedSize) {
        remove(destination);
        char text[120];
        snprintf(text, sizeof text, "decodes to %llu bytes although its length field says %lu, so it is not installed",
                 static_cast<unsigned long long>(decoderState.produced),
                 static_cast<unsigned long>(lastDecodeFailure.uncompressedSize));
        TellProblem(report, destination, text);
        return EXTRACT_PACK_DAMAGED;
    }
    return EXTRACT_COMPLETE;
}

}  // namespace

ExtractOutcome ExpandStagingTree(const char* sourceFolder, const char* destinationFolder, const ExtractReport* report)
{
    char pattern[PATH_BUFFER_SIZE + 8];
    if (!FormatPath(pattern, sizeof pattern, "%s%c*.*", sourceFolder, PATH_SEPARATOR)) return EXTRACT_PATH_TOO_LONG;

    WIN32_FIND_DATAA entry;
    HANDLE listing = FindFirstFileA(pattern, &entry);
    if (listing == INVALID_HANDLE_VALUE || listing == nullptr) return EXTRACT_FILE_ERROR;

    ExtractOutcome outcome = EXTRACT_COMPLETE;
    do {
        if (lstrcmpA(".", entry.cFileName) == 0 || lstrcmpA("..", entry.cFileName) == 0) continue;
        if ((entry.dwFileAttributes & FILE_ATTRIBUTE_REPARSE_POINT) != 0) continue;
        char destinationChild[PATH_BUFFER_SIZE];
        char sourceChild[PATH_BUFFER_SIZE];
        if (!FormatPath(destinationChild, MAX_PATH, "%s%c%s", destinationFolder, PATH_SEPARATOR, entry.cFileName) ||
            !FormatPath(sourceChild, MAX_PATH, "%s%c%s", sourceFolder, PATH_SEPARATOR, entry.cFileName)) {
            TellProblem(report, entry.cFileName, "path in the install folder would not fit in 260 bytes");
            NoteOutcome(&outcome, EXTRACT_PATH_TOO_LONG);
            continue;
        }
        ExtractOutcome made = EXTRACT_COMPLETE;
        if ((entry.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY) != 0) {
            made = MakeUnpackFolder(destinationChild);
            if (made != EXTRACT_COMPLETE) {
                TellProblem(report, destinationChild, "folder cannot be made in the install folder");
            } else {
                made = ExpandStagingTree(sourceChild, destinationChild, report);
            }
        } else {
            made = ExpandFile(sourceChild, destinationChild, report);
        }
        NoteOutcome(&outcome, made);
    } while (FindNextFileA(listing, &entry));

    FindClose(listing);
    return outcome;
}
