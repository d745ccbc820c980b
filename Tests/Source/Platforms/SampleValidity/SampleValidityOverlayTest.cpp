// The sample-validity window's 'Open' (every parameter against time, or
// against event number, in a "Validation Graphs" overlay under the sample)
// and 'Help', on real data files; the overlay survives a save and a reopen
// in both workspace forms.
#include "Platform/Framework/LPeriodical.h"
#include "Platform/PowerPlant/LWindow.h"
#include "SClass/PanesAndViews/RowTableView.h"
#include "Source/UI/Platforms/MultigraphOverlay/FMGOView.h"
#include "Source/UI/Platforms/MultigraphOverlay/FMultiGraphOverlay.h"
#include "Source/Analysis/Platforms/MultigraphOverlay/FOverlayNode.h"
#include "Source/Documents/Workspace/FSampleHistograms.h"
#include "Source/UI/Platforms/SampleValidity/FSampleValidity.h"
#include "Source/Data/Gates/FEventNumberGate.h"
#include "Source/Data/Gates/FGateMgr.h"
#include "Source/Data/Sample/FSample.h"
#include "Source/Data/Sample/FSampleMgr.h"
#include "Source/Data/Sample/GEvNumParameter.h"
#include "Source/Data/Parameters/GParameter.h"
#include "Source/Documents/Workspace/FWorkspace.h"
#include "Source/Analysis/Workspace/Nodes/FGraphNode.h"
#include "Source/Analysis/Workspace/Nodes/FPopulationNode.h"
#include "Source/Analysis/Workspace/Nodes/FSampleNode.h"
#include "Tests/SClass/FilesAndStreams/StreamTestFiles.h"
#include "Tests/Support/QtWindowsTest.h"
#include "Tests/Support/ServiceDoubles.h"
#include "Tests/Support/TestHelpers.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <set>
#include <string>

namespace {

// The workspace is a plain pointer because the reopening test deletes it halfway. The tests take a
// sample from Add, pass it to ListAndSelect, send 'Open' to the platform that comes back, and look
// for the resulting node with OverlayNamed.
class SampleValidityOverlayTest : public AppWindowsTest {
protected:
    void SetUp() override
    {
        AppWindowsTest::SetUp();
        InstallServiceDoubles();
        if (RealDataDir().empty()) QY_FAIL_OR_SKIP_MISSING("real data in Tests/Data");
    }
    void TearDown() override
    {
        // The validity platform is reached through the workspace, so it has to go first. The
        // workspace is null when a test has already deleted it, and deleting a platform that was
        // never made does nothing.
        if (workspace != nullptr) delete workspace->GetSampleValidity();
        // The overlay nodes own their windows: the tree goes before the sweep.
        delete workspace;
        AppWindowsTest::TearDown();
    }
    // Gives null when the file was not added; the failure is recorded here, but each test has to
    // stop itself before using the result.
    FSample* Add(const char* name)
    {
        FSSpec spec;
        FSPathMakeFSSpec(RealDataDir() + "/fcs/" + name, &spec);
        FSample* sample = nullptr;
        EXPECT_EQ(workspace->AddFile(spec, sample, nullptr), 1) << name;
        return sample;
    }
    // The platform with the sample listed and selected.
    FSampleValidity* ListAndSelect(FSample* sample)
    {
        FSampleValidity::AddToList(sample);
        FSampleValidity* platform = workspace->GetSampleValidity();
        if (platform == nullptr) return nullptr;
        ListTableView* list = platform->GetSampleList();
        // Clears whatever was selected, so that the sample's row is the only one 'Open' acts on.
        // The row is then found by the sample ID in column 4.
        list->ClearAllSelections(false);
        list->SetRowSelected(list->FindFirstInColumn(4, IDText(sample)), true, true);
        return platform;
    }
    // The ID as text serves both to find the sample's row in the list and to recognise the sample
    // in a reopened workspace, where its pointer is a different one.
    static SString IDText(FSample* sample)
    {
        SString id;
        sample->GetSampleID().ConvertToString(id);
        return id;
    }
    // Looks only at the direct children of the sample node and compares the whole name, so
    // "Validation Graphs-1" is not taken for "Validation Graphs". Gives null when there is none.
    static FOverlayNode* OverlayNamed(FSampleNode* root, const char* name)
    {
        for (FAnalysisNode* c = root->Child(); c != nullptr; c = c->Next())
            if (c->GetType() == kOverlayNode && Str(c->OwnName()) == name) return dynamic_cast<FOverlayNode*>(c);
        return nullptr;
    }
    // Every graph is x (by name) against one other parameter, each
    // parameter once: the window shows descriptors, the node keeps names.
    static void ExpectXAgainstAll(FSample* sample, GParameter* x, const SStringTable& graphs, bool asNames)
    {
        // The x column is expected to hold the parameter's name in both cases; asNames changes
        // only what is expected in the y column.
        const SString xText = x->Name();
        std::set<std::string> ys;
        for (SInt32 r = 0; r < graphs.GetNRows(); ++r) {
            EXPECT_EQ(Str(*graphs.GetCell(r, 0)), Str(xText)) << r;
            ys.insert(Str(*graphs.GetCell(r, 1)));
        }
        std::set<std::string> expected;
        for (SInt16 i = 0; i < sample->GetNParms(); ++i) {
            GParameter* p = sample->GetParmNoLoad(i);
            if (p == x) continue;
            SString text;
            if (asNames)
                text = p->Name();
            else
                p->GetDescriptor(text);
            expected.insert(Str(text));
        }
        EXPECT_EQ(ys, expected);
        // The sets ignore repeats, so the row count is needed as well: equal sets and exactly one
        // row for each parameter other than x together show that none is missing or doubled.
        EXPECT_EQ(graphs.GetNRows(), sample->GetNParms() - 1);
    }

