// The standard streams on POSIX: whether each is a terminal, the streams as
// they are, and UTF-8 file names.
#include <stdio.h>
#include <unistd.h>

#include "qdxpack/common/terminal.h"

bool StderrIsTerminal()
{
    return isatty(STDERR_FILENO) != 0;
}

bool StdoutIsTerminal()
{
    return isatty(STDOUT_FILENO) != 0;
}

bool StdinIsTerminal()
{
    return isatty(STDIN_FILENO) != 0;
}

FILE* OpenStandardOutput()
{
    return stdout;
}

FILE* OpenStandardInput()
{
    return stdin;
}

bool FileNamesAreUtf8()
{
    return true;
}
