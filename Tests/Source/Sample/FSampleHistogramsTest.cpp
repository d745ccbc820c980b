/*
 * Tests how a sample hands out histograms, pictures of them and parameter menus. The fixture
 * builds a sample of 100 events with two filled parameters and two gated populations, and stands
 * in for the sample's owner, which the histogram cache asks for populations by path. A test asks
 * for a histogram, changes gates or parameters underneath, and asks again, using pointer identity
 * and the list of handed-out masks to tell a cached answer from a rebuilt one. The menu tests
 * follow a menu from being attached, through being filled on showing, to being detached.
 */
#include "Source/Data/Sample/FSample.h"

#include "Platform/Framework/LException.h"
#include "SClass/MenuRelated/SMenuUtility.h"
#include "SClass/MenuRelated/SPopupMenu.h"
#include "Source/Data/Gates/FGateMgr.h"
#include "Source/Data/Gates/GateMaskManager.h"
#include "Source/Data/Sample/ISampleWorkspace.h"
#include "Source/Data/GraphingAlgsAndObjs/GHistogram.h"
#include "Source/Data/Platforms/DerivedParameters/DerivedParameterManager.h"
#include "Source/Data/Parameters/DerivedParameterRecords.h"
#include "Source/Data/Parameters/GParameter.h"
#include "SClass/Utilities/Pic.h"
#include "Source/Documents/Workspace/FWorkspace.h"
#include "Source/Analysis/Workspace/Nodes/FAnalysisNode.h"
#include "Tests/Source/Sample/SampleGateSupport.h"
#include "Tests/Support/ServiceDoubles.h"

#include "Source/Data/GraphingAlgsAndObjs/SLayoutOptionRec.h"
#include "Tests/Source/Utilities/PicTestSupport.h"
#include "Tests/Support/TestHelpers.h"
#include "Source/Documents/Workspace/FSampleHistograms.h"

#include <gtest/gtest.h>

#include <map>
#include <string>
#include <vector>

namespace {

// The sample's node as the histogram cache asks it: each population is the
// events of one gate bit, found by its path. Every mask handed out is kept.
struct PopulationsOwner final : ISampleOwner {
    void GetOwnerName(SString& out) const override { out.Assign("owner"); }
    bool OwnerWasDeleted() const override { return false; }
    void OwnerParametersChanged(GParameter**, SInt16) override {}
    void OwnerDimensionsChanged() override {}
    void DeleteOwner() override {}
    FPopulationNode* OwnerRootPopulation() override { return nullptr; }
    // An unknown path returns false and leaves count and mask untouched. With a null mask the
    // caller wants just the count, so the temporary mask is released here; otherwise the mask
    // passes to the caller, who has to release it.
    bool OwnerPopulation(const SString& path, SInt32& count, SInt32* mask) override
    {
        // The key is built from data and length, so it does not depend on a terminator.
        const auto it = bits.find(std::string(path.Data(), static_cast<size_t>(path.Length())));
        if (it == bits.end()) return false;
        const SInt32 made = GMM_NewMask(gates->GetMaskSize());
        // One bit is set in the new mask, so the count is the number of events that carry that
        // gate bit.
        GMM_ModifyBit(made, it->second, 1);
        count = gates->Count(made);
        if (mask == nullptr) {
            GMM_ReleaseMask(made);
            return true;
        }
        *mask = made;
        // Only the id is noted, not ownership. Count-only queries leave no entry, so the size of
        // this list tells how many masks were taken for building.
        masks.push_back(made);
        return true;
    }
    void SetOwnerDeleted(bool) override {}
    bool OwnerIsVisible() const override { return true; }
    void SetOwnerVisible(bool) override {}
    void DeselectOwnerTree() override {}
    bool OwnerHasAnalyses() const override { return false; }
    void WriteOwner(SCommonStreamIO&) override {}
    SXMLElement* OwnerToXML() override { return nullptr; }
    void RefreshStainNamesBelow() override {}

