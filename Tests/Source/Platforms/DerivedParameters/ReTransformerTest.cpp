// The transformation table window over a real compensated file: the rows it
// shows, the bounds of typed and pasted values, several rows edited at once,
// copy and paste between tables, and applying, which gives the sample new
// tables and sets the earlier ones aside.
#include "Source/UI/Platforms/DerivedParameters/ReTransformer.h"

#include "Platform/PowerPlant/LWindow.h"
#include "Platform/PowerPlant/StDialogHandler.h"
#include "SClass/PanesAndViews/RowTableView.h"
#include "SClass/TextClasses/SSmartEditField.h"
#include "Source/Data/Sample/FCalcDimMgr.h"
#include "Source/Data/Preferences/QyntelAppPreferences.h"
#include "Source/Data/Sample/FSample.h"
#include "Source/Data/Parameters/GParameter.h"
#include "Source/Documents/Workspace/FWorkspace.h"
#include "Source/UI/Workspace/TwistWidgets/FSampleTwistWidget.h"
#include "Source/Analysis/Workspace/Nodes/FSampleNode.h"
#include "Tests/Support/QtWindowsTest.h"
#include "Tests/Support/DataServiceDoubles.h"
#include "Tests/Support/TestHelpers.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

namespace {

// A null cell and an empty one both come back as "", so a blank row and a cell that was never set
// compare alike. The columns are 0 for the parameter's name, then width, decades and extra, which
// is why a default row reads "-10", "4.5", "0.5".
std::string TTabTestCell(EditRowTableView* t, SInt32 row, SInt32 column)
{
    const SString* cell = t->GetCell(row, column);
    return cell != nullptr ? StdOfSString(*cell) : std::string();
}

// The id has to name an SSmartEditField of the window, because the result of the cast is used at
// once. The text comes back as the field shows it, after the window has held it to its bounds.
std::string TTabTestField(LWindow& w, PaneIDT id)
{
    SString text;
    dynamic_cast<SSmartEditField*>(w.FindPaneByID(id))->GetText(text);
    return StdOfSString(text);
}

// Types text into a field as the person does: the field then tells the window.
void TTabTestType(ReTransformer& r, PaneIDT id, const char* text)
{
    // The text goes in before the message, which carries no value of its own (nullptr), so the
    // window has to find the new text in the field.
    dynamic_cast<SSmartEditField*>(r.GetWindow()->FindPaneByID(id))->SetDescriptor(SString(text));
    r.ListenToMessage(id, nullptr);
}

// Keeps one workspace with one real sample, its matrix "M" and at least four compensated
// parameters. Most tests build the window with Open() and send it messages by hand; the tests of
// the dialog loop prepare answers instead, and TearDown checks that none of those is left over.
class TransformTableTest : public AppWindowsTest {
protected:
    void SetUp() override
    {
        AppWindowsTest::SetUp();
        // Saved before the first place where SetUp can stop. GoogleTest runs TearDown after a
        // skipped or failed SetUp too, and TearDown writes this pointer back into gPrefsMgr; saved
        // any later, a skip would leave gPrefsMgr null for the tests that follow.
        savedAppPrefs = gPrefsMgr;
        const std::string dataDir = RealDataDir();
        if (dataDir.empty()) QY_FAIL_OR_SKIP_MISSING("real data in Tests/Data");
        InstallServiceDoubles();
        TheNotificationDouble().Reset();
        TheClipboardDouble().Reset();
        StDialogHandler::ClearPreparedAnswers();
        StDialogHandler::SetRequireAnswers(true);
        // The notice is shown once a run and the record of it outlives a window, so it is cleared
        // here. Otherwise the count of notices in one test would depend on which tests ran before
        // it.
        ReTransformer::ResetNoticeShown();
        prefs = PrefObj(ws.WorkspacePreferences());
        prefs->SetPreferenceSource(DT_UseCustomTransform)->DT_UseCustomTransform = true;
        // The order here is decades, extra, width, while the table's columns run width, decades,
        // extra: 4.5, 0.5, -10 therefore shows as "-10", "4.5", "0.5" in a row.
        prefs->SetCustomVisValues(4.5f, 0.5f, -10.0f);
        // The tables compensated parameters take follow the application's choice.
        gPrefsMgr = &appPrefs;
        appPrefs.SetPreferenceSource(DT_UseCustomTransform)->DT_UseCustomTransform = true;
        FSSpec spec;
        ASSERT_EQ(FSPathMakeFSSpec(dataDir + "/fcs/111.fcs", &spec), noErr);
        ASSERT_EQ(ws.AddFile(spec, sample, nullptr), 1);
        bool notified = false;
        // The first line of the text names the matrix "M". MakeCompensatedParameters looks tables
        // up under that name, and the tables made by applying are called "M " and the parameter's
        // name, so the last test depends on it.
        matrix = ws.GetCalcDimMgr()->Add(SString("M\rFL1-H\tFL2-H\r1\t0.1\r0.05\t1\r"), notified);
        // The file opens compensated by its own spillover; these tests give
        // it their matrix's parameters instead.
        sample->RemoveCompensationParms();
        sample->SetCompensatorID(matrix);
        for (SInt16 i = 0; i < sample->GetNParms() && measured.size() < 4; ++i) {
            GParameter* p = sample->GetParm(i, true);
            if (p != nullptr && GParameter::IsFluorescenceParameter(p->Name(), p)) measured.push_back(p);
        }
        // The tests use rows 0 to 3 by number, so fewer than four fluorescence parameters would
        // make them reach past the table. A fatal failure in SetUp keeps the test body from
        // running.
        ASSERT_GE(measured.size(), 4u);
        // Filled in step with measured, so compensated[k] is "Comp-" and the name of measured[k].
        // The names have to be complete before the call below, which walks both lists with one
        // index.
        for (GParameter* p : measured) compensated.push_back("Comp-" + StdOfSString(p->Name()));
        MakeCompensatedParameters();
    }
    // The compensated parameters as the compensation code makes them: each
    // takes the matrix's table of its name, else the standard one.
    void MakeCompensatedParameters()
    {
        for (size_t k = 0; k < measured.size(); ++k) {
            // A parameter that is still there is left alone, so this can be called again after the
            // window has applied its rows: it puts back just the ones that are gone and does not
            // add a second of the same name.
            if (sample->FindParmByName(SString(compensated[k].c_str()), false) != nullptr) continue;
            auto* p = new GParameter(SString(compensated[k].c_str()), SString(), sample);
            p->SetDataLength(16);
            p->SetDataRange(measured[k]->GetDataRange(true));
            p->SetKind(kParmCompensated);
            sample->AddParameter(p, false);
            // The table named for "M" is tried first and the standard one is the fallback. A fresh
            // sample has had nothing applied, so its rows show the defaults; once a row has been
            // applied, the parameter made again here picks up "M Comp-..." with the edited values.
            if (!ws.AssignCustomLookup(nullptr, p, SString("M"))) sample->SetNewCustomDefaultTransform(p);
        }
    }
    void TearDown() override
    {
        // Counted before the clearing below, which would hide the leftovers. An answer still
        // waiting means that a window closed, or never opened, before the test had finished with
        // it.
        EXPECT_EQ(StDialogHandler::CountPreparedAnswers(), 0);
        StDialogHandler::ClearPreparedAnswers();
        StDialogHandler::SetRequireAnswers(false);
        // gPrefsMgr points at a member of this fixture during the test, so it has to be put back
        // before the fixture is destroyed, or it would be left pointing at a dead object.
        gPrefsMgr = savedAppPrefs;
        AppWindowsTest::TearDown();
    }
    // A window shown and filled, as the loop starts it.
    std::unique_ptr<ReTransformer> Open()
    {
        // The window is made without DoDialog, so no loop runs and no prepared answer is used. The
        // caller owns it and plays the person's part through ListenToMessage; several can be open
        // over the same sample, as the paste test does.
        auto r = std::make_unique<ReTransformer>(&ws, sample);
        r->DisplayWindow();
        r->FillTable();
        return r;
    }
    std::vector<std::string> Row(EditRowTableView* t, SInt32 row)
    {
        return {TTabTestCell(t, row, 0), TTabTestCell(t, row, 1), TTabTestCell(t, row, 2), TTabTestCell(t, row, 3)};
    }
    Biexponential UsedBy(const std::string& parameter)
    {
        // Looked up by name at each call and not kept as a pointer, because applying can replace
        // the parameter object. A missing parameter records a failure and gives a default
        // Biexponential, so the caller's checks still run.
        GParameter* p = sample->FindParmByName(SString(parameter.c_str()), false);
        EXPECT_NE(p, nullptr) << parameter;
        return p != nullptr ? ws.GetCalibrationParameters(p->GetCalibrationTable()) : Biexponential{};
    }
    std::string TableNameUsedBy(const std::string& parameter)
    {
        GParameter* p = sample->FindParmByName(SString(parameter.c_str()), false);
        SString name;
        if (p != nullptr) ws.GetTableName(p->GetCalibrationTable(), name);
        return StdOfSString(name);
    }

