#pragma once
// Reads a data file into a sample as a load leaves it: its keywords (a copy
// the sample owns), its parameters with their events, its event count. The
// reader's result; on failure the sample is left as it was.
#include "Source/Data/FCSAndRelated/FCSFileStream.h"
#include "Source/Data/FCSAndRelated/FFCSHeader.h"
#include "Source/Data/Sample/FSample.h"
#include "Source/Data/Parameters/GParameter.h"
#include "Source/Documents/Workspace/FWorkspace.h"

#include <algorithm>
#include <fstream>
#include <iterator>
#include <map>
#include <string>
#include <vector>

namespace sampletest {

inline SInt16 ReadIntoSample(FSample* sample, const std::string& path)
{
    FSSpec spec;
    FSPathMakeFSSpec(path, &spec);
    FCSFileStream s(spec, sample);
    s.Open();
    const SInt16 result = s.Parse(true, 0, false);
    if (result != 0) return result;
    auto* header = new FFCSHeader;
    FFCSHeader* read = s.GetFCSHeader(false);
    for (SInt32 i = 1; i <= SInt32(read->GetCount()); ++i) {
        SString k, v;
        read->GetKeywordValueByIndex(i, k, v);
        header->SetKeywordValue(k, v);
    }
    sample->SetFCSHeader(header);
    TSArray<GParameter*> parms;
    s.GetParms(parms);
    for (SInt32 i = 0; i < parms.GetCount(); ++i) {
        parms[i]->SetSample(sample);
        sample->AddParameter(parms[i], false);
    }
    sample->SetNRows(s.GetNEvents());
    return 0;
}

// What the reader makes of a written file: result, version bytes, events,
// parameter names, channels and keywords.
struct ReadBack {
    SInt16 result = -1;
    std::string version;
    SInt32 events = 0;
    SInt32 parms = 0;
    std::vector<std::vector<UInt16>> channels;
    std::vector<std::string> names;
    std::map<std::string, std::string> keywords;
};

inline ReadBack ReadBackFile(const std::string& path)
{
    auto text = [](const SString& s) { return std::string(s.Data(), static_cast<size_t>(s.Length())); };
    ReadBack r;
    FSSpec spec;
    FSPathMakeFSSpec(path, &spec);
    FWorkspace ws;
    FSample plain(&ws);
    FCSFileStream s(spec, &plain);
    s.Open();
    r.result = s.Parse(true, 0, false);
    std::ifstream in(path, std::ios::binary);
    char version[6] = {};
    in.read(version, sizeof version);
    r.version.assign(version, static_cast<size_t>(in.gcount()));
    if (r.result != 0) return r;
    r.events = s.GetNEvents();
    r.parms = s.GetNParms();
    for (SInt32 k = 0; k < r.parms; ++k) {
        GParameter* p = s.GetParm(k);
        r.names.push_back(text(p->Name()));
        r.channels.emplace_back(p->GetDataPtr(), p->GetDataPtr() + r.events);
    }
    FFCSHeader* h = s.GetFCSHeader(false);
    for (SInt32 i = 1; i <= SInt32(h->GetCount()); ++i) {
        SString k, v;
        h->GetKeywordValueByIndex(i, k, v);
        r.keywords[text(k)] = text(v);
    }
    return r;
}

}  // namespace sampletest
