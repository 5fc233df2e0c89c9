// qdxpack compress IN OUT: one file in the compressed format.
#include <algorithm>
#include <cerrno>
#include <cstring>
#include <filesystem>
#include <string>

#include "qdxpack/commands/commands.h"
#include "encoder/encoder.h"
#include "qdxpack/files/output_file.h"
#include "qdxpack/commands/pack_tool.h"

const char COMPRESS_HELP[] =
    "Writes the file IN in the compressed format (a 4-byte length, then the\n"
    "code stream) as OUT. OUT is written beside under a name of its own and\n"
    "replaces an older OUT only once complete; a failed or interrupted run\n"
    "leaves an older OUT as it was. IN and OUT may be '-' for the standard\n"
    "input and output (a file named '-' is './-'); standard input is held in a\n"
    "scratch file first, since the length comes first. A device or a FIFO as\n"
    "OUT is written straight. Inputs of 4 GiB or more do not fit the length\n"
    "field and are refused, from standard input too: the scratch file in the\n"
    "temporary folder holds at most that, and holding stops as soon as the\n"
    "input goes past it. On success one line on standard error gives the\n"
    "sizes; -q leaves it out. Standard output on a terminal is refused.\n"
    "Each code is the first of the cheapest coding, in bits, of the next 64 to\n"
    "128 bytes with the strings the dictionary holds (a code that takes the\n"
    "whole longest match counting a few bits less); --fast takes the longest\n"
    "string it can name instead, which is quicker and a few percent larger;\n"
    "--best plans every 16 KB of IN at eight sets of prices and keeps the one\n"
    "that codes it smallest: a little smaller, about nine times slower.\n";

namespace {

// Holds all of from in a fresh scratch file, at most limit bytes: the copy
// stops as soon as from goes past that. Returns the scratch stream at its
// start with *size set to the bytes held, or null with *problem set.
FILE* HoldInput(FILE* from, ScratchFile* held, uint64_t limit, uint64_t* size, std::string* problem)
{
    // errno is cleared first so that, if Open fails, ScratchFileProblem is given the error from
    // this open and not an older one.
    errno = 0;
    FILE* copy = held->Open();
    if (copy == nullptr) {
        *problem = "cannot be held in a scratch file" + ScratchFileProblem(errno);
        return nullptr;
    }
    // The scratch file's folder is named in the write-failure messages below, because a full or
    // read-only temporary folder is the likely cause.
    std::string where = std::filesystem::path(held->path()).parent_path().string();
    char block[1 << 16];
    uint64_t total = 0;
    size_t got = 0;
    while ((got = fread(block, 1, sizeof block, from)) > 0) {
        // The limit is checked before the block is written, so the scratch file never holds more
        // than limit bytes. A total that equals limit exactly is still accepted.
        total += got;
        if (total > limit) {
            // The refusal reports the byte count read so far. That count is past the limit, not
            // the full input size, since reading stops here.
            CompressFailure tooLarge = {COMPRESS_TOO_LARGE, total, 0};
            char text[160];
            FormatCompressFailure(&tooLarge, text, sizeof text);
            *problem = text;
            return nullptr;
        }
        if (fwrite(block, 1, got, copy) != got) {
            *problem = "cannot be held in a scratch file in " + where + ": " + SystemWords(errno);
            return nullptr;
        }
    }
    // fread returning 0 means either end of input or an error; ferror tells them apart, so a
    // failed read is not taken for a short input.
    if (ferror(from)) {
        *problem = "cannot be read: " + SystemWords(errno);
        return nullptr;
    }
    // The flush pushes buffered bytes to the file, and the rewind lets the encoder read the copy
    // from its first byte.
    if (fflush(copy) != 0 || fseek(copy, 0, SEEK_SET) != 0) {
        *problem = "cannot be held in a scratch file in " + where + ": " + SystemWords(errno);
        return nullptr;
    }
    *size = total;
    return copy;
}

}  // namespace

