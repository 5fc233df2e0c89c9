// Reading a pack: its tables, the staging of its stored entries, and the
// unpack through the staging folder.
#include "pack/pack_reader.h"

#include "format/little_endian.h"
#include "launcher/temp_folders.h"
#include "pack/staging_expansion.h"
#include "platform/code_pages.h"
#include "platform/platform.h"
#include "platform/streams.h"

#include <errno.h>
#include <stdlib.h>
#include <string.h>

namespace {

const size_t COPY_BLOCK = 4096;

int ReadUint32(FILE* stream, uint32_t* value)
{
    unsigned char bytes[UINT32_FIELD_BYTES];
    if (fread(bytes, 1, UINT32_FIELD_BYTES, stream) != UINT32_FIELD_BYTES) return 0;
    *value = ReadUint32LE(bytes);
    return 1;
}

// Joins the staging folder and a stored name into a platform path of at most
// MAX_PATH bytes with its terminator. Returns 0 when it does not fit.
int JoinStagedPath(char* out, const char* stagingFolder, const char* name)
{
    if (!FormatPath(out, MAX_PATH, "%s%s", stagingFolder, name)) return 0;
    MapStoredSeparators(out + strlen(stagingFolder));
    return 1;
}

// The row's staged path when the row may be unpacked; otherwise reports why
// and gives the cause.
ExtractOutcome StagedPathOfRow(char* out, const char* stagingFolder, const PackEntry* row, const ExtractReport* report)
{
    // A NUL byte would cut the name short: what is made must be what is stored.
    const char* problem = strlen(row->name) != static_cast<size_t>(row->nameLength) ? "has a NUL byte in its name"
                                                                                    : PackNameProblem(row->name);
    if (problem != nullptr) {
        TellRowProblem(report, row, problem);
        return EXTRACT_PACK_DAMAGED;
    }
    if (!JoinStagedPath(out, stagingFolder, row->name)) {
        TellRowProblem(report, row, "staged path would not fit in 260 bytes");
        return EXTRACT_PATH_TOO_LONG;
    }
    return EXTRACT_COMPLETE;
}

}  // namespace

void TellProblem(const ExtractReport* report, const char* subject, const char* description)
{
    if (report != nullptr && report->problem != nullptr) report->problem(report->context, subject, description);
}

void TellRowProblem(const ExtractReport* report, const PackEntry* row, const char* description)
{
    if (report != nullptr && report->rowProblem != nullptr) {
        report->rowProblem(report->context, row, description);
    } else {
        TellProblem(report, row->name, description);
    }
}

PackEntryList::PackEntryList() : head(nullptr), tail(nullptr), count(0) {}

PackEntryList::~PackEntryList()
{
    PackEntry* record = head;
    while (record != nullptr) {
        PackEntry* following = record->next;
        free(record);
        record = following;
    }
}

void PackEntryList::Append(PackEntry* record)
{
    if (head == nullptr) {
        head = record;
        tail = record;
    } else {
        tail->next = record;
        tail = record;
    }
    ++count;
}

int ReadPackTable(FILE* pack, int64_t packEnd, PackEntryList* list, const char** problem)
{
    const char* ignored = nullptr;
    if (problem == nullptr) problem = &ignored;

    uint32_t rawCount = 0;
    if (!ReadUint32(pack, &rawCount)) {
        *problem = "the pack ends inside a table count";
        return 0;
    }
    int32_t count = static_cast<int32_t>(rawCount);
    int64_t position = StreamPosition(pack);
    if (count > 0 && (position < 0 || (packEnd - position) / PACK_ROW_FIXED_BYTES < count)) {
        *problem = "the table counts more rows than the pack holds";
        return 0;
    }
    for (int32_t i = 0; i < count; ++i) {
        uint32_t rawLength = 0;
        if (!ReadUint32(pack, &rawLength)) {
            *problem = "the pack ends inside a row";
            return 0;
        }
        int32_t length = static_cast<int32_t>(rawLength);
        if (length < 0 || length > MAX_NAME_LENGTH) {
            *problem = "a row's name length is outside 0 to 259";
            return 0;
        }
        PackEntry* record = static_cast<PackEntry*>(malloc(sizeof(PackEntry)));
        if (record == nullptr) {
            *problem = "out of memory for the tables";
            return 0;
        }
        record->next = nullptr;
        size_t nameLength = static_cast<size_t>(length);
        bool complete = fread(record->name, 1, nameLength, pack) == nameLength;
        record->name[nameLength] = '\0';
        record->nameLength = length;
        complete = complete && ReadUint32(pack, &record->offset) && ReadUint32(pack, &record->size);
        if (!complete) {
            free(record);
            *problem = "the pack ends inside a row";
            return 0;
        }
        list->Append(record);
    }
    return 1;
}

