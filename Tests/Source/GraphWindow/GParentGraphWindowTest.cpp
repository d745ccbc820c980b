// What every graph window shares, on graph windows of a real file opened
// the way the workspace opens them: the menu states (texts following the
// copy preference), the copy to the node clipboard (a 4-byte mark, never an
// address, and refused when another process offers it), the axis-hiding
// flags put back after a copy even when it fails, and the printed page of a
// graph with and without a results table. Skipped without the real test data.
#include "Source/UI/GraphWindow/GParentGraphWindow.h"

#include "Platform/Framework/UScrap.h"
#include "Platform/PowerPlant/URegistrar.h"
#include "Platform/PowerPlant/UQtServices.h"
#include "Platform/Toolbox/Files.h"
#include "SClass/Utilities/Pic.h"
#include "Source/Data/Gates/FEventNumberGate.h"
#include "Source/Data/Gates/FGateMgr.h"
#include "Source/UI/GraphWindow/FGraphTable.h"
#include "Source/UI/GraphWindow/GatingLayerSupport/GatePane.h"
#include "Source/Data/GraphWindow/GraphSpec.h"
#include "Source/UI/GraphWindow/GraphingPanes/GGraphWindow.h"
#include "Source/Analysis/GraphWindow/GraphingPanes/GGraphWindowService.h"
#include "Source/Data/Preferences/QyntelAppPreferences.h"
#include "Source/Data/Sample/FSample.h"
#include "Source/Data/Sample/FSampleMgr.h"
#include "Source/Documents/Workspace/FWorkspace.h"
#include "Source/Analysis/Workspace/Nodes/FPopulationNode.h"
#include "Source/Analysis/Workspace/Nodes/FSampleNode.h"
#include "Source/Analysis/Workspace/Nodes/SNodeList.h"
#include "Source/Analysis/Workspace/Nodes/UGraphWindowService.h"
#include "Tests/Source/GraphWindow/GraphPaneTestSupport.h"
#include "Tests/Support/FrameworkWindowsTest.h"
#include "Tests/Support/DataServiceDoubles.h"
#include "Tests/Support/TestHelpers.h"

#include <gtest/gtest.h>

#include <cstring>
#include <filesystem>
#include <memory>
#include <stdexcept>
#include <string>
#include <vector>

namespace {

// The graph window with probes on the operations the base class calls.
class ProbedGraphWindow : public GGraphWindow {
public:
    explicit ProbedGraphWindow(LStream* stream) : GGraphWindow(stream) {}
    // Records the graph's flags as they stand when the base class calls the copy, before the
    // possible throw, so a failing copy is observed too. With failCopy set, the exception leaves
    // before any real copying, which stands in for an error in the middle of the command.
    void DoCopy(bool alternate) override
    {
        flagsDuringCopy = GetGraphSpec()->GetFlags();
        if (failCopy) throw std::runtime_error("copy failed");
        GGraphWindow::DoCopy(alternate);
    }
    // With giveGraph off this reports success but hands back a null graph, so the page has to cope
    // with a missing graph that is not reported as an error.
    bool InstallGraph(Pic*& graph) override
    {
        if (!giveGraph) {
            graph = nullptr;
            return true;
        }
        return GGraphWindow::InstallGraph(graph);
    }
    // The table does not come from the window's statistics. It is built here to the width the test
    // asks for, and a width of 0 returns false with a null table, meaning there is none.
    bool InstallTable(PicItem*& table) override
    {
        table = nullptr;
        if (tableWidth == 0) return false;
        // A one-row table of that width.
        SPaneInfo info{};
        info.width = tableWidth;
        info.height = 16;
        info.visible = true;
        FGraphTable made(info, 1, 2);
        // Both columns get half the width, so 900 gives two columns of 450. An odd width would
        // lose one pixel to the integer division.
        made.SetColWidth(SInt16(tableWidth / 2), 1, 2);
        made.SetCell({1, 1}, "Events");
        made.SetCell({1, 2}, 1234L);
        table = made.GetPict();
        return true;
    }
    // These are static because the framework constructs the window while the population opens, so
    // a test has no instance to configure beforehand. They outlive a single test, which is why
    // SetUp puts the three settings back to their defaults.
    static inline UInt32 flagsDuringCopy = 0;
    static inline bool failCopy = false;
    static inline bool giveGraph = true;
    static inline SInt16 tableWidth = 0;
};

// Fixture that builds a workspace, a sample and a gated population, then opens that population's
// window through the normal route. The probe class is what gets constructed, so the tests can
// steer and observe it.
class ParentWindowTest : public graphpanetest::GraphWindowFixture {
protected:
    void SetUp() override
    {
        GraphWindowFixture::SetUp();
        // Registers the probe under the real window's class ID, so whatever asks the registrar for
        // a GGraphWindow gets a ProbedGraphWindow. Without this the dynamic_cast in OpenWindow
        // would give null.
        TRegistrar<ProbedGraphWindow>::Register(GGraphWindow::class_ID);
        ProbedGraphWindow::failCopy = false;
        ProbedGraphWindow::giveGraph = true;
        ProbedGraphWindow::tableWidth = 0;
    }
    void ReleaseDocuments() override
    {
        // The scrap node list left by a copy still refers to the workspace, so it goes first. The
        // raw population pointer is cleared next, and the workspace is destroyed last.
        SNodeList::PurgeScrapNodeList();
        mPopulation = nullptr;
        mWorkspace.reset();
    }

