#pragma once
// The interrupt list, shared by safe_files.cpp and each platform's handler:
// fixed slots, so that the handler needs no allocation to find them. A slot
// is filled before it is marked used.
#include <signal.h>

const int INTERRUPT_SLOTS = 16;
struct InterruptSlot {
    char path[4096];
    volatile sig_atomic_t used;
    volatile sig_atomic_t folder;
};
extern InterruptSlot interruptSlots[INTERRUPT_SLOTS];