ExtractOutcome CopyStoredEntry(const char* stagedPath, FILE* pack, int64_t position, uint32_t size)
{
    FILE* staged = CreateNewFile(stagedPath);
    if (staged == nullptr) return OutcomeOfFailedCreate(stagedPath, errno);
    ExtractOutcome outcome = EXTRACT_COMPLETE;
    if (SeekStream(pack, position) != 0) outcome = EXTRACT_PACK_DAMAGED;
    unsigned char buffer[COPY_BLOCK];
    uint32_t left = size;
    while (outcome == EXTRACT_COMPLETE && left > 0) {
        size_t want = left < COPY_BLOCK ? left : COPY_BLOCK;
        if (fread(buffer, 1, want, pack) != want) {
            outcome = EXTRACT_PACK_DAMAGED;
        } else if (fwrite(buffer, 1, want, staged) != want) {
            outcome = OutcomeOfFailedWrite(stagedPath, errno, left);
        }
        left -= static_cast<uint32_t>(want);
    }
    if (fclose(staged) != 0) NoteOutcome(&outcome, OutcomeOfFailedWrite(stagedPath, errno, 0));
    // Only a whole entry may reach the expansion.
    if (outcome != EXTRACT_COMPLETE) remove(stagedPath);
    return outcome;
}

namespace {

const char* DescribeStaging(ExtractOutcome outcome)
{
    switch (outcome) {
    case EXTRACT_DISK_FULL: return "cannot be staged: the disk is full";
    case EXTRACT_PACK_DAMAGED:
        return "cannot be staged: an earlier row made that name (or one Windows takes for it), its folder is "
               "missing, or the pack ends inside it";
    default: return "cannot be staged: writing the staged file failed";
    }
}

// Stages every row of both tables below stagingFolder, telling report of
// each row that cannot be made. The pack stands in its file from packStart
// to packEnd. Returns the first cause met.
ExtractOutcome StageRows(FILE* pack, int64_t packStart, int64_t packEnd, const PackEntryList& folders,
                         const PackEntryList& files, const char* stagingFolder, const ExtractReport* report)
{
    ExtractOutcome outcome = EXTRACT_COMPLETE;
    int64_t dataStart = StreamPosition(pack);
    char staged[PATH_BUFFER_SIZE];
    for (PackEntry* row = folders.head; row != nullptr; row = row->next) {
        ExtractOutcome made = StagedPathOfRow(staged, stagingFolder, row, report);
        if (made == EXTRACT_COMPLETE) {
            made = MakeUnpackFolder(staged);
            if (made != EXTRACT_COMPLETE) {
                TellRowProblem(
                    report, row,
                    made == EXTRACT_DISK_FULL
                        ? "folder cannot be made: the disk is full"
                        : "folder cannot be made: an earlier row made that name (or one Windows takes for it), or "
                          "its parent folder is not made before it");
            }
        }
        NoteOutcome(&outcome, made);
    }
    for (PackEntry* row = files.head; row != nullptr; row = row->next) {
        int64_t position = dataStart + row->offset;
        if (dataStart < 0 || position - packStart > MAX_ENTRY_POSITION || position + row->size > packEnd) {
            TellRowProblem(report, row, "stored entry lies outside the pack");
            NoteOutcome(&outcome, EXTRACT_PACK_DAMAGED);
            continue;
        }
        ExtractOutcome made = StagedPathOfRow(staged, stagingFolder, row, report);
        if (made == EXTRACT_COMPLETE) {
            made = CopyStoredEntry(staged, pack, position, row->size);
            if (made != EXTRACT_COMPLETE) TellRowProblem(report, row, DescribeStaging(made));
        }
        NoteOutcome(&outcome, made);
    }
    return outcome;
}

void RemoveStaging(const char* stagingFolder, HANDLE hold, const ExtractReport* report)
{
    if (report != nullptr && report->staging != nullptr) report->staging(report->context, stagingFolder, 0);
    RemoveHeldTree(stagingFolder, hold);
}

// Respells the name of every row of both tables from namesCodePage in the
// system's ANSI code page (see ExtractPack). Returns 1 when every name has an
// exact spelling, with each row's name and length replaced; otherwise 0,
// telling report of the first row that has none.
int RespellRowNames(PackEntryList* folders, PackEntryList* files, unsigned namesCodePage, const ExtractReport* report)
{
    if (NamesReadAsTheyAre(namesCodePage)) return 1;
    PackEntryList* tables[] = {folders, files};
    for (PackEntryList* table : tables) {
        for (PackEntry* row = table->head; row != nullptr; row = row->next) {
            char respelt[MAX_NAME_LENGTH + 1];
            const int length = RespellName(namesCodePage, row->name, row->nameLength, respelt, sizeof respelt);
            if (length < 0) {
                TellRowProblem(report, row, "has no exact spelling in this system's code page");
                return 0;
            }
            memcpy(row->name, respelt, static_cast<size_t>(length) + 1);
            row->nameLength = length;
        }
    }
    return 1;
}

// Unpacks the pack at place in its file (open, at any position) through
// stagingFolder, which is made and held by stagingHold; closes the file once
// the unpack is done, and removes the staging folder.
ExtractOutcome ExtractThroughStaging(FILE* pack, PackPlace place, const char* packPath, const char* stagingFolder,
                                     HANDLE stagingHold, const char* installFolder, const ExtractReport* report,
                                     unsigned namesCodePage)
{
    ExtractOutcome outcome = EXTRACT_COMPLETE;
    PackEntryList folders;
    PackEntryList files;
    const char* problem = nullptr;
    int64_t packEnd = place.length < 0 ? StreamLength(pack) : place.start + place.length;
    bool tablesRead = false;
    if (packEnd < 0 || SeekStream(pack, place.start) != 0) {
        TellProblem(report, packPath, "cannot be measured");
        outcome = EXTRACT_PACK_UNREADABLE;
    } else if (!ReadPackTable(pack, packEnd, &folders, &problem) || !ReadPackTable(pack, packEnd, &files, &problem)) {
        // A read that failed (a folder in the pack's place, a bad sector) is
        // a pack that cannot be read, not a damaged one.
        TellProblem(report, packPath, ferror(pack) ? "cannot be read" : problem);
        outcome = ferror(pack) ? EXTRACT_PACK_UNREADABLE : EXTRACT_PACK_DAMAGED;
    } else if (!RespellRowNames(&folders, &files, namesCodePage, report)) {
        outcome = EXTRACT_NAMES_UNSPELLABLE;
    } else {
        tablesRead = true;
        outcome = StageRows(pack, place.start, packEnd, folders, files, stagingFolder, report);
    }
    // The rows staged are expanded even when others failed, so that a
    // tool hears of every row. The pack stays open, and a held pack held,
    // until the unpack is done.
    if (tablesRead) NoteOutcome(&outcome, ExpandStagingTree(stagingFolder, installFolder, report));
    fclose(pack);
    RemoveStaging(stagingFolder, stagingHold, report);
    return outcome;
}

// Makes the staging folder, and tells report of it. Returns its hold, with
// stagingFolder empty when none could be made.
HANDLE MakeReportedStaging(char* stagingFolder, const ExtractReport* report)
{
    stagingFolder[0] = '\0';
    HANDLE stagingHold = MakeStagingFolder(stagingFolder);
    if (stagingFolder[0] == '\0') {
        TellProblem(report, "staging folder", "cannot be made in the temporary folder");
    } else if (report != nullptr && report->staging != nullptr) {
        report->staging(report->context, stagingFolder, 1);
    }
    return stagingHold;
}

}  // namespace

