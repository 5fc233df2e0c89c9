// The encoder: the input read through a look-ahead window, each code chosen by
// a parse, written bit by bit and checked against the decoder's own step; the
// length field is filled in once the input is read.
#include "encoder/encoder.h"

#include <cerrno>
#include <cstring>
#include <new>
#include <vector>

#include "decoder/code_step.h"
#include "decoder/decoder.h"
#include "decoder/dictionary.h"
#include "encoder/parse.h"
#include "format/little_endian.h"

CompressFailure lastCompressFailure;
void (*compressProgress)(uint64_t bytesRead) = nullptr;

namespace {

const size_t OUTPUT_BLOCK = 1u << 16;
const size_t INPUT_BLOCK = 1u << 16;

void Fail(CompressFailure* failure, CompressFailureKind kind, uint64_t inputBytes, int systemError)
{
    failure->kind = kind;
    failure->inputBytes = inputBytes;
    failure->systemError = systemError;
}

// Bits in the decoder's order, most significant first, collected into blocks.
class BitWriter {
public:
    explicit BitWriter(FILE* stream)
        : out(stream), block(OUTPUT_BLOCK), used(0), pending(0), pendingBits(0), written(0), failed(false)
    {
    }

    // The low n (1..16) bits of value.
    void Write(uint32_t value, int n)
    {
        pending = (pending << n) | (value & ((1u << n) - 1u));
        pendingBits += n;
        while (pendingBits >= 8) {
            pendingBits -= 8;
            Put(static_cast<uint8_t>(pending >> pendingBits));
        }
        pending &= (1u << pendingBits) - 1u;
    }

    // Pads the last byte with zero bits and writes out the block. Returns
    // false if any write failed.
    bool Finish()
    {
        if (pendingBits > 0) {
            Put(static_cast<uint8_t>(pending << (8 - pendingBits)));
            pendingBits = 0;
            pending = 0;
        }
        Drain();
        return !failed;
    }

    // A code as PackedCode gives it.
    void WriteCode(uint32_t packed) { Write(packed & 0xFFFFu, static_cast<int>(packed >> 16)); }

    uint64_t BytesWritten() const { return written; }

private:
    void Put(uint8_t byte)
    {
        block[used++] = byte;
        if (used == block.size()) Drain();
    }

    void Drain()
    {
        if (used > 0 && fwrite(block.data(), 1, used, out) != used) failed = true;
        written += used;
        used = 0;
    }

    FILE* out;
    std::vector<uint8_t> block;
    size_t used;
    uint32_t pending;
    int pendingBits;
    uint64_t written;
    bool failed;
};

// Bytes of input looked at before a code is chosen: the planned parse's
// horizon and the longest string that may start before it.
const size_t LOOK_AHEAD = static_cast<size_t>(PLAN_MAX_AHEAD) + static_cast<size_t>(MAX_STRING_LENGTH);

// The input with at least `reach` bytes in view while any remain (LOOK_AHEAD,
// or more for the best parse), read block by block.
class InputWindow {
public:
    InputWindow(FILE* stream, const Encoder* owner, size_t reach)
        : in(stream),
          encoder(owner),
          lookAhead(reach),
          bytes(INPUT_BLOCK + reach),
          start(0),
          end(0),
          total(0),
          atEnd(false),
          readFailed(false)
    {
    }

    // Tops the window up when the look-ahead is short. False on a read error.
    bool Refill()
    {
        if (atEnd || end - start >= lookAhead) return true;
        memmove(bytes.data(), bytes.data() + start, end - start);
        end -= start;
        start = 0;
        while (end < bytes.size()) {
            const size_t got = fread(bytes.data() + end, 1, bytes.size() - end, in);
            end += got;
            total += got;
            if (got == 0) {
                if (ferror(in)) {
                    readFailed = true;
                    return false;
                }
                atEnd = true;
                break;
            }
        }
        if (encoder->progress != nullptr) encoder->progress(encoder->progressContext, total);
        return true;
    }