    FWorkspace* workspace = new FWorkspace;
};

}  // namespace

// Follows one overlay through its two copies of the state: the matrix in the open window, and the
// node, whose lists are compared only after SynchronizeView has brought them up to date.
TEST_F(SampleValidityOverlayTest, OpenPlotsEveryParameterAgainstTimeInANamedOverlay)
{
    FSample* sample = Add("Data001.fcs");
    ASSERT_NE(sample, nullptr);
    GParameter* time = sample->FindTimeParm(true);
    ASSERT_NE(time, nullptr) << "Data001.fcs has a time parameter";
    FSampleValidity* platform = ListAndSelect(sample);
    ASSERT_NE(platform, nullptr);

    platform->ObeyCommand('Open', nullptr);
    FSampleNode* root = sample->GetNode();
    FOverlayNode* overlay = OverlayNamed(root, "Validation Graphs");
    ASSERT_NE(overlay, nullptr);
    EXPECT_NE(sample->GetEventNumParm(), nullptr);
    // Gives null for an overlay whose window is not open, so the check for null is also the check
    // that 'Open' opened it.
    FMGOView* view = OverlayViewOf(*overlay);
    ASSERT_NE(view, nullptr);
    ASSERT_NE(view->GetWindow(), nullptr);
    EXPECT_TRUE(view->GetWindow()->IsVisible());
    // The window shows descriptors; the matrix draws the sample's own events
    // in contour mode, the one population being the sample.
    ExpectXAgainstAll(sample, time, view->GetMatrix()->GetGraphTable(), false);
    EXPECT_EQ(view->GetMatrix()->GetGraphType(), UInt32(kOverlayContour));
    ASSERT_EQ(view->GetMatrix()->CountPopulations(), 1);
    EXPECT_EQ(view->GetMatrix()->GetPopulationNode(1), root);
    std::vector<SInt32> events;
    view->GetMatrix()->PopulationEvents(1, events);
    // As many events as the sample has rows means that no gate was applied.
    EXPECT_EQ(SInt32(events.size()), sample->GetNRows());
    Str255 title;
    view->GetWindow()->GetDescriptor(title);
    // A Str255 keeps its length in byte 0 and the characters from byte 1 on, without a closing
    // zero, so both have to be passed to the string.
    const std::string shown(reinterpret_cast<const char*>(title) + 1, title[0]);
    EXPECT_NE(shown.find(": Validation Graphs"), std::string::npos) << shown;

    // The node holds the window's state in parameter names once synchronised.
    overlay->SynchronizeView();
    ExpectXAgainstAll(sample, time, overlay->GetGraphList(), true);
    ASSERT_EQ(overlay->GetGatePaths().GetCount(), 1);
    EXPECT_EQ(overlay->GetColors().size(), 1u);
    EXPECT_EQ(overlay->GetGraphType(), UInt32(kOverlayContour));

    // The folder has to exist before the image is written; the call does nothing when it is
    // already there.
    std::filesystem::create_directories(ScreenshotDir());
    EXPECT_TRUE(view->GetWindow()->WriteImagePNG((ScreenshotDir() / "overlay-validation-graphs.png").string().c_str()));

    // A second Open does not take the name again.
    platform->ObeyCommand('Open', nullptr);
    EXPECT_NE(OverlayNamed(root, "Validation Graphs-1"), nullptr);
    // The plain name still leads to the same node, so the second overlay was added beside the
    // first and did not replace or rename it.
    EXPECT_EQ(OverlayNamed(root, "Validation Graphs"), overlay);
}

