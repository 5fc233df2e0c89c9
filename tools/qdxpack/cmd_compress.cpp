// qdxpack compress IN OUT: one file in the compressed format.
#include <cerrno>
#include <cstring>

#include "commands.h"
#include "encoder/encoder.h"
#include "output_file.h"
#include "pack_tool.h"

const char COMPRESS_HELP[] =
    "Writes the file IN in the compressed format (a 4-byte length, then the\n"
    "code stream) as OUT. OUT is written beside under a name of its own and\n"
    "replaces an older OUT only once complete; a failed or interrupted run\n"
    "leaves an older OUT as it was. IN and OUT may be '-' for the standard\n"
    "input and output (a file named '-' is './-'); standard input is held in a\n"
    "scratch file first, since the length comes first. A device or a FIFO as\n"
    "OUT is written straight. Inputs of 4 GiB or more do not fit the length\n"
    "field and are refused, from standard input too (the scratch file in the\n"
    "temporary folder then holds at most that). On success one line on\n"
    "standard error gives the sizes; -q leaves it out.\n"
    "Each code is the first of the cheapest coding, in bits, of the next 64 to\n"
    "128 bytes with the strings the dictionary holds (a code that takes the\n"
    "whole longest match counting a few bits less); --fast takes the longest\n"
    "string it can name instead, which is quicker and a few percent larger.\n";

namespace {

// Copies all of from into to (both open); false on a read or write error.
bool CopyAll(FILE* from, FILE* to)
{
    // 64 KiB block on the stack per call.
    char block[1 << 16];
    size_t got = 0;
    while ((got = fread(block, 1, sizeof block, from)) > 0) {
        if (fwrite(block, 1, got, to) != got) return false;
    }
    // The loop stops at end of file or on a read error; ferror tells the two apart.
    return ferror(from) == 0;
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
    bool fromStream = strcmp(in, "-") == 0;
    if (!fromStream) {
        int systemError = 0;
        inputFacts = LookAt(in, true, &systemError);
        if (inputFacts.kind == KIND_MISSING) {
            // If LookAt gave no system error, ENOENT stands in for the message.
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
        // A FIFO or device opened by name is held like standard input, and its size is replaced by
        // the count of bytes held.
        fromStream = inputFacts.kind == KIND_STREAM;
        inputSize = inputFacts.size;
    }
    if (fromStream) {
        FILE* stream = source != nullptr ? source : OpenStandardInput();
        FILE* copy = held.Open();
        // The flush comes before ftell so that the count covers every byte copied.
        bool copied = copy != nullptr && CopyAll(stream, copy) && fflush(copy) == 0;
        long heldBytes = copied ? ftell(copy) : -1;
        // Rewinding lets the compressor read the held copy from its start.
        copied = copied && heldBytes >= 0 && fseek(copy, 0, SEEK_SET) == 0;
        inputSize = copied ? static_cast<uint64_t>(heldBytes) : 0;
        // Only a stream opened by name is closed here; standard input stays open.
        if (source != nullptr) fclose(source);
        if (!copied) {
            ReportFileError(strcmp(in, "-") == 0 ? "standard input" : in, "cannot be held in a scratch file");
            return EXIT_FAILED;
        }
        // From here the scratch file owns the source stream, which is why later closes skip it
        // when source equals held.stream().
        source = copy;
    }

    Output output;
    // The input's facts go to OpenOutput only for a regular file, and null otherwise.
    if (!OpenOutput(out, OUTPUT_STREAMS_TOO, inputFacts.kind == KIND_REGULAR ? &inputFacts : nullptr, &output)) {
        if (source != held.stream()) fclose(source);
        return EXIT_FAILED;
    }
    // The length field is filled in after the codes, so a stream gets the
    // finished bytes from a scratch file.
    ScratchFile staged;
    FILE* destination = output.straight ? staged.Open() : output.stream;
    uint64_t stored = 0;
    Progress progress("compress", 1, inputSize);
    progress.Follow();
    bool compressed = destination != nullptr &&
                      CompressStream(source, destination, &stored, options.fast ? PARSE_GREEDY : PARSE_LOOKAHEAD);
    if (source != held.stream()) fclose(source);
    progress.Finish();
    if (!compressed) {
        char problem[256];
        FormatCompressFailure(&lastCompressFailure, problem, sizeof problem);
        // The output is blamed when there was no staging file or the write failed; otherwise the
        // input is named.
        bool aboutOutput = destination == nullptr || lastCompressFailure.kind == COMPRESS_WRITE_FAILED;
        ReportFileError(aboutOutput ? out : (strcmp(in, "-") == 0 ? "standard input" : in), problem);
        AbandonOutput(&output);
        return EXIT_FAILED;
    }
    // For a straight output, the finished staged bytes, length field included, are copied from
    // their start into the real stream.
    if (output.straight && (fseek(destination, 0, SEEK_SET) != 0 || !CopyAll(destination, output.stream))) {
        ReportFileError(out, ("cannot be written: " + SystemWords(errno)).c_str());
        AbandonOutput(&output);
        return EXIT_FAILED;
    }
    if (!FinishOutput(&output)) return EXIT_FAILED;
    // The summary line reports the stored size against the input size; -q suppresses it.
    if (!options.quiet) {
        fprintf(stderr, "%s: %s from %s (%s)\n", strcmp(out, "-") == 0 ? "standard output" : ShowName(out).c_str(),
                FormatSize(stored).c_str(), FormatSize(inputSize).c_str(), FormatRatio(stored, inputSize).c_str());
    }
    return EXIT_SUCCEEDED;
}
