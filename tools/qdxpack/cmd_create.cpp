// qdxpack create DIR PACK: a pack of a folder tree, as the launcher reads it.
#include <algorithm>
#include <atomic>
#include <cerrno>
#include <chrono>
#include <condition_variable>
#include <filesystem>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "commands.h"
#include "encoder/encoder.h"
#include "code_page.h"
#include "create_names.h"
#include "folder_listing.h"
#include "output_file.h"
#include "pack/pack_writer.h"
#include "pack_tool.h"
#include "platform/platform.h"

namespace fs = std::filesystem;

const char CREATE_HELP[] =
    "Packs the folder tree DIR into PACK, the file that the launcher unpacks:\n"
    "one folder row for every folder below DIR (empty ones too, each after its\n"
    "parent), one file row for every file, each file compressed. Names are\n"
    "stored relative to DIR, sorted bytewise, so the same tree always gives the\n"
    "same bytes.\n"
    "\n"
    "The launcher reads names in the ANSI code page of the Windows it runs on:\n"
    "--codepage N stores them in Windows code page N (1250 to 1258, 874, 932,\n"
    "936, 949, 950) and refuses a name it cannot spell exactly. Without it,\n"
    "qdxpack.exe uses the system's ANSI code page, and on Linux a name with a\n"
    "letter outside ASCII is refused. --exclude PATTERN (repeatable) leaves out\n"
    "what a shell pattern matches, by path relative to DIR (with '/') or by\n"
    "name; a folder that matches goes with all it holds.\n"
    "\n"
    "Anything the launcher would not unpack is refused before PACK is written:\n"
    "names it rejects (devices such as CON or COM0, colons, a trailing dot or\n"
    "space, control characters), names that differ only in letter case, names\n"
    "too long for its folders, links, and files of 4 GiB or more. A warning is\n"
    "given when DIR has no Installer.exe at its top. Each file is read as it\n"
    "was listed; one that changed meanwhile is refused. PACK itself and part\n"
    "files of earlier runs are never packed. PACK is written beside under a\n"
    "name of its own and replaces an older one only once complete; a read-only\n"
    "PACK, or one that is no regular file, is refused. On a terminal a progress\n"
    "line shows the files and bytes done; on success one summary line follows\n"
    "(-q leaves both out). --fast compresses with the greedy parse: quicker, a\n"
    "few percent larger; --best tries eight plans on every 16 KB of each\n"
    "file and keeps the smallest: a little smaller, about nine times slower.\n"
    "-j N compresses N files at once, by default one per processor, the\n"
    "largest first; the pack is the same for every N.\n";