    // A window on the first half of the events of a real file; null
    // without the real test data.
    ProbedGraphWindow* OpenWindow(const char* file)
    {
        const std::string path = RealDataDir() + "/fcs/" + file;
        // Leaves before the workspace is made. PARENT_WINDOW_OR_SKIP relies on this: a null
        // mWorkspace means the file is missing, while a null window with a workspace present is a
        // real failure.
        if (RealDataDir().empty() || !std::filesystem::exists(path)) return nullptr;
        mWorkspace = std::make_unique<FWorkspace>();
        FSSpec spec;
        FSPathMakeFSSpec(path, &spec);
        auto* sample = new FSample(spec, mWorkspace.get());
        auto* root = new FSampleNode(sample, SString(file), mWorkspace.get());
        mWorkspace->GetSampleMgr()->Add(sample);
        // The sample must be loaded before its parameters and rows can be asked for. A nonzero
        // result from Reload counts as failure here.
        if (sample->Reload(true) != 0 || sample->GetNParms() < 2) return nullptr;
        sample->MakeGateMgr();
        if (sample->GetGateMgr()->Load() != noErr) return nullptr;
        FEventNumberGate* gate = sample->GetGateMgr()->MakeEventGate();
        // Bounds count from 0 and include both ends: 10000 rows give 0 to 4999, which is 5000
        // events.
        gate->SetGateBounds(0, sample->GetNRows() / 2 - 1);
        // Population and gate are tied in both directions: the node is created with the gate's
        // bit, and the gate is then told its population. Both links are made before Open, which
        // needs the finished node to graph.
        mPopulation = root->CreatePopulationNode(SString("Half"), root, gate->GetGateBit());
        root->AddPopulationNode(mPopulation, root);
        gate->SetPopulation(mPopulation);
        mPopulation->Open();
        // Gives null both when Open made no window and when the window is of some other class.
        return dynamic_cast<ProbedGraphWindow*>(mPopulation->GetWindow(1));
    }
    // Callers write through the returned record to change a setting for this workspace. It is null
    // when the workspace has no preferences of its own.
    PreferencesRecord* Prefs(UInt32 key)
    {
        GenericPreferences* prefs = mWorkspace->WorkspacePreferences();
        return prefs != nullptr ? prefs->SetPreferenceSource(key) : nullptr;
    }
    struct Status {
        bool enabled;
        std::string text;
    };
    // Seeds the outputs so that an untouched one can be recognised. The name is a length-prefixed
    // string, with byte 0 holding 11 for "(unchanged)" and the characters starting at byte 1. The
    // mark flag starts true, so the check below passes only if the call cleared it.
    static Status StatusOf(GParentGraphWindow* window, CommandT command)
    {
        Boolean enabled = true, usesMark = true;
        UInt16 mark = 0;
        Str255 name;
        const char* before = "(unchanged)";
        name[0] = UInt8(std::strlen(before));
        std::memcpy(name + 1, before, name[0]);
        window->FindCommandStatus(command, enabled, usesMark, mark, name);
        EXPECT_FALSE(usesMark) << command;
        return {enabled != 0, std::string(reinterpret_cast<const char*>(name + 1), name[0])};
    }

