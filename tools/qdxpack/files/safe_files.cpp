// What both platforms share of the tool's file safety: the names of part
// files, and the list of what an interrupt removes.
#include "qdxpack/files/safe_files.h"

#include <cerrno>
#include <cstring>
#include <filesystem>

#include "qdxpack/files/safe_files_slots.h"

// The interrupt thread on POSIX walks every slot of this fixed array; a slot whose used is 0 is
// free and is reused by the next registration.
InterruptSlot interruptSlots[INTERRUPT_SLOTS];
// Recursive, so that Register and KeepAfterInterrupt can still take it on the thread that locked
// it through HoldInterrupts while a batch is published.
std::recursive_mutex interruptListLock;

namespace {

std::string NameOf(const std::string& path)
{
    size_t cut = path.find_last_of("\\/");
    return cut == std::string::npos ? path : path.substr(cut + 1);
}

}  // namespace

bool IsPartFileOf(const std::string& name, const std::string& target)
{
    std::string stem = "." + NameOf(target) + ".";
    // For target "dir/a.pak" the stem is ".a.pak.", so a match is ".a.pak.", six characters, then
    // ".part"; those six characters themselves are not checked.
    return name.size() == stem.size() + 6 + 5 && name.compare(0, stem.size(), stem) == 0 &&
           name.compare(name.size() - 5, 5, ".part") == 0;
}

namespace {

bool Register(const std::string& path, InterruptRemoval removal)
{
    std::lock_guard<std::recursive_mutex> held(interruptListLock);
    // The copy needs room for the terminating zero, so a path as long as the slot is refused.
    if (path.size() >= sizeof interruptSlots[0].path) return false;
    for (InterruptSlot& slot : interruptSlots) {
        if (slot.used) continue;
        memcpy(slot.path, path.c_str(), path.size() + 1);
        slot.removal = removal;
        slot.used = 1;
        return true;
    }
    return false;
}

}  // namespace

std::string ScratchFileProblem(int systemError)
{
    std::error_code missing;
    std::filesystem::path folder = std::filesystem::temp_directory_path(missing);
    if (missing) return ": no usable temporary folder: " + missing.message();
    // With systemError 0, EIO's words are given as the reason.
    return " in " + folder.string() + ": " + SystemWords(systemError != 0 ? systemError : EIO);
}

bool RemoveOnInterrupt(const std::string& path, bool folder)
{
    return Register(path, folder ? REMOVE_TREE : REMOVE_FILE);
}

void RemoveOnInterruptIfEmpty(const std::string& folder)
{
    // A failed registration is ignored: the folder then stays after an interrupt.
    Register(folder, REMOVE_IF_EMPTY);
}

void KeepAfterInterrupt(const std::string& path)
{
    std::lock_guard<std::recursive_mutex> held(interruptListLock);
    for (InterruptSlot& slot : interruptSlots) {
        // Every matching slot is freed, so a path registered twice is kept entirely.
        if (slot.used && path == slot.path) slot.used = 0;
    }
}
