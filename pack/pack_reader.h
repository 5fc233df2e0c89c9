#pragma once
// The pack reader: the folder table, the file table and the stored entries of
// Pack.qdx (pack/pack_format.h), staged into a fresh folder and then expanded
// into the install folder.
#include <stdint.h>
#include <stdio.h>

#include "pack/extract_outcome.h"
#include "pack/pack_format.h"
#include "pack/pack_names.h"

// One table row as read. The name has a terminator right after its L bytes.
struct PackEntry {
    char name[MAX_NAME_LENGTH + 1];
    int32_t nameLength;  // L as stored; more than strlen(name) when the name holds a NUL byte
    uint32_t offset;
    uint32_t size;
    PackEntry* next;
};

// A singly linked list that owns its records, in table order; destroying it
// frees every record. Records come from malloc, so they are freed with free.
class PackEntryList {
public:
    PackEntryList();
    ~PackEntryList();
    PackEntryList(const PackEntryList&) = delete;
    PackEntryList& operator=(const PackEntryList&) = delete;

    // Takes ownership of record (from malloc), whose next is null, at the tail.
    void Append(PackEntry* record);

    PackEntry* head;
    PackEntry* tail;
    int32_t count;
};

struct DecodeFailure;

// Whom ExtractPack tells about rows it could not make, for a tool that shows
// them; the launcher passes none, so it links no message
// text. subject is a row's stored name or a path; either callback may be null.
struct ExtractReport {
    void (*problem)(void* context, const char* subject, const char* description);
    // A staged file that did not decode; its destination has been removed.
    void (*decodeFailed)(void* context, const char* destination, const DecodeFailure* failure);
    void* context;
    // The staging folder, once made (made 1) and just before it goes (made
    // 0), for a tool that removes it when interrupted. May be null.
    void (*staging)(void* context, const char* folder, int made);
    // A problem with one row, given whole: its name may hold a NUL byte,
    // which the name alone would hide. When null, problem hears of the
    // row's name instead.
    void (*rowProblem)(void* context, const PackEntry* row, const char* description) = nullptr;
};

// Tells report (which may be null, or have no problem callback) about subject.
void TellProblem(const ExtractReport* report, const char* subject, const char* description);

// Tells report about a row: through rowProblem when it has one.
void TellRowProblem(const ExtractReport* report, const PackEntry* row, const char* description);

// Where a pack stands in the file it is read from: length bytes from start.
// A pack of its own (Pack.qdx) is the whole file, WHOLE_FILE; setup.exe may
// carry one further in.
struct PackPlace {
    int64_t start;
    int64_t length;  // negative: to the file's end
};
const PackPlace WHOLE_FILE = {0, -1};

// Reads one table (count, then count rows) from pack into list. The count is
// checked against the bytes left in the pack (up to packEnd, its end in the
// file) before anything is allocated.
// Returns 1 when the whole table was read; 0 when the pack ends inside it, a
// name length is outside 0..259, or a record cannot be allocated. On 0,
// *problem (when given) says which; the list keeps the rows read so far.
int ReadPackTable(FILE* pack, int64_t packEnd, PackEntryList* list, const char** problem);

// Unpacks the pack at packPath into installFolder (an existing folder, no
// trailing separator) through a staging folder of its own, which it deletes
// again. Returns EXTRACT_COMPLETE only when every row of both tables was made
// (see extract_outcome.h); otherwise the first cause met. When the pack
// cannot be opened, its tables are damaged or no staging folder could be
// made, nothing is staged or unpacked. Otherwise every row is still tried, so
// that a tool hears of each one that fails; a row that fails leaves no file.
//
// namesCodePage is the code page the pack's names are spelt in (0: none
// known, the names are used as they are). When the system reads names in
// another, every name is first respelt in the system's ANSI code page; if
// any has no exact spelling there, nothing is staged or unpacked and the
// outcome is EXTRACT_NAMES_UNSPELLABLE.
ExtractOutcome ExtractPack(const char* packPath, const char* installFolder, const ExtractReport* report = nullptr,
                           unsigned namesCodePage = 0);

// As ExtractPack, from the pack that stands at place in the file already
// open as pack (at any position), named packPath in reports. Stored entries
// are found from the pack's own start, and none may reach past its end.
// Keeps the file open until the unpack is done, and closes it before it
// returns.
ExtractOutcome ExtractOpenPack(FILE* pack, const char* packPath, const char* installFolder,
                               const ExtractReport* report = nullptr, unsigned namesCodePage = 0,
                               PackPlace place = WHOLE_FILE);

// Copies size bytes at position of pack to a new file at stagedPath, through
// one 4096-byte buffer. Returns EXTRACT_COMPLETE once all of them are written
// and the file is closed. If the staged file cannot be made the pack is not
// touched. If the pack holds fewer bytes there (EXTRACT_PACK_DAMAGED) or a
// write or the close fails, the staged file is removed again.
ExtractOutcome CopyStoredEntry(const char* stagedPath, FILE* pack, int64_t position, uint32_t size);
