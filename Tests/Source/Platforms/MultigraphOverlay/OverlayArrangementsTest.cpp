// The overlay window's arrangements of graphs on real files' parameter lists:
// the standard setup items, one parameter against all, the 'AddG' choice of
// axes, the axis lists, and named arrangements saved, listed, applied and
// deleted through the preferences.
#include "Platform/PowerPlant/LEditField.h"
#include "Platform/PowerPlant/LWindow.h"
#include "Platform/PowerPlant/StDialogHandler.h"
#include "SClass/MenuRelated/SMenuUtility.h"
#include "SClass/MenuRelated/SPopupMenu.h"
#include "SClass/PanesAndViews/RowTableView.h"
#include "SClass/Strings/SXMLElement.h"
#include "Source/UI/Platforms/MultigraphOverlay/FMGOView.h"
#include "Source/UI/Platforms/MultigraphOverlay/FMultiGraphOverlay.h"
#include "Source/Analysis/Platforms/MultigraphOverlay/FOverlayNode.h"
#include "Source/Data/Preferences/Preferences.h"
#include "Source/Data/Sample/FSample.h"
#include "Source/Data/Tasks/TaskManager.h"
#include "Source/Documents/Workspace/FWorkspace.h"
#include "Source/Analysis/Workspace/Nodes/FSampleNode.h"
#include "Tests/Source/HighLevelAppObjects/AppPreferencesFixture.h"
#include "Tests/Support/QtWindowsTest.h"
#include "Tests/Support/DataServiceDoubles.h"
#include "Tests/Support/TestHelpers.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <memory>
#include <string>
#include <utility>
#include <vector>

namespace {

using OverlayGraphRows = std::vector<std::pair<std::string, std::string>>;

class OverlayArrangementsTest : public AnsweredDialogsTest {
protected:
    void SetUp() override
    {
        AnsweredDialogsTest::SetUp();
        InstallServiceDoubles();
        // The matrix draws its cells through tasks.
        if (gTaskManager == nullptr) tasks = std::make_unique<TaskManager>();
        if (RealDataDir().empty()) QY_FAIL_OR_SKIP_MISSING("real data in Tests/Data");
        // Preferences of this test's own, so saved arrangements go nowhere.
        prefs.Set(OP_Definitions)->OP_Definitions.Clear();
    }
    void TearDown() override
    {
        delete workspace;
        workspace = nullptr;
        if (gTaskManager != nullptr) gTaskManager->DeleteAllTasks();
        tasks.reset();
        prefs.Restore();
        AnsweredDialogsTest::TearDown();
    }
    // The file's overlay of its sample node, window open.
    FMGOView* OpenOn(const char* file)
    {
        FSSpec spec;
        FSPathMakeFSSpec(RealDataDir() + "/fcs/" + file, &spec);
        FSample* sample = nullptr;
        EXPECT_EQ(workspace->AddFile(spec, sample, nullptr), 1) << file;
        if (sample == nullptr) return nullptr;
        FPopulationNode* root = sample->GetNode();
        overlay = FOverlayNode::OpenNewOverlayNode(&root, 1, nullptr);
        return overlay != nullptr ? OverlayViewOf(*overlay) : nullptr;
    }
    static OverlayGraphRows Rows(FMGOView* view)
    {
        OverlayGraphRows out;
        const SStringTable& t = view->GetMatrix()->GetGraphTable();
        for (SInt32 r = 0; r < t.GetNRows(); ++r) {
            const SString* x = t.GetCell(r, 0);
            const SString* y = t.GetCell(r, 1);
            out.emplace_back(x != nullptr ? Str(*x) : "", y != nullptr ? Str(*y) : "");
        }
        return out;
    }
    GenericPreferences* Prefs() { return PrefObj(workspace->WorkspacePreferences()); }
    SStringTable& Saved() { return Prefs()->GetPreferenceSource(OP_Definitions)->OP_Definitions; }
    // The name dialog: the proposed name is expected, then confirmed.
    static void AnswerName(const std::string& proposed)
    {
        StDialogHandler::PrepareAnswer([proposed](LWindow& d) {
            auto* field = dynamic_cast<LEditField*>(d.FindPaneByID('Edit'));
            EXPECT_TRUE(field != nullptr && field->GetText() == proposed);
            return MessageT('Okay');
        });
    }
    static std::vector<std::string> MenuItems(SMenuUtility* menu)
    {
        std::vector<std::string> out;
        for (SInt32 i = 1; i <= menu->GetCount(); ++i) {
            SString text;
            menu->GetItemText(i, text);
            out.push_back(Str(text));
        }
        return out;
    }