TEST_F(SampleValidityOverlayTest, WithoutTimeTheEventNumberIsTheXAxis)
{
    FSample* sample = Add("3FITC_4PE_004.fcs");
    ASSERT_NE(sample, nullptr);
    // With a time parameter the overlay would use time as x, and the case tested here would not
    // arise.
    if (sample->FindTimeParm(true) != nullptr) GTEST_SKIP() << "the file has a time parameter after all";
    FSampleValidity* platform = ListAndSelect(sample);
    ASSERT_NE(platform, nullptr);
    platform->ObeyCommand('Open', nullptr);
    FOverlayNode* overlay = OverlayNamed(sample->GetNode(), "Validation Graphs");
    ASSERT_NE(overlay, nullptr);
    // Fetched after 'Open', by which time the sample is expected to have an event-number parameter
    // to serve as x.
    GParameter* eventNumber = sample->GetEventNumParm();
    ASSERT_NE(eventNumber, nullptr);
    // Brings the node's graph list up to date from the window, as the comparison below is made
    // against the node and in parameter names.
    overlay->SynchronizeView();
    ExpectXAgainstAll(sample, eventNumber, overlay->GetGraphList(), true);
    ASSERT_NE(OverlayViewOf(*overlay), nullptr);
    std::filesystem::create_directories(ScreenshotDir());
    EXPECT_TRUE(OverlayViewOf(*overlay)->GetWindow()->WriteImagePNG(
        (ScreenshotDir() / "overlay-validation-graphs-event-number.png").string().c_str()));
}

// The sample stays in the list and only its selection is taken away, so what is tested is that
// 'Open' goes by the selection and not by what is listed.
TEST_F(SampleValidityOverlayTest, OpenWithoutASelectedRowMakesNothing)
{
    FSample* sample = Add("Data001.fcs");
    ASSERT_NE(sample, nullptr);
    FSampleValidity* platform = ListAndSelect(sample);
    ASSERT_NE(platform, nullptr);
    platform->GetSampleList()->ClearAllSelections(false);
    platform->ObeyCommand('Open', nullptr);
    // Goes by node type and not by name, so an overlay under any name would fail the test.
    for (FAnalysisNode* c = sample->GetNode()->Child(); c != nullptr; c = c->Next())
        EXPECT_NE(c->GetType(), UInt32(kOverlayNode));
}

