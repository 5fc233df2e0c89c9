#pragma once
// Where a command writes its result, so that no file is ever lost: a file
// OUT is written as a part file of our own beside it and renamed over it
// only when complete; an older OUT stays as it was when the run fails or is
// interrupted. Standard output ("-"), a device or a FIFO is written straight,
// and never removed or replaced.
#include <cstdio>
#include <string>

#include "safe_files.h"

struct Output {
    std::string named;  // OUT as given
    std::string part;   // our part file beside OUT; empty when written straight
    FILE* stream;
    bool straight;
};

// Which OUT a command takes.
enum OutputKinds {
    OUTPUT_FILES_ONLY,  // a regular file or none: packs
    OUTPUT_STREAMS_TOO  // also "-", a device or a FIFO
};

// Opens OUT for writing. Refused, with a message naming OUT and the reason:
// a folder, a link (name the file it leads to), a read-only file, the same
// file as input (when given), standard output on a terminal, and with
// OUTPUT_FILES_ONLY anything but a regular file. Returns false then.
bool OpenOutput(const char* named, OutputKinds kinds, const FileFacts* input, Output* out);

// Completes OUT: flushed to the disk and renamed over OUT. Reports and
// returns false on failure, leaving OUT as it was.
bool FinishOutput(Output* out);

// Gives up: the part file goes, OUT (or the stream) is left as it is.
void AbandonOutput(Output* out);
