// What the pack commands share: a pack's tables (from a Pack.qdx or a single
// setup.exe), scratch files, the progress line, stored names shown safely,
// sizes and ratios, and output folders.
#include "qdxpack/commands/pack_tool.h"

#include <algorithm>
#include <cerrno>
#include <filesystem>

#include "qdxpack/names/code_page.h"
#include "decoder/decoder.h"
#include "encoder/encoder.h"
#include "qdxpack/commands/commands.h"
#include "platform/platform.h"
#include "platform/streams.h"
#include "qdxpack/shipping/launcher_file.h"
#include "qdxpack/files/safe_files.h"

namespace fs = std::filesystem;

// Refuses a folder before opening, so a launcher folder named here gets a pointed message rather
// than an open error. On success the stream comes back from ReadPackTables standing at the start
// of the stored data; on failure ReadPackTables has already closed it.
FILE* OpenPackTables(const char* path, PackTables* tables)
{
    if (LookAt(path, true).kind == KIND_FOLDER) {
        ReportFileError(path, "is a folder, not a pack; 'qdxpack check' takes a launcher folder");
        return nullptr;
    }
    FILE* pack = fopen(path, "rb");
    if (pack == nullptr) {
        ReportFileError(path, ("cannot be opened: " + SystemWords(errno)).c_str());
        return nullptr;
    }
    return ReadPackTables(pack, path, tables);
}

// Starts from WHOLE_FILE with the file's full length, so a file that is not a readable program, or
// is a program but no launcher, is taken as a Pack.qdx from end to end. Returns a problem text, or
// null with *place set.
const char* PlaceOfPack(FILE* file, PackPlace* place, LauncherFile* launcher)
{
    *place = WHOLE_FILE;
    const int64_t length = StreamLength(file);
    if (length < 0) return "cannot be measured";
    place->length = length;
    std::vector<unsigned char> image;
    LauncherFile facts;
    const bool program = ReadProgramImage(file, &image);
    // The rewind comes before any verdict, so the caller gets the stream at offset 0 whether the
    // file is a program or not.
    if (SeekStream(file, 0) != 0) return "cannot be read";
    if (!program) return nullptr;
    const char* problem = ReadLauncherFile(image, &facts);
    if (problem != nullptr) return nullptr;
    if (launcher != nullptr) *launcher = facts;
    // The launcher reads a carried pack only where its slot vouches for one.
    if (DigestSlotIsEmpty(facts.slot) || DigestSlotFlags(facts.slot) != DIGEST_SLOT_CARRIED) {
        return "is a setup.exe that carries no pack: its pack is the Pack.qdx shipped beside it";
    }
    const CarriedParts parts = CarriedPartsOf(facts.slot);
    if (parts.packOffset >= length) {
        return "is a setup.exe cut short before the pack it carries: the launcher will end with exit code 2";
    }
    // Example: packOffset 100000 and packLength 50000 in a 120000-byte file pass the first test
    // (100000 < 120000) but fail this one (150000 > 120000).
    if (static_cast<int64_t>(parts.packOffset) + parts.packLength > length) {
        return "is a setup.exe whose carried pack reaches past the end of the file: it is cut short, and the "
               "launcher will end with exit code 13";
    }
    *place = {parts.packOffset, parts.packLength};
    return nullptr;
}

// With place null the place is found by PlaceOfPack; a given place with a negative length means
// from its start to the end of the file. The stream is closed on every failure and returned on
// success.
FILE* ReadPackTables(FILE* pack, const char* path, PackTables* tables, const PackPlace* place)
{
    const char* problem = nullptr;
    if (place == nullptr) {
        problem = PlaceOfPack(pack, &tables->place);
    } else {
        tables->place = *place;
        if (place->length < 0) tables->place.length = StreamLength(pack) - place->start;
        if (tables->place.length < 0) problem = "cannot be measured";
    }
    // packEnd bounds both table reads, so a table cannot run on into a carried picture or trailer
    // after the pack.
    const int64_t packEnd = tables->place.start + tables->place.length;
    if (problem != nullptr) {
        ReportFileError(path, problem);
        fclose(pack);
        return nullptr;
    }
    if (SeekStream(pack, tables->place.start) != 0) {
        problem = "cannot be read";
    } else if (!ReadPackTable(pack, packEnd, &tables->folders, &problem)) {
        problem = problem != nullptr ? problem : "damaged folder table";
    } else if (!ReadPackTable(pack, packEnd, &tables->files, &problem)) {
        problem = problem != nullptr ? problem : "damaged file table";
    }
    if (problem != nullptr) {
        char text[200];
        snprintf(text, sizeof text, "not a readable pack: %s", problem);
        ReportFileError(path, text);
        fclose(pack);
        return nullptr;
    }
    // Entry offsets are relative to this position, just after both tables.
    tables->dataStart = StreamPosition(pack);
    return pack;
}