    // Stands in for the application's preferences while gPrefsMgr points at it, so what the tests
    // write does not reach the real ones. Members are destroyed in reverse order, so it outlives
    // ws declared below it.
    GenericPreferences appPrefs;
    GenericPreferences* savedAppPrefs = nullptr;
    FWorkspace ws;
    FSample* sample = nullptr;
    SInt32 matrix = 0;
    GenericPreferences* prefs = nullptr;
    std::vector<GParameter*> measured;
    std::vector<std::string> compensated;
};

TEST_F(TransformTableTest, EveryCompensatedParameterIsARowWithTheDefaultsOfItsStandardTable)
{
    auto r = Open();
    EditRowTableView* t = r->GetTable();
    ASSERT_EQ(t->GetNRows(), static_cast<SInt32>(compensated.size()));
    for (SInt32 row = 0; row < t->GetNRows(); ++row)
        EXPECT_EQ(Row(t, row), (std::vector<std::string>{compensated[size_t(row)], "-10", "4.5", "0.5"}));
    EXPECT_TRUE(TheNotificationDouble().notices.empty());
    // Nothing has been edited yet, so there is nothing to apply, whereas saving is possible from
    // the start.
    EXPECT_FALSE(r->GetWindow()->FindPaneByID('Appl')->IsEnabled());
    EXPECT_TRUE(r->GetWindow()->FindPaneByID('Save')->IsEnabled());
    EXPECT_FALSE(r->GetWindow()->FindPaneByID('Ctrl')->IsEnabled()) << "nothing selected";

    // The fields' menus: the default, a separator, four presets.
    SStringArray items;
    r->GetMenuStrings('TDec', items);
    std::vector<std::string> shown;
    for (SInt32 i = 0; i < items.GetCount(); ++i) shown.push_back(StdOfSString(*items[i]));
    EXPECT_EQ(shown, (std::vector<std::string>{" Default: 4.5", "-", " 3.5", " 4", " 4.5", " 5"}));
}

// A table named neither way, or one whose stored decades are 0, leaves its
// row blank; the note about it comes once a run, and nothing fails.
TEST_F(TransformTableTest, RowsWithoutKnownValuesStayBlankWithOneNoticeARun)
{
    // Two points, (0, 0) and (1024, 1024), make a plain straight-line table. Neither its name nor
    // its numbers tell the window any decades, width or extra, which is what leaves row 0 blank
    // below.
    const float pairs[] = {0, 0, 1024, 1024};
    Handle h = NewHandle(sizeof pairs);
    std::memcpy(*h, pairs, sizeof pairs);
    const SInt32 legacy = ws.AddCalibrationTable(SString("Legacy table"), reinterpret_cast<float**>(h));
    DisposeHandle(h);
    sample->FindParmByName(SString(compensated[0].c_str()), false)->SetCalibrationTable(legacy, 0, 4);
    // Two windows in a row over the same sample: the row has to be blank in both, but the single
    // notice counted after the loop shows that the second window kept quiet. Row 1 keeps its 4.5,
    // so one unknown table does not blank its neighbours.
    for (int run = 0; run < 2; ++run) {
        auto r = Open();
        EXPECT_EQ(Row(r->GetTable(), 0), (std::vector<std::string>{compensated[0], "", "", ""}));
        EXPECT_EQ(Row(r->GetTable(), 1)[2], "4.5");
    }
    ASSERT_EQ(TheNotificationDouble().notices.size(), 1u);
    EXPECT_NE(TheNotificationDouble().notices[0].message.find("not available for older workspaces"),
              std::string::npos);
}

// Typed and pasted values are held to the same bounds.
TEST_F(TransformTableTest, TypedAndPastedValuesKeepWithinTheirBounds)
{
    struct Case {
        PaneIDT field;
        SInt32 column;
        const char* text;
        const char* shown;
    };
    // Decades are held to 3 to 8, so 10 gives 8, 2.5 gives 3, and "many", which holds no number,
    // also gives 3. Extra is held to 0 to 3. Width is either exactly 0 or between -1000 and -1:
    // -5000 becomes -1000, while 20 and -0.5 both become -1. A number is read as far as it goes,
    // so "-20x" gives -20, and "nan" counts as 0.
    const Case cases[] = {
        {'TDec', kTTabDecades, "10", "8"},
        {'TDec', kTTabDecades, "2.5", "3"},
        {'TDec', kTTabDecades, "3", "3"},
        {'TDec', kTTabDecades, "8", "8"},
        {'TDec', kTTabDecades, "5.5", "5.5"},
        {'TDec', kTTabDecades, "many", "3"},
        {'TDec', kTTabDecades, " Default: 4.5", "4.5"},
        {'TExt', kTTabExtra, "-1", "0"},
        {'TExt', kTTabExtra, "4", "3"},
        {'TExt', kTTabExtra, "1.5", "1.5"},
        {'TExt', kTTabExtra, " Default: 0.5", "0.5"},
        {'TWid', kTTabWidth, "-5000", "-1000"},
        {'TWid', kTTabWidth, "-1000", "-1000"},
        {'TWid', kTTabWidth, "20", "-1"},
        {'TWid', kTTabWidth, "-0.5", "-1"},
        {'TWid', kTTabWidth, "-30", "-30"},
        {'TWid', kTTabWidth, "0", "0"},
        {'TWid', kTTabWidth, "nan", "0"},
        {'TWid', kTTabWidth, "-20x", "-20"},
    };
    auto r = Open();
    EditRowTableView* t = r->GetTable();
    LWindow& w = *r->GetWindow();
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.text));
        // Typed into the field of the selected row.
        t->ClearAllSelections(false);
        // Typing goes to row 1 and pasting to row 0, so each way in is checked on a cell that the
        // other has not touched in this pass.
        t->SetRowSelected(1, true, false);
        TTabTestType(*r, c.field, c.text);
        EXPECT_EQ(TTabTestField(w, c.field), c.shown);
        EXPECT_EQ(TTabTestCell(t, 1, c.column), c.shown);

        // Pasted into row 0 from another table.
        std::vector<std::string> pastedRow = {compensated[0], "-10", "4.5", "0.5"};
        // The " Default: " wording belongs to the field's menu and is not something a copied table
        // holds, so for those two cases the bare number is pasted.
        pastedRow[size_t(c.column)] = std::string(c.text) == " Default: 4.5" || std::string(c.text) == " Default: 0.5"
                                          ? std::string(c.shown)
                                          : c.text;
        // The form of a copied table: a title line, then one row for each parameter with name,
        // width, decades and extra parted by tabs, each line ended by a carriage return. The name
        // decides where a row lands, so this one goes to row 0.
        const std::string clip = "Transformation Table\r" + pastedRow[0] + "\t" + pastedRow[1] + "\t" + pastedRow[2] +
                                 "\t" + pastedRow[3] + "\r";
        TheClipboardDouble().flavors['TEXT'] = clip;
        r->ListenToMessage('PsTb', nullptr);
        EXPECT_EQ(TTabTestCell(t, 0, c.column), c.shown);
    }
}

