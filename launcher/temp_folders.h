#pragma once
// The launcher's two working folders under the user's temporary folder:
// numbered names, creation, and the one recursive removal.
#include "platform/platform.h"

// Tries at most this many numbers per folder before giving up.
enum { MAX_FOLDER_NUMBERS = 10000 };

// Makes the first free "<temp>ZoQalInst<N>" and leaves its full path in out
// (264 bytes). The folder is made and held in one step (MakeHeldFolder):
// until the hold is released no program can move it away or put a link in
// its place, and when this process is elevated only administrators may
// write in it. Returns the hold. When no folder could be made (no usable
// temporary path, or every number tried), returns null with out left empty;
// callers test out[0].
HANDLE MakeUniqueTempFolder(char* out);

// Makes and holds the first free "<temp>latmp<N>.tmp" as MakeUniqueTempFolder
// does, and copies its full path into out (264 bytes). When no folder could
// be made, returns null and leaves out as it was.
HANDLE MakeStagingFolder(char* out);

// Deletes every file and sub-folder below folder, then folder itself, as far
// as the platform lets it. Refuses an empty or relative path, or a bare root,
// outright. Links (reparse points) are removed themselves, never entered,
// folder itself included. A read-only file below folder has its mark cleared
// and is deleted; files in use stay, with the folders above them.
void RemoveTree(const char* folder);

// RemoveTree for a folder held by the makers above: it is emptied while
// still held, then the hold (which may be null) is released and the folder
// removed.
void RemoveHeldTree(const char* folder, HANDLE hold);