TEST_F(SampleValidityOverlayTest, HelpOpensTheValidityPage)
{
    FSample* sample = Add("Data001.fcs");
    ASSERT_NE(sample, nullptr);
    FSampleValidity* platform = ListAndSelect(sample);
    ASSERT_NE(platform, nullptr);
    URLOpenDouble& urls = TheURLOpenDouble();
    // The double is shared, so pages recorded earlier are cleared; a count of 1 then stands for
    // this message alone. The same is done before the second 'Help' below.
    urls.Reset();
    platform->ListenToMessage('Help', nullptr);
    ASSERT_EQ(urls.opened.size(), 1u);
    EXPECT_EQ(urls.opened[0], "https://help.qyntel.example/html/validity.html");

    // The overlay window's own help.
    platform->ObeyCommand('Open', nullptr);
    FOverlayNode* overlay = OverlayNamed(sample->GetNode(), "Validation Graphs");
    ASSERT_TRUE(overlay != nullptr && OverlayViewOf(*overlay) != nullptr);
    urls.Reset();
    // The message goes to the overlay's view this time, which opens a page of its own and not the
    // validity page.
    OverlayViewOf(*overlay)->ListenToMessage('Help', nullptr);
    ASSERT_EQ(urls.opened.size(), 1u);
    EXPECT_EQ(urls.opened[0], "https://help.qyntel.example/html/overlaygraph.html");
}

// Saves one workspace in both forms, deletes it, and reads each file into a new workspace.
// Everything to be compared is copied out beforehand, since the sample, the node and the window do
// not outlive the first workspace.
TEST_F(SampleValidityOverlayTest, SavedWorkspacesReopenWithTheOverlay)
{
    FSample* sample = Add("Data001.fcs");
    ASSERT_NE(sample, nullptr);
    FSampleValidity* platform = ListAndSelect(sample);
    ASSERT_NE(platform, nullptr);
    platform->ObeyCommand('Open', nullptr);
    FOverlayNode* overlay = OverlayNamed(sample->GetNode(), "Validation Graphs");
    ASSERT_TRUE(overlay != nullptr && OverlayViewOf(*overlay) != nullptr);
    Rect bounds;
    // Taken while the window is open, as the saved rectangle is expected to equal the place of the
    // window at the time of saving.
    OverlayViewOf(*overlay)->GetWindow()->GetGlobalBounds(bounds);

    // Saved with the window open: the window's state goes into the file.
    ScratchFolder folder;
    FSSpec binary = folder.Spec("Overlay.qn");
    workspace->DoAESave(binary, '****');
    FSSpec xml = folder.Spec("Overlay.xml");
    workspace->SaveAsXML(xml, kDuplicateFileRefuse);
    // These are copies and not references: the overlay node that holds the originals is destroyed
    // with the workspace below.
    const SStringTable graphs = overlay->GetGraphList();
    const SString path = *overlay->GetGatePaths()[0];
    ASSERT_EQ(overlay->GetColors().size(), 1u);
    const RGBColor color = overlay->GetColors()[0];
    const std::string id = Str(IDText(sample));
    // The workspace that saved the file lets it go before it is opened again.
    delete workspace->GetSampleValidity();
    delete workspace;
    // Keeps TearDown from deleting the workspace a second time. From here on sample, platform and
    // overlay point to nothing and must not be used.
    workspace = nullptr;

    struct Case {
        const char* file;
        EAppFileType kind;
    };
    for (const Case& c : {Case{"Overlay.qn", kWorkspaceAppFile}, Case{"Overlay.xml", kXMLWorkspaceAppFile}}) {
        SCOPED_TRACE(c.file);
        FSSpec spec = folder.Spec(c.file);
        // A local object, so the workspace read from one file is gone before the next file is
        // opened.
        FWorkspace opened(nullptr);
        opened.FinishCreateSelf(&spec, c.kind, kNoUndoRedoAction);
        FSample* again = nullptr;
        // Samples are numbered from 1. The right one is found by its ID text, the only link
        // between the saved sample and the one read back.
        for (SInt32 i = 1; i <= opened.GetSampleMgr()->SampleCount(); ++i)
            if (Str(IDText(opened.GetSampleMgr()->GetSample(i))) == id) again = opened.GetSampleMgr()->GetSample(i);
        ASSERT_NE(again, nullptr);
        FOverlayNode* read = OverlayNamed(again->GetNode(), "Validation Graphs");
        ASSERT_NE(read, nullptr);
        EXPECT_EQ(OverlayViewOf(*read), nullptr);   // reopened closed
        ASSERT_EQ(read->GetGraphList().GetNRows(), graphs.GetNRows());
        // Compares the x and y names row by row, so the order of the graphs has to survive the
        // file as well.
        for (SInt32 r = 0; r < graphs.GetNRows(); ++r)
            for (SInt32 col : {0, 1}) EXPECT_EQ(Str(*read->GetGraphList().GetCell(r, col)), Str(*graphs.GetCell(r, col)));
        ASSERT_EQ(read->GetGatePaths().GetCount(), 1);
        EXPECT_EQ(Str(*read->GetGatePaths()[0]), Str(path));
        ASSERT_EQ(read->GetColors().size(), 1u);
        EXPECT_TRUE(read->GetColors()[0] == color);
        EXPECT_EQ(read->GetGraphType(), UInt32(kOverlayContour));
        EXPECT_EQ(read->GetPercentOfDots(), 100);
        // The window is not reopened, so its place can only come from the node, which has to carry
        // the rectangle through both forms.
        EXPECT_TRUE(read->GetWindowRect() == bounds);
    }
}

