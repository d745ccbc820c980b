/*
 * Builds one workspace in memory, reads record offsets back from its writer's log and makes
 * damaged copies of the bytes. Build fills the workspace using AddSample and AddStat, the test
 * writes it to a stream with logging on, RecordOffsets turns that log into a sorted set, and
 * DamagedCopies cuts and overwrites copies at those offsets and at seeded ones. Logging has to be
 * on before the write, or there are no offsets to read. The damage depends just on the bytes,
 * offsets, seed and spread passed in, so a failing copy can be made again.
 */
#pragma once
// What the damaged-file tests share: a small but full workspace (two samples
// with polygon, rectangle and Boolean gates and statistics, a group, sort
// criteria, a realias, a stain channel, a matrix, a preference, a calibration
// table in use and a notebook entry), the offsets its writer logged records
// at, and damaged copies of its bytes.
#include "Platform/Toolbox/MacMemory.h"
#include "Source/Data/FCSAndRelated/FFCSHeader.h"
#include "Source/Data/Gates/FBooleanGate.h"
#include "Source/Data/Gates/FGateMgr.h"
#include "Source/Analysis/Groups/FGroup.h"
#include "Source/Analysis/Groups/FGroupMgr.h"
#include "Source/Data/Sample/FCalcDimMgr.h"
#include "Source/Data/Sample/FSample.h"
#include "Source/Data/Preferences/QyntelAppPreferences.h"
#include "Source/Data/Sample/FSampleMgr.h"
#include "Source/Data/Parameters/GParameter.h"
#include "Source/Documents/Workspace/FWorkspace.h"
#include "Source/Documents/Workspace/VavArer.h"
#include "Source/Analysis/Workspace/Nodes/FPopulationNode.h"
#include "Source/Analysis/Workspace/Nodes/FSampleNode.h"
#include "Source/Analysis/Workspace/Nodes/FStatNode.h"
#include "Source/Data/Parameters/StatisticTypes.h"
#include "Tests/SClass/FilesAndStreams/StreamTestFiles.h"
#include "Tests/Source/Workspace/WorkspaceSampleBuilders.h"
#include "Tests/Source/Workspace/WorkspaceTreeBuilders.h"

#include <gtest/gtest.h>

#include <cctype>
#include <cstring>
#include <random>
#include <set>
#include <string>
#include <vector>

