// The pack fuzz targets' scratch root: made once with its canary tree, the
// install folder emptied between runs, the check that nothing outside it
// changed, and the tree listing those use.
#include "pack_fuzz_root.h"

#include <stdlib.h>
#include <string.h>

#include <algorithm>

#include <filesystem>
#include <set>

#include "fuzz_scratch.h"

#ifndef _WIN32
#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <sys/syscall.h>
#include <unistd.h>
#endif

namespace fs = std::filesystem;

namespace fuzz_support {

namespace {

// CheckNothingOutside compares the whole file against this text; the write drops the terminating
// zero with sizeof - 1.
const char CANARY_TEXT[] = "user data that must survive";

PackFuzzRoot MakeRoot()
{
    PackFuzzRoot made;
    made.root = ScratchPath("pack-root");
    std::error_code error;
    // Any tree already at this path is removed first, so every process starts from the same three
    // folders and the single canary file.
    fs::remove_all(made.root, error);
    made.temp = (fs::path(made.root) / "temp").string();
    made.install = (fs::path(made.root) / "install").string();
    made.canary = (fs::path(made.root) / "canary").string();
    fs::create_directories(made.temp);
    fs::create_directories(made.install);
    fs::create_directories(fs::path(made.canary) / "x");
    WriteWhole((fs::path(made.canary) / "x" / "file").string(), reinterpret_cast<const uint8_t*>(CANARY_TEXT),
               sizeof CANARY_TEXT - 1);
#ifdef _WIN32
    // The temporary folder variables point at root.temp, so staging through the system temporary
    // folder lands in a folder that CheckNothingOutside requires to be empty.
    _putenv_s("TMP", made.temp.c_str());
    _putenv_s("TEMP", made.temp.c_str());
#else
    setenv("TMPDIR", made.temp.c_str(), 1);
#endif
    return made;
}

}  // namespace

const PackFuzzRoot& PackRoot()
{
    // A function-local static: MakeRoot runs once, on the first call, with initialization that
    // C++11 makes thread-safe, and every later call returns the same paths.
    static const PackFuzzRoot root = MakeRoot();
    return root;
}

const char PACK_NAME[] = "Pack.qdx";

void PreparePackRun()
{
    const PackFuzzRoot& root = PackRoot();
    // An install folder that is already empty is left alone, which skips a remove and a recreate
    // on most runs.
    if (ListTree(root.install).empty()) return;
    std::error_code error;
    fs::remove_all(root.install, error);
    fs::create_directories(root.install, error);
    // Only the recreate's error is checked, and a missing install folder would make every later
    // run meaningless, so that case aborts.
    if (error) Fail("cannot empty the install folder");
}

void CheckNothingOutside()
{
    const PackFuzzRoot& root = PackRoot();
    if (!ListTree(root.temp).empty()) Fail("something was left in the temporary folder");
    std::set<std::string> top;
    // ListTree returns the whole tree, so only paths with no '/' count as top-level names here.
    for (const TreeEntry& entry : ListTree(root.root)) {
        if (entry.relative.find('/') == std::string::npos) top.insert(entry.relative);
    }
    if (top != std::set<std::string>{"temp", "install", "canary"}) Fail("something appeared beside the folders");
    const std::vector<TreeEntry> canary = ListTree(root.canary);
    // This relies on ListTree's order, which puts "x" before "x/file"; any size other than 2 means
    // an entry was added or removed.
    if (canary.size() != 2 || canary[0].relative != "x" || canary[1].relative != "x/file") {
        Fail("the canary tree changed");
    }
    bool exists = false;
    if (ReadWhole(root.canary + "/x/file", &exists) != CANARY_TEXT) Fail("the canary changed");
    // Links are looked for only in the install folder, the one place the code under test is meant
    // to write.
    for (const TreeEntry& entry : ListTree(root.install)) {
        if (entry.isLink) Fail("a link appeared in the install folder");
    }
}

#ifdef _WIN32
std::vector<TreeEntry> ListTree(const std::string& folder)
{
    std::vector<TreeEntry> entries;
    std::error_code error;
    // On an error the iteration stops and the partial list is returned; a link to a folder counts
    // as a link and never as a folder.
    for (const auto& entry : fs::recursive_directory_iterator(folder, error)) {
        entries.push_back({fs::relative(entry.path(), folder).generic_string(),
                           entry.is_directory() && !entry.is_symlink(), entry.is_symlink()});
    }
    // Sorting by the full relative path puts each folder before its contents, as the other
    // platform's listing does.
    std::sort(entries.begin(), entries.end(),
              [](const TreeEntry& a, const TreeEntry& b) { return a.relative < b.relative; });
    return entries;
}
#else
namespace {

// The entries of one folder, read with getdents64 into a buffer on the
// stack: opendir's 32 KB allocation for every folder, sanitized, cost more
// than the rest of a run.
void ListBelow(const std::string& folder, const std::string& prefix, std::vector<TreeEntry>* entries)
{
    // A missing or unreadable folder gives no entries, which PreparePackRun and
    // CheckNothingOutside read as empty.
    const int descriptor = open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (descriptor < 0) return;
    struct Found {
        std::string name;
        bool isFolder;
        bool isLink;
    };
    std::vector<Found> found;
    // alignas(8) because the dirent64 records, with their 64-bit fields, are read in place from
    // this buffer.
    alignas(8) char buffer[4096];
    long got;
    // getdents64 returns the number of bytes it filled, 0 at the end and a negative value on
    // error; the loop stops on either of the last two.
    while ((got = syscall(SYS_getdents64, descriptor, buffer, sizeof buffer)) > 0) {
        for (long at = 0; at < got;) {
            const struct dirent64* entry = reinterpret_cast<const struct dirent64*>(buffer + at);
            // The offset advances by d_reclen before any skip, so the "." and ".." records are
            // stepped over too.
            at += entry->d_reclen;
            if (strcmp(entry->d_name, ".") == 0 || strcmp(entry->d_name, "..") == 0) continue;
            unsigned char type = entry->d_type;
            // Some file systems report DT_UNKNOWN; fstatat without following links supplies the
            // type, and anything that is neither folder nor link counts as a regular file.
            if (type == DT_UNKNOWN) {
                struct stat facts;
                if (fstatat(descriptor, entry->d_name, &facts, AT_SYMLINK_NOFOLLOW) != 0) continue;
                type = S_ISDIR(facts.st_mode) ? DT_DIR : S_ISLNK(facts.st_mode) ? DT_LNK : DT_REG;
            }
            found.push_back({entry->d_name, type == DT_DIR, type == DT_LNK});
        }
    }
    // The descriptor is closed before recursing, so at most one is open at any depth.
    close(descriptor);
    std::sort(found.begin(), found.end(), [](const Found& a, const Found& b) { return a.name < b.name; });
    // Each folder's names are sorted and every folder is descended right after its own entry,
    // giving depth-first order such as x, x/file, y.
    for (const Found& entry : found) {
        entries->push_back({prefix + entry.name, entry.isFolder, entry.isLink});
        if (entry.isFolder) ListBelow(folder + "/" + entry.name, prefix + entry.name + "/", entries);
    }
}

}  // namespace

std::vector<TreeEntry> ListTree(const std::string& folder)
{
    std::vector<TreeEntry> entries;
    ListBelow(folder, "", &entries);
    return entries;
}
#endif

}  // namespace fuzz_support