    // Has to be set before the first look-up, which takes the mask size from it; SetUp does so
    // before the sample gets its owner.
    FGateMgr* gates = nullptr;
    std::map<std::string, SInt16> bits;
    std::vector<SInt32> masks;
};

class FSampleHistogramsTest : public ::testing::Test {
public:
    // Large enough for one population above the 50-event limit (Lymph, 60) and one below it (Tiny,
    // 10).
    static constexpr SInt32 kEvents = 100;

    void SetUp() override
    {
        // The doubles come first, before the sample is given gates, an owner or parameters.
        InstallServiceDoubles();
        gates = sampletest::LoadEventsAndGates(sample, kEvents);
        populations.gates = gates;
        sample.SetNode(nullptr, &populations);
        // The order of adding fixes the indices the tests use: FSC is parameter 0, FL1 is
        // parameter 1. FSC runs from 0 to 990 and FL1 from 1000 down to 901, both inside the range
        // of 1024.
        fsc = AddFilled("FSC", "", [](SInt32 i) { return static_cast<UInt16>(i * 10); });
        fl1 = AddFilled("FL1", "CD3", [](SInt32 i) { return static_cast<UInt16>(1000 - i); });
        lymph = Gate("Lymph", 60);
        tiny = Gate("Tiny", 10);
    }
    void TearDown() override
    {
        // The sample releases every mask it was handed.
        for (SInt32 mask : populations.masks) EXPECT_FALSE(GMM_MaskValid(mask)) << mask;
        sample.ClearNode();
    }

    // The value function is a plain pointer, so the lambdas passed in cannot capture anything. The
    // returned pointer is for looking at; the fixture does not delete it.
    GParameter* AddFilled(const char* name, const char* stain, UInt16 (*value)(SInt32))
    {
        auto* p = new GParameter(SString(name), SString(stain), &sample);
        // Ten bits match the range of 1024 set next, 2^10 channels.
        p->SetDataLength(10);
        p->SetDataRange(1024);
        p->SetNumEvents(kEvents);
        // The array has to exist before the loop stores into it.
        p->CreateDataArray(kEvents);
        for (SInt32 i = 0; i < kEvents; ++i)
            p->SetShort(i, value(i));
        sample.AddParameter(p, false);
        return p;
    }

    // A population of the first n events under its own gate bit.
    SInt16 Gate(const char* path, SInt32 n)
    {
        // Each population gets a bit of its own, so changing one leaves the events of the other
        // alone.
        const SInt16 bit = gates->ReserveGateBit();
        SelectFirst(bit, n);
        populations.bits[path] = bit;
        return bit;
    }
    void SelectFirst(SInt16 bit, SInt32 n)
    {
        // Zeros are written as well as ones, so a second call with a smaller n takes events out
        // again: going from 60 to 55 clears events 55 to 59.
        for (SInt32 i = 0; i < kEvents; ++i)
            gates->Set(i, bit, i < n ? 1 : 0);
        gates->SetMemberValid(bit, true);
    }

    // Declared before the sample and therefore destroyed after it, as is the workspace, because
    // the sample is given pointers to both.
    PopulationsOwner populations;
    FWorkspace workspace;
    FSample sample{&workspace};
    FGateMgr* gates = nullptr;
    GParameter* fsc = nullptr;
    GParameter* fl1 = nullptr;
    SInt16 lymph = 0, tiny = 0;
};

// Adds nothing to its base; it lets a test put a node on the stack to pass along.
class PathNode : public FAnalysisNode {};

}  // namespace