ExtractOutcome ExtractPack(const char* packPath, const char* installFolder, const ExtractReport* report,
                           unsigned namesCodePage)
{
    char stagingFolder[PATH_BUFFER_SIZE];
    // Held from here until it is removed, before this call returns.
    HANDLE stagingHold = MakeReportedStaging(stagingFolder, report);
    if (stagingFolder[0] == '\0') return EXTRACT_NO_TEMP_FOLDER;

    FILE* pack = fopen(packPath, "rb");
    if (pack == nullptr) {
        ExtractOutcome missing = errno == ENOENT ? EXTRACT_PACK_MISSING : EXTRACT_PACK_UNREADABLE;
        RemoveStaging(stagingFolder, stagingHold, report);
        return missing;
    }
    return ExtractThroughStaging(pack, WHOLE_FILE, packPath, stagingFolder, stagingHold, installFolder, report,
                                 namesCodePage);
}

ExtractOutcome ExtractOpenPack(FILE* pack, const char* packPath, const char* installFolder, const ExtractReport* report,
                               unsigned namesCodePage, PackPlace place)
{
    char stagingFolder[PATH_BUFFER_SIZE];
    HANDLE stagingHold = MakeReportedStaging(stagingFolder, report);
    if (stagingFolder[0] == '\0') {
        fclose(pack);
        return EXTRACT_NO_TEMP_FOLDER;
    }
    return ExtractThroughStaging(pack, place, packPath, stagingFolder, stagingHold, installFolder, report,
                                 namesCodePage);
}