namespace {

struct TreeEntry {
    std::string storedName;  // "\\dir\\file", backslashes, in the pack's code page
    std::string relative;    // "dir/file", as found here, for patterns and messages
    std::string path;        // where it is on this system
    bool folder;
    FileFacts facts;  // as the walk saw it, links not followed
};

// What the walk needs besides the tree: the PACK it must not read, and a
// count of what it refused.
struct Walk {
    std::string packPath;
    FileFacts pack;        // the existing PACK, or KIND_MISSING
    FileFacts packFolder;  // the folder PACK is written in
    int refused;
    std::vector<TreeEntry> entries;
};

// A shell pattern: '*' any run of bytes, '?' one byte, "[...]" one of a set
// (a leading '!' or '^' negates, "a-z" ranges), '\\' takes the next byte as
// it is. '*' and '?' match '/' too, so "*.log" also matches "logs/x.log".
bool MatchesPattern(const char* pattern, const char* text)
{
    for (; *pattern != '\0'; ++pattern, ++text) {
        if (*pattern == '*') {
            while (pattern[1] == '*') ++pattern;
            if (pattern[1] == '\0') return true;
            for (const char* rest = text;; ++rest) {
                if (MatchesPattern(pattern + 1, rest)) return true;
                if (*rest == '\0') return false;
            }
        }
        if (*text == '\0') return false;
        if (*pattern == '?') continue;
        if (*pattern == '[') {
            const char* set = pattern + 1;
            bool negated = *set == '!' || *set == '^';
            if (negated) ++set;
            bool found = false;
            const char* at = set;
            for (; *at != '\0' && (*at != ']' || at == set); ++at) {
                if (at[1] == '-' && at[2] != ']' && at[2] != '\0') {
                    found = found || (static_cast<unsigned char>(*text) >= static_cast<unsigned char>(at[0]) &&
                                      static_cast<unsigned char>(*text) <= static_cast<unsigned char>(at[2]));
                    at += 2;
                } else {
                    found = found || *at == *text;
                }
            }
            if (*at != ']') return *pattern == *text && MatchesPattern(pattern + 1, text + 1);
            if (found == negated) return false;
            pattern = at;
            continue;
        }
        if (*pattern == '\\' && pattern[1] != '\0') ++pattern;
        if (*pattern != *text) return false;
    }
    return *text == '\0';
}

// Whether --exclude drops relative (with '/'), by its whole relative path or
// its base name.
bool Excluded(const std::string& relative)
{
    size_t cut = relative.find_last_of('/');
    std::string base = cut == std::string::npos ? relative : relative.substr(cut + 1);
    for (const std::string& pattern : options.excludes) {
        if (MatchesPattern(pattern.c_str(), relative.c_str()) || MatchesPattern(pattern.c_str(), base.c_str())) {
            return true;
        }
    }
    return false;
}

void Refuse(Walk* walk, const std::string& path, const std::string& problem)
{
    ReportFileError(path.c_str(), problem.c_str());
    ++walk->refused;
}

// Gathers every folder and file below folder into walk->entries; reports
// each thing that cannot go into a pack and counts it.
void WalkTree(const std::string& folder, const std::string& storedPrefix, const std::string& relativePrefix, Walk* walk)
{
    bool besidePack = SameFile(LookAt(folder.c_str(), true), walk->packFolder);
    std::vector<FolderEntry> listed;
    if (!ListFolder(folder, &listed)) {
        Refuse(walk, folder, "cannot be listed: " + SystemWords(errno));
        return;
    }
    for (const FolderEntry& found : listed) {
        const std::string& name = found.name;
        std::string path = folder + PATH_SEPARATOR + (found.local.empty() ? name : found.local);
        if (name.empty() || found.local.empty()) {
            Refuse(walk, path, "has a name this tool cannot open by (no exact spelling in the system's code page)");
            continue;
        }
        std::string relative = relativePrefix.empty() ? name : relativePrefix + "/" + name;
        if (Excluded(relative)) continue;
        FileFacts facts = LookAt(path.c_str(), false);
        // The pack being replaced, and part files of earlier runs, are ours, not the payload's.
        if (facts.kind == KIND_REGULAR && SameFile(facts, walk->pack)) continue;
        if (facts.kind == KIND_REGULAR && besidePack && IsPartFileOf(found.local, walk->packPath)) {
            fprintf(stderr, "qdxpack: warning: %s: not packed: a part file of an earlier run\n",
                    ShowName(path).c_str());
            continue;
        }
        if (facts.kind == KIND_LINK || found.link) {
            Refuse(walk, path, "is a link; the launcher unpacks only plain files and folders");
            continue;
        }
        if (facts.kind != KIND_REGULAR && facts.kind != KIND_FOLDER) {
            Refuse(
                walk, path,
                facts.kind == KIND_MISSING ? "vanished while the folder was read" : "is not a regular file or folder");
            continue;
        }
        std::string stored;
        std::string problem;
        int codePage = options.codePage != 0 ? options.codePage : DefaultCodePage();
        if (!StoreName(name, storedPrefix, codePage, &stored, &problem)) {
            Refuse(walk, path, problem);
            continue;
        }
        bool isFolder = facts.kind == KIND_FOLDER;
        if (!isFolder && facts.size > MAX_UNCOMPRESSED_SIZE) {
            Refuse(walk, path, "is 4 GiB or larger, more than a pack can hold");
            continue;
        }
        walk->entries.push_back({stored, relative, path, isFolder, facts});
        if (isFolder) WalkTree(path, stored, relative, walk);
    }
}

// Names that Windows takes for one: the same letters in other case.
// Returns the number of twins reported.
int ReportCaseTwins(const std::vector<TreeEntry>& entries)
{
    std::map<std::string, const TreeEntry*> seen;
    int twins = 0;
    for (const TreeEntry& entry : entries) {
        auto inserted = seen.insert({CaseTwinKey(entry.relative), &entry});
        if (inserted.second) continue;
        std::string problem = "cannot be packed beside " + ShowName(inserted.first->second->path) +
                              ": the names differ only in letter case, and Windows takes them for one";
        ReportFileError(entry.path.c_str(), problem.c_str());
        ++twins;
    }
    return twins;
}

PackRowOut RowOf(const TreeEntry* entry, uint32_t offset, uint32_t size)
{
    return {entry->storedName.data(), static_cast<uint32_t>(entry->storedName.size()), offset, size};
}

std::vector<PackRowOut> FolderRows(const std::vector<const TreeEntry*>& folders)
{
    std::vector<PackRowOut> rows;
    for (const TreeEntry* folder : folders) rows.push_back(RowOf(folder, 0, 0));
    return rows;
}

bool HasInstaller(const std::vector<const TreeEntry*>& files)
{
    for (const TreeEntry* file : files) {
        std::string lower = file->storedName;
        for (char& c : lower) c = static_cast<char>(tolower(static_cast<unsigned char>(c)));
        if (lower == "\\installer.exe") return true;
    }
    return false;
}

// What a pack came to, for the summary line.
struct PackTotals {
    uint64_t folders;
    uint64_t files;
    uint64_t stored;
    uint64_t uncompressed;
    std::vector<std::string> grown;  // files stored larger than they are
};

// What compressing one file came to.
struct Compressed {
    bool done;
    bool ok;
    uint64_t size;      // bytes read
    uint64_t stored;    // bytes of its compressed file
    std::string about;  // the file a problem is about
    std::string problem;
    std::unique_ptr<ScratchFile> scratch;  // where a worker put it
};

// Opens file as the walk saw it and writes its compressed file at out's
// position with encoder. Reports nothing: the outcome goes to *result.
void CompressOne(Encoder* encoder, const char* packName, const TreeEntry* file, FILE* out, Compressed* result)
{
    result->ok = false;
    uint64_t size = 0;
    std::string problem;
    FILE* source = OpenAsWalked(file->path.c_str(), file->facts, &size, &problem);
    if (source != nullptr && size != file->facts.size) {
        fclose(source);
        source = nullptr;
        problem = "changed while the folder was packed; it is not packed";
    }
    if (source == nullptr) {
        result->about = file->path;
        result->problem = problem;
        return;
    }
    uint64_t stored = 0;
    // The size read from the open file goes first; a file that grows or
    // shrinks while it is read is refused, not packed with other bytes.
    const int compressed = CompressStreamOfSize(encoder, source, size, out, &stored, options.parse);
    fclose(source);
    if (!compressed) {
        char text[200];
        FormatCompressFailure(&encoder->failure, text, sizeof text);
        result->about = encoder->failure.kind == COMPRESS_WRITE_FAILED ? packName : file->path;
        result->problem = text;
        return;
    }
    if (stored > 0xFFFFFFFFu) {
        result->about = file->path;
        result->problem = "compresses to 4 GiB or more, more than a pack can hold";
        return;
    }
    result->size = size;
    result->stored = stored;
    result->ok = true;
}

// How many files to compress at once: -j N, by default one per processor,
// never more than there are files.
size_t JobsFor(size_t fileCount)
{
    size_t jobs = options.jobs > 0 ? static_cast<size_t>(options.jobs) : std::thread::hardware_concurrency();
    if (jobs == 0) jobs = 1;
    return std::min(jobs, std::max<size_t>(fileCount, 1));
}

// Files compressed by `jobs` workers, each with an encoder of its own, into
// scratch files; the largest start first, so that the last one to end is a
// small one. Hands each result to `place` in table order, as soon as it and
// every one before it are done, and stops at the first that failed. Every
// file is one stream through one encoder, so the bytes are those of the
// sequential way.
bool CompressInParallel(const char* packName, const std::vector<const TreeEntry*>& files, size_t jobs,
                        Progress* progress, const std::function<bool(size_t, Compressed*)>& place)
{
    std::vector<Compressed> results(files.size());
    std::vector<size_t> order(files.size());
    for (size_t i = 0; i < order.size(); ++i) order[i] = i;
    std::stable_sort(order.begin(), order.end(),
                     [&files](size_t a, size_t b) { return files[a]->facts.size > files[b]->facts.size; });

    std::mutex lock;  // guards results' done flags and the making and removing of scratch files
    std::condition_variable finished;
    std::atomic<size_t> next{0};
    std::atomic<bool> stop{false};
    std::atomic<uint64_t> bytesRead{0};
    struct Reading {
        std::atomic<uint64_t>* total;
        uint64_t last;
    };
    auto work = [&]() {
        Encoder* encoder = NewEncoder();
        Reading reading = {&bytesRead, 0};
        if (encoder != nullptr) {
            encoder->progressContext = &reading;
            encoder->progress = [](void* context, uint64_t read) {
                Reading* r = static_cast<Reading*>(context);
                if (read > r->last) r->total->fetch_add(read - r->last);
                r->last = read;
            };
        }
        for (;;) {
            const size_t taken = next.fetch_add(1);
            if (taken >= order.size() || stop) break;
            const size_t i = order[taken];
            Compressed& result = results[i];
            FILE* scratch = nullptr;
            {
                std::lock_guard<std::mutex> guard(lock);
                result.scratch.reset(new ScratchFile);
                scratch = result.scratch->Open();
            }
            reading.last = 0;
            if (encoder == nullptr) {
                result.about = files[i]->path;
                result.problem = "out of memory for the encoder's tables";
            } else if (scratch == nullptr) {
                result.about = files[i]->path;
                result.problem = "no scratch file to compress it into: " + SystemWords(errno);
            } else {
                CompressOne(encoder, packName, files[i], scratch, &result);
                if (result.ok && (fflush(scratch) != 0 || fseek(scratch, 0, SEEK_SET) != 0)) {
                    result.ok = false;
                    result.about = files[i]->path;
                    result.problem = "its scratch file cannot be read back: " + SystemWords(errno);
                }
            }
            if (!result.ok) stop = true;
            {
                std::lock_guard<std::mutex> guard(lock);
                result.done = true;
            }
            finished.notify_all();
        }
        DeleteEncoder(encoder);
    };
    std::vector<std::thread> workers;
    for (size_t k = 0; k < jobs; ++k) workers.emplace_back(work);

    bool ok = true;
    uint64_t placedBytes = 0;
    for (size_t i = 0; ok && i < results.size(); ++i) {
        Compressed& result = results[i];
        {
            std::unique_lock<std::mutex> guard(lock);
            while (!result.done) {
                finished.wait_for(guard, std::chrono::milliseconds(200));
                const uint64_t read = bytesRead.load();
                if (read > placedBytes) progress->Within(read - placedBytes);
            }
        }
        ok = result.ok ? place(i, &result) : false;
        if (!result.ok) ReportFileError(result.about.c_str(), result.problem.c_str());
        placedBytes += result.size;
        std::lock_guard<std::mutex> guard(lock);
        result.scratch.reset();
    }
    stop = true;
    for (std::thread& worker : workers) worker.join();
    return ok;
}

// Whether an entry may start at position of the pack: the launcher seeks to
// entries with a signed 32-bit offset. Reports when not.
bool EntryCanStartAt(const char* packName, uint64_t position)
{
    if (position <= static_cast<uint64_t>(MAX_ENTRY_POSITION)) return true;
    ReportFileError(packName, "would grow past 2 GiB before its last entry, more than the launcher can read");
    return false;
}

// Copies a compressed file from its scratch file (at its start) to out.
bool CopyStored(FILE* from, uint64_t stored, FILE* out)
{
    std::vector<char> block(1u << 20);
    while (stored > 0) {
        const size_t want = static_cast<size_t>(std::min<uint64_t>(stored, block.size()));
        if (fread(block.data(), 1, want, from) != want || fwrite(block.data(), 1, want, out) != want) return false;
        stored -= want;
    }
    return true;
}

// Writes the pack into out (a fresh part file): tables first (their size is
// known from the names), entries after them in table order. Each file is
// opened as the walk saw it. Returns true on success, after reporting
// otherwise.
bool WritePack(const char* packName, FILE* out, const std::vector<const TreeEntry*>& folders,
               const std::vector<const TreeEntry*>& files, PackTotals* totals)
{
    const std::vector<PackRowOut> folderRows = FolderRows(folders);
    std::vector<PackRowOut> fileRows;
    uint64_t totalBytes = 0;
    for (const TreeEntry* file : files) {
        fileRows.push_back(RowOf(file, 0, 0));
        totalBytes += file->facts.size;
    }
    // The sizes and offsets are filled in once the entries are written; the
    // names alone set where the data area starts.
    const uint64_t tableBytes = PackTablesBytes(folderRows.data(), folderRows.size(), fileRows.data(), fileRows.size());
    bool ok = fseek(out, static_cast<long>(tableBytes), SEEK_SET) == 0;
    if (!ok) ReportFileError(packName, ("cannot be written: " + SystemWords(errno)).c_str());
    uint64_t offset = 0;
    Progress progress("create", files.size(), totalBytes);

    // Gives file i its place after the entries before it; with a scratch
    // file, copies its compressed file there first.
    auto place = [&](size_t i, Compressed* result) {
        if (!EntryCanStartAt(packName, tableBytes + offset)) return false;
        if (result->scratch != nullptr && !CopyStored(result->scratch->stream(), result->stored, out)) {
            ReportFileError(packName, ("cannot be written: " + SystemWords(errno)).c_str());
            return false;
        }
        fileRows[i].offset = static_cast<uint32_t>(offset);
        fileRows[i].size = static_cast<uint32_t>(result->stored);
        offset += result->stored;
        totals->stored += result->stored;
        totals->uncompressed += result->size;
        // Small files always grow by their length field; name only the ones worth knowing.
        if (result->size >= 1024 && result->stored > result->size) totals->grown.push_back(files[i]->relative);
        progress.Advance(result->size);
        return true;
    };

    const size_t jobs = JobsFor(files.size());
    if (ok && jobs > 1) {
        ok = CompressInParallel(packName, files, jobs, &progress, place);
    } else if (ok) {
        // One file after the other, straight into the pack.
        std::unique_ptr<Encoder, void (*)(Encoder*)> encoder(NewEncoder(), DeleteEncoder);
        if (encoder == nullptr) {
            ReportFileError(packName, "cannot be written: out of memory for the encoder's tables");
            ok = false;
        } else {
            encoder->progressContext = &progress;
            encoder->progress = [](void* context, uint64_t read) { static_cast<Progress*>(context)->Within(read); };
        }
        for (size_t i = 0; ok && i < files.size(); ++i) {
            if (!EntryCanStartAt(packName, tableBytes + offset)) {
                ok = false;
                break;
            }
            Compressed result = {};
            CompressOne(encoder.get(), packName, files[i], out, &result);
            if (!result.ok) {
                ReportFileError(result.about.c_str(), result.problem.c_str());
                ok = false;
                break;
            }
            ok = place(i, &result);
        }
    }
    progress.Finish();
    if (ok) {
        ok = fseek(out, 0, SEEK_SET) == 0 &&
             WritePackTables(out, folderRows.data(), static_cast<int32_t>(folderRows.size()), fileRows.data(),
                             static_cast<int32_t>(fileRows.size())) &&
             ferror(out) == 0;
        if (!ok) ReportFileError(packName, ("cannot be written: " + SystemWords(errno)).c_str());
    }
    totals->folders = folders.size();
    totals->files = files.size();
    return ok;
}

}  // namespace

