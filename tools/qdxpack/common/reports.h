#pragma once
// What every part of qdxpack shares: the exit codes, the options of the
// command line, the error reports on stderr and the progress line they
// clear first.
#include <string>
#include <vector>

#include "encoder/encoder.h"

// Exit codes of every command.
const int EXIT_SUCCEEDED = 0;
const int EXIT_FAILED = 1;  // the work itself failed: a file could not be read, written or decoded
const int EXIT_USAGE = 2;   // the command line was wrong

// The options of the command line, as the commands read them. Each option
// is taken only by the commands it names in the option table (main.cpp).
struct Options {
    ParseMode parse;                    // --fast: greedy, quicker; --best: smaller, slower
    bool quiet;                         // -q: no progress and no summary line
    bool json;                          // --json: list for scripts
    bool force;                         // --force: into a folder that holds something
    int codePage;                       // --codepage N: names in that Windows code page; 0 for none
    std::vector<std::string> excludes;  // --exclude PATTERN, repeatable
    std::string splash;                 // --splash PICTURE.bmp
    std::string launcher;               // --launcher setup.exe
    int jobs = 0;                       // -j N: files compressed at once; 0 for one per processor
    bool single = false;                // --single: ship one setup.exe that carries its pack and picture
};
extern Options options;

// "qdxpack: FILE: problem" on stderr.
void ReportFileError(const char* file, const char* problem);

// "qdxpack COMMAND: problem" and a pointer to the help on stderr; returns
// EXIT_USAGE for the handler to pass on.
int ReportUsageError(const char* command, const char* problem);

// Checks the operand count; reports a usage error when it is not `expected`.
bool HasOperands(const char* command, int operandCount, int expected);

// Clears a progress line shown now, so that a message starts on a line of
// its own.
void ClearProgressLine();

// The progress line (commands/pack_tool.h) has drawn on stderr's line.
void NoteProgressLineShown();
