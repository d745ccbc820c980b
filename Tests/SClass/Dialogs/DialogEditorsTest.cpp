/*
 * Drives the dialog editors without a user, from single calls up to a whole run of the dialog
 * loop. Answers prepared on StDialogHandler stand in for the user: each pass of a dialog takes
 * one, which may be a message or a function that clicks, drags or broadcasts before it returns
 * one. The first test covers the queue that turns broadcasts into one message per pass. The others
 * use a small subclass of the double-list editor, which puts keyword rows in two lists, and check
 * rows, buttons, alerts and help after each action. Prepared answers are shared by all dialogs, so
 * the fixture clears them around each test.
 */
#include "SClass/Dialogs/FStDialogEditor.h"
#include "SClass/Dialogs/SDoubleListEditor.h"

#include "Platform/PowerPlant/LControl.h"
#include "Platform/PowerPlant/LWindow.h"
#include "Platform/PowerPlant/UCursor.h"
#include "Platform/PowerPlant/UReanimator.h"
#include "SClass/PanesAndViews/RowTableView.h"
#include "SClass/PanesAndViews/SListBox.h"
#include "Source/UI/HighLevelAppObjects/RegisterClasses.h"
#include "Tests/Support/QtWindowsTest.h"
#include "Tests/Support/DataServiceDoubles.h"
#include "Tests/Support/TestHelpers.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

namespace {

// The IDs here are what the subclass and the tests look up with FindPaneByID, so changing one here
// means changing it there too.
const char kEditorLayout[] =
    "PPob 1\n'wind' title=\"Columns\" bounds=100,80,420,260 {\n"
    "    'LIST' id='Srce' frame=10,10,140,150\n"
    "    'PJLB' id='Dest' frame=230,10,140,150\n"
    "    'pbut' id='AddL' frame=155,20,70,22 text=\"Add >\"\n"
    "    'pbut' id='Remv' frame=155,50,70,22 text=\"< Remove\"\n"
    "    'pbut' id='RmAl' frame=155,80,70,22 text=\"Remove all\"\n"
    "    'pbut' id='Dflt' frame=155,110,70,22 text=\"Defaults\"\n"
    "    'pbut' id='Canc' frame=230,200,64,22 text=\"Cancel\"\n"
    "    'pbut' id='Done' frame=306,200,64,22 text=\"Done\"\n}\n";

// Reads the names in row order, counting rows from 0 and covering visible elements only.
std::vector<std::string> EditorRowNames(SListData* data)
{
    std::vector<std::string> out;
    for (SInt32 r = 0; r < data->CountVisibleElements(); ++r) out.push_back(Str(data->GetNthName(r)));
    return out;
}

// A chooser of keyword columns: the source lists keywords, the destination
// starts with the given rows.
class KeywordColumnEditor : public SDoubleListEditor {
public:
    // The base is built before the name vectors, so the constructor cannot fill the lists; that
    // happens later, in Fill or when the loop runs. The 12 is the help index that the 'Help'
    // message later passes to OpenHelpPage.
    KeywordColumnEditor(std::vector<std::string> source, std::vector<std::string> chosen)
        : SDoubleListEditor(dynamic_cast<LWindow*>(UReanimator::ReadObjectsFromText(kEditorLayout)), nullptr, 12, 0),
          fSourceNames(std::move(source)), fChosenNames(std::move(chosen))
    {
    }
    void FillSourceBox() override
    {
        fSourceList = dynamic_cast<SListBox*>(GetDialog()->FindPaneByID('Srce'));
        fSourceList->InitListBox(nullptr);
        // Rows leave this list marked 'KeyW', the flavour by which the destination tells an
        // addition from a move of its own rows.
        fSourceList->SetDragFlavor('KeyW')->SetDropFlavor(0);
        // Appends without clearing first, so a second call on the same editor would list each name
        // twice.
        for (const std::string& n : fSourceNames) sourceData.Append(SString(n.c_str()));
        fSourceList->SetDataList(&sourceData);
    }
    void FillColumnBox() override
    {
        fDestList = dynamic_cast<SListBox*>(GetDialog()->FindPaneByID('Dest'));
        fDestList->InitListBox(nullptr);
        fDestList->SetDropFlavor('KeyW')->SetDragFlavor('oCol');
        // The second flavour lets the list take back its own rows, which is how they are
        // reordered.
        fDestList->SetDropFlavorS('KeyW', 'oCol');
        for (const std::string& n : fChosenNames) destData.Append(SString(n.c_str()));
        fDestList->SetDataList(&destData);
    }
    // Adds no default rows, so the 'Dflt' message leaves the destination empty.
    void InitializeColumns() override {}
    // Sets up by hand what DlogLoop otherwise prepares, for tests that call the editor's methods
    // directly. Call it once, and not before DlogLoop, because the two fill methods append.
    void Fill()
    {
        FillSourceBox();
        FillColumnBox();
        fSourceList->AddListener(this);
        fDestList->AddListener(this);
        // The base class keeps these pointers, and HiliteButtons is tested through the state of
        // the same panes.
        fAddButton = dynamic_cast<LControl*>(GetDialog()->FindPaneByID('AddL'));
        fRemoveButton = dynamic_cast<LControl*>(GetDialog()->FindPaneByID('Remv'));
        fRemoveAllButton = dynamic_cast<LControl*>(GetDialog()->FindPaneByID('RmAl'));
        fDoneButton = dynamic_cast<LControl*>(GetDialog()->FindPaneByID('Done'));
    }
    bool Enabled(PaneIDT id) { return GetDialog()->FindPaneByID(id)->IsEnabled(); }
    SListBox* Source() { return fSourceList; }
    SListBox* Dest() { return fDestList; }

