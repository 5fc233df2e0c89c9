#pragma once
// The interrupt list, shared by safe_files.cpp and each platform's handler:
// fixed slots, so that the handler needs no allocation to find them. A slot
// is filled before it is marked used. Each platform's handler runs on a
// thread of its own; interruptListLock keeps it and the program's changes
// to the list apart.
#include <signal.h>

#include <mutex>

// Enough for every part file a command makes at once: a scratch file per job
// (at most 256), a spill file, the output and ship's batch.
const int INTERRUPT_SLOTS = 288;

// What an interrupt does with a slot's path.
enum InterruptRemoval {
    REMOVE_FILE = 0,
    REMOVE_TREE,     // a folder with all it holds
    REMOVE_IF_EMPTY  // a folder, only when it is empty after every other slot was handled
};

struct InterruptSlot {
    char path[4096];
    volatile sig_atomic_t used;
    volatile sig_atomic_t removal;  // an InterruptRemoval
};
extern InterruptSlot interruptSlots[INTERRUPT_SLOTS];

// Held while the list changes, while the program holds interrupts (so it
// may change the list meanwhile, hence recursive), and by a handler from
// the moment it starts, to the end of the program.
extern std::recursive_mutex interruptListLock;