TEST_F(FSampleHistogramsTest, CacheKeepsOneHistogramPerPopulationAndParameter)
{
    GHistogram* whole = sample.GetParmHistogram(0, SString());
    ASSERT_NE(whole, nullptr);
    EXPECT_EQ(whole->GetTotal(), kEvents);
    // 256 buckets over a range of 1024 put four channels in each bucket.
    EXPECT_EQ(whole->GetNBuckets(), 256);
    // The same pointer, not just an equal histogram, shows that the answer came from the cache.
    EXPECT_EQ(sample.GetParmHistogram(0, SString()), whole);

    GHistogram* lymphFSC = sample.GetParmHistogram(0, SString("Lymph"));
    ASSERT_NE(lymphFSC, nullptr);
    EXPECT_NE(lymphFSC, whole);
    EXPECT_EQ(lymphFSC->GetTotal(), 60);
    EXPECT_EQ(sample.GetParmHistogram(0, SString("Lymph")), lymphFSC);
    GHistogram* lymphFL1 = sample.GetParmHistogram(1, SString("Lymph"));
    EXPECT_NE(lymphFL1, lymphFSC);
    EXPECT_EQ(lymphFL1->GetTotal(), 60);

    // Fewer than 50 events, or a path naming nothing: the whole sample.
    EXPECT_EQ(sample.GetParmHistogram(0, SString("Tiny")), whole);
    // Both fallbacks return the very histogram of the whole sample, not a copy cached under the
    // other path.
    EXPECT_EQ(sample.GetParmHistogram(0, SString("Nowhere")), whole);
    // No such parameter.
    EXPECT_EQ(sample.GetParmHistogram(2, SString()), nullptr);
    // With two parameters the valid indices are 0 and 1, so 2 and -1 are the nearest misses on
    // either side.
    EXPECT_EQ(sample.GetParmHistogram(-1, SString()), nullptr);
}

// A mask of the population is taken only to build its histogram: the
// cached one, and the whole sample drawn for a small population, take none.
TEST_F(FSampleHistogramsTest, AMaskIsTakenOnlyToBuildAPopulationsHistogram)
{
    ASSERT_EQ(sample.GetParmHistogram(0, SString("Lymph"))->GetTotal(), 60);
    EXPECT_EQ(populations.masks.size(), 1u);
    for (int i = 0; i < 3; ++i) {
        sample.GetParmHistogram(0, SString("Lymph"));
        sample.GetParmHistogram(0, SString("Tiny"));
    }
    // Lymph came from the cache, and Tiny was turned away on its count of 10, asked for without a
    // mask.
    EXPECT_EQ(populations.masks.size(), 1u);
    ASSERT_EQ(sample.GetParmHistogram(1, SString("Lymph"))->GetTotal(), 60);
    // The cache is per parameter as well, so FL1 needs its own build and takes a second mask.
    EXPECT_EQ(populations.masks.size(), 2u);
}

TEST_F(FSampleHistogramsTest, InvalidationDropsOnlyThatPopulation)
{
    GHistogram* whole = sample.GetParmHistogram(0, SString());
    ASSERT_EQ(sample.GetParmHistogram(0, SString("Lymph"))->GetTotal(), 60);
    // Changes the gate without telling the sample, so the cached total of 60 is now out of date.
    // 55 is still above the limit of 50; a smaller number would bring back the whole sample
    // instead of a rebuilt population.
    SelectFirst(lymph, 55);
    // Cached until the population is invalidated.
    EXPECT_EQ(sample.GetParmHistogram(0, SString("Lymph"))->GetTotal(), 60);

    sample.InvalidatePopulation(SString("Nowhere"));
    sample.InvalidatePopulation(SString());   // the whole sample is never dropped here
    EXPECT_EQ(sample.GetParmHistogram(0, SString("Lymph"))->GetTotal(), 60);
    sample.InvalidatePopulation(SString("Lymph"));
    EXPECT_EQ(sample.GetParmHistogram(0, SString("Lymph"))->GetTotal(), 55);
    // Dropping Lymph leaves the histogram of the whole sample in place, at the same address.
    EXPECT_EQ(sample.GetParmHistogram(0, SString()), whole);
    EXPECT_EQ(whole->GetTotal(), kEvents);
}

