// qdxpack decompress IN OUT: one compressed file decoded.
#include <cerrno>
#include <cstring>

#include "qdxpack/commands/commands.h"
#include "decoder/decoder.h"
#include "qdxpack/files/output_file.h"
#include "qdxpack/commands/pack_tool.h"

const char DECOMPRESS_HELP[] =
    "Decodes the compressed file IN into OUT. OUT is written beside under a\n"
    "name of its own and replaces an older OUT only once complete: a damaged\n"
    "or truncated IN, reported with the code, the entry count and the output\n"
    "offset where decoding stopped, or an interrupted run, leaves an older OUT\n"
    "as it was. IN and OUT may be '-' for the standard input and output (a\n"
    "file named '-' is './-'); decoded data goes to standard output on a\n"
    "terminal too. A device or a FIFO as OUT is written straight.\n"
    "On success one line on standard error gives the size; -q leaves it out.\n";

// Opens IN, opens OUT, decodes one into the other while Progress follows, then either abandons or
// finishes OUT. The source is closed on every path after it opens, except when it is stdin.
int RunDecompress(const char* command, int operandCount, char** operands)
{
    if (!HasOperands(command, operandCount, 2)) return EXIT_USAGE;
    const char* in = operands[0];
    const char* out = operands[1];
    const char* inName = strcmp(in, "-") == 0 ? "standard input" : in;

    // These facts stay KIND_MISSING for standard input, so no facts are passed to OpenOutput for
    // '-'.
    FileFacts inputFacts = {KIND_MISSING, 0, 0, 0, false};
    FILE* source = nullptr;
    if (strcmp(in, "-") == 0) {
        source = OpenStandardInput();
    } else {
        int systemError = 0;
        inputFacts = LookAt(in, true, &systemError);
        if (inputFacts.kind == KIND_FOLDER) {
            ReportFileError(in, "is a folder");
            return EXIT_FAILED;
        }
        // A missing path skips fopen, so errno is not set by an open here.
        source = inputFacts.kind == KIND_MISSING ? nullptr : fopen(in, "rb");
        if (source == nullptr) {
            // A missing input for which LookAt gave no system error is reported as ENOENT, because
            // no fopen ran to set errno.
            int error = inputFacts.kind == KIND_MISSING && systemError == 0 ? ENOENT : errno;
            ReportFileError(in, ("cannot be opened: " + SystemWords(error)).c_str());
            return EXIT_FAILED;
        }
    }

    Output output;
    // The input's facts go to OpenOutput only when IN is a regular file.
    if (!OpenOutput(out, OUTPUT_TERMINAL_TOO, inputFacts.kind == KIND_REGULAR ? &inputFacts : nullptr, &output)) {
        if (source != stdin) fclose(source);
        return EXIT_FAILED;
    }
    Progress progress("decompress", 0, 0);
    progress.Follow();
    // A zero result means failure; its details are then read from lastDecodeFailure.
    int decoded = DecompressStream(source, output.stream);
    progress.Finish();
    if (source != stdin) fclose(source);
    if (!decoded) {
        char problem[256];
        FormatDecodeFailure(&lastDecodeFailure, problem, sizeof problem);
        // A write failure is reported against OUT; any other decode failure is reported against
        // the input, named "standard input" for '-'.
        bool aboutOutput = lastDecodeFailure.kind == DECODE_WRITE_FAILED;
        ReportFileError(aboutOutput ? out : inName, problem);
        AbandonOutput(&output);
        return EXIT_FAILED;
    }
    // FinishOutput can still fail, and then no size line is printed.
    if (!FinishOutput(&output)) return EXIT_FAILED;
    if (!options.quiet) {
        fprintf(stderr, "%s: %s decoded\n", strcmp(out, "-") == 0 ? "standard output" : ShowName(out).c_str(),
                FormatSize(decoderState.produced).c_str());
    }
    return EXIT_SUCCEEDED;
}