    ScopedAppPreferences prefs;
    std::unique_ptr<TaskManager> tasks;
    FWorkspace* workspace = new FWorkspace;
    FOverlayNode* overlay = nullptr;
};

const std::string kOvFSC = "FSC-H", kOvSSC = "SSC-H", kOvFL1 = "FL1-H", kOvFL2 = "FL2-H", kOvFL3 = "FL3-H";

}  // namespace

TEST_F(OverlayArrangementsTest, StandardItemsOnAFileWithScatterAndThreeFluorescenceParameters)
{
    FMGOView* view = OpenOn("Data001.fcs");
    ASSERT_TRUE(view != nullptr && view->GetMatrix() != nullptr);
    struct Case {
        long item;
        OverlayGraphRows rows;
    };
    const Case cases[] = {
        {9, {{kOvFSC, kOvSSC}, {kOvFL2, kOvFL1}, {kOvFL3, kOvFL1}, {kOvFL3, kOvFL2}}},
        {10,
         {{kOvFSC, kOvSSC},
          {kOvFL1, ""},
          {kOvFL2, kOvFL1},
          {kOvFL3, kOvFL1},
          {kOvFL2, ""},
          {kOvFL3, kOvFL2},
          {kOvFL3, ""}}},
        {11,
         {{kOvSSC, kOvFSC},
          {kOvFL1, kOvFSC},
          {kOvFL2, kOvFSC},
          {kOvFL3, kOvFSC},
          {kOvFL1, kOvSSC},
          {kOvFL2, kOvSSC},
          {kOvFL3, kOvSSC},
          {kOvFL2, kOvFL1},
          {kOvFL3, kOvFL1},
          {kOvFL3, kOvFL2}}},
        {12,
         {{kOvFSC, ""},
          {kOvSSC, kOvFSC},
          {kOvFL1, kOvFSC},
          {kOvFL2, kOvFSC},
          {kOvFL3, kOvFSC},
          {kOvSSC, ""},
          {kOvFL1, kOvSSC},
          {kOvFL2, kOvSSC},
          {kOvFL3, kOvSSC},
          {kOvFL1, ""},
          {kOvFL2, kOvFL1},
          {kOvFL3, kOvFL1},
          {kOvFL2, ""},
          {kOvFL3, kOvFL2},
          {kOvFL3, ""}}},
        // The odd one out goes against the last pair's y.
        {13, {{kOvFSC, kOvSSC}, {kOvFL1, kOvFL2}, {kOvFL3, kOvFL2}}},
        {14, {{kOvFSC, ""}, {kOvSSC, ""}, {kOvFL1, ""}, {kOvFL2, ""}, {kOvFL3, ""}}},
    };
    for (const Case& k : cases) {
        SCOPED_TRACE(k.item);
        EXPECT_EQ(view->SetupMenuAction(k.item, 0), 0);
        EXPECT_EQ(Rows(view), k.rows);
    }
    // Titles, separators and items past the menu change nothing.
    for (long item : {1L, 5L, 8L, 15L, 16L, 99L, 0L, -3L}) {
        EXPECT_EQ(view->SetupMenuAction(item, 0), 0);
        EXPECT_EQ(Rows(view).size(), 5u) << item;
    }

    // Side scatter on x when forward scatter is not wanted there.
    Prefs()->SetPreferenceSource(GW_ForwardScatterOnXAxis)->GW_ForwardScatterOnXAxis = false;
    view->SetupMenuAction(13, 0);
    ASSERT_FALSE(Rows(view).empty());
    EXPECT_EQ(Rows(view)[0], std::make_pair(kOvSSC, kOvFSC));

    // One parameter against all the others, either way round; time never.
    view->CreateYbyAll(SString(kOvFL2.c_str()));
    EXPECT_EQ(Rows(view), (OverlayGraphRows{{kOvFSC, kOvFL2}, {kOvSSC, kOvFL2}, {kOvFL1, kOvFL2}, {kOvFL3, kOvFL2}}));
    view->CreateXbyAll(SString("Time"), true);
    EXPECT_EQ(Rows(view), (OverlayGraphRows{{"Time", kOvFSC},
                                            {"Time", kOvSSC},
                                            {"Time", kOvFL1},
                                            {"Time", kOvFL2},
                                            {"Time", kOvFL3}}));

    // The axis lists: time only with all, the y list ends in the histogram.
    SStringArray xs, ys;
    view->GetAxisStrings(false, xs, false);
    // The matrix's y pop-up asks the window for its list.
    view->GetMatrix()->BroadcastMessage(msg_OverlayYParameters, &ys);
    std::vector<std::string> xList, yList;
    for (SInt32 i = 0; i < xs.GetCount(); ++i) xList.push_back(Str(*xs[i]));
    for (SInt32 i = 0; i < ys.GetCount(); ++i) yList.push_back(Str(*ys[i]));
    EXPECT_EQ(xList, (std::vector<std::string>{kOvFSC, kOvSSC, kOvFL1, kOvFL2, kOvFL3}));
    EXPECT_EQ(yList, (std::vector<std::string>{kOvFSC, kOvSSC, kOvFL1, kOvFL2, kOvFL3, "Time: Time (204.80 sec.)", "-",
                                                "Histogram"}));
}

