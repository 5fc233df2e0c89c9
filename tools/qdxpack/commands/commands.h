#pragma once
// The commands of qdxpack: handlers and help texts. Exit codes, options and
// error reports are the whole tool's (qdxpack/common/reports.h).
#include <cstdio>

#include "qdxpack/common/reports.h"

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
// in: NAMES_ASCII when every name is ASCII. The summary line names the pack
// as summaryName when given (ship --single: the setup.exe that carries it).
int CreatePack(const char* dir, const char* pack, bool installerRequired, unsigned* namesCodePage = nullptr,
               const char* summaryName = nullptr);

int RunShip(const char* command, int operandCount, char** operands);
extern const char SHIP_HELP[];

int RunList(const char* command, int operandCount, char** operands);
extern const char LIST_HELP[];

int RunCheck(const char* command, int operandCount, char** operands);
extern const char CHECK_HELP[];

// check on a pack already open, named packPath in messages, standing at
// place in the file (as ReadPackTables takes it: WHOLE_FILE for a Pack.qdx
// read as the launcher reads the pack beside it; null to find it, a Pack.qdx
// or the pack a single setup.exe carries). Closes pack. Returns the exit
// code, as RunCheck does.
struct PackPlace;
int CheckOpenPack(FILE* pack, const char* packPath, const PackPlace* place = nullptr);

int RunExtract(const char* command, int operandCount, char** operands);
extern const char EXTRACT_HELP[];