namespace wsdamage {

// Every offset the writer logged a record at.
inline std::set<SInt32> RecordOffsets(const SString& log)
{
    std::set<SInt32> offsets;
    const std::string text(log.Data(), static_cast<size_t>(log.Length()));
    size_t start = 0;
    while (start < text.size()) {
        size_t end = text.find('\r', start);
        // A last line with no CR after it still counts.
        if (end == std::string::npos) end = text.size();
        // Lines that don't begin with a digit are passed over, since std::stoi throws when it
        // finds no number. It stops at the first character that is no digit, so a line "120", tab,
        // "Sample" gives 120.
        if (end > start && std::isdigit(static_cast<unsigned char>(text[start])))
            offsets.insert(std::stoi(text.substr(start, end - start)));
        start = end + 1;
    }
    return offsets;
}

// Read as signed 32-bit numbers these are the largest, -1 and the smallest.
inline constexpr UInt32 kExtremes[] = {0x7FFFFFFFu, 0xFFFFFFFFu, 0x80000000u};

// Writes v high byte first without changing the length of b. Near the end it writes just the bytes
// that fit: at size - 2, 0x7FFFFFFF leaves 7F FF.
inline void Overwrite32(Bytes& b, size_t at, UInt32 v)
{
    for (size_t i = 0; i < 4 && at + i < b.size(); ++i) b[at + i] = static_cast<unsigned char>(v >> (24 - 8 * i));
}

// One damaged copy and what was done to it.
struct Damaged {
    // The XML sweep picks copies by how this text begins ("cut" or "flip"), so new wording here
    // would drop them from it without a failure.
    std::string what;
    Bytes bytes;
};

// Cuts at the given lengths and a seeded spread of others; flipped bytes and
// extreme 4-byte values at the given offsets and a seeded spread of others.
inline std::vector<Damaged> DamagedCopies(const Bytes& whole, const std::set<SInt32>& boundaries, unsigned seed,
                                   int spread)
{
    std::vector<Damaged> out;
    std::set<SInt32> cuts;
    // Cuts fall just before, at and just inside each record. Lengths below 0 or not shorter than
    // the whole are dropped: with 1000 bytes and a record at 998, 997, 998 and 999 stay.
    for (SInt32 at : boundaries)
        for (SInt32 d : {-1, 0, 1, 2, 4})
            if (at + d >= 0 && at + d < SInt32(whole.size())) cuts.insert(at + d);
    // The standard fixes what mt19937 yields for a seed, and plain remainders keep the choices the
    // same on every platform. Adding, dropping or reordering a draw changes the copies after it.
    // The whole must not be empty, as its size is the divisor.
    std::mt19937 random(seed);
    for (int i = 0; i < spread / 4; ++i) cuts.insert(SInt32(random() % whole.size()));
    for (SInt32 cut : cuts) out.push_back({"cut at " + std::to_string(cut), Bytes(whole.begin(), whole.begin() + cut)});

    for (SInt32 at : boundaries)
        for (UInt32 v : kExtremes) {
            // At the given offsets a value is written in full or not at all; the seeded ones below
            // may run off the end.
            if (at + 4 > SInt32(whole.size())) continue;
            Bytes b = whole;
            Overwrite32(b, size_t(at), v);
            out.push_back({"value " + std::to_string(v) + " at " + std::to_string(at), std::move(b)});
        }
    for (int i = 0; i < spread; ++i) {
        const size_t at = random() % whole.size();
        Bytes b = whole;
        const unsigned kind = random() % 4;
        if (kind == 3) {
            // The mask is joined before the XOR, so the top bit always changes, along with at most
            // one lower bit: 0x41 with bit 0 becomes 0xC0. An ASCII character therefore always
            // turns into a byte above 0x7F.
            b[at] ^= static_cast<unsigned char>(1u << (random() % 8)) | 0x80u;
            out.push_back({"flip at " + std::to_string(at), std::move(b)});
        } else {
            Overwrite32(b, at, kExtremes[kind]);
            out.push_back({"value " + std::to_string(kExtremes[kind]) + " at " + std::to_string(at), std::move(b)});
        }
    }
    return out;
}

inline FSample* AddSample(FWorkspace& ws, const char* name, const char* tube, UInt16 shift)
{
    auto* sample = new FSample(&ws);
    sample->GetInfo().name.Assign(name);
    auto* header = new FFCSHeader;
    header->SetKeywordValue(SString("$TOT"), SString("6"));
    header->SetKeywordValue(SString("$CYT"), SString("Analyzer"));
    header->SetKeywordValue(SString("TUBE"), SString(tube));
    sample->SetFCSHeader(header);
    for (const char* channel : {"FSC-H", "SSC-H", "FL1-H", "FL2-H"}) {
        GParameter* p = wssample::NewChannel(sample, channel);
        p->CreateDataArray(6);
        // All four names have five characters, so the channels hold equal values: 5, 45 up to 205
        // with shift 0, and 14 up to 214 with shift 9.
        for (SInt32 i = 0; i < 6; ++i) p->SetShort(i, UInt16(40 * i + shift + std::strlen(channel)));
        sample->AddParameter(p, false);
    }
    new FSampleNode(sample, SString(name), &ws);
    ws.GetSampleMgr()->Add(sample);
    return sample;
}


inline void AddStat(FWorkspace& ws, FAnalysisNode* parent, EStatType kind, const char* parameter)
{
    parent->InsertChild(new FStatNode(SString(kQyntelStatisticStrings[kind]), parent->GetIndent() + 1, kind,
                                      SString(parameter), SString(), 0, &ws),
                        false);
}

// Two samples with the same analysis (polygon, rectangle and Boolean
// gates, statistics), a group with a criterion, sort criteria, a
// realias, a stain channel, a matrix, a workspace preference, a
// calibration table in use and a notebook entry.
inline void Build(FWorkspace& ws)
{
    // The TUBE values differ so that the group's criterion and the sort have something to tell the
    // samples apart by.
    FSample* samples[] = {AddSample(ws, "first.fcs", "7", 0), AddSample(ws, "second.fcs", "3", 9)};
    for (FSample* sample : samples) {
        if (sample->GetGateMgr() == nullptr) sample->MakeGateMgr();
        FGateMgr* gates = sample->GetGateMgr();
        FSampleNode* root = sample->GetNode();
        const auto [lymph, cd4] = wstree::AddLymphAndCD4(root, gates);
        FBooleanGate* either = gates->MakeBooleanGate();
        SStringArray paths;
        paths.InsertItemAt(0, SString("Lymphocytes/CD4+"));
        paths.InsertItemAt(1, SString("Lymphocytes"));
        either->SetPaths(paths);
        either->SetSpecification(SString("G0 & !G1"));
        FPopulationNode* both = wstree::AddPopulation(root, root, "Odd", either);
        for (FPopulationNode* p : {lymph, cd4, both}) AddStat(ws, p, kStat_Count, "");
        AddStat(ws, lymph, kStat_Median, "FL1-H");
        AddStat(ws, cd4, kStat_FreqOfParent, "");
    }

    SString runs("Runs");
    FGroup* group = ws.CreateNewGroup(runs);
    // A failed ASSERT returns from Build alone, which must stay void for it; the calling test runs
    // on with a half-built workspace.
    ASSERT_NE(group, nullptr);
    ValCriteria c{};
    // Keyword and value are Pascal strings, length byte first. The value "3" is the second
    // sample's TUBE, the sample added to the group below.
    c.keyword[0] = 4;
    std::memcpy(c.keyword + 1, "TUBE", 4);
    c.value[0] = 1;
    c.value[1] = '3';
    GroupAttributes* a = group->GetAttributes();
    a->criteria.InsertItem(a->criteria.GetCount(), c);
    a->nCriteria = 1;
    ws.GetGroupMgr()->AddSampleToGroup(samples[1]->GetSampleID(), group->GetID());

    TSArray<SVColumn>* criteria = nullptr;
    ws.GetSampleComparisonCriteria(criteria, false);
    SVColumn byTube{};
    byTube.columnType = 5;
    byTube.heading[0] = 4;
    std::memcpy(byTube.heading + 1, "TUBE", 4);
    criteria->Clear();
    criteria->InsertItem(0, byTube);

    ws.AddNewRealiasedSampleID(samples[1]->GetSampleID());
    ws.AddStainChannelName(SString("CD4"));
    bool notified = false;
    // Rows end in CR and cells are parted by tabs: a two by two matrix over FL1-H and FL2-H, with
    // 0.1 and 0.2 off the diagonal.
    ws.GetCalcDimMgr()->Add(SString("Comp\r<\t>\rFL1-H\tFL2-H\r1\t0.1\r0.2\t1\r"), notified);
    ws.WorkspacePreferences()->SetPreferenceSource(WS_HideRowLines)->WS_HideRowLines = true;

    const float pairs[] = {0, 1, 4, 10000};
    StHandleBlock table(NewHandle(sizeof pairs));
    std::memcpy(*table.Get(), pairs, sizeof pairs);
    const SInt32 beads = ws.AddCalibrationTable(SString("Beads"), reinterpret_cast<float**>(table.Get()));
    // The number returned for the table ties it to the first sample's FL2-H, which puts the table
    // in use.
    if (GParameter* fl2 = samples[0]->FindParmByName(SString("FL2-H"), false))
        fl2->SetCalibrationTable(beads, 1.0f, 4.0f);
    if (VavArer* notebook = ws.GetVavArer()) {
        auto* entry = new VavArerEntry(nullptr);
        entry->SetType('Text');
        Handle text = NewHandle(5);
        std::memcpy(*text, "Notes", 5);
        entry->SetData(text);
        entry->SetValue(SString(kSB_AttrName), SString("Run 1"));
        notebook->AddItem(entry);
    }
}


}  // namespace wsdamage