TEST_F(OverlayArrangementsTest, ACompensatedFileLeavesItsUncompensatedFluorescenceOut)
{
    FMGOView* view = OpenOn("111.fcs");
    ASSERT_TRUE(view != nullptr && view->GetMatrix() != nullptr);
    FSample* sample = overlay->ParentSample();
    ASSERT_TRUE(sample->IsCompensated()) << "111.fcs carries a spillover matrix";
    view->SetupMenuAction(13, 0);
    // The first forward and side scatter parameters, then the compensated
    // fluorescence parameters two by two in index order; the one left over
    // against the last pair's y.
    const OverlayGraphRows expected = {{"FSC-A", "SSC-A"},       {"<B515-A>", "<G560-A>"}, {"<G610-A>", "<G660-A>"},
                                       {"<G710-A>", "<G780-A>"}, {"<R660-A>", "<R710-A>"}, {"<R780-A>", "<V450-A>"},
                                       {"<V545-A>", "<V585-A>"}, {"<V800-A>", "<V585-A>"}};
    EXPECT_EQ(Rows(view), expected);
    // Histograms: the three scatter parameters and the 13 compensated ones.
    view->SetupMenuAction(14, 0);
    EXPECT_EQ(Rows(view).size(), 16u);
    for (const auto& row : Rows(view)) EXPECT_NE(row.first, "B710-A");

    // The axis lists show the 18 uncompensated ones only on request.
    SStringArray xs;
    view->GetAxisStrings(false, xs, false);
    EXPECT_EQ(xs.GetCount(), 16);
    EXPECT_LT(xs.FindIndexOf(SString("B710-A")), 0);
    Prefs()->SetPreferenceSource(QY_ShowUncompensatedParameters)->QY_ShowUncompensatedParameters = true;
    view->GetAxisStrings(false, xs, false);
    EXPECT_EQ(xs.GetCount(), 34);
    EXPECT_GE(xs.FindIndexOf(SString("B710-A")), 0);
}

TEST_F(OverlayArrangementsTest, AddGraphTakesTheLeastUsedLabelsAndStopsWhenAllAreUsedUp)
{
    FMGOView* view = OpenOn("Data001.fcs");
    ASSERT_TRUE(view != nullptr && view->GetMatrix() != nullptr);
    // Opening added the first graph; each press adds the next least-used pair.
    EXPECT_EQ(Rows(view), (OverlayGraphRows{{kOvFSC, kOvSSC}}));
    view->ObeyCommand('AddG', nullptr);
    view->ObeyCommand('AddG', nullptr);
    EXPECT_EQ(Rows(view), (OverlayGraphRows{{kOvFSC, kOvSSC}, {kOvFL1, kOvFL2}, {kOvFL3, kOvFSC}}));

    // Four labels in two graphs each and FL3-H in none: FL3-H against itself.
    view->SetupMenuAction(11, 0);
    view->GetMatrix()->DeleteAllGraphs();
    for (const auto& [x, y] : OverlayGraphRows{{kOvFSC, kOvSSC}, {kOvFL1, kOvFL2}, {kOvFSC, kOvSSC}, {kOvFL1, kOvFL2}})
        view->GetMatrix()->AddGraphic(SString(x.c_str()), SString(y.c_str()));
    view->NewGraph();
    EXPECT_EQ(Rows(view).back(), std::make_pair(kOvFL3, kOvFL3));

    // Every label in 50 graphs: nothing is added, and no failed check.
    view->GetMatrix()->DeleteAllGraphs();
    for (int i = 0; i < 25; ++i)
        for (const std::string& label : {kOvFSC, kOvSSC, kOvFL1, kOvFL2, kOvFL3})
            view->GetMatrix()->AddGraphic(SString(label.c_str()), SString(label.c_str()));
    view->NewGraph();
    EXPECT_EQ(Rows(view).size(), 125u);
    EXPECT_TRUE(TheFailedCheckDouble().reports.empty());
}

