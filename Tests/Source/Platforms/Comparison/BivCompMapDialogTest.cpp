// The sample-group comparison map dialog on a sample of six source samples
// (0, 2, 4 "sick", 1, 3, 5 "well", sick events shifted up and right): the
// sample-information parameter menu, the characteristic menus, the groups
// and their counts, the map and class statistics, the per-sample counts
// and p-values against a plain computation, gates, a movie frame and the
// batch over two characteristics. Pictures as
// <build>/screenshots/bivmap-dialog*.png.
#include "Source/UI/Platforms/Comparison/BivCompMapDialog.h"

#include "Platform/PowerPlant/LEditField.h"
#include "Platform/PowerPlant/UTextTraits.h"
#include "SClass/FunctionLibraries/StatisticsFunctions.h"
#include "SClass/MemoryMgmt/SMemoryManager.h"
#include "SClass/MenuRelated/SPopupMenu.h"
#include "SClass/PanesAndViews/SCaption.h"
#include "SClass/Utilities/Pic.h"
#include "Source/Data/FCSAndRelated/FFCSHeader.h"
#include "Source/Data/Gates/GateMaskManager.h"
#include "Source/UI/LayoutEditor/SLayout/SPicListController.h"
#include "Source/Analysis/Workspace/Nodes/FPopulationNode.h"
#include "Source/Analysis/Workspace/Nodes/FSampleNode.h"
#include "Tests/Source/Gates/GateComputeTestSupport.h"
#include "Tests/Support/QtWindowsTest.h"
#include "Tests/Support/TestHelpers.h"

#include <gtest/gtest.h>

#include <random>

using namespace gatecompute;

namespace {

class BivMapLoadedSample : public GivenSample {
public:
    bool DataLoaded() const override { return true; }
};

constexpr SInt32 kBivMapPerSample = 400;

struct BivMapSamples {
    GateFixture f;
    std::unique_ptr<FSampleNode> root;
    std::vector<UInt16> smp, xs, ys;

    explicit BivMapSamples(const char* infoType = "Keyed")
    {
        std::mt19937 random(5);
        f.sample = std::make_unique<BivMapLoadedSample>();
        auto* header = new FFCSHeader;
        header->SetKeywordValue(SString("QY_P1TYPE"), SString(infoType));
        f.sample->SetFCSHeader(header);
        for (SInt32 s = 0; s < 6; ++s) {
            const bool sick = s % 2 == 0;
            // Sick samples put a share of their events up and right that grows with s.
            const SInt32 shifted = sick ? kBivMapPerSample * (12 + s) / 20 : kBivMapPerSample / 20;
            std::normal_distribution<double> base(400, 40), high(700, 40);
            for (SInt32 i = 0; i < kBivMapPerSample; ++i) {
                auto& d = i < shifted ? high : base;
                smp.push_back(UInt16(s));
                xs.push_back(UInt16(std::clamp(std::lround(d(random)), 0L, 1023L)));
                ys.push_back(UInt16(std::clamp(std::lround(d(random)), 0L, 1023L)));
            }
        }
        gatekinds::AddChannels(*f.sample, "Smp", smp, 1024);
        f.Events(xs, ys, 1024);
        root = std::make_unique<FSampleNode>(f.sample.get(), SString("S"), nullptr);
        f.sample->AddNodeReference();
    }
    ~BivMapSamples() { f.sample->ClearNode(); }
};

const char* const kBivMapChars = "Sample\tState\tSite\r0\tsick\tA\r1\twell\tA\r2\tsick\tB\r3\twell\tB\r4\tsick\tA\r"
                                 "5\twell\tB\r9\tsick\tA\r-2\twell\tA\r";

template <typename T>
T* BivMapPane(BivCompMapDialog& d, PaneIDT id)
{
    return dynamic_cast<T*>(d.GetDialog()->FindPaneByID(id));
}

std::string BivMapCaption(BivCompMapDialog& d, PaneIDT id)
{
    SString text;
    BivMapPane<SCaption>(d, id)->GetDescriptor(text);
    return StdOfSString(text);
}

class BivCompMapDialogTest : public AppWindowsTest {
protected:
    void TearDown() override
    {
        sBCMD = nullptr;
        AppWindowsTest::TearDown();
    }
    // X on "X" and Y on "Y" (the preferred axes put the sample numbers on Y).
    static void Choose(BivCompMapDialog& d, const char* v1, const char* v2, SInt32 colItem)
    {
        BivMapPane<SPopupMenu>(d, 'pop1')->SetValue(2);
        BivMapPane<SPopupMenu>(d, 'pop2')->SetValue(3);
        BivMapPane<LEditField>(d, 'Cmp1')->SetText(v1);
        BivMapPane<LEditField>(d, 'Cmp2')->SetText(v2);
        BivMapPane<SPopupMenu>(d, 'ColN')->SetValue(colItem);
        d.CharacteristicChosen();
        d.DoBivLoop();
    }
    // The file read and "sick" against "well" on "State".
    static void ReadAndChoose(BivCompMapDialog& d)
    {
        d.DoBivLoop();
        d.ReadCharacteristics(SString(kBivMapChars), SString("chars.txt"));
        Choose(d, "sick", "well", 4);
    }
};

}  // namespace

