// The reference bit reader of the process: the design's reader, a byte at a
// time, through which ReadCode takes its codes. No pack is decoded through it:
// DecompressFile and DecompressStream read through the 64-bit window of
// decoder.cpp (CodeBits). The tests hold the two together: every round trip
// (tests/unit/encoder/round_trip_test.cpp) decodes through the window and
// traces the same stream code by code through this reader
// (codec_test_support.cpp's TraceDecode), which must end at the same bytes.
#include "decoder/bit_reader.h"

BitReader bitReader;