TEST_F(OverlayArrangementsTest, NamedArrangementsAreSavedListedAppliedAndDeleted)
{
    FMGOView* view = OpenOn("Data001.fcs");
    ASSERT_TRUE(view != nullptr && view->GetSetupMenu() != nullptr);
    SMenuUtility* menu = view->GetSetupMenu()->GetMenuUtility();

    // Without graphs there is nothing to save and nobody is asked.
    view->GetMatrix()->DeleteAllGraphs();
    view->SetupMenuAction(6, 0);
    EXPECT_EQ(Saved().GetNRows(), 0);

    view->SetupMenuAction(9, 0);
    AnswerName("Overlay view");
    view->SetupMenuAction(6, 0);
    view->SetupMenuAction(14, 0);
    AnswerName("Overlay view-1");
    view->SetupMenuAction(6, 0);
    ASSERT_EQ(Saved().GetNRows(), 2);
    EXPECT_EQ(Str(*Saved().GetCell(0, 0)), "Overlay view");
    EXPECT_EQ(Str(*Saved().GetCell(0, 3)), kOvFL2);
    EXPECT_EQ(Str(*Saved().GetCell(0, 4)), kOvFL1);
    // A saved name in other case is refused; a cancel saves nothing.
    StDialogHandler::PrepareAnswer([](LWindow& d) {
        dynamic_cast<LEditField*>(d.FindPaneByID('Edit'))->SetText("OVERLAY VIEW-1");
        return msg_Nothing;
    });
    StDialogHandler::PrepareAnswer([](LWindow& d) {
        EXPECT_FALSE(d.FindPaneByID('Okay')->IsEnabled());
        return MessageT('Okay');
    });
    StDialogHandler::PrepareAnswer(MessageT('Cncl'));
    view->SetupMenuAction(6, 0);
    EXPECT_EQ(Saved().GetNRows(), 2);

    // The menu: the fixed items, one "All parameters vs. " item a
    // parameter, a separator and the saved names.
    view->LoadMenuItems(menu);
    const std::vector<std::string> items = MenuItems(menu);
    const long fixed = 15, labels = view->GetMenuItemCount() - fixed;
    ASSERT_EQ(long(items.size()), fixed + labels + 3);
    EXPECT_EQ(items[size_t(fixed)], "All parameters vs. FSC-H");
    EXPECT_EQ(items[size_t(fixed + labels + 1)], "Overlay view");
    EXPECT_EQ(items[size_t(fixed + labels + 2)], "Overlay view-1");
    EXPECT_FALSE(menu->IsItemEnabled(1));
    EXPECT_FALSE(menu->IsItemEnabled(SInt32(fixed + labels + 1)));
    // Loading again lists the same.
    view->LoadMenuItems(menu);
    EXPECT_EQ(MenuItems(menu), items);

    // An "All parameters vs. " item, then the first arrangement.
    view->SetupMenuAction(16, 0);
    EXPECT_EQ(Rows(view), (OverlayGraphRows{{kOvSSC, kOvFSC}, {kOvFL1, kOvFSC}, {kOvFL2, kOvFSC}, {kOvFL3, kOvFSC}}));
    view->SetupMenuAction(view->GetMenuItemCount() + 2, 0);
    EXPECT_EQ(Rows(view), (OverlayGraphRows{{kOvFSC, kOvSSC}, {kOvFL2, kOvFL1}, {kOvFL3, kOvFL1}, {kOvFL3, kOvFL2}}));
    EXPECT_EQ(view->GetSetupMenu()->GetValue(), 1);
    // A row with a last x but no y gives a histogram.
    SStringArray* odd = Saved()[Saved().GetNRows()];
    *(*odd)[0] = SString("Odd");
    *(*odd)[1] = SString(kOvFL1.c_str());
    *(*odd)[2] = SString(kOvFL2.c_str());
    *(*odd)[3] = SString(kOvFL3.c_str());
    view->SetupMenuAction(view->GetMenuItemCount() + 4, 0);
    EXPECT_EQ(Rows(view), (OverlayGraphRows{{kOvFL1, kOvFL2}, {kOvFL3, ""}}));

    // Deleting asks first; a cancel keeps them.
    TheNotificationDouble().confirmAnswers.Push(UInt32('Canc'));
    view->SetupMenuAction(7, 0);
    EXPECT_EQ(Saved().GetNRows(), 3);
    TheNotificationDouble().confirmAnswers.Push(UInt32('Conf'));
    view->SetupMenuAction(7, 0);
    EXPECT_EQ(Saved().GetNRows(), 0);
    view->LoadMenuItems(menu);
    EXPECT_EQ(long(MenuItems(menu).size()), view->GetMenuItemCount());

    // The picture of a saved arrangement applied, once its cells are drawn.
    view->SetupMenuAction(10, 0);
    for (int pass = 0; pass < 8; ++pass) {
        view->GetWindow()->UpdatePort();
        gTaskManager->DoTasks(false);
    }
    view->GetWindow()->UpdatePort();
    std::filesystem::create_directories(ScreenshotDir());
    EXPECT_TRUE(view->GetWindow()->WriteImagePNG((ScreenshotDir() / "overlay-arrangement.png").string().c_str()));
}

