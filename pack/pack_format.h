#pragma once
// The pack format, in one place. Pack.qdx is, with no signature and no gaps:
//
//   folder count   4 bytes, signed
//   folder rows    each: name length L (4 bytes, signed), L name bytes,
//                  offset (4 bytes), size (4 bytes); offset and size are 0
//   file count     4 bytes, signed
//   file rows      as folder rows; a file's stored entry is `size` bytes at
//                  data-area start + `offset`
//   data area      the stored entries: compressed files (decoder/decoder.h)
//
// Every integer is little-endian (format/little_endian.h). Names are paths
// relative to the install folder, backslash first ("\dir\file"), in the ANSI
// code page of the Windows that unpacks them; pack/pack_names.h has the
// rules a name must pass.
#include <stdint.h>

enum {
    // The two counts, the folder table's and the file table's.
    PACK_TABLE_COUNT = 2,
    // Beside its name a row holds these bytes: length, offset and size.
    PACK_ROW_FIXED_BYTES = 12,
    // Longest stored name, in bytes, without terminator: a Windows path's
    // 260 bytes (MAX_PATH) less its terminator.
    MAX_NAME_LENGTH = 259,
    // Longest name create stores: the launcher puts its temporary folder and
    // "latmp<N>.tmp" in front of every name, and the staged path must stay
    // within MAX_NAME_LENGTH; 80 bytes are left for that folder.
    MAX_CREATE_NAME_LENGTH = MAX_NAME_LENGTH - 80
};

// The reader seeks to a stored entry with a 32-bit signed position, so no
// entry may start past 2^31 - 1 bytes into the pack.
const int64_t MAX_ENTRY_POSITION = INT32_MAX;
