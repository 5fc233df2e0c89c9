#pragma once
// How qdxpack touches files so that it never loses one: files told apart by
// identity, not by spelling; inputs opened as they were seen; outputs written
// under a name of their own and renamed into place only when complete; and
// what a run leaves half-done removed when it is interrupted.
#include <cstdint>
#include <cstdio>
#include <string>

enum FileKind {
    KIND_MISSING = 0,
    KIND_REGULAR,
    KIND_FOLDER,
    KIND_STREAM,  // a character or block device, a FIFO or a socket: written straight, never replaced
    KIND_LINK     // only when links are not followed
};

// What a path names, and which file it is: the device and inode, on Windows
// the volume serial number and file index.
struct FileFacts {
    FileKind kind;
    uint64_t volume;
    uint64_t index;
    uint64_t size;
    bool readOnly;  // no write permission for us
};

// Looks at path, through a link or not. A path that cannot be looked at
// gives KIND_MISSING; *systemError (when given) says why, 0 when it does not
// exist.
FileFacts LookAt(const char* path, bool followLinks, int* systemError = nullptr);

// Whether both facts name one existing file.
bool SameFile(const FileFacts& first, const FileFacts& second);

// What the open stream is: its kind and identity, as LookAt gives them for
// a path. KIND_MISSING when it cannot be told.
FileFacts FactsOfStream(FILE* stream);

// A second stream on the file stream has open, for reading from its start;
// closing it leaves stream open. Null when it cannot be made.
FILE* ReadAgain(FILE* stream);

// Opens path for reading without following a link, and checks on the open
// file that it is the regular file `expected` describes. *size is read from
// the open file. Returns null with *problem set when it cannot be opened or
// is not that file any more (swapped for a link or another file).
FILE* OpenAsWalked(const char* path, const FileFacts& expected, uint64_t* size, std::string* problem);

// Makes a file of our own beside target, named after it
// (".NAME.XXXXXX.part"), with exclusive creation: nothing that exists is
// ever opened. Returns the stream (read and write) with *path set, or null
// with *problem set.
FILE* CreatePartFile(const std::string& target, std::string* path, std::string* problem);

// Makes a folder of our own beside target (".NAME.XXXXXX.part"), with
// exclusive creation. Returns false with *problem set.
bool CreatePartFolder(const std::string& target, std::string* path, std::string* problem);

// Whether name looks like a part file that CreatePartFile made for target.
bool IsPartFileOf(const std::string& name, const std::string& target);

// Flushes stream to the disk itself, so that a rename after it publishes
// complete data even across a crash. False on a write error.
bool FlushToDisk(FILE* stream);

// Renames part over target in one step: target is the old file or the new
// one, never neither. False with *problem set.
bool ReplaceWith(const std::string& part, const std::string& target, std::string* problem);

// The system's words for an errno value.
std::string SystemWords(int systemError);

// Why no scratch file could be made in the temporary folder, given the errno
// the attempt left, as the end of a message about a scratch file: " in
// FOLDER: reason", or ": no usable temporary folder: reason".
std::string ScratchFileProblem(int systemError);

// Interrupts (SIGINT, SIGTERM, SIGHUP; Ctrl+C on Windows): every path
// registered here is removed, a folder with all it holds, and the program
// ends. Paths are removed from the list once the work they stand for is done.
// RemoveOnInterrupt gives false when the path cannot be registered (the list
// is full, or the path longer than a slot): the caller must then not make
// what it stands for.
void CatchInterrupts();
bool RemoveOnInterrupt(const std::string& path, bool folder);
void KeepAfterInterrupt(const std::string& path);

// A folder this run made: an interrupt removes it when it is empty once
// everything else registered is gone, and leaves it otherwise. Call it right
// after making the folder.
void RemoveOnInterruptIfEmpty(const std::string& folder);

// While held, an interrupt waits: it is handled when released, so that
// steps that must not be cut apart (renames that publish files together)
// run to their end first.
void HoldInterrupts(bool hold);
