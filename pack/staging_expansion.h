#pragma once
// The second stage of an unpack: the staging folder expanded into the install
// folder.
#include "pack/pack_reader.h"

// Walks sourceFolder depth first, re-creates each of its folders below
// destinationFolder (an existing folder) and decompresses each of its files
// into the same relative path there. The source is only read. A file that
// does not decode to exactly its length field leaves no destination file,
// and the walk goes on. Links found in the source are not followed.
// Returns EXTRACT_COMPLETE when every folder and file was made, otherwise
// the first cause met; each failure also goes to report when given.
ExtractOutcome ExpandStagingTree(const char* sourceFolder, const char* destinationFolder,
                                 const ExtractReport* report = nullptr);
