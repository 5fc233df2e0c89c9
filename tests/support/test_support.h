#pragma once
// Helpers shared by the test programs, natively and under Wine: scratch
// folders, file bytes, tree snapshots, packs built from rows, and running a
// program with a private temporary folder.
#include <stdint.h>

#include <filesystem>
#include <map>
#include <string>
#include <vector>

namespace testing_support {

using Bytes = std::vector<uint8_t>;

// A snapshot of a folder tree; see SnapshotTree.
using Tree = std::map<std::string, std::string>;

// Two small compressed files the packs of the tests store: "A", and the
// six bytes "ababba".
const Bytes STORED_A = {0x01, 0x00, 0x00, 0x00, 0x20, 0x80};
const Bytes STORED_ABABBA = {0x06, 0x00, 0x00, 0x00, 0x30, 0x98, 0xAA};

// Windows takes these for devices in every folder, in any case, with or
// without an extension; every place that checks names refuses them. The
// superscript digits after COM and LPT are the bytes B9, B2 and B3.
const std::vector<std::string> RESERVED_DEVICE_NAMES = {
    "CON",     "con",     "PRN",         "aux.txt", "NUL",        "nul.tar.gz", "PRN .txt",    "COM1",
    "com9",    "COM0",    "com0.log",    "LPT0",    "lpt9.x",     "COM\xB9",    "com\xB2.txt", "COM\xB3",
    "LPT\xB9", "lpt\xB2", "LPT\xB3.dat", "CONIN$",  "conin$.txt", "CONOUT$",    "Conout$.log",
};
// Names no reader may make as they are: ways out of the folder (parent
// steps, drives, shares, streams, '/'), device names, a trailing dot or
// space, a control byte, an empty component, a name without its leading
// backslash. Each test adds names of its own setting.
const std::vector<std::string> HOSTILE_NAMES = {
    "\\..\\x", "\\a\\..\\..\\x", "\\..",       "C:\\x", "\\C:x", "\\\\server\\share\\x",       "\\a:stream", "\\a/../x",
    "\\CON",   "\\nul.txt",      "\\COM1.log", "\\a.",  "\\a ",  std::string("\\a\x01") + "b", "\\a\\\\b",   "x",
};

// Names that only look like devices; accepted everywhere.
const std::vector<std::string> NEAR_DEVICE_NAMES = {
    "CONX", "COM10", "LPT", "nulx.txt", "COM\xB4", "COM\xB9x", "CONIN", "CONOUT", "CONIN$x", "xCON",
};

// The launcher program's file name in this build.
#ifdef _WIN32
const char LAUNCHER_NAME[] = "setup.exe";
#else
const char LAUNCHER_NAME[] = "setup";
#endif

// A fresh, empty folder of its own below the system's temporary folder,
// removed with everything in it when the object goes.
class ScratchFolder {
public:
    explicit ScratchFolder(const char* tag);
    ~ScratchFolder();
    ScratchFolder(const ScratchFolder&) = delete;
    ScratchFolder& operator=(const ScratchFolder&) = delete;
    const std::string& path() const { return path_; }
    // path + separator + relative (relative may use '/' as separator).
    std::string operator/(const std::string& relative) const;

private:
    std::string path_;
};

std::string Join(const std::string& folder, const std::string& relative);
void WriteBytes(const std::string& path, const Bytes& bytes);
void WriteText(const std::string& path, const std::string& text);
Bytes ReadBytes(const std::string& path);
bool Exists(const std::string& path);
void MakeFolders(const std::string& path);
Bytes TextBytes(const std::string& text);

// Every entry below root: relative path with '/' separators, mapped to
// "<dir>" for folders and to the file's bytes (as a string) for files.
Tree SnapshotTree(const std::string& root);

// Names directly in folder.
std::vector<std::string> ListNames(const std::string& folder);

// Points the platform's temporary folder (GetTempPathA) at folder for this
// process and the programs it starts: TMP and TEMP on Windows, TMPDIR elsewhere.
void SetTempFolder(const std::string& folder);
// The temporary folder the test program started with (scratch folders live
// there), and putting it back after SetTempFolder.
const std::string& OriginalTempFolder();
void RestoreTempFolder();
// Sets an environment variable for this process and its children.
void SetEnvironment(const std::string& name, const std::string& value);

// Little-endian 32-bit value appended to bytes.
void PutUint32(Bytes& bytes, uint32_t value);

// A bottom-up 24-bit bitmap file of width by height pixels, every byte of
// its rows (padding included) fill: a picture the launcher can show.
Bytes SmallBitmap24(uint32_t width, uint32_t height, uint8_t fill);

// A pack assembled from rows, for tests of the reader.
struct PackRow {
    std::string name;
    uint32_t offset;
    uint32_t size;
};
struct PackImage {
    std::vector<PackRow> folders;
    std::vector<PackRow> files;
    Bytes data;
    Bytes Build() const;
    // Adds a folder row with zero offset and size.
    void Folder(const std::string& name);
    // Appends stored bytes to the data area and a file row pointing at them.
    void File(const std::string& name, const Bytes& stored);
};

// Runs program with arguments in workingFolder, waits at most timeoutSeconds
// and returns its exit code; -1 when it crashed or ran out of time (then it
// is killed); NOT_STARTED when it could not be started at all.
const int NOT_STARTED = -2;
// When outputPath is given, the program's standard output and error go there.
int RunProgram(const std::string& program, const std::vector<std::string>& arguments, const std::string& workingFolder,
               int timeoutSeconds, const std::string& outputPath = "");

// An exit code as RunProgram reports it: whole on Windows; elsewhere the
// system passes on only its low 8 bits (3010 arrives as 194).
int AsExitStatus(unsigned long code);

// Paths the ANSI code page may not spell ("tempΩ"): UTF-8 text as a path of
// this platform, a temporary folder at such a path for this process and the
// programs it starts, and RunProgram for a program at such a path (without
// arguments or captured output).
std::filesystem::path Utf8Path(const std::string& utf8);
void SetTempFolderPath(const std::filesystem::path& folder);
int RunProgramPath(const std::filesystem::path& program, const std::filesystem::path& workingFolder,
                   int timeoutSeconds);

// Makes link a symbolic link to the folder target, as another program on
// the machine could. Under Wine, whose own link call makes nothing, a POSIX
// link is made by the host's ln, which Wine reports as a reparse point.
// Returns whether a link that the platform reports as one now exists.
bool PlantFolderLink(const std::string& link, const std::string& target);

// Path of the running test program.
std::string SelfPath();

}  // namespace testing_support
