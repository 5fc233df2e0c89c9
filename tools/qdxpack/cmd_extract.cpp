// qdxpack extract PACK DIR: unpacks exactly as the launcher does.
#include <cerrno>
#include <cstring>
#include <filesystem>
#include <string>

#include "code_page.h"
#include "commands.h"
#include "decoder/decoder.h"
#include "pack_tool.h"
#include "platform/platform.h"
#include "safe_files.h"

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
};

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
    ReportFileError(packItself ? subject : ShowStored(subject, strlen(subject)).c_str(), description);
    ++problems->count;
}

void ReportDecodeFailure(void* context, const char* destination, const DecodeFailure* failure)
{
    std::string text;
    if (failure->kind == DECODE_DESTINATION_NOT_CREATED || failure->kind == DECODE_WRITE_FAILED) {
        text = "cannot be written: " + SystemWords(failure->systemError);
    } else {
        char description[200];
        FormatDecodeFailure(failure, description, sizeof description);
        text = std::string("does not decode, so it is not installed: ") + description;
    }
    ExtractProblems* problems = static_cast<ExtractProblems*>(context);
    ReportFileError(destination, text.c_str());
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

// Moves everything unpacked into from over into to, file by file: a file
// replaces one there in a single rename; a folder there is merged into, a
// new one moved whole, or made and filled when its names are converted; a
// link there, or anything else in the way, is left as it is and reported.
int MoveInto(const std::string& from, const std::string& to)
{
    int refused = 0;
    WIN32_FIND_DATAA entry;
    HANDLE listing = FindFirstFileA((from + PATH_SEPARATOR + "*.*").c_str(), &entry);
    if (listing == INVALID_HANDLE_VALUE || listing == nullptr) return 0;
    do {
        std::string name = entry.cFileName;
        if (name == "." || name == "..") continue;
        std::string source = from + PATH_SEPARATOR + name;
        // With --codepage the names are written as this system spells them.
        bool converting = options.codePage != 0 && FileNamesAreUtf8();
        std::string spelt = name;
        if (converting && !CodePageToUtf8(options.codePage, name, &spelt)) spelt = name;
        std::string target = to + PATH_SEPARATOR + spelt;
        FileFacts there = LookAt(target.c_str(), false);
        bool folder = (entry.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY) != 0;
        std::string problem;
        if (there.kind == KIND_LINK) {
            ReportFileError(target.c_str(), "is a link; nothing is written through it");
            ++refused;
        } else if (folder && there.kind == KIND_FOLDER) {
            refused += MoveInto(source, target);
        } else if (folder && there.kind == KIND_MISSING && converting) {
            // Moved whole, the folder would keep the code page's bytes in
            // every name below it.
            std::error_code error;
            if (std::filesystem::create_directory(target, error)) {
                refused += MoveInto(source, target);
            } else {
                ReportFileError(target.c_str(), ("cannot be made as a folder: " + error.message()).c_str());
                ++refused;
            }
        } else if (there.kind == KIND_FOLDER || there.kind == KIND_STREAM || (folder && there.kind != KIND_MISSING)) {
            ReportFileError(target.c_str(), "is in the way of the pack's entry of that name; it is left as it is");
            ++refused;
        } else if (!ReplaceWith(source, target, &problem)) {
            ReportFileError(target.c_str(), problem.c_str());
            ++refused;
        }
    } while (FindNextFileA(listing, &entry));
    FindClose(listing);
    return refused;
}

}  // namespace

int RunExtract(const char* command, int operandCount, char** operands)
{
    if (!HasOperands(command, operandCount, 2)) return EXIT_USAGE;
    const char* packPath = operands[0];
    std::string dir = FolderOperand(operands[1]);

    // The tables first: nothing is made for a file that is no pack.
    {
        PackTables tables;
        FILE* pack = OpenPackTables(packPath, &tables);
        if (pack == nullptr) return EXIT_FAILED;
        fclose(pack);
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
    RemoveOnInterrupt(unpacked, true);
    ExtractProblems problems = {packPath, 0};
    ExtractReport report = {ReportProblem, ReportDecodeFailure, &problems, TrackStaging, ReportRowProblem};
    Progress progress("extract", 0, 0);
    progress.Follow();
    ExtractOutcome outcome = ExtractPack(packPath, unpacked.c_str(), &report);
    progress.Finish();
    if (outcome != EXTRACT_COMPLETE && problems.count == 0) ReportProblem(&problems, packPath, "cannot be read");
    problems.count += MoveInto(unpacked, dir);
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