TEST_F(TransformTableTest, TypingChangesEverySelectedRowAndOneSelectedRowFillsTheFields)
{
    auto r = Open();
    EditRowTableView* t = r->GetTable();
    LWindow& w = *r->GetWindow();
    // Three rows selected at once (a Shift-click): the fields stay empty.
    for (SInt32 row : {0, 1, 2}) t->SetRowSelected(row, true, true);
    // The three rows are selected with true as the last argument, and the window is then told once
    // by this message. Further down, single rows are selected with false and the fields fill
    // without any message from the test.
    r->ListenToMessage(msg_ERTVSelectionChanged, nullptr);
    EXPECT_TRUE(w.FindPaneByID('Ctrl')->IsEnabled());
    EXPECT_EQ(TTabTestField(w, 'TDec'), "");
    // Applying before anything was typed keeps the rows as they are.
    r->ListenToMessage('Appl', nullptr);
    // The fields are empty while several rows are selected, and the empty text must not be taken
    // for a value. If it were read like "many" in the bounds test, these rows would drop to 3
    // decades.
    EXPECT_EQ(Row(t, 2), (std::vector<std::string>{compensated[2], "-10", "4.5", "0.5"}));
    EXPECT_FALSE(r->IsChanged());
    TTabTestType(*r, 'TWid', "-30");
    for (SInt32 row : {0, 1, 2}) EXPECT_EQ(TTabTestCell(t, row, kTTabWidth), "-30") << row;
    if (t->GetNRows() > 3) {
        EXPECT_EQ(TTabTestCell(t, 3, kTTabWidth), "-10");
    }
    EXPECT_TRUE(r->IsChanged());
    EXPECT_TRUE(w.FindPaneByID('Appl')->IsEnabled());

    t->ClearAllSelections(false);
    // With four rows 3 % 4 is row 3, which lies outside the three rows edited above. Its 6 and 1
    // and row 0's -30 therefore belong to different rows, and selecting them in turn shows that
    // the fields follow the selection.
    t->SetRowSelected(3 % t->GetNRows(), true, false);
    TTabTestType(*r, 'TDec', "6");
    TTabTestType(*r, 'TExt', "1");
    t->ClearAllSelections(false);
    t->SetRowSelected(0, true, false);
    EXPECT_EQ(TTabTestField(w, 'TWid'), "-30");
    EXPECT_EQ(TTabTestField(w, 'TDec'), "4.5");
    EXPECT_EQ(TTabTestField(w, 'TExt'), "0.5");
    t->ClearAllSelections(false);
    t->SetRowSelected(3 % t->GetNRows(), true, false);
    EXPECT_EQ(TTabTestField(w, 'TDec'), "6");
    EXPECT_EQ(TTabTestField(w, 'TExt'), "1");
}

