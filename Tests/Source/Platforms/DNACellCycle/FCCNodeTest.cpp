// The cell-cycle node: its records and bookkeeping, and both stored forms.
#include "Source/Analysis/Platforms/DNACellCycle/FCCNode.h"

#include "Platform/Framework/LException.h"
#include "SClass/ObjectDrawing/ObRangeMarker.h"
#include "SClass/Strings/SXMLElement.h"
#include "Source/Data/GraphingAlgsAndObjs/GHistogram.h"
#include "Source/Analysis/Platforms/DNACellCycle/CCModels.h"
#include "Source/Analysis/Platforms/DNACellCycle/CCWatsonPragmatic.h"
#include "Tests/Source/HighLevelAppObjects/AppPreferencesFixture.h"
#include "Tests/Source/Platforms/FitNodeTestSupport.h"
#include "Tests/Source/Workspace/Nodes/StatNodeTestSample.h"
#include "Tests/Source/Workspace/Nodes/MemorySample.h"

#include <gtest/gtest.h>

#include <cmath>
#include <memory>
#include <string>
#include <typeinfo>

namespace {

using gatekinds::BE32;
using gatekinds::Bytes;
using gatekinds::Cat;
using gatekinds::Contents;
using gatekinds::HandleOf;
using gatekinds::MemoryStream;
using gatekinds::PString;

using fitnode::BE16;
using fitnode::OwnRecord;
using fitnode::XMLText;

// A cell-cycle node under population A of the stat tree (FL1-H, 0..990).
class CCNodeTest : public stattree::StatTree {
protected:
    FCCNode* AddCC() { return fitnode::AddUnder<FCCNode>(a); }
    // A node read from the element's text while the sample is current.
    FCCNode* FromXML(const std::string& text, FSample* current, FAnalysisNode* parent = nullptr)
    {
        // With no parent given, the node goes under population a. Tests that read a second copy of
        // the same element pass another parent, so the copy does not join the original.
        return fitnode::FromXML<FCCNode>(text, workspace, parent != nullptr ? parent : a, current);
    }
    static std::vector<std::string> RangeText(FCCNode* node)
    {
        // Ranges are numbered from 1. The text holds both raw end points as h,v pairs, so a range
        // from 10 to 60 at height 20 reads "R1 10,20 60,20" and a change in any coordinate shows
        // up in a plain string comparison.
        std::vector<std::string> out;
        for (SInt32 i = 1; i <= node->CCRanges(); ++i) {
            SString name;
            node->NthCCRange(i)->GetName(name);
            const Point p = node->NthCCRange(i)->GetRawPoint(0);
            const Point q = node->NthCCRange(i)->GetRawPoint(1);
            out.push_back(Str(name) + " " + std::to_string(p.h) + "," + std::to_string(p.v) + " " +
                          std::to_string(q.h) + "," + std::to_string(q.v));
        }
        return out;
    }
};

// The heights here are deliberately not the ones the node ends up with. R1's upper end says 5 but
// takes the lower end's 20, and R2's height of 3 becomes 15 at both ends. The expected record and
// the range texts rely on both adjustments.
const char* const kCCNodeXML =
    "<CellCycle name=\"Cell Cycle\" drawComponents=\"1\" drawSum=\"0\" filterDebris=\"1\" filterDoublets=\"1\" "
    "parameter=\"FL1-H\" minimum=\"0\" maximum=\"100\">"
    "<Range name=\"R1\" lower=\"10,20\" upper=\"60,5\"/>"
    "<Range name=\"R2\" lower=\"30,3\" upper=\"90,3\"/>"
    "</CellCycle>";

// Options all zero: ten 40-byte slots, the five flags, padding.
Bytes CCNodeZeroOptions() { return Bytes(kCCModelsOptionsStreamSize, 0); }

// The record kCCNodeXML reads to, after the graph part.
Bytes CCNodeExpectedRecord()
{
    // In order: three flag bytes, the parameter name, minimum, maximum, a model count of 0, the
    // options, the full flag word, the range count and the ranges, then the tagged statistic and
    // the count of saved coefficients. The word 0x643 is the 0x640 of an element without flag
    // attributes plus 1 for filterDebris and 2 for filterDoublets. Range ends are 16-bit h then v,
    // with the adjusted heights.
    return Cat({{1, 0, 0}, PString("FL1-H"), BE32(0), BE32(100), BE32(0), CCNodeZeroOptions(), BE32(0x643),
                BE32(2), PString("R1"), BE16(10), BE16(20), BE16(60), BE16(20),
                PString("R2"), BE16(30), BE16(15), BE16(90), BE16(15),
                {'S', 'T', 'A', 'T'}, PString(""), BE32(0)});
}

// ---- records --------------------------------------------------------------------------

TEST(CCNodePreferences, ANewNodeTakesFlagsAndModelsFromThePreferences)
{
    // A plain TEST has no fixture to set up the services, so the doubles are installed here before
    // a node is built.
    InstallServiceDoubles();
    ScopedAppPreferences prefs;
    prefs.Set(CC_UseWatson)->CC_UseWatson = true;
    prefs.Set(CC_UseDJF)->CC_UseDJF = true;
    prefs.Set(CC_DrawSum)->CC_DrawSum = false;
    prefs.Set(CC_DrawComponents)->CC_DrawComponents = false;
    // The constructor reads the preferences, so they have to be set before this line. With the sum
    // and the components both switched off, only 0x600 remains in the flags.
    FCCNode node(kCellCycleNode);
    EXPECT_EQ(node.GetFeatureFlags(), 0x600u);
    CCModelsInfo* info = node.GetModelsInfo();
    // Stops the test if there is no model, because the next line indexes the first slot.
    ASSERT_GE(info->nModels, 1);
    EXPECT_NE(dynamic_cast<CCWatsonPragmatic*>(info->models[0]), nullptr);
    // Dean-Jett-Fox follows in the second slot once the factory makes it.
    std::unique_ptr<CCModel> djf(CCModel::CreateNewModel(kCCTypeDJF));
    // The factory may return null for this type. The expected count follows what it really makes:
    // Watson alone gives 1, Watson with Dean-Jett-Fox gives 2.
    EXPECT_EQ(info->nModels, djf != nullptr ? 2 : 1);
    if (djf != nullptr) {
        // Compares the exact dynamic type with a freshly made model, so the concrete class need
        // not be named here.
        EXPECT_EQ(typeid(*info->models[1]), typeid(*djf));
    }
    // Building the models does not fit them, so a new node's results are not yet valid.
    EXPECT_FALSE(info->valid);

    prefs.Set(CC_RemoveDebris)->CC_RemoveDebris = true;
    prefs.Set(CC_PatternFill)->CC_PatternFill = true;
    // Preferences are taken at construction, so a second node is needed to see the change. Its
    // flags are the earlier 0x600 plus 0x1 for debris removal and 0x20 for the pattern fill.
    FCCNode other(kCellCycleNode);
    EXPECT_EQ(other.GetFeatureFlags(), 0x621u);
}

TEST_F(CCNodeTest, OptionsChooseOneModelPerFamilyAndBoundariesNeedAnUpperEnd)
{
    FCCNode* node = AddCC();
    CCModelsOptions options = node->GetModelsOptions();
    options.show[kCCShowWatson] = 1;
    options.show[kCCShowDeanJettFox] = 1;
    options.show[kCCShowDeanJettFoxSynch] = 1;
    // The options are edited in a local copy and take effect only through this call, which also
    // rebuilds the model list that is counted below.
    node->SetModelsOptions(options);
    std::unique_ptr<CCModel> synch(CCModel::CreateNewModel(kCCTypeDJFSynch));
    // Both Dean-Jett-Fox flags are on, yet they yield a single model, the synchronised one. With
    // Watson that makes 2, not 3. If the factory makes no synchronised model, the plain one does
    // not stand in for it and the count is 1.
    EXPECT_EQ(node->GetModelsInfo()->nModels, synch != nullptr ? 2 : 1) << "one synchronised model, not two";

    float low = -1, high = -1;
    // An upper end of 0 means the boundary is not set, although the lower value of 10 is still
    // stored and returned.
    node->SetBoundary(10, 0);
    node->GetBoundary(low, high);
    EXPECT_EQ(low, 10.0f);
    EXPECT_FALSE(node->BoundarySet());
    node->SetBoundary(10, 900);
    EXPECT_TRUE(node->BoundarySet());
    // Invalidating the models returns the boundaries to their defaults.
    node->InvalidateModels(false);
    // Because invalidating drops the boundaries, code that wants a fresh fit on given boundaries
    // must invalidate first and set them afterwards.
    EXPECT_FALSE(node->BoundarySet());
}

TEST_F(CCNodeTest, ConvertOptionsScalesRangesToTheHistogramsBuckets)
{
    FCCNode* node = FromXML(kCCNodeXML, sample);
    ASSERT_NE(node, nullptr);
    CCModelsOptions options = node->GetModelsOptions();
    options.slot[kCCSlotG1Mean].kind = WithinRange;
    // Names in the slots are Pascal strings: the first byte is the length, here 2, and the
    // characters follow without a terminator.
    options.slot[kCCSlotG1Mean].name[0] = 2;
    options.slot[kCCSlotG1Mean].name[1] = 'R';
    options.slot[kCCSlotG1Mean].name[2] = '1';
    // The kind asks for a range but the name stays empty, which is the case of a slot that matches
    // none of the node's ranges.
    options.slot[kCCSlotG2Mean].kind = WithinRange;
    options.slot[kCCSlotG2CV] = FixValueOptions{FixedToValue, {0}, 4.5f};
    node->SetModelsOptions(options);
    // ConvertOptions needs a histogram because its bucket count sets the scale. Raw positions run
    // over 256 steps, so 1024 buckets are 4 per position and R1's 10..60 becomes 40..240.
    node->GetModelsInfo()->histogram = new GHistogram(1024, 1024);
    CCParameterOptions out[kCCOptionSlots];
    node->ConvertOptions(out);
    EXPECT_EQ(out[kCCSlotG1Mean].kind, WithinRange);
    EXPECT_EQ(out[kCCSlotG1Mean].low, 40.0f);
    EXPECT_EQ(out[kCCSlotG1Mean].high, 240.0f);
    // A slot naming no range of the node.
    EXPECT_EQ(out[kCCSlotG2Mean].low, 0.0f);
    // A high end below the low end marks an empty range, so a slot without a usable range cannot
    // be mistaken for one that covers bucket 0.
    EXPECT_EQ(out[kCCSlotG2Mean].high, -1.0f);
    EXPECT_EQ(out[kCCSlotG2CV].kind, FixedToValue);
    // Only range ends are scaled; a fixed value passes through as it was entered.
    EXPECT_EQ(out[kCCSlotG2CV].value, 4.5f);
    // 384 buckets are 1.5 per raw position, not 1.
    delete node->GetModelsInfo()->histogram;
    // The field is a plain pointer and assigning to it frees nothing, which is why the first
    // histogram is deleted before this one replaces it.
    node->GetModelsInfo()->histogram = new GHistogram(384, 384);
    node->ConvertOptions(out);
    // 384 / 256 = 1.5, so 10 becomes 15 and 60 becomes 90. An integer division would give a factor
    // of 1 and leave the range at 10..60.
    EXPECT_EQ(out[kCCSlotG1Mean].low, 15.0f);
    EXPECT_EQ(out[kCCSlotG1Mean].high, 90.0f);
}

TEST(CCNodeCompare, FieldsThatMatterForAGroupAreCompared)
{
    // Writes a Pascal string: length byte first, then the characters. It does no bounds check, so
    // the text must fit the field.
    auto name = [](CellCycleGInfo& g, const char* text) {
        g.xParameter[0] = UInt8(std::strlen(text));
        std::memcpy(g.xParameter + 1, text, g.xParameter[0]);
    };
    struct Case {
        const char* what;
        // A plain function pointer is enough, since the lambdas in the table capture nothing.
        void (*change)(CellCycleGInfo&, CCModelsOptions&);
        bool equal;
    };
    // Each case changes one thing in a copy of a common baseline. Some differences are ignored on
    // purpose: the value of a CV slot based on another, the second dividing population, and a NaN
    // against a number. The value of a mean slot still counts even when it is based on another,
    // and the parameter name is compared with regard to case.
    const Case cases[] = {
        {"nothing", [](CellCycleGInfo&, CCModelsOptions&) {}, true},
        {"second population dividing", [](CellCycleGInfo&, CCModelsOptions& o) { o.show[kCCShow2PopulationsDividing] = 1; },
         true},
        {"synchronised flag without Dean-Jett-Fox", [](CellCycleGInfo&, CCModelsOptions& o) {
             // The baseline has both flags on, so both are cleared to leave a pair without
             // Dean-Jett-Fox at all.
             o.show[kCCShowDeanJettFox] = 0;
             o.show[kCCShowDeanJettFoxSynch] = 0;
         },
         false},
        {"a based-on-other CV value", [](CellCycleGInfo&, CCModelsOptions& o) { o.slot[kCCSlotG1CV].value = 9; }, true},
        {"a based-on-other mean value", [](CellCycleGInfo&, CCModelsOptions& o) { o.slot[kCCSlotG2Mean].value = 9; },
         false},
        {"parameter letter case", [](CellCycleGInfo& g, CCModelsOptions&) { g.xParameter[1] = 'f'; }, false},
        {"maximum", [](CellCycleGInfo& g, CCModelsOptions&) { g.maximum = 7; }, false},
        {"a fixed value that is not a number",
         [](CellCycleGInfo&, CCModelsOptions& o) { o.slot[kCCSlotG2CV].value = std::nanf(""); }, true},
        {"a range name", [](CellCycleGInfo&, CCModelsOptions& o) { o.slot[kCCSlotSynchMean].name[1] = 'Q'; }, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        CellCycleGInfo g;
        name(g, "FL1-H");
        CCModelsOptions o;
        o.show[kCCShowDeanJettFox] = 1;
        o.show[kCCShowDeanJettFoxSynch] = 1;
        // The slot kinds are picked so that the cases have something to act on: a CV and a mean
        // based on another slot with value 2, a CV fixed to 3, and a mean held within range R1.
        o.slot[kCCSlotG1CV] = FixValueOptions{BasedOnOther, {0}, 2};
        o.slot[kCCSlotG2Mean] = FixValueOptions{BasedOnOther, {0}, 2};
        o.slot[kCCSlotG2CV] = FixValueOptions{FixedToValue, {0}, 3};
        o.slot[kCCSlotSynchMean] = FixValueOptions{WithinRange, {2, 'R', '1'}, 0};
        // The copies are taken after the baseline is complete and before the change, so the case's
        // edit is the sole difference between the two sides.
        CellCycleGInfo g2 = g;
        CCModelsOptions o2 = o;
        c.change(g2, o2);
        EXPECT_EQ(FCCNode::CompareCellCycleFields(g, g2, o, o2), c.equal);
    }
}

TEST_F(CCNodeTest, TheXParameterIsCutTo31CharactersAndCopiesKeepTheSettings)
{
    const std::string longName(40, 'x');
    // The name is 40 characters long, more than the 31 the node keeps. The maximum of 55 and the
    // debris flag are there to be found again in the copy.
    FCCNode* node = FromXML("<CellCycle parameter=\"" + longName + "\" maximum=\"55\" filterDebris=\"1\"/>", sample);
    ASSERT_NE(node, nullptr);
    unsigned char out[256];
    node->GetXParameter(out);
    EXPECT_EQ(PStr(out), std::string(31, 'x'));
    // A name the sample does not know: its first linear fluorescence parameter.
    EXPECT_EQ(node->GetXParameter(false), parameter);
    node->GetXParameter(out);
    EXPECT_EQ(PStr(out), "FL1-H");
    FCCNode* ranged = FromXML(kCCNodeXML, sample);
    ASSERT_NE(ranged, nullptr);

    std::unique_ptr<STreeNode> copy(node->CopyNode());
    auto* cc = dynamic_cast<FCCNode*>(copy.get());
    ASSERT_NE(cc, nullptr);
    // 0x640 from the attributes' defaults plus 1 for filterDebris.
    EXPECT_EQ(cc->GetFeatureFlags(), 0x641u);
    EXPECT_EQ(cc->GetGInfo().maximum, 55);
    std::unique_ptr<STreeNode> rangedCopy(ranged->CopyNode());
    EXPECT_EQ(dynamic_cast<FCCNode*>(rangedCopy.get())->CCRanges(), 0) << "a plain copy leaves the ranges";
    // Unlike CopyNode, DupSelf carries the ranges over, with their names and both end points.
    std::unique_ptr<TwistListNode> dup(ranged->DupSelf(sample));
    auto* dcc = dynamic_cast<FCCNode*>(dup.get());
    ASSERT_NE(dcc, nullptr);
    EXPECT_EQ(RangeText(dcc), RangeText(ranged));
}

// ---- the binary form ------------------------------------------------------------------

TEST_F(CCNodeTest, TheRecordIsPinnedAndReadsBackTheSame)
{
    FCCNode* node = FromXML(kCCNodeXML, sample);
    ASSERT_NE(node, nullptr);
    EXPECT_EQ(RangeText(node), (std::vector<std::string>{"R1 10,20 60,20", "R2 30,15 90,15"}));
    const Bytes own = OwnRecord(*node);
    // Compares with bytes spelled out by hand. A round trip alone would still pass if writer and
    // reader changed the layout together.
    EXPECT_EQ(own, CCNodeExpectedRecord());

    // With a model, a statistic and saved coefficients, read and written again.
    CCModelsOptions options = node->GetModelsOptions();
    options.show[kCCShowWatson] = 1;
    node->SetModelsOptions(options);
    node->SetStat(SString("stat text"));
    node->GetSavedCoefficients().InsertItemAt(SInt32(0), SString("6,1.5,2,3"));
    const Bytes record = fitnode::Written(*node);
    const auto back = fitnode::ReadBack<FCCNode>(record, kCellCycleNode, workspace, sample);
    EXPECT_EQ(Str(back->GetStat()), "stat text");
    ASSERT_EQ(back->GetSavedCoefficients().GetCount(), 1);
    EXPECT_EQ(back->GetModelsInfo()->nModels, 1);
    EXPECT_EQ(RangeText(back.get()), RangeText(node));
    // Writing the node that was read must give the same bytes, which also covers fields that have
    // no check of their own above.
    EXPECT_EQ(fitnode::Written(*back), record);
}

TEST(CCNodeStream, OlderRecordsReadAsTheirVersionsHoldThem)
{
    InstallServiceDoubles();
    // The part shared by the versions below: the parameter name, minimum, maximum, a model count
    // of 0 and the zeroed options.
    const Bytes tail = Cat({PString("FL1-H"), BE32(0), BE32(0), BE32(0), CCNodeZeroOptions()});
    const Bytes noRanges = BE32(0);
    const Bytes stat = Cat({{'S', 'T', 'A', 'T'}, PString("s")});
    struct Case {
        SInt32 version;
        Bytes record;
        UInt32 flags;
        std::string stat;
        SInt32 saved;
    };
    // The layout grows with the version. Version 23 has no leading bytes, 25 has two (0x40 and
    // 0x80), and 56 adds a third (0x20). From 57 a full flag word follows the options and
    // overrides the bytes: {1, 1, 1} with 0x808 reads as 0x808. Version 58 adds the tagged
    // statistic and 74 the saved coefficients, a count and then strings with 32-bit lengths.
    const Case cases[] = {
        {23, Cat({tail, noRanges}), 0x600, "", 0},
        {25, Cat({{1, 1}, tail, noRanges}), 0x6C0, "", 0},
        {56, Cat({{0, 0, 1}, tail, noRanges}), 0x620, "", 0},
        {57, Cat({{1, 1, 1}, tail, BE32(0x808), noRanges}), 0x808, "", 0},
        {58, Cat({{0, 0, 0}, tail, BE32(0x8), noRanges, stat}), 0x8, "s", 0},
        {73, Cat({{0, 0, 0}, tail, BE32(0x8), noRanges, stat}), 0x8, "s", 0},
        {74, Cat({{0, 0, 0}, tail, BE32(0x8), noRanges, stat, BE32(1), BE32(1), {'c'}}), 0x8, "s", 1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.version);
        FCCNode node(kCellCycleNode);
        MemoryStream in(HandleOf(c.record));
        // The version decides which fields are read, so it must be set before ReadSelf.
        in.SetVersion(c.version);
        node.ReadSelf(in, static_cast<FSample*>(nullptr));
        // The reader must stop exactly at the end. A field skipped or read too many for this
        // version would leave the marker elsewhere or run out of data.
        EXPECT_EQ(in.GetMarker(), in.GetLength());
        EXPECT_EQ(node.GetFeatureFlags(), c.flags);
        EXPECT_EQ(Str(node.GetStat()), c.stat);
        EXPECT_EQ(node.GetSavedCoefficients().GetCount(), c.saved);
        unsigned char name[256];
        node.GetXParameter(name);
        EXPECT_EQ(PStr(name), "FL1-H");
    }
}

TEST(CCNodeStream, DamagedRecordsAreRefusedWithTheStreamsError)
{
    InstallServiceDoubles();
    // The fields before the model count: three flag bytes, name, minimum and maximum. Damaged and
    // good records share it, so the damage lies in what follows.
    const Bytes head = Cat({{0, 0, 0}, PString("FL1-H"), BE32(0), BE32(0)});
    const Bytes good = Cat({head, BE32(0), CCNodeZeroOptions(), BE32(0), BE32(0), {'S', 'T', 'A', 'T'}, {0}, BE32(0)});
    struct Case {
        const char* what;
        Bytes record;
    };
    // Each record ends right at its bad value, so the refusal has to come from checking that value
    // and not from anything read after it.
    const Case cases[] = {
        {"eleven models", Cat({head, BE32(11)})},
        {"a negative model count", Cat({head, BE32(UInt32(-1))})},
        {"model type 1", Cat({head, BE32(1), BE16(kCCTypeNone)})},
        {"a negative range count", Cat({head, BE32(0), CCNodeZeroOptions(), BE32(0), BE32(UInt32(-2))})},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // Cleared for each case, so the count of 1 below means one notice per refused record.
        TheNotificationDouble().notices.clear();
        FCCNode node(kCellCycleNode);
        MemoryStream in(HandleOf(c.record));
        in.SetVersion(125);
        // A try block is used instead of EXPECT_THROW because the error code is checked too. The
        // failure line is reached only if the read returns normally.
        try {
            node.ReadSelf(in, static_cast<FSample*>(nullptr));
            ADD_FAILURE() << "read";
        } catch (const LException& e) {
            EXPECT_EQ(e.GetErrorCode(), err_BadStreamData);
        }
        EXPECT_EQ(TheNotificationDouble().notices.size(), 1u);
    }
    // Every cut of a good record fails in the stream, never past its end.
    for (size_t n = 0; n < good.size(); n += 7) {
        // The cut lengths start at 0, an empty record, and stay below the full size. A new node
        // for each keeps a half-finished read from affecting the next.
        FCCNode node(kCellCycleNode);
        MemoryStream in(HandleOf(Bytes(good.begin(), good.begin() + std::ptrdiff_t(n))));
        in.SetVersion(125);
        EXPECT_THROW(node.ReadSelf(in, static_cast<FSample*>(nullptr)), LException) << n;
    }
    FCCNode node(kCellCycleNode);
    MemoryStream in(HandleOf(good));
    in.SetVersion(125);
    // The uncut record reads at the same version, so the failures above come from the missing
    // bytes alone.
    EXPECT_NO_THROW(node.ReadSelf(in, static_cast<FSample*>(nullptr)));
    // A parameter name longer than its field is cut, not written past it.
    const Bytes longName = Cat({{0, 0, 0}, PString(std::string(200, 'p')), BE32(0), BE32(0),
                                Bytes(good.begin() + std::ptrdiff_t(head.size()), good.end())});
    FCCNode cut(kCellCycleNode);
    MemoryStream longIn(HandleOf(longName));
    longIn.SetVersion(125);
    EXPECT_NO_THROW(cut.ReadSelf(longIn, static_cast<FSample*>(nullptr)));
    // All 200 characters are consumed from the stream although 31 are kept. Otherwise the rest of
    // the name would be read as the minimum and the fields after it.
    EXPECT_EQ(longIn.GetMarker(), longIn.GetLength());
    unsigned char name[256];
    cut.GetXParameter(name);
    EXPECT_EQ(PStr(name), std::string(31, 'p'));
}

// ---- the XML form ---------------------------------------------------------------------

TEST_F(CCNodeTest, TheElementOmitsDefaultsAndReadsBackTheSame)
{
    FCCNode* node = FromXML(kCCNodeXML, sample);
    ASSERT_NE(node, nullptr);
    EXPECT_EQ(node->GetFeatureFlags(), 0x643u);
    std::unique_ptr<SXMLElement> e(node->StreamToXML(nullptr));
    const std::string text = XMLText(e.get());
    for (const char* present : {"filterDebris=\"1\"", "filterDoublets=\"1\"", "parameter=\"FL1-H\"", "minimum=\"0\"",
                                "maximum=\"100\"", "<Range name=\"R1\" lower=\"10,20\" upper=\"60,20\"",
                                "<G1Mean optionType=\"NotFixed\"", "<SecondG2CV optionType=\"NotFixed\""})
        EXPECT_NE(text.find(present), std::string::npos) << present << "\n" << text;
    // Values equal to the default are left out: drawComponents is on and drawSum off by default,
    // so neither appears even though the source element gave both. The empty statistic and
    // coefficient list and the unset model flags are omitted as well.
    for (const char* absent : {"drawComponents", "hideConstraintsUI", "hideAdvancedUI", "drawSum", "overlayStatistic",
                               "Coefficients", "showWatson"})
        EXPECT_EQ(text.find(absent), std::string::npos) << absent << "\n" << text;

    CCModelsOptions options = node->GetModelsOptions();
    options.show[kCCShowWatson] = 1;
    // Sets a range name together with a value, so both must survive even though this kind is about
    // the value.
    options.slot[kCCSlotG1CV] = FixValueOptions{LessThanValue, {2, 'R', '2'}, 6.5f};
    node->SetModelsOptions(options);
    // The text contains a markup character, so it comes back whole only if it is escaped on
    // writing and restored on reading.
    node->SetStat(SString("a<b"));
    node->GetSavedCoefficients().InsertItemAt(SInt32(0), SString("6,1.5"));
    std::unique_ptr<SXMLElement> full(node->StreamToXML(nullptr));
    const std::string fullText = XMLText(full.get());
    FCCNode* back = FromXML(fullText, sample, c);
    ASSERT_NE(back, nullptr);
    std::unique_ptr<SXMLElement> again(back->StreamToXML(nullptr));
    EXPECT_EQ(XMLText(again.get()), fullText);
    EXPECT_EQ(back->GetModelsOptions().slot[kCCSlotG1CV].kind, LessThanValue);
    EXPECT_EQ(back->GetModelsOptions().slot[kCCSlotG1CV].value, 6.5f);
    EXPECT_EQ(back->GetModelsInfo()->nModels, 1);
    EXPECT_EQ(Str(back->GetStat()), "a<b");
}

TEST_F(CCNodeTest, MissingOptionsKeepTheConstructorsAndUnknownKindsReadAsNotFixed)
{
    ScopedAppPreferences prefs;
    prefs.Set(CC_UseWatson)->CC_UseWatson = true;
    // There is no ModelOptions element, so the options the constructor took from the preferences
    // stay. The flag attributes behave differently: one that is absent gets its own default.
    FCCNode* node = FromXML("<CellCycle parameter=\"FL1-H\" minimum=\"0\" maximum=\"0\"/>", sample);
    ASSERT_NE(node, nullptr);
    EXPECT_EQ(node->GetModelsOptions().show[kCCShowWatson], 1);
    EXPECT_EQ(node->GetFeatureFlags(), 0x640u) << "the attributes' defaults, not the preferences'";

    // An unknown option type falls back to NotFixed, while the slot's range name and value are
    // still read. No sample is current here, so the range is kept as tab-separated text: name,
    // then h and v of each end, with the height of 1 already raised to 15.
    FCCNode* other = FromXML("<CellCycle parameter=\"FL1-H\"><ModelOptions><G1Mean optionType=\"Sideways\" "
                             "range=\"R1\" value=\"2.5\"/></ModelOptions><Range name=\"R\" lower=\"1,1\" "
                             "upper=\"2,1\"/></CellCycle>",
                             nullptr);
    ASSERT_NE(other, nullptr);
    const FixValueOptions slot = other->GetModelsOptions().slot[kCCSlotG1Mean];
    EXPECT_EQ(slot.kind, NotFixed);
    EXPECT_EQ(PStr(slot.name), "R1");
    EXPECT_EQ(slot.value, 2.5f);
    // Watson is still on in the preferences, but once a ModelOptions element is present a flag
    // missing from it reads as 0.
    EXPECT_EQ(other->GetModelsOptions().show[kCCShowWatson], 0);
    // Without the sample the geometry waits in the pending text.
    EXPECT_EQ(Str(other->GetPendingRangeText()), "R\t1\t15\t2\t15\t");
}

// ---- in the workspace's tree ----------------------------------------------------------

TEST_F(CCNodeTest, APopulationCarriesItsCellCycleNodeThroughBothForms)
{
    FCCNode* node = FromXML(kCCNodeXML, sample);
    ASSERT_NE(node, nullptr);
    // The population is streamed with its children. The result is kept in a local because the node
    // used below is only a plain pointer taken from it.
    const auto carried = fitnode::ThroughStream<FCCNode>(a, sample, workspace);
    FCCNode* read = carried.node;
    ASSERT_NE(read, nullptr);
    EXPECT_EQ(read->GetType(), UInt32(kCellCycleNode));
    EXPECT_EQ(OwnRecord(*read), CCNodeExpectedRecord());

    // The population's element holds the node's, which reads back as one.
    std::unique_ptr<SXMLElement> e(a->StreamToXML(nullptr));
    SXMLElement* element = e->GetFirstElement("CellCycle");
    ASSERT_NE(element, nullptr);
    FCCNode* fromXML = FromXML(XMLText(element), sample, c);
    ASSERT_NE(fromXML, nullptr);
    // The XML route must end in the same bytes as the stream route above, so both stored forms are
    // held to one expected record.
    EXPECT_EQ(OwnRecord(*fromXML), CCNodeExpectedRecord());
}

}  // namespace
