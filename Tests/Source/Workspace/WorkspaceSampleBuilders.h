#pragma once
// Samples without data for tests that fill a workspace by hand: a name, a
// header with the keywords the test chooses and no events, and, once added,
// a node in the outline and a number in All Samples, as a sample read from a
// file has.
#include "Source/Data/FCSAndRelated/FFCSHeader.h"
#include "Source/Data/Sample/FSample.h"
#include "Source/Documents/Workspace/FWorkspace.h"

#include <string>
#include <utility>
#include <vector>

class GParameter;

namespace wssample {

// Header keywords in the order they are set.
using HeaderKeywords = std::vector<std::pair<std::string, std::string>>;

enum BareSampleOption : unsigned {
    kBareSamplePlain = 0,
    kBareSampleFileName = 1u << 0,       // "$FIL" holds the sample's name
    kBareSampleListKeywords = 1u << 1,   // the keywords also enter the workspace's keyword list
};

inline SString BareSampleText(const char* text) { return SString(text); }
inline SString BareSampleText(const std::string& text) { return SString(text.c_str()); }

// A sample of the workspace with a header ("$TOT" 0, then the keywords),
// not yet numbered nor in the outline: the caller owns it. SampleT lets a
// test override what it watches.
template <class SampleT = FSample, class Keywords = HeaderKeywords>
SampleT* NewBareSample(FWorkspace& ws, const char* name, const Keywords& keywords = {},
                       unsigned options = kBareSamplePlain)
{
    auto* s = new SampleT(&ws);
    s->GetInfo().name.Assign(name);
    auto* header = new FFCSHeader;
    if (options & kBareSampleFileName) header->SetKeywordValue(SString("$FIL"), SString(name));
    header->SetKeywordValue(SString("$TOT"), SString("0"));
    for (const auto& [key, value] : keywords) {
        header->SetKeywordValue(BareSampleText(key), BareSampleText(value));
        if (options & kBareSampleListKeywords) ws.AddKeyword(BareSampleText(key), BareSampleText(value));
    }
    s->SetFCSHeader(header);
    return s;
}

// What AddBareSample does once the sample is made (kept out of line so that
// includers need not see the node and the sample manager).
void AdoptBareSample(FWorkspace& ws, FSample* sample, const char* name);

// The same sample made live: its node (which owns it from now on) in the
// outline, its number in All Samples.
template <class SampleT = FSample, class Keywords = HeaderKeywords>
SampleT* AddBareSample(FWorkspace& ws, const char* name, const Keywords& keywords = {},
                       unsigned options = kBareSamplePlain)
{
    SampleT* s = NewBareSample<SampleT, Keywords>(ws, name, keywords, options);
    AdoptBareSample(ws, s, name);
    return s;
}

// A 16-bit channel of range 1024 and gain 1 for the sample, not yet added
// to it: the four the gated test workspaces use are "FSC-H", "SSC-H",
// "FL1-H", "FL2-H".
GParameter* NewChannel(FSample* sample, const char* name);

}  // namespace wssample