TEST_F(TransformTableTest, PasteReplacesOnlyRowsOfTheSameParameter)
{
    auto r = Open();
    EditRowTableView* t = r->GetTable();
    LWindow& w = *r->GetWindow();
    EXPECT_FALSE(w.FindPaneByID('PsTb')->IsEnabled());
    t->SetRowSelected(1, true, false);
    TTabTestType(*r, 'TDec', "5");
    r->ListenToMessage('CpTb', nullptr);
    const std::string copied = TheClipboardDouble().flavors['TEXT'];
    // Row 1 is the selected one, yet the text starts with row 0: copying takes the table and not
    // the selection. rfind with position 0 matches at the start only, as further rows follow these
    // two.
    EXPECT_EQ(copied.rfind("Transformation Table\r" + compensated[0] + "\t-10\t4.5\t0.5\r" + compensated[1] +
                               "\t-10\t5\t0.5\r",
                           0),
              0u)
        << copied;
    EXPECT_TRUE(w.FindPaneByID('PsTb')->IsEnabled());

    // Another sample's table: one row of this sample, one it does not have.
    auto other = Open();
    EditRowTableView* o = other->GetTable();
    o->SetRowSelected(2, true, false);
    // Row 2 is selected but the text names the parameter of row 1, so the values must land by name
    // in row 1. The second line matches no row of this sample and is passed over.
    TheClipboardDouble().flavors['TEXT'] =
        "Transformation Table\r" + compensated[1] + "\t-100\t6\t1\rNo such parameter\t-3\t7\t2\r";
    other->ListenToMessage('PsTb', nullptr);
    EXPECT_FALSE(o->AnySelected()) << "the selection goes";
    EXPECT_EQ(Row(o, 1), (std::vector<std::string>{compensated[1], "-100", "6", "1"}));
    for (SInt32 row = 0; row < o->GetNRows(); ++row)
        if (row != 1) {
            EXPECT_EQ(Row(o, row), (std::vector<std::string>{compensated[size_t(row)], "-10", "4.5", "0.5"}));
        }
    EXPECT_TRUE(other->IsChanged());

    // Text that is no copied table pastes nothing.
    auto third = Open();
    // The row itself is well formed and names a real parameter, so the title line alone has to
    // make the window refuse it.
    TheClipboardDouble().flavors['TEXT'] = "Something else\r" + compensated[1] + "\t-100\t6\t1\r";
    third->ListenToMessage('PsTb', nullptr);
    EXPECT_EQ(TTabTestCell(third->GetTable(), 1, kTTabDecades), "4.5");
    EXPECT_FALSE(third->IsChanged());
    EXPECT_FALSE(third->GetWindow()->FindPaneByID('PsTb')->IsEnabled());
}

