#pragma once
// A private scratch root for the pack fuzz targets: the launcher's temporary
// folder, an install folder and a canary tree of "user data" beside them,
// with the checks every input must pass. It lies in /dev/shm where that
// exists, so that what the code under test writes stays in memory.
#include <stddef.h>
#include <stdint.h>

#include <string>
#include <vector>

namespace fuzz_support {

struct PackFuzzRoot {
    std::string root;
    std::string temp;
    std::string install;
    std::string canary;
};

// Made once per process; TMPDIR (or TMP) points at its temp folder.
const PackFuzzRoot& PackRoot();

// Empties the install folder. The pack itself reaches the code under test
// as a stream (OpenInputStream), never as a file in the root.
void PreparePackRun();

// The name the pack goes by in the reader's reports.
extern const char PACK_NAME[];

// Aborts unless the temporary folder is empty, the canary is intact, nothing
// else appeared in the root, and the install folder holds no link.
void CheckNothingOutside();

// One entry of a folder tree, by its path below the folder ("a/b").
struct TreeEntry {
    std::string relative;
    bool isFolder;
    bool isLink;
};

// Every entry below folder, links not followed. Cheap on purpose: it runs
// several times for every input.
std::vector<TreeEntry> ListTree(const std::string& folder);

}  // namespace fuzz_support