    const uint8_t* Data() const { return bytes.data() + start; }
    size_t Available() const { return end - start; }
    void Consume(size_t n) { start += n; }
    uint64_t TotalRead() const { return total; }

private:
    FILE* in;
    const Encoder* encoder;
    size_t lookAhead;
    std::vector<uint8_t> bytes;
    size_t start;
    size_t end;
    uint64_t total;
    bool atEnd;
    bool readFailed;
};

// A code's bits as the decoder reads them, their count above bit 16: a
// literal is a 0 and its 8 bits, an index code a 1 and codeWidth bits.
inline uint32_t PackedCode(const CodeStep& step, int32_t code)
{
    if (code < LITERAL_COUNT) return 9u << 16 | static_cast<uint32_t>(code);
    return static_cast<uint32_t>(1 + step.codeWidth) << 16 | 1u << step.codeWidth |
           static_cast<uint32_t>(code - LITERAL_COUNT);
}

// Takes code, chosen for the front of data as matchLength bytes, into the
// codec state, with plan (when not null) noting the step. Returns the
// length of its string; 0 when what the decoder will write for it is not
// the input there.
int32_t TakeCheckedCode(CodecState* codec, ParsePlan* plan, int32_t code, int32_t matchLength, const uint8_t* data)
{
    uint8_t decoded[MAX_STRING_LENGTH];
    if (plan != nullptr) NoteStepStart(plan, codec);
    const int32_t length = TakeCodeInto(&codec->dictionary, &codec->step, code, decoded);
    if (plan != nullptr) NoteStepEnd(plan, codec, length);
    if (length != matchLength || memcmp(decoded, data, static_cast<size_t>(length)) != 0) return 0;
    return length;
}

// The price sets the best parse tries on every block, the default first, so
// that it wins a tie. Each of them codes some blocks of the benchmark
// corpus smallest; the future bonus without a growth bonus most often, and
// text most.
const ParsePrices BEST_PRICES[BEST_PRICE_SETS] = {
    DEFAULT_PRICES, {44, 8, 8}, {0, 0, 8}, {24, 4, 8}, {0, 0, 0}, {44, 8, 16}, {16, 2, 0}, {44, 8, 4},
};

// Bytes of input the best parse looks at past the block it codes: the
// look-ahead of the codes near its end, and how far the strings they start
// may start again.
const size_t BEST_LOOK_AHEAD = LOOK_AHEAD + static_cast<size_t>(FUTURE_REACH) + MAX_STRING_LENGTH + 1;

// Codes the front of data by the look-ahead parse, from the state t, until
// at least want bytes are coded, each code appended to codes and its bits
// added to *bitCount. available bytes are in view: all the rest of the
// input, or at least want + LOOK_AHEAD. Returns the bytes coded; 0 when a
// code did not decode to the input it was chosen for.
size_t PlanBlock(ParseTrial* t, const uint8_t* data, size_t available, size_t want, std::vector<uint32_t>* codes,
                 uint64_t* bitCount)
{
    CodecState* const codec = &t->codec;
    size_t done = 0;
    while (done < want) {
        ApplyWidthRule(&codec->dictionary, &codec->step);
        int32_t matchLength = 0;
        const int32_t code = FindPlannedMatch(&t->plan, codec, data + done, available - done, &matchLength);
        const uint32_t packed = PackedCode(codec->step, code);
        codes->push_back(packed);
        *bitCount += packed >> 16;
        const int32_t length = TakeCheckedCode(codec, &t->plan, code, matchLength, data + done);
        if (length == 0) return 0;
        done += static_cast<size_t>(length);
    }
    return done;
}

// The best parse's block of want bytes at the front of data (available in
// view: all the rest of the input, or at least want + BEST_LOOK_AHEAD):
// codes it (as PlanBlock) at each price set from trials[*current], or from
// a reset state at the start of an input, writes the codes of the one whose
// bits, less PLAN_TAIL_COST for every byte coded past the others, are
// fewest, and makes its state the current one. Returns the bytes coded; 0
// when a code was out of step.
size_t WriteBestBlock(BestParse* parse, int* current, bool atStart, const uint8_t* data, size_t available, size_t want,
                      BitWriter* bits)
{
    ParseTrial* const trials = parse->trials;
    std::vector<uint32_t>* const codes = parse->codes;
    size_t count = want + LOOK_AHEAD;
    if (count > available) count = available;
    parse->recurrences.resize(count);
    FindRecurrences(data, available, count, parse->recurrences.data(), &parse->scratch);
    const uint64_t front = atStart ? 0 : trials[*current].plan.front;

    int best = -1;
    int bestCodes = 0;
    int64_t bestScore = 0;
    size_t bestCoded = 0;
    for (int k = 0; k < BEST_PRICE_SETS; ++k) {
        int work = 0;
        while (work == *current || work == best) ++work;
        // A reset costs far less than a copy of the 2 MB of child numbers,
        // which is what makes small files quick.
        if (atStart) {
            ResetCodec(&trials[work].codec, true);
            ResetParsePlan(&trials[work].plan, BEST_PRICES[k]);
        } else {
            trials[work] = trials[*current];
            SetParsePrices(&trials[work].plan, BEST_PRICES[k]);
        }
        SetParseRecurrences(&trials[work].plan, parse->recurrences.data(), front, front + count);
        const int list = best == -1 ? 0 : 1 - bestCodes;
        codes[list].clear();
        uint64_t bitCount = 0;
        const size_t coded = PlanBlock(&trials[work], data, available, want, &codes[list], &bitCount);
        if (coded == 0) return 0;
        const int64_t score = static_cast<int64_t>(bitCount) * BIT_COST - PLAN_TAIL_COST * static_cast<int64_t>(coded);
        if (best == -1 || score < bestScore) {
            best = work;
            bestCodes = list;
            bestScore = score;
            bestCoded = coded;
        }
    }
    for (const uint32_t packed : codes[bestCodes]) {
        bits->WriteCode(packed);
    }
    *current = best;
    return bestCoded;
}

bool WriteLengthField(FILE* destination, uint32_t size)
{
    unsigned char field[LENGTH_FIELD_BYTES];
    WriteUint32LE(field, size);
    return fwrite(field, 1, sizeof field, destination) == sizeof field;
}

}  // namespace

