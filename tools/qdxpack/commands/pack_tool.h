#pragma once
// What the pack commands share: the tables of a pack as read by the
// launcher's own reader, scratch files, and the progress line.
#include <cstdint>
#include <cstdio>
#include <string>
#include <vector>

#include "pack/pack_reader.h"
#include "qdxpack/common/reports.h"
#include "qdxpack/common/shown_names.h"
#include "qdxpack/common/terminal.h"

// A pack's two tables and the facts about the file around them; positions
// are the file's own.
struct PackTables {
    PackEntryList folders;
    PackEntryList files;
    PackPlace place;  // where the pack stands in its file, its length known
    int64_t dataStart;
};

// Opens path and reads both tables with the launcher's reader. path is a
// pack, or a setup.exe that carries one (ship --single): then the pack it
// carries. Returns the open stream, or null after reporting "qdxpack: PATH:
// problem".
FILE* OpenPackTables(const char* path, PackTables* tables);

// The same for a file already open and named path in messages: returns it,
// or closes it and returns null after reporting. The pack stands at place
// when given (a negative length: to the file's end; WHOLE_FILE reads a
// Pack.qdx from its start, as the launcher reads the pack beside it,
// whatever it looks like); otherwise where PlaceOfPack finds it.
FILE* ReadPackTables(FILE* pack, const char* path, PackTables* tables, const PackPlace* place = nullptr);

// Where the pack of file stands: all of it, or the part that a setup.exe
// made by ship --single carries (found through its digest slot; *launcher
// then describes it, when given). Returns null, or what is wrong: a
// launcher that carries no pack, or one whose pack reaches past the file's
// end. A file that is no launcher is taken whole, as a pack.
struct LauncherFile;
const char* PlaceOfPack(FILE* file, PackPlace* place, LauncherFile* launcher = nullptr);

// Where a file row's stored entry lies; 0 with *problem set when it lies
// (partly) outside the pack or starts past what the launcher can seek to.
int LocateEntry(const PackTables& tables, const PackEntry& row, int64_t* position, const char** problem);

// A file for intermediate bytes in the temporary folder, made exclusively,
// removed when the object goes and when the run is interrupted.
class ScratchFile {
public:
    ScratchFile();
    ~ScratchFile();
    ScratchFile(const ScratchFile&) = delete;
    ScratchFile& operator=(const ScratchFile&) = delete;
    // Opens a fresh scratch file for writing and reading; null on failure.
    FILE* Open();
    const std::string& path() const { return path_; }
    FILE* stream() const { return stream_; }
    void Close();

private:
    std::string path_;
    FILE* stream_;
};

// A one-line progress display on stderr, shown only when stderr is a terminal.
class Progress {
public:
    Progress(const char* verb, uint64_t totalFiles, uint64_t totalBytes);
    ~Progress();
    // One more file done, of bytes bytes.
    void Advance(uint64_t bytes);
    // The current file is done up to bytes: the line moves within large
    // files too. Follow has the encoder and the decoder report it.
    void Within(uint64_t bytes);
    // Several files under way at once: files done and bytes read so far in
    // all, shown when they move forward; the line never moves back.
    void Reach(uint64_t files, uint64_t bytes);
    void Follow();
    void Finish();

private:
    void Show(uint64_t within);
    void ShowAt(uint64_t done, bool always);

    bool shown_;
    const char* verb_;
    uint64_t totalFiles_;
    uint64_t totalBytes_;
    uint64_t files_;
    uint64_t bytes_;
    uint64_t shownBytes_;
};

// A pack row's name with its whole stored length, for messages and
// listings: shown as UTF-8 from --codepage when given, otherwise as
// ShowBytes shows it with the bytes above 0x7F escaped too.
std::string ShowStored(const char* name, size_t length);
std::string ShowStored(const PackEntry& row);

// The name of one entry of folder, or "" when it holds none.
std::string FirstEntryOf(const std::string& folder);

// A folder operand without trailing separators ("out/" is "out").
std::string FolderOperand(const char* operand);

// Whether a command may write into dir: nothing there yet, an empty folder,
// or with --force a folder that holds files. A link, anything but a folder,
// or a folder with entries without --force is reported and gives false.
// *exists tells whether the folder is there already.
bool OutputFolderUsable(const std::string& dir, bool* exists);

// Makes dir with its parents; reports and gives false when it cannot.
bool MakeOutputFolder(const std::string& dir);

// Reads the whole regular file at path into bytes; false with *problem set
// ("does not exist", "is not a regular file", "cannot be read", ...).
bool ReadWholeFile(const std::string& path, std::vector<unsigned char>* bytes, std::string* problem);

// "1.5 MB", "812 bytes".
std::string FormatSize(uint64_t bytes);

// bytes in the unit FormatSize would choose for scale, so that sizes on one
// line share a unit ("6.2 MB from 15.4 MB").
std::string FormatSizeAs(uint64_t bytes, uint64_t scale);

// Human-readable ratio of stored to uncompressed bytes, e.g. "41.2%".
std::string FormatRatio(uint64_t stored, uint64_t uncompressed);