TEST_F(TransformTableTest, DefaultsGoToBothPreferencesAndTheFieldMenusShowThem)
{
    auto r = Open();
    r->GetTable()->SetRowSelected(0, true, false);
    TTabTestType(*r, 'TDec', "5");
    TTabTestType(*r, 'TExt', "1.5");
    TTabTestType(*r, 'TWid', "-30");
    r->ListenToMessage('Defa', nullptr);
    // Both sets of preferences are checked because the defaults are written to the workspace's and
    // the application's alike, the latter being what gPrefsMgr points at.
    for (GenericPreferences* p : {prefs, &appPrefs}) {
        float decades = 0, extra = 0, width = 0;
        p->GetCustomVisValues(decades, extra, width);
        EXPECT_EQ(decades, 5);
        EXPECT_EQ(extra, 1.5f);
        EXPECT_EQ(width, -30);
    }
    SStringArray items;
    r->GetMenuStrings('TWid', items);
    // The default, the separator and four presets make six items, so the last preset is at index
    // 5. The presets stay as they are when the default changes.
    ASSERT_EQ(items.GetCount(), 6);
    EXPECT_EQ(StdOfSString(*items[0]), " Default: -30");
    EXPECT_EQ(StdOfSString(*items[5]), " -100");
    // Choosing the default item leaves the number alone.
    TTabTestType(*r, 'TWid', " Default: -30");
    EXPECT_EQ(TTabTestField(*r->GetWindow(), 'TWid'), "-30");
}

