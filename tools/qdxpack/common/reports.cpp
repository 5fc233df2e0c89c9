// What every part of qdxpack shares: the options record, the error reports
// on stderr, the check of the operand count, and the progress line's state.
#include "qdxpack/common/reports.h"

#include <cstdio>
#include <cstring>

#include "qdxpack/common/shown_names.h"

Options options = {PARSE_LOOKAHEAD, false, false, false, 0, {}, "", ""};

void ReportFileError(const char* file, const char* problem)
{
    // Whatever a name holds, no control byte reaches the terminal.
    ClearProgressLine();
    fprintf(stderr, "qdxpack: %s: %s\n", ShowName(file).c_str(), ShowName(problem).c_str());
}

int ReportUsageError(const char* command, const char* problem)
{
    fprintf(stderr, "qdxpack %s: %s\nTry 'qdxpack help %s'.\n", command, problem, command);
    return EXIT_USAGE;
}

bool HasOperands(const char* command, int operandCount, int expected)
{
    if (operandCount == expected) return true;
    char problem[96];
    snprintf(problem, sizeof problem, "expects %d %s, got %d", expected, expected == 1 ? "operand" : "operands",
             operandCount);
    ReportUsageError(command, problem);
    return false;
}

namespace {
bool progressLineShown = false;
}

void ClearProgressLine()
{
    if (progressLineShown) fprintf(stderr, "\r\033[K");
    progressLineShown = false;
}

void NoteProgressLineShown()
{
    progressLineShown = true;
}
