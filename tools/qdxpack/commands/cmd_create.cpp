// qdxpack create DIR PACK: a pack of a folder tree, as the launcher reads it.
#include <algorithm>
#include <atomic>
#include <cerrno>
#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <filesystem>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <system_error>
#include <thread>
#include <vector>

#include "qdxpack/commands/commands.h"
#include "encoder/encoder.h"
#include "qdxpack/names/code_page.h"
#include "qdxpack/names/create_names.h"
#include "qdxpack/files/folder_listing.h"
#include "qdxpack/files/output_file.h"
#include "pack/pack_writer.h"
#include "qdxpack/commands/pack_tool.h"
#include "platform/code_pages.h"
#include "platform/platform.h"
#include "platform/streams.h"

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
    "name; a pattern that starts with './' or '/' counts from DIR's top and\n"
    "matches the path only ('./logs' is DIR/logs, not a/logs). A folder that\n"
    "matches goes with all it holds.\n"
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
    "-j N (or -jN) compresses N files at once, by default one per processor, the\n"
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
// its base name. A pattern led by "./" or "/" (any run of them) is anchored
// at DIR's top: it matches the relative path only, never a base name below.
bool Excluded(const std::string& relative)
{
    size_t cut = relative.find_last_of('/');
    std::string base = cut == std::string::npos ? relative : relative.substr(cut + 1);
    for (const std::string& pattern : options.excludes) {
        const char* body = pattern.c_str();
        bool anchored = false;
        while (body[0] == '/' || (body[0] == '.' && body[1] == '/')) {
            body += body[0] == '/' ? 1 : 2;
            anchored = true;
        }
        if (MatchesPattern(body, relative.c_str()) || (!anchored && MatchesPattern(body, base.c_str()))) return true;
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

// Names that Windows may take for one through a short-name alias (see
// ShortAliasClashes), folder by folder. Returns the number reported.
int ReportShortAliases(const std::vector<TreeEntry>& entries)
{
    std::map<std::string, std::vector<const TreeEntry*>> byFolder;
    for (const TreeEntry& entry : entries) {
        byFolder[entry.storedName.substr(0, entry.storedName.find_last_of('\\'))].push_back(&entry);
    }
    int clashes = 0;
    for (const auto& folder : byFolder) {
        std::vector<std::string> names;
        for (const TreeEntry* entry : folder.second) {
            names.push_back(entry->storedName.substr(entry->storedName.find_last_of('\\') + 1));
        }
        for (const auto& clash : ShortAliasClashes(names)) {
            std::string problem = "cannot be packed beside " + ShowName(folder.second[clash.second]->path) +
                                  ": its name has the form of a Windows short name, which that name may have as "
                                  "its alias, and Windows would then unpack one over the other";
            ReportFileError(folder.second[clash.first]->path.c_str(), problem.c_str());
            ++clashes;
        }
    }
    return clashes;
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
    // Where a worker left it: at spillAt in the shared spill file, or, when
    // handed straight to the writer of the pack, at the start of handedFrom.
    uint64_t spillAt;
    FILE* handedFrom;
};

// Opens file as the walk saw it and writes its compressed file at out's
// position with encoder; outName is out in messages. Reports nothing: the
// outcome goes to *result.
void CompressOne(Encoder* encoder, const char* outName, const TreeEntry* file, FILE* out, Compressed* result)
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
        result->about = encoder->failure.kind == COMPRESS_WRITE_FAILED ? outName : file->path;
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

const size_t COPY_BLOCK = 1u << 20;

// Copies bytes from `from` at fromAt to `to` at toAt (each moved there
// first; -1 leaves a stream where it is), a block at a time. When lock is
// given it is held for each block alone, so that others may use a shared
// stream between blocks. False with errno set on a read or write error.
bool CopyBetween(FILE* from, int64_t fromAt, FILE* to, int64_t toAt, uint64_t bytes, std::mutex* lock,
                 std::vector<char>* block)
{
    block->resize(COPY_BLOCK);
    while (bytes > 0) {
        const size_t want = static_cast<size_t>(std::min<uint64_t>(bytes, block->size()));
        std::unique_lock<std::mutex> guard;
        if (lock != nullptr) guard = std::unique_lock<std::mutex>(*lock);
        if ((fromAt >= 0 && SeekStream(from, fromAt) != 0) || fread(block->data(), 1, want, from) != want) {
            if (errno == 0) errno = EIO;
            return false;
        }
        if ((toAt >= 0 && SeekStream(to, toAt) != 0) || fwrite(block->data(), 1, want, to) != want) return false;
        if (fromAt >= 0) fromAt += static_cast<int64_t>(want);
        if (toAt >= 0) toAt += static_cast<int64_t>(want);
        bytes -= want;
    }
    return true;
}

// The files of a pack compressed by several workers, each with an encoder
// and a scratch file of its own, while the writer of the pack places them in
// table order. The open files stay bounded whatever the file count: a
// worker's result goes straight to the writer when the writer waits for it,
// and otherwise into one spill file that all workers share, until its turn
// comes.
struct ParallelRun {
    const std::vector<const TreeEntry*>* files;
    std::vector<size_t> order;  // the largest first, so that the last to end is a small one
    std::vector<Compressed> results;

    std::mutex lock;  // guards the results, waiting, failed and the counts below
    std::condition_variable changed;
    size_t next;      // the next of order to take
    size_t waiting;   // the result the writer waits for
    bool failed;      // a worker failed: no more files are taken
    bool writerDone;  // the writer stopped (finished or failed)
    uint64_t filesDone;
    std::atomic<uint64_t> bytesRead;

    std::mutex spillLock;  // guards the spill file's stream and its end
    ScratchFile spill;
    FILE* spillStream;
    uint64_t spillEnd;
};

// Records a failure of the file at index: the first one found is the one reported.
void FailRun(ParallelRun* run, Compressed* result)
{
    std::lock_guard<std::mutex> guard(run->lock);
    result->ok = false;
    result->done = true;
    run->failed = true;
    run->changed.notify_all();
}

// One worker: takes files in order and compresses each into its own scratch
// file, then hands it over or spills it.
void CompressFiles(ParallelRun* run, ScratchFile* ownFile)
{
    std::unique_ptr<Encoder, void (*)(Encoder*)> encoder(NewEncoder(), DeleteEncoder);
    ScratchFile& own = *ownFile;
    FILE* stream = own.stream();
    std::vector<char> block;
    struct Reading {
        std::atomic<uint64_t>* total;
        uint64_t last;
    } reading = {&run->bytesRead, 0};
    if (encoder != nullptr) {
        encoder->progressContext = &reading;
        encoder->progress = [](void* context, uint64_t read) {
            Reading* r = static_cast<Reading*>(context);
            if (read > r->last) r->total->fetch_add(read - r->last);
            r->last = read;
        };
    }
    for (;;) {
        size_t i;
        {
            std::lock_guard<std::mutex> guard(run->lock);
            if (run->failed || run->writerDone || run->next >= run->order.size()) return;
            i = run->order[run->next++];
        }
        Compressed& result = run->results[i];
        const TreeEntry* file = (*run->files)[i];
        reading.last = 0;
        if (encoder == nullptr) {
            result.about = file->path;
            result.problem = "out of memory for the encoder's tables";
            FailRun(run, &result);
            return;
        }
        errno = 0;
        if (SeekStream(stream, 0) != 0) {
            result.about = own.path();
            result.problem = "cannot be rewound: " + SystemWords(errno);
            FailRun(run, &result);
            return;
        }
        CompressOne(encoder.get(), own.path().c_str(), file, stream, &result);
        if (result.ok && fflush(stream) != 0) {
            result.ok = false;
            result.about = own.path();
            result.problem = "cannot be written: " + SystemWords(errno);
        }
        if (!result.ok) {
            FailRun(run, &result);
            return;
        }
        // When the writer waits for this file, it reads it from this
        // worker's scratch file, and the worker waits until it has.
        std::unique_lock<std::mutex> guard(run->lock);
        ++run->filesDone;
        if (run->waiting == i) {
            result.handedFrom = stream;
            result.done = true;
            run->changed.notify_all();
            run->changed.wait(guard, [&] { return result.handedFrom == nullptr || run->writerDone; });
            if (run->writerDone && result.handedFrom != nullptr) return;
            continue;
        }
        guard.unlock();
        uint64_t at;
        {
            std::lock_guard<std::mutex> spillGuard(run->spillLock);
            at = run->spillEnd;
            run->spillEnd += result.stored;
        }
        errno = 0;
        if (!CopyBetween(stream, 0, run->spillStream, static_cast<int64_t>(at), result.stored, &run->spillLock,
                         &block)) {
            result.about = run->spill.path();
            result.problem = "cannot be written: " + SystemWords(errno);
            FailRun(run, &result);
            return;
        }
        guard.lock();
        result.spillAt = at;
        result.done = true;
        run->changed.notify_all();
    }
}

// Files compressed by `jobs` workers; each result, in table order, is given
// its place by `place` and then copied to out's position. Stops at the first
// that failed and reports it. Every file is one stream through one encoder,
// so the bytes are those of the sequential way.
bool CompressInParallel(const char* packName, const std::vector<const TreeEntry*>& files, size_t jobs, FILE* out,
                        Progress* progress, const std::function<bool(size_t, const Compressed&)>& place)
{
    ParallelRun run;
    run.files = &files;
    run.order.resize(files.size());
    for (size_t i = 0; i < run.order.size(); ++i) run.order[i] = i;
    std::stable_sort(run.order.begin(), run.order.end(),
                     [&files](size_t a, size_t b) { return files[a]->facts.size > files[b]->facts.size; });
    run.results.assign(files.size(), Compressed());
    run.next = 0;
    run.waiting = 0;
    run.failed = false;
    run.writerDone = false;
    run.filesDone = 0;
    run.bytesRead = 0;
    run.spillEnd = 0;
    // Every scratch file is made before any job starts: one that cannot be
    // is reported and nothing is compressed.
    std::vector<std::unique_ptr<ScratchFile>> own(jobs);
    for (size_t k = 0; k <= jobs; ++k) {
        errno = 0;
        FILE* opened = nullptr;
        if (k < jobs) {
            own[k].reset(new ScratchFile);
            opened = own[k]->Open();
        } else {
            opened = run.spillStream = run.spill.Open();
        }
        if (opened == nullptr) {
            std::string problem = "cannot be made" + ScratchFileProblem(errno);
            ReportFileError("a scratch file for compressing", problem.c_str());
            return false;
        }
    }

    std::vector<std::thread> workers;
    std::string notStarted;
    for (size_t k = 0; k < jobs; ++k) {
        try {
            workers.emplace_back(CompressFiles, &run, own[k].get());
        } catch (const std::system_error& error) {
            // The jobs started do the work; with none it cannot be done.
            notStarted = error.what();
            break;
        }
    }
    if (workers.empty()) {
        ReportFileError(packName, ("cannot be written: no job could be started: " + notStarted).c_str());
        return false;
    }

    bool ok = true;
    std::vector<char> block;
    for (size_t i = 0; ok && i < files.size(); ++i) {
        Compressed& result = run.results[i];
        {
            std::unique_lock<std::mutex> guard(run.lock);
            run.waiting = i;
            while (!result.done && !run.failed) {
                run.changed.wait_for(guard, std::chrono::milliseconds(200));
                progress->Reach(run.filesDone, run.bytesRead.load());
            }
            progress->Reach(run.filesDone, run.bytesRead.load());
            if (!result.done) break;  // another file failed, reported below
            run.waiting = SIZE_MAX;
        }
        if (!result.ok) break;
        // Its place first, then its bytes: from the worker that handed it
        // over, or from the spill file.
        ok = place(i, result);
        if (ok) {
            errno = 0;
            ok = result.handedFrom != nullptr
                     ? CopyBetween(result.handedFrom, 0, out, -1, result.stored, nullptr, &block)
                     : CopyBetween(run.spillStream, static_cast<int64_t>(result.spillAt), out, -1, result.stored,
                                   &run.spillLock, &block);
            if (!ok) ReportFileError(packName, ("cannot be written: " + SystemWords(errno)).c_str());
        }
        if (result.handedFrom != nullptr) {
            std::lock_guard<std::mutex> guard(run.lock);
            result.handedFrom = nullptr;
            run.changed.notify_all();
        }
    }
    {
        std::lock_guard<std::mutex> guard(run.lock);
        run.writerDone = true;
        run.changed.notify_all();
    }
    for (std::thread& worker : workers) worker.join();
    // The first failure in table order is reported; the writer's own were reported as they came.
    for (Compressed& result : run.results) {
        if (result.done && !result.ok) {
            ReportFileError(result.about.c_str(), result.problem.c_str());
            return false;
        }
    }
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
    bool ok = SeekStream(out, static_cast<int64_t>(tableBytes)) == 0;
    if (!ok) ReportFileError(packName, ("cannot be written: " + SystemWords(errno)).c_str());
    uint64_t offset = 0;
    Progress progress("create", files.size(), totalBytes);

    // Gives file i its place after the entries before it.
    auto place = [&](size_t i, const Compressed& result) {
        if (!EntryCanStartAt(packName, tableBytes + offset)) return false;
        fileRows[i].offset = static_cast<uint32_t>(offset);
        fileRows[i].size = static_cast<uint32_t>(result.stored);
        offset += result.stored;
        totals->stored += result.stored;
        totals->uncompressed += result.size;
        // Small files always grow by their length field; name only the ones worth knowing.
        if (result.size >= 1024 && result.stored > result.size) totals->grown.push_back(files[i]->relative);
        return true;
    };

    const size_t jobs = JobsFor(files.size());
    if (ok && jobs > 1) {
        ok = CompressInParallel(packName, files, jobs, out, &progress, place);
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
            ok = place(i, result);
            progress.Advance(result.size);
        }
    }
    progress.Finish();
    if (ok) {
        ok = SeekStream(out, 0) == 0 &&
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

int CreatePack(const char* dirOperand, const char* pack, bool installerRequired, unsigned* namesCodePage,
               const char* summaryName)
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
    walk.refused += ReportShortAliases(walk.entries);
    if (walk.refused > 0) {
        fprintf(stderr, "qdxpack: %s: not packed: %d %s the launcher would not unpack as they are\n",
                ShowName(dir).c_str(), walk.refused, walk.refused == 1 ? "entry" : "entries");
        return EXIT_FAILED;
    }
    std::vector<const TreeEntry*> folders;
    std::vector<const TreeEntry*> files;
    bool ascii = true;
    for (const TreeEntry& entry : walk.entries) {
        (entry.folder ? folders : files).push_back(&entry);
        for (unsigned char c : entry.storedName) ascii = ascii && c < 0x80;
    }
    if (namesCodePage != nullptr) {
        *namesCodePage =
            ascii ? NAMES_ASCII : static_cast<unsigned>(options.codePage != 0 ? options.codePage : DefaultCodePage());
    }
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
        fprintf(stderr, "%s: %llu %s, %llu %s, %s from %s (%s)\n",
                ShowName(summaryName != nullptr ? summaryName : pack).c_str(),
                static_cast<unsigned long long>(totals.folders), totals.folders == 1 ? "folder" : "folders",
                static_cast<unsigned long long>(totals.files), totals.files == 1 ? "file" : "files",
                FormatSizeAs(totals.stored, std::max(totals.stored, totals.uncompressed)).c_str(),
                FormatSizeAs(totals.uncompressed, std::max(totals.stored, totals.uncompressed)).c_str(),
                FormatRatio(totals.stored, totals.uncompressed).c_str());
    }
    return EXIT_SUCCEEDED;
}