TEST_F(OverlayArrangementsTest, SavingWithTheWindowOpenWritesItsStateUnderParameterNames)
{
    FMGOView* view = OpenOn("Data001.fcs");
    ASSERT_TRUE(view != nullptr && view->GetMatrix() != nullptr);
    // The window shows the time parameter by its descriptor.
    const SString timeLabel("Time: Time (204.80 sec.)");
    view->CreateYbyAll(timeLabel);
    view->SetupMenuAction(3, 0);
    ASSERT_EQ(Rows(view).size(), 5u);
    EXPECT_EQ(Rows(view)[0].second, Str(timeLabel));

    std::unique_ptr<SXMLElement> element(overlay->StreamToXML(nullptr));
    SString text;
    element->StreamTo(text);
    const std::string xml = Str(text);
    EXPECT_NE(xml.find("<graphList xParameter=\"FSC-H\" yParameter=\"Time\" />"), std::string::npos) << xml;
    EXPECT_NE(xml.find("graphType=\"Contour\""), std::string::npos) << xml;
    // The window gave the sample's population its colour.
    EXPECT_NE(xml.find("color="), std::string::npos) << xml;
    EXPECT_EQ(overlay->GetColors().size(), 1u);

    // A second Open keeps the one window; the copy made now has none.
    overlay->Open();
    EXPECT_EQ(overlay->GetView(), view);
    std::unique_ptr<FOverlayNode> copy(new FOverlayNode(overlay));
    EXPECT_EQ(copy->GetView(), nullptr);
    EXPECT_EQ(Str(*copy->GetGraphList().GetCell(4, 1)), "Time");
    EXPECT_EQ(copy->GetGraphType(), UInt32(kOverlayContour));

    // Open, a population added again is listed again.
    FPopulationNode* root = overlay->ParentSample()->GetNode();
    overlay->AddPopulation(root);
    overlay->AddPopulation(root);
    EXPECT_EQ(view->GetList()->GetNRows(), 3);
    EXPECT_EQ(view->GetMatrix()->GetNPopulations(), 3);

    // Copying a closed node's content into the open one shows it, parameter
    // names as descriptors.
    SXMLElement source;
    SString text2("<OverlayGraphs name=\"O\" graphType=\"Density\"><graphList xParameter=\"Time\"/>"
                  "<subsetList gatePath=\"\" color=\"Blue\"/></OverlayGraphs>\r");
    ASSERT_TRUE(source.StreamFrom(text2));
    FAnalysisReadContext readContext;
    std::unique_ptr<FAnalysisNode> other(FAnalysisNode::StreamFromXML(&source, workspace, readContext));
    overlay->CopyContentSelf(dynamic_cast<FOverlayNode*>(other.get()));
    EXPECT_EQ(Rows(view), (OverlayGraphRows{{Str(timeLabel), ""}}));
    EXPECT_EQ(view->GetMatrix()->GetGraphType(), UInt32(kOverlayDensity));
}