    std::unique_ptr<FWorkspace> mWorkspace;
    FPopulationNode* mPopulation = nullptr;
};

// A macro rather than a function because FAIL returns from the function it stands in, and here
// that has to be the test body itself. It also declares the window variable in the test's scope.
#define PARENT_WINDOW_OR_SKIP(var, file)                                  \
    ProbedGraphWindow* var = OpenWindow(file);                            \
    if (var == nullptr) {                                                 \
        if (mWorkspace == nullptr) QY_FAIL_OR_SKIP_MISSING("real FCS files in Tests/Data/fcs");  \
        FAIL() << "the population's Open made no graph window";           \
    }

TEST_F(ParentWindowTest, CommandStatusByCommandAndCopyPreference)
{
    PARENT_WINDOW_OR_SKIP(window, "Data001.fcs");
    ASSERT_NE(Prefs(GW_IncludeGatesWhenCopy), nullptr) << "the workspace has no preferences of its own";
    struct Case {
        CommandT command;
        bool gatesWhenCopying;
        bool enabled;
        const char* text;
    };
    const Case cases[] = {
        {13, true, true, "Copy With gates"},
        {'CpyC', true, true, "Copy Without gates"},
        {13, false, true, "Copy Without gates"},
        {'CpyC', false, true, "Copy With gates"},
        {'CpyT', true, true, "Copy Data as Text"},
        {2022, true, true, "Compensate Sample..."},
        {8, true, false, "(unchanged)"},   // Page Setup
        {9, true, true, "(unchanged)"},
        {2018, true, true, "(unchanged)"},
        {8003, true, true, "(unchanged)"},
        {'GSpc', true, true, "(unchanged)"},
        {16001, true, true, "(unchanged)"},   // a compensation matrix
        {2017, true, true, "(unchanged)"},    // the sample is loaded, not loading
        {'Trns', true, true, "(unchanged)"},
        {'TrnM', true, false, "(unchanged)"}, // no matrix assigned
        {'TrnR', true, false, "(unchanged)"}, // no custom transformation
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::to_string(c.command) + (c.gatesWhenCopying ? " with gates" : " without gates"));
        // Written anew before every query on the same open window, so the texts must be worked out
        // at call time. Command 13 follows the preference and 'CpyC' offers the opposite: with the
        // preference off, 13 reads "Copy Without gates" and 'CpyC' "Copy With gates".
        Prefs(GW_IncludeGatesWhenCopy)->GW_IncludeGatesWhenCopy = c.gatesWhenCopying;
        const Status s = StatusOf(window, c.command);
        EXPECT_EQ(s.enabled, c.enabled);
        EXPECT_EQ(s.text, c.text);
    }
    // A matrix assigned to the sample offers the manual transformation.
    FSample* sample = mPopulation->ParentSample();
    // The table above found 'TrnM' disabled on this same sample, so the assigned ID alone accounts
    // for the change.
    sample->SetCompensatorID(1);
    EXPECT_TRUE(StatusOf(window, 'TrnM').enabled);
    sample->SetCompensatorID(0);
    // Undo follows the pane: nothing to undo on a fresh graph.
    SString undoText;
    const bool undoable = window->GetGraphPane()->Undoable(undoText);
    const Status undo = StatusOf(window, 11);
    // Compared with the pane's own answer instead of a fixed value, and an empty undo text must
    // leave the menu text alone.
    EXPECT_EQ(undo.enabled, undoable);
    EXPECT_EQ(undo.text, undoText.IsEmpty() ? std::string("(unchanged)")
                                            : std::string(undoText.Data(), size_t(undoText.Length())));
    // A window on its way out still answers, but obeys nothing.
    window->ScheduleClose(true);
    // The next test shows command 13 returning true on an open window, so false here comes from
    // the scheduled close.
    EXPECT_FALSE(window->ObeyCommand(13, nullptr));
}