// The window runs until it is cancelled or its close box is clicked, and
// the workspace cannot close meanwhile.
TEST_F(TransformTableTest, TheWindowRunsUntilClosedAndBlocksTheWorkspaceMeanwhile)
{
    bool blocked = false;
    // The lambda runs while DoDialog waits for input, the one moment at which the block can be
    // seen; the message it returns is then handled as if the person had clicked that button. The
    // block is checked again after the inner scope has destroyed the window's handler.
    StDialogHandler::PrepareAnswer([&](LWindow&) {
        blocked = ws.IsBlocked();
        return MessageT('Canc');
    });
    {
        ReTransformer r(&ws, sample);
        r.DoDialog();
        EXPECT_TRUE(r.IsDone());
    }
    EXPECT_TRUE(blocked);
    EXPECT_FALSE(ws.IsBlocked());

    // The answer closes the window itself and returns msg_Nothing, so the loop has to end because
    // of the close box and not because of a message.
    StDialogHandler::PrepareAnswer([&](LWindow& w) {
        w.AttemptClose();
        return MessageT(msg_Nothing);
    });
    ReTransformer r(&ws, sample);
    r.DoDialog();
    EXPECT_NE(r.GetWindow(), nullptr) << "the window stays until the handler goes";
    EXPECT_EQ(TheNotificationDouble().notices.size(), 0u);
}

