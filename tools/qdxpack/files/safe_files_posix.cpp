// Files told apart by identity, exclusive part files and interrupts, on POSIX.
#include "qdxpack/files/safe_files.h"

#include "qdxpack/files/safe_files_slots.h"

#include <dirent.h>
#include <errno.h>
#include <fcntl.h>
#include <pthread.h>
#include <signal.h>
#include <stdlib.h>
#include <string.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {

FileKind KindOf(mode_t mode)
{
    if (S_ISREG(mode)) return KIND_REGULAR;
    if (S_ISDIR(mode)) return KIND_FOLDER;
    if (S_ISLNK(mode)) return KIND_LINK;
    return KIND_STREAM;
}

FileFacts FactsOf(const struct stat& info)
{
    FileFacts facts;
    facts.kind = KindOf(info.st_mode);
    facts.volume = static_cast<uint64_t>(info.st_dev);
    facts.index = static_cast<uint64_t>(info.st_ino);
    facts.size = static_cast<uint64_t>(info.st_size);
    facts.readOnly = false;
    return facts;
}

std::string FolderOf(const std::string& path)
{
    size_t cut = path.find_last_of('/');
    if (cut == std::string::npos) return ".";
    return cut == 0 ? "/" : path.substr(0, cut);
}

std::string NameOf(const std::string& path)
{
    size_t cut = path.find_last_of('/');
    return cut == std::string::npos ? path : path.substr(cut + 1);
}

void RemoveTreeNow(const char* path)
{
    DIR* folder = opendir(path);
    if (folder != nullptr) {
        while (struct dirent* entry = readdir(folder)) {
            const char* name = entry->d_name;
            if (strcmp(name, ".") == 0 || strcmp(name, "..") == 0) continue;
            char child[4096];
            if (snprintf(child, sizeof child, "%s/%s", path, name) >= static_cast<int>(sizeof child)) continue;
            struct stat info;
            if (lstat(child, &info) == 0 && S_ISDIR(info.st_mode)) {
                RemoveTreeNow(child);
            } else {
                unlink(child);
            }
        }
        closedir(folder);
    }
    rmdir(path);
}

const int INTERRUPTS[] = {SIGINT, SIGTERM, SIGHUP};

sigset_t InterruptSet()
{
    sigset_t interrupts;
    sigemptyset(&interrupts);
    for (int signalNumber : INTERRUPTS) sigaddset(&interrupts, signalNumber);
    return interrupts;
}

// The interrupt thread: every other thread blocks the interrupts, so they
// arrive only here, and the list is worked through as ordinary code, not in
// a signal handler. Then the signal ends the program as it would have.
void* AwaitInterrupt(void*)
{
    const sigset_t interrupts = InterruptSet();
    int signalNumber = 0;
    while (sigwait(&interrupts, &signalNumber) != 0) {}
    // Never released: the program ends with the list as this leaves it.
    interruptListLock.lock();
    for (InterruptSlot& slot : interruptSlots) {
        if (!slot.used) continue;
        if (slot.removal == REMOVE_TREE) {
            RemoveTreeNow(slot.path);
        } else if (slot.removal == REMOVE_FILE) {
            unlink(slot.path);
        }
    }
    // Made folders last: what was registered inside them is gone now.
    for (InterruptSlot& slot : interruptSlots) {
        if (slot.used && slot.removal == REMOVE_IF_EMPTY) rmdir(slot.path);
    }
    signal(signalNumber, SIG_DFL);
    sigset_t arrived;
    sigemptyset(&arrived);
    sigaddset(&arrived, signalNumber);
    pthread_sigmask(SIG_UNBLOCK, &arrived, nullptr);
    raise(signalNumber);
    _exit(128 + signalNumber);
}

}  // namespace

FileFacts LookAt(const char* path, bool followLinks, int* systemError)
{
    struct stat info;
    int result = followLinks ? stat(path, &info) : lstat(path, &info);
    if (result != 0) {
        if (systemError != nullptr) *systemError = errno == ENOENT ? 0 : errno;
        FileFacts none = {KIND_MISSING, 0, 0, 0, false};
        return none;
    }
    if (systemError != nullptr) *systemError = 0;
    FileFacts facts = FactsOf(info);
    facts.readOnly = facts.kind == KIND_REGULAR && access(path, W_OK) != 0 && errno == EACCES;
    // Root may write anything; a file without any write permission is read-only all the same.
    if (facts.kind == KIND_REGULAR && (info.st_mode & (S_IWUSR | S_IWGRP | S_IWOTH)) == 0) facts.readOnly = true;
    return facts;
}

