// Drags and drops on the workspace window's outline panes and the node
// clipboard: files from a file manager, node records whose node died, drags
// of the selection, Copy and Paste through the workspace's commands, and a
// clipboard that outlives its workspace.
#include "App/AppWorkspaceWindows.h"
#include "Platform/Framework/LPeriodical.h"
#include "Platform/PowerPlant/LWindow.h"
#include "Platform/PowerPlant/PP_Types.h"
#include "Platform/PowerPlant/UDragAndDrop.h"
#include "Platform/PowerPlant/URegistrar.h"
#include "Platform/Toolbox/Files.h"
#include "Source/Data/Gates/FPolygonGate.h"
#include "Source/UI/HighLevelAppObjects/QyntelApp.h"
#include "Source/Data/Preferences/Preferences.h"
#include "Source/Data/Preferences/QyntelAppPreferences.h"
#include "Source/Data/Sample/FSampleMgr.h"
#include "Source/Analysis/Workspace/Nodes/SNodeList.h"
#include "Source/Analysis/Workspace/Nodes/TwistListRootNode.h"
#include "Source/UI/Workspace/TwistWidgets/FSampleTwistWidget.h"
#include "Source/Documents/Workspace/UWorkspaceCommandService.h"

#include "Tests/Platform/Shell/QyntelAppFixture.h"
#include "Tests/Source/Workspace/WorkspaceTreeBuilders.h"
#include "Tests/Support/NodeDragSupport.h"
#include "Tests/Support/DataServiceDoubles.h"
#include "Tests/Support/TestHelpers.h"

#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include <unistd.h>

namespace {

// What a samples pane was asked to carry out.
struct RecordedDrop {
    FlavorType kind;
    TwistListNode* master;  // the node the dropped copy stands for
    FAnalysisNode* target;
    SInt32 modifiers;
    UInt32 flags;
};
std::vector<RecordedDrop>& RecordedDrops()
{
    static std::vector<RecordedDrop> drops;
    return drops;
}

// The window's samples pane, taking populations and samples onto any row
// and recording what it is asked to carry out.
class RecordingSamplePane : public FSampleTwistWidget {
public:
    explicit RecordingSamplePane(LStream* inStream) : FSampleTwistWidget(inStream) {}
    bool ItemTypeIsAcceptable(UInt32 dragged, UInt32) override
    {
        return dragged == kSampleNode || dragged == kPopulationNode;
    }
    void HandleDrop(DragInfoRec& item, FAnalysisNode* target, unsigned long& flags) override
    {
        TwistListNode* node = GetDragNode(item);
        if (node != nullptr && sFailOn != nullptr && Str(node->OwnName()) == sFailOn) ThrowIfOSErr_(memFullErr);
        RecordedDrops().push_back({item.fKind, node != nullptr ? static_cast<TwistListNode*>(node->Alias()) : nullptr, target,
                                   item.fModifiers, static_cast<UInt32>(flags)});
    }
    // The name of a node whose drop runs out of memory; none when null.
    static inline const char* sFailOn = nullptr;
};

class WorkspaceDragDropTest : public QyntelAppFixture {
protected:
    void SetUp() override
    {
        QyntelAppFixture::SetUp();
        RecordedDrops().clear();
        mOldCommands = WorkspaceCommandService::Install(&AppWorkspaceCommands());
        Pump().FixTicks(1000);
    }
    void TearDown() override
    {
        for (const RecordedFailedCheck& r : TheFailedCheckDouble().reports)
            ADD_FAILURE() << "failed check " << r.expression << " at " << r.file << ":" << r.line;
        TheFailedCheckDouble().Reset();
        WorkspaceCommandService::Install(mOldCommands);
        SNodeList::PurgeScrapNodeList();
        QyntelAppFixture::TearDown();
    }
    // The global point in the middle of a row's name, or below the rows.
    static Point GlobalPointOfRow(TwistWidget* pane, SInt32 row)
    {
        Rect r;
        pane->GetRowRect(row, r);
        Point p = {static_cast<SInt16>((r.top + r.bottom) / 2), static_cast<SInt16>(r.left + 60)};
        pane->LocalToPortPoint(p);
        pane->PortToGlobalPoint(p);
        return p;
    }
    // Lets the drops that wait for their delay run.
    void RunDelays()
    {
        for (int i = 0; i < 4; ++i) {
            Pump().AdvanceTicks(2);
            EventRecord event{};
            LPeriodical::DevoteTimeToRepeaters(event);
        }
    }
    static std::vector<std::string> SampleFileNames(FWorkspace* ws)
    {
        std::vector<std::string> out;
        FSampleMgr* mgr = ws->GetSampleMgr();
        for (SInt32 i = 1; FSample* s = mgr->GetSample(i); ++i) {
            out.push_back(FSSpecLeafName(s->GetFSSpec()));
        }
        return out;
    }
    static void Select(TwistWidget* pane, const std::vector<TwistListNode*>& nodes)
    {
        pane->GetTree()->SelectNone();
        for (TwistListNode* node : nodes) node->SetSelected(pane->RowOfNode(node));
        pane->GetPaneWorkspace()->SetLastSelectedWidget(pane);
    }
    static FPopulationNode* AddGate(FSample* sample, const char* name)
    {
        if (sample->GetGateMgr() == nullptr) sample->MakeGateMgr();
        FGate* gate = wstree::ShapeGate(sample->GetGateMgr(), "FSC-H", "SSC-H",
                                        {{20, 30}, {40, 200}, {150, 220}, {180, 60}}, true);
        return wstree::AddPopulation(sample->GetNode(), sample->GetNode(), name, gate);
    }

