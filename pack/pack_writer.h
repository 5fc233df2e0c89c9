#pragma once
// The table writer: a pack's two tables written as the reader reads them
// (pack/pack_format.h). qdxpack create writes every pack through it.
#include <stddef.h>
#include <stdint.h>
#include <stdio.h>

// One row to write: its stored name (nameLength bytes, no terminator
// needed), and for a file row where its stored entry lies in the data area.
struct PackRowOut {
    const char* name;
    uint32_t nameLength;
    uint32_t offset;
    uint32_t size;
};

// The bytes both tables take, counts included: where the data area starts.
uint64_t PackTablesBytes(const PackRowOut* folders, size_t folderCount, const PackRowOut* files, size_t fileCount);

// Writes the folder table and then the file table at out's position.
// Returns 1 when every byte was handed to the stream, 0 on a write error
// (the stream's error flag tells it too).
int WritePackTables(FILE* out, const PackRowOut* folders, int32_t folderCount, const PackRowOut* files,
                    int32_t fileCount);
