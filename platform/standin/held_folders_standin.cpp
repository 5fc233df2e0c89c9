// Held folders of the stand-in. POSIX has no folder that cannot be renamed
// while open, nor an atomic make-and-open of a folder; the stand-in keeps the
// contract as far as the launcher can see it: a folder held is one this call
// made (opened without following a link, a folder, owned by this user,
// empty), and the stand-in's own calls refuse to remove it while held. An
// administrators-only folder is one only its owner may enter (0700).
#include "platform/held_folders.h"

#include "platform/standin/held_folders_standin.h"
#include "platform/standin/test_seams.h"

#include <dirent.h>
#include <errno.h>
#include <fcntl.h>
#include <pthread.h>
#include <stdlib.h>
#include <sys/stat.h>
#include <unistd.h>

int standinElevation = -1;
void (*standinAfterMakeFolder)(const char* path) = nullptr;

namespace {

struct HeldFolder {
    int descriptor;
    dev_t device;
    ino_t inode;
    HeldFolder* next;
};

pthread_mutex_t heldLock = PTHREAD_MUTEX_INITIALIZER;
HeldFolder* held = nullptr;

// Whether the open folder holds nothing but "." and "..".
bool IsEmptyFolder(int descriptor)
{
    int listing = dup(descriptor);
    if (listing < 0) return false;
    DIR* folder = fdopendir(listing);
    if (folder == nullptr) {
        close(listing);
        return false;
    }
    bool empty = true;
    while (struct dirent* entry = readdir(folder)) {
        const char* name = entry->d_name;
        if (!(name[0] == '.' && (name[1] == '\0' || (name[1] == '.' && name[2] == '\0')))) empty = false;
    }
    closedir(folder);
    return empty;
}

}  // namespace

int ProcessIsElevated()
{
    return standinElevation >= 0 ? standinElevation : geteuid() == 0;
}

HANDLE MakeHeldFolder(const char* path, int adminsOnly)
{
    if (standinBeforeCreateDirectory != nullptr) standinBeforeCreateDirectory(path);
    if (mkdir(path, adminsOnly ? 0700 : 0777) != 0) {
        SetLastError(errno == EEXIST ? ERROR_ALREADY_EXISTS : errno == ENOSPC ? ERROR_DISK_FULL : ERROR_PATH_NOT_FOUND);
        return nullptr;
    }
    if (standinAfterMakeFolder != nullptr) standinAfterMakeFolder(path);
    // Whatever stands at path now is checked to be the folder just made;
    // anything else is someone else's and is left alone.
    int descriptor = open(path, O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
    struct stat info;
    bool ours = descriptor >= 0 && fstat(descriptor, &info) == 0 && S_ISDIR(info.st_mode) && info.st_uid == geteuid() &&
                IsEmptyFolder(descriptor);
    HeldFolder* record = ours ? static_cast<HeldFolder*>(malloc(sizeof(HeldFolder))) : nullptr;
    if (record == nullptr) {
        if (descriptor >= 0) close(descriptor);
        SetLastError(ERROR_ALREADY_EXISTS);
        return nullptr;
    }
    record->descriptor = descriptor;
    record->device = info.st_dev;
    record->inode = info.st_ino;
    pthread_mutex_lock(&heldLock);
    record->next = held;
    held = record;
    pthread_mutex_unlock(&heldLock);
    return record;
}

void ReleaseHeldFolder(HANDLE hold)
{
    if (hold == nullptr) return;
    pthread_mutex_lock(&heldLock);
    for (HeldFolder** link = &held; *link != nullptr; link = &(*link)->next) {
        if (*link == hold) {
            HeldFolder* record = *link;
            *link = record->next;
            close(record->descriptor);
            free(record);
            break;
        }
    }
    pthread_mutex_unlock(&heldLock);
}

bool StandinFolderIsHeld(dev_t device, ino_t inode)
{
    pthread_mutex_lock(&heldLock);
    bool found = false;
    for (HeldFolder* record = held; record != nullptr && !found; record = record->next) {
        found = record->device == device && record->inode == inode;
    }
    pthread_mutex_unlock(&heldLock);
    return found;
}

int StandinHeldFolders()
{
    pthread_mutex_lock(&heldLock);
    int count = 0;
    for (HeldFolder* record = held; record != nullptr; record = record->next) ++count;
    pthread_mutex_unlock(&heldLock);
    return count;
}
