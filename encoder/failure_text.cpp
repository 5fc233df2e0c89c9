// The encoder's failure record as one line of text (FormatCompressFailure), for
// qdxpack's messages.
#include <cinttypes>
#include <cstring>

#include "encoder/encoder.h"

// Formats a CompressFailure into buffer as one line of text chosen by its kind. The text adds
// strerror's text for systemError where the kind uses it, and the byte count inputBytes for read,
// out-of-step and size-changed failures. Returns 1 only when the whole text and its terminator fit
// within size, else 0; a null buffer or zero size gives 0 at once.
int FormatCompressFailure(const CompressFailure* failure, char* buffer, size_t size)
{
    if (buffer == nullptr || size == 0) return 0;
    // A systemError of 0 leaves reason null, so messages fall back to "unknown error" or drop
    // their ": " suffix.
    const char* reason = failure->systemError != 0 ? strerror(failure->systemError) : nullptr;
    int written = 0;
    switch (failure->kind) {
    case COMPRESS_NO_FAILURE: written = snprintf(buffer, size, "no failure"); break;
    case COMPRESS_SOURCE_NOT_OPENED:
        written = snprintf(buffer, size, "cannot open: %s", reason != nullptr ? reason : "unknown error");
        break;
    case COMPRESS_DESTINATION_NOT_CREATED:
        written = snprintf(buffer, size, "cannot create: %s", reason != nullptr ? reason : "unknown error");
        break;
    case COMPRESS_READ_FAILED:
        written = snprintf(buffer, size, "read failed after %" PRIu64 " bytes%s%s", failure->inputBytes,
                           reason != nullptr ? ": " : "", reason != nullptr ? reason : "");
        break;
    case COMPRESS_TOO_LARGE:
        written = snprintf(buffer, size, "too large: the compressed format holds at most %" PRIu64 " bytes",
                           MAX_UNCOMPRESSED_SIZE);
        break;
    case COMPRESS_WRITE_FAILED:
        written =
            snprintf(buffer, size, "write failed%s%s", reason != nullptr ? ": " : "", reason != nullptr ? reason : "");
        break;
    case COMPRESS_OUT_OF_STEP:
        written =
            snprintf(buffer, size, "internal error: encoder out of step with the decoder at input offset %" PRIu64,
                     failure->inputBytes);
        break;
    case COMPRESS_SIZE_CHANGED:
        written = snprintf(buffer, size, "changed while it was read: %" PRIu64 " bytes where its size said otherwise",
                           failure->inputBytes);
        break;
    case COMPRESS_OUT_OF_MEMORY: written = snprintf(buffer, size, "out of memory for the encoder's tables"); break;
    }
    // snprintf returns the full length it wanted: with size 10 and a 12-character text, written is
    // 12, so 0 comes back though a cut 9-character text sits in buffer; a negative return also
    // gives 0.
    return written >= 0 && static_cast<size_t>(written) < size;
}
