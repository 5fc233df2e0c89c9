// Held folders and tree moves on Windows: each folder is opened without
// following a reparse point and held without delete sharing, so that no
// other program can rename it or put a junction in its place until it is
// released; then what is done in it by name reaches that very folder.
#include "qdxpack/files/folder_moves.h"

#include <windows.h>

#include <string>

#include "qdxpack/common/reports.h"

namespace {

// Opens the folder at path itself, never what a reparse point leads to.
// INVALID_HANDLE_VALUE when it cannot be held or is a reparse point.
HANDLE HoldFolder(const std::string& path, std::string* problem)
{
    HANDLE held =
        CreateFileA(path.c_str(), FILE_LIST_DIRECTORY | FILE_READ_ATTRIBUTES, FILE_SHARE_READ | FILE_SHARE_WRITE,
                    nullptr, OPEN_EXISTING, FILE_FLAG_BACKUP_SEMANTICS | FILE_FLAG_OPEN_REPARSE_POINT, nullptr);
    if (held == INVALID_HANDLE_VALUE) {
        *problem = "cannot be held as a folder (error " + std::to_string(GetLastError()) + ")";
        return held;
    }
    BY_HANDLE_FILE_INFORMATION info;
    if (!GetFileInformationByHandle(held, &info) || (info.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY) == 0 ||
        (info.dwFileAttributes & FILE_ATTRIBUTE_REPARSE_POINT) != 0) {
        CloseHandle(held);
        *problem = "is a link or no folder; nothing is written through it";
        return INVALID_HANDLE_VALUE;
    }
    return held;
}

int Refuse(const std::string& path, const std::string& problem)
{
    ReportFileError(path.c_str(), problem.c_str());
    return 1;
}

// MoveTreeInto for from and to, both held by the caller.
int MoveHeld(const std::string& from, const std::string& to)
{
    int refused = 0;
    WIN32_FIND_DATAA entry;
    HANDLE listing = FindFirstFileA((from + "\\*.*").c_str(), &entry);
    if (listing == INVALID_HANDLE_VALUE) return 0;
    do {
        const std::string name = entry.cFileName;
        if (name == "." || name == "..") continue;
        const std::string source = from + "\\" + name;
        const std::string target = to + "\\" + name;
        const bool folder = (entry.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY) != 0;
        const DWORD there = GetFileAttributesA(target.c_str());
        const bool exists = there != INVALID_FILE_ATTRIBUTES;
        if (exists && (there & FILE_ATTRIBUTE_REPARSE_POINT) != 0) {
            refused += Refuse(target, "is a link; nothing is written through it");
        } else if (exists && folder != ((there & FILE_ATTRIBUTE_DIRECTORY) != 0)) {
            refused += Refuse(target, "is in the way of the pack's entry of that name; it is left as it is");
        } else if (folder && exists) {
            std::string problem;
            HANDLE into = HoldFolder(target, &problem);
            HANDLE out = into != INVALID_HANDLE_VALUE ? HoldFolder(source, &problem) : INVALID_HANDLE_VALUE;
            if (out == INVALID_HANDLE_VALUE) {
                refused += Refuse(into == INVALID_HANDLE_VALUE ? target : source, problem);
            } else {
                refused += MoveHeld(source, target);
            }
            if (out != INVALID_HANDLE_VALUE) CloseHandle(out);
            if (into != INVALID_HANDLE_VALUE) CloseHandle(into);
        } else if (!MoveFileExA(source.c_str(), target.c_str(),
                                (folder ? 0 : MOVEFILE_REPLACE_EXISTING) | MOVEFILE_WRITE_THROUGH)) {
            refused += Refuse(target, "cannot be replaced (error " + std::to_string(GetLastError()) + ")");
        }
    } while (FindNextFileA(listing, &entry));
    FindClose(listing);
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
    HANDLE held = HoldFolder(path, problem);
    if (held == INVALID_HANDLE_VALUE) return false;
    handle_ = static_cast<long long>(reinterpret_cast<intptr_t>(held));
    reach_ = path;
    return true;
}

void HeldFolder::Release()
{
    if (handle_ != -1) CloseHandle(reinterpret_cast<HANDLE>(static_cast<intptr_t>(handle_)));
    handle_ = -1;
    reach_.clear();
}

int MoveTreeInto(const std::string& from, const std::string& to, int)
{
    std::string problem;
    HANDLE out = HoldFolder(from, &problem);
    if (out == INVALID_HANDLE_VALUE) return Refuse(from, problem);
    // DIR itself is the user's to name, through a link too; it is held all the same.
    HANDLE into = CreateFileA(to.c_str(), FILE_LIST_DIRECTORY, FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr,
                              OPEN_EXISTING, FILE_FLAG_BACKUP_SEMANTICS, nullptr);
    int refused = into == INVALID_HANDLE_VALUE
                      ? Refuse(to, "cannot be held as a folder (error " + std::to_string(GetLastError()) + ")")
                      : MoveHeld(from, to);
    if (into != INVALID_HANDLE_VALUE) CloseHandle(into);
    CloseHandle(out);
    return refused;
}