    // The list boxes are given the addresses of these two, so a test can select rows and read
    // names here without going through the panes.
    SListData sourceData, destData;
    std::vector<SInt16> helpPages;

protected:
    // Notes each index asked for. The base version, which opens an address, runs only when a test
    // sets openHelp.
    void OpenHelpPage(SInt16 inHelpIndex) override
    {
        helpPages.push_back(inHelpIndex);
        if (openHelp) SDoubleListEditor::OpenHelpPage(inHelpIndex);
    }

public:
    bool openHelp = false;

private:
    std::vector<std::string> fSourceNames, fChosenNames;
};

class DialogEditorsTest : public AppWindowsTest {
protected:
    void SetUp() override
    {
        AppWindowsTest::SetUp();
        LCommander::SetDefaultCommander(nullptr);
        // An answer left from an earlier test would be taken by the first pass of this one.
        StDialogHandler::ClearPreparedAnswers();
    }
    void TearDown() override
    {
        StDialogHandler::ClearPreparedAnswers();
        // The drag test holds the mouse button down, and a failure halfway could leave it so for
        // the next test.
        Pump().button = false;
        AppWindowsTest::TearDown();
    }
    static DropRowInfoRec DropOf(DragRef drag, SInt32 row)
    {
        DropRowInfoRec info{};
        info.drag = drag;
        // Matches the item number 1 under which the tests add their drag flavour.
        info.item = 1;
        info.dropRow = row;
        return info;
    }
};

// Two messages broadcast in one pass come out of two passes, first
// broadcast first, each with its own copy of its parameter, however the
// broadcaster's storage changed since.
TEST_F(DialogEditorsTest, QueueHandsOutMessagesInOrderWithOwnedParameters)
{
    auto* dialog = dynamic_cast<LWindow*>(UReanimator::ReadObjectsFromText(kEditorLayout));
    ASSERT_NE(dialog, nullptr);
    // The editor is used without a subclass here, so its broadcasts are queued and nothing acts on
    // them.
    FStDialogEditor editor(dialog, nullptr);
    struct Triple {
        SInt32 a, b, c;
    };
    // A record's size cannot be told from a bare pointer, so it is declared before the first
    // broadcast. The plain number of 'Numb' needs no declaration.
    editor.DeclareParam('Trip', FStDialogEditor::kParamRecord, sizeof(Triple));
    // Runs inside the first DoDialog call and broadcasts five messages in a single pass.
    StDialogHandler::PrepareAnswer([&](LWindow&) {
        SInt32 number = 7;
        Triple triple{1, 2, 3};
        DropRowInfoRec drop{};
        drop.dropRow = 4;
        drop.optionDown = true;
        editor.ListenToMessage('Numb', &number);
        editor.ListenToMessage('Trip', &triple);
        editor.ListenToMessage('None', nullptr);
        editor.ListenToMessage(msg_ListDragReceived, &drop);
        // A row table's double click carries its row in the pointer itself.
        editor.ListenToMessage(msg_RTVDoubleClickRow, reinterpret_cast<void*>(intptr_t{3}));
        // The queue must have copied the values by now: kept pointers would show 99 below, and
        // would point at dead locals once this function returns.
        number = 99;
        triple.b = 99;
        drop.dropRow = 99;
        return msg_Nothing;
    });
    StDialogHandler::PrepareAnswer([&](LWindow& d) {
        // The click broadcasts 'Remv' during the pass, before the pass returns 'Answ', so 'Remv'
        // comes out first.
        dynamic_cast<LControl*>(d.FindPaneByID('Remv'))->SimulateHotSpotClick(kControlButtonPart);
        return MessageT('Answ');
    });
    // Every pass takes one answer; these passes bring nothing new.
    for (int pass = 0; pass < 6; ++pass) StDialogHandler::PrepareAnswer(msg_Nothing);

    // Eight DoDialog calls follow, one for each prepared answer: the two functions and six empty
    // ones. The first pass queues five messages and hands out one, which leaves the four counted
    // below.
    EXPECT_EQ(editor.DoDialog(), MessageT('Numb'));
    ASSERT_NE(editor.GetParam(), nullptr);
    EXPECT_EQ(*static_cast<SInt32*>(editor.GetParam()), 7);
    EXPECT_EQ(editor.CountQueued(), 4u);
    EXPECT_EQ(editor.DoDialog(), MessageT('Trip'));
    const auto* triple = static_cast<const Triple*>(editor.GetParam());
    EXPECT_EQ(triple->a, 1);
    EXPECT_EQ(triple->b, 2);
    EXPECT_EQ(triple->c, 3);
    EXPECT_EQ(editor.DoDialog(), MessageT('None'));
    EXPECT_EQ(editor.GetParam(), nullptr);
    EXPECT_EQ(editor.DoDialog(), msg_ListDragReceived);
    const auto* drop = static_cast<const DropRowInfoRec*>(editor.GetParam());
    EXPECT_EQ(drop->dropRow, 4);
    EXPECT_TRUE(drop->optionDown);
    EXPECT_EQ(editor.DoDialog(), MessageT(msg_RTVDoubleClickRow));
    ASSERT_NE(editor.GetParam(), nullptr);
    // The row arrived as the pointer's own value, yet it is handed out like other numbers, as the
    // address of a stored 3.
    EXPECT_EQ(*static_cast<SInt32*>(editor.GetParam()), 3);
    // A control's broadcast, then the answer the pass itself gave.
    EXPECT_EQ(editor.DoDialog(), MessageT('Remv'));
    EXPECT_EQ(editor.DoDialog(), MessageT('Answ'));
    EXPECT_EQ(editor.GetParam(), nullptr);
    // A pass with nothing: 0, and the parameter stays as it was.
    editor.ListenToMessage('Numb', nullptr);
    SInt32 kept = 5;
    editor.ListenToMessage('Numb', &kept);
    // Both waiting messages are dropped before a pass could deliver them, so the null parameter
    // seen below is still the one that came with 'Answ', not the 5.
    editor.ClearQueue();
    EXPECT_EQ(editor.CountQueued(), 0u);
    EXPECT_EQ(editor.DoDialog(), msg_Nothing);
    EXPECT_EQ(editor.GetParam(), nullptr);
}

TEST_F(DialogEditorsTest, AddingSkipsNamesAlreadyChosenWithOneAlert)
{
    KeywordColumnEditor editor({"$DATE", "$FIL", "$TOT", "$CYT"}, {"$FIL"});
    editor.Fill();
    // Rows added from here on get kind 5, which the check of row 2 confirms.
    editor.SetRowKind(5);
    for (SInt32 r : {0, 1, 2}) editor.sourceData.SetSelected(r);
    // The count runs on from earlier alerts, so the checks compare with this starting value.
    const SInt32 alerts = GetAlertSoundCount();
    // Of the three selected rows $FIL is already chosen: the other two are appended in source
    // order and one alert sounds.
    editor.Add();
    EXPECT_EQ(GetAlertSoundCount(), alerts + 1);
    EXPECT_EQ(EditorRowNames(&editor.destData), (std::vector<std::string>{"$FIL", "$DATE", "$TOT"}));
    // New rows arrive unselected.
    EXPECT_FALSE(editor.destData.AnySelected());
    DataListElement e;
    editor.destData.GetNthVisibleElement(2, e);
    EXPECT_EQ(e.kind, 5);

    // At a row: consecutive rows from there.
    editor.sourceData.SelectNone();
    editor.sourceData.SetSelected(3);
    editor.sourceData.Append(SString(""));
    editor.sourceData.SetSelected(4);  // an empty name is skipped without a sound
    // Row 1 is the place the new row takes: $CYT goes between $FIL and $DATE, and the later rows
    // move down.
    editor.AddAt(1);
    EXPECT_EQ(GetAlertSoundCount(), alerts + 1);
    EXPECT_EQ(EditorRowNames(&editor.destData), (std::vector<std::string>{"$FIL", "$CYT", "$DATE", "$TOT"}));

    // With sounds muted by the preference a duplicate is still refused, silently.
    SwitchPreferencesDouble prefs;
    prefs.on = {"QY_MuteSounds"};
    // Declared after prefs, so it is destroyed first and the double outlives the object that
    // points to it.
    ScopedService<PreferencesService> preferencesSwap(&prefs);
    editor.sourceData.SelectNone();
    editor.sourceData.SetSelected(0);
    editor.Add();
    EXPECT_EQ(GetAlertSoundCount(), alerts + 1);
    EXPECT_EQ(EditorRowNames(&editor.destData), (std::vector<std::string>{"$FIL", "$CYT", "$DATE", "$TOT"}));
    editor.SetType(1, 9);
    editor.destData.GetNthVisibleElement(1, e);
    EXPECT_EQ(e.kind, 9);
}

TEST_F(DialogEditorsTest, ButtonsFollowTheListsAndAFixedFirstRowStays)
{
    KeywordColumnEditor editor({"A", "B"}, {"Name", "X", "Y", "Z"});
    editor.Fill();
    editor.SetFirstRowFixed(true);
    editor.HiliteButtons();
    // Nothing is selected yet, so Add and Remove are off. Remove all is on because three rows
    // stand below the fixed one.
    EXPECT_FALSE(editor.Enabled('AddL'));
    EXPECT_FALSE(editor.Enabled('Remv'));
    EXPECT_TRUE(editor.Enabled('RmAl'));
    EXPECT_TRUE(editor.Enabled('Done'));

    editor.sourceData.SetSelected(0);
    editor.destData.SetSelected(0);
    editor.HiliteButtons();
    EXPECT_TRUE(editor.Enabled('AddL'));
    EXPECT_FALSE(editor.Enabled('Remv'));  // only the fixed row is selected
    editor.destData.SetSelected(2);
    editor.HiliteButtons();
    EXPECT_TRUE(editor.Enabled('Remv'));
    // Rows 0 and 2 are both selected, but the fixed row is passed over, so just "Y" goes.
    editor.Remove();
    EXPECT_EQ(EditorRowNames(&editor.destData), (std::vector<std::string>{"Name", "X", "Z"}));

    editor.RemoveAll(false);
    EXPECT_EQ(EditorRowNames(&editor.destData), (std::vector<std::string>{"Name"}));
    // With the fixed row alone left there is nothing to remove, but one row is enough for Done.
    editor.HiliteButtons();
    EXPECT_FALSE(editor.Enabled('RmAl'));
    EXPECT_TRUE(editor.Enabled('Done'));

    // A drop onto row 0 inserts at row 1.
    DragRef drag = nullptr;
    NewDrag(&drag);
    // The four bytes are filler. The flavour says where the drag came from, and the rows to add
    // are the ones selected in the source.
    AddDragItemFlavor(drag, 1, 'KeyW', "\0\0\0\0", 4, 0);
    editor.sourceData.SelectAll();
    DropRowInfoRec info = DropOf(drag, 0);
    // The effect is checked right after the call, with no pass of the dialog between: this editor
    // acts on a message as it arrives.
    editor.ListenToMessage(msg_ListDragReceived, &info);
    EXPECT_EQ(EditorRowNames(&editor.destData), (std::vector<std::string>{"Name", "A", "B"}));
    DisposeDrag(drag);

    editor.ListenToMessage('Dflt', nullptr);
    // Defaults clear the fixed row as well, and InitializeColumns adds none here.
    EXPECT_TRUE(editor.destData.CountVisibleElements() == 0);
    editor.ListenToMessage('Help', nullptr);
    EXPECT_EQ(editor.helpPages, (std::vector<SInt16>{12}));
    // The editor's own Help opens entry 12 of the help-address table.
    TheURLOpenDouble().opened.clear();
    editor.openHelp = true;
    editor.ListenToMessage('Help', nullptr);
    ASSERT_EQ(TheURLOpenDouble().opened.size(), 1u);
    EXPECT_EQ(TheURLOpenDouble().opened[0], "https://help.qyntel.example/html/export.html");
    // An empty destination cannot be accepted, so Done goes off.
    editor.HiliteButtons();
    EXPECT_FALSE(editor.Enabled('Done'));
}

// Rows dragged within the destination move to the drop row in the order
// they were in; rows above the drop row shift it up.
TEST_F(DialogEditorsTest, RowsMovedWithinTheDestinationKeepTheirOrder)
{
    // First case: taking out R1 and R3 leaves R0 R2 R4 R5. Both stood above drop row 4, so the
    // place becomes 4 - 2 = 2, and the result is R0 R2 R1 R3 R4 R5. With the first row fixed, R0
    // stays although it is selected, and a drop at 0 lands at 1. Of the negative rows, -2 means
    // the end and -1 the start.
    struct Case {
        std::vector<SInt32> selected;
        SInt32 dropRow;
        bool fixed;
        std::vector<std::string> after;
    } cases[] = {
        {{1, 3}, 4, false, {"R0", "R2", "R1", "R3", "R4", "R5"}},
        {{4}, 0, false, {"R4", "R0", "R1", "R2", "R3", "R5"}},
        {{4}, 0, true, {"R0", "R4", "R1", "R2", "R3", "R5"}},
        {{0, 2}, 6, true, {"R0", "R1", "R3", "R4", "R5", "R2"}},
        {{2}, -2, false, {"R0", "R1", "R3", "R4", "R5", "R2"}},
        {{5}, -1, false, {"R5", "R0", "R1", "R2", "R3", "R4"}},
    };
    for (const Case& c : cases) {
        // A new editor for each case, because a move changes both the rows and the selection.
        KeywordColumnEditor editor({}, {"R0", "R1", "R2", "R3", "R4", "R5"});
        editor.Fill();
        editor.SetFirstRowFixed(c.fixed);
        for (SInt32 r : c.selected) editor.destData.SetSelected(r);
        DragRef drag = nullptr;
        NewDrag(&drag);
        // 'oCol' marks the drag as coming from the destination itself; which rows move is read
        // from the selection, not from these bytes.
        AddDragItemFlavor(drag, 1, 'oCol', "\0\0\0\0", 4, 0);
        DropRowInfoRec info = DropOf(drag, c.dropRow);
        editor.HandleDrop(&info);
        EXPECT_EQ(EditorRowNames(&editor.destData), c.after) << c.dropRow;
        DisposeDrag(drag);
    }
    // A drag carrying neither flavour changes nothing.
    KeywordColumnEditor editor({}, {"R0", "R1"});
    editor.Fill();
    editor.destData.SelectAll();
    DragRef drag = nullptr;
    NewDrag(&drag);
    AddDragItemFlavor(drag, 1, 'TEXT', "x", 1, 0);
    DropRowInfoRec info = DropOf(drag, 0);
    editor.HandleDrop(&info);
    EXPECT_EQ(EditorRowNames(&editor.destData), (std::vector<std::string>{"R0", "R1"}));
    DisposeDrag(drag);
}

// The whole loop: a source row dragged onto the destination, then Add
// and Done clicked.
TEST_F(DialogEditorsTest, LoopRunsUntilDoneWithDragsAndButtons)
{
    KeywordColumnEditor editor({"$DATE", "$FIL", "$TOT"}, {"$CYT"});
    // Kept outside the function so that the end of the test can compare it with the command
    // target.
    SListBox* source = nullptr;
    StDialogHandler::PrepareAnswer([&](LWindow& d) {
        // Drag $TOT onto the destination's row 0.
        source = dynamic_cast<SListBox*>(d.FindPaneByID('Srce'));
        auto* dest = dynamic_cast<SListBox*>(d.FindPaneByID('Dest'));
        SPoint32 image;
        source->GetImageLocation(image);
        SMouseDownEvent m{};
        // Rows are 17 high, so 2 * 17 + 8 = 42 below the image's top falls inside row 2, $TOT. A
        // Point holds the vertical value first.
        m.wherePort = {static_cast<SInt16>(image.v + 2 * 17 + 8), static_cast<SInt16>(image.h + 30)};
        m.macEvent.what = mouseDown;
        m.macEvent.when = 50000;
        m.macEvent.where = m.wherePort;
        // The event's own position is turned into screen coordinates, while wherePort stays local
        // to the window.
        source->PortToGlobalPoint(m.macEvent.where);
        dest->GetImageLocation(image);
        Point target = {static_cast<SInt16>(image.v + 3), static_cast<SInt16>(image.h + 30)};
        dest->PortToGlobalPoint(target);
        // The button has to be down and the pointer moved, here by 40 across, before Click is
        // called; otherwise the press would not turn into a drag.
        Pump().button = true;
        Pump().mouse = {static_cast<SInt16>(m.macEvent.where.v), static_cast<SInt16>(m.macEvent.where.h + 40)};
        // Queued beforehand because the drag runs to its end inside Click, with no chance to name
        // a drop point later.
        TheDragTrackerDouble().drops.Push(target);
        source->Click(m);
        Pump().button = false;
        return msg_Nothing;
    });
    StDialogHandler::PrepareAnswer([&](LWindow& d) {
        // $TOT is still selected from the drag and is now in the destination, so leaving it
        // selected would offer a duplicate to Add.
        editor.sourceData.SelectNone();
        editor.sourceData.SetSelected(0);
        dynamic_cast<LControl*>(d.FindPaneByID('AddL'))->SimulateHotSpotClick(kControlButtonPart);
        return msg_Nothing;
    });
    StDialogHandler::PrepareAnswer([&](LWindow& d) {
        d.Show();
        // Lets the shown window be drawn before its picture is taken.
        EventPumpService::Get().Pump(kEventPassNoInput);
        auto file = ScreenshotDir() / "double-list-editor.png";
        // Removed first, so a picture from an earlier run cannot pass for this one.
        std::filesystem::remove(file);
        EXPECT_TRUE(d.WriteImagePNG(file.string().c_str()));
        dynamic_cast<LControl*>(d.FindPaneByID('Done'))->SimulateHotSpotClick(kControlButtonPart);
        return msg_Nothing;
    });
    // Fill is not called before this, since the loop fills the lists itself.
    EXPECT_TRUE(editor.DlogLoop());
    EXPECT_EQ(editor.GetEndMessage(), MessageT('Done'));
    // $TOT was dropped at row 0, ahead of $CYT, and Add appended $DATE at the end.
    EXPECT_EQ(EditorRowNames(editor.GetColumnListData()), (std::vector<std::string>{"$TOT", "$CYT", "$DATE"}));
    // The press on the source list also made it the command target.
    EXPECT_EQ(LCommander::GetTarget(), source);
    // The drag left no insertion line behind.
    EXPECT_EQ(dynamic_cast<SColumnListBox*>(editor.GetDialog()->FindPaneByID('Dest'))->GetInsertionRow(), -1);

    KeywordColumnEditor cancelled({"A"}, {});
    // An answer that a pass returns ends the loop just as a clicked button does.
    StDialogHandler::PrepareAnswer(MessageT('Canc'));
    EXPECT_FALSE(cancelled.DlogLoop());
}

}  // namespace
