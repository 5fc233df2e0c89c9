// Writing a pack's tables.
#include "pack/pack_writer.h"

#include "format/little_endian.h"
#include "pack/pack_format.h"

namespace {

// Stores value as four little-endian bytes and returns 1 only when all four reach the stream.
int PutUint32(FILE* out, uint32_t value)
{
    unsigned char bytes[UINT32_FIELD_BYTES];
    WriteUint32LE(bytes, value);
    return fwrite(bytes, 1, UINT32_FIELD_BYTES, out) == UINT32_FIELD_BYTES;
}

// Writes a table in the order ReadPackTable reads it: the count, then each row's name length, name
// bytes, offset and size.
int PutTable(FILE* out, const PackRowOut* rows, int32_t count)
{
    int written = PutUint32(out, static_cast<uint32_t>(count));
    for (int32_t i = 0; written && i < count; ++i) {
        const PackRowOut& row = rows[i];
        // The && chain stops at the first short write, so no later field or row is attempted.
        written = PutUint32(out, row.nameLength) && fwrite(row.name, 1, row.nameLength, out) == row.nameLength &&
                  PutUint32(out, row.offset) && PutUint32(out, row.size);
    }
    return written;
}

}  // namespace

uint64_t PackTablesBytes(const PackRowOut* folders, size_t folderCount, const PackRowOut* files, size_t fileCount)
{
    uint64_t bytes = PACK_TABLE_COUNT * UINT32_FIELD_BYTES;
    // Each row adds its fixed fields plus its name bytes, so a 5-byte name adds
    // PACK_ROW_FIXED_BYTES + 5.
    for (size_t i = 0; i < folderCount; ++i) bytes += PACK_ROW_FIXED_BYTES + folders[i].nameLength;
    for (size_t i = 0; i < fileCount; ++i) bytes += PACK_ROW_FIXED_BYTES + files[i].nameLength;
    return bytes;
}

int WritePackTables(FILE* out, const PackRowOut* folders, int32_t folderCount, const PackRowOut* files,
                    int32_t fileCount)
{
    // The file table is written only when the folder table was written whole.
    return PutTable(out, folders, folderCount) && PutTable(out, files, fileCount);
}