FileFacts FactsOfStream(FILE* stream)
{
    struct stat info;
    if (fflush(stream) != 0 || fstat(fileno(stream), &info) != 0) {
        FileFacts none = {KIND_MISSING, 0, 0, 0, false};
        return none;
    }
    return FactsOf(info);
}

FILE* ReadAgain(FILE* stream)
{
    if (fflush(stream) != 0) return nullptr;
    int descriptor = dup(fileno(stream));
    if (descriptor < 0) return nullptr;
    FILE* again = fdopen(descriptor, "rb");
    if (again == nullptr) {
        close(descriptor);
        return nullptr;
    }
    if (fseeko(again, 0, SEEK_SET) != 0) {
        fclose(again);
        return nullptr;
    }
    return again;
}

bool SameFile(const FileFacts& first, const FileFacts& second)
{
    return first.kind != KIND_MISSING && second.kind != KIND_MISSING && first.volume == second.volume &&
           first.index == second.index;
}

FILE* OpenAsWalked(const char* path, const FileFacts& expected, uint64_t* size, std::string* problem)
{
    int descriptor = open(path, O_RDONLY | O_NOFOLLOW | O_CLOEXEC | O_NONBLOCK);
    if (descriptor < 0) {
        *problem = errno == ELOOP ? "became a link after it was listed; it is not packed"
                                  : "cannot be opened: " + SystemWords(errno);
        return nullptr;
    }
    struct stat info;
    if (fstat(descriptor, &info) != 0 || !S_ISREG(info.st_mode) ||
        static_cast<uint64_t>(info.st_dev) != expected.volume || static_cast<uint64_t>(info.st_ino) != expected.index) {
        close(descriptor);
        *problem = "was replaced after it was listed; it is not packed";
        return nullptr;
    }
    // Reads block again: the non-blocking open only kept a FIFO from hanging.
    fcntl(descriptor, F_SETFL, fcntl(descriptor, F_GETFL) & ~O_NONBLOCK);
    FILE* stream = fdopen(descriptor, "rb");
    if (stream == nullptr) {
        *problem = "cannot be read: " + SystemWords(errno);
        close(descriptor);
        return nullptr;
    }
    *size = static_cast<uint64_t>(info.st_size);
    return stream;
}

FILE* CreatePartFile(const std::string& target, std::string* path, std::string* problem)
{
    std::string pattern = FolderOf(target) + "/." + NameOf(target) + ".XXXXXX.part";
    std::string buffer = pattern;
    int descriptor = mkstemps(&buffer[0], 5);
    if (descriptor < 0) {
        *problem = "cannot be written here: " + SystemWords(errno);
        return nullptr;
    }
    // mkstemps makes it for the owner alone; the finished file gets the usual permissions.
    mode_t mask = umask(0);
    umask(mask);
    fchmod(descriptor, 0666 & ~mask);
    FILE* stream = fdopen(descriptor, "w+b");
    if (stream == nullptr) {
        *problem = "cannot be written here: " + SystemWords(errno);
        close(descriptor);
        unlink(buffer.c_str());
        return nullptr;
    }
    *path = buffer;
    return stream;
}

bool CreatePartFolder(const std::string& target, std::string* path, std::string* problem)
{
    std::string buffer = FolderOf(target) + "/." + NameOf(target) + ".XXXXXX";
    if (mkdtemp(&buffer[0]) == nullptr) {
        *problem = "cannot be made: " + SystemWords(errno);
        return false;
    }
    *path = buffer;
    return true;
}

bool FlushToDisk(FILE* stream)
{
    return fflush(stream) == 0 && fsync(fileno(stream)) == 0;
}

bool ReplaceWith(const std::string& part, const std::string& target, std::string* problem)
{
    if (rename(part.c_str(), target.c_str()) == 0) return true;
    *problem = "cannot be replaced: " + SystemWords(errno);
    return false;
}

std::string SystemWords(int systemError)
{
    return strerror(systemError);
}

void CatchInterrupts()
{
    // Blocked before any other thread starts, so that every thread inherits it.
    const sigset_t interrupts = InterruptSet();
    pthread_sigmask(SIG_BLOCK, &interrupts, nullptr);
    pthread_t thread;
    if (pthread_create(&thread, nullptr, AwaitInterrupt, nullptr) == 0) {
        pthread_detach(thread);
    } else {
        // Without the thread an interrupt ends the program at once, leaving
        // part files behind (never a cut-short file under its final name).
        pthread_sigmask(SIG_UNBLOCK, &interrupts, nullptr);
    }
}

void HoldInterrupts(bool hold)
{
    if (hold) {
        interruptListLock.lock();
    } else {
        interruptListLock.unlock();
    }
}
