#pragma once
// The stand-in's test seams: ways for tests to make a call fail, to step in
// between two steps of a call, or to count what is left open. Only tests,
// and the stand-in sources that define them, include this header.
#include "platform/standin/win32_types.h"

// When set, called by CreateDirectoryA and MakeHeldFolder just before the
// folder is made, so tests can let another party take the name in the gap.
extern void (*standinBeforeCreateDirectory)(const char* path);

// While standinRefuseThreads or standinRefuseEvents is set, CreateThread or
// CreateEventA fails. StandinOpenEvents counts the events made and not yet
// closed; StandinRunningThreads the threads started whose start routine has
// not yet returned.
extern int standinRefuseThreads;
extern int standinRefuseEvents;
int StandinOpenEvents();
int StandinRunningThreads();

// When set, called by CreateWindowExA before it fails, on the calling thread,
// so tests can hold the splash thread at that point.
extern void (*standinBeforeCreateWindow)();

// -1 (the default) reports an elevated token for root, as the stand-in's
// administrator; 0 or 1 report that instead.
extern int standinElevation;

// When set, runs between making a held folder and opening it, so that a
// test can take the folder over in that gap.
extern void (*standinAfterMakeFolder)(const char* path);

// The folders held now.
int StandinHeldFolders();