TEST_F(ParentWindowTest, CopyPutsTheNodeOnTheNodeClipboardMarkedNotAddressed)
{
    PARENT_WINDOW_OR_SKIP(window, "Data001.fcs");
    GraphSpec* spec = window->GetGraphSpec();
    const UInt32 flags = spec->GetFlags();
    // Mixed settings, two on and one off, show that the three preferences are applied separately.
    Prefs(Gr_HideAxesTicks)->Gr_HideAxesTicks = true;
    Prefs(Gr_HideAxesLabels)->Gr_HideAxesLabels = false;
    Prefs(Gr_HideAxesNumbers)->Gr_HideAxesNumbers = true;
    // Old text is planted so that its absence afterwards proves the clipboard was cleared.
    UScrap::SetData('TEXT', "old", 3);

    EXPECT_TRUE(window->ObeyCommand(13, nullptr));
    // Hidden during the copy as asked, and put back after it.
    EXPECT_EQ(ProbedGraphWindow::flagsDuringCopy & 0x3F00u, 0x900u | 0x1200u);
    EXPECT_EQ(spec->GetFlags(), flags);
    // The clipboard was cleared, then given the node list's mark.
    EXPECT_FALSE(UScrap::HasData('TEXT'));
    ASSERT_NE(gScrapNodeList, nullptr);
    ASSERT_EQ(int(gScrapNodeList->GetCount()), 1);
    // The list holds a copy standing for the graphed population.
    ASSERT_NE(gScrapNodeList->GetNode(1), nullptr);
    SString copied;
    gScrapNodeList->GetNode(1)->GetName(copied);
    EXPECT_EQ(std::string(copied.Data(), size_t(copied.Length())), "Half");
    EXPECT_EQ(gScrapNodeList->GetWorkspace(), mWorkspace.get());
    Handle data = NewHandle(0);
    // GetData returns the byte count on success. This is an assertion because the memcpy below
    // reads four bytes from the handle.
    ASSERT_EQ(UScrap::GetData('QYNL', data), 4);
    UInt32 mark = 0;
    std::memcpy(&mark, *data, 4);
    DisposeHandle(data);
    // The cast keeps the low 32 bits of the address, so even a truncated pointer used as the mark
    // would be caught.
    EXPECT_NE(mark, UInt32(reinterpret_cast<uintptr_t>(gScrapNodeList))) << "an address on the clipboard";

    // A failing copy is swallowed and still puts the flags back.
    ProbedGraphWindow::failCopy = true;
    // The hiding preferences are still on, so the flags have been altered when DoCopy throws. The
    // command still reports itself as handled.
    EXPECT_TRUE(window->ObeyCommand('CpyC', nullptr));
    EXPECT_EQ(spec->GetFlags(), flags);
}

TEST_F(ParentWindowTest, NodeClipboardMarkFromAnotherProcessIsRefused)
{
    PARENT_WINDOW_OR_SKIP(window, "Data001.fcs");
    ScopedService<ClipboardService> clipboardSwap(nullptr);
    InstallQtClipboard();
    // A real copy comes first, so a live node list exists and the later refusal cannot be put down
    // to there being nothing to paste.
    window->ObeyCommand(13, nullptr);
    EXPECT_TRUE(UScrap::HasData('QYNL')) << "our own copy";
    const UInt32 mark = 1;
    // The data has the right type and the right length of four bytes, so what differs is the
    // process named as its owner.
    QtClipboardPutAsOtherProcess('QYNL', std::string(reinterpret_cast<const char*>(&mark), 4), "4242:00000000deadbeef");
    EXPECT_FALSE(UScrap::HasData('QYNL'));
    Handle data = NewHandle(0);
    EXPECT_EQ(UScrap::GetData('QYNL', data), scrapFlavorNotFoundErr);
    DisposeHandle(data);
}

