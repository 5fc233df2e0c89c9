// Any bytes as a compressed file, read through a stream: the decoder must end
// without touching memory outside its tables; a 0 must record why, a 1 must
// come with at least the promised length and less than one string more; and
// the dictionary must stay consistent either way.
#include <stddef.h>
#include <stdint.h>
#include <stdio.h>

#include <string>

#include "decoder/decoder.h"
#include "fuzz_scratch.h"
#include "unit/decoder/dictionary_check.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    using namespace fuzz_support;
    FILE* in = OpenInputStream(data, size);
    OutputStream out;
    const int result = DecompressStream(in, out.stream());
    fclose(in);
    const std::string output = out.Close();
    if (result == 0) {
        if (lastDecodeFailure.kind == DECODE_NO_FAILURE) Fail("0 without a recorded failure");
    } else {
        if (result != 1 || size < 4) Fail("DecompressStream returned neither 0 nor 1 for a whole length field");
        const uint32_t promised = static_cast<uint32_t>(data[0]) | (static_cast<uint32_t>(data[1]) << 8) |
                                  (static_cast<uint32_t>(data[2]) << 16) | (static_cast<uint32_t>(data[3]) << 24);
        if (output.size() < promised) Fail("fewer bytes than the length field");
        if (output.size() >= static_cast<uint64_t>(promised) + MAX_STRING_LENGTH) {
            Fail("more than one string past the length");
        }
        if (output.size() != decoderState.produced) Fail("the count of bytes produced differs from the output");
    }
    // Decoding starts, and so resets the dictionary, only after a whole length field.
    if (size >= 4) {
        const std::string problem = codec_testing::CheckDictionary(&decoderState.codec.dictionary);
        if (!problem.empty()) Fail(problem.c_str());
    }
    return 0;
}