Encoder* NewEncoder()
{
    Encoder* encoder = new (std::nothrow) Encoder;
    if (encoder == nullptr) return nullptr;
    encoder->failure = CompressFailure();
    encoder->best = nullptr;
    encoder->lastState = &encoder->codec;
    encoder->progress = nullptr;
    encoder->progressContext = nullptr;
    return encoder;
}

void DeleteEncoder(Encoder* encoder)
{
    if (encoder == nullptr) return;
    delete encoder->best;
    delete encoder;
}

namespace {

// The body of both ways: with knownSize null the length field is written as
// 0 and filled in at the end (destination seekable); otherwise it is written
// first and the source must give exactly *knownSize bytes (destination may
// be a pipe or a device: nothing is sought).
int CompressInto(Encoder* encoder, FILE* source, FILE* destination, uint64_t* storedBytes, ParseMode mode,
                 const uint64_t* knownSize)
{
    CompressFailure* const failure = &encoder->failure;
    *failure = CompressFailure();
    if (knownSize != nullptr && *knownSize > MAX_UNCOMPRESSED_SIZE) {
        Fail(failure, COMPRESS_TOO_LARGE, *knownSize, 0);
        return 0;
    }
    fpos_t fieldPosition;
    if (knownSize == nullptr && fgetpos(destination, &fieldPosition) != 0) {
        Fail(failure, COMPRESS_WRITE_FAILED, 0, errno);
        return 0;
    }
    if (!WriteLengthField(destination, knownSize != nullptr ? static_cast<uint32_t>(*knownSize) : 0)) {
        Fail(failure, COMPRESS_WRITE_FAILED, 0, errno);
        return 0;
    }

    // The same dictionary code as the decoder, driven through the same steps;
    // the trie walks look children up by number, so the numbers are kept.
    CodecState* const codec = &encoder->codec;
    ResetCodec(codec, true);
    ParsePlan* const plan = &encoder->plan;
    ResetParsePlan(plan);
    int current = 0;  // the best parse's state after its first block: best->trials[current]
    if (mode == PARSE_BEST && encoder->best == nullptr) {
        encoder->best = new (std::nothrow) BestParse;
        if (encoder->best == nullptr) {
            Fail(failure, COMPRESS_OUT_OF_MEMORY, 0, 0);
            return 0;
        }
    }
    InputWindow input(source, encoder, mode == PARSE_BEST ? BEST_BLOCK + BEST_LOOK_AHEAD : LOOK_AHEAD);
    BitWriter bits(destination);
    uint64_t consumed = 0;

    for (;;) {
        if (!input.Refill()) {
            Fail(failure, COMPRESS_READ_FAILED, input.TotalRead(), errno);
            return 0;
        }
        if (input.TotalRead() > MAX_UNCOMPRESSED_SIZE) {
            Fail(failure, COMPRESS_TOO_LARGE, input.TotalRead(), 0);
            return 0;
        }
        if (knownSize != nullptr && input.TotalRead() > *knownSize) {
            Fail(failure, COMPRESS_SIZE_CHANGED, input.TotalRead(), 0);
            return 0;
        }
        if (input.Available() == 0) break;
        if (mode == PARSE_BEST) {
            const size_t available = input.Available();
            const size_t want = available >= BEST_BLOCK + BEST_LOOK_AHEAD ? BEST_BLOCK : available;
            const size_t coded =
                WriteBestBlock(encoder->best, &current, consumed == 0, input.Data(), available, want, &bits);
            if (coded == 0) {
                Fail(failure, COMPRESS_OUT_OF_STEP, consumed, 0);
                return 0;
            }
            input.Consume(coded);
            consumed += coded;
            continue;
        }
        ApplyWidthRule(&codec->dictionary, &codec->step);
        int32_t matchLength = 0;
        const int32_t code = mode == PARSE_GREEDY
                                 ? FindLongestNameableMatch(codec, input.Data(), input.Available(), &matchLength)
                                 : FindPlannedMatch(plan, codec, input.Data(), input.Available(), &matchLength);
        bits.WriteCode(PackedCode(codec->step, code));
        const int32_t length =
            TakeCheckedCode(codec, mode != PARSE_GREEDY ? plan : nullptr, code, matchLength, input.Data());
        if (length == 0) {
            Fail(failure, COMPRESS_OUT_OF_STEP, consumed, 0);
            return 0;
        }
        input.Consume(static_cast<size_t>(length));
        consumed += static_cast<uint64_t>(length);
    }

    encoder->lastState = mode == PARSE_BEST && consumed > 0 ? &encoder->best->trials[current].codec : codec;
    if (knownSize != nullptr && consumed != *knownSize) {
        Fail(failure, COMPRESS_SIZE_CHANGED, consumed, 0);
        return 0;
    }
    if (!bits.Finish()) {
        Fail(failure, COMPRESS_WRITE_FAILED, consumed, errno);
        return 0;
    }
    fpos_t endPosition;
    if (knownSize == nullptr &&
        (fgetpos(destination, &endPosition) != 0 || fsetpos(destination, &fieldPosition) != 0 ||
         !WriteLengthField(destination, static_cast<uint32_t>(consumed)) || fsetpos(destination, &endPosition) != 0)) {
        Fail(failure, COMPRESS_WRITE_FAILED, consumed, errno);
        return 0;
    }
    if (storedBytes != nullptr) *storedBytes = LENGTH_FIELD_BYTES + bits.BytesWritten();
    return 1;
}

}  // namespace

