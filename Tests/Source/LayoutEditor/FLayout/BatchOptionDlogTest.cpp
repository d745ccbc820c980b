// The batch options dialog: the proposed name, the page count, the size
// check of a combined layout, printed pages of tiles, the print columns of
// the silent arrangement, what OK writes into the record and the disclosed
// options kept between dialogs.
#include "Source/Data/Sample/FSampleMgr.h"
#include "Source/UI/LayoutEditor/FLayout/FBatchOptionDlog.h"

#include "Platform/PowerPlant/LControl.h"
#include "Platform/PowerPlant/LEditField.h"
#include "Platform/PowerPlant/LStdRadioButton.h"
#include "Platform/PowerPlant/LWindow.h"
#include "SClass/ObjectDrawing/ObRect.h"
#include "Source/UI/LayoutEditor/FLayout/FLayoutEditor.h"
#include "Source/UI/LayoutEditor/FLayout/FLayoutView.h"
#include "Source/Analysis/Groups/FGroup.h"
#include "Source/Data/Sample/FSampleList.h"
#include "Source/Data/Utilities/FPrinting.h"
#include "Source/Documents/Workspace/FWorkspace.h"
#include "Tests/Source/Workspace/WorkspaceSampleBuilders.h"
#include "Tests/Support/QtWindowsTest.h"
#include "Tests/Support/DataServiceDoubles.h"
#include "Tests/Support/TestHelpers.h"

#include <gtest/gtest.h>

#include <functional>
#include <memory>
#include <string>

namespace {

// Opens the batch options dialog on hand-made records and checks its counts, enabled panes and
// resulting record. Samples go into the workspace before the dialog opens, since the page count is
// computed on opening. A test then either edits panes and calls EnableButtons itself, or queues
// answers that DlogLoop consumes in order, and Extract copies the outcome into a fresh record. The
// view iterates by "Sample" with an empty discriminator, so without a chosen group the number of
// values equals the number of samples added.
class BatchDlogView : public FLayoutView {
public:
    void GetIterationAttribute(SString& a) override { a.Assign("Sample"); }
    void GetDiscriminator(SString& d) override { d.Clear(); }
};

class BatchOptionDlogTest : public AnsweredDialogsTest {
protected:
    void SetUp() override
    {
        AnsweredDialogsTest::SetUp();
        // The disclosed state is static and outlives each dialog, so a test that opens the
        // additional options would otherwise change the starting height and visibility for the
        // next one.
        FBatchOptionDlog::ResetAdditionalOptions();
        TheNotificationDouble().notices.clear();
        editor = std::make_unique<FLayoutEditor>(nullptr, &workspace);
        view = new BatchDlogView;
        editor->SetLayoutView(view);
    }
    void TearDown() override
    {
        // The editor was given the raw view pointer, so it goes first. The view is deleted by hand
        // because the fixture keeps it as a plain pointer.
        editor.reset();
        delete view;
        AnsweredDialogsTest::TearDown();
    }
    void AddSamples(int n)
    {
        for (int i = 1; i <= n; ++i) wssample::AddBareSample(workspace, ("S" + std::to_string(i)).c_str());
    }
    // The page size matters twice: the size check multiplies it by the grid of a combined layout,
    // and the tile count divides it by the single page body.
    std::unique_ptr<FBatchOptionDlog> Open(LayoutInfoRec& record, SDimension32 page, const char* name = "Layout 1")
    {
        return std::make_unique<FBatchOptionDlog>(editor.get(), view, SString(name), &record, 0, page, nullptr);
    }
    static std::string Caption(LWindow& d, PaneIDT id)
    {
        Str255 text;
        d.FindPaneByID(id)->GetDescriptor(text);
        return PStr(text);
    }
    static std::string Field(LWindow& d, PaneIDT id) { return dynamic_cast<LEditField*>(d.FindPaneByID(id))->GetText(); }
    static void SetField(LWindow& d, PaneIDT id, const char* text)
    {
        dynamic_cast<LEditField*>(d.FindPaneByID(id))->SetText(text);
    }
    static void Choose(LWindow& d, PaneIDT radio) { dynamic_cast<LControl*>(d.FindPaneByID(radio))->SetValue(1); }
    // Builds an answer that first edits the open dialog and then returns the message as if the
    // user had clicked that pane. The action is captured by copy, since the answer runs later,
    // inside DlogLoop.
    static StDialogHandler::AnswerFunc Act(std::function<void(LWindow&)> act, MessageT message)
    {
        return [act, message](LWindow& d) {
            act(d);
            return message;
        };
    }
    static LayoutInfoRec Record(OSType kind, SInt32 panels, SInt32 columns)
    {
        LayoutInfoRec r{};
        r.reportType = kind;
        r.batchPanelsPerPage = panels;
        r.defaultColumns = columns;
        // Both flags start set so that a test can see OK clear them. Fields not named here stay
        // zero, printColumns among them.
        r.layoutFlags = kLayoutBatchResult | kLayoutSizeByColumns;
        return r;
    }

