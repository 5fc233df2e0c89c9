// Opening, finishing and abandoning a command's output: a part file renamed
// into place, or a stream written straight.
#include "output_file.h"

#include <cerrno>
#include <cstring>

#include "commands.h"
#include "pack_tool.h"

namespace {

// Reports the reason against the named output and gives false, so each refusal in OpenOutput is a
// single return.
bool Refuse(const char* named, const std::string& reason)
{
    ReportFileError(named, reason.c_str());
    return false;
}

}  // namespace

// Resets every field of *out first, so FinishOutput and AbandonOutput find a known state even
// after a refusal. Standard output ("-") and streams are written straight; a regular or missing
// file gets a part file that FinishOutput later puts in its place.
bool OpenOutput(const char* named, OutputKinds kinds, const FileFacts* input, Output* out)
{
    out->named = named;
    out->part.clear();
    out->stream = nullptr;
    out->straight = false;
    if (kinds == OUTPUT_STREAMS_TOO && strcmp(named, "-") == 0) {
        if (StdoutIsTerminal()) {
            return Refuse("standard output", "is a terminal; compressed data is not written to one");
        }
        out->stream = OpenStandardOutput();
        out->straight = true;
        return true;
    }
    int systemError = 0;
    FileFacts facts = LookAt(named, false, &systemError);
    // A missing file with no system error is the usual new output and falls through to the part
    // file.
    if (facts.kind == KIND_MISSING && systemError != 0) {
        return Refuse(named, "cannot be looked at: " + SystemWords(systemError));
    }
    if (facts.kind == KIND_LINK) return Refuse(named, "is a link; name the file it leads to, which would be replaced");
    if (facts.kind == KIND_FOLDER) return Refuse(named, "is a folder");
    // Checked before anything is written, since replacing the input would destroy data still being
    // read.
    if (input != nullptr && SameFile(facts, *input)) return Refuse(named, "is the input itself; it would be destroyed");
    if (facts.kind == KIND_STREAM) {
        if (kinds == OUTPUT_FILES_ONLY) return Refuse(named, "is not a regular file; a pack is written only as one");
        out->stream = fopen(named, "wb");
        if (out->stream == nullptr) return Refuse(named, "cannot be written: " + SystemWords(errno));
        out->straight = true;
        return true;
    }
    // Refused before any part file exists, so nothing is left behind.
    if (facts.readOnly) return Refuse(named, "is read-only; it is not replaced");
    std::string problem;
    out->stream = CreatePartFile(named, &out->part, &problem);
    if (out->stream == nullptr) return Refuse(named, problem);
    RemoveOnInterrupt(out->part, false);
    return true;
}

bool FinishOutput(Output* out)
{
    if (out->straight) {
        bool written = fflush(out->stream) == 0 && ferror(out->stream) == 0;
        // Standard output is flushed but never closed.
        if (out->stream != OpenStandardOutput()) written = fclose(out->stream) == 0 && written;
        out->stream = nullptr;
        if (!written) ReportFileError(out->named.c_str(), ("cannot be written: " + SystemWords(errno)).c_str());
        return written;
    }
    bool written = ferror(out->stream) == 0 && FlushToDisk(out->stream);
    // errno is saved before fclose can overwrite it, so the message names the failure of writing.
    int error = errno;
    written = fclose(out->stream) == 0 && written;
    out->stream = nullptr;
    std::string problem = "cannot be written: " + SystemWords(error);
    // problem already holds the write error; ReplaceWith may set its own reason instead.
    if (written && ReplaceWith(out->part, out->named, &problem)) {
        KeepAfterInterrupt(out->part);
        out->part.clear();
        return true;
    }
    ReportFileError(out->named.c_str(), problem.c_str());
    AbandonOutput(out);
    return false;
}

void AbandonOutput(Output* out)
{
    // Closes any stream except standard output and removes the part file; after a failed
    // FinishOutput the stream is already null.
    if (out->stream != nullptr && out->stream != OpenStandardOutput()) fclose(out->stream);
    out->stream = nullptr;
    if (!out->part.empty()) {
        remove(out->part.c_str());
        KeepAfterInterrupt(out->part);
        out->part.clear();
    }
}