// Covers one round of open, close and open again. The node is the lasting part: it takes the state
// from the window on closing and supplies it to the new window.
TEST_F(SampleValidityOverlayTest, ClosingKeepsTheStateAndOpeningAgainRestoresIt)
{
    FSample* sample = Add("Data001.fcs");
    ASSERT_NE(sample, nullptr);
    FSampleValidity* platform = ListAndSelect(sample);
    ASSERT_NE(platform, nullptr);
    platform->ObeyCommand('Open', nullptr);
    FOverlayNode* overlay = OverlayNamed(sample->GetNode(), "Validation Graphs");
    ASSERT_TRUE(overlay != nullptr && OverlayViewOf(*overlay) != nullptr);
    FMGOView* view = OverlayViewOf(*overlay);
    // The number of graphs is noted while the window is open and is the measure for both the
    // closed node and the reopened window.
    const SInt32 graphs = view->GetMatrix()->CountGraphs();
    ASSERT_GT(graphs, 1);

    // Opening an open overlay keeps its one window.
    overlay->Open();
    EXPECT_EQ(OverlayViewOf(*overlay), view);

    // The close request is refused once: the window hides, the node takes
    // the state back, and the controller goes at the next idle pass.
    LWindow* window = view->GetWindow();
    // False means that the window may not be removed at this moment. The window and its view still
    // exist after the call, which is why the window can be asked below whether it is visible.
    EXPECT_FALSE(view->AllowSubRemoval(window));
    EXPECT_EQ(OverlayViewOf(*overlay), nullptr);
    EXPECT_FALSE(window->IsVisible());
    // No SynchronizeView is called here: closing alone has to bring the graph list and the colours
    // over to the node.
    EXPECT_EQ(overlay->GetGraphList().GetNRows(), graphs);
    EXPECT_EQ(overlay->GetColors().size(), 1u);
    EventRecord idle{};
    // The controller of the closed window is destroyed in this pass, so neither view nor window
    // may be used after it.
    LPeriodical::DevoteTimeToIdlers(idle);

    overlay->Open();
    ASSERT_NE(OverlayViewOf(*overlay), nullptr);
    // The view is fetched anew each time, as the earlier pointer belonged to the window that has
    // gone.
    EXPECT_EQ(OverlayViewOf(*overlay)->GetMatrix()->CountGraphs(), graphs);
    EXPECT_EQ(OverlayViewOf(*overlay)->GetMatrix()->GetGraphType(), UInt32(kOverlayContour));
    EXPECT_EQ(OverlayViewOf(*overlay)->GetMatrix()->CountPopulations(), 1);
    EXPECT_EQ(OverlayViewOf(*overlay)->GetList()->GetNRows(), 1);
}