TEST_F(BivCompMapDialogTest, GroupsMapStatisticsAndPValues)
{
    BivMapSamples s;
    BivCompMapDialog d(nullptr, s.root.get());
    ASSERT_FALSE(d.IsClosing());
    auto* parm = BivMapPane<SPopupMenu>(d, 'smpP');
    ASSERT_EQ(parm->CountMenuItems(), 1);
    d.DoBivLoop();
    EXPECT_EQ(d.Group(1), nullptr);
    // No groups yet: the population's own graph.
    EXPECT_TRUE(d.GetDialog()->WriteImagePNG((ScreenshotDir() / "bivmap-dialog-single.png").string().c_str()));

    d.ReadCharacteristics(SString(kBivMapChars), SString("chars.txt"));
    EXPECT_EQ(BivMapCaption(d, 'File'), "Current File: chars.txt");
    auto* col = BivMapPane<SPopupMenu>(d, 'ColN');
    ASSERT_EQ(col->CountMenuItems(), 5);
    EXPECT_EQ(col->GetMenuItemText(2), "Batch all characteristics");
    auto* pick = BivMapPane<SPopupMenu>(d, 'Aut1');
    EXPECT_EQ(pick->CountMenuItems(), 5);  // Choose, A, B, sick, well: no sample numbers

    // The separator goes back to "Choose".
    col->SetValue(3);
    d.CharacteristicChosen();
    EXPECT_EQ(col->GetValue(), 1);

    Choose(d, "sick", "well", 4);
    ASSERT_NE(d.Group(1), nullptr);
    ASSERT_NE(d.Group(2), nullptr);
    EXPECT_EQ(d.Group(1)->Count(true), 3 * kBivMapPerSample);
    EXPECT_EQ(d.Group(2)->Count(true), 3 * kBivMapPerSample);
    EXPECT_EQ(StdOfSString(d.Results().events1), std::to_string(3 * kBivMapPerSample));
    ASSERT_TRUE(d.Difference().HasGrid());
    EXPECT_FALSE(d.Results().sensA.Length() == 0);
    // Samples 9 and -2 have no slot; three per group remain.
    EXPECT_EQ(BivMapCaption(d, 'NSmp'), "# of Samples\rsick: 3\rwell: 3");

    // The upper class fractions per sample, counted plainly through the map.
    const BivDifference& diff = d.Difference();
    TSArray<double> up1, up2;
    for (SInt32 smp = 0; smp < 6; ++smp) {
        SInt32 n = 0;
        for (size_t e = 0; e < s.smp.size(); ++e)
            if (s.smp[e] == smp && diff.diff[size_t(s.ys[e] >> 2) * 256 + size_t(s.xs[e] >> 2)] > 0.2)
                ++n;
        TSArray<double>& list = smp % 2 == 0 ? up1 : up2;
        list[list.GetCount()] = double(float(n) / float(kBivMapPerSample));
    }
    const double p = StudentsTTest(up1, up2, true, true, 1e-20, true);
    EXPECT_LT(p, 0.05);
    EXPECT_EQ(BivMapCaption(d, 'APVl'), StdOfSString(BivPValueText(p)));
    EXPECT_TRUE(d.GetDialog()->WriteImagePNG((ScreenshotDir() / "bivmap-dialog.png").string().c_str()));

    // Classes shown over the density plot.
    BivMapPane<LControl>(d, 'DrGt')->SetValue(1);
    d.DoBivLoop();
    EXPECT_TRUE(d.GetDialog()->WriteImagePNG((ScreenshotDir() / "bivmap-dialog-classes.png").string().c_str()));

    // The same value twice: the same samples, no p-value.
    Choose(d, "sick", "sick", 4);
    EXPECT_EQ(BivMapCaption(d, 'APVl'), "");
    EXPECT_EQ(BivMapCaption(d, 'BPVl'), "");
    for (float v : d.Difference().diff) ASSERT_EQ(v, 0.0f);
}

