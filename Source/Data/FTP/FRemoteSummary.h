#pragma once
// Summaries of remote data files: for each file only its FCS header and
// TEXT segment are fetched, and the segments with the files' addresses are
// written as one summary file into the cache folder, from which the
// workspace makes its samples.
#include "Platform/Toolbox/Files.h"
#include "SClass/Strings/SString.h"
#include "SClass/Strings/SStringArray.h"

#include <cstdint>
#include <functional>
#include <string>

// The first limit bytes of a file into out: 0, or the transfer's code.
using RemoteHeadFetch = std::function<long(SString& url, SString& out, long limit)>;

// The second download of a header never asks for more than this.
constexpr uint64_t kMaxRemoteTextBytes = 16u * 1024u * 1024u;
// Files of known size up to this many bytes are not examined.
constexpr uint64_t kSmallestExaminedSize = 1023;
constexpr SInt16 kExaminingRemoteFilesTitle = 78;
constexpr SInt16 kSummaryNotWrittenNotice = 178;

// The summary text of (URL, size in bytes) pairs, size "-1" when unknown:
// "SUMMARY_FILE 1", then an address line and a TEXT line per FCS file
// accepted, every line ended by CR. A cancel keeps what was examined.
std::string BuildRemoteSummary(SStringArray& pairs, const RemoteHeadFetch& fetch);
// Writes the text as the summary file called name in the cache folder
// (outSpec names it); notification 178 and its code when that fails.
OSErr WriteRemoteSummary(const std::string& text, const SString& name, FSSpec& outSpec);