// Through the samples pane, as the person opens it: the edited rows get new
// tables the sample then uses; applying again sets the earlier ones aside
// under free names.
TEST_F(TransformTableTest, ApplyingGivesTheSampleNewTablesAndSetsTheEarlierAside)
{
    InstallTransformTableWindow();
    const std::string first = compensated[0];
    // One answer returns one message, so each step changes a single field. Row 0 stays selected
    // from here on, which lets the later answers type without selecting again.
    StDialogHandler::PrepareAnswer([&](LWindow& w) {
        auto* t = dynamic_cast<EditRowTableView*>(w.FindPaneByID('CTab'));
        t->SetRowSelected(0, true, false);
        dynamic_cast<SSmartEditField*>(w.FindPaneByID('TDec'))->SetDescriptor(SString("5.5"));
        return MessageT('TDec');
    });
    StDialogHandler::PrepareAnswer([&](LWindow& w) {
        dynamic_cast<SSmartEditField*>(w.FindPaneByID('TWid'))->SetDescriptor(SString("-100"));
        return MessageT('TWid');
    });
    StDialogHandler::PrepareAnswer([&](LWindow& w) {
        EXPECT_TRUE(w.FindPaneByID('Appl')->IsEnabled());
        w.Refresh();
        w.UpdatePort();
        EXPECT_TRUE(w.WriteImagePNG((ScreenshotDir() / "transformation-table.png").string().c_str()));
        return MessageT('Appl');
    });
    // Applying has given the sample new tables, so the compensated parameters are made again
    // before they are looked at; UsedBy would otherwise not see the applied values. The extra
    // typed here starts the second round.
    StDialogHandler::PrepareAnswer([&](LWindow& w) {
        EXPECT_FALSE(w.FindPaneByID('Appl')->IsEnabled()) << "applied";
        MakeCompensatedParameters();
        const Biexponential used = UsedBy(first);
        EXPECT_EQ(used.biexponentialDecades, 5.5);
        EXPECT_EQ(used.biexponentialWidth, -100);
        EXPECT_FLOAT_EQ(static_cast<float>(used.biexponentialNegDecades), 0.5f);
        dynamic_cast<SSmartEditField*>(w.FindPaneByID('TExt'))->SetDescriptor(SString("1"));
        return MessageT('TExt');
    });
    StDialogHandler::PrepareAnswer(MessageT('Appl'));
    StDialogHandler::PrepareAnswer([&](LWindow& w) {
        MakeCompensatedParameters();
        dynamic_cast<SSmartEditField*>(w.FindPaneByID('TDec'))->SetDescriptor(SString("6"));
        return MessageT('TDec');
    });
    // Save applies the third edit, the 6 decades, and ends the run, as no answer is prepared after
    // it.
    StDialogHandler::PrepareAnswer(MessageT('Save'));
    ASSERT_TRUE(ParameterDialogs::Get().IsAvailable(IParameterDialogs::kTransformEditor));
    ws.GetSampleWidget()->ManualTransformation(sample->GetNode());
    MakeCompensatedParameters();

    const Biexponential used = UsedBy(first);
    // Each number comes from a different round: -100 from the first, extra 1 from the second and 6
    // decades from the third. A round that started again from the defaults would lose one of the
    // earlier two.
    EXPECT_EQ(used.biexponentialDecades, 6);
    EXPECT_EQ(used.biexponentialNegDecades, 1);
    EXPECT_EQ(used.biexponentialWidth, -100);
    const std::string name = TableNameUsedBy(first);
    EXPECT_EQ(name.substr(name.size() - first.size() - 1), " " + first);
    EXPECT_EQ(name, "M " + first);
    // The two earlier tables of the row, set aside in turn.
    std::vector<std::string> aside;
    // Tables are numbered from 1. A name counts when it begins with the set-aside prefix and ends
    // with the name in use, so the tables put aside for the other rows are not collected.
    for (SInt32 i = 1; i <= ws.GetCalTableCount(); ++i) {
        SString n;
        ws.GetTableName(i, n);
        const std::string text = StdOfSString(n);
        if (text.rfind("RemoveTransformation", 0) == 0 && text.size() > name.size() &&
            text.compare(text.size() - name.size(), name.size(), name) == 0)
            aside.push_back(text);
    }
    // Three rounds made three tables called "M " and the parameter's name. The first was set aside
    // under the plain prefix; when the second followed, that name was taken, so it got "-1".
    EXPECT_EQ(aside, (std::vector<std::string>{"RemoveTransformation_" + name, "RemoveTransformation-1_" + name}))
        << "each under a name not yet in use";
    // The other rows were made again with the values they showed.
    EXPECT_EQ(TableNameUsedBy(compensated[1]), "M " + compensated[1]);
    const Biexponential other = UsedBy(compensated[1]);
    EXPECT_EQ(other.biexponentialDecades, 4.5);
    EXPECT_EQ(other.biexponentialWidth, -10);
    EXPECT_EQ(ws.IsBlocked(), false) << "closing the workspace is allowed again";
}

}  // namespace
