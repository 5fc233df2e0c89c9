#pragma once
// The outcomes of an unpack, and the helpers that sort failed file operations
// into them and keep the first cause.
#include <stdint.h>

// What one unpack came to. An unpack is complete when every row of both
// tables was made: every folder created, every stored entry copied in full,
// every staged file decoded to exactly its stated length, and every file
// written and closed without error. Anything less is one of the other
// outcomes; ExtractPack names the first cause it met.

enum ExtractOutcome {
    EXTRACT_COMPLETE = 0,
    EXTRACT_NO_TEMP_FOLDER,    // no staging folder could be made in the temporary folder
    EXTRACT_PACK_MISSING,      // nothing exists at the pack's path
    EXTRACT_PACK_UNREADABLE,   // the pack is there but cannot be opened or measured
    EXTRACT_PACK_DAMAGED,      // tables cut short or out of range, a refused name, a
                               // folder before its parent or a file without its folder,
                               // an entry outside the pack, an entry that does not
                               // decode to exactly its length field
    EXTRACT_PATH_TOO_LONG,     // a staged or installed path would not fit in 260 bytes
    EXTRACT_DISK_FULL,         // a create, write, flush or close met a full disk
    EXTRACT_FILE_ERROR,        // a write, flush or close failed for another reason
    EXTRACT_PACK_NOT_VOUCHED,  // the pack is not the one the launcher's digest slot
                               // vouches for; nothing was staged or unpacked
    EXTRACT_NAMES_UNSPELLABLE  // a name of the pack's code page has no exact spelling
                               // in the system's; nothing was staged or unpacked
};

// The outcome of a file at path that could not be created, from the
// system's errno: a full disk, or else a row the pack's own layout keeps from
// being made (its folder missing, a folder of the same name).
ExtractOutcome OutcomeOfFailedCreate(const char* path, int systemError);

// The outcome of a write, flush or close of the file at path that failed
// with bytesWanted still to write, from errno: a full disk, or else a file
// error.
ExtractOutcome OutcomeOfFailedWrite(const char* path, int systemError, uint64_t bytesWanted);

// Creates one folder of the unpack (its parent exists when the pack is
// sound). A folder of that name already there was made by an earlier row of
// that name, or one Windows takes for it: the pack's layout, as anything
// else but a full disk.
ExtractOutcome MakeUnpackFolder(const char* path);

// Keeps the first cause: *outcome becomes found only while it is complete.
void NoteOutcome(ExtractOutcome* outcome, ExtractOutcome found);
