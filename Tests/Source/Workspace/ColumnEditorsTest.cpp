// The column and sort editors on their real layouts: what the source list
// offers, what Done applies to the column bar and to the sort criteria,
// defaults, directions and new keywords, driven through prepared answers.
#include "Platform/PowerPlant/LControl.h"
#include "Platform/PowerPlant/LEditField.h"
#include "Platform/Toolbox/MacMemory.h"
#include "SClass/ListsAndIterators/SListData.h"
#include "SClass/ListsAndIterators/TSArray.h"
#include "SClass/PanesAndViews/SListBox.h"
#include "Source/Data/FCSAndRelated/FKeywordList.h"
#include "Source/Data/Preferences/QyntelAppPreferences.h"
#include "Source/Data/Tasks/TaskManager.h"
#include "Source/UI/Workspace/Editors/FColumnEditorDialog.h"
#include "Source/Documents/Workspace/FWorkspace.h"
#include "Source/UI/Workspace/TwistWidgets/FSplitViewCMgr.h"
#include "Tests/Support/QtWindowsTest.h"
#include "Tests/Support/DataServiceDoubles.h"
#include "Tests/Support/TestHelpers.h"

#include <gtest/gtest.h>

#include <cstring>
#include <filesystem>
#include <functional>
#include <memory>
#include <string>
#include <vector>

namespace {

// Runs the column editor and the sort editor against a workspace with two keywords and one stain,
// and checks the lists they show, the bar columns and sort criteria they apply, and the
// preferences they store. Some tests call an editor's methods directly. Others open it through the
// workspace or the bar and steer it with prepared answers, which are queued before the dialog
// opens and used in order; an answer of msg_Nothing keeps the dialog open for the next one.
// Columns and criteria share one record type, but in a criterion tabPosition holds the sort
// direction, 0 or 1.
SVColumn EditorColumn(SInt16 tab, SInt16 width, UInt8 type, const char* heading, SInt16 justification = 0)
{
    return ColumnOfType(type, heading, tab, width, static_cast<SInt8>(justification));
}

// "text" of every row; a row with a record adds ":kind:justification".
std::vector<std::string> RowsOf(SListData* data)
{
    std::vector<std::string> out;
    // Rows count from 0 here, while the bar's columns count from 1. A null list gives an empty
    // result.
    for (SInt32 r = 0; data != nullptr && r < data->CountVisibleElements(); ++r) {
        DataListElement e;
        data->GetNthVisibleElement(r, e);
        std::string row = PStr(e.name);
        if (e.payload != nullptr) {
            SVColumn c{};
            // The payload is a handle to a column record in big-endian order. It is copied out
            // before swapping, so the list's own data keeps its byte order.
            std::memcpy(&c, *e.payload, sizeof c);
            SwapSVColumnBigToHost(&c);
            row += ":" + std::to_string(c.columnType) + ":" + std::to_string(c.justification);
        }
        out.push_back(row);
    }
    return out;
}

// "left/width/kind/heading" of the bar's columns.
std::vector<std::string> BarColumns(const FSplitViewCMgr& bar)
{
    std::vector<std::string> out;
    SVColumn c{};
    // GetColumn refills c and answers false past the last column, which ends the loop without
    // asking for a count.
    for (SInt32 i = 1; bar.GetColumn(i, c); ++i)
        out.push_back(std::to_string(c.tabPosition) + "/" + std::to_string(c.columnWidth) + "/" +
                      std::to_string(c.columnType) + "/" + PStr(c.heading));
    return out;
}

// Selects the source rows of these texts.
void SelectSource(SListData* source, const std::vector<std::string>& texts)
{
    // SetSelected adds to what is already selected, so the old selection is cleared first. Matches
    // follow the order of the rows, not of the texts, and a text without a row is skipped
    // silently.
    source->SelectNone();
    for (SInt32 r = 0; r < source->CountVisibleElements(); ++r)
        for (const std::string& t : texts)
            if (Str(source->GetNthName(r)) == t) source->SetSelected(r);
}

// Wraps a check as a prepared answer that presses nothing, so the dialog stays open and the next
// prepared answer gets its turn.
StDialogHandler::AnswerFunc DialogLooks(std::function<void(LWindow&)> look)
{
    return [look](LWindow& d) {
        look(d);
        return msg_Nothing;
    };
}

// Gives each test a new workspace, its bar and private preferences. The bar is obtained from the
// workspace, so mBar is valid while mWorkspace lives.
class ColumnEditorsTest : public AppWindowsTest {
protected:
    void SetUp() override
    {
        AppWindowsTest::SetUp();
        InstallServiceDoubles();
        LCommander::SetDefaultCommander(nullptr);
        // Answers left over from a test that stopped early would otherwise be given to the first
        // dialog opened here.
        StDialogHandler::ClearPreparedAnswers();
        mSavedPrefs = gPrefsMgr;
        // Set before the workspace is built, so whatever is read through gPrefsMgr from then on
        // comes from mApp.
        gPrefsMgr = &mApp;
        mWorkspace = std::make_unique<FWorkspace>();
        // TUBE has a text value and DOSE a number. The source lists show the difference as
        // justification 0 for TUBE and 2 for DOSE.
        mWorkspace->AddKeyword(SString("TUBE"), SString("A1"));
        mWorkspace->AddKeyword(SString("DOSE"), SString("12"));
        mWorkspace->AddStainChannelName(SString("CD4"));
        mBar = mWorkspace->GetColumnManager();
    }
    void TearDown() override
    {
        StDialogHandler::ClearPreparedAnswers();
        // The workspace is destroyed while gPrefsMgr still points to the test's preferences, and
        // the saved pointer is restored afterwards.
        mWorkspace.reset();
        gPrefsMgr = mSavedPrefs;
        AppWindowsTest::TearDown();
    }
    void SetBar(const std::vector<SVColumn>& columns)
    {
        StHandleBlock h(static_cast<Size>(columns.size() * sizeof(SVColumn)));
        if (!columns.empty()) std::memcpy(*h.Get(), columns.data(), columns.size() * sizeof(SVColumn));
        mBar->SetColumnInfo(reinterpret_cast<SVColumn**>(h.Get()));
    }
    static void Click(LWindow& d, PaneIDT id)
    {
        dynamic_cast<LControl*>(d.FindPaneByID(id))->SimulateHotSpotClick(kControlButtonPart);
    }