    FWorkspace workspace;
    std::unique_ptr<FLayoutEditor> editor;
    BatchDlogView* view = nullptr;
};

}  // namespace

TEST_F(BatchOptionDlogTest, SetUpProposesTheNameAndShowsThePagesAndOKWritesTheRecord)
{
    AddSamples(10);
    LayoutInfoRec record = Record('Tile', 4, 2);
    auto dialog = Open(record, {600, 800});
    LWindow& d = *dialog->GetDialog();
    EXPECT_EQ(Field(d, 'Name'), "Layout 1-Batch");
    EXPECT_EQ(Caption(d, 'NCap'), "Report Name:");
    // Ten values, four a page: the count is there from the start.
    EXPECT_EQ(Caption(d, 'TotP'), "3");
    EXPECT_EQ(dialog->ValueCount(), 10);
    d.WriteImagePNG((ScreenshotDir() / "batch_options_5011.png").string().c_str());

    // All edits happen within one answer, so the dialog receives just the final 'DoIt' and OK has
    // to read the panes' values at that point.
    StDialogHandler::PrepareAnswer(Act(
        [](LWindow& w) {
            SetField(w, 'Name', "Panels");
            Choose(w, 'Layo');
            SetField(w, 'nCol', "3");
            Choose(w, 'Rows');
            dynamic_cast<LControl*>(w.FindPaneByID('RowD'))->SetValue(1);
            dynamic_cast<LControl*>(w.FindPaneByID('Dont'))->SetValue(1);
        },
        'DoIt'));
    ASSERT_TRUE(dialog->DlogLoop());
    LayoutInfoRec out{};
    dialog->Extract(&out);
    EXPECT_EQ(out.reportType, OSType('Layo'));
    EXPECT_EQ(Str(out.GetLayoutName()), "Panels");
    EXPECT_EQ(out.defaultColumns, 3);
    // Nothing edited the panels field, so the 4 from the incoming record must survive.
    EXPECT_EQ(out.batchPanelsPerPage, 4);
    EXPECT_TRUE(Str(out.GetGroupName()).empty());
    // The record came in with kLayoutBatchResult and kLayoutSizeByColumns set, so their zero
    // checks prove that OK clears bits. kLayoutBatchable, kLayoutAskForSettings and
    // kLayoutTileAcross were absent and must have been added.
    const UInt32 f = out.layoutFlags;
    EXPECT_EQ(f & kLayoutBatchable, kLayoutBatchable);
    EXPECT_EQ(f & kLayoutBatchResult, 0u);
    EXPECT_EQ(f & kLayoutAskForSettings, kLayoutAskForSettings);
    EXPECT_EQ(f & kLayoutSizeByColumns, 0u);
    EXPECT_EQ(f & kLayoutTileAcross, kLayoutTileAcross);
    EXPECT_EQ(f & kLayoutSaveSettings, 0u);
}

TEST_F(BatchOptionDlogTest, ACombinedLayoutOf32000PointsOrMoreCannotBeCreated)
{
    AddSamples(100);
    LayoutInfoRec record = Record('Layo', 1, 1);
    auto dialog = Open(record, {600, 800});
    LWindow& d = *dialog->GetDialog();
    auto createEnabled = [&d] { return d.FindPaneByID('DoIt')->IsEnabled(); };
    // One column of 100 pages of 800 is refused, and said once.
    dialog->EnableButtons();
    EXPECT_FALSE(createEnabled());
    // The second call on an unchanged dialog must not add another notice.
    dialog->EnableButtons();
    EXPECT_EQ(TheNotificationDouble().notices.size(), 1u);
    EXPECT_NE(TheNotificationDouble().notices[0].message.find("too large"), std::string::npos);
    // The typed number counts columns under 'Cols' and rows under 'Rows', and the other side is
    // 100 pages divided by it, rounded up. With 39 rows that gives 3 columns, 1800 wide. Exactly
    // 32000 is already refused, and the limit holds for width as well as height.
    const struct {
        const char* n;
        PaneIDT unit;
        bool allowed;
    } grids[] = {
        {"5", 'Cols', true},    // 20 rows x 800 = 16000, 5 x 600
        {"40", 'Rows', false},  // 40 rows x 800 = 32000
        {"39", 'Rows', true},   // 39 x 800 = 31200, 3 columns
        {"54", 'Cols', false},  // 54 x 600 = 32400
    };
    for (const auto& g : grids) {
        SetField(d, 'nCol', g.n);
        Choose(d, g.unit);
        dialog->EnableButtons();
        EXPECT_EQ(createEnabled(), g.allowed) << g.n;
    }
    // Two of the grids were refused after an allowed one, yet the notice from the start is still
    // the only one: it is given once per dialog, not once per refusal.
    EXPECT_EQ(TheNotificationDouble().notices.size(), 1u);
    // Other outputs are never too large.
    Choose(d, 'Tile');
    // One column of 100 pages would be 80000 high, far past the limit for 'Layo', so only the
    // output kind can explain the enabled button.
    SetField(d, 'nCol', "1");
    Choose(d, 'Cols');
    dialog->EnableButtons();
    EXPECT_TRUE(createEnabled());
}

