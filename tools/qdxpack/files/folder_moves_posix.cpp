// Held folders and tree moves on Linux: openat, renameat and mkdirat
// relative to descriptors held from the top down.
#include "qdxpack/files/folder_moves.h"

#include <dirent.h>
#include <errno.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <vector>

#include "qdxpack/names/code_page.h"
#include "qdxpack/common/reports.h"
#include "qdxpack/files/safe_files.h"

namespace {

const int FOLDER_FLAGS = O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC;

// A descriptor closed when it goes.
struct Descriptor {
    int fd;
    explicit Descriptor(int opened) : fd(opened) {}
    ~Descriptor()
    {
        if (fd >= 0) close(fd);
    }
    Descriptor(const Descriptor&) = delete;
    Descriptor& operator=(const Descriptor&) = delete;
};

// The names in the folder held by fd, "." and ".." left out.
bool NamesIn(int fd, std::vector<std::string>* names)
{
    int listed = dup(fd);
    if (listed < 0) return false;
    DIR* folder = fdopendir(listed);
    if (folder == nullptr) {
        close(listed);
        return false;
    }
    rewinddir(folder);
    while (struct dirent* entry = readdir(folder)) {
        std::string name = entry->d_name;
        if (name != "." && name != "..") names->push_back(name);
    }
    closedir(folder);
    return true;
}

// Opens the folder name in the folder held by at (AT_FDCWD for a path),
// never through a link; -1 with *problem set otherwise.
int OpenFolderAt(int at, const std::string& name, std::string* problem)
{
    int fd = openat(at, name.c_str(), FOLDER_FLAGS);
    if (fd >= 0) return fd;
    const int error = errno;
    struct stat found;
    if (fstatat(at, name.c_str(), &found, AT_SYMLINK_NOFOLLOW) == 0 && S_ISLNK(found.st_mode)) {
        *problem = "is a link; nothing is written through it";
    } else if (error == ENOTDIR) {
        *problem = "is no folder; nothing is written into it";
    } else {
        *problem = "cannot be opened as a folder: " + SystemWords(error);
    }
    return -1;
}

int Refuse(const std::string& path, const std::string& problem)
{
    ReportFileError(path.c_str(), problem.c_str());
    return 1;
}

// MoveTreeInto below the held folders fromFd and toFd; to is toFd's path,
// for messages.
int MoveHeld(int fromFd, int toFd, const std::string& to, int codePage)
{
    std::vector<std::string> names;
    if (!NamesIn(fromFd, &names)) return Refuse(to, "cannot be filled: the unpacked folder cannot be listed");
    int refused = 0;
    for (const std::string& name : names) {
        std::string spelt = name;
        if (codePage != 0 && !CodePageToUtf8(codePage, name, &spelt)) spelt = name;
        const std::string target = to + "/" + spelt;
        struct stat source;
        if (fstatat(fromFd, name.c_str(), &source, AT_SYMLINK_NOFOLLOW) != 0) {
            refused += Refuse(target, "cannot be moved in: " + SystemWords(errno));
            continue;
        }
        const bool folder = S_ISDIR(source.st_mode);
        struct stat there;
        const bool exists = fstatat(toFd, spelt.c_str(), &there, AT_SYMLINK_NOFOLLOW) == 0;
        if (exists && S_ISLNK(there.st_mode)) {
            refused += Refuse(target, "is a link; nothing is written through it");
        } else if (exists && (folder ? !S_ISDIR(there.st_mode) : !S_ISREG(there.st_mode))) {
            refused += Refuse(target, "is in the way of the pack's entry of that name; it is left as it is");
        } else if (folder && (exists || codePage != 0)) {
            // Merged into, or made and filled so that the names below are spelt anew.
            if (!exists && mkdirat(toFd, spelt.c_str(), 0777) != 0 && errno != EEXIST) {
                refused += Refuse(target, "cannot be made as a folder: " + SystemWords(errno));
                continue;
            }
            std::string problem;
            Descriptor into(OpenFolderAt(toFd, spelt, &problem));
            Descriptor out(into.fd >= 0 ? OpenFolderAt(fromFd, name, &problem) : -1);
            if (into.fd < 0 || out.fd < 0) {
                refused += Refuse(target, problem);
            } else {
                refused += MoveHeld(out.fd, into.fd, target, codePage);
            }
        } else if (renameat(fromFd, name.c_str(), toFd, spelt.c_str()) != 0) {
            // A folder renamed onto a link that appeared meanwhile fails here, never following it.
            refused += Refuse(target, "cannot be replaced: " + SystemWords(errno));
        }
    }
    return refused;
}

}  // namespace

HeldFolder::HeldFolder() : handle_(-1) {}

HeldFolder::~HeldFolder()
{
    Release();
}

bool HeldFolder::Hold(const std::string& path, std::string* problem)
{
    Release();
    int fd = OpenFolderAt(AT_FDCWD, path, problem);
    struct stat info;
    if (fd < 0) return false;
    if (fstat(fd, &info) != 0) {
        *problem = "cannot be opened as a folder: " + SystemWords(errno);
        close(fd);
        return false;
    }
    // Another account's folder put in place of ours would let it reach the files.
    if (info.st_uid != geteuid() || (info.st_mode & 077) != 0) {
        close(fd);
        *problem = "was replaced by a folder this run did not make; nothing is written into it";
        return false;
    }
    handle_ = fd;
    const std::string reach = "/proc/self/fd/" + std::to_string(fd);
    struct stat reached;
    // Without /proc the folder's own path is the best there is.
    reach_ = stat(reach.c_str(), &reached) == 0 && reached.st_ino == info.st_ino && reached.st_dev == info.st_dev
                 ? reach
                 : path;
    return true;
}

void HeldFolder::Release()
{
    if (handle_ >= 0) close(static_cast<int>(handle_));
    handle_ = -1;
    reach_.clear();
}

int MoveTreeInto(const std::string& from, const std::string& to, int convertFromCodePage)
{
    std::string problem;
    Descriptor out(OpenFolderAt(AT_FDCWD, from, &problem));
    if (out.fd < 0) return Refuse(from, problem + "; what was unpacked there is not moved in");
    // DIR itself is the user's to name, through a link too; everything below it is held.
    Descriptor into(open(to.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
    if (into.fd < 0) return Refuse(to, "cannot be opened as a folder: " + SystemWords(errno));
    return MoveHeld(out.fd, into.fd, to, convertFromCodePage);
}