    // Members are destroyed in reverse order, so the task manager outlives the preferences and the
    // workspace declared after it.
    TaskManager mManager;
    GenericPreferences mApp;
    GenericPreferences* mSavedPrefs = nullptr;
    std::unique_ptr<FWorkspace> mWorkspace;
    FSplitViewCMgr* mBar = nullptr;
};

// The sort editor leaves out Statistic, FCS Version and the gate kinds. When the preference
// already shows file names, both editors drop the "File name" row.
TEST_F(ColumnEditorsTest, SourceListsOfferKindsStainsAndInterestingKeywords)
{
    // The tail common to all four lists: an empty row sets off the stains and another the
    // keywords. A stain is listed as "CD4 reagent" with kind 6, keywords under their own name with
    // kind 5.
    const std::vector<std::string> stainsAndKeywords = {"", "CD4 reagent:6:0", "", "DOSE:5:2", "TUBE:5:0"};
    auto with = [&](std::vector<std::string> kinds) {
        kinds.insert(kinds.end(), stainsAndKeywords.begin(), stainsAndKeywords.end());
        return kinds;
    };
    const struct {
        bool sortEditor;
        bool showFilename;
        std::vector<std::string> rows;
    } cases[] = {
        {false, false, with({"Name:1:0", "File name:8:0", "Collection Time:9:0", "Statistic:2:2", "#Cells:3:2",
                             "Annotation:10:0", "Compensation matrix:7:0", "Data Filename on Disk:15:0",
                             "FCS Version:17:0", "Gating Parameters:11:0", "Gate Coordinates:12:0", "Gate QYML:19:0",
                             "Gate Center & Area:18:0", "Gate Offset Vector:13:0"})},
        {false, true, with({"Name:1:0", "Collection Time:9:0", "Statistic:2:2", "#Cells:3:2", "Annotation:10:0",
                            "Compensation matrix:7:0", "Data Filename on Disk:15:0", "FCS Version:17:0",
                            "Gating Parameters:11:0", "Gate Coordinates:12:0", "Gate QYML:19:0",
                            "Gate Center & Area:18:0", "Gate Offset Vector:13:0"})},
        {true, false, with({"Name:1:0", "File name:8:0", "Collection Time:9:0", "#Cells:3:2", "Annotation:10:0",
                            "Compensation matrix:7:0", "Data Filename on Disk:15:0"})},
        {true, true, with({"Name:1:0", "Collection Time:9:0", "#Cells:3:2", "Annotation:10:0",
                           "Compensation matrix:7:0", "Data Filename on Disk:15:0"})},
    };
    for (const auto& c : cases) {
        mApp.OwnRecord().WS_ShowFilename = c.showFilename;
        // Held by the base class, so the same calls fill either editor.
        std::unique_ptr<FColumnEditorDialog> editor;
        if (c.sortEditor)
            editor = std::make_unique<FSortEditorDialog>(mWorkspace.get(), FSortEditorDialog::kSortEditorDialog, 23);
        else
            editor = std::make_unique<FColumnEditorDialog>(mWorkspace.get(), FColumnEditorDialog::kColumnEditorDialog, 24);
        editor->SetColumnMgr(mBar);
        editor->FillSourceBox();
        EXPECT_EQ(RowsOf(editor->GetSourceListData()), c.rows) << c.sortEditor << c.showFilename;
    }
}

// The room right of the first column is divided by the number of chosen columns, four with Name
// included: 300 / 4 = 75. At width 200 the remainder is -34, and the minimum of 36 puts the
// columns at 234, 270 and 306.
TEST_F(ColumnEditorsTest, AppliedColumnsShareTheRoomRightOfTheFirst)
{
    const struct {
        SInt32 frameWidth;
        std::vector<std::string> columns;
    } cases[] = {
        // (534 - 57 - 177) / 4 = 75
        {534, {"57/177/1/Name", "234/75/6/CD4", "309/75/5/DOSE", "384/75/5/TUBE"}},
        // A negative remainder gives 36.
        {200, {"57/177/1/Name", "234/36/6/CD4", "270/36/5/DOSE", "306/36/5/TUBE"}},
    };
    for (const auto& c : cases) {
        SetBar({EditorColumn(57, 177, 1, "Name"), EditorColumn(234, 50, 2, "Statistic", 2)});
        FColumnEditorDialog editor(mWorkspace.get(), FColumnEditorDialog::kColumnEditorDialog, 24);
        editor.SetColumnMgr(mBar);
        editor.FillSourceBox();
        editor.FillColumnBox();
        // Statistic goes; the retained Name stays even when it is selected.
        editor.GetColumnListData()->SelectAll();
        editor.Remove();
        // The list text is "CD4 reagent", while the column that reaches the bar has the heading
        // "CD4".
        SelectSource(editor.GetSourceListData(), {"CD4 reagent", "DOSE", "TUBE"});
        editor.Add();
        // Counts the rows of the chosen list, Name plus the three just added, and not the
        // highlighted ones.
        EXPECT_EQ(editor.GetNSelected(), 4);
        editor.SetCMgrColumns(c.frameWidth);
        EXPECT_EQ(BarColumns(*mBar), c.columns) << c.frameWidth;
        EXPECT_EQ(mBar->GetTotalWidth(), mBar->GetColumnRight(4));
    }
}

// Reading ends at a row without a record or with kind 0, and what follows such a row is ignored.
// With a blank row second, one column counts although three real ones are in the list.
TEST_F(ColumnEditorsTest, ReadingTheChosenListStopsAtTheFirstRowThatIsNoRecord)
{
    FColumnEditorDialog editor(mWorkspace.get(), FColumnEditorDialog::kColumnEditorDialog, 24);
    SetBar({EditorColumn(57, 177, 1, "Name"), EditorColumn(234, 50, 2, "Statistic", 2),
            EditorColumn(284, 50, 3, "#Cells", 2)});
    editor.SetColumnMgr(mBar);
    editor.FillSourceBox();
    editor.FillColumnBox();
    SListData* chosen = editor.GetColumnListData();
    // A row without a record, then one of kind 0.
    DataListElement blank;
    // The element is initialised before it is named, so it goes into the list with a name and no
    // record.
    SListData::InitRecordBuffer(blank);
    SetListElementName(blank, SString("blank"));
    chosen->InsertItemsAt(1, 2, &blank);
    EXPECT_EQ(editor.GetNSelected(), 1);
    // The same row was 2 for InsertItemsAt, which counts from 1, and is 1 for DeleteRecord, which
    // counts from 0.
    chosen->DeleteRecord(1);
    // The row of kind 0 goes to the end, so the three real columns before it still count.
    editor.ColumnInfoIntoList(EditorColumn(0, 0, 0, "Icon"), chosen);
    EXPECT_EQ(editor.GetNSelected(), 3);
    // Columns that were on the bar before keep their widths of 177, 50 and 50. The shared width is
    // for newly added ones, and the Icon row does not reach the bar.
    editor.SetCMgrColumns(534);
    EXPECT_EQ(BarColumns(*mBar), (std::vector<std::string>{"57/177/1/Name", "234/50/2/Statistic", "284/50/3/#Cells"}));

    // Remove All keeps the first row; Defaults replaces everything.
    editor.ListenToMessage('RmAl', nullptr);
    EXPECT_EQ(RowsOf(chosen), (std::vector<std::string>{"Name:1:0"}));
    SetBar({EditorColumn(3, 90, 5, "TUBE")});
    FColumnEditorDialog other(mWorkspace.get(), FColumnEditorDialog::kColumnEditorDialog, 24);
    other.SetColumnMgr(mBar);
    other.FillSourceBox();
    other.FillColumnBox();
    // Unlike Remove All, Defaults does not keep the first row: TUBE is replaced along with the
    // rest.
    other.ListenToMessage('Dflt', nullptr);
    EXPECT_EQ(RowsOf(other.GetColumnListData()),
              (std::vector<std::string>{"Name:1:0", "Statistic:2:2", "#Cells:3:2"}));
}

TEST_F(ColumnEditorsTest, SortCriteriaKeepTheirDirectionsAndToggleBack)
{
    TSArray<SVColumn>* criteria = nullptr;
    // Hands back a pointer to the workspace's own array, so the inserts below change the criteria
    // the editor then reads.
    mWorkspace->GetSampleComparisonCriteria(criteria, false);
    criteria->InsertItem(0, EditorColumn(0, 0, 5, "TUBE"));
    criteria->InsertItem(1, EditorColumn(1, 0, 3, "#Cells", 2));
    FSortEditorDialog editor(mWorkspace.get(), FSortEditorDialog::kSortEditorDialog, 23);
    editor.FillSourceBox();
    editor.FillColumnBox();
    SListData* chosen = editor.GetColumnListData();
    // Packs a row's list kind and its direction into one number: 810 is kind 81 with direction 0,
    // and 821 is kind 82 with direction 1. This shows that the mark in the list and the stored
    // direction change together.
    auto marks = [&] {
        std::vector<SInt32> out;
        for (SInt32 r = 0; r < chosen->CountVisibleElements(); ++r) {
            DataListElement e;
            chosen->GetNthVisibleElement(r, e);
            SVColumn c{};
            editor.GetSVCol(r, c);
            out.push_back(e.kind * 10 + c.tabPosition);
        }
        return out;
    };
    EXPECT_EQ(marks(), (std::vector<SInt32>{810, 821}));
    // Just the first row is selected, so 'Incr' turns 810 into 821 and back, while the second row
    // stays at 821.
    chosen->SetSelected(0);
    editor.ListenToMessage('Incr', nullptr);
    EXPECT_EQ(marks(), (std::vector<SInt32>{821, 821}));
    editor.ListenToMessage('Incr', nullptr);
    EXPECT_EQ(marks(), (std::vector<SInt32>{810, 821}));
    // The first row of the sort editor may go.
    chosen->SelectAll();
    editor.Remove();
    EXPECT_EQ(chosen->CountVisibleElements(), 0);

    // Defaults: the preferences' criteria, every entry.
    TSArray<SVColumn> defaults;
    // Direction 1 is stored with the default entry and must survive the way into the list, hence
    // the single 821 below.
    defaults.InsertItem(0, EditorColumn(1, 0, 1, "Name"));
    mApp.SetSampleSortCriteria(defaults);
    editor.ListenToMessage('Dflt', nullptr);
    EXPECT_EQ(marks(), (std::vector<SInt32>{821}));
}

TEST_F(ColumnEditorsTest, NewKeywordsAreUniqueInAnyCaseAndTrimmed)
{
    // With both UserKey and UserKey-1 taken, the next name to propose is UserKey-2.
    mWorkspace->AddKeyword(SString("UserKey"), SString(""));
    mWorkspace->AddKeyword(SString("UserKey-1"), SString(""));
    FColumnEditorDialog editor(mWorkspace.get(), FColumnEditorDialog::kColumnEditorDialog, 24);
    SetBar({EditorColumn(57, 177, 1, "Name")});
    editor.SetColumnMgr(mBar);
    editor.FillSourceBox();
    editor.FillColumnBox();

    auto field = [](LWindow& d) { return dynamic_cast<LEditField*>(d.FindPaneByID('Edit')); };
    std::string proposed;
    // The first answer notes the proposed name and types one that will be refused. Returning
    // msg_Nothing lets the dialog judge the text before the next answer looks at it.
    StDialogHandler::PrepareAnswer([&](LWindow& d) {
        proposed = field(d)->GetText();
        field(d)->SetText("sample");
        return msg_Nothing;
    });
    // Each pass checks that the text typed by the previous answer was refused, with the message
    // visible and Okay disabled, then types the next: sample, tube, dOsE and finally Volume with
    // blanks around it. The middle two differ from TUBE and DOSE in case alone.
    for (const char* refused : {"sample", "tube", "dOsE"}) {
        // The answer runs after the loop has ended, so refused is captured by value. The locals
        // captured by reference are still alive then.
        StDialogHandler::PrepareAnswer([&, refused](LWindow& d) {
            EXPECT_EQ(field(d)->GetText(), refused);
            EXPECT_TRUE(d.FindPaneByID('BdMs')->IsVisible()) << refused;
            EXPECT_FALSE(d.FindPaneByID('Okay')->IsEnabled()) << refused;
            field(d)->SetText(std::string(refused) == "dOsE" ? "  Volume\t" : refused == std::string("sample") ? "tube" : "dOsE");
            return msg_Nothing;
        });
    }
    StDialogHandler::PrepareAnswer(MessageT('Okay'));
    editor.ListenToMessage('NKey', nullptr);
    // No answers left means that each one ran. Without this, the checks inside an answer that was
    // not reached would be missed without a failure.
    EXPECT_EQ(StDialogHandler::CountPreparedAnswers(), 0);
    EXPECT_EQ(proposed, "UserKey-2");
    SString volume("Volume");
    EXPECT_TRUE(mWorkspace->GetKeywordList().KeywordExists(volume));
    // The blanks are trimmed, and the new keyword is in the chosen list as well as the source
    // list, without being selected there.
    EXPECT_EQ(RowsOf(editor.GetSourceListData()).back(), "Volume:5:2");
    EXPECT_EQ(RowsOf(editor.GetColumnListData()), (std::vector<std::string>{"Name:1:0", "Volume:5:2"}));
    EXPECT_FALSE(editor.GetColumnListData()->AnySelected());

    // Cancel changes nothing.
    const auto before = RowsOf(editor.GetSourceListData());
    // The keyword dialog cancels with 'Cncl', the editors themselves with 'Canc'.
    StDialogHandler::PrepareAnswer(MessageT('Cncl'));
    editor.ListenToMessage('NKey', nullptr);
    EXPECT_EQ(RowsOf(editor.GetSourceListData()), before);
}

TEST_F(ColumnEditorsTest, DoneInTheBarsEditorAppliesTheColumnsAndMarksTheWorkspace)
{
    SetBar({EditorColumn(57, 177, 1, "Name"), EditorColumn(234, 50, 2, "Statistic", 2)});
    // Cleared first, so the flag found after Done was set by the editor and not by the set-up.
    mWorkspace->SetModified(false);
    // The work is split over several answers because the dialog updates its buttons between them:
    // select, then Add, then Done.
    StDialogHandler::PrepareAnswer([&](LWindow& d) {
        auto* source = dynamic_cast<SListBox*>(d.FindPaneByID('iCol'));
        SelectSource(source->GetDataList(), {"TUBE"});
        return msg_Nothing;
    });
    // Add is enabled once a source row is selected.
    StDialogHandler::PrepareAnswer([&](LWindow& d) {
        Click(d, 'AddL');
        return msg_Nothing;
    });
    StDialogHandler::PrepareAnswer([&](LWindow& d) {
        d.Show();
        EventPumpService::Get().Pump(kEventPassNoInput);
        auto file = ScreenshotDir() / "column-editor.png";
        std::filesystem::remove(file);
        EXPECT_TRUE(d.WriteImagePNG(file.string().c_str()));
        Click(d, 'Done');
        return msg_Nothing;
    });
    // Opens the editor and works through the prepared answers before it returns, so the bar can be
    // checked right after.
    mBar->EditColumns();
    EXPECT_EQ(StDialogHandler::CountPreparedAnswers(), 0);
    SDimension16 frame;
    mBar->GetFrameSize(frame);
    // The width left over is divided by three, the number of chosen columns, though TUBE is the
    // one that receives it. Statistic was on the bar already and keeps its 50.
    const SInt32 fresh = std::max<SInt32>(36, (frame.width - 57 - 177) / 3);
    EXPECT_EQ(BarColumns(*mBar),
              (std::vector<std::string>{"57/177/1/Name", "234/50/2/Statistic",
                                        "284/" + std::to_string(fresh) + "/5/TUBE"}));
    EXPECT_TRUE(mWorkspace->IsModified());

    // Cancel leaves the bar as it is.
    mWorkspace->SetModified(false);
    // Remove All first makes a change inside the dialog, so Cancel has something to discard.
    StDialogHandler::PrepareAnswer(MessageT('RmAl'));
    StDialogHandler::PrepareAnswer(MessageT('Canc'));
    mBar->EditColumns();
    EXPECT_EQ(BarColumns(*mBar).size(), 3u);
    EXPECT_FALSE(mWorkspace->IsModified());
}

TEST_F(ColumnEditorsTest, DoneInTheSortEditorStoresTheCriteriaAndTheDefaultWhenAsked)
{
    for (bool asDefault : {false, true}) {
        // Both passes start without stored defaults and without criteria; otherwise the two
        // entries left by the first pass would show up in the second.
        TSArray<SVColumn> none;
        mApp.SetSampleSortCriteria(none);
        TSArray<SVColumn>* criteria = nullptr;
        mWorkspace->GetSampleComparisonCriteria(criteria, false);
        criteria->Clear();
        StDialogHandler::PrepareAnswer([&](LWindow& d) {
            auto* source = dynamic_cast<SListBox*>(d.FindPaneByID('iCol'));
            // Rows are selected in list order, so Name comes before DOSE in the criteria although
            // it is named second here.
            SelectSource(source->GetDataList(), {"DOSE", "Name"});
            return msg_Nothing;
        });
        StDialogHandler::PrepareAnswer([&](LWindow& d) {
            Click(d, 'AddL');
            return msg_Nothing;
        });
        StDialogHandler::PrepareAnswer([&](LWindow& d) {
            auto* chosen = dynamic_cast<SListBox*>(d.FindPaneByID('oCol'))->GetDataList();
            // Row 1 is DOSE, so 'Incr' sets its direction to 1 and leaves Name at 0, as the checks
            // below expect.
            chosen->SetSelected(1);
            Click(d, 'Incr');
            if (asDefault) dynamic_cast<LControl*>(d.FindPaneByID('Pref'))->SetValue(1);
            return msg_Nothing;
        });
        StDialogHandler::PrepareAnswer([&](LWindow& d) {
            if (asDefault) {
                d.Show();
                EventPumpService::Get().Pump(kEventPassNoInput);
                auto file = ScreenshotDir() / "sort-editor.png";
                std::filesystem::remove(file);
                EXPECT_TRUE(d.WriteImagePNG(file.string().c_str()));
            }
            Click(d, 'Done');
            return msg_Nothing;
        });
        // Called with true, the sort opens the editor first, and the prepared answers carry it
        // through to Done.
        mWorkspace->SortSamples(true, nullptr);
        EXPECT_EQ(StDialogHandler::CountPreparedAnswers(), 0);
        mWorkspace->GetSampleComparisonCriteria(criteria, false);
        ASSERT_EQ(criteria->GetCount(), 2);
        EXPECT_EQ(PStr((*criteria)[0].heading), "Name");
        EXPECT_EQ((*criteria)[0].tabPosition, 0);
        EXPECT_EQ(PStr((*criteria)[1].heading), "DOSE");
        EXPECT_EQ((*criteria)[1].tabPosition, 1);
        TSArray<SVColumn> stored;
        mApp.GetSampleSortCriteria(stored);
        // Done always changes the workspace's criteria in these two passes, but the preferences
        // receive the two entries just when 'Pref' was set.
        EXPECT_EQ(stored.GetCount(), asDefault ? 2 : 0);
    }
}

TEST_F(ColumnEditorsTest, BarClicksSortByTheColumnOrOpenTheEditors)
{
    SetBar({EditorColumn(57, 177, 1, "Name"), EditorColumn(234, 50, 2, "Statistic", 2),
            EditorColumn(284, 50, 3, "#Cells", 2)});
    // Builds a click directly in the bar's coordinates, with no window involved. A Point holds v
    // before h, so {5, h} is 5 pixels down.
    auto click = [&](SInt16 h, UInt32 when, EventModifiers modifiers) {
        SMouseDownEvent e{};
        e.macEvent.what = mouseDown;
        e.macEvent.when = when;
        e.macEvent.modifiers = modifiers;
        e.macEvent.where = {5, h};
        e.whereLocal = {5, h};
        e.wherePort = e.whereLocal;
        mBar->ClickSelf(e);
    };
    // Gives the first criterion as "heading:direction", or an empty string when there are no
    // criteria.
    auto first = [&] {
        TSArray<SVColumn>* criteria = nullptr;
        mWorkspace->GetSampleComparisonCriteria(criteria, false);
        if (criteria->GetCount() == 0) return std::string();
        return PStr((*criteria)[0].heading) + ":" + std::to_string((*criteria)[0].tabPosition);
    };
    // Option and a click: the column under the mouse becomes the first
    // criterion; again, its direction flips. Past the last column: the last.
    click(250, 10000, optionKey);
    EXPECT_EQ(first(), "Statistic:0");
    // The clicks are 10000 ticks apart, so they stay single clicks. 250 lies in Statistic, 234 to
    // 284, and the second click there turns its direction from 0 to 1.
    click(250, 20000, optionKey);
    EXPECT_EQ(first(), "Statistic:1");
    // 900 is beyond the last edge at 334, so #Cells is taken. As a new first criterion it starts
    // with direction 0.
    click(900, 30000, optionKey);
    EXPECT_EQ(first(), "#Cells:0");

    // A double click off the borders opens the column editor.
    StDialogHandler::PrepareAnswer(DialogLooks([](LWindow& d) { EXPECT_EQ(d.GetTitleUTF8(), "Columns"); }));
    StDialogHandler::PrepareAnswer(MessageT('Canc'));
    click(150, 40000, 0);
    // Five ticks after the first click at the same place, this makes a double click. That both
    // answers were used shows that the editor opened and was cancelled.
    click(150, 40005, 0);
    EXPECT_EQ(StDialogHandler::CountPreparedAnswers(), 0);
}

}  // namespace
