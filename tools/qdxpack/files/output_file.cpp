// Opening, finishing and abandoning a command's output: a part file renamed
// into place, or a stream written straight; and batches of part files
// published together.
#include "qdxpack/files/output_file.h"

#include <cerrno>
#include <cstring>
#include <vector>

#include "qdxpack/common/reports.h"
#include "qdxpack/common/terminal.h"

namespace {

// A completed part file waiting for PublishBatch, and the OUT it becomes.
struct Pending {
    std::string part;
    std::string named;
    FILE* stream;
    FileFacts written;
};
bool batchOpen = false;
std::vector<Pending> batch;

bool Refuse(const char* named, const std::string& reason)
{
    ReportFileError(named, reason.c_str());
    return false;
}

// What another program did to a part file or OUT while this run wrote it.
const char REPLACED_PART[] = "cannot be written: its part file was replaced by another program while it was written";
const char REPLACED_OUTPUT[] = "is not the file this run wrote: another program replaced it as it was renamed";

void RemovePending(const Pending& pending)
{
    fclose(pending.stream);
    // A part file replaced by another program is not ours to remove.
    if (!SameFile(LookAt(pending.part.c_str(), false), pending.written)) return;
    remove(pending.part.c_str());
    KeepAfterInterrupt(pending.part);
}

void EndBatch()
{
    for (const Pending& pending : batch) RemovePending(pending);
    batch.clear();
    batchOpen = false;
}

// OutputReplaceable, with what named is in *facts.
bool Replaceable(const char* named, OutputKinds kinds, const FileFacts* input, FileFacts* seen)
{
    int systemError = 0;
    FileFacts& facts = *seen;
    facts = LookAt(named, false, &systemError);
    if (facts.kind == KIND_MISSING && systemError != 0) {
        return Refuse(named, "cannot be looked at: " + SystemWords(systemError));
    }
    if (facts.kind == KIND_LINK) return Refuse(named, "is a link; name the file it leads to, which would be replaced");
    if (facts.kind == KIND_FOLDER) return Refuse(named, "is a folder");
    if (input != nullptr && SameFile(facts, *input)) return Refuse(named, "is the input itself; it would be destroyed");
    if (facts.kind == KIND_STREAM && kinds == OUTPUT_FILES_ONLY) {
        return Refuse(named, "is not a regular file; a pack is written only as one");
    }
    if (facts.readOnly) return Refuse(named, "is read-only; it is not replaced");
    return true;
}

}  // namespace

bool OutputReplaceable(const char* named, OutputKinds kinds, const FileFacts* input)
{
    FileFacts facts;
    return Replaceable(named, kinds, input, &facts);
}

bool OpenOutput(const char* named, OutputKinds kinds, const FileFacts* input, Output* out)
{
    out->named = named;
    out->part.clear();
    out->stream = nullptr;
    out->straight = false;
    out->written = FileFacts();
    if (kinds != OUTPUT_FILES_ONLY && strcmp(named, "-") == 0) {
        if (kinds != OUTPUT_TERMINAL_TOO && StdoutIsTerminal()) {
            return Refuse("standard output", "is a terminal; compressed data is not written to one");
        }
        out->stream = OpenStandardOutput();
        out->straight = true;
        return true;
    }
    FileFacts facts;
    if (!Replaceable(named, kinds, input, &facts)) return false;
    if (facts.kind == KIND_STREAM) {
        out->stream = fopen(named, "wb");
        if (out->stream == nullptr) return Refuse(named, "cannot be written: " + SystemWords(errno));
        out->straight = true;
        return true;
    }
    std::string problem;
    out->stream = CreatePartFile(named, &out->part, &problem);
    if (out->stream == nullptr) return Refuse(named, problem);
    out->written = FactsOfStream(out->stream);
    if (!RemoveOnInterrupt(out->part, false)) {
        AbandonOutput(out);
        return Refuse(named, "cannot be written: too many part files at once to remove on an interrupt");
    }
    return true;
}

