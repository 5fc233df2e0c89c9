#pragma once
// The encoder: a file or stream written in the compressed format the decoder
// reads, by either parse, with the record of why it failed and that record as
// one line of text.
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <vector>

#include "decoder/code_step.h"
#include "encoder/parse.h"

// The largest input the 4-byte length field can describe.
const uint64_t MAX_UNCOMPRESSED_SIZE = 0xFFFFFFFFu;

// Why the last CompressFile or CompressStream returned 0.
enum CompressFailureKind {
    COMPRESS_NO_FAILURE = 0,
    COMPRESS_SOURCE_NOT_OPENED,        // systemError holds errno
    COMPRESS_DESTINATION_NOT_CREATED,  // systemError holds errno
    COMPRESS_READ_FAILED,              // the source could not be read to its end
    COMPRESS_TOO_LARGE,                // the source has 2^32 bytes or more
    COMPRESS_WRITE_FAILED,             // the destination could not be written or positioned
    COMPRESS_OUT_OF_STEP,              // internal: a code did not decode to the input it was chosen for
    COMPRESS_OUT_OF_MEMORY,            // no room for the encoder's tables
    COMPRESS_SIZE_CHANGED              // the source gave other than the size it was said to have
};

struct CompressFailure {
    CompressFailureKind kind;
    uint64_t inputBytes;  // bytes of the source read when it stopped
    int systemError;      // errno where the library set one, else 0
};
extern CompressFailure lastCompressFailure;

// How the encoder chooses each code. Both write what the decoder reads; they
// differ in size and speed.
//   PARSE_LOOKAHEAD  the first code of the cheapest coding, in bits, of the
//                    next 64 to 128 bytes with the dictionary as it stands
//                    (smaller; see FindPlannedMatch)
//   PARSE_GREEDY     the longest string the next code can name (faster)
//   PARSE_BEST       the look-ahead parse at each of BEST_PRICE_SETS price
//                    sets over every block of BEST_BLOCK bytes, keeping the
//                    one that codes the block in the fewest bits (smallest;
//                    slower by about the number of price sets)
enum ParseMode { PARSE_LOOKAHEAD = 0, PARSE_GREEDY, PARSE_BEST };

// The input the best parse chooses one price set for, and how many sets.
// Blocks of 16 KB gave smaller packs than 4, 8 or 64 KB on the benchmark.
const size_t BEST_BLOCK = 1u << 14;
const int BEST_PRICE_SETS = 8;

// A codec state with its plan: what the best parse copies to try a block
// once more, from where the block starts.
struct ParseTrial {
    CodecState codec;
    ParsePlan plan;
};

// The best parse's tables: three states (the one a block starts from, the
// cheapest coding of it so far, the coding under way), the codes of the
// last two, and the block's recurrence lengths, which every price set uses.
struct BestParse {
    ParseTrial trials[3];
    std::vector<uint32_t> codes[2];
    std::vector<uint8_t> recurrences;
    RecurrenceScratch scratch;
};

// One encoder: the codec state it keeps in step with the decoder's (the best
// parse keeps three of its own), the plan of the look-ahead parse, and the
// record of its last failure. Encoders share nothing, so each thread may
// run its own. At about 2.3 MB it belongs on the heap (NewEncoder), not on
// a thread's stack; the best parse adds about 7 MB on its first use.
struct Encoder {
    CodecState codec;
    ParsePlan plan;
    CompressFailure failure;  // why the last CompressStreamWith returned 0
    BestParse* best;          // made on the best parse's first use
    // The codec state as the last input that compressed left it, whichever
    // parse coded it (for checks of its tables); valid until the next input.
    const CodecState* lastState;
    // When set, called each time the encoder has read more of its input, with
    // the bytes of the current input read so far and progressContext.
    void (*progress)(void* context, uint64_t bytesRead);
    void* progressContext;
};

// A new encoder with no progress call; nullptr when memory is short.
// DeleteEncoder takes it back (nullptr is allowed).
Encoder* NewEncoder();
void DeleteEncoder(Encoder* encoder);

// CompressStream (below) with the given encoder; its failure goes to
// encoder->failure, and lastCompressFailure is left alone.
int CompressStreamWith(Encoder* encoder, FILE* source, FILE* destination, uint64_t* storedBytes, ParseMode mode);

// The same for a source of a known size: the length field is written first
// and nothing is sought, so destination may be a pipe or a device. Fails
// with COMPRESS_SIZE_CHANGED when source gives more or fewer bytes.
int CompressStreamOfSize(Encoder* encoder, FILE* source, uint64_t size, FILE* destination, uint64_t* storedBytes,
                         ParseMode mode);

// When set, called each time the process's own encoder (the one of the two
// functions below) has read more of its input, with the bytes of the
// current input read so far: for a progress display.
extern void (*compressProgress)(uint64_t bytesRead);

// The functions below share one encoder of the process, so they are not
// reentrant; threads each use an Encoder of their own.

// Compresses the file `source` into `destination` (created or emptied).
// Returns 1 on success; 0 with lastCompressFailure set otherwise, in which
// case no destination is left behind.
int CompressFile(const char* source, const char* destination, ParseMode mode = PARSE_LOOKAHEAD);

// Compresses the rest of `source` (an "rb" stream of a regular file) and
// writes the compressed file, length field then code stream, at the current
// position of `destination`, which must be seekable: the length field is
// filled in once the input is read. On 1, *storedBytes (if not null) is the
// number of bytes written and destination is positioned after them. On 0
// (read or write error, input of 2^32 bytes or more) lastCompressFailure
// says why and the bytes written so far stay in destination.
int CompressStream(FILE* source, FILE* destination, uint64_t* storedBytes, ParseMode mode = PARSE_LOOKAHEAD);

// One line (without file name) saying what lastCompressFailure records.
// Always terminated within size bytes; returns 0 if the text was cut short.
int FormatCompressFailure(const CompressFailure* failure, char* buffer, size_t size);
