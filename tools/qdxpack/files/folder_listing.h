#pragma once
// What a folder holds, named in UTF-8 for the pack and as this system opens
// it. On Linux both are the name's own bytes. On Windows the names come from
// the wide API, so that a letter outside the ANSI code page is not lost to a
// best-fit spelling: the pack gets it in UTF-8 (then in the chosen code
// page), and the tool opens the file by its exact ANSI spelling or its short
// name.
#include <string>
#include <vector>

struct FolderEntry {
    std::string name;   // UTF-8; empty when the system's name is not valid text
    std::string local;  // the name as this tool's file calls take it; empty when none spells it
    bool folder;
    bool link;
};

// The entries of folder, "." and ".." left out. False when it cannot be listed.
bool ListFolder(const std::string& folder, std::vector<FolderEntry>* entries);

// The code page create uses when --codepage is not given: the system's ANSI
// code page on Windows, none (ASCII names only) elsewhere.
int DefaultCodePage();