TEST_F(FSampleHistogramsTest, HistogramArrayOfAPopulation)
{
    PathNode node;
    HistogramArray array = BuildHistogramArray(sample, &node, 100, 50, false, false, false);
    ASSERT_EQ(array.GetCount(), 2);
    // Labels carry their length in the first byte and the text after it, hence the + 1.
    EXPECT_EQ(std::string(reinterpret_cast<const char*>(array[0].label + 1), array[0].label[0]), "FSC");
    EXPECT_EQ(std::string(reinterpret_cast<const char*>(array[1].label + 1), array[1].label[0]), "FL1: CD3");
    for (SInt32 i = 0; i < array.GetCount(); ++i) {
        ASSERT_NE(array[i].picture, nullptr);
        EXPECT_GT(array[i].picture->GetSize(), 0);
        // The entries hold raw pointers, and whoever asked for the array deletes the pictures.
        delete array[i].picture;
    }
}

// A control population is drawn blue and unfilled over another graph; the
// plain histogram is black over a grey fill.
TEST_F(FSampleHistogramsTest, ControlHistogramsAreBlueOutlines)
{
    for (bool isControl : {false, true}) {
        HistogramArray array;
        AddToHistogramArray(sample, array, nullptr, fl1, 64, 32, isControl, false);
        ASSERT_EQ(array.GetCount(), 1);
        // The world has the size the histogram was built for, so the picture is drawn unscaled.
        pictest::World world(64, 32);
        Rect frame = world.Bounds();
        array[0].picture->Draw(&frame);
        const std::vector<UInt16> p = world.Pixels();
        int blue = 0, grey = 0;
        // A pixel is three 16-bit values, red, green and blue, hence the step of 3.
        for (size_t i = 0; i < p.size(); i += 3) {
            if (p[i] == 0 && p[i + 1] == 0 && p[i + 2] == 0xFFFF) ++blue;
            if (p[i] == 0xEEEE && p[i + 1] == 0xEEEE && p[i + 2] == 0xEEEE) ++grey;
        }
        // Comparing with the flag checks both ways: a control needs some blue and no grey, a plain
        // histogram some grey and no blue.
        EXPECT_EQ(blue > 0, isControl);
        EXPECT_EQ(grey > 0, !isControl);
        delete array[0].picture;
    }
    SLayoutOptionRec options;
    // Set to something other than zero first, so that the zeros expected below show they were
    // cleared.
    options.showFlags = 7;
    options.automaticY = 1;
    FSample::FillOptionsForControl(options);
    EXPECT_EQ(options.layer, 1);
    EXPECT_EQ(options.layerCount, 2);
    EXPECT_EQ(options.showFlags, 0u);
    EXPECT_EQ(options.automaticY, 0);
    EXPECT_FLOAT_EQ(options.timeEnd, 1.0f);
}

TEST_F(FSampleHistogramsTest, LabelsAreShortenedAndStainsChosen)
{
    GParameter* longName = AddFilled("A very long parameter name for FL7", "", [](SInt32) { return UInt16{1}; });
    const struct { GParameter* p; bool stainOnly; const char* label; } cases[] = {
        {fl1, true, "CD3"},
        {fsc, true, "FSC"},   // no stain: the name
        {fl1, false, "FL1: CD3"},
    };
    for (const auto& c : cases) {
        HistogramArray array;
        AddToHistogramArray(sample, array, nullptr, c.p, 64, 32, false, c.stainOnly);
        ASSERT_EQ(array.GetCount(), 1);
        EXPECT_EQ(std::string(reinterpret_cast<const char*>(array[0].label + 1), array[0].label[0]), c.label);
        delete array[0].picture;
    }
    HistogramArray array;
    AddToHistogramArray(sample, array, nullptr, longName, 64, 32, false, false);
    const std::string label(reinterpret_cast<const char*>(array[0].label + 1), array[0].label[0]);
    // The name has 34 characters and the label holds 31. Start and end both survive, so the cut
    // falls in the middle, where it keeps the telling FL7.
    EXPECT_EQ(label.size(), 31u);
    EXPECT_EQ(label.substr(0, 5), "A ver");
    EXPECT_EQ(label.substr(label.size() - 3), "FL7");
    delete array[0].picture;
}