TEST_F(BatchOptionDlogTest, PagesFollowThePanelsPerPageOrTheTilesOfEachPanel)
{
    AddSamples(10);
    // Pages are the ten values divided by the typed panels, rounded up: 4 gives 3, and 12 gives 1.
    // A typed 0 is taken as 1 and gives 10. In the printed case each panel covers 4 tiles, so 10
    // panels need 40 pages.
    const struct {
        const char* what;
        OSType kind;
        SInt32 panels;
        bool multiPage;
        const char* typed;
        const char* pages;
    } cases[] = {
        {"4 a page", 'Tile', 4, false, "4", "3"},
        {"1 a page", 'Tile', 1, false, "1", "10"},
        {"0 counts as 1", 'Tile', 1, false, "0", "10"},
        {"more than the values", 'Tile', 1, false, "12", "1"},
        {"printed over 2 x 2 pages each", 'Prin', 1, true, "1", "40"},
    };
    for (const auto& c : cases) {
        LayoutInfoRec record = Record(c.kind, c.panels, 1);
        record.singlePageBodyWidth = 300;
        record.singlePageBodyHeight = 400;
        // Here -1 in the panels field marks a panel that spreads over several printed pages.
        if (c.multiPage) record.batchPanelsPerPage = -1;
        auto dialog = Open(record, {600, 800});
        // The tile count comes from the sizes alone: 600 / 300 across times 800 / 400 down is 4,
        // whatever the output kind or panel count.
        EXPECT_EQ(dialog->TilesPerPage(), 4) << c.what;
        LWindow& d = *dialog->GetDialog();
        // Typing in the panels field forgets the arrangement: the count follows.
        StDialogHandler::PrepareAnswer(Act([&c](LWindow& w) { SetField(w, 'Pppg', c.typed); }, 'Pppg'));
        // The 'Pppg' answer only reports the edit and leaves the loop running, so a second answer
        // has to end it. Cancelling makes DlogLoop return false, but the caption can still be read
        // while the dialog object lives.
        StDialogHandler::PrepareAnswer('Canc');
        EXPECT_FALSE(dialog->DlogLoop());
        EXPECT_EQ(Caption(d, 'TotP'), c.pages) << c.what;
    }
}

TEST_F(BatchOptionDlogTest, ASinglePageSizeOfZeroIsTheDefaultPage)
{
    AddSamples(2);
    LayoutInfoRec record = Record('Prin', 1, 1);
    record.singlePageBodyWidth = 0;
    // A negative height is used beside the zero width to show that both count as unset.
    record.singlePageBodyHeight = -5;
    // A page of exactly one default body: one printer page a panel.
    const auto body = FPrinting::GetDefaultBodySize(true);
    auto dialog = Open(record, {body.first, body.second});
    // The page equals the default body, so each direction divides to exactly 1. Any other fallback
    // size could give a different count.
    EXPECT_EQ(dialog->TilesPerPage(), 1);
}

TEST_F(BatchOptionDlogTest, TheSilentArrangementChoosesPrintColumnsFromThePanels)
{
    AddSamples(12);
    const struct {
        SInt32 panels;
        SInt32 columns;
    } cases[] = {{6, 3}, {4, 2}, {1, 1}, {2, 2}};
    for (const auto& c : cases) {
        // Record leaves printColumns at zero and asks for one default column, so the expected 3
        // for six panels or 2 for four can only come from the arrangement made on opening. No loop
        // is run, and Extract must still deliver that choice.
        LayoutInfoRec record = Record('Prin', c.panels, 1);
        auto dialog = Open(record, {300, 300});
        EXPECT_TRUE(dialog->ArrangementSet());
        EXPECT_EQ(dialog->WorkingRecord().printColumns, c.columns) << c.panels << " panels";
        LayoutInfoRec out{};
        dialog->Extract(&out);
        EXPECT_EQ(out.reportType, OSType('Prin'));
        EXPECT_EQ(out.printColumns, c.columns);
    }
}