// Returns 1 with *position as an absolute file offset, or 0 with *problem set. The 2 GiB limit
// counts from the pack's start, so a launcher in front of a carried pack does not count:
// place.start 300000, dataStart 300400 and offset 100 give start 300500, which is 500 into the
// pack.
int LocateEntry(const PackTables& tables, const PackEntry& row, int64_t* position, const char** problem)
{
    int64_t start = tables.dataStart + row.offset;
    if (start - tables.place.start > INT32_MAX) {
        *problem = "stored entry starts beyond 2 GiB into the pack";
        return 0;
    }
    if (start + row.size > tables.place.start + tables.place.length) {
        *problem = "stored entry reaches past the end of the pack";
        return 0;
    }
    *position = start;
    return 1;
}

ScratchFile::ScratchFile() : stream_(nullptr) {}

ScratchFile::~ScratchFile()
{
    Close();
    if (!path_.empty()) {
        remove(path_.c_str());
        KeepAfterInterrupt(path_);
    }
}

// Returns null when the system has no temporary folder. The errno set on failure gives callers
// that report SystemWords(errno) a reason, since the file itself was made.
FILE* ScratchFile::Open()
{
    std::error_code error;
    fs::path folder = fs::temp_directory_path(error);
    if (error) return nullptr;
    std::string problem;
    stream_ = CreatePartFile((folder / "qdxpack-scratch").string(), &path_, &problem);
    if (stream_ != nullptr && !RemoveOnInterrupt(path_, false)) {
        // A scratch file that an interrupt would leave is not made at all.
        Close();
        remove(path_.c_str());
        path_.clear();
        errno = EMFILE;
    }
    return stream_;
}

void ScratchFile::Close()
{
    if (stream_ != nullptr) fclose(stream_);
    stream_ = nullptr;
}

namespace {

// The progress line the encoder's and decoder's hooks move, and the last
// count the decoder gave within its current file.
Progress* followed = nullptr;
// Shared by whichever Progress is followed; Advance and Follow reset it to 0.
uint64_t lastWithin = 0;

void MoveFollowed(uint64_t bytes)
{
    if (followed != nullptr) followed->Within(bytes);
}

}  // namespace

Progress::Progress(const char* verb, uint64_t totalFiles, uint64_t totalBytes)
    : shown_(StderrIsTerminal() && !options.quiet),
      verb_(verb),
      totalFiles_(totalFiles),
      totalBytes_(totalBytes),
      files_(0),
      bytes_(0),
      shownBytes_(0)
{
}

Progress::~Progress()
{
    Finish();
}

void Progress::Advance(uint64_t bytes)
{
    ++files_;
    bytes_ += bytes;
    lastWithin = 0;
    Show(0);
}

// Only without a file total does a falling count mark a new file: counts 800, 1500, then 200 add
// 1500 to bytes_ and show 1700. With a total, Advance accounts for each file instead.
void Progress::Within(uint64_t bytes)
{
    // The decoder starts every file at 0 again; what came before is in bytes_.
    if (bytes < lastWithin && totalFiles_ == 0) bytes_ += lastWithin;
    lastWithin = bytes;
    Show(bytes);
}

void Progress::Reach(uint64_t files, uint64_t bytes)
{
    // Repeated or backward reports are ignored, so files_ and bytes_ never decrease.
    if (files < files_ || (files == files_ && bytes <= bytes_)) return;
    const bool fileEnded = files > files_;
    files_ = files;
    bytes_ = std::max(bytes_, bytes);
    // A file's end always shows, as in Advance; bytes alone once a megabyte.
    ShowAt(bytes_, fileEnded);
}

// The hooks are global, so one Progress is followed at a time and the latest Follow wins; Finish
// unhooks only if it is still this one.
void Progress::Follow()
{
    followed = this;
    lastWithin = 0;
    compressProgress = MoveFollowed;
    decodeProgress = MoveFollowed;
}

void Progress::Show(uint64_t within)
{
    ShowAt(bytes_ + within, within == 0);
}

void Progress::ShowAt(uint64_t done, bool always)
{
    if (!shown_) return;
    // At most one line per megabyte moved, and always at a file's end.
    if (!always && done < shownBytes_ + 1000000) return;
    shownBytes_ = done;
    NoteProgressLineShown();
    if (totalFiles_ > 0) {
        fprintf(stderr, "\r%s: %llu/%llu files, %.1f/%.1f MB\033[K", verb_, static_cast<unsigned long long>(files_),
                static_cast<unsigned long long>(totalFiles_), done / 1e6, totalBytes_ / 1e6);
    } else {
        fprintf(stderr, "\r%s: %.1f MB\033[K", verb_, done / 1e6);
    }
    fflush(stderr);
}

