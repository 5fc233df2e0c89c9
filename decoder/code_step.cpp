// The step of one code that decoder and encoder share: the start state, the
// read-out of a code's string with its recency moves, and the whole step with
// AddExtensions, into slots or straight into bytes.
#include "decoder/code_step.h"

#include "decoder/code_step_inline.h"
#include "decoder/dictionary.h"

void ResetCodeStep(CodeStep* step)
{
    step->codeWidth = 1;
    step->widthThreshold = 2;
    step->prevCode = NO_ENTRY;
    step->prevLen = 0;
}

void ResetCodec(CodecState* codec, bool keepChildNumbers)
{
    codec->dictionary.keepChildNumbers = keepChildNumbers;
    ResetDictionary(&codec->dictionary);
    ResetCodeStep(&codec->step);
}

int32_t ReadOutString(Dictionary* d, int32_t code, int32_t* stringBuffer)
{
    int32_t length = 0;
    int32_t node = code;
    // The tree keeps every path within MAX_STRING_LENGTH entries; the bound
    // only makes the buffer writes provably stay inside it.
    while (node != NO_ENTRY && length < MAX_STRING_LENGTH) {
        if (node >= LITERAL_COUNT) MoveToMostRecent(d, node);
        length += 1;
        stringBuffer[MAX_STRING_LENGTH - length] = d->byteValue[node];
        node = d->parent[node];
    }
    return length;
}

int32_t TakeCodeInto(Dictionary* d, CodeStep* step, int32_t code, uint8_t* out)
{
    return d->childNumbersKept ? TakeCodeStep<true>(d, step, code, out) : TakeCodeStep<false>(d, step, code, out);
}

int32_t TakeCode(Dictionary* d, CodeStep* step, int32_t code, int32_t* stringBuffer)
{
    uint8_t bytes[MAX_STRING_LENGTH];
    const int32_t length = TakeCodeInto(d, step, code, bytes);
    for (int32_t i = 0; i < length; ++i) {
        stringBuffer[MAX_STRING_LENGTH - length + i] = bytes[i];
    }
    return length;
}
