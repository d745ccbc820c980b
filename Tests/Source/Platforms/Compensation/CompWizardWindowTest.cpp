// The compensation wizard's window and control table, driven offscreen on
// the shared single-stain controls with prepared answers.
#include "Platform/Framework/UScrap.h"
#include "Platform/PowerPlant/LTextEditView.h"
#include "Platform/PowerPlant/UWindowsUsher.h"
#include "SClass/MenuRelated/SPopupMenu.h"
#include "SClass/PanesAndViews/SDragTask.h"
#include "SClass/PanesAndViews/SSeparatorBar.h"
#include "SClass/TextClasses/SSmartEditField.h"
#include "Source/Analysis/Groups/FGroupMgr.h"
#include "Source/Data/Preferences/QyntelAppPreferences.h"
#include "Tests/Source/FCSAndRelated/FCSTestFiles.h"
#include "Tests/Support/CompWizardTestSupport.h"

#include <filesystem>
#include <map>
#include "Tests/Support/TestHelpers.h"

namespace {

using compwiztest::CompWizardFixture;

// An included row's Use cell must hold exactly this: two spaces, then the single byte 0xA5. An
// excluded row's cell is an empty string, so the tests can compare the whole cell text.
const std::string kBulletMark = std::string("  ") + '\xA5';

// Helpers shared by the tests below. They read through the fixture's wizard pointer, so MakeWizard
// has to run before any that touch it. Table rows count from 1 to ControlCount(); row 0 is the
// header.
class CompWizardWindowTest : public CompWizardFixture {
protected:
    // The table row showing the sample name; 0 when none does.
    UInt32 RowOf(const std::string& name) const
    {
        // The search starts below the header, which is what leaves 0 free to mean "not found".
        // Callers that go on to select or edit the row should check for 0 first, because 0 is also
        // a real table row, the header.
        for (UInt32 r = 1; r <= wizard->ControlCount(); ++r)
            if (Cell(r, kCWColSampleName) == name) return r;
        return 0;
    }
    // The names come back in table order without the header. A test that makes no claim about row
    // order sorts them before comparing.
    std::vector<std::string> Names() const
    {
        std::vector<std::string> out;
        for (UInt32 r = 1; r <= wizard->ControlCount(); ++r) out.push_back(Cell(r, kCWColSampleName));
        return out;
    }
    // Every row's node is the node of the sample named in the row.
    void ExpectNodesFollowNames() const
    {
        // A failed ASSERT returns from this helper only, not from the calling test, which carries
        // on with its next statement.
        for (UInt32 r = 1; r <= wizard->ControlCount(); ++r) {
            ASSERT_NE(wizard->ControlNode(r), nullptr) << r;
            EXPECT_EQ(StdOfSString(wizard->ControlNode(r)->GetName()), Cell(r, kCWColSampleName)) << r;
        }
        // Both arrays hold one entry more than there are controls, so 5 controls need 6 entries. A
        // row added or removed in the table but not in both arrays fails here, even when the
        // remaining names still match.
        EXPECT_EQ(wizard->fControlNodes.GetCount(), SInt32(wizard->ControlCount()) + 1);
        EXPECT_EQ(wizard->fUniNegStats.GetCount(), SInt32(wizard->ControlCount()) + 1);
    }
    static std::vector<std::string> Texts(const SStringArray& list)
    {
        std::vector<std::string> out;
        for (SInt32 i = 0; i < list.GetCount(); ++i) out.push_back(StdOfSString(*list[i]));
        return out;
    }
    // Builds the smallest key event the table needs, with the character code in the low byte of
    // the message and shift as the one possible modifier. It goes straight to the table, so the
    // result does not depend on which commander is the current target.
    void Key(UInt8 key, bool shift = false)
    {
        EventRecord e{};
        e.what = keyDown;
        e.message = key;
        e.modifiers = shift ? shiftKey : 0;
        wizard->GetWizList()->HandleKeyPress(e);
    }
    // The old selection has to be cleared first, because selecting a row on its own would leave
    // rows chosen earlier selected as well.
    void SelectOnly(UInt32 row)
    {
        wizard->GetWizList()->ClearAllSelections(false);
        wizard->GetWizList()->SetRowSelected(SInt32(row), true, true);
    }
    std::vector<UInt32> Selected() const
    {
        std::vector<UInt32> out;
        // Unlike the other loops this one starts at 0, so a selected header is reported too. An
        // expectation of {3} therefore also says that the header is not selected.
        for (UInt32 r = 0; r <= wizard->ControlCount(); ++r)
            if (wizard->GetWizList()->GetRowSelected(SInt32(r))) out.push_back(r);
        return out;
    }
    // Cycles through the loaded nodes until the count is reached: with 5 nodes, a count of 14
    // gives indices 0 to 4 twice and then 0 to 3. The node list must not be empty, since its size
    // is the divisor.
    std::vector<FSampleNode*> Repeated(size_t count) const
    {
        std::vector<FSampleNode*> out;
        while (out.size() < count) out.push_back(nodes[out.size() % nodes.size()]);
        return out;
    }
    // A drag of the nodes, one item each, as the outline panes make it.
    static DragRef DragOfNodes(const std::vector<TwistListNode*>& dragged, FWorkspace* ws, FlavorType flavor)
    {
        // The drag belongs to the caller, who has to dispose of it; passing it to Drop does that.
        DragRef drag = nullptr;
        NewDrag(&drag);
        ItemReference item = 1;
        for (TwistListNode* node : dragged) {
            DragInfoRec record;
            InitDragInfoRec(record);
            record.fKind = flavor;
            SetDragWorkspace(record, ws);
            SetDragNode(record, node);
            // Item references run 1, 2, 3 and so on, one for each node, and repeated nodes get
            // separate items. The size handed over matters: the test of wrongly sized records
            // passes another one here and expects a refusal.
            AddDragItemFlavor(drag, item++, flavor, &record, sizeof record, 0);
        }
        return drag;
    }
    // Goes directly to the receive step with no tracking before it, so anything that must be
    // refused has to be refused inside DoDragReceive. The drag is used up: a second drop needs a
    // new one.
    void Drop(DragRef drag)
    {
        wizard->GetWizList()->DoDragReceive(drag);
        DisposeDrag(drag);
    }
    static std::string PaneText(LWindow* w, PaneIDT id)
    {
        auto* text = dynamic_cast<LTextEditView*>(w->FindPaneByID(id));
        return text != nullptr ? text->GetText() : std::string("<none>");
    }
    // Sends the command of the Close button. The wizard may still exist when this returns, so run
    // IdleOnce before checking whether it has gone.
    void Close() { wizard->ObeyCommand(kCWPaneCancel, nullptr); }
};

// ---- building ----------------------------------------------------------------------------------

TEST_F(CompWizardWindowTest, WindowLayoutHoldsEveryNamedPane)
{
    // The window is built from its layout alone, with no wizard and no samples, so this test needs
    // no control files and has nothing to skip for.
    LWindow* w = LWindow::CreateWindow(kCompWizardWindowID, nullptr);
    ASSERT_NE(w, nullptr);
    // Pane IDs are four characters packed into one integer with the first in the highest byte. The
    // failure text shifts by 24, 16, 8 and 0 bits to print a missing ID as letters.
    for (PaneIDT id : {'CTab', 'MTab', 'Rend', 'PScr', 'Left', 'VSep', 'HSep', 'Vuw1', 'Vuw2', 'Vuw3', 'GOut',
                       'SpcM', 'YbyY', 'SpcP', 'Spec', 'Opti', 'PinZ', 'Grph', 'Matr', 'Clen', 'Scat', 'Appl',
                       'Msgs', 'Cre8', 'SSMc', 'CMat', 'Exac', 'Dese', 'Canc', 'Help', 'SmEd', 'Copy', 'Save',
                       'Prin', 'Exec', 'SciB'})
        EXPECT_NE(w->FindPaneByID(id), nullptr) << std::string{char(id >> 24), char(id >> 16), char(id >> 8), char(id)};
    // Finding the pane is not enough: the cast shows that the layout built it as the wizard's own
    // table class.
    EXPECT_NE(dynamic_cast<CompWizList*>(w->FindPaneByID('CTab')), nullptr);
    // No wizard owns this window, so the test deletes it itself.
    delete w;
}

TEST_F(CompWizardWindowTest, OpensOnTheFiveControlsEachIncludedOnceWithItsNode)
{
    // The controls must be loaded before MakeWizard, which opens on the fixture's nodes when it is
    // given no list.
    COMP_WIZARD_LOAD_OR_SKIP();
    ASSERT_EQ(nodes.size(), 5u);
    // Fixes the pairing that later tests rely on: positives[i] is a population directly below
    // nodes[i], so dropping positives[2] has to add the sample of nodes[2].
    for (size_t i = 0; i < nodes.size(); ++i) EXPECT_EQ(positives[i]->Parent(), nodes[i]);
    MakeWizard();
    ASSERT_NE(wizard->GetWindow(), nullptr);
    EXPECT_TRUE(wizard->GetWindow()->IsVisible());
    const std::vector<std::string> header = {"Use", "Sample Name", "Primary Color", "Comp Name", "Positive", "Negative"};
    for (UInt32 c = 0; c < header.size(); ++c) EXPECT_EQ(Cell(0, c), header[c]);
    ASSERT_EQ(wizard->ControlCount(), 5u);
    std::vector<std::string> names = Names();
    // Sorted because this test checks which samples are listed, not the order of their rows.
    std::sort(names.begin(), names.end());
    EXPECT_EQ(names, (std::vector<std::string>{"060909.001", "060909.002", "060909.003", "060909.004", "060909.005"}));
    for (UInt32 r = 1; r <= 5; ++r) {
        EXPECT_TRUE(wizard->SampleIncluded(r)) << r;
        EXPECT_EQ(Cell(r, kCWColUse), kBulletMark);
    }
    ExpectNodesFollowNames();
    // Opening is not a change; the first row is selected and the table has the keys.
    EXPECT_FALSE(wizard->IsChanged());
    EXPECT_EQ(Selected(), std::vector<UInt32>{1});
    EXPECT_EQ(LCommander::GetTarget(), static_cast<LCommander*>(wizard->GetWizList()));
    const auto& listed = UWindowsUsher::Windows();
    EXPECT_NE(std::find(listed.begin(), listed.end(), wizard->GetWindow()), listed.end());
    // Width 0 for the user-colour mark and, outside spectral mode, the Comp Name.
    EXPECT_EQ(wizard->GetWizList()->GetColWidth(kCWColUserColor), 0);
    EXPECT_EQ(wizard->GetWizList()->GetColWidth(kCWColCompName), 0);
    EXPECT_TRUE(wizard->GetWindow()->WriteImagePNG((ScreenshotDir() / "comp_wizard_window.png").string().c_str()));
}

TEST_F(CompWizardWindowTest, HowManyNodesLoadDependsOnTheFirstSampleParameters)
{
    COMP_WIZARD_LOAD_OR_SKIP();
    // The controls have 7 parameters: 2 to 14 nodes load, 15 to 28 ask, more load nothing.
    ASSERT_EQ(nodes[0]->GetSample()->GetNParms(), 7);
    // One opening of the wizard: how many nodes it gets, whether it must ask first, which button
    // answers, and how many rows result. 'Conf' presses the confirming button and 'Canc' the
    // other.
    struct Case {
        size_t nodeCount;
        bool asked;
        uint32_t answer;
        UInt32 rows;
    };
    // The cases sit on both sides of each limit: 14 and 15, then 28 and 29, which are twice and
    // four times the 7 parameters. A single node loads nothing, and the drop tests use that to
    // start with an empty table.
    const Case cases[] = {
        {1, false, 0, 0},
        {5, false, 0, 5},
        {14, false, 0, 5},        // repeats are ignored
        {15, true, 'Conf', 5},    // "Load All Samples"
        {28, true, 'Canc', 0},    // "Open Wizard"
        {29, false, 0, 0},
    };
    for (const Case& c : cases) {
        // Forgets what earlier cases recorded, so the number of confirmations below belongs to
        // this case alone.
        TheNotificationDouble().Reset();
        if (c.asked) TheNotificationDouble().confirmAnswers.Push(c.answer);
        MakeWizard(Repeated(c.nodeCount));
        EXPECT_EQ(wizard->ControlCount(), c.rows) << c.nodeCount;
        EXPECT_EQ(TheNotificationDouble().confirmations.size(), c.asked ? 1u : 0u) << c.nodeCount;
        // EXPECT does not stop the test, so the list is checked again before its first entry is
        // read.
        if (c.asked && !TheNotificationDouble().confirmations.empty()) {
            EXPECT_EQ(TheNotificationDouble().confirmations[0].confirmName.value_or(""), "Load All Samples");
            EXPECT_EQ(TheNotificationDouble().confirmations[0].cancelName.value_or(""), "Open Wizard");
        }
        // Each case needs a wizard opened from scratch. Clearing the pointer keeps the fixture
        // from holding a deleted one after the last case.
        delete wizard;
        wizard = nullptr;
    }
}

TEST_F(CompWizardWindowTest, SameNameIsRefusedWithOneNoticePerRun)
{
    COMP_WIZARD_LOAD_OR_SKIP();
    // The rename comes before the wizard opens, so two of the five samples share a name at load
    // time. One of them is refused, which leaves 5 - 1 = 4 rows.
    nodes[3]->SetName(SString("060909.002"));
    MakeWizard();
    EXPECT_EQ(wizard->ControlCount(), 4u);
    ASSERT_EQ(TheNotificationDouble().notices.size(), 1u);
    EXPECT_NE(TheNotificationDouble().notices[0].message.find("same name cannot be added together"), std::string::npos);
    // Dropping the refused node again, and another wizard, say nothing more.
    Drop(DragOfNodes({nodes[3]}, workspace.get(), 'Flv2'));
    // The count stays at 1 although a second wizard meets the same clash, so the memory of having
    // given the notice must outlive the wizard that gave it.
    delete wizard;
    MakeWizard();
    EXPECT_EQ(wizard->ControlCount(), 4u);
    EXPECT_EQ(TheNotificationDouble().notices.size(), 1u);
}

// A list-mode file of FSC-H, SSC-H and one fluorescence channel.
std::string WriteOneColourFile()
{
    FCSFixture f;
    f.keywords = ListModeKeywords(3, 10);
    // Only the names of the three parameters change; the other keywords stay as generated. The
    // third is the one fluorescence channel, one short of the two that the notice asks for.
    for (auto& [key, value] : f.keywords) {
        if (key == "$P1N") value = "FSC-H";
        if (key == "$P2N") value = "SSC-H";
        if (key == "$P3N") value = "FL1-H";
    }
    // 3 parameters times 10 events times 2 bytes makes 60 bytes. The length has to agree with the
    // counts given to ListModeKeywords above.
    f.data = std::string(3 * 10 * 2, '\x01');
    f.dataKeywords = true;
    // The file goes into the system's temporary directory, and the caller removes it when done.
    const std::string path = (std::filesystem::temp_directory_path() / "qy_compwiz_one_colour.fcs").string();
    WriteFileBytes(path, BytesOf(BuildFCS(f)));
    return path;
}

TEST_F(CompWizardWindowTest, SampleWithOneFluorescenceParameterIsRefusedWithOneNoticePerRun)
{
    COMP_WIZARD_LOAD_OR_SKIP();
    const std::string path = WriteOneColourFile();
    FSSpec spec;
    FSPathMakeFSSpec(path, &spec);
    auto* sample = new FSample(spec, workspace.get());
    auto* node = new FSampleNode(sample, SString("one colour"), workspace.get());
    workspace->GetSampleMgr()->Add(sample);
    // The file has to load without error, so that the refusal below is about its parameters and
    // not about an unreadable sample.
    ASSERT_EQ(sample->Reload(true), 0);
    nodes.push_back(node);
    // Two nodes are passed because a list of one loads nothing whatever the sample. With the
    // one-colour node refused, nodes[0] is left as the single row.
    EXPECT_FALSE(MakeWizard({nodes[0], node})->SampleAcceptable(node));
    EXPECT_TRUE(wizard->SampleAcceptable(nodes[0]));
    EXPECT_EQ(Names(), std::vector<std::string>{"060909.001"});
    ASSERT_EQ(TheNotificationDouble().notices.size(), 1u);
    EXPECT_EQ(TheNotificationDouble().notices[0].message,
              "You can only compensate data files with at least 2 fluorescence parameters.");
    // Adding the refused node directly takes a second path to the same check, and that must stay
    // silent too, since the notice has already been given.
    wizard->AddNode(node);
    EXPECT_EQ(TheNotificationDouble().notices.size(), 1u);
    std::filesystem::remove(path);
}

// ---- rows --------------------------------------------------------------------------------------

TEST_F(CompWizardWindowTest, UseColumnIncludesAndDeselectAllExcludesEveryRow)
{
    COMP_WIZARD_LOAD_OR_SKIP();
    MakeWizard();
    // Plants optimised weights by hand, so that the checks after the click can show that they were
    // dropped.
    wizard->fHasWeights = true;
    wizard->fWeights.InsertItem(0, 1.0);
    // Calls the wizard's click handler with a row and column, without going through the table's
    // geometry. The way from a pointer position to a cell has its own test further down.
    wizard->ClickWizList(2, kCWColUse);
    EXPECT_FALSE(wizard->SampleIncluded(2));
    EXPECT_EQ(Cell(2, kCWColUse), "");
    EXPECT_TRUE(wizard->IsChanged());
    // Any change forgets the optimised weights.
    EXPECT_FALSE(wizard->fHasWeights);
    EXPECT_EQ(wizard->fWeights.GetCount(), 0);
    wizard->ClickWizList(2, kCWColUse);
    EXPECT_TRUE(wizard->SampleIncluded(2));
    wizard->ObeyCommand(kCWPaneDeselect, nullptr);
    for (UInt32 r = 1; r <= 5; ++r) EXPECT_FALSE(wizard->SampleIncluded(r)) << r;
    // Clicks outside the control rows do nothing.
    wizard->ClickWizList(0, kCWColUse);
    // Row 6 is one past the last of the five controls, as row 0 is one before the first. Neither
    // click may change a cell or add a row.
    wizard->ClickWizList(6, kCWColUse);
    EXPECT_EQ(Cell(0, kCWColUse), "Use");
    EXPECT_EQ(wizard->ControlCount(), 5u);
}

TEST_F(CompWizardWindowTest, SortOrdersByPrimaryColourWithUniversalNegativesLast)
{
    COMP_WIZARD_LOAD_OR_SKIP();
    MakeWizard();
    const std::map<std::string, std::string> colour = {{"060909.001", "Unstained"}, {"060909.002", "FL2-H"},
                                                       {"060909.003", "FL1-H"},     {"060909.004", "Unstained"},
                                                       {"060909.005", "fl3-H"}};
    // Colours are assigned by sample name, because the row of a given sample is not known in
    // advance. The same map then serves to check that colours moved with their samples.
    for (UInt32 r = 1; r <= 5; ++r) wizard->SetCellText(r, kCWColPrimaryColor, SString(colour.at(Cell(r, 1)).c_str()));
    wizard->Sort();
    const std::vector<std::string> names = Names();
    // FL1-H, FL2-H and fl3-H belong to .003, .002 and .005, hence this order. The two unstained
    // samples take rows 4 and 5 in either order, so only the first three names are compared.
    EXPECT_EQ(std::vector<std::string>(names.begin(), names.begin() + 3),
              (std::vector<std::string>{"060909.003", "060909.002", "060909.005"}));
    for (UInt32 r = 1; r <= 5; ++r) EXPECT_EQ(Cell(r, kCWColPrimaryColor), colour.at(Cell(r, 1))) << r;
    EXPECT_TRUE(wizard->IsUniversalNegative(4));
    EXPECT_TRUE(wizard->IsUniversalNegative(5));
    EXPECT_FALSE(wizard->IsUniversalNegative(3));
    ExpectNodesFollowNames();
    // Rows dragged into another order get their nodes back by name.
    wizard->GetWizList()->MoveRow(1, 5);
    // The message is sent by hand after the move, as if the row had been dragged. Afterwards every
    // control's node has to be found under the row that now shows its name.
    wizard->ObeyCommand(msg_RTVRowDragged, nullptr);
    ExpectNodesFollowNames();
}

TEST_F(CompWizardWindowTest, DeletingSelectedRowsTakesTheirNodesAlong)
{
    COMP_WIZARD_LOAD_OR_SKIP();
    MakeWizard();
    const UInt32 row = RowOf("060909.003");
    // Without this stop a missing sample would give row 0, and the header would be selected for
    // deletion.
    ASSERT_NE(row, 0u);
    SelectOnly(row);
    Key(8);  // Backspace
    EXPECT_EQ(wizard->ControlCount(), 4u);
    EXPECT_EQ(RowOf("060909.003"), 0u);
    ExpectNodesFollowNames();
    // Deleting the first control shifts all the remaining ones up by one, so nodes left at their
    // old indices would show up in the check that follows.
    SelectOnly(1);
    Key(127);  // Delete
    EXPECT_EQ(wizard->ControlCount(), 3u);
    ExpectNodesFollowNames();
}

TEST_F(CompWizardWindowTest, ControlWhoseNodeIsDeletedLeavesTheTable)
{
    COMP_WIZARD_LOAD_OR_SKIP();
    MakeWizard();
    FSampleNode* gone = nodes[2];
    // The node leaves the fixture's list before it is deleted, so the list does not keep a pointer
    // to it.
    nodes.erase(nodes.begin() + 2);
    // The test sends the wizard no command here: deleting the node must by itself make the open
    // wizard drop the row.
    gone->Delete();
    EXPECT_EQ(RowOf("060909.003"), 0u);
    EXPECT_EQ(wizard->ControlCount(), 4u);
    ExpectNodesFollowNames();
}

TEST_F(CompWizardWindowTest, PopulationAddedBelowAControlRereadsWithoutClosingTheWizard)
{
    COMP_WIZARD_LOAD_OR_SKIP();
    MakeWizard();
    // The message is sent once with the population and once with no node at all, and the wizard
    // has to come through both.
    wizard->ObeyCommand(kNodeAddedMessage, positives[1]);
    wizard->ObeyCommand(kNodeAddedMessage, nullptr);
    // A wizard left busy would refuse to close, so the flag must be down again once the message
    // has been handled.
    EXPECT_FALSE(wizard->IsBusy());
    EXPECT_TRUE(FCompWizard::IsLive(wizard));
    EXPECT_EQ(wizard->ControlCount(), 5u);
}

// ---- clicks ------------------------------------------------------------------------------------

TEST_F(CompWizardWindowTest, ClicksOnTheTableReachTheCellUnderThePointer)
{
    COMP_WIZARD_LOAD_OR_SKIP();
    MakeWizard();
    CompWizList* table = wizard->GetWizList();
    // Moves on by 5000 ticks before every click, so two clicks on the same cell are not taken for
    // a double-click.
    UInt32 when = 1000;
    auto clickCell = [&](UInt32 row, UInt32 col) {
        const Rect cell = table->GetCellRect(SInt32(row), SInt32(col));
        SPoint32 port;
        // Cell rectangles are in the table's image coordinates while a mouse event carries port
        // coordinates, so the middle of the cell is converted first.
        table->ImageToPortPoint(SPoint32{(cell.left + cell.right) / 2, (cell.top + cell.bottom) / 2}, port);
        SMouseDownEvent down{};
        // A Point holds the vertical coordinate first, so v comes before h.
        down.wherePort = Point{static_cast<SInt16>(port.v), static_cast<SInt16>(port.h)};
        down.macEvent.what = mouseDown;
        down.macEvent.when = (when += 5000);
        table->Click(down);
    };
    // The Use column toggles the row and selects it alone.
    clickCell(3, kCWColUse);
    EXPECT_FALSE(wizard->SampleIncluded(3));
    EXPECT_TRUE(wizard->SampleIncluded(2));
    EXPECT_EQ(Selected(), std::vector<UInt32>{3});
    clickCell(3, kCWColUse);
    EXPECT_TRUE(wizard->SampleIncluded(3));
    // The name column is an ordinary row click.
    clickCell(2, kCWColSampleName);
    EXPECT_EQ(Selected(), std::vector<UInt32>{2});
    EXPECT_TRUE(wizard->SampleIncluded(2));
    // The header row clears the selection.
    clickCell(0, kCWColSampleName);
    EXPECT_TRUE(Selected().empty());
    EXPECT_EQ(Cell(0, kCWColUse), "Use");
}

// ---- keys --------------------------------------------------------------------------------------

TEST_F(CompWizardWindowTest, KeysMoveTheSelectionWithWrapAround)
{
    COMP_WIZARD_LOAD_OR_SKIP();
    MakeWizard();
    struct Case {
        UInt32 from;
        UInt8 key;
        bool shift;
        UInt32 to;
    };
    // The selection wraps over the five control rows and does not stop on the header: 31 goes from
    // row 5 to 1, and 30 from 1 to 5. Shift reverses the direction, so 13 moves from 2 to 3 alone
    // but from 4 to 3 with shift.
    const Case cases[] = {
        {5, 31, false, 1}, {1, 30, false, 5}, {1, 9, true, 5},  {2, 13, false, 3},
        {2, 3, false, 3},  {3, 28, false, 2}, {5, 29, false, 1}, {4, 13, true, 3},
    };
    for (const Case& c : cases) {
        // Selects the starting row afresh, so no case depends on where the one before it ended.
        SelectOnly(c.from);
        Key(c.key, c.shift);
        EXPECT_EQ(Selected(), std::vector<UInt32>{c.to}) << "from " << c.from << " key " << int(c.key);
    }
}

// ---- editing cells -----------------------------------------------------------------------------

TEST_F(CompWizardWindowTest, ChoicesOfEachColumn)
{
    COMP_WIZARD_LOAD_OR_SKIP();
    MakeWizard();
    const UInt32 row = RowOf("060909.002");
    // One list serves all the calls below, so GetMenuChoices has to replace its contents. Entries
    // left from an earlier call would break the exact comparisons.
    SStringArray list;
    // Primary colour: acceptable fluorescence parameters in parameter order, then Unstained.
    wizard->fAcceptableParms.Clear();
    for (const char* name : {"FL2-H", "FSC-H", "FL1-H"}) wizard->fAcceptableParms.InsertItemAt(0, SString(name));
    // Three names were accepted but two are offered: FSC-H is a scatter parameter and is left out
    // of the colours.
    wizard->GetMenuChoices(row, kCWColPrimaryColor, list);
    EXPECT_EQ(Texts(list), (std::vector<std::string>{"-", "FL1-H", "FL2-H", "-", "Unstained"}));
    // Comp name: the operations, then names given before.
    wizard->GetMenuChoices(row, kCWColCompName, list);
    EXPECT_EQ(Texts(list), (std::vector<std::string>{"-", "All: Copy from Sample names", "All: Copy from Stain names",
                                                     "All: Copy from Keyword", "All: Paste from Clipboard"}));
    // This list is global and outlives the wizard. It is cleared again below so that the name does
    // not turn up in the menus of later tests.
    gPreviouslyDefinedCompNames.InsertItemAt(0, SString("PE"));
    wizard->GetMenuChoices(row, kCWColCompName, list);
    EXPECT_EQ(Texts(list).back(), "PE");
    gPreviouslyDefinedCompNames.Clear();
    // Negative: populations, other rows' plain negatives once each, its own included.
    for (UInt32 r = 1; r <= 5; ++r) wizard->SetCellText(r, kCWColNegative, SString());
    wizard->SetCellText(row, kCWColNegative, SString("neg"));
    wizard->SetCellText(RowOf("060909.004"), kCWColNegative, SString("neg"));
    // Row .005 refers to the negative of .002, which also appears as that row's own entry. The
    // menu must still list "*060909.002 : neg" once.
    wizard->SetCellText(RowOf("060909.005"), kCWColNegative, SString("*060909.002 : neg"));
    wizard->GetMenuChoices(row, kCWColNegative, list);
    std::vector<std::string> texts = Texts(list);
    // Two leading entries, at least one population and a tail of five make 8. Stopping here on a
    // shorter list also keeps the end() - 5 below inside it.
    ASSERT_GE(texts.size(), 8u);
    EXPECT_EQ(texts[0], "-");
    EXPECT_EQ(texts[1], "(Clear Entry)");
    EXPECT_NE(std::find(texts.begin(), texts.end(), "060909.002+"), texts.end());
    // The number of populations in the middle is left open, so the shared negatives are checked
    // from the end of the list.
    const std::vector<std::string> tail(texts.end() - 5, texts.end());
    std::vector<std::string> shared = {"*060909.002 : neg", "*060909.004 : neg"};
    // Shared negatives follow the order of the table rows, so the expected pair is swapped when
    // .002 stands below .004.
    if (row > RowOf("060909.004")) std::swap(shared[0], shared[1]);
    EXPECT_EQ(tail, (std::vector<std::string>{"-", shared[0], shared[1], "-", "Open Graphic"}));
    // An empty cell offers neither clearing nor a graph.
    wizard->SetCellText(row, kCWColPositive, SString());
    wizard->GetMenuChoices(row, kCWColPositive, list);
    texts = Texts(list);
    EXPECT_EQ(std::count(texts.begin(), texts.end(), "(Clear Entry)"), 0);
    EXPECT_EQ(std::count(texts.begin(), texts.end(), "Open Graphic"), 0);
    EXPECT_EQ(std::count(texts.begin(), texts.end(), "060909.002+"), 1);
}

TEST_F(CompWizardWindowTest, PopUpChoiceIsStoredAndMarksTheColourAsTheUsers)
{
    COMP_WIZARD_LOAD_OR_SKIP();
    MakeWizard();
    const UInt32 row = RowOf("060909.003");
    wizard->fAcceptableParms.Clear();
    for (const char* name : {"FL1-H", "FL2-H"}) wizard->fAcceptableParms.InsertItemAt(0, SString(name));
    // "-", FL1-H, FL2-H, "-", Unstained: item 3.
    TheMenuTrackerDouble().Reset();
    // The answer has to be queued before the click, because the pop-up opens and closes within the
    // ClickWizList call.
    TheMenuTrackerDouble().answers.Push(SInt16{3});
    wizard->ClickWizList(row, kCWColPrimaryColor);
    const UInt32 after = RowOf("060909.003");
    EXPECT_EQ(Cell(after, kCWColPrimaryColor), "FL2-H");
    EXPECT_TRUE(wizard->UserSelectedColor(after));
    EXPECT_FALSE(wizard->GetWizList()->IsEditing());
    EXPECT_TRUE(wizard->IsChanged());
    // Closing the pop-up without a choice changes nothing.
    TheMenuTrackerDouble().answers.Push(SInt16{0});
    wizard->ClickWizList(after, kCWColPrimaryColor);
    EXPECT_EQ(Cell(after, kCWColPrimaryColor), "FL2-H");
    EXPECT_FALSE(wizard->GetWizList()->IsEditing());
}

TEST_F(CompWizardWindowTest, ClearEntryEmptiesTheCell)
{
    COMP_WIZARD_LOAD_OR_SKIP();
    MakeWizard();
    const UInt32 row = RowOf("060909.004");
    // The cell needs some text first: an empty one has no "(Clear Entry)", and item 2 would then
    // be something else.
    wizard->SetCellText(row, kCWColNegative, SString("060909.004+"));
    // "-", "(Clear Entry)", ...
    TheMenuTrackerDouble().Reset();
    TheMenuTrackerDouble().answers.Push(SInt16{2});
    wizard->ClickWizList(row, kCWColNegative);
    EXPECT_EQ(Cell(RowOf("060909.004"), kCWColNegative), "");
}

TEST_F(CompWizardWindowTest, UniversalNegativeRowRefusesPositiveAndCompNameEditing)
{
    COMP_WIZARD_LOAD_OR_SKIP();
    MakeWizard();
    const UInt32 row = RowOf("060909.001");
    // The text of the Primary Color cell decides whether the row is a universal negative, so
    // setting it is enough to put the row in that state.
    wizard->SetCellText(row, kCWColPrimaryColor, SString("Unstained"));
    ASSERT_TRUE(wizard->IsUniversalNegative(row));
    wizard->ClickWizList(row, kCWColPositive);
    EXPECT_FALSE(wizard->GetWizList()->IsEditing());
    wizard->DoubleClick(row, kCWColCompName);
    EXPECT_FALSE(wizard->GetWizList()->IsEditing());
    // A stained row takes a typed Comp Name in place.
    const UInt32 stained = RowOf("060909.002");
    // The column has width 0 outside spectral mode, so the double-click is passed as a row and
    // column and not as a pointer position.
    wizard->DoubleClick(stained, kCWColCompName);
    ASSERT_TRUE(wizard->GetWizList()->IsEditing());
    unsigned long editRow = 0, editCol = 0;
    SString text;
    wizard->GetWizList()->GetEditValues(editRow, editCol, text);
    EXPECT_EQ(editRow, stained);
    EXPECT_EQ(editCol, UInt32(kCWColCompName));
    auto* field = dynamic_cast<SSmartEditField*>(wizard->GetWindow()->FindPaneByID(kCWPaneEditField));
    ASSERT_NE(field, nullptr);
    // Typing must reach the edit field while a cell is edited, so the field and not the table has
    // to be the current target.
    EXPECT_EQ(LCommander::GetTarget(), static_cast<LCommander*>(field));
    field->SetDescriptor(SString("PE-Cy7"));
    // The field's pane ID, sent as a command, ends the edit: the table leaves editing mode and the
    // field is hidden.
    wizard->ObeyCommand(kCWPaneEditField, nullptr);
    EXPECT_FALSE(wizard->GetWizList()->IsEditing());
    EXPECT_FALSE(field->IsVisible());
}

// ---- drops -------------------------------------------------------------------------------------

TEST_F(CompWizardWindowTest, DroppedPopulationsAddTheirSampleOnce)
{
    COMP_WIZARD_LOAD_OR_SKIP();
    // One node is too few to load, so the wizard opens with an empty table and whatever is listed
    // later came from a drop.
    MakeWizard({nodes[0]});
    EXPECT_EQ(wizard->ControlCount(), 0u);
    // All three items lead to the same sample: its population twice and then its own node. They
    // have to end up as one row, which also becomes the selected one.
    Drop(DragOfNodes({positives[2], positives[2], nodes[2]}, workspace.get(), 'Flv3'));
    EXPECT_EQ(Names(), std::vector<std::string>{"060909.003"});
    EXPECT_EQ(Selected(), std::vector<UInt32>{1});
    Drop(DragOfNodes({nodes[4]}, workspace.get(), 'Flv2'));
    EXPECT_EQ(wizard->ControlCount(), 2u);
    ExpectNodesFollowNames();
}

TEST_F(CompWizardWindowTest, DropsFromAnotherWorkspaceOrOfTheWrongSizeAddNothing)
{
    COMP_WIZARD_LOAD_OR_SKIP();
    MakeWizard({nodes[0]});
    // A second workspace, local to this test. Its sample is not in the empty table, so a duplicate
    // name cannot be the reason for the refusal.
    FWorkspace other;
    FSampleNode* foreign = nullptr;
    LoadSharedSampleFile("compensation/060909.002", other, foreign);
    ASSERT_NE(foreign, nullptr);
    Drop(DragOfNodes({foreign}, &other, 'Flv2'));
    EXPECT_EQ(wizard->ControlCount(), 0u);
    // A record of another size is not a node record.
    DragInfoRec record;
    InitDragInfoRec(record);
    SetDragNode(record, nodes[1]);
    DragRef drag = nullptr;
    NewDrag(&drag);
    // Passes 36 as the data size where sizeof record would be right. Both ways in are tried: the
    // question whether the item is acceptable, and then the drop itself.
    AddDragItemFlavor(drag, 1, 'Flv2', &record, 36, 0);
    EXPECT_FALSE(wizard->GetWizList()->ItemIsAcceptable(drag, 1));
    Drop(drag);
    EXPECT_EQ(wizard->ControlCount(), 0u);
    // The foreign node is deleted while its workspace still exists, since that goes away at the
    // end of the test.
    foreign->Delete();
}

TEST_F(CompWizardWindowTest, DropOfMoreThanTwentyItemsAsksFirst)
{
    COMP_WIZARD_LOAD_OR_SKIP();
    MakeWizard({nodes[0]});
    // The limit counts dragged items, not different samples. The same node 21 times is one over
    // the limit and still adds a single row once confirmed.
    std::vector<TwistListNode*> many(21, nodes[1]);
    TheNotificationDouble().confirmAnswers.Push(uint32_t('Canc'));  // "Don't Add"
    Drop(DragOfNodes(many, workspace.get(), 'Flv2'));
    EXPECT_EQ(wizard->ControlCount(), 0u);
    ASSERT_EQ(TheNotificationDouble().confirmations.size(), 1u);
    EXPECT_EQ(TheNotificationDouble().confirmations[0].confirmName.value_or(""), "Yes");
    EXPECT_EQ(TheNotificationDouble().confirmations[0].cancelName.value_or(""), "Don't Add");
    TheNotificationDouble().confirmAnswers.Push(uint32_t('Conf'));
    Drop(DragOfNodes(many, workspace.get(), 'Flv2'));
    EXPECT_EQ(Names(), std::vector<std::string>{"060909.002"});
    // Twenty go in without a question.
    std::vector<TwistListNode*> twenty(20, nodes[3]);
    Drop(DragOfNodes(twenty, workspace.get(), 'Flv2'));
    // The two questions are those of the earlier drops, so this one asked nothing. The two rows
    // are .002 and .004.
    EXPECT_EQ(TheNotificationDouble().confirmations.size(), 2u);
    EXPECT_EQ(wizard->ControlCount(), 2u);
}

// ---- messages, menus, matrix -------------------------------------------------------------------

TEST_F(CompWizardWindowTest, AdviceMessageOfHighestPriorityIsShown)
{
    COMP_WIZARD_LOAD_OR_SKIP();
    MakeWizard();
    struct Case {
        std::vector<SInt32> requests;
        SInt32 shown;
        const char* begins;
    };
    // Priority follows neither the order of the requests nor the size of the number: 7007 wins
    // over 7005 and 7004 but gives way to 7006. The cases share one wizard, so each check also has
    // to use up its requests, or 7007 would still be waiting in the third case.
    const Case cases[] = {
        {{7001, 7003, 7002}, 7003, "An included stained control has no positive"},
        {{7005, 7007, 7004}, 7007, "A control sample has no population"},
        {{7002, 7001}, 7002, "Two included controls have the same primary color"},
        {{7007, 7006}, 7006, "The compensation matrix has been created"},
        {{7004, 7003}, 7004, "An included stained control has no negative"},
    };
    for (const Case& c : cases) {
        for (SInt32 id : c.requests) wizard->SetDesiredMessageID(id);
        wizard->CheckMessageStatus();
        EXPECT_EQ(wizard->GetShownMessage(), c.shown);
        // Searching backwards from position 0 can match only at the very start, so a result of 0
        // means the message begins with the expected words.
        EXPECT_EQ(PaneText(wizard->GetWindow(), kCWPaneMessages).rfind(c.begins, 0), 0u)
            << PaneText(wizard->GetWindow(), kCWPaneMessages);
    }
    // Nothing waiting leaves the message as it is.
    wizard->CheckMessageStatus();
    EXPECT_EQ(wizard->GetShownMessage(), 7004);
}

TEST_F(CompWizardWindowTest, SpectralDisplayMenuMarksTheOptionsInForce)
{
    COMP_WIZARD_LOAD_OR_SKIP();
    MakeWizard();
    auto* menu = dynamic_cast<SPopupMenu*>(wizard->GetWindow()->FindPaneByID(kCWPaneSpecMenu));
    ASSERT_NE(menu, nullptr);
    SMenuUtility* items = menu->GetMenuUtility();
    struct Case {
        bool all, range, sort, laser;
        std::vector<SInt32> marked;
    };
    // Showing all marks item 3 and showing the range marks item 4. Sorting marks item 6 with the
    // laser flag and item 7 without it. The laser flag alone marks nothing, as the last case
    // shows.
    const Case cases[] = {
        {false, false, false, false, {}},
        {true, false, true, true, {3, 6}},
        {false, true, true, false, {4, 7}},
        {false, false, false, true, {}},
    };
    for (const Case& c : cases) {
        wizard->fSpecShowAll = c.all;
        wizard->fSpecShowRange = c.range;
        wizard->fSpecSortDetectors = c.sort;
        wizard->fSpecSortLaser = c.laser;
        wizard->LoadMenuItems(items);
        // The same menu is filled again in every case, so a count of 7 also shows that loading
        // replaces the items and does not append to them.
        ASSERT_EQ(items->GetCount(), 7);
        SString text;
        items->GetItemText(1, text);
        EXPECT_EQ(StdOfSString(text), "Choose option");
        items->GetItemText(7, text);
        EXPECT_EQ(StdOfSString(text), "Sort by wavelength then laser");
        std::vector<SInt32> marked;
        for (SInt32 i = 1; i <= 7; ++i)
            if (items->IsItemChecked(i)) marked.push_back(i);
        EXPECT_EQ(marked, c.marked);
    }
}

TEST_F(CompWizardWindowTest, CopyMatrixPutsTheTableOnTheClipboard)
{
    COMP_WIZARD_LOAD_OR_SKIP();
    MakeWizard();
    RowTableView* matrix = wizard->GetMatrixTable();
    matrix->Clear();   // drop the matrix the wizard computed from the controls
    const char* cells[2][3] = {{"Comp", "FL1-H", "FL2-H"}, {"FL1-H", "100", "12.5"}};
    for (SInt32 r = 0; r < 2; ++r) {
        SStringArray* row = (*matrix)[r];
        // The row needs its three strings before the loop can assign through the pointers to them.
        row->ExpandTo(3);
        for (SInt32 c = 0; c < 3; ++c) *(*row)[c] = SString(cells[r][c]);
    }
    wizard->ObeyCommand(kCWPaneCopyMatrix, nullptr);
    // Starts as an empty handle that GetData fills; the size it returns tells how much of the data
    // is text.
    Handle data = NewHandle(0);
    const SInt32 size = UScrap::GetData('TEXT', data);
    ASSERT_GT(size, 0);
    // The length is passed explicitly, because clipboard text carries no terminating zero.
    const std::string text(*data, size_t(size));
    DisposeHandle(data);
    // Tabs part the columns and carriage returns the rows. Returns at the end are cut off first,
    // so the test holds with or without one after the last row.
    EXPECT_EQ(text.substr(0, text.find_last_not_of('\r') + 1), "Comp\tFL1-H\tFL2-H\rFL1-H\t100\t12.5");
}

// ---- closing -----------------------------------------------------------------------------------

TEST_F(CompWizardWindowTest, ClosingAsksOnlyWhenChangedAndNeverWhileBusy)
{
    COMP_WIZARD_LOAD_OR_SKIP();
    // One attempt to close: whether something was changed, whether the wizard is busy, the answer
    // given if it asks, and whether it goes away. A busy wizard stays open without asking, even
    // when it has changes.
    struct Case {
        bool change;
        bool busy;
        uint32_t answer;  // 0: no question
        bool closes;
    };
    const Case cases[] = {
        {false, false, 0, true},
        {true, false, 'Canc', false},  // "Keep Open"
        {true, false, 'Conf', true},   // "Close"
        {true, true, 0, false},
    };
    for (const Case& c : cases) {
        TheNotificationDouble().Reset();
        MakeWizard();
        if (c.change) wizard->ClickWizList(1, kCWColUse);
        // Set after the click, so that the change itself is made while the wizard is not busy.
        wizard->fBusy = c.busy;
        if (c.answer != 0) TheNotificationDouble().confirmAnswers.Push(c.answer);
        // Fetched while the wizard surely exists. Later the pointer is only compared with the
        // listed windows and not followed, since the window may be gone.
        LWindow* window = wizard->GetWindow();
        Close();
        IdleOnce();
        EXPECT_EQ(TheNotificationDouble().confirmations.size(), c.answer != 0 ? 1u : 0u);
        if (c.answer != 0 && !TheNotificationDouble().confirmations.empty()) {
            EXPECT_EQ(TheNotificationDouble().confirmations[0].message, "Close without saving changes?");
        }
        // IsLive is asked about a pointer that may already be deleted, which is why this check
        // comes before any use of the wizard.
        EXPECT_EQ(FCompWizard::IsLive(wizard), !c.closes);
        const auto& listed = UWindowsUsher::Windows();
        EXPECT_EQ(std::find(listed.begin(), listed.end(), window) != listed.end(), !c.closes);
        if (FCompWizard::IsLive(wizard)) {
            wizard->fBusy = false;
            delete wizard;
        }
        wizard = nullptr;
    }
}

TEST_F(CompWizardWindowTest, ClosingWaitsForTheClickingControlsBroadcast)
{
    COMP_WIZARD_LOAD_OR_SKIP();
    MakeWizard();
    // The Close button's own broadcast must not outlive its window.
    auto* close = dynamic_cast<LControl*>(wizard->GetWindow()->FindPaneByID(kCWPaneCancel));
    ASSERT_NE(close, nullptr);
    // Nothing was changed, so no question comes up and no answer needs to be queued.
    close->BroadcastMessage(kCWPaneCancel, nullptr);
    EXPECT_TRUE(FCompWizard::IsLive(wizard));
    IdleOnce();
    EXPECT_FALSE(FCompWizard::IsLive(wizard));
}

TEST_F(CompWizardWindowTest, WorkspaceClosingDeletesTheWizardWithoutAsking)
{
    COMP_WIZARD_LOAD_OR_SKIP();
    MakeWizard();
    // The change matters here: an ordinary close would now ask, so the absence of a question shows
    // that this path skips it.
    wizard->ClickWizList(1, kCWColUse);
    ASSERT_TRUE(wizard->IsChanged());
    // The wizard has to be gone as soon as the broadcast returns; no idle step is given to it,
    // unlike with the Close button.
    workspace->BroadcastMessage(msg_WorkspaceClosing, nullptr);
    EXPECT_FALSE(FCompWizard::IsLive(wizard));
    EXPECT_TRUE(TheNotificationDouble().confirmations.empty());
}

TEST_F(CompWizardWindowTest, SettingsAreKeptInTheWorkspaceWithGroupItemsAsItemOne)
{
    COMP_WIZARD_LOAD_OR_SKIP();
    SString groupName("Controls");
    ASSERT_NE(workspace->GetGroupMgr(), nullptr);
    // The group has to exist before the wizard opens, since the test expects to find it in the new
    // window's Apply menu.
    workspace->GetGroupMgr()->CreateNewGroup(groupName, workspace.get());
    MakeWizard();
    auto* apply = dynamic_cast<SPopupMenu*>(wizard->GetWindow()->FindPaneByID(kCWPaneApply));
    ASSERT_NE(apply, nullptr);
    SString item;
    apply->GetMenuItemText(SInt16(apply->GetMenuUtility()->GetCount()), item);
    EXPECT_EQ(StdOfSString(item), "Apply to Controls");
    apply->SetValue(apply->GetMenuUtility()->GetCount());
    LPane* pinZero = wizard->GetWindow()->FindPaneByID(kCWPanePinZero);
    // Flips whatever value the pane opened with, so a later match cannot come from the starting
    // value.
    pinZero->SetValue(pinZero->GetValue() ? 0 : 1);
    const bool pinned = pinZero->GetValue() != 0;
    // Deleting the wizard is what writes its settings to the workspace, so the preferences are
    // read only after this.
    delete wizard;
    wizard = nullptr;
    const PreferencesRecord& applyPref = PreferenceOrFactory(workspace->WorkspacePreferences(), CW_ApplyMenuItem);
    // The chosen item was the last in the menu, yet the stored number is 1: a group's item is not
    // remembered by its position.
    EXPECT_EQ(applyPref.CW_ApplyMenuItem, 1);
    EXPECT_EQ(bool(PreferenceOrFactory(workspace->WorkspacePreferences(), CW_DisallowNegatives).CW_DisallowNegatives),
              pinned);
    const Rect bounds = PreferenceOrFactory(workspace->WorkspacePreferences(), CW_WindowRect).CW_WindowRect;
    EXPECT_GT(bounds.right - bounds.left, 0);
    // The next wizard opens with them.
    MakeWizard();
    EXPECT_EQ(wizard->GetWindow()->FindPaneByID(kCWPanePinZero)->GetValue() != 0, pinned);
}

// The panes must stay readable whichever of the graph and matrix panes the
// disclosures show: every shown pane inside its enclosing view, the left side
// and the graphs wide enough to use, and a pane switched off and on again back
// where it was.
TEST_F(CompWizardWindowTest, PanesKeepTheirSizesThroughTheDisclosures)
{
    COMP_WIZARD_LOAD_OR_SKIP();
    MakeWizard();
    LWindow* window = wizard->GetWindow();
    ASSERT_NE(window, nullptr);
    const PaneIDT checked[] = {kCWPaneLeft,   kCWPaneView1,   kCWPaneHSep,      kCWPaneView2,
                               kCWPaneVSep,   kCWPaneGraphOutput, kCWPanePictureScroller,
                               'CScr',        'Dese',         'Msgs',           'MScr',
                               'Cre8',        'Canc',         kCWPanePicture};
    using Frames = std::map<PaneIDT, std::vector<SInt32>>;
    // Records the frames of visible panes only. Two snapshots are therefore equal only when the
    // same panes are shown and each one has the same rectangle.
    auto frames = [&] {
        Frames out;
        for (PaneIDT id : checked) {
            Rect r{};
            LPane* pane = window->FindPaneByID(id);
            if (pane != nullptr && pane->IsVisible() && pane->CalcPortFrameRect(r))
                out[id] = {r.left, r.top, r.right, r.bottom};
        }
        return out;
    };
    auto expectReadable = [&](const std::string& state) {
        SCOPED_TRACE(state);
        Rect bounds;
        window->GetGlobalBounds(bounds);
        const SInt32 width = bounds.right - bounds.left, height = bounds.bottom - bounds.top;
        for (PaneIDT id : checked) {
            LPane* pane = window->FindPaneByID(id);
            ASSERT_NE(pane, nullptr) << id;
            // A hidden pane has no frame that needs to fit, so only its existence is checked.
            if (!pane->IsVisible()) continue;
            Rect r{}, super{};
            pane->CalcPortFrameRect(r);
            EXPECT_GT(r.right, r.left) << id;
            EXPECT_GT(r.bottom, r.top) << id;
            EXPECT_GE(r.left, 0) << id;
            EXPECT_GE(r.top, 0) << id;
            EXPECT_LE(r.right, width) << id;
            EXPECT_LE(r.bottom, height) << id;
            LView* view = pane->GetSuperView();
            // The window itself is left out as an enclosing view, because the pane has just been
            // checked against the window's width and height.
            if (view != nullptr && view != window && view->CalcPortFrameRect(super)) {
                EXPECT_GE(r.left, super.left) << id;
                EXPECT_GE(r.top, super.top) << id;
                EXPECT_LE(r.right, super.right) << id;
                EXPECT_LE(r.bottom, super.bottom) << id;
            }
        }
        SDimension16 left{}, upper{};
        window->FindPaneByID(kCWPaneLeft)->GetFrameSize(left);
        window->FindPaneByID(kCWPaneView1)->GetFrameSize(upper);
        EXPECT_GE(left.width, 350);
        EXPECT_GE(upper.height, 150);
        LPane* graphs = window->FindPaneByID(kCWPanePictureScroller);
        EXPECT_EQ(graphs->IsVisible(), wizard->fGraphsShown);
        EXPECT_EQ(window->FindPaneByID(kCWPaneView2)->IsVisible(), wizard->fMatrixShown);
        if (wizard->fGraphsShown) {
            SDimension16 g{};
            graphs->GetFrameSize(g);
            EXPECT_GE(g.width, 150);
            // The graphs take the window's right part, next to the left side.
            EXPECT_GE(width, left.width + g.width);
        } else {
            // With the graphs hidden the window has to shrink to its left side, with at most 8
            // pixels to spare.
            EXPECT_LE(width, left.width + 8);
        }
    };
    expectReadable("opened");
    // By default the graphs show and the matrix waits to be opened.
    EXPECT_TRUE(wizard->fGraphsShown);
    const Frames opened = frames();

    struct Toggle {
        PaneIDT disclosure;
        const char* name;
    };
    for (const Toggle& t : {Toggle{kCWPaneGraphs, "graphs"}, Toggle{kCWPaneMatrix, "matrix"}}) {
        LPane* disclosure = window->FindPaneByID(t.disclosure);
        ASSERT_NE(disclosure, nullptr) << t.name;
        // Takes the value as found, so the test does not need to know which one means shown.
        const SInt32 before = disclosure->GetValue();
        disclosure->SetValue(before ? 0 : 1);
        expectReadable(std::string(t.name) + " switched");
        disclosure->SetValue(before);
        expectReadable(std::string(t.name) + " switched back");
        EXPECT_EQ(frames(), opened) << t.name;
    }
    // Both switched at once, then back in the other order.
    LPane* graphs = window->FindPaneByID(kCWPaneGraphs);
    LPane* matrix = window->FindPaneByID(kCWPaneMatrix);
    // Both values are saved before either changes. The graphs are then restored before the matrix,
    // and the layout must still return to the opening frames.
    const SInt32 g0 = graphs->GetValue(), m0 = matrix->GetValue();
    graphs->SetValue(g0 ? 0 : 1);
    matrix->SetValue(m0 ? 0 : 1);
    expectReadable("both switched");
    graphs->SetValue(g0);
    matrix->SetValue(m0);
    expectReadable("both back");
    EXPECT_EQ(frames(), opened);

    // The window resized while a pane is away: shown again, each pane sits
    // beside or below the others, none over them.
    for (PaneIDT id : {kCWPaneGraphs, kCWPaneMatrix}) {
        LPane* disclosure = window->FindPaneByID(id);
        const SInt32 before = disclosure->GetValue();
        disclosure->SetValue(before ? 0 : 1);
        // The window grows by 120 by 90 between the two switches. The second pass starts from the
        // window as the first left it, already enlarged.
        Rect bounds;
        window->GetGlobalBounds(bounds);
        bounds.right += 120;
        bounds.bottom += 90;
        window->DoSetBounds(bounds);
        disclosure->SetValue(before);
        expectReadable(std::string("resized while away: ") + (id == kCWPaneGraphs ? "graphs" : "matrix"));
        Rect leftSide{}, outputs{}, graphView{};
        window->FindPaneByID(kCWPaneLeft)->CalcPortFrameRect(leftSide);
        window->FindPaneByID(kCWPaneGraphOutput)->CalcPortFrameRect(outputs);
        window->FindPaneByID(kCWPanePictureScroller)->CalcPortFrameRect(graphView);
        EXPECT_GE(outputs.left, leftSide.right);
        EXPECT_GE(graphView.left, leftSide.right);
        EXPECT_EQ(outputs.right, graphView.right);
    }
}

// Opening the wizard recalculates what its gates changed once: running the
// queued work must leave nothing behind, not schedule the same
// recalculations again and again.
TEST_F(CompWizardWindowTest, OpeningSettlesWithoutRecalculatingAgainAndAgain)
{
    COMP_WIZARD_LOAD_OR_SKIP();
    ASSERT_NE(gTaskManager, nullptr);
    // Runs queued tasks until none are left and returns how many rounds that took. The limit of 50
    // ends the loop when tasks keep queuing new ones, and the caller then sees a count above 0.
    auto drain = [] {
        SInt32 rounds = 0;
        while (gTaskManager->TaskCount() > 0 && rounds < 50) {
            gTaskManager->DoTasks(false);
            ++rounds;
        }
        return rounds;
    };
    // Clears work left over from loading the samples, so what is counted after MakeWizard comes
    // from opening the wizard.
    drain();
    ASSERT_EQ(gTaskManager->TaskCount(), 0);
    MakeWizard();
    ASSERT_NE(wizard->GetWindow(), nullptr);
    // One recalculation at most for each control whose gates the wizard made.
    EXPECT_LE(gTaskManager->TaskCount(), SInt32(nodes.size()));
    const SInt32 rounds = drain();
    EXPECT_EQ(gTaskManager->TaskCount(), 0);
    // Work may queue a little more work, but it has to run out within three rounds.
    EXPECT_LE(rounds, 3);
    // A refresh of the settled wizard adds none.
    wizard->CompDefChanged();
    EXPECT_EQ(gTaskManager->TaskCount(), 0);
}

// The wizard as a person meets it on the five controls: each row's primary
// colour is its stain, the unstained file the universal negative, each
// stained control's positive population found, the gate graphs beside the
// table; leaves pictures of it with and without the Y-by-Y plots.
TEST_F(CompWizardWindowTest, OnTheFiveControlsRowsFindTheirColoursAndTheGraphsShow)
{
    COMP_WIZARD_LOAD_OR_SKIP();
    MakeWizard();
    LWindow* window = wizard->GetWindow();
    ASSERT_NE(window, nullptr);
    while (gTaskManager->TaskCount() > 0) gTaskManager->DoTasks(false);
    ASSERT_EQ(wizard->ControlCount(), 5u);
    for (UInt32 r = 1; r <= 5; ++r) {
        FSampleNode* node = wizard->ControlNode(r);
        ASSERT_NE(node, nullptr) << r;
        // The expected stain is looked up by node and not by row number, because the order of the
        // rows is not fixed.
        const std::string& stain = stains[node];
        SCOPED_TRACE(Cell(r, kCWColSampleName) + " stained " + stain);
        if (stain == "unstained") {
            EXPECT_TRUE(wizard->IsUniversalNegative(r));
            // Passing false asks for the row's own negative gate. The stained rows below pass
            // true, which lets the universal negative stand in.
            EXPECT_NE(wizard->GetNegativeGate(r, false), nullptr);
        } else {
            EXPECT_EQ(Cell(r, kCWColPrimaryColor), stain);
            EXPECT_NE(wizard->GetPositiveGate(r), nullptr);
            // The universal negative stands in for a negative of its own.
            EXPECT_NE(wizard->GetNegativeGate(r, true), nullptr);
        }
    }
    // The graphs: shown beside the table, one band per included control.
    ASSERT_TRUE(wizard->fGraphsShown);
    LPane* graphs = window->FindPaneByID(kCWPanePictureScroller);
    ASSERT_TRUE(graphs->IsVisible());
    SDimension16 left{}, graphSize{};
    window->FindPaneByID(kCWPaneLeft)->GetFrameSize(left);
    graphs->GetFrameSize(graphSize);
    EXPECT_GE(left.width, 350);
    EXPECT_GE(graphSize.width, 150);
    EXPECT_NE(wizard->fDrawnPic, nullptr);
    EXPECT_GT(wizard->fGraphInfo.GetCount(), 0);
    EXPECT_TRUE(window->WriteImagePNG((ScreenshotDir() / "comp_wizard_with_graphs.png").string().c_str()));

    // Y by Y on the selected control, with the matrix view open.
    LPane* yByY = window->FindPaneByID(kCWPaneYByY);
    ASSERT_NE(yByY, nullptr);
    yByY->SetValue(1);
    window->FindPaneByID(kCWPaneMatrix)->SetValue(1);
    EXPECT_TRUE(wizard->fMatrixShown);
    EXPECT_NE(wizard->fDrawnPic, nullptr);
    EXPECT_TRUE(window->WriteImagePNG((ScreenshotDir() / "comp_wizard_with_yby_graphs.png").string().c_str()));
    // Whatever the panes show, both disclosures stay within reach.
    for (PaneIDT id : {kCWPaneGraphs, kCWPaneMatrix}) EXPECT_TRUE(window->FindPaneByID(id)->IsVisible()) << id;
    // The two disclosures work in opposite senses: 1 hides the graphs, while 1 shows the matrix.
    // These two lines therefore put both away.
    window->FindPaneByID(kCWPaneGraphs)->SetValue(1);
    window->FindPaneByID(kCWPaneMatrix)->SetValue(0);
    EXPECT_FALSE(wizard->fGraphsShown);
    EXPECT_FALSE(wizard->fMatrixShown);
    for (PaneIDT id : {kCWPaneGraphs, kCWPaneMatrix}) EXPECT_TRUE(window->FindPaneByID(id)->IsVisible()) << id;
}

// Controls straight from their files, with no population yet: the wizard
// makes its own gates, finds each stained control's positive among them,
// and the recalculations its gates start come to an end.
TEST_F(CompWizardWindowTest, ControlsWithoutPopulationsGetGatesAndSettle)
{
    // Sets up the workspace, nodes and stains by hand in place of the usual loading step, because
    // here the samples must arrive without populations.
    workspace = std::make_unique<FWorkspace>();
    for (const compwiztest::CompWizControl& c : compwiztest::CompWizControls()) {
        FSampleNode* node = nullptr;
        FSample* sample = LoadSharedSampleFile((std::string("compensation/") + c.file).c_str(), *workspace, node);
        if (node != nullptr) nodes.push_back(node);
        if (sample == nullptr) QY_FAIL_OR_SKIP_MISSING("no compensation controls (fcs/compensation)");
        // The wizard refuses two samples of the same name, so each node takes its own file's name.
        node->SetName(SString(c.file));
        stains[node] = c.stain;
    }
    MakeWizard();
    ASSERT_NE(wizard->GetWindow(), nullptr);
    ASSERT_EQ(wizard->ControlCount(), 5u);
    SInt32 rounds = 0;
    while (gTaskManager->TaskCount() > 0 && rounds++ < 50) gTaskManager->DoTasks(false);
    EXPECT_EQ(gTaskManager->TaskCount(), 0);
    for (UInt32 r = 1; r <= 5; ++r) {
        SCOPED_TRACE(Cell(r, kCWColSampleName));
        // The samples came without populations, so any child found here was made by the wizard.
        EXPECT_NE(wizard->ControlNode(r)->ChildPopulation(), nullptr);
        const std::string& stain = stains[wizard->ControlNode(r)];
        EXPECT_EQ(wizard->IsUniversalNegative(r), stain == "unstained");
        if (stain != "unstained") {
            EXPECT_EQ(Cell(r, kCWColPrimaryColor), stain);
            EXPECT_NE(wizard->GetPositiveGate(r), nullptr);
        }
    }
    // The counter stands still once the queue is empty, because the loop then stops before
    // reaching it. A queue that never empties leaves it at 51.
    EXPECT_LT(rounds, 50);
}

// A wizard closed with its panes arranged opens again arranged the same
// way, every pane inside the window.
TEST_F(CompWizardWindowTest, ReopensWithThePanesAsTheyWereLeft)
{
    COMP_WIZARD_LOAD_OR_SKIP();
    struct Case {
        const char* what;
        bool matrix, graphs;
        SInt32 upperHeight, leftWidth;  // separator positions; 0 leaves them
    } cases[] = {
        {"factory layout", false, true, 0, 0},
        {"matrix open, separator lowered", true, true, 460, 0},
        {"graphs hidden", false, false, 0, 0},
        {"matrix open, graphs narrowed", true, true, 0, 620},
    };
    // The cases share one workspace, so each wizard opens with what the previous one saved. Both
    // disclosures are set anew each time, while a separator given as 0 keeps its earlier position.
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        MakeWizard();
        LWindow* window = wizard->GetWindow();
        ASSERT_NE(window, nullptr);
        window->FindPaneByID(kCWPaneMatrix)->SetValue(c.matrix ? 1 : 0);
        // The graphs' disclosure is reversed against the matrix's: 0 shows them and 1 hides them.
        window->FindPaneByID(kCWPaneGraphs)->SetValue(c.graphs ? 0 : 1);
        // The separators move after the disclosures, when the panes they divide are already shown
        // or hidden.
        if (c.upperHeight > 0)
            dynamic_cast<SPaneSeparatorBar*>(window->FindPaneByID(kCWPaneHSep))->SetPaneSize(c.upperHeight);
        if (c.leftWidth > 0)
            dynamic_cast<SPaneSeparatorBar*>(window->FindPaneByID(kCWPaneVSep))->SetPaneSize(c.leftWidth);
        std::map<PaneIDT, std::vector<SInt32>> before, after;
        Rect boundsBefore, boundsAfter;
        // Fetches the window from the wizard on every call, because the second call is made for a
        // new wizard whose window is a different one.
        auto record = [&](std::map<PaneIDT, std::vector<SInt32>>& into, Rect& bounds) {
            LWindow* w = wizard->GetWindow();
            w->GetGlobalBounds(bounds);
            for (PaneIDT id : {kCWPaneLeft, kCWPaneView1, kCWPaneView2, kCWPanePictureScroller}) {
                LPane* pane = w->FindPaneByID(id);
                Rect r{};
                if (pane->IsVisible() && pane->CalcPortFrameRect(r)) into[id] = {r.left, r.top, r.right, r.bottom};
            }
        };
        record(before, boundsBefore);
        delete wizard;
        wizard = nullptr;
        MakeWizard();
        ASSERT_NE(wizard->GetWindow(), nullptr);
        EXPECT_EQ(wizard->fMatrixShown, c.matrix);
        EXPECT_EQ(wizard->fGraphsShown, c.graphs);
        record(after, boundsAfter);
        EXPECT_EQ(after, before);
        // Only the window's size is compared, not its place on the screen.
        EXPECT_EQ(boundsAfter.right - boundsAfter.left, boundsBefore.right - boundsBefore.left);
        EXPECT_EQ(boundsAfter.bottom - boundsAfter.top, boundsBefore.bottom - boundsBefore.top);
        for (const auto* frames : {&before, &after}) {
            // Each frame is stored as left, top, right, bottom, so r[2] is checked against the
            // width and r[3] against the height.
            for (const auto& [id, r] : *frames) {
                EXPECT_LE(r[2], boundsAfter.right - boundsAfter.left) << id;
                EXPECT_LE(r[3], boundsAfter.bottom - boundsAfter.top) << id;
            }
            // The matrix view lies below the controls and reaches the bottom.
            if (frames->count(kCWPaneView2) != 0) {
                EXPECT_GE(frames->at(kCWPaneView2)[1], frames->at(kCWPaneView1)[3]);
                EXPECT_EQ(frames->at(kCWPaneView2)[3], boundsAfter.bottom - boundsAfter.top);
            }
        }
        delete wizard;
        wizard = nullptr;
    }
}

}  // namespace
