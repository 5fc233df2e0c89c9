// The one bit reader of the process, through which ReadCode takes its codes.
#include "decoder/bit_reader.h"

BitReader bitReader;