TEST_F(FSampleHistogramsTest, CompensatedSamplesLeaveOutUncompensatedFluorescence)
{
    // Built by hand because AddFilled does not set a kind. The values do not matter here, only
    // which labels appear.
    auto* comp = new GParameter(SString("<FL1>"), SString("CD3"), &sample);
    comp->SetKind(kParmCompensated);
    comp->SetDataLength(10);
    comp->SetDataRange(1024);
    comp->SetNumEvents(kEvents);
    comp->CreateDataArray(kEvents);
    sample.AddParameter(comp, false);
    // The event number parameter appears in neither expected list, so it is left out even when all
    // parameters are asked for.
    sample.AddEventNumParm(true);
    sample.SetCompensatorID(1);
    const struct { bool all; std::vector<std::string> labels; } cases[] = {
        {false, {"FSC", "<FL1>: CD3"}},
        {true, {"FSC", "FL1: CD3", "<FL1>: CD3"}},
    };
    for (const auto& c : cases) {
        HistogramArray array = BuildHistogramArray(sample, nullptr, 32, 16, false, c.all, false);
        std::vector<std::string> labels;
        for (SInt32 i = 0; i < array.GetCount(); ++i) {
            labels.emplace_back(reinterpret_cast<const char*>(array[i].label + 1), array[i].label[0]);
            delete array[i].picture;
        }
        // Comparing whole vectors checks the order and the number of histograms too.
        EXPECT_EQ(labels, c.labels);
    }
}

// ---- parameter menus ----------------------------------------------------------------------------

TEST_F(FSampleHistogramsTest, AttachedMenusAreFilledWhenShown)
{
    SPopupMenu control(SPaneInfo{}, 'Pops', 0, 0, 0, 0);
    SMenuUtility& menu = *control.GetMenuUtility();
    sample.AttachToPopup(&menu, true, 0);
    sample.AttachToPopup(&menu, true, 0);   // once only
    EXPECT_EQ(sample.AttachedMenuCount(), 1);
    // An item already there and chosen before the fill, to see that filling keeps both the item
    // and the choice.
    menu.AppendMenu(SString("Kept"), true);
    menu.SetStringValue(SString("Kept"));

    // Showing is what makes the menu ask its provider, the sample, for the items.
    menu.PrepareToShow();
    std::vector<std::string> items;
    // Menu items count from 1, the string list below from 0.
    for (SInt32 i = 1; i <= menu.CountItems(); ++i) {
        SString text;
        menu.GetItemText(i, text);
        items.push_back(Str(text));
    }
    std::vector<std::string> expected;
    SStringArray list;
    sample.GetParameterList(list, true, nullptr, 0);
    for (SInt32 i = 0; i < list.GetCount(); ++i)
        expected.push_back(Str(*list[i]));
    // The graph types follow the parameters, and the item that was there before ends up last,
    // which is why the last item must be checked.
    expected.insert(expected.end(), {"-", "Histogram", "CDF", "Kept"});
    EXPECT_EQ(items, expected);
    EXPECT_TRUE(menu.IsItemChecked(menu.CountItems()));
    SString value;
    menu.GetStringValue(value);
    EXPECT_EQ(Str(value), "Kept");
    // The control shows the same items and has the kept value.
    std::vector<std::string> shown;
    for (SInt16 i = 1; i <= control.CountMenuItems(); ++i) shown.push_back(control.GetMenuItemText(i));
    EXPECT_EQ(shown, items);
    EXPECT_EQ(control.GetValue(), control.CountMenuItems());

    sample.DetachMenu(&menu);
    EXPECT_EQ(sample.AttachedMenuCount(), 0);
    EXPECT_EQ(menu.GetProvider(), nullptr);
}

