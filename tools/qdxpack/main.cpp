// qdxpack's entry: the command table, the help, and the options taken out of
// the command line before a command runs.
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "qdxpack/names/code_page.h"
#include "qdxpack/commands/commands.h"
#include "qdxpack/files/safe_files.h"

namespace {

// Every command of the tool; a new command is a row here and a file of its own.
const Command COMMANDS[] = {
    {"compress", "[--fast | --best] IN OUT", "write IN in the compressed format as OUT", RunCompress, COMPRESS_HELP},
    {"decompress", "IN OUT", "decode the compressed file IN into OUT", RunDecompress, DECOMPRESS_HELP},
    {"create", "[--fast | --best] [-j N] [--codepage N] [--exclude PATTERN]... DIR PACK",
     "pack the folder tree DIR into PACK for the launcher", RunCreate, CREATE_HELP},
    {"ship", "[--single] [--splash PICTURE.bmp] [--launcher setup.exe] [--force] [create's options] PAYLOAD OUTDIR",
     "make OUTDIR a launcher folder ready to ship, or one setup.exe", RunShip, SHIP_HELP},
    {"list", "[--json] [--codepage N] PACK", "list the rows of PACK with sizes and ratios", RunList, LIST_HELP},
    {"check", "[--codepage N] PACK|DIR", "check every name and decode every entry of PACK, or a launcher folder",
     RunCheck, CHECK_HELP},
    {"extract", "[--force] [--codepage N] PACK DIR", "unpack PACK into DIR exactly as the launcher would", RunExtract,
     EXTRACT_HELP},
};
const int COMMAND_COUNT = static_cast<int>(sizeof COMMANDS / sizeof COMMANDS[0]);

// Operands never exceed the command line; this bounds the copy we keep.
const int MAX_OPERANDS = 64;

// Each job holds an encoder of about 2.3 MB and a scratch file.
const int MAX_JOBS = 256;

const Command* FindCommand(const char* name)
{
    for (int i = 0; i < COMMAND_COUNT; ++i) {
        if (strcmp(COMMANDS[i].name, name) == 0) return &COMMANDS[i];
    }
    return nullptr;
}

bool IsHelpOption(const char* argument)
{
    return strcmp(argument, "--help") == 0 || strcmp(argument, "-h") == 0;
}

void PrintOverview(FILE* stream)
{
    fprintf(stream, "usage: qdxpack COMMAND [-q] [OPTIONS] ARGUMENTS\n\ncommands:\n");
    for (int i = 0; i < COMMAND_COUNT; ++i) {
        fprintf(stream, "  %s %s\n      %s\n", COMMANDS[i].name, COMMANDS[i].arguments, COMMANDS[i].summary);
    }
    fprintf(stream,
            "\n'qdxpack help COMMAND' or 'qdxpack COMMAND --help' describes one command;\n"
            "'qdxpack --version' gives the version.\n"
            "\nexit codes: 0 done, 1 failed (a file could not be read, written or decoded,\n"
            "or was refused), 2 usage (the command line was wrong).\n");
}

int PrintCommandHelp(const Command* command)
{
    printf("usage: qdxpack %s %s\n\n%s", command->name, command->arguments, command->help);
    return EXIT_SUCCEEDED;
}

int UnknownCommand(const char* name)
{
    fprintf(stderr, "qdxpack: unknown command '%s'\nTry 'qdxpack --help'.\n", name);
    return EXIT_USAGE;
}

int RunHelp(int argc, char** argv)
{
    if (argc < 3) {
        PrintOverview(stdout);
        return EXIT_SUCCEEDED;
    }
    if (argc > 3) {
        fprintf(stderr, "qdxpack help: expects one command name\n");
        return EXIT_USAGE;
    }
    const Command* command = FindCommand(argv[2]);
    return command != nullptr ? PrintCommandHelp(command) : UnknownCommand(argv[2]);
}

// The options, each with the commands that take it ("*" for every one).
struct OptionRow {
    const char* name;
    bool takesValue;
    const char* commands;  // space-separated command names
};
const OptionRow OPTIONS[] = {
    {"--fast", false, "compress create ship"},
    {"--best", false, "compress create ship"},
    {"-q", false, "*"},
    {"--json", false, "list"},
    {"--force", false, "extract ship"},
    {"--codepage", true, "create ship list check extract"},
    {"--exclude", true, "create ship"},
    {"-j", true, "create ship"},
    {"--splash", true, "ship"},
    {"--launcher", true, "ship"},
    {"--single", false, "ship"},
};

bool Takes(const OptionRow& option, const char* command)
{
    if (strcmp(option.commands, "*") == 0) return true;
    size_t length = strlen(command);
    for (const char* at = strstr(option.commands, command); at != nullptr; at = strstr(at + 1, command)) {
        bool starts = at == option.commands || at[-1] == ' ';
        if (starts && (at[length] == ' ' || at[length] == '\0')) return true;
    }
    return false;
}

// Stores one option's value; a usage error when it is not one.
int StoreOption(const char* command, const char* name, const char* value)
{
    if (strcmp(name, "--fast") == 0 || strcmp(name, "--best") == 0) {
        const ParseMode mode = name[2] == 'f' ? PARSE_GREEDY : PARSE_BEST;
        if (options.parse != PARSE_LOOKAHEAD && options.parse != mode) {
            return ReportUsageError(command, "--fast and --best exclude each other");
        }
        options.parse = mode;
    } else if (strcmp(name, "-q") == 0) {
        options.quiet = true;
    } else if (strcmp(name, "--json") == 0) {
        options.json = true;
    } else if (strcmp(name, "--force") == 0) {
        options.force = true;
    } else if (strcmp(name, "--exclude") == 0) {
        options.excludes.push_back(value);
    } else if (strcmp(name, "--splash") == 0) {
        options.splash = value;
    } else if (strcmp(name, "--launcher") == 0) {
        options.launcher = value;
    } else if (strcmp(name, "--single") == 0) {
        options.single = true;
    } else if (strcmp(name, "-j") == 0) {
        char* end = nullptr;
        long number = strtol(value, &end, 10);
        if (end == value || *end != '\0' || number < 1 || number > MAX_JOBS) {
            char problem[128];
            snprintf(problem, sizeof problem, "-j %.20s: not a number of jobs from 1 to %d", value, MAX_JOBS);
            return ReportUsageError(command, problem);
        }
        options.jobs = static_cast<int>(number);
    } else if (strcmp(name, "--codepage") == 0) {
        char* end = nullptr;
        long number = strtol(value, &end, 10);
        if (end == value || *end != '\0' || !IsSupportedCodePage(static_cast<int>(number)) || number <= 0) {
            char problem[128];
            snprintf(problem, sizeof problem, "--codepage %.20s: not a Windows code page this tool converts", value);
            return ReportUsageError(command, problem);
        }
        options.codePage = static_cast<int>(number);
    }
    return EXIT_SUCCEEDED;
}

// Takes the options, the help option and "--" out of the arguments after the
// command name; anything else that looks like an option is a usage error.
// "-" alone is an operand: the standard input or output.
int RunCommand(const Command* command, int argc, char** argv)
{
    char* operands[MAX_OPERANDS];
    int operandCount = 0;
    bool optionsEnded = false;
    for (int i = 2; i < argc; ++i) {
        const char* argument = argv[i];
        if (!optionsEnded && strcmp(argument, "--") == 0) {
            optionsEnded = true;
            continue;
        }
        if (!optionsEnded && IsHelpOption(argument)) return PrintCommandHelp(command);
        if (!optionsEnded && argument[0] == '-' && argument[1] != '\0') {
            // "-j4" is "-j 4", as make, xz and zstd take it.
            const char* attached = nullptr;
            if (strncmp(argument, "-j", 2) == 0 && argument[2] != '\0') {
                attached = argument + 2;
                argument = "-j";
            }
            const OptionRow* option = nullptr;
            for (const OptionRow& row : OPTIONS) {
                if (strcmp(row.name, argument) == 0 && Takes(row, command->name)) option = &row;
            }
            if (option == nullptr) {
                char problem[96];
                snprintf(problem, sizeof problem, "unknown option '%.60s'", argument);
                return ReportUsageError(command->name, problem);
            }
            const char* value = attached;
            if (option->takesValue && value == nullptr) {
                if (i + 1 >= argc) {
                    char problem[96];
                    snprintf(problem, sizeof problem, "%s needs a value", option->name);
                    return ReportUsageError(command->name, problem);
                }
                value = argv[++i];
            }
            int stored = StoreOption(command->name, option->name, value);
            if (stored != EXIT_SUCCEEDED) return stored;
            continue;
        }
        if (operandCount == MAX_OPERANDS) return ReportUsageError(command->name, "too many operands");
        operands[operandCount++] = argv[i];
    }
    return command->handler(command->name, operandCount, operands);
}

}  // namespace

int main(int argc, char** argv)
{
    CatchInterrupts();
    if (argc < 2) {
        PrintOverview(stderr);
        return EXIT_USAGE;
    }
    const char* first = argv[1];
    if (IsHelpOption(first)) {
        PrintOverview(stdout);
        return EXIT_SUCCEEDED;
    }
    if (strcmp(first, "--version") == 0) {
        printf("qdxpack %s\n", QDX_VERSION);
        return EXIT_SUCCEEDED;
    }
    if (strcmp(first, "help") == 0) return RunHelp(argc, argv);
    const Command* command = FindCommand(first);
    if (command == nullptr) return UnknownCommand(first);
    return RunCommand(command, argc, argv);
}