    IWorkspaceCommandService* mOldCommands = nullptr;
};

// Files from any program arrive as a text/uri-list: local file: URLs are
// added as File > Add adds them, once the drag is over; other schemes and
// other hosts are left out.
TEST_F(WorkspaceDragDropTest, AFileManagersUriListAddsTheLocalFiles)
{
    FWorkspace* ws = OpenFiles({"111.fcs"});
    if (ws == nullptr) QY_FAIL_OR_SKIP_MISSING("real FCS files in Tests/Data/fcs");
    const std::string second = FCSFile("3FITC_4PE_004.fcs"), third = FCSFile("Data001.fcs");
    if (!std::filesystem::exists(second) || !std::filesystem::exists(third)) QY_FAIL_OR_SKIP_MISSING("real FCS files in Tests/Data/fcs");
    // The second name escaped as a file manager may write it.
    std::string escaped = second;
    escaped.replace(escaped.rfind('_'), 1, "%5F");
    const std::string uriList = "file://" + escaped + "\r\n# a comment\r\nfile://localhost" + third +
                                "\r\nhttp://example.org/x.fcs\r\nfile://elsewhere" + FCSFile("111.fcs") + "\r\n";

    SCarriedDrag carried;  // from another program: no origin mark of ours
    carried.localFilePaths = LocalPathsOfURIList(uriList);
    ASSERT_EQ(carried.localFilePaths, (std::vector<std::string>{second, third}));
    Boolean isNew = false;
    DragRef drag = ReceiveCarriedDrag(carried, isNew);
    ASSERT_TRUE(isNew);
    FSampleTwistWidget* pane = ws->GetSampleWidget();
    EXPECT_EQ(DeliverDrop(drag, GlobalPointOfRow(pane, 3)), noErr);
    DisposeDrag(drag);
    EXPECT_EQ(ws->GetSampleMgr()->SampleCount(), 1) << "nothing is added inside the drag";
    EXPECT_TRUE(TwistWidget::AnyDropWaiting(ws));

    RunDelays();
    EXPECT_FALSE(TwistWidget::AnyDropWaiting(ws));
    EXPECT_EQ(SampleFileNames(ws), (std::vector<std::string>{"111.fcs", "3FITC_4PE_004.fcs", "Data001.fcs"}));
    EXPECT_EQ(pane->CountRows(), 3);
}

// Bad files dropped together from a file manager: each gets its own notice,
// naming it and saying what is wrong, and nothing is added.
TEST_F(WorkspaceDragDropTest, DroppedBadFilesAreEachNamedWithTheirReason)
{
    FWorkspace* ws = OpenFiles({"111.fcs"});
    if (ws == nullptr) QY_FAIL_OR_SKIP_MISSING("real FCS files in Tests/Data/fcs");
    const std::filesystem::path dir = std::filesystem::path(testing::TempDir()) / ("qy-bad-drop-" + std::to_string(::getpid()));
    std::filesystem::remove_all(dir);
    std::filesystem::create_directories(dir);
    std::string cut;
    {
        std::ifstream in(FCSFile("111.fcs"), std::ios::binary);
        cut.assign(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
    }
    cut.resize(cut.size() / 2);
    const std::vector<std::pair<const char*, std::string>> files = {
        {"empty.fcs", ""}, {"notes.txt", "not a data file"}, {"half.fcs", cut}};
    SCarriedDrag carried;
    for (const auto& [name, bytes] : files) {
        std::ofstream(dir / name, std::ios::binary) << bytes;
        carried.localFilePaths.push_back((dir / name).string());
    }
    TheNotificationDouble().Reset();
    Boolean isNew = false;
    DragRef drag = ReceiveCarriedDrag(carried, isNew);
    EXPECT_EQ(DeliverDrop(drag, GlobalPointOfRow(ws->GetSampleWidget(), 1)), noErr);
    DisposeDrag(drag);
    RunDelays();
    EXPECT_EQ(SampleFileNames(ws), std::vector<std::string>{"111.fcs"});
    const auto& notices = TheNotificationDouble().notices;
    ASSERT_EQ(notices.size(), 3u);
    const char* const reasons[] = {"\"empty.fcs\": the file is empty.", "\"notes.txt\": it does not begin with \"FCS\"",
                                   "\"half.fcs\": the DATA segment"};
    for (size_t i = 0; i < 3; ++i) {
        EXPECT_EQ(notices[i].message.rfind("This is not a legal FCS file.  File ", 0), 0u) << notices[i].message;
        EXPECT_NE(notices[i].message.find(reasons[i]), std::string::npos) << notices[i].message;
    }
    EXPECT_NE(notices[2].message.find("the file is truncated."), std::string::npos) << notices[2].message;
    std::filesystem::remove_all(dir);
}

// With general undo on, each drop is one step named after what it added:
// a file's name loses a final ".fcs" (lower case only).
TEST_F(WorkspaceDragDropTest, AFileDropIsOneUndoStepNamedAfterTheFile)
{
    FWorkspace* ws = OpenFiles({"111.fcs"});
    if (ws == nullptr) QY_FAIL_OR_SKIP_MISSING("real FCS files in Tests/Data/fcs");
    ws->WorkspacePreferences()->SetPreferenceSource(QY_EnableGeneralUndo)->QY_EnableGeneralUndo = true;
    struct Case {
        std::vector<const char*> files;
        const char* undoName;
    } cases[] = {
        {{"Data001.fcs"}, "Undo Add Data001"},
        {{"Partec_-_PAS.FCS"}, "Undo Add Partec_-_PAS.FCS"},
        {{"0877408774.B08"}, "Undo Add 0877408774.B08"},
        {{"data1.fcs", "G11.fcs"}, "Undo Drag Items"},
    };
    for (const Case& c : cases) {
        SCarriedDrag carried;
        for (const char* file : c.files) carried.localFilePaths.push_back(FCSFile(file));
        if (!std::filesystem::exists(carried.localFilePaths.front())) QY_FAIL_OR_SKIP_MISSING("real FCS files in Tests/Data/fcs");
        Boolean isNew = false;
        DragRef drag = ReceiveCarriedDrag(carried, isNew);
        DeliverDrop(drag, GlobalPointOfRow(ws->GetSampleWidget(), 0));
        DisposeDrag(drag);
        RunDelays();
        SString name;
        EXPECT_TRUE(ws->Undoable(name)) << c.undoName;
        EXPECT_EQ(Str(name), c.undoName);
    }
}

// Another program's drag may carry our node flavours' bytes, but they name
// nothing here: only files and text are taken from outside.
TEST_F(WorkspaceDragDropTest, NodeRecordsFromAnotherProgramAreRefused)
{
    FWorkspace* ws = OpenFiles({"111.fcs"});
    if (ws == nullptr) QY_FAIL_OR_SKIP_MISSING("real FCS files in Tests/Data/fcs");
    DragInfoRec record;
    InitDragInfoRec(record);
    record.fKind = 'Flv3';
    SetDragNode(record, ws->GetSampleWidget()->NodeAtRow(0));
    SCarriedDrag carried;
    carried.originMark = "another process";
    carried.flavors.push_back({1, 'Flv3', 0, std::string(reinterpret_cast<const char*>(&record), sizeof record)});
    Boolean isNew = false;
    DragRef drag = ReceiveCarriedDrag(carried, isNew);
    UInt16 items = 0;
    CountDragItems(drag, &items);
    EXPECT_EQ(items, 0);
    DeliverDrop(drag, GlobalPointOfRow(ws->GetSampleWidget(), 0));
    DisposeDrag(drag);
    EXPECT_FALSE(TwistWidget::AnyDropWaiting(nullptr));
    EXPECT_EQ(ws->GetSampleWidget()->GetDropList(), nullptr);
}

class WorkspaceRecordingPaneTest : public WorkspaceDragDropTest {
protected:
    void BeforeApp() override { TRegistrar<RecordingSamplePane>::Register(FSampleTwistWidget::class_ID); }
};

// A record is carried out only while the node it names lives: a node gone
// before the drop is refused, one gone before the drop is carried out is
// left out; a record of the wrong size is not read.
TEST_F(WorkspaceRecordingPaneTest, NodeRecordsNameLiveNodesOnly)
{
    FWorkspace* ws = OpenFiles({"data1.fcs", "Data001.fcs"});
    if (ws == nullptr) QY_FAIL_OR_SKIP_MISSING("real FCS files in Tests/Data/fcs");
    auto* pane = dynamic_cast<RecordingSamplePane*>(ws->GetSampleWidget());
    ASSERT_NE(pane, nullptr);
    FSample* first = ws->GetSampleMgr()->GetSample(1);
    auto* target = dynamic_cast<FAnalysisNode*>(pane->NodeAtRow(1));

    enum Fate { kLives, kDiesBeforeDrop, kDiesBeforeCarriedOut };
    struct Case {
        const char* what;
        Fate fate;
        Size size;
        bool queued;
        size_t carriedOut;
    } cases[] = {
        {"live", kLives, 40, true, 1},
        {"dead before the drop", kDiesBeforeDrop, 40, false, 0},
        {"dead before it runs", kDiesBeforeCarriedOut, 40, true, 0},
        {"36 bytes", kLives, 36, false, 0},
    };
    for (const Case& c : cases) {
        RecordedDrops().clear();
        FPopulationNode* gate = AddGate(first, "Dragged");
        DragInfoRec record;
        InitDragInfoRec(record);
        record.fKind = 'Flv3';
        SetDragNode(record, gate);
        SetDragWorkspace(record, ws);
        if (c.fate == kDiesBeforeDrop) gate->DeleteExec();
        DragRef drag = nullptr;
        NewDrag(&drag);
        AddDragItemFlavor(drag, 1, 'Flv3', &record, c.size, 0);
        DeliverDrop(drag, GlobalPointOfRow(pane, 1));
        DisposeDrag(drag);
        EXPECT_EQ(pane->GetDropList() != nullptr, c.queued) << c.what;
        if (c.fate == kDiesBeforeCarriedOut) gate->DeleteExec();
        ws->CheckForDrops();  // as when the dragging pane's drag ends
        EXPECT_EQ(pane->GetDropList(), nullptr) << c.what;
        ASSERT_EQ(RecordedDrops().size(), c.carriedOut) << c.what;
        if (c.carriedOut == 1) {
            EXPECT_EQ(RecordedDrops()[0].master, gate) << c.what;
            EXPECT_EQ(RecordedDrops()[0].target, target) << c.what;
            EXPECT_EQ(RecordedDrops()[0].kind, FlavorType('Flv3')) << c.what;
        }
        if (c.fate == kLives) gate->DeleteExec();
    }
}

// A drag of the selection from the pane: the records carry the copies of
// the selected nodes and the keys held, and the drop runs once the drag is
// over, the node list then let go.
TEST_F(WorkspaceRecordingPaneTest, DraggingAGateOntoAnotherSampleCarriesItOutAfterTheDrag)
{
    FWorkspace* ws = OpenFiles({"data1.fcs", "Data001.fcs"});
    if (ws == nullptr) QY_FAIL_OR_SKIP_MISSING("real FCS files in Tests/Data/fcs");
    auto* pane = dynamic_cast<RecordingSamplePane*>(ws->GetSampleWidget());
    ASSERT_NE(pane, nullptr);
    FSample* first = ws->GetSampleMgr()->GetSample(1);
    FPopulationNode* gate = AddGate(first, "Lymphocytes");
    first->GetNode()->ShowSublist(true);
    pane->AdjustImageSize();
    pane->Refresh();
    Select(pane, {gate});
    const SInt32 otherRow = pane->RowOfNode(ws->GetSampleMgr()->GetSample(2)->GetNode());
    ASSERT_GE(otherRow, 0);

    // The person sees the outline of the dragged row and lets go on the
    // other sample.
    struct ImageTracker : IDragTracker {
        Point dropAt{};
        std::vector<Rect> image;
        OSErr Track(DragRef drag, const EventRecord&) override
        {
            GetDragImageRects(drag, image);
            return DeliverDrop(drag, dropAt);
        }
    } tracker;
    tracker.dropAt = GlobalPointOfRow(pane, otherRow);
    ScopedService<DragTrackerService> dragTrackerSwap(&tracker);
    const SInt32 gateRow = pane->RowOfNode(gate);
    EventRecord click{};
    click.what = mouseDown;
    click.where = GlobalPointOfRow(pane, gateRow);
    pane->CreateDragEvent(gateRow, click);

    ASSERT_FALSE(tracker.image.empty());
    Rect row;
    pane->GetRowRect(gateRow, row);
    Point rowTop = {row.top, row.left}, rowBottom = {row.bottom, row.right};
    pane->LocalToPortPoint(rowTop);
    pane->PortToGlobalPoint(rowTop);
    pane->LocalToPortPoint(rowBottom);
    pane->PortToGlobalPoint(rowBottom);
    for (const Rect& r : tracker.image) {
        EXPECT_GE(r.top, rowTop.v - 1) << "the outline is the dragged row's";
        EXPECT_LE(r.bottom, rowBottom.v + 1);
    }

    ASSERT_EQ(RecordedDrops().size(), 1u);
    EXPECT_EQ(RecordedDrops()[0].kind, FlavorType('Flv3'));
    EXPECT_EQ(RecordedDrops()[0].master, gate);
    EXPECT_EQ(RecordedDrops()[0].target, ws->GetSampleMgr()->GetSample(2)->GetNode());
    EXPECT_EQ(RecordedDrops()[0].flags, UInt32(130));
    EXPECT_EQ(pane->GetNodeList(), nullptr) << "released once the drops ran";
    EXPECT_FALSE(TwistWidget::AnyDropWaiting(nullptr));
}

// Copy puts the selected gate on the node clipboard; Paste gives each
// selected node its own drop of it, asking first (once) when several are
// selected; "Cancel" pastes nothing.
TEST_F(WorkspaceRecordingPaneTest, CopyAndPasteAGateOntoOneOrSeveralNodes)
{
    FWorkspace* ws = OpenFiles({"data1.fcs", "3FITC_4PE_004.fcs", "Data001.fcs"});
    if (ws == nullptr) QY_FAIL_OR_SKIP_MISSING("real FCS files in Tests/Data/fcs");
    auto* pane = dynamic_cast<RecordingSamplePane*>(ws->GetSampleWidget());
    ASSERT_NE(pane, nullptr);
    std::vector<FSampleNode*> samples;
    for (SInt32 i = 1; i <= 3; ++i) samples.push_back(ws->GetSampleMgr()->GetSample(i)->GetNode());
    FPopulationNode* gate = AddGate(ws->GetSampleMgr()->GetSample(1), "Lymphocytes");
    FPopulationNode* otherGate = AddGate(ws->GetSampleMgr()->GetSample(3), "Monocytes");
    samples[0]->ShowSublist(true);
    samples[2]->ShowSublist(true);

    Select(pane, {gate});
    auto enabled = [ws](CommandT command) {
        Boolean on = false, usesMark = false;
        UInt16 mark = 0;
        Str255 name = {0};
        ws->FindCommandStatus(command, on, usesMark, mark, name);
        return bool(on);
    };
    EXPECT_TRUE(enabled(cmd_Copy));
    EXPECT_FALSE(enabled(cmd_Paste)) << "nothing copied yet";
    ws->ObeyCommand(cmd_Copy, nullptr);
    EXPECT_TRUE(enabled(cmd_Paste));
    ASSERT_NE(gScrapNodeList, nullptr);
    ASSERT_EQ(gScrapNodeList->GetCount(), 1u);
    EXPECT_EQ(static_cast<TwistListNode*>(gScrapNodeList->GetNode(1)->Alias()), gate);

    // One target: no question.
    Select(pane, {samples[1]});
    ws->ObeyCommand(cmd_Paste, nullptr);
    EXPECT_TRUE(TheNotificationDouble().confirmations.empty());
    ASSERT_EQ(RecordedDrops().size(), 1u);
    EXPECT_EQ(RecordedDrops()[0].kind, FlavorType('CSTM'));
    EXPECT_EQ(RecordedDrops()[0].master, gate);
    EXPECT_EQ(RecordedDrops()[0].target, samples[1]);
    EXPECT_EQ(RecordedDrops()[0].flags, UInt32(130 | 2048));

    // Three targets, two of them populations: one question, three drops.
    RecordedDrops().clear();
    Select(pane, {samples[1], gate, otherGate});
    TheNotificationDouble().confirmAnswers.Push('Conf');
    ws->ObeyCommand(cmd_Paste, nullptr);
    EXPECT_EQ(TheNotificationDouble().confirmations.size(), 1u);
    ASSERT_EQ(RecordedDrops().size(), 3u);
    std::vector<FAnalysisNode*> targets;
    for (const RecordedDrop& d : RecordedDrops()) targets.push_back(d.target);
    // In outline order.
    EXPECT_EQ(targets, (std::vector<FAnalysisNode*>{gate, samples[1], otherGate}));

    RecordedDrops().clear();
    TheNotificationDouble().confirmAnswers.Push('Canc');
    ws->ObeyCommand(cmd_Paste, nullptr);
    EXPECT_EQ(TheNotificationDouble().confirmations.size(), 2u);
    EXPECT_TRUE(RecordedDrops().empty());
}

// The clipboard's copies stand for a workspace's nodes: once that workspace
// is closed, Paste in another does nothing and asks nothing.
TEST_F(WorkspaceRecordingPaneTest, AfterTheCopiedWorkspaceClosesAPasteDoesNothing)
{
    FWorkspace* from = OpenFiles({"data1.fcs"});
    FWorkspace* to = OpenFiles({"Data001.fcs"});
    if (from == nullptr || to == nullptr) QY_FAIL_OR_SKIP_MISSING("real FCS files in Tests/Data/fcs");
    FPopulationNode* gate = AddGate(from->GetSampleMgr()->GetSample(1), "Lymphocytes");
    from->GetSampleMgr()->GetSample(1)->GetNode()->ShowSublist(true);
    Select(from->GetSampleWidget(), {gate});
    from->ObeyCommand(cmd_Copy, nullptr);
    ASSERT_NE(gScrapNodeList, nullptr);

    from->SetModified(false);
    from->AttemptClose(false);
    ASSERT_EQ(mApp->GetOpenWSCount(), 1);
    EXPECT_EQ(gScrapNodeList, nullptr);
    auto* pane = dynamic_cast<RecordingSamplePane*>(to->GetSampleWidget());
    ASSERT_NE(pane, nullptr);
    Select(pane, {pane->NodeAtRow(0)});
    to->ObeyCommand(cmd_Paste, nullptr);
    EXPECT_TRUE(RecordedDrops().empty());
    EXPECT_TRUE(TheNotificationDouble().confirmations.empty());
    EXPECT_EQ(pane->GetDropList(), nullptr);
}

// A drop of another workspace's node waits for its delay; neither
// workspace closes meanwhile (the drop would be lost), and the drop is
// carried out when the delay runs.
TEST_F(WorkspaceRecordingPaneTest, NeitherWorkspaceClosesWhileADropWaits)
{
    for (const bool closeSource : {true, false}) {
        FWorkspace* from = OpenFiles({"data1.fcs"});
        FWorkspace* to = OpenFiles({"Data001.fcs"});
        if (from == nullptr || to == nullptr) QY_FAIL_OR_SKIP_MISSING("real FCS files in Tests/Data/fcs");
        RecordedDrops().clear();
        FPopulationNode* gate = AddGate(from->GetSampleMgr()->GetSample(1), "Lymphocytes");
        DragInfoRec record;
        InitDragInfoRec(record);
        record.fKind = 'Flv3';
        SetDragNode(record, gate);
        SetDragWorkspace(record, from);
        DragRef drag = nullptr;
        NewDrag(&drag);
        AddDragItemFlavor(drag, 1, 'Flv3', &record, sizeof record, 0);
        EXPECT_EQ(DeliverDrop(drag, GlobalPointOfRow(to->GetSampleWidget(), 0)), noErr);
        DisposeDrag(drag);
        ASSERT_TRUE(TwistWidget::AnyDropWaiting(to)) << closeSource;

        FWorkspace* closing = closeSource ? from : to;
        FWorkspace* staying = closeSource ? to : from;
        closing->SetModified(false);
        TheNotificationDouble().notices.clear();
        closing->AttemptClose(false);
        EXPECT_EQ(mApp->GetOpenWSCount(), 2) << closeSource;
        ASSERT_EQ(TheNotificationDouble().notices.size(), 1u) << closeSource;
        EXPECT_EQ(TheNotificationDouble().notices[0].message,
                  "You must wait until all tasks are finished before you can close a workspace window.");
        RunDelays();
        EXPECT_FALSE(RecordedDrops().empty()) << closeSource;
        EXPECT_FALSE(TwistWidget::AnyDropWaiting(nullptr)) << closeSource;
        closing->SetModified(false);
        closing->AttemptClose(false);
        staying->SetModified(false);
        staying->AttemptClose(false);
        ASSERT_EQ(mApp->GetOpenWSCount(), 0);
    }
}

// A drag resting at the pane's bottom edge scrolls it a quarter row per
// step, once the mouse has been in the pane's middle during the drags; a
// drag that arrives at the edge without that permission does not scroll.
TEST_F(WorkspaceRecordingPaneTest, ADragRestingAtTheEdgeScrollsOnlyAfterTheMiddle)
{
    FWorkspace* ws = OpenFiles({"data1.fcs"});
    if (ws == nullptr) QY_FAIL_OR_SKIP_MISSING("real FCS files in Tests/Data/fcs");
    auto* pane = dynamic_cast<RecordingSamplePane*>(ws->GetSampleWidget());
    ASSERT_NE(pane, nullptr);
    FSample* sample = ws->GetSampleMgr()->GetSample(1);
    for (int i = 0; i < 60; ++i) AddGate(sample, ("G" + std::to_string(i)).c_str());
    sample->GetNode()->ShowSublist(true);
    pane->AdjustImageSize();
    Rect frame;
    ASSERT_TRUE(pane->CalcLocalFrameRect(frame));
    auto global = [pane](SInt16 h, SInt16 v) {
        Point p = {v, h};
        pane->LocalToPortPoint(p);
        pane->PortToGlobalPoint(p);
        return p;
    };
    const Point middle = global(frame.left + 60, (frame.top + frame.bottom) / 2);
    const Point edge = global(frame.left + 60, frame.bottom - 3);
    auto scrollAfter = [&](bool viaMiddle) {
        pane->ScrollImageTo(0, 0, false);
        pane->SetBeenInside(false);
        DragRef drag = nullptr;
        NewDrag(&drag);
        DragInfoRec record;
        InitDragInfoRec(record);
        AddDragItemFlavor(drag, 1, 'Flv3', &record, sizeof record, 0);
        if (viaMiddle) DeliverDragOver(drag, middle);
        for (int step = 0; step < 3; ++step) DeliverDragOver(drag, edge);
        DeliverDragOver(drag, global(-2000, -2000));  // away: leaves the pane
        DisposeDrag(drag);
        SPoint32 position;
        pane->GetScrollPosition(position);
        return position.v;
    };
    // The first step at the edge only notes where the mouse rests.
    EXPECT_EQ(scrollAfter(true), 2 * (pane->GetRowHeight() / 4));
    EXPECT_EQ(scrollAfter(false), 0);
}

}  // namespace

// A drop whose first item fails leaves out the rest and tells the person
// which item it was and why, once the drag is over.
TEST_F(WorkspaceRecordingPaneTest, ADropThatFailsPartWayTellsWhichItemAndWhy)
{
    FWorkspace* ws = OpenFiles({"data1.fcs", "Data001.fcs"});
    if (ws == nullptr) QY_FAIL_OR_SKIP_MISSING("Tests/Data/fcs: data1.fcs and Data001.fcs");
    auto* pane = dynamic_cast<RecordingSamplePane*>(ws->GetSampleWidget());
    ASSERT_NE(pane, nullptr);
    FSample* first = ws->GetSampleMgr()->GetSample(1);
    DragRef drag = NewWorkspaceNodesDrag({AddGate(first, "Unreadable"), AddGate(first, "Lymphocytes")}, ws);
    DeliverDrop(drag, GlobalPointOfRow(pane, 1));
    DisposeDrag(drag);
    ASSERT_NE(pane->GetDropList(), nullptr);

    RecordingSamplePane::sFailOn = "Unreadable";
    ws->CheckForDrops();
    RecordingSamplePane::sFailOn = nullptr;
    EXPECT_TRUE(RecordedDrops().empty()) << "the item after the failed one is left out";
    EXPECT_EQ(pane->GetDropList(), nullptr);
    ASSERT_EQ(TheNotificationDouble().notices.size(), 1u);
    EXPECT_EQ(TheNotificationDouble().notices[0].message,
              "\"Unreadable\" could not be dropped: there is not enough memory. The item dropped after it was left out.");
}
