#pragma once
// Where a command writes its result, so that no file is ever lost: a file
// OUT is written as a part file of our own beside it and renamed over it
// only when complete; an older OUT stays as it was when the run fails or is
// interrupted. Standard output ("-"), a device or a FIFO is written straight,
// and never removed or replaced. Several files that stand together (ship's
// launcher folder) are published as one batch: all of them or none.
#include <cstdio>
#include <string>

#include "qdxpack/files/safe_files.h"

struct Output {
    std::string named;  // OUT as given
    std::string part;   // our part file beside OUT; empty when written straight
    FILE* stream;
    bool straight;
    FileFacts written;  // the part file as made, told from its open stream
};

// Which OUT a command takes.
enum OutputKinds {
    OUTPUT_FILES_ONLY,   // a regular file or none: packs
    OUTPUT_STREAMS_TOO,  // also "-" (never a terminal), a device or a FIFO: compressed data
    OUTPUT_TERMINAL_TOO  // the same, and "-" on a terminal too: the user's own data, decoded
};

// Whether OUT may be written: refused, with a message naming OUT and the
// reason, when it cannot be looked at, is a link (name the file it leads
// to), a folder, the same file as input (when given) or read-only, and with
// OUTPUT_FILES_ONLY anything but a regular file. Nothing is opened or made.
bool OutputReplaceable(const char* named, OutputKinds kinds, const FileFacts* input);

// Opens OUT for writing. Refused as OutputReplaceable refuses, and standard
// output on a terminal unless kinds is OUTPUT_TERMINAL_TOO. Returns false
// then.
bool OpenOutput(const char* named, OutputKinds kinds, const FileFacts* input, Output* out);

// Completes OUT: flushed to the disk and renamed over OUT; while a batch is
// open, flushed to the disk and kept open as a part file until PublishBatch.
// Reports and returns false on failure, leaving OUT as it was. The file
// renamed must be the one this run made, before and after the rename (told
// by identity from its open stream): a part file that another program
// replaced is an error, and is never passed off as OUT.
bool FinishOutput(Output* out);

// Gives up: the part file goes, OUT (or the stream) is left as it is.
void AbandonOutput(Output* out);

// From here on, each file output that FinishOutput completes waits for
// PublishBatch. One batch at a time.
void BeginBatch();

// The stream of the part file that will become OUT when the batch is
// published, still open; null when OUT is not in the batch. Reading it (from
// its start) shows the bytes this run wrote, whatever another program does
// to the part file's name meanwhile.
FILE* PendingStreamOf(const std::string& named);

// Takes OUT out of the open batch: its part file goes, OUT stays as it is.
// For a file that a run needs only until the batch is published.
void DropPending(const std::string& named);

// Renames every file of the batch over its OUT, interrupts held meanwhile.
// When one cannot be renamed, or what stands at OUT afterwards is not the
// file this run made, those already renamed are put back: every OUT is then
// as it was, and the message names the one that failed. The batch
// is closed either way; false on failure.
bool PublishBatch();

// Closes the batch without publishing: its part files go, every OUT stays.
void AbandonBatch();
