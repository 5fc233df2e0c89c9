#pragma once
// How extract puts an unpacked tree into the folder the user named, so that
// nothing is ever written through a link, also when another program that
// can write there swaps a folder for a link while the run goes on. Every
// folder on the way is held open from the top down and entered through its
// handle, never looked up by name again once checked: on Linux with openat
// and renameat relative to held descriptors; on Windows with handles that
// refuse reparse points and, shared without delete, keep the folder from
// being renamed or replaced while they are held.
#include <string>

// A folder this run made for itself, held open while it is filled.
class HeldFolder {
public:
    HeldFolder();
    ~HeldFolder();
    HeldFolder(const HeldFolder&) = delete;
    HeldFolder& operator=(const HeldFolder&) = delete;
    // Holds the folder at path, which must be a folder of this account's own
    // that only it may write (as a part folder is made); false with *problem
    // set when it is not, or has become a link.
    bool Hold(const std::string& path, std::string* problem);
    // A path that reaches the held folder itself, whatever stands at its name
    // now: on Linux through the held descriptor (/proc/self/fd/N), on Windows
    // its own path, which the hold keeps in place.
    const std::string& reach() const { return reach_; }
    void Release();

private:
    std::string reach_;
    long long handle_;
};

// Moves everything in the folder from into the folder to, entry by entry:
// a file replaces one there in a single rename; a folder there is merged
// into, a new one moved whole; a link there, a folder that becomes a link,
// or anything else in the way is left as it is and reported. With a code
// page to convert from (Linux only: names of a pack's code page written as
// UTF-8), every name is spelt anew and folders are made and filled rather
// than moved whole. Returns the number of entries refused, each reported.
int MoveTreeInto(const std::string& from, const std::string& to, int convertFromCodePage);