TEST_F(SampleValidityOverlayTest, HistogramsOfAGraphAndTheArrangementsOfTheNode)
{
    FSample* sample = Add("Data001.fcs");
    ASSERT_NE(sample, nullptr);
    // Added before the histograms are made, so that leaving out the event number is really put to
    // the test.
    sample->AddEventNumParm(true);
    FSampleNode* root = sample->GetNode();
    auto* graph = new FGraphNode(SString("Plot"), root->GetIndent() + 1, kGraphNode, workspace);
    root->InsertChild(graph, false);
    // The graph hangs directly under the sample, so its population is the whole sample, and the
    // new overlay is looked for under the same node.
    ASSERT_EQ(graph->FindDependentGateNode(), root);

    // The graph's population gets an overlay with one histogram per
    // parameter but time and the event number.
    EXPECT_EQ(AllHistograms(graph), 0);
    FOverlayNode* overlay = OverlayNamed(root, "Overlay Graphs");
    ASSERT_TRUE(overlay != nullptr && OverlayViewOf(*overlay) != nullptr);
    // Needed before the list is read, and again after CreateXbyAll below, because the node's list
    // follows the window only at this call.
    overlay->SynchronizeView();
    std::vector<std::string> xs;
    for (SInt32 r = 0; r < overlay->GetGraphList().GetNRows(); ++r) {
        xs.push_back(Str(*overlay->GetGraphList().GetCell(r, 0)));
        // An empty y marks a histogram; a missing cell and an empty one both count as such.
        const SString* y = overlay->GetGraphList().GetCell(r, 1);
        EXPECT_TRUE(y == nullptr || y->IsEmpty()) << r;
    }
    // The order is compared too, and time and the event number are absent.
    EXPECT_EQ(xs, (std::vector<std::string>{"FSC-H", "SSC-H", "FL1-H", "FL2-H", "FL3-H"}));

    // Not raw: only plottable parameters go against x, never x itself.
    overlay->CreateXbyAll(SString("FSC-H"), false);
    overlay->SynchronizeView();
    std::vector<std::string> ys;
    for (SInt32 r = 0; r < overlay->GetGraphList().GetNRows(); ++r) {
        EXPECT_EQ(Str(*overlay->GetGraphList().GetCell(r, 0)), "FSC-H");
        ys.push_back(Str(*overlay->GetGraphList().GetCell(r, 1)));
    }
    // The four left from the five above once x itself is taken out. The list holds only these, so
    // CreateXbyAll replaced the histograms rather than adding to them.
    EXPECT_EQ(ys, (std::vector<std::string>{"SSC-H", "FL1-H", "FL2-H", "FL3-H"}));

    // Items 2 to 4 choose the graph type; others change nothing yet.
    struct Case {
        long item;
        UInt32 type;
    };
    // The order of the cases matters: item 99 is expected to keep the type set just before it, so
    // its Contour is the one left by item 3.
    for (const Case& c : {Case{4, kOverlayContourOutliers}, Case{2, kOverlayDotplot}, Case{3, kOverlayContour},
                          Case{99, kOverlayContour}}) {
        EXPECT_EQ(overlay->SetViewSetup(c.item), 0);
        EXPECT_EQ(OverlayViewOf(*overlay)->GetMatrix()->GetGraphType(), c.type) << c.item;
    }
    // Changing the graph type keeps the graphs themselves.
    EXPECT_EQ(OverlayViewOf(*overlay)->GetMatrix()->CountGraphs(), 4);
    std::filesystem::create_directories(ScreenshotDir());
    EXPECT_TRUE(OverlayViewOf(*overlay)->GetWindow()->WriteImagePNG(
        (ScreenshotDir() / "overlay-fsc-against-all.png").string().c_str()));
}

