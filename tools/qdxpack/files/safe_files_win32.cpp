// Files told apart by identity, exclusive part files and interrupts, on Windows.
#include "qdxpack/files/safe_files.h"

#include "qdxpack/files/safe_files_slots.h"

#include <errno.h>
#include <stdio.h>
#include <fcntl.h>
#include <io.h>
#include <string.h>
#include <windows.h>

namespace {

std::string FolderOf(const std::string& path)
{
    size_t cut = path.find_last_of("\\/");
    if (cut == std::string::npos) return ".";
    return path.substr(0, cut);
}

std::string NameOf(const std::string& path)
{
    size_t cut = path.find_last_of("\\/");
    return cut == std::string::npos ? path : path.substr(cut + 1);
}

std::string WindowsWords(DWORD error)
{
    char text[256];
    DWORD length = FormatMessageA(FORMAT_MESSAGE_FROM_SYSTEM | FORMAT_MESSAGE_IGNORE_INSERTS, nullptr, error, 0, text,
                                  sizeof text, nullptr);
    while (length > 0 && (text[length - 1] == '\r' || text[length - 1] == '\n' || text[length - 1] == '.')) --length;
    return length > 0 ? std::string(text, length) : "error " + std::to_string(error);
}

FileFacts FactsOfHandle(HANDLE file)
{
    FileFacts facts = {KIND_MISSING, 0, 0, 0, false};
    DWORD type = GetFileType(file);
    if (type == FILE_TYPE_CHAR || type == FILE_TYPE_PIPE) {
        facts.kind = KIND_STREAM;
        return facts;
    }
    BY_HANDLE_FILE_INFORMATION info;
    if (!GetFileInformationByHandle(file, &info)) return facts;
    facts.volume = info.dwVolumeSerialNumber;
    facts.index = (static_cast<uint64_t>(info.nFileIndexHigh) << 32) | info.nFileIndexLow;
    facts.size = (static_cast<uint64_t>(info.nFileSizeHigh) << 32) | info.nFileSizeLow;
    facts.readOnly = (info.dwFileAttributes & FILE_ATTRIBUTE_READONLY) != 0;
    if ((info.dwFileAttributes & FILE_ATTRIBUTE_REPARSE_POINT) != 0) {
        facts.kind = KIND_LINK;
    } else if ((info.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY) != 0) {
        facts.kind = KIND_FOLDER;
    } else {
        facts.kind = KIND_REGULAR;
    }
    return facts;
}

void RemoveTreeNow(const std::string& path)
{
    WIN32_FIND_DATAA entry;
    HANDLE listing = FindFirstFileA((path + "\\*").c_str(), &entry);
    if (listing != INVALID_HANDLE_VALUE) {
        do {
            std::string name = entry.cFileName;
            if (name == "." || name == "..") continue;
            std::string child = path + "\\" + name;
            if ((entry.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY) != 0 &&
                (entry.dwFileAttributes & FILE_ATTRIBUTE_REPARSE_POINT) == 0) {
                RemoveTreeNow(child);
            } else if ((entry.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY) != 0) {
                RemoveDirectoryA(child.c_str());
            } else {
                DeleteFileA(child.c_str());
            }
        } while (FindNextFileA(listing, &entry));
        FindClose(listing);
    }
    RemoveDirectoryA(path.c_str());
}

// Runs on a thread of its own when Ctrl+C or Ctrl+Break arrives, once the
// program holds interrupts no more; the default handler then ends the
// program. Files held open by the program itself without delete sharing may
// stay.
BOOL WINAPI OnInterrupt(DWORD)
{
    // Never released: the program ends with the list as this leaves it.
    interruptListLock.lock();
    for (InterruptSlot& slot : interruptSlots) {
        if (!slot.used) continue;
        if (slot.removal == REMOVE_TREE) {
            RemoveTreeNow(slot.path);
        } else if (slot.removal == REMOVE_FILE) {
            DeleteFileA(slot.path);
        }
    }
    // Made folders last: what was registered inside them is gone now.
    for (InterruptSlot& slot : interruptSlots) {
        if (slot.used && slot.removal == REMOVE_IF_EMPTY) RemoveDirectoryA(slot.path);
    }
    return FALSE;
}

}  // namespace

FileFacts LookAt(const char* path, bool followLinks, int* systemError)
{
    DWORD flags = FILE_FLAG_BACKUP_SEMANTICS | (followLinks ? 0 : FILE_FLAG_OPEN_REPARSE_POINT);
    HANDLE file = CreateFileA(path, FILE_READ_ATTRIBUTES, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE,
                              nullptr, OPEN_EXISTING, flags, nullptr);
    if (file == INVALID_HANDLE_VALUE) {
        DWORD error = GetLastError();
        if (systemError != nullptr) {
            *systemError = error == ERROR_FILE_NOT_FOUND || error == ERROR_PATH_NOT_FOUND ? 0 : EACCES;
        }
        FileFacts none = {KIND_MISSING, 0, 0, 0, false};
        return none;
    }
    FileFacts facts = FactsOfHandle(file);
    CloseHandle(file);
    if (systemError != nullptr) *systemError = 0;
    return facts;
}

FileFacts FactsOfStream(FILE* stream)
{
    FileFacts none = {KIND_MISSING, 0, 0, 0, false};
    if (fflush(stream) != 0) return none;
    intptr_t handle = _get_osfhandle(_fileno(stream));
    if (handle == -1) return none;
    return FactsOfHandle(reinterpret_cast<HANDLE>(handle));
}