bool FinishOutput(Output* out)
{
    if (out->straight) {
        bool written = fflush(out->stream) == 0 && ferror(out->stream) == 0;
        if (out->stream != OpenStandardOutput()) written = fclose(out->stream) == 0 && written;
        out->stream = nullptr;
        if (!written) ReportFileError(out->named.c_str(), ("cannot be written: " + SystemWords(errno)).c_str());
        return written;
    }
    bool written = ferror(out->stream) == 0 && FlushToDisk(out->stream);
    int error = errno;
    std::string problem = "cannot be written: " + SystemWords(error);
    if (written && batchOpen) {
        // Kept open, and still removed by an interrupt, until it is published.
        batch.push_back({out->part, out->named, out->stream, out->written});
        out->stream = nullptr;
        out->part.clear();
        return true;
    }
    written = fclose(out->stream) == 0 && written;
    out->stream = nullptr;
    if (written && !SameFile(LookAt(out->part.c_str(), false), out->written)) {
        // Not ours any more: neither renamed nor removed.
        KeepAfterInterrupt(out->part);
        out->part.clear();
        return Refuse(out->named.c_str(), REPLACED_PART);
    }
    if (written && ReplaceWith(out->part, out->named, &problem)) {
        KeepAfterInterrupt(out->part);
        out->part.clear();
        if (!SameFile(LookAt(out->named.c_str(), false), out->written))
            return Refuse(out->named.c_str(), REPLACED_OUTPUT);
        return true;
    }
    ReportFileError(out->named.c_str(), problem.c_str());
    AbandonOutput(out);
    return false;
}

void AbandonOutput(Output* out)
{
    if (out->stream != nullptr && out->stream != OpenStandardOutput()) fclose(out->stream);
    out->stream = nullptr;
    if (!out->part.empty()) {
        remove(out->part.c_str());
        KeepAfterInterrupt(out->part);
        out->part.clear();
    }
}

void BeginBatch()
{
    batch.clear();
    batchOpen = true;
}

FILE* PendingStreamOf(const std::string& named)
{
    for (const Pending& pending : batch) {
        if (pending.named == named) return pending.stream;
    }
    return nullptr;
}

void DropPending(const std::string& named)
{
    for (size_t i = 0; i < batch.size(); ++i) {
        if (batch[i].named != named) continue;
        RemovePending(batch[i]);
        batch.erase(batch.begin() + static_cast<std::ptrdiff_t>(i));
        return;
    }
}

bool PublishBatch()
{
    // Each older OUT is first moved aside under a name of our own, so that
    // it can be put back. The asides are not registered: an interrupt must
    // never remove an older OUT, and none arrives before they are gone.
    HoldInterrupts(true);
    std::vector<std::string> asides(batch.size());
    std::string problem;
    size_t placed = 0;
    for (; placed < batch.size(); ++placed) {
        const Pending& pending = batch[placed];
        const char* named = pending.named.c_str();
        if (LookAt(named, false).kind != KIND_MISSING) {
            FILE* aside = CreatePartFile(pending.named, &asides[placed], &problem);
            if (aside == nullptr) break;
            fclose(aside);
            if (!ReplaceWith(pending.named, asides[placed], &problem)) {
                remove(asides[placed].c_str());
                asides[placed].clear();
                break;
            }
        }
        if (!SameFile(LookAt(pending.part.c_str(), false), pending.written)) {
            problem = REPLACED_PART;
        } else if (ReplaceWith(pending.part, pending.named, &problem)) {
            if (SameFile(LookAt(named, false), pending.written)) continue;
            // Whatever was renamed in is put back under the part name, to go with the rest.
            problem = REPLACED_OUTPUT;
            std::string ignored;
            ReplaceWith(pending.named, pending.part, &ignored);
        }
        std::string ignored;
        if (!asides[placed].empty()) ReplaceWith(asides[placed], pending.named, &ignored);
        asides[placed].clear();
        break;
    }
    bool published = placed == batch.size();
    if (!published) {
        ReportFileError(batch[placed].named.c_str(), problem.c_str());
        // The files already published go back to their part names, to be
        // removed with the rest, and the older ones return.
        for (size_t i = placed; i-- > 0;) {
            std::string ignored;
            ReplaceWith(batch[i].named, batch[i].part, &ignored);
            if (!asides[i].empty()) ReplaceWith(asides[i], batch[i].named, &ignored);
        }
    } else {
        for (const std::string& aside : asides) {
            if (!aside.empty()) remove(aside.c_str());
        }
    }
    EndBatch();
    HoldInterrupts(false);
    return published;
}

void AbandonBatch()
{
    EndBatch();
}