// Safe to reach twice, through an explicit call and then the destructor: shown_ is false after the
// first.
void Progress::Finish()
{
    if (followed == this) {
        followed = nullptr;
        compressProgress = nullptr;
        decodeProgress = nullptr;
    }
    // The line is cleared, so that what follows starts on a clean line.
    if (shown_) ClearProgressLine();
    shown_ = false;
}

// Example: 250 stored of 1000 gives "25.0%"; an uncompressed size of zero gives "-" rather than a
// division by zero.
std::string FormatRatio(uint64_t stored, uint64_t uncompressed)
{
    if (uncompressed == 0) return "-";
    char text[32];
    snprintf(text, sizeof text, "%.1f%%", 100.0 * static_cast<double>(stored) / static_cast<double>(uncompressed));
    return text;
}

// When conversion from the chosen code page fails, the raw bytes are shown as they are.
std::string ShowStored(const char* name, size_t length)
{
    if (options.codePage != 0) {
        std::string utf8;
        if (CodePageToUtf8(options.codePage, std::string(name, length), &utf8)) {
            return ShowBytes(utf8.data(), utf8.size(), true);
        }
    }
    return ShowBytes(name, length, false);
}

std::string ShowStored(const PackEntry& row)
{
    return ShowStored(row.name, static_cast<size_t>(row.nameLength));
}

// The unit follows scale, not bytes, so sizes in one listing can share a unit: 5000 bytes at a
// scale of 20000000 give "0.0 MB".
std::string FormatSizeAs(uint64_t bytes, uint64_t scale)
{
    char text[32];
    if (scale < 10000) {
        snprintf(text, sizeof text, "%llu bytes", static_cast<unsigned long long>(bytes));
    } else if (scale < 10000000) {
        snprintf(text, sizeof text, "%.1f kB", static_cast<double>(bytes) / 1e3);
    } else if (scale < 10000000000ull) {
        snprintf(text, sizeof text, "%.1f MB", static_cast<double>(bytes) / 1e6);
    } else {
        snprintf(text, sizeof text, "%.1f GB", static_cast<double>(bytes) / 1e9);
    }
    return text;
}

std::string FormatSize(uint64_t bytes)
{
    return FormatSizeAs(bytes, bytes);
}

// Returns an empty string both for an empty folder and for one that cannot be read, since the
// error is not looked at.
std::string FirstEntryOf(const std::string& folder)
{
    std::error_code error;
    for (const auto& entry : fs::directory_iterator(folder, error)) return entry.path().filename().string();
    return "";
}

// Strips trailing separators but keeps a lone character, so "out//" becomes "out" and "/" stays
// "/".
std::string FolderOperand(const char* operand)
{
    std::string folder = operand;
    while (folder.size() > 1 && (folder.back() == '/' || folder.back() == PATH_SEPARATOR)) folder.pop_back();
    return folder;
}

// *exists is true only for a folder; a link is refused before its target is looked at. --force
// skips the check for contents.
bool OutputFolderUsable(const std::string& dir, bool* exists)
{
    FileFacts there = LookAt(dir.c_str(), false);
    *exists = there.kind == KIND_FOLDER;
    if (there.kind == KIND_LINK) {
        ReportFileError(dir.c_str(), "is a link; name the folder it leads to");
        return false;
    }
    if (there.kind != KIND_MISSING && there.kind != KIND_FOLDER) {
        ReportFileError(dir.c_str(), "is not a folder");
        return false;
    }
    std::string found = *exists && !options.force ? FirstEntryOf(dir) : "";
    if (!found.empty()) {
        std::string problem =
            "is not empty (it holds " + found + "); give an empty or new folder, or --force to replace files in it";
        ReportFileError(dir.c_str(), problem.c_str());
        return false;
    }
    return true;
}

bool MakeOutputFolder(const std::string& dir)
{
    std::error_code error;
    // create_directories returns false without an error when the folder is already there; that
    // counts as made.
    if (fs::create_directories(dir, error) || !error) return true;
    ReportFileError(dir.c_str(), ("cannot be made as a folder: " + error.message()).c_str());
    return false;
}

bool ReadWholeFile(const std::string& path, std::vector<unsigned char>* bytes, std::string* problem)
{
    FileFacts facts = LookAt(path.c_str(), true);
    if (facts.kind != KIND_REGULAR) {
        *problem = facts.kind == KIND_MISSING ? "does not exist" : "is not a regular file";
        return false;
    }
    FILE* file = fopen(path.c_str(), "rb");
    if (file == nullptr) {
        *problem = "cannot be opened: " + SystemWords(errno);
        return false;
    }
    // The size comes from LookAt before the open: a file that shrinks meanwhile fails as "cannot
    // be read", and one that grows yields only its first facts.size bytes. An empty file succeeds
    // with an empty vector.
    bytes->resize(static_cast<size_t>(facts.size));
    bool read = bytes->empty() || fread(bytes->data(), 1, bytes->size(), file) == bytes->size();
    fclose(file);
    if (!read) *problem = "cannot be read";
    return read;
}
