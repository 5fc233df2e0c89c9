#pragma once
// The commands of qdxpack: exit codes, handlers and help texts, the options of
// the command line, and the error reports they share.
#include <cstdio>

// Exit codes of every command.
const int EXIT_SUCCEEDED = 0;
const int EXIT_FAILED = 1;  // the work itself failed: a file could not be read, written or decoded
const int EXIT_USAGE = 2;   // the command line was wrong

// A handler gets the operands after the command name (options already taken
// out) and returns the exit code. It reports its own errors on stderr.
typedef int (*CommandHandler)(const char* command, int operandCount, char** operands);

struct Command {
    const char* name;
    const char* arguments;  // operand synopsis, e.g. "IN OUT"
    const char* summary;    // one line for the command list
    CommandHandler handler;
    const char* help;  // the text after the synopsis in "qdxpack help NAME"
};

int RunCompress(const char* command, int operandCount, char** operands);
extern const char COMPRESS_HELP[];

int RunDecompress(const char* command, int operandCount, char** operands);
extern const char DECOMPRESS_HELP[];

int RunCreate(const char* command, int operandCount, char** operands);
extern const char CREATE_HELP[];

// Packs the folder tree dir into pack (create, and the first step of ship).
// With installerRequired a tree without Installer.exe at its top is refused.
// *namesCodePage (when given) receives the code page the names are spelt
// in: NAMES_ASCII when every name is ASCII.
int CreatePack(const char* dir, const char* pack, bool installerRequired, unsigned* namesCodePage = nullptr);

int RunShip(const char* command, int operandCount, char** operands);
extern const char SHIP_HELP[];

int RunList(const char* command, int operandCount, char** operands);
extern const char LIST_HELP[];

int RunCheck(const char* command, int operandCount, char** operands);
extern const char CHECK_HELP[];

// check on a pack already open (at its start), named packPath in messages.
// Closes pack. Returns the exit code, as RunCheck does.
int CheckOpenPack(FILE* pack, const char* packPath);

int RunExtract(const char* command, int operandCount, char** operands);
extern const char EXTRACT_HELP[];

#include <string>
#include <vector>

#include "encoder/encoder.h"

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
