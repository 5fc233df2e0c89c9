// Any bytes through the encoder and back, by streams: the decoder must give
// exactly the input, and the compressed bytes must say its length. The first
// byte chooses the parse (modulo 3: 0 plans ahead, as create does by
// default; 1 is --fast's greedy parse; 2 is --best), the rest is the input,
// so that the fuzzer can try the same bytes under each.
#include <stddef.h>
#include <stdint.h>
#include <stdio.h>

#include <string>

#include "decoder/decoder.h"
#include "encoder/encoder.h"
#include "fuzz_scratch.h"
#include "unit/decoder/dictionary_check.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    using namespace fuzz_support;
    if (size == 0) return 0;
    const ParseMode modes[] = {PARSE_LOOKAHEAD, PARSE_GREEDY, PARSE_BEST};
    const ParseMode mode = modes[data[0] % 3];
    ++data;
    --size;
    FILE* plain = OpenInputStream(data, size);
    OutputStream packed;
    uint64_t stored = 0;
    // An encoder of its own, as each of create's workers has.
    static Encoder* encoder = NewEncoder();
    if (CompressStreamWith(encoder, plain, packed.stream(), &stored, mode) != 1) Fail("CompressStream failed");
    fclose(plain);
    if (!codec_testing::CheckDictionary(&encoder->lastState->dictionary).empty()) {
        Fail("encoder left an inconsistent dictionary");
    }
    const std::string compressed = packed.Close();
    if (compressed.size() < 4) Fail("compressed bytes lack their length field");
    const uint32_t field = static_cast<uint32_t>(static_cast<uint8_t>(compressed[0])) |
                           (static_cast<uint32_t>(static_cast<uint8_t>(compressed[1])) << 8) |
                           (static_cast<uint32_t>(static_cast<uint8_t>(compressed[2])) << 16) |
                           (static_cast<uint32_t>(static_cast<uint8_t>(compressed[3])) << 24);
    if (field != size) Fail("length field differs from the input size");

    FILE* in = OpenInputStream(reinterpret_cast<const uint8_t*>(compressed.data()), compressed.size());
    OutputStream decoded;
    if (DecompressStream(in, decoded.stream()) != 1) Fail("decoder rejected the encoder's output");
    fclose(in);
    const std::string output = decoded.Close();
    if (output.size() != size ||
        (size > 0 && output.compare(0, size, reinterpret_cast<const char*>(data), size) != 0)) {
        Fail("round trip changed the bytes");
    }
    return 0;
}
