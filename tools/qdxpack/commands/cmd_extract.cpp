// qdxpack extract PACK DIR: unpacks exactly as the launcher does.
#include <cerrno>
#include <cstring>
#include <filesystem>
#include <string>

#include "qdxpack/names/code_page.h"
#include "qdxpack/commands/commands.h"
#include "decoder/decoder.h"
#include "qdxpack/files/folder_moves.h"
#include "qdxpack/commands/pack_tool.h"
#include "platform/platform.h"
#include "qdxpack/files/safe_files.h"

const char EXTRACT_HELP[] =
    "Unpacks PACK into DIR with the launcher's own reader, through a staging\n"
    "folder in the temporary folder, so DIR holds exactly what the launcher\n"
    "would install. DIR must not exist or must be empty; it is made only once\n"
    "the pack's tables have been read. With --force DIR may hold files: each\n"
    "file of the pack replaces one there as a whole, and a link in DIR is never\n"
    "written through. Files are unpacked into a folder of their own beside DIR\n"
    "and moved in only when complete, so no file cut short ever stands under\n"
    "its name, also when the run is interrupted. Rows the launcher skips and\n"
    "entries that do not decode are reported, and then the exit code is 1.\n"
    "--codepage N writes and shows the names as UTF-8 from that Windows code\n"
    "page.\n";

namespace {

struct ExtractProblems {
    const char* packPath;
    int count;
    std::string reach;    // the held part folder's path as the unpack was given it
    std::string shownAs;  // the part folder's own path, shown in its place
};

// path as the user knows it: the held folder's path given back its name.
std::string Shown(const ExtractProblems& problems, const char* path)
{
    const std::string text = path;
    if (problems.reach.empty() || text.compare(0, problems.reach.size(), problems.reach) != 0) return text;
    return problems.shownAs + text.substr(problems.reach.size());
}

// A row is shown with its whole stored length.
void ReportRowProblem(void* context, const PackEntry* row, const char* description)
{
    ExtractProblems* problems = static_cast<ExtractProblems*>(context);
    ClearProgressLine();
    fprintf(stderr, "qdxpack: %s: %s\n", ShowStored(*row).c_str(), ShowName(description).c_str());
    ++problems->count;
}

// Other subjects are the pack's own path, a name of this system, or paths
// the unpack made from stored names.
void ReportProblem(void* context, const char* subject, const char* description)
{
    ExtractProblems* problems = static_cast<ExtractProblems*>(context);
    const bool packItself = strcmp(subject, problems->packPath) == 0;
    const std::string shown = Shown(*problems, subject);
    ReportFileError(packItself ? subject : ShowStored(shown.c_str(), shown.size()).c_str(), description);
    ++problems->count;
}

void ReportDecodeFailure(void* context, const char* destination, const DecodeFailure* failure)
{
    std::string text;
    if (failure->kind == DECODE_DESTINATION_NOT_CREATED && failure->systemError == EEXIST) {
        text =
            "stands already, made by another row of the same name or one Windows takes for it; it is not "
            "written over";
    } else if (failure->kind == DECODE_DESTINATION_NOT_CREATED || failure->kind == DECODE_WRITE_FAILED) {
        text = "cannot be written: " + SystemWords(failure->systemError);
    } else {
        char description[200];
        FormatDecodeFailure(failure, description, sizeof description);
        text = std::string("does not decode, so it is not installed: ") + description;
    }
    ExtractProblems* problems = static_cast<ExtractProblems*>(context);
    ReportFileError(Shown(*problems, destination).c_str(), text.c_str());
    ++problems->count;
}

// The staging folder goes with an interrupt too.
void TrackStaging(void*, const char* folder, int made)
{
    if (made) {
        RemoveOnInterrupt(folder, true);
    } else {
        KeepAfterInterrupt(folder);
    }
}

}  // namespace