TEST_F(FSampleHistogramsTest, MenusThatWereNeverAttachedAreFailedChecks)
{
    SMenuUtility stranger;
    // The double is shared between tests, so old reports are cleared to make the count of two
    // exact.
    TheFailedCheckDouble().reports.clear();
    EXPECT_THROW(sample.DetachMenu(&stranger), LException);
    EXPECT_THROW(sample.LoadMenuItems(&stranger), LException);
    EXPECT_EQ(TheFailedCheckDouble().reports.size(), 2u);
}

TEST(FSampleMenuTest, EmptySampleFillsNothing)
{
    InstallServiceDoubles();
    FWorkspace workspace;
    FSample sample(&workspace);
    SMenuUtility menu;
    EXPECT_FALSE(sample.FillDimensionPopUp(&menu, false, 0, false, false));
    // The second argument asks for the graph types. Without parameters they are the whole menu: a
    // separator, Histogram and CDF, three items.
    EXPECT_TRUE(sample.FillDimensionPopUp(&menu, true, 0, false, false));
    EXPECT_EQ(menu.CountItems(), 3);
    EXPECT_EQ(menu.GetMaxValue(), 3);
    SStringArray list;
    FSample::AddGraphTypes(list);
    ASSERT_EQ(list.GetCount(), 3);
    EXPECT_EQ(Str(*list[0]), "-");
    EXPECT_EQ(Str(*list[1]), "Histogram");
    EXPECT_EQ(Str(*list[2]), "CDF");
}

TEST(FSampleMenuTest, MenuOutlivingItsSampleForgetsIt)
{
    InstallServiceDoubles();
    FWorkspace workspace;
    // Declared outside the inner block so that it outlives the sample, whose destruction has to
    // clear the provider.
    SMenuUtility menu;
    {
        FSample sample(&workspace);
        sample.AttachToPopup(&menu, false, 0);
        EXPECT_EQ(menu.GetProvider(), &sample);
    }
    EXPECT_EQ(menu.GetProvider(), nullptr);
    menu.PrepareToShow();   // nothing left to ask
}

TEST_F(FSampleHistogramsTest, DerivedValuesAreComputedWhenAHistogramNeedsThem)
{
    DerivedParameterManager dp(sample);
    SString formula("FSC/10"), name("Tenth"), label;
    char* record = dp.CreateAlgebraicParameterSpec(formula, name, label, false, 1024, 0.0, 0.0f, 1.0f);
    ASSERT_EQ(dp.AddNewDerivedParm(record), kDPAddedParameter);
    // The manager has taken what it needs by now; the test disposes of the record itself.
    DisposeDPRecord(record);
    GParameter* tenth = sample.FindParmByName(SString("Tenth"), false);
    ASSERT_NE(tenth, nullptr);
    // Adding a derived parameter does not compute it, so the load seen further down is the work of
    // the histogram request.
    ASSERT_FALSE(tenth->IsLoaded());

    const SInt16 index = sample.FindParmIndex(tenth);
    GHistogram* h = sample.GetParmHistogram(index, SString());
    ASSERT_NE(h, nullptr);
    ASSERT_TRUE(tenth->IsLoaded());
    EXPECT_EQ(h->GetTotal(), kEvents);
    // FSC is 10 x the event number, so the derived channels are 0 .. 99,
    // four to a bucket.
    EXPECT_EQ(h->EventsAt(0), 4);
    EXPECT_EQ(h->EventsAt(24), 4);
    // Bucket 24 covers channels 96 to 99, so the values end there and bucket 25, from channel 100,
    // is empty.
    EXPECT_EQ(h->EventsAt(25), 0);
    GParameter* other = nullptr;
    EXPECT_FALSE(sample.LoadParm(other));
    GParameter stranger(SString("X"), SString(), nullptr);
    GParameter* strangerRef = &stranger;
    // A parameter the sample does not hold is refused, just as a null one is above.
    EXPECT_FALSE(sample.LoadParm(strangerRef));
}