TEST_F(BivCompMapDialogTest, GatesAreNamedByCharacteristicAndValuesAndHoldTheClassBins)
{
    BivMapSamples s;
    BivCompMapDialog d(nullptr, s.root.get());
    ReadAndChoose(d);
    ASSERT_TRUE(d.Difference().HasGrid());
    SString path;
    s.root->PopulationPath(path);
    const SampleIDT id = s.f.sample->GetSampleID();
    d.Create(SDropSampleID{id.reservedID, id.batchID, id.sampleID}, path);
    FAnalysisNode* upper = s.root->FindByPath(SString("Sample State sick>well"), true);
    FAnalysisNode* lower = s.root->FindByPath(SString("Sample State sick<well"), true);
    ASSERT_NE(upper, nullptr);
    ASSERT_NE(lower, nullptr);
    EXPECT_EQ(s.root->FindByPath(SString("Sample State sick~well"), true), nullptr);  // middle not checked
    // The upper gate holds exactly the events whose bin lies above the upper bound.
    SInt32 plain = 0;
    for (size_t e = 0; e < s.xs.size(); ++e) {
        const double v = d.Difference().diff[size_t(s.ys[e] >> 2) * 256 + size_t(s.xs[e] >> 2)];
        plain += 0.2 < v && v <= 1.0;
    }
    auto* upperPop = dynamic_cast<FPopulationNode*>(upper);
    ASSERT_NE(upperPop, nullptr);
    upperPop->ComputePopulationGates();
    EXPECT_EQ(upperPop->Count(true), plain);
    EXPECT_GT(plain, 0);
}

TEST_F(BivCompMapDialogTest, MovieFrameIsTallerByTheResultRows)
{
    BivMapSamples s;
    BivCompMapDialog d(nullptr, s.root.get());
    ReadAndChoose(d);
    Rect frame{0, 0, 400, 400};
    PicList movie(frame, nullptr, 'PLst');
    d.AddGraphicToMovie(&movie);
    ASSERT_EQ(movie.GetCount(), 1);
    TextTraitsRecord traits;
    UTextTraits::LoadTextTraits(128, traits);
    PicItem* item = movie.GetItem(1);
    const Rect r = item->GetListRect();
    EXPECT_EQ(r.bottom - r.top, 257 + 6 * traits.size + 30);
}

TEST_F(BivCompMapDialogTest, NoSampleInformationClosesAndSmallKIsNotListed)
{
    BivMapSamples s("keyed");
    BivCompMapDialog d(nullptr, s.root.get());
    EXPECT_TRUE(d.IsClosing());
    EXPECT_EQ(BivMapPane<SPopupMenu>(d, 'smpP')->CountMenuItems(), 0);
}

TEST_F(BivCompMapDialogTest, BatchMakesAFramePerCharacteristic)
{
    BivMapSamples s;
    BivCompMapDialog d(nullptr, s.root.get());
    d.DoBivLoop();
    d.ReadCharacteristics(SString(kBivMapChars), SString("chars.txt"));
    BivMapPane<SPopupMenu>(d, 'pop1')->SetValue(2);
    BivMapPane<SPopupMenu>(d, 'pop2')->SetValue(3);
    BivMapPane<LEditField>(d, 'Cmp1')->SetText("sick");
    BivMapPane<LEditField>(d, 'Cmp2')->SetText("well");
    const size_t before = SPicListController::OpenControllers().size();
    auto* col = BivMapPane<SPopupMenu>(d, 'ColN');
    col->SetValue(2);
    d.CharacteristicChosen();
    ASSERT_EQ(SPicListController::OpenControllers().size(), before + 1);
    SPicListController* output = SPicListController::OpenControllers().back();
    ASSERT_NE(output->GetPicList(), nullptr);
    EXPECT_EQ(output->GetPicList()->GetCount(), 2);
    // The menu stays at the last characteristic; its values ("sick", "well") occur only in "State".
    EXPECT_EQ(col->GetValue(), 5);
    EXPECT_EQ(StdOfSString(d.Results().samples1), "0");
    EXPECT_EQ(d.Results().specA.Length(), 0);
    output->Close();
}

// The map reads the events on every pass: while the dialog is open the
// memory manager may not purge the sample, and closing lets go of it.
TEST_F(BivCompMapDialogTest, TheSampleStaysLockedWhileTheDialogIsOpen)
{
    BivMapSamples s;
    FSample* sample = s.f.sample.get();
    ASSERT_FALSE(sample->IsLocked());
    {
        BivCompMapDialog d(nullptr, s.root.get());
        ASSERT_FALSE(d.IsClosing());
        ReadAndChoose(d);
        EXPECT_TRUE(sample->IsLocked());
        sample->SetPurged(false);  // loaded, so only the lock keeps it
        EXPECT_NE(SMemoryManager::FindBlockToPurge(), static_cast<SPurgeableObject*>(sample));
        SMemoryManager::PurgeReallyOldMemory(true);
        EXPECT_FALSE(sample->TestPurged());
    }
    EXPECT_FALSE(sample->IsLocked());
}
