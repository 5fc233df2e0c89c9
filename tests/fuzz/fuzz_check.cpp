// Any bytes as a pack for `qdxpack check`, read from a stream: it must end
// with 0 or 1, never crash, and a pack it calls sound must unpack completely
// with the launcher's reader, which reports a row exactly when the unpack is
// incomplete. Bytes that form a single setup.exe are a pack where it carries
// one, and are unpacked from there. What check prints about the pack goes to
// stderr like any other run's.
#include <stddef.h>
#include <stdint.h>
#include <stdio.h>

#include <string>

#include "fuzz_scratch.h"
#include "pack/pack_reader.h"
#include "pack_fuzz_root.h"
#include "qdxpack/commands/commands.h"
#include "qdxpack/commands/pack_tool.h"

namespace {

void CountProblem(void* context, const char*, const char*)
{
    ++*static_cast<int*>(context);
}

void CountDecodeFailure(void* context, const char*, const DecodeFailure*)
{
    ++*static_cast<int*>(context);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    using namespace fuzz_support;
    const PackFuzzRoot& root = PackRoot();
    PreparePackRun();

    const int code = CheckOpenPack(OpenInputStream(data, size), PACK_NAME);
    if (code != EXIT_SUCCEEDED && code != EXIT_FAILED) Fail("check gave an exit code other than 0 or 1");

    // Where check found the pack: all the bytes, or the part a setup.exe carries.
    PackPlace place = WHOLE_FILE;
    FILE* stream = OpenInputStream(data, size);
    const bool placed = PlaceOfPack(stream, &place) == nullptr;
    if (!placed && code == EXIT_SUCCEEDED) Fail("check called a file sound whose pack it cannot place");
    int problems = 0;
    ExtractReport report = {CountProblem, CountDecodeFailure, &problems, nullptr};
    const ExtractOutcome outcome = ExtractOpenPack(stream, PACK_NAME, root.install.c_str(), &report, 0, place);
    CheckNothingOutside();
    if (code == EXIT_SUCCEEDED && outcome != EXTRACT_COMPLETE) {
        Fail("check called a pack sound that does not unpack completely");
    }
    // One definition of complete: the outcome says so exactly when no row was reported.
    if ((outcome == EXTRACT_COMPLETE) != (problems == 0)) Fail("the outcome and the rows reported disagree");
    return 0;
}