int CompressStreamWith(Encoder* encoder, FILE* source, FILE* destination, uint64_t* storedBytes, ParseMode mode)
{
    return CompressInto(encoder, source, destination, storedBytes, mode, nullptr);
}

int CompressStreamOfSize(Encoder* encoder, FILE* source, uint64_t size, FILE* destination, uint64_t* storedBytes,
                         ParseMode mode)
{
    return CompressInto(encoder, source, destination, storedBytes, mode, &size);
}

namespace {

void FollowProcessProgress(void*, uint64_t bytesRead)
{
    if (compressProgress != nullptr) compressProgress(bytesRead);
}

// The process's own encoder, made on first use and kept.
Encoder* ProcessEncoder()
{
    static Encoder* encoder = nullptr;
    if (encoder == nullptr) {
        encoder = NewEncoder();
        if (encoder != nullptr) encoder->progress = FollowProcessProgress;
    }
    return encoder;
}

}  // namespace

int CompressStream(FILE* source, FILE* destination, uint64_t* storedBytes, ParseMode mode)
{
    Encoder* encoder = ProcessEncoder();
    if (encoder == nullptr) {
        lastCompressFailure = CompressFailure();
        Fail(&lastCompressFailure, COMPRESS_OUT_OF_MEMORY, 0, ENOMEM);
        return 0;
    }
    const int compressed = CompressStreamWith(encoder, source, destination, storedBytes, mode);
    lastCompressFailure = encoder->failure;
    return compressed;
}

int CompressFile(const char* source, const char* destination, ParseMode mode)
{
    lastCompressFailure = CompressFailure();
    FILE* input = fopen(source, "rb");
    if (input == nullptr) {
        Fail(&lastCompressFailure, COMPRESS_SOURCE_NOT_OPENED, 0, errno);
        return 0;
    }
    FILE* output = fopen(destination, "wb");
    if (output == nullptr) {
        Fail(&lastCompressFailure, COMPRESS_DESTINATION_NOT_CREATED, 0, errno);
        fclose(input);
        return 0;
    }
    int compressed = CompressStream(input, output, nullptr, mode);
    fclose(input);
    if (fclose(output) != 0 && compressed) {
        Fail(&lastCompressFailure, COMPRESS_WRITE_FAILED, 0, errno);
        compressed = 0;
    }
    if (!compressed) remove(destination);
    return compressed;
}