int RunCreate(const char* command, int operandCount, char** operands)
{
    if (!HasOperands(command, operandCount, 2)) return EXIT_USAGE;
    return CreatePack(operands[0], operands[1], false);
}

int CreatePack(const char* dirOperand, const char* pack, bool installerRequired)
{
    std::string dir = FolderOperand(dirOperand);

    FileFacts top = LookAt(dir.c_str(), true);
    if (top.kind != KIND_FOLDER) {
        ReportFileError(dir.c_str(), top.kind == KIND_MISSING ? "does not exist" : "is not a folder");
        return EXIT_FAILED;
    }

    Walk walk;
    walk.packPath = pack;
    walk.pack = LookAt(pack, true);
    std::string packFolder = pack;
    size_t cut = packFolder.find_last_of("/\\");
    packFolder = cut == std::string::npos ? "." : cut == 0 ? packFolder.substr(0, 1) : packFolder.substr(0, cut);
    walk.packFolder = LookAt(packFolder.c_str(), true);
    walk.refused = 0;
    WalkTree(dir, "", "", &walk);
    std::sort(walk.entries.begin(), walk.entries.end(),
              [](const TreeEntry& a, const TreeEntry& b) { return a.storedName < b.storedName; });
    walk.refused += ReportCaseTwins(walk.entries);
    if (walk.refused > 0) {
        fprintf(stderr, "qdxpack: %s: not packed: %d %s the launcher would not unpack as they are\n",
                ShowName(dir).c_str(), walk.refused, walk.refused == 1 ? "entry" : "entries");
        return EXIT_FAILED;
    }
    std::vector<const TreeEntry*> folders;
    std::vector<const TreeEntry*> files;
    for (const TreeEntry& entry : walk.entries) (entry.folder ? folders : files).push_back(&entry);
    if (folders.size() > INT32_MAX || files.size() > INT32_MAX) {
        ReportFileError(dir.c_str(), "has more entries than a pack can count");
        return EXIT_FAILED;
    }
    if (!HasInstaller(files)) {
        if (installerRequired) {
            ReportFileError(dir.c_str(), "has no Installer.exe at its top; the launcher would start nothing");
            return EXIT_FAILED;
        }
        fprintf(stderr, "qdxpack: warning: %s has no Installer.exe at its top; the launcher will start nothing\n",
                ShowName(dir).c_str());
    }

    Output output;
    if (!OpenOutput(pack, OUTPUT_FILES_ONLY, nullptr, &output)) return EXIT_FAILED;
    PackTotals totals = {0, 0, 0, 0, {}};
    if (!WritePack(pack, output.stream, folders, files, &totals)) {
        AbandonOutput(&output);
        return EXIT_FAILED;
    }
    if (!FinishOutput(&output)) return EXIT_FAILED;
    if (!options.quiet) {
        for (const std::string& grown : totals.grown) {
            fprintf(stderr,
                    "qdxpack: warning: %s grew when packed (compressed already?); the format has no stored mode\n",
                    ShowName(grown).c_str());
        }
        fprintf(stderr, "%s: %llu %s, %llu %s, %s from %s (%s)\n", ShowName(pack).c_str(),
                static_cast<unsigned long long>(totals.folders), totals.folders == 1 ? "folder" : "folders",
                static_cast<unsigned long long>(totals.files), totals.files == 1 ? "file" : "files",
                FormatSize(totals.stored).c_str(), FormatSize(totals.uncompressed).c_str(),
                FormatRatio(totals.stored, totals.uncompressed).c_str());
    }
    return EXIT_SUCCEEDED;
}
