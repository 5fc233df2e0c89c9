#pragma once
// The interrupt list, shared by safe_files.cpp and each platform's handler:
// fixed slots, so that the handler needs no allocation to find them. A slot
// is filled before it is marked used.
#include <signal.h>

const int INTERRUPT_SLOTS = 16;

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
