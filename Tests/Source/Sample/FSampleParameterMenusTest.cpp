// The parameter menus of a real file's sample on the toolkit's controls in a
// window: a pop-up and a dot button stay empty until clicked, then show the
// sample's parameters (the pop-up with the graph types), pick the chosen
// one, and show a parameter added since at the next click. Picture as
// <build>/screenshots/parameter-menus.png. Skipped without the real test data.
#include "Platform/PowerPlant/LWindow.h"
#include "SClass/MenuRelated/SMenuUtility.h"
#include "SClass/MenuRelated/SPopupMenu.h"
#include "SClass/MenuRelated/SPopupMenuDot.h"
#include "Source/Data/Sample/FSample.h"
#include "Source/Data/Parameters/GParameter.h"
#include "Source/Documents/Workspace/FWorkspace.h"
#include "Tests/Source/Sample/SampleFileSupport.h"
#include "Tests/Support/QtWindowsTest.h"
#include "Tests/Support/DataServiceDoubles.h"
#include "Tests/Support/TestHelpers.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <memory>
#include <string>
#include <vector>

namespace {

// Menu items count from 1 while the returned vector counts from 0, so menu item 3 is element 2.
// The tests below depend on that shift.
std::vector<std::string> ParameterMenuItems(SMenuUtility& menu)
{
    std::vector<std::string> items;
    for (SInt32 i = 1; i <= menu.CountItems(); ++i) {
        SString text;
        menu.GetItemText(i, text);
        items.push_back(Str(text));
    }
    return items;
}

class ParameterMenusTest : public AppWindowsTest {
protected:
    // A fatal failure or a skip in here keeps the test body from running, but TearDown still runs,
    // so it has to cope with a sample or window that was never made.
    void SetUp() override
    {
        AppWindowsTest::SetUp();
        TheMenuTrackerDouble().Reset();
        // Without a data directory the path stays empty, and the next line then stops the set-up
        // before the file is touched.
        const std::string file = RealDataDir().empty() ? "" : RealDataDir() + "/fcs/Data001.fcs";
        if (file.empty() || !std::filesystem::exists(file)) QY_FAIL_OR_SKIP_MISSING("Tests/Data/fcs/Data001.fcs");
        mSample = std::make_unique<FSample>(&mWorkspace);
        ASSERT_EQ(sampletest::ReadIntoSample(mSample.get(), file), 0);
        mWindow.reset(BuildShownWindow("PPob 0\n'wind' title=\"Menus\" bounds=40,40,320,90 {\n"
                                       "  'gpop' id='Pop1' frame=16,16,180,22\n"
                                       "  'BPMn' id='Dot1' frame=212,16,24,22\n}\n"));
        ASSERT_NE(mWindow, nullptr);
        // The cast gives null both when no pane has the ID and when the pane is of another class,
        // so the two asserts below cover either mistake in the layout text.
        mPopup = dynamic_cast<SPopupMenu*>(mWindow->FindPaneByID('Pop1'));
        mDot = dynamic_cast<SPopupMenuDot*>(mWindow->FindPaneByID('Dot1'));
        ASSERT_NE(mPopup, nullptr);
        ASSERT_NE(mDot, nullptr);
    }
    void TearDown() override
    {
        // The menus outlive their sample and forget it.
        mSample.reset();
        mWindow.reset();
        AppWindowsTest::TearDown();
    }
    // Gives the list the menus are measured against, read from the sample with the workspace's
    // preferences and no option bits. It is a snapshot and has to be taken again after a parameter
    // is added.
    std::vector<std::string> Parameters()
    {
        SStringArray list;
        mSample->GetParameterList(list, true, mWorkspace.WorkspacePreferences(), 0);
        std::vector<std::string> out;
        for (SInt32 i = 0; i < list.GetCount(); ++i) out.push_back(Str(*list[i]));
        return out;
    }

    // Declared before the sample, which is built with its address, so the workspace is destroyed
    // after it.
    FWorkspace mWorkspace;
    std::unique_ptr<FSample> mSample;
    std::unique_ptr<LWindow> mWindow;
    // Both pointers refer to panes found in mWindow and own nothing; they must not be used once
    // the window is reset.
    SPopupMenu* mPopup = nullptr;
    SPopupMenuDot* mDot = nullptr;
};

}  // namespace

TEST_F(ParameterMenusTest, MenusAreFilledWhenClickedAndFollowTheSample)
{
    mSample->AttachToPopup(mPopup, true, 0);
    mSample->AttachToPopup(mPopup, true, 0);   // once only
    mSample->AttachToPopup(mDot, false, 0);
    // A null menu is accepted and not counted: four calls leave two attached menus.
    mSample->AttachToPopup(static_cast<SPopupMenu*>(nullptr), true, 0);
    EXPECT_EQ(mSample->AttachedMenuCount(), 2);
    EXPECT_EQ(mPopup->CountMenuItems(), 0) << "filled only when shown";

    std::vector<std::string> want = Parameters();
    ASSERT_GE(want.size(), 3u);
    // The second argument of AttachToPopup decides on this tail: the pop-up was attached with true
    // and gets a separator and two graph types, the dot button with false and gets the parameters
    // alone.
    std::vector<std::string> withTypes = want;
    withTypes.insert(withTypes.end(), {"-", "Histogram", "CDF"});

    // The answer has to be queued before the click that uses it. Item 3 counts from 1, so the
    // chosen text is want[2], which the size check above guarantees to exist.
    TheMenuTrackerDouble().answers.Push(SInt16(3));
    mPopup->TrackHotSpot(kControlButtonPart, Point{20, 20}, 0);
    EXPECT_EQ(ParameterMenuItems(*mPopup->GetMenuUtility()), withTypes);
    EXPECT_EQ(mPopup->GetValue(), 3);
    SString chosen;
    mPopup->GetStringValue(chosen);
    EXPECT_EQ(Str(chosen), want[2]);

    TheMenuTrackerDouble().answers.Push(SInt16(2));
    mDot->TrackHotSpot(kControlButtonPart, Point{20, 220}, 0);
    EXPECT_EQ(ParameterMenuItems(*mDot->GetMenuUtility()), want);
    EXPECT_EQ(mDot->GetCurrentMenuItem(), 2);

    // A parameter added since shows at the next click; the choice stays.
    auto* added = new GParameter(SString("Ratio FL1/FL2"), SString(""), mSample.get());
    added->SetKind(kParmDerived);
    mSample->AddParameter(added, false);
    want = Parameters();
    ASSERT_NE(std::find(want.begin(), want.end(), "Ratio FL1/FL2"), want.end());
    TheMenuTrackerDouble().answers.Push(SInt16(0));   // dismissed
    // A click that picks nothing still refills the menu, and the value from the first click is
    // kept.
    mPopup->TrackHotSpot(kControlButtonPart, Point{20, 20}, 0);
    std::vector<std::string> items = ParameterMenuItems(*mPopup->GetMenuUtility());
    EXPECT_NE(std::find(items.begin(), items.end(), "Ratio FL1/FL2"), items.end());
    mPopup->GetStringValue(chosen);
    EXPECT_EQ(Str(chosen), want[2]);
    EXPECT_TRUE(mWindow->WriteImagePNG((ScreenshotDir() / "parameter-menus.png").string().c_str()));

    // Detaching goes by the menu utility, not by the button itself, and leaves only the pop-up
    // attached.
    mSample->DetachMenu(mDot->GetMenuUtility());
    EXPECT_EQ(mSample->AttachedMenuCount(), 1);
}
