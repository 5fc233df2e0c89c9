#pragma once
// The stand-in's held folders: what its other calls see of them.
#include <sys/types.h>

// Whether a held folder is the one with this device and inode; the
// stand-in's RemoveDirectoryA refuses such a folder, as Windows refuses a
// folder opened without delete sharing.
bool StandinFolderIsHeld(dev_t device, ino_t inode);
