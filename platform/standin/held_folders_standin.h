#pragma once
// The stand-in's held folders: what its other calls and the tests see of them.
#include <sys/types.h>

// Whether a held folder is the one with this device and inode; the
// stand-in's RemoveDirectoryA refuses such a folder, as Windows refuses a
// folder opened without delete sharing.
bool StandinFolderIsHeld(dev_t device, ino_t inode);

// Test seams. standinElevation: -1 (the default) reports an elevated token
// for root, as the stand-in's administrator; 0 or 1 report that instead.
// standinAfterMakeFolder, when set, runs between making a held folder and
// opening it, so that a test can take the folder over in that gap.
// StandinHeldFolders counts the folders held now.
extern int standinElevation;
extern void (*standinAfterMakeFolder)(const char* path);
int StandinHeldFolders();
