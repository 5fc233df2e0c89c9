// The encoder against the decoder: inputs of many kinds round trip in both
// parses, the planned parse beats greedy, known vectors come out bit for bit,
// CompressStream writes in place, and failures leave nothing.
#include <stdio.h>
#ifdef _WIN32
#include <fcntl.h>
#include <io.h>
#else
#include <unistd.h>
#endif

#include <algorithm>
#include <functional>
#include <memory>
#include <random>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "unit/decoder/codec_test_support.h"
#include "decoder/decoder.h"
#include "unit/decoder/dictionary_check.h"
#include "encoder/encoder.h"

namespace {

using codec_testing::Bytes;
using codec_testing::CompressBytes;
using codec_testing::DecodeBytes;
using codec_testing::RandomBytes;
using codec_testing::TracedCode;
using testing_support::ScratchFolder;

// size copies of one byte value; Run(40000, 'z') feeds the case whose longest single-code string
// must reach 100.
Bytes Run(size_t size, uint8_t value)
{
    return Bytes(size, value);
}

// Words drawn with a fixed seed: text with repeats at many distances.
Bytes Text(size_t size, uint32_t seed)
{
    // 22 words of unequal length, from 2 to 11 bytes, picked by generator() modulo the array
    // length, so the same words recur at varied distances.
    static const char* const WORDS[] = {"the ",    "launcher ", "unpacks ", "a ",         "pack ",       "into ",
                                        "folder ", "and ",      "starts ",  "its ",       "installer. ", "Setup ",
                                        "waits ",  "until ",    "done,\n",  "then ",      "cleans ",     "up. ",
                                        "Each ",   "file ",     "is ",      "compressed "};
    // mt19937 gives the same sequence on every standard library for a given seed, so each case's
    // input, and with it the thresholds in the case table, stays fixed.
    std::mt19937 generator(seed);
    Bytes text;
    while (text.size() < size) {
        const char* word = WORDS[generator() % (sizeof WORDS / sizeof WORDS[0])];
        text.insert(text.end(), word, word + std::char_traits<char>::length(word));
    }
    // The loop can overshoot by up to 10 bytes, when the last word is 11 bytes long; resize trims
    // the text to exactly size.
    text.resize(size);
    return text;
}

// Random blocks repeated with small changes: matches of distinct bytes, so
// one code adds many entries.
Bytes RepeatedBlocks(size_t size, uint32_t seed)
{
    std::mt19937 generator(seed);
    // The 300-byte block starts from the same seed; each pass overwrites one random position
    // before appending, so consecutive copies differ in at most one byte.
    Bytes block = RandomBytes(300, seed);
    Bytes out;
    while (out.size() < size) {
        block[generator() % block.size()] = static_cast<uint8_t>(generator());
        out.insert(out.end(), block.begin(), block.end());
        // About one pass in eight (generator() % 8 == 0) swaps in a fresh random block, so matches
        // must also start over.
        if (generator() % 8 == 0) block = RandomBytes(300, static_cast<uint32_t>(generator()));
    }
    out.resize(size);
    return out;
}

Bytes EveryByteValue()
{
    Bytes bytes;
    // Each odd stride is coprime to 256, so i * stride & 0xFF runs through all 256 values once;
    // for example, stride 3 and i 86 give 258 & 0xFF = 2. The 128 strides make 32768 bytes.
    for (int stride = 1; stride < 256; stride += 2) {
        for (int i = 0; i < 256; ++i) bytes.push_back(static_cast<uint8_t>((i * stride) & 0xFF));
    }
    return bytes;
}

Bytes OwnProgram()
{
    // The test program's own file; its size and content depend on the build.
    return testing_support::ReadBytes(testing_support::SelfPath());
}

// What a round trip must have reached besides giving the input back.
struct Phases {
    int maxLengthAtLeast;  // longest string of one code
    bool fillsDictionary;  // entryCount reached 4096
    int reusesAtLeast;     // codes whose step reused an entry
};

// One row of the parameter table; make builds the input only when that case runs.
struct RoundTripCase {
    const char* name;
    std::function<Bytes()> make;
    Phases phases;
    bool checkGreedy;  // compare every code with the longest nameable match
};

std::vector<RoundTripCase> RoundTripCases()
{
    // Rows are name, generator, {maxLengthAtLeast, fillsDictionary, reusesAtLeast} and
    // checkGreedy; for example, the 40000-byte 'z' run must reach length 100 without filling the
    // dictionary, and the 1 MiB zero run skips the greedy check.
    return {
        {"empty", [] { return Bytes(); }, {0, false, 0}, true},
        {"one_byte", [] { return Bytes{0x41}; }, {1, false, 0}, true},
        {"run_of_one_byte_reaches_100", [] { return Run(40000, 'z'); }, {100, false, 0}, true},
        {"run_of_zero_bytes_long", [] { return Run(1 << 20, 0); }, {100, false, 0}, false},
        {"every_byte_value_as_literals_fills", EveryByteValue, {1, true, 1000}, true},
        {"text", [] { return Text(300000, 11u); }, {10, true, 10000}, true},
        {"random_bytes", [] { return RandomBytes(400000, 12345u); }, {2, true, 100000}, true},
        {"repeated_blocks", [] { return RepeatedBlocks(600000, 777u); }, {10, true, 100000}, true},
        {"own_program", OwnProgram, {50, true, 100000}, false},
    };
}

// 2u << 20 is 2097152 bytes. Larger inputs skip the best parse in the round trip, and
// EachSlowerParseIsSmaller takes half of it, 1048576 bytes, as its head.
const size_t BEST_INPUT_LIMIT = 2u << 20;

const char* ParseName(ParseMode mode)
{
    // Any mode other than greedy or look-ahead prints as "best".
    return mode == PARSE_GREEDY ? "greedy" : mode == PARSE_LOOKAHEAD ? "look-ahead" : "best";
}

// gtest finds this overload when it prints a parameter, so failure messages name the case instead
// of dumping the struct's bytes.
void PrintTo(const RoundTripCase& c, std::ostream* out)
{
    *out << c.name;
}

class RoundTripTest : public ::testing::TestWithParam<RoundTripCase> {};

TEST_P(RoundTripTest, DecoderGivesBackTheInput)
{
    const RoundTripCase& c = GetParam();
    ScratchFolder scratch("roundtrip");
    // Built once and shared by all three parses.
    const Bytes input = c.make();
    // Every parse writes what the decoder reads; greedy is also checked code
    // by code against the longest nameable match.
    for (const ParseMode mode : {PARSE_GREEDY, PARSE_LOOKAHEAD, PARSE_BEST}) {
        // The best parse is eight look-ahead parses: the smaller inputs do
        // (its own tests take the first megabyte of the program).
        if (mode == PARSE_BEST && input.size() > BEST_INPUT_LIMIT) continue;
        // Only the greedy parse is held to the longest nameable match; the other parses are
        // decoded and counted only.
        const bool checkGreedy = c.checkGreedy && mode == PARSE_GREEDY;
        printf("round trip %s, %s parse (seeds fixed in the case table)\n", c.name, ParseName(mode));
        SCOPED_TRACE(ParseName(mode));
        const Bytes compressed = CompressBytes(scratch, input, mode);
        // The first four bytes are the length field read next; the empty input's known vector is
        // exactly those four bytes.
        ASSERT_GE(compressed.size(), 4u);
        // A little-endian 32-bit length; "06 00 00 00" gives 6 for "ababba".
        const uint32_t field = static_cast<uint32_t>(compressed[0]) | (static_cast<uint32_t>(compressed[1]) << 8) |
                               (static_cast<uint32_t>(compressed[2]) << 16) |
                               (static_cast<uint32_t>(compressed[3]) << 24);
        EXPECT_EQ(field, input.size());

        const codec_testing::DecodeOutcome decoded = DecodeBytes(scratch, compressed);
        // A result of 1 is success; otherwise the failure kind and output offset are printed.
        ASSERT_EQ(decoded.result, 1) << "failure kind " << decoded.failure.kind << " at "
                                     << decoded.failure.outputOffset;
        ASSERT_EQ(decoded.output.size(), input.size());
        EXPECT_TRUE(decoded.output == input) << "decoded bytes differ";
        // Inspects the dictionary that the decode just left in the global decoderState.
        EXPECT_EQ(codec_testing::CheckDictionary(&decoderState.codec.dictionary), "");

        // The input is passed only when greedy is checked, so longestNameable is relied on only
        // then.
        const std::vector<TracedCode> trace =
            codec_testing::TraceDecode(compressed, scratch, checkGreedy ? &input : nullptr);
        int maxLength = 0;
        int reuses = 0;
        bool full = false;
        uint64_t produced = 0;
        for (const TracedCode& t : trace) {
            maxLength = std::max(maxLength, t.length);
            reuses += t.reusedEntry ? 1 : 0;
            // Sticky: true once any traced step saw entryCount equal to DICTIONARY_SIZE.
            full = full || t.entryCount == DICTIONARY_SIZE;
            // The code minus LITERAL_COUNT must fit in codeWidth bits; a width of 9 allows values
            // below 512.
            EXPECT_LT(t.code - LITERAL_COUNT, 1 << t.codeWidth) << "code wider than its width";
            if (checkGreedy) {
                ASSERT_EQ(t.length, t.longestNameable) << "not the longest nameable match at " << t.produced;
            }
            // The byte total is summed in 64 bits and compared with the input size after the loop.
            produced += static_cast<uint64_t>(t.length);
        }
        EXPECT_EQ(produced, input.size()) << "the last code must end exactly at the input's end";
        EXPECT_GE(maxLength, c.phases.maxLengthAtLeast);
        // The upper bound holds for every case, whatever its lower bound.
        EXPECT_LE(maxLength, MAX_STRING_LENGTH);
        EXPECT_EQ(full, c.phases.fillsDictionary);
        EXPECT_GE(reuses, c.phases.reusesAtLeast);
        printf("  %zu codes, %zu bytes, longest %d, full %d, codes that reused entries %d\n", trace.size(),
               compressed.size(), maxLength, full ? 1 : 0, reuses);
    }
}

// CaseName turns each row into the test's name.
INSTANTIATE_TEST_SUITE_P(Inputs, RoundTripTest, ::testing::ValuesIn(RoundTripCases()),
                         codec_testing::CaseName<RoundTripCase>);

struct SmallerCase {
    const char* name;
    std::function<Bytes()> make;
};

// Each slower parse is smaller: the look-ahead parse than greedy, and the
// best parse, which tries the default's prices on every block among others
// and keeps the cheapest coding of each, than the look-ahead parse (on the
// first megabyte: it is eight look-ahead parses). It gains most on text,
// where the default's growth bonus costs most.
TEST(Parses, EachSlowerParseIsSmaller)
{
    const SmallerCase cases[] = {
        {"text", [] { return Text(300000, 11u); }},
        {"repeated_blocks", [] { return RepeatedBlocks(600000, 777u); }},
        {"own_program", OwnProgram},
    };
    ScratchFolder scratch("roundtrip");
    for (const SmallerCase& c : cases) {
        const Bytes input = c.make();
        // The whole input is compressed with both parses for the 5% check.
        const size_t greedy = CompressBytes(scratch, input, PARSE_GREEDY).size();
        const size_t lookAhead = CompressBytes(scratch, input, PARSE_LOOKAHEAD).size();
        printf("%s: greedy %zu bytes, look-ahead %zu bytes (%.2f%% smaller)\n", c.name, greedy, lookAhead,
               100.0 - 100.0 * static_cast<double>(lookAhead) / static_cast<double>(greedy));
        // The planned parse's aim: at least 5% smaller than greedy.
        EXPECT_LT(lookAhead, greedy) << c.name;
        // An integer form of "at least 5% smaller": greedy 100000 allows look-ahead at most 95000.
        EXPECT_LE(lookAhead * 100, greedy * 95) << c.name;

        // The head is the first min(size, 1048576) bytes, which bounds the cost of the best parse.
        const Bytes head(input.begin(),
                         input.begin() + static_cast<long>(std::min(input.size(), BEST_INPUT_LIMIT / 2)));
        // When the input is no longer than the head, the look-ahead size above is reused instead
        // of compressing again.
        const size_t headLookAhead =
            head.size() == input.size() ? lookAhead : CompressBytes(scratch, head, PARSE_LOOKAHEAD).size();
        const size_t best = CompressBytes(scratch, head, PARSE_BEST).size();
        printf("%s, first %zu bytes: look-ahead %zu bytes, best %zu bytes (%.2f%% smaller)\n", c.name, head.size(),
               headLookAhead, best, 100.0 - 100.0 * static_cast<double>(best) / static_cast<double>(headLookAhead));
        EXPECT_LT(best, headLookAhead) << c.name;
    }
}

TEST(EncoderOutput, WritesTheKnownVectorsBitForBit)
{
    ScratchFolder scratch("roundtrip");
    // The first four bytes are the little-endian lengths 0, 1 and 6; every following byte must
    // match exactly, so any change in how codes are chosen or packed shows here.
    EXPECT_EQ(CompressBytes(scratch, Bytes()), codec_testing::Hex("00 00 00 00"));
    EXPECT_EQ(CompressBytes(scratch, testing_support::TextBytes("A")), codec_testing::Hex("01 00 00 00 20 80"));
    EXPECT_EQ(CompressBytes(scratch, testing_support::TextBytes("ababba")), codec_testing::Hex("06 00 00 00 30 98 AA"));
}

TEST(CompressStream, WritesAtTheDestinationPositionAndReportsItsSize)
{
    ScratchFolder scratch("roundtrip");
    const Bytes input = Text(50000, 5u);
    testing_support::WriteBytes(scratch / "in.bin", input);
    FILE* source = fopen((scratch / "in.bin").c_str(), "rb");
    // "w+b" lets the same stream be read back by DecompressStream after seeking.
    FILE* destination = fopen((scratch / "out.qz").c_str(), "w+b");
    ASSERT_NE(source, nullptr);
    ASSERT_NE(destination, nullptr);
    // Both streams mid-way: the rest of the source, after what destination holds.
    ASSERT_EQ(fseek(source, 1000, SEEK_SET), 0);
    // Six bytes already in the destination, so the compressed data must start at offset 6.
    ASSERT_EQ(fwrite("HEADER", 1, 6, destination), 6u);
    uint64_t stored = 0;
    ASSERT_EQ(CompressStream(source, destination, &stored), 1);
    // The stream is left just past the compressed data, whose size came back in stored.
    EXPECT_EQ(ftell(destination), static_cast<long>(6 + stored));
    // Written after the stream; the final file size of 6 + stored + 4 shows that nothing past
    // stored was written.
    ASSERT_EQ(fwrite("TAIL", 1, 4, destination), 4u);
    ASSERT_EQ(fseek(destination, 6, SEEK_SET), 0);
    FILE* decoded = fopen((scratch / "decoded.bin").c_str(), "wb");
    ASSERT_NE(decoded, nullptr);
    EXPECT_EQ(DecompressStream(destination, decoded), 1);
    // Decompression must stop at the end of the stream and not read into TAIL.
    EXPECT_EQ(ftell(destination), static_cast<long>(6 + stored));
    fclose(decoded);
    fclose(source);
    fclose(destination);
    EXPECT_EQ(testing_support::ReadBytes(scratch / "decoded.bin"), Bytes(input.begin() + 1000, input.end()));
    EXPECT_EQ(testing_support::ReadBytes(scratch / "out.qz").size(), 6 + stored + 4);
}

// With the size known up front the length field goes first and nothing is
// sought: the same bytes reach a pipe. A source that gives other than its
// size is refused.
TEST(CompressStreamOfSize, WritesTheSameBytesIntoAPipeAndRefusesAnotherSize)
{
    ScratchFolder scratch("roundtrip");
    const Bytes input = Text(20000, 9u);
    testing_support::WriteBytes(scratch / "in.bin", input);
    const Bytes expected = CompressBytes(scratch, input);
    // Nothing reads the pipe until writing ends, so the whole output must fit in its buffer.
    ASSERT_LT(expected.size(), 60000u) << "more than a pipe holds without a reader";

    int ends[2];
#ifdef _WIN32
    // _O_BINARY keeps Windows from translating newlines; the buffer is 1 << 16 = 65536 bytes.
    ASSERT_EQ(_pipe(ends, 1 << 16, _O_BINARY), 0);
#else
    ASSERT_EQ(pipe(ends), 0);
#endif
    FILE* source = fopen((scratch / "in.bin").c_str(), "rb");
    FILE* writing = fdopen(ends[1], "wb");
    ASSERT_NE(source, nullptr);
    ASSERT_NE(writing, nullptr);
    // DeleteEncoder runs even when an ASSERT returns early.
    std::unique_ptr<Encoder, void (*)(Encoder*)> encoder(NewEncoder(), DeleteEncoder);
    uint64_t stored = 0;
    EXPECT_EQ(CompressStreamOfSize(encoder.get(), source, input.size(), writing, &stored, PARSE_LOOKAHEAD), 1);
    // Closing flushes the buffered bytes and closes the write end, so fread below stops at end of
    // file.
    fclose(writing);
    fclose(source);
    FILE* reading = fdopen(ends[0], "rb");
    ASSERT_NE(reading, nullptr);
    // The buffer is 16 bytes larger than expected, so extra output shows as a size mismatch
    // instead of being cut off.
    Bytes piped(expected.size() + 16);
    piped.resize(fread(piped.data(), 1, piped.size(), reading));
    fclose(reading);
    EXPECT_EQ(stored, expected.size());
    EXPECT_TRUE(piped == expected) << "the bytes through the pipe differ";

    // One short, one long and zero: each is refused as COMPRESS_SIZE_CHANGED, and a null stored
    // pointer is accepted.
    for (const uint64_t said : {uint64_t(input.size() - 1), uint64_t(input.size() + 1), uint64_t(0)}) {
        SCOPED_TRACE("size said " + std::to_string(said));
        source = fopen((scratch / "in.bin").c_str(), "rb");
        FILE* destination = fopen((scratch / "out.qz").c_str(), "wb");
        ASSERT_NE(destination, nullptr);
        EXPECT_EQ(CompressStreamOfSize(encoder.get(), source, said, destination, nullptr, PARSE_GREEDY), 0);
        // The same encoder is reused; failure holds the kind from its latest call.
        EXPECT_EQ(encoder->failure.kind, COMPRESS_SIZE_CHANGED);
        fclose(destination);
        fclose(source);
    }
    source = fopen((scratch / "in.bin").c_str(), "rb");
    FILE* destination = fopen((scratch / "out.qz").c_str(), "wb");
    // One past MAX_UNCOMPRESSED_SIZE reports COMPRESS_TOO_LARGE, not a size change.
    EXPECT_EQ(
        CompressStreamOfSize(encoder.get(), source, MAX_UNCOMPRESSED_SIZE + 1, destination, nullptr, PARSE_GREEDY), 0);
    EXPECT_EQ(encoder->failure.kind, COMPRESS_TOO_LARGE);
    fclose(destination);
    fclose(source);
}

TEST(CompressFile, FailuresLeaveNoDestination)
{
    ScratchFolder scratch("roundtrip");
    // A missing source fails before any destination file is created.
    EXPECT_EQ(CompressFile((scratch / "absent.bin").c_str(), (scratch / "out.qz").c_str()), 0);
    EXPECT_EQ(lastCompressFailure.kind, COMPRESS_SOURCE_NOT_OPENED);
    EXPECT_FALSE(testing_support::Exists(scratch / "out.qz"));

    testing_support::WriteBytes(scratch / "in.bin", Bytes{1, 2, 3});
    // The destination's folder does not exist.
    EXPECT_EQ(CompressFile((scratch / "in.bin").c_str(), (scratch / "missing/out.qz").c_str()), 0);
    EXPECT_EQ(lastCompressFailure.kind, COMPRESS_DESTINATION_NOT_CREATED);
    // On Windows, remove fails on a file that is still open, so a handle CompressFile kept would
    // show here.
    EXPECT_EQ(remove((scratch / "in.bin").c_str()), 0) << "source left open";
}

}  // namespace