int RunCompress(const char* command, int operandCount, char** operands)
{
    if (!HasOperands(command, operandCount, 2)) return EXIT_USAGE;
    const char* in = operands[0];
    const char* out = operands[1];

    // The input: a regular file is read where it is; standard input, a FIFO
    // or a device is held in a scratch file first.
    FileFacts inputFacts = {KIND_MISSING, 0, 0, 0, false};
    FILE* source = nullptr;
    uint64_t inputSize = 0;
    ScratchFile held;
    // Only the exact operand "-" means standard input. A file with that name must be given as ./-.
    bool fromStream = strcmp(in, "-") == 0;
    if (!fromStream) {
        int systemError = 0;
        inputFacts = LookAt(in, true, &systemError);
        if (inputFacts.kind == KIND_MISSING) {
            // If LookAt gave no system error, ENOENT is used so the message still names a cause.
            ReportFileError(in, ("cannot be opened: " + SystemWords(systemError != 0 ? systemError : ENOENT)).c_str());
            return EXIT_FAILED;
        }
        if (inputFacts.kind == KIND_FOLDER) {
            ReportFileError(in, "is a folder");
            return EXIT_FAILED;
        }
        source = fopen(in, "rb");
        if (source == nullptr) {
            ReportFileError(in, ("cannot be opened: " + SystemWords(errno)).c_str());
            return EXIT_FAILED;
        }
        // A FIFO or device named as IN is handled like standard input: it is held first, because
        // its size is not known in advance. inputSize from inputFacts is kept only for other
        // kinds; HoldInput overwrites it for streams.
        fromStream = inputFacts.kind == KIND_STREAM;
        inputSize = inputFacts.size;
    }
    if (fromStream) {
        FILE* stream = source != nullptr ? source : OpenStandardInput();
        std::string problem;
        FILE* copy = HoldInput(stream, &held, MAX_UNCOMPRESSED_SIZE, &inputSize, &problem);
        // The named stream is closed whether or not holding succeeded. From here on, only the held
        // copy is read.
        if (source != nullptr) fclose(source);
        if (copy == nullptr) {
            ReportFileError(strcmp(in, "-") == 0 ? "standard input" : in, problem.c_str());
            return EXIT_FAILED;
        }
        // source now points at held's stream. The later checks against held.stream() keep that
        // stream from being closed here.
        source = copy;
    }

    Output output;
    // Input facts are passed only for a regular IN; for a stream or standard input, null is
    // passed.
    if (!OpenOutput(out, OUTPUT_STREAMS_TOO, inputFacts.kind == KIND_REGULAR ? &inputFacts : nullptr, &output)) {
        if (source != held.stream()) fclose(source);
        return EXIT_FAILED;
    }
    // The size is known before the first code (from the open file or the held
    // copy), so the length field goes first and any OUT is written straight.
    Encoder* encoder = NewEncoder();
    if (encoder == nullptr) {
        ReportFileError(out, "no memory for the encoder");
        if (source != held.stream()) fclose(source);
        AbandonOutput(&output);
        return EXIT_FAILED;
    }
    uint64_t stored = 0;
    Progress progress("compress", 1, inputSize);
    encoder->progressContext = &progress;
    // The lambda captures nothing, so it converts to a plain function pointer. The Progress object
    // reaches it through progressContext instead.
    encoder->progress = [](void* context, uint64_t read) { static_cast<Progress*>(context)->Within(read); };
    const int compressed = CompressStreamOfSize(encoder, source, inputSize, output.stream, &stored, options.parse);
    // The failure record is copied before DeleteEncoder, because it is read after the encoder is
    // gone.
    const CompressFailure failure = encoder->failure;
    DeleteEncoder(encoder);
    if (source != held.stream()) fclose(source);
    progress.Finish();
    if (!compressed) {
        char problem[256];
        FormatCompressFailure(&failure, problem, sizeof problem);
        // Only a write failure is blamed on OUT. Every other failure, including a too-large input,
        // names IN or standard input.
        bool aboutOutput = failure.kind == COMPRESS_WRITE_FAILED;
        ReportFileError(aboutOutput ? out : (strcmp(in, "-") == 0 ? "standard input" : in), problem);
        // On failure, OUT is abandoned rather than finished.
        AbandonOutput(&output);
        return EXIT_FAILED;
    }
    // No message is printed here when FinishOutput fails.
    if (!FinishOutput(&output)) return EXIT_FAILED;
    if (!options.quiet) {
        // Both sizes are formatted against the larger of the two. For example, 900 bytes stored
        // from 2,000,000 are both shown on the 2,000,000 scale, so the two figures can be compared
        // directly.
        fprintf(stderr, "%s: %s from %s (%s)\n", strcmp(out, "-") == 0 ? "standard output" : ShowName(out).c_str(),
                FormatSizeAs(stored, std::max(stored, inputSize)).c_str(),
                FormatSizeAs(inputSize, std::max(stored, inputSize)).c_str(), FormatRatio(stored, inputSize).c_str());
    }
    return EXIT_SUCCEEDED;
}
