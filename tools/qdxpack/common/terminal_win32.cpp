// The standard streams on Windows: whether each is a terminal, standard input
// and output set to binary, and file names in the ANSI code page.
#include <fcntl.h>
#include <io.h>
#include <stdio.h>

#include "qdxpack/common/terminal.h"

bool StderrIsTerminal()
{
    return _isatty(_fileno(stderr)) != 0;
}

bool StdoutIsTerminal()
{
    return _isatty(_fileno(stdout)) != 0;
}

bool StdinIsTerminal()
{
    return _isatty(_fileno(stdin)) != 0;
}

// The standard streams carry bytes, not text with its line ends translated.
FILE* OpenStandardOutput()
{
    _setmode(_fileno(stdout), _O_BINARY);
    return stdout;
}

FILE* OpenStandardInput()
{
    _setmode(_fileno(stdin), _O_BINARY);
    return stdin;
}

bool FileNamesAreUtf8()
{
    return false;
}