TEST_F(ParentWindowTest, PrintedPageCentresTheGraphAboveTheTable)
{
    PARENT_WINDOW_OR_SKIP(window, "Data001.fcs");
    struct Case {
        const char* what;
        bool graph;
        SInt16 tableWidth;   // 0: no table
        int items;
    };
    const Case cases[] = {
        {"graph alone", true, 0, 1},
        {"graph and a wide table", true, 900, 2},
        {"graph and a narrow table", true, 100, 2},
        {"table alone", false, 300, 1},
        {"neither", false, 0, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        ProbedGraphWindow::giveGraph = c.graph;
        ProbedGraphWindow::tableWidth = c.tableWidth;
        // The statics are set just before this call because building the page runs InstallGraph
        // and InstallTable. The test owns the returned list, and with neither part the result is
        // null, not an empty list.
        std::unique_ptr<PicList> page(window->MakePrintPage());
        if (c.items == 0) {
            EXPECT_EQ(page, nullptr);
            continue;
        }
        ASSERT_NE(page, nullptr);
        ASSERT_EQ(int(page->GetCount()), c.items);
        const Rect p = page->BoundingRect(false);
        SInt16 graphHeight = 0;
        for (int i = 1; i <= c.items; ++i) {
            PicItem* item = nullptr;
            page->FetchItemAt(i, &item);
            ASSERT_NE(item, nullptr);
            const Rect at = item->GetListRect();
            const Rect own = item->BoundingRect(false);
            // Each keeps its size and is centred across the page.
            EXPECT_EQ(at.right - at.left, own.right - own.left);
            EXPECT_EQ(at.bottom - at.top, own.bottom - own.top);
            // Left and right margins may differ by one because an odd remainder cannot be halved:
            // an item 100 wide on a page 901 wide gets 400 and 401.
            EXPECT_LE(std::abs((at.left - p.left) - (p.right - at.right)), 1);
            // The graph, when present, is the first item. For a table alone graphHeight stays 0,
            // so the table is expected at the very top of the page.
            const bool isGraph = c.graph && i == 1;
            if (isGraph) graphHeight = SInt16(at.bottom - at.top);
            else EXPECT_EQ(at.top, p.top + graphHeight) << "the table starts below the graph";
        }
        if (c.tableWidth > 0) {
            EXPECT_GE(p.right - p.left, c.tableWidth);
        }
    }
}

TEST_F(ParentWindowTest, CloseTaskWithoutAValidWindowIDDoesNothing)
{
    PARENT_WINDOW_OR_SKIP(window, "Data001.fcs");
    const UInt32 id = window->GetWindowID();
    struct Case {
        const char* what;
        std::string data;   // "none": no handle at all
    };
    // The task expects the window ID as four bytes, most significant first: 0x01020304 becomes 01
    // 02 03 04 whatever the machine's own byte order.
    const auto bytesOf = [](UInt32 v) {
        return std::string{char(v >> 24), char(v >> 16), char(v >> 8), char(v)};
    };
    // The eight-byte case begins with a valid ID, so its length must be what rejects it. Empty
    // data still passes a handle, of size zero, unlike the first case, which passes none.
    const Case cases[] = {
        {"no data", "none"},
        {"empty data", ""},
        {"three bytes of the ID", bytesOf(id).substr(1)},
        {"eight bytes", bytesOf(id) + bytesOf(id)},
        {"an ID never given", bytesOf(id + 1000)},
        {"the ID little-endian", std::string{char(id), char(id >> 8), char(id >> 16), char(id >> 24)}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        TaskInput input;
        input.code = kGraphWindowCloseTask;
        if (c.data != "none") {
            input.data = NewHandle(SInt32(c.data.size()));
            if (!c.data.empty()) std::memcpy(*input.data, c.data.data(), c.data.size());
        }
        TaskOutput output;
        // Runs the close task directly, without the task queue, so the outcome can be checked at
        // once. The handle remains the test's to dispose of.
        GParentGraphWindow::Closer().ExecuteTask(input, output);
        if (input.data != nullptr) DisposeHandle(input.data);
        EXPECT_EQ(GParentGraphWindow::FindByID(id), window);
        // Being found by ID is not enough, since a close could have been scheduled without having
        // happened yet.
        EXPECT_FALSE(window->WillBeDeleted());
    }
    // The right bytes close it.
    TaskInput input;
    input.code = kGraphWindowCloseTask;
    input.data = NewHandle(4);
    std::memcpy(*input.data, bytesOf(id).data(), 4);
    TaskOutput output;
    GParentGraphWindow::Closer().ExecuteTask(input, output);
    DisposeHandle(input.data);
    // Checked through the ID and not the window pointer, which must not be used once the window
    // has closed.
    EXPECT_EQ(GParentGraphWindow::FindByID(id), nullptr);
}

}  // namespace