TEST_F(BatchOptionDlogTest, TheChosenGroupIsCountedAndStored)
{
    AddSamples(6);
    SString name("Two");
    FGroup* two = workspace.CreateNewGroup(name);
    FSampleList* all = workspace.GetSampleMgr()->GetSampleList();
    two->Add(all->Get(1)->GetSampleID());
    two->Add(all->Get(2)->GetSampleID());
    LayoutInfoRec record = Record('Tile', 1, 1);
    // The group name has to be in the record before the dialog opens, as that makes it start on
    // the custom group and count 2 of the 6 samples.
    record.SetGroupName(name);
    auto dialog = Open(record, {100, 100});
    LWindow& d = *dialog->GetDialog();
    EXPECT_EQ(dialog->ValueCount(), 2);
    EXPECT_TRUE(d.FindPaneByID('Grop')->IsEnabled());
    StDialogHandler::PrepareAnswer(Act([](LWindow& w) { Choose(w, 'CurG'); }, 'CurG'));
    // The effect of 'CurG' appears only once the dialog has handled that message, so it is checked
    // at the start of the following answer: all 6 samples count and the group menu is off. Going
    // back to 'CstG' must bring back "Two" for OK to store.
    StDialogHandler::PrepareAnswer(Act(
        [&dialog](LWindow& w) {
            EXPECT_EQ(dialog->ValueCount(), 6);
            EXPECT_FALSE(w.FindPaneByID('Grop')->IsEnabled());
            Choose(w, 'CstG');
        },
        'CstG'));
    StDialogHandler::PrepareAnswer('DoIt');
    ASSERT_TRUE(dialog->DlogLoop());
    LayoutInfoRec out{};
    dialog->Extract(&out);
    EXPECT_EQ(Str(out.GetGroupName()), "Two");
}

TEST_F(BatchOptionDlogTest, TheAdditionalOptionsStayAsLastLeft)
{
    AddSamples(1);
    LayoutInfoRec record = Record('Tile', 1, 1);
    SInt16 closedHeight = 0;
    {
        // The inner scope destroys the first dialog before the second opens, so only the static
        // state can carry the disclosure over.
        auto dialog = Open(record, {100, 100});
        LWindow& d = *dialog->GetDialog();
        EXPECT_FALSE(d.FindPaneByID('Addl')->IsVisible());
        Rect bounds{};
        d.GetGlobalBounds(bounds);
        closedHeight = SInt16(bounds.bottom - bounds.top);
        StDialogHandler::PrepareAnswer('Tri1');
        // Leaving through Cancel shows that the disclosure is kept even when the other settings
        // are dropped.
        StDialogHandler::PrepareAnswer('Canc');
        EXPECT_FALSE(dialog->DlogLoop());
    }
    EXPECT_TRUE(FBatchOptionDlog::AdditionalOptionsShown());
    auto dialog = Open(record, {100, 100});
    LWindow& d = *dialog->GetDialog();
    EXPECT_TRUE(d.FindPaneByID('Addl')->IsVisible());
    Rect bounds{};
    d.GetGlobalBounds(bounds);
    SDimension16 addl{};
    d.FindPaneByID('Addl')->GetFrameSize(addl);
    // Disclosing must grow the window by exactly the height of the 'Addl' pane over the closed
    // height measured earlier.
    EXPECT_EQ(bounds.bottom - bounds.top, closedHeight + addl.height);
    d.WriteImagePNG((ScreenshotDir() / "batch_options_5011_more.png").string().c_str());
}

TEST_F(BatchOptionDlogTest, TheEditorAsksWithTheSizeThePagesObjectsCover)
{
    // Objects covering 1800 x 2000 on printed pages of 1000 x 1400: each
    // panel takes 2 x 2 printer pages, whatever size the layout's page has.
    AddSamples(10);
    auto* box = new ObRectangle(view);
    // Rect takes top, left, bottom, right, so this box is 1800 wide and 2000 high.
    box->SetBounds(Rect{0, 0, 2000, 1800});
    view->AddDrawObject(box);
    LayoutInfoRec record = Record('Prin', -1, 1);
    record.singlePageBodyWidth = 1000;
    record.singlePageBodyHeight = 1400;
    std::string pages;
    // AskBatchLayout opens and runs the dialog itself, so the caption is read from within the
    // answer and carried out through the captured string.
    StDialogHandler::PrepareAnswer([&pages](LWindow& d) {
        pages = Caption(d, 'TotP');
        return MessageT('Canc');
    });
    EXPECT_FALSE(editor->AskBatchLayout(SString("Layout 1"), &record));
    // Ten panels of 2 x 2 printer pages make 40.
    EXPECT_EQ(pages, "40");
}