FILE* ReadAgain(FILE* stream)
{
    if (fflush(stream) != 0) return nullptr;
    int descriptor = _dup(_fileno(stream));
    if (descriptor < 0) return nullptr;
    FILE* again = _fdopen(descriptor, "rb");
    if (again == nullptr) {
        _close(descriptor);
        return nullptr;
    }
    if (_fseeki64(again, 0, SEEK_SET) != 0) {
        fclose(again);
        return nullptr;
    }
    return again;
}

bool SameFile(const FileFacts& first, const FileFacts& second)
{
    return first.kind != KIND_MISSING && second.kind != KIND_MISSING && first.kind != KIND_STREAM &&
           first.volume == second.volume && first.index == second.index;
}

FILE* OpenAsWalked(const char* path, const FileFacts& expected, uint64_t* size, std::string* problem)
{
    HANDLE file = CreateFileA(path, GENERIC_READ, FILE_SHARE_READ, nullptr, OPEN_EXISTING,
                              FILE_ATTRIBUTE_NORMAL | FILE_FLAG_OPEN_REPARSE_POINT, nullptr);
    if (file == INVALID_HANDLE_VALUE) {
        *problem = "cannot be opened: " + WindowsWords(GetLastError());
        return nullptr;
    }
    FileFacts facts = FactsOfHandle(file);
    if (facts.kind != KIND_REGULAR || facts.volume != expected.volume || facts.index != expected.index) {
        CloseHandle(file);
        *problem = facts.kind == KIND_LINK ? "became a link after it was listed; it is not packed"
                                           : "was replaced after it was listed; it is not packed";
        return nullptr;
    }
    int descriptor = _open_osfhandle(reinterpret_cast<intptr_t>(file), _O_RDONLY | _O_BINARY);
    FILE* stream = descriptor >= 0 ? _fdopen(descriptor, "rb") : nullptr;
    if (stream == nullptr) {
        int error = errno;
        if (descriptor >= 0) {
            _close(descriptor);
        } else {
            CloseHandle(file);
        }
        *problem = "cannot be read: " + SystemWords(error);
        return nullptr;
    }
    *size = facts.size;
    return stream;
}

FILE* CreatePartFile(const std::string& target, std::string* path, std::string* problem)
{
    static unsigned counter = 0;
    const char digits[] = "abcdefghijklmnopqrstuvwxyz0123456789";
    for (int attempt = 0; attempt < 100; ++attempt) {
        unsigned seed = GetTickCount() ^ (GetCurrentProcessId() << 8) ^ (++counter * 2654435761u);
        char random[7];
        for (int i = 0; i < 6; ++i) {
            random[i] = digits[seed % 36];
            seed = seed / 36 + static_cast<unsigned>(attempt) * 7919u;
        }
        random[6] = '\0';
        std::string candidate = FolderOf(target) + "\\." + NameOf(target) + "." + random + ".part";
        // Shared for deletion, so that an interrupt can remove it while it is open.
        HANDLE file =
            CreateFileA(candidate.c_str(), GENERIC_READ | GENERIC_WRITE | DELETE, FILE_SHARE_READ | FILE_SHARE_DELETE,
                        nullptr, CREATE_NEW, FILE_ATTRIBUTE_NORMAL, nullptr);
        if (file == INVALID_HANDLE_VALUE) {
            if (GetLastError() == ERROR_FILE_EXISTS || GetLastError() == ERROR_ALREADY_EXISTS) continue;
            *problem = "cannot be written here: " + WindowsWords(GetLastError());
            return nullptr;
        }
        int descriptor = _open_osfhandle(reinterpret_cast<intptr_t>(file), _O_RDWR | _O_BINARY);
        FILE* stream = descriptor >= 0 ? _fdopen(descriptor, "w+b") : nullptr;
        if (stream == nullptr) {
            int error = errno;
            if (descriptor >= 0) {
                _close(descriptor);
            } else {
                CloseHandle(file);
            }
            DeleteFileA(candidate.c_str());
            *problem = "cannot be written here: " + SystemWords(error);
            return nullptr;
        }
        *path = candidate;
        return stream;
    }
    *problem = "cannot be written here: no free name for a part file";
    return nullptr;
}

bool CreatePartFolder(const std::string& target, std::string* path, std::string* problem)
{
    for (unsigned attempt = 0; attempt < 100; ++attempt) {
        unsigned seed = GetTickCount() ^ (GetCurrentProcessId() << 8) ^ (attempt * 2654435761u);
        char random[16];
        snprintf(random, sizeof random, "%06x", seed & 0xFFFFFF);
        std::string candidate = FolderOf(target) + "\\." + NameOf(target) + "." + random;
        if (CreateDirectoryA(candidate.c_str(), nullptr)) {
            *path = candidate;
            return true;
        }
        if (GetLastError() != ERROR_ALREADY_EXISTS) {
            *problem = "cannot be made: " + WindowsWords(GetLastError());
            return false;
        }
    }
    *problem = "cannot be made: no free name";
    return false;
}

bool FlushToDisk(FILE* stream)
{
    return fflush(stream) == 0 && _commit(_fileno(stream)) == 0;
}

bool ReplaceWith(const std::string& part, const std::string& target, std::string* problem)
{
    if (MoveFileExA(part.c_str(), target.c_str(), MOVEFILE_REPLACE_EXISTING | MOVEFILE_WRITE_THROUGH)) return true;
    *problem = "cannot be replaced: " + WindowsWords(GetLastError());
    return false;
}

std::string SystemWords(int systemError)
{
    return strerror(systemError);
}

void CatchInterrupts()
{
    SetConsoleCtrlHandler(OnInterrupt, TRUE);
}

void HoldInterrupts(bool hold)
{
    // Once the handler has the list the program is ending: this waits for that.
    if (hold) {
        interruptListLock.lock();
    } else {
        interruptListLock.unlock();
    }
}