int RunExtract(const char* command, int operandCount, char** operands)
{
    if (!HasOperands(command, operandCount, 2)) return EXIT_USAGE;
    const char* packPath = operands[0];
    std::string dir = FolderOperand(operands[1]);

    // The tables first: nothing is made for a file that is no pack.
    PackPlace place = WHOLE_FILE;
    {
        PackTables tables;
        FILE* pack = OpenPackTables(packPath, &tables);
        if (pack == nullptr) return EXIT_FAILED;
        fclose(pack);
        place = tables.place;
        // Here names are UTF-8: bytes of a code page make names no one can read.
        bool ascii = true;
        for (const PackEntryList* table : {&tables.folders, &tables.files}) {
            for (const PackEntry* row = table->head; row != nullptr; row = row->next) {
                for (int32_t i = 0; i < row->nameLength; ++i) ascii = ascii && (row->name[i] & 0x80) == 0;
            }
        }
        if (!ascii && options.codePage == 0 && FileNamesAreUtf8() && !options.quiet) {
            fprintf(stderr,
                    "qdxpack: warning: %s has names with letters outside ASCII; without --codepage they are written "
                    "as their stored bytes, which this system does not read as letters (give the code page the "
                    "pack was made for, for example --codepage 1252)\n",
                    ShowName(packPath).c_str());
        }
    }
    bool exists = false;
    if (!OutputFolderUsable(dir, &exists) || (!exists && !MakeOutputFolder(dir))) return EXIT_FAILED;
    // An interrupt removes a folder this run made while it is still empty.
    if (!exists) RemoveOnInterruptIfEmpty(dir);

    std::string unpacked;
    std::string problem;
    if (!CreatePartFolder(dir + PATH_SEPARATOR + "unpacking", &unpacked, &problem)) {
        ReportFileError(dir.c_str(), problem.c_str());
        return EXIT_FAILED;
    }
    if (!RemoveOnInterrupt(unpacked, true)) {
        std::error_code ignored;
        std::filesystem::remove_all(unpacked, ignored);
        ReportFileError(dir.c_str(), "cannot be written: its staging folder cannot be removed on an interrupt");
        return EXIT_FAILED;
    }
    // The unpack goes into the part folder through a hold on it, so that a
    // link another program puts at its name meanwhile is never written through.
    HeldFolder held;
    ExtractProblems problems = {packPath, 0, "", ""};
    ExtractOutcome outcome = EXTRACT_FILE_ERROR;
    if (!held.Hold(unpacked, &problem)) {
        ReportFileError(unpacked.c_str(), problem.c_str());
        ++problems.count;
    } else {
        problems.reach = held.reach();
        problems.shownAs = unpacked;
        ExtractReport report = {ReportProblem, ReportDecodeFailure, &problems, TrackStaging, ReportRowProblem};
        Progress progress("extract", 0, 0);
        progress.Follow();
        // Where names are spelt in the system's ANSI code page (Windows), the
        // launcher's reader respells them from --codepage as the launcher does.
        // The pack at the place its tables were found above.
        FILE* pack = fopen(packPath, "rb");
        outcome = pack == nullptr
                      ? EXTRACT_PACK_UNREADABLE
                      : ExtractOpenPack(pack, packPath, held.reach().c_str(), &report,
                                        FileNamesAreUtf8() ? 0 : static_cast<unsigned>(options.codePage), place);
        progress.Finish();
        if (outcome != EXTRACT_COMPLETE && problems.count == 0) ReportProblem(&problems, packPath, "cannot be read");
        held.Release();
        const bool converting = options.codePage != 0 && FileNamesAreUtf8();
        problems.count += MoveTreeInto(unpacked, dir, converting ? options.codePage : 0);
    }
    // What is left there (entries refused in DIR) goes; links in it are removed, never followed.
    std::error_code ignored;
    std::filesystem::remove_all(unpacked, ignored);
    KeepAfterInterrupt(unpacked);
    KeepAfterInterrupt(dir);
    if (problems.count > 0) {
        fprintf(stderr, "qdxpack: %s: %d %s skipped or failed\n", ShowName(packPath).c_str(), problems.count,
                problems.count == 1 ? "entry" : "entries");
        // A folder this run made and could put nothing into goes again.
        if (!exists) std::filesystem::remove(dir, ignored);
        return EXIT_FAILED;
    }
    if (!options.quiet) fprintf(stderr, "%s: unpacked from %s\n", ShowName(dir).c_str(), ShowName(packPath).c_str());
    return EXIT_SUCCEEDED;
}
