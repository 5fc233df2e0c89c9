// Any bytes as Pack.qdx, read from a stream: the launcher's reader must end
// without a crash, leave no staging folder, write nothing outside the install
// folder, and unpack only names the reader accepts.
#include <stddef.h>
#include <stdint.h>

#include "fuzz_scratch.h"
#include "pack/pack_names.h"
#include "pack/pack_reader.h"
#include "pack_fuzz_root.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    using namespace fuzz_support;
    const PackFuzzRoot& root = PackRoot();
    PreparePackRun();

    const ExtractOutcome outcome = ExtractOpenPack(OpenInputStream(data, size), PACK_NAME, root.install.c_str());
    if (outcome < EXTRACT_COMPLETE || outcome > EXTRACT_FILE_ERROR) Fail("ExtractOpenPack gave no outcome it knows");
    const std::vector<TreeEntry> unpacked = ListTree(root.install);
    if ((outcome == EXTRACT_PACK_MISSING || outcome == EXTRACT_PACK_UNREADABLE) && !unpacked.empty()) {
        Fail("an unreadable pack unpacked something");
    }
    CheckNothingOutside();

    // Everything unpacked carries a name the reader accepts.
    for (const TreeEntry& entry : unpacked) {
        std::string stored = "\\" + entry.relative;
        for (char& c : stored) {
            if (c == '/') c = '\\';
        }
        if (PackNameProblem(stored.c_str()) != nullptr) Fail("a name the reader refuses was unpacked");
    }
    return 0;
}