TEST_F(SampleValidityOverlayTest, GatedPopulationsInTheirColoursAndOneThatGoes)
{
    FSample* sample = Add("Data001.fcs");
    ASSERT_NE(sample, nullptr);
    // Made only when there is none, so that an existing manager and its gates are kept.
    if (sample->GetGateMgr() == nullptr) sample->MakeGateMgr();
    FGateMgr* gates = sample->GetGateMgr();
    FSampleNode* root = sample->GetNode();
    // The gate comes first because the population node is created from its gate bit; once the node
    // is in the tree, the gate is told which population it belongs to. The bounds count from 0 and
    // include both ends, so 0 to 4999 holds 5,000 events.
    auto population = [&](const char* name, SInt32 first, SInt32 last) {
        FEventNumberGate* gate = gates->MakeEventGate();
        gate->SetGateBounds(first, last);
        FPopulationNode* node = root->CreatePopulationNode(SString(name), root, gate->GetGateBit());
        root->AddPopulationNode(node, root);
        gate->SetPopulation(node);
        return node;
    };
    FPopulationNode* early = population("Early", 0, 4999);
    FPopulationNode* late = population("Late", 15000, 20000);
    FPopulationNode* both[] = {early, late};
    // Takes the populations as an array with its count, and their order decides their numbers in
    // the matrix. The overlay is placed under the node that both have as parent.
    FOverlayNode* overlay = FOverlayNode::OpenNewOverlayNode(both, 2, nullptr);
    ASSERT_TRUE(overlay != nullptr && OverlayViewOf(*overlay) != nullptr);
    EXPECT_EQ(overlay->Parent(), root);
    overlay->CreateXbyAll(sample->FindTimeParm(true)->Name(), true);
    FMultiGraphOverlay* matrix = OverlayViewOf(*overlay)->GetMatrix();
    ASSERT_EQ(matrix->CountPopulations(), 2);
    // Populations are numbered from 1 here, whereas the node's gate paths and colours are counted
    // from 0.
    EXPECT_EQ(matrix->GetPopulationNode(1), early);
    EXPECT_EQ(matrix->GetPopulationNode(2), late);
    EXPECT_FALSE(matrix->GetPopulationColor(1) == matrix->GetPopulationColor(2));
    // Each draws the events of its own gate.
    const SInt32 n = sample->GetNRows();
    // With fewer events the Late population would be empty, and front() below would have nothing
    // to return.
    ASSERT_GT(n, 15000);
    std::vector<SInt32> events;
    matrix->PopulationEvents(1, events);
    ASSERT_EQ(events.size(), 5000u);
    EXPECT_EQ(events.front(), 0);
    EXPECT_EQ(events.back(), 4999);
    matrix->PopulationEvents(2, events);
    // The upper bound may lie beyond the last event, so the expected count is cut off there:
    // 20,001 events or more give 5,001, while 18,000 would give 17999 - 15000 + 1 = 3000.
    ASSERT_EQ(SInt32(events.size()), std::min(20000, n - 1) - 15000 + 1);
    EXPECT_EQ(events.front(), 15000);
    std::filesystem::create_directories(ScreenshotDir());
    EXPECT_TRUE(OverlayViewOf(*overlay)->GetWindow()->WriteImagePNG(
        (ScreenshotDir() / "overlay-two-populations.png").string().c_str()));

    // A population that goes is no longer drawn; its row and colour stay.
    late->Delete();
    // The matrix has to notice that the node has gone and answer with null; the variable late
    // itself must not be used after the deletion.
    EXPECT_EQ(matrix->GetPopulationNode(2), nullptr);
    // The vector still holds Late's events from the earlier call, so finding it empty shows that
    // the call clears it even when there is nothing to draw.
    matrix->PopulationEvents(2, events);
    EXPECT_TRUE(events.empty());
    EXPECT_TRUE(OverlayViewOf(*overlay)->GetWindow()->WriteImagePNG(
        (ScreenshotDir() / "overlay-one-population-gone.png").string().c_str()));
    overlay->SynchronizeView();
    std::vector<std::string> paths;
    for (SInt32 i = 0; i < overlay->GetGatePaths().GetCount(); ++i) paths.push_back(Str(*overlay->GetGatePaths()[i]));
    // The path of the deleted population survives as text, so the node keeps two paths to go with
    // its two colours.
    EXPECT_EQ(paths, (std::vector<std::string>{"Early", "Late"}));
    EXPECT_EQ(overlay->GetColors().size(), 2u);
}
