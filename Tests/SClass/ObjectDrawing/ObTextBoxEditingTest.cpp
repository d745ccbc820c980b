// Text boxes: editing through the editor window, the information dialog,
// dependencies on analysis nodes, sample rewriting and batch pictures. The
// application's side (editor window, translator) is a double here.
#include "SClass/ObjectDrawing/ObTextBox.h"

#include "Platform/Framework/LBroadcaster.h"
#include "Platform/Framework/LException.h"
#include "Platform/PowerPlant/LApplication.h"
#include "Platform/PowerPlant/LWindow.h"
#include "Platform/PowerPlant/StDialogHandler.h"
#include "Platform/Toolbox/MacMemory.h"
#include "SClass/ObjectDrawing/ObDrawView.h"
#include "SClass/ObjectDrawing/ObLayoutLink.h"
#include "SClass/PanesAndViews/SPopUpPalette.h"
#include "SClass/Utilities/Pic.h"
#include "SClass/Utilities/UFailedCheck.h"
#include "Tests/Support/DataServiceDoubles.h"
#include "Tests/Support/QtWindowsTest.h"
#include "Tests/Support/TestHelpers.h"
#include "Tests/Support/TextTranslationDouble.h"

#include <gtest/gtest.h>

#include <functional>
#include <memory>
#include <string>
#include <vector>

namespace {

// The layout editor a layout view answers with; its workspace is only an address.
class TBELayoutEditor : public ObLayoutEditorLink {
public:
    FWorkspace* GetWorkspace() const override { return workspace; }
    void QueueDragInfoRec(FlavorType, const DragInfoRec&) override {}
    // Tests compare this pointer with the one that reached the translator; no object stands behind
    // it.
    FWorkspace* workspace = reinterpret_cast<FWorkspace*>(0x5150);
};

// A drawing view that is a layout's (or, without an editor, a plain one's).
class TBELayoutView : public ObDrawView, public ObLayoutViewLink {
public:
    using ObDrawView::ObDrawView;
    // Objects are deleted here, while GetLayoutLink and the other overrides still answer; in the
    // base destructor they would not.
    ~TBELayoutView() override { DeleteAllDrawObjects(); }
    ObLayoutViewLink* GetLayoutLink() override { return this; }
    ObLayoutEditorLink* GetLayoutEditorLink() override { return editor; }
    // The editor may be null, which gives a null workspace instead of a call through a null
    // pointer.
    FWorkspace* GetLayoutWorkspace() override { return editor != nullptr ? editor->GetWorkspace() : nullptr; }
    FlavorType FindGoodNodeFlavor(DragReference, ItemReference) override { return 0; }
    ObDraw* InsertNodeAt(Point&, FAnalysisNode*, bool) override { return nullptr; }
    // This pointer decides what the view is: SetUp points it at mEditor for a layout, and tests
    // set it to null for a plain view.
    ObLayoutEditorLink* editor = nullptr;
};

// An editor window stand-in: Update gives the box what was "typed". While
// open it stands in slot.
class TBEEditor : public IObTextEditor {
public:
    // The slot is a reference to the fixture's mOpenEditor, so a test can reach the editor as soon
    // as the box has opened it. A second editor takes the slot over from the first.
    TBEEditor(ObTextBox& box, TBEEditor*& slot) : fBox(&box), fSlot(slot) { fSlot = this; }
    ~TBEEditor() override
    {
        // With two editors open the slot names the later one; closing the earlier must not clear
        // it.
        if (fSlot == this) fSlot = nullptr;
    }
    void ShowAndSelect() override { ++shown; }
    void Update() override
    {
        ++updates;
        // The length is passed explicitly, so an empty typed string empties the box.
        fBox->SetText(typed.data(), SInt32(typed.size()));
    }
    void Close() override
    {
        // The pointer is copied first because fBox is gone after delete this. The box is told
        // last: EditorClosing may remove and delete a box left without text, so nothing touches
        // the box or the editor afterwards.
        ObTextBox* box = fBox;
        delete this;
        box->EditorClosing();
    }
    // Starts empty, so an editor whose test types nothing acts as one that the user has emptied.
    std::string typed;
    int shown = 0;
    int updates = 0;

private:
    ObTextBox* fBox;
    TBEEditor*& fSlot;
};

class ObTextBoxEditingTest : public AppWindowsTest {
protected:
    void SetUp() override
    {
        AppWindowsTest::SetUp();
        mApp = std::make_unique<LApplication>();
        mTranslation.drawsForJobs = true;
        // The box asks the translation service for its editor and gets one from here. No one else
        // deletes it: TBEEditor::Close does so itself.
        mTranslation.openEditor = [this](ObTextBox& box) { return new TBEEditor(box, mOpenEditor); };
        // Install hands back the service that was there before; TearDown puts it back, so that no
        // pointer to mTranslation outlives the fixture.
        mOld = ObTextTranslationService::Install(&mTranslation);
        // Answers left over from an earlier test would otherwise be taken by the first dialog
        // here.
        StDialogHandler::ClearPreparedAnswers();
        StDialogHandler::SetRequireAnswers(true);
        mWindow = dynamic_cast<LWindow*>(
            UReanimator::ReadObjectsFromText("PPob 1\n'wind' title=\"Layout\" bounds=100,60,440,320 { }\n"));
        ASSERT_NE(mWindow, nullptr);
        mWindow->Show();
        mView = new TBELayoutView(PaneInfoAt('Layo', 10, 10, 320, 240, mWindow), SViewInfo{});
        mView->SetSuperCommander(mWindow);
        // From here on the view counts as a layout's, which editing and batch recording require.
        mView->editor = &mEditor;
    }
    void TearDown() override
    {
        // An answer still waiting means that a dialog the test expected did not appear or did not
        // ask often enough.
        EXPECT_EQ(StDialogHandler::CountPreparedAnswers(), 0);
        StDialogHandler::ClearPreparedAnswers();
        StDialogHandler::SetRequireAnswers(false);
        // The base class cleans up while the translation double and the application are still in
        // place; both are taken away only afterwards.
        AppWindowsTest::TearDown();
        ObTextTranslationService::Install(mOld);
        mApp.reset();
    }
    ObTextBox* AddBox(const char* text)
    {
        auto* box = new ObTextBox(mView);
        // The order is top, left, bottom, right, so the box is 120 wide and 40 high.
        box->SetBounds(Rect{20, 20, 60, 140});
        box->SetText(text, -1);
        // The view now owns the box and deletes it, which is why tests must not use the pointer
        // after the box has left.
        mView->AddDrawObject(box);
        return box;
    }
    // Looks the box up by number, so it can be asked about a box already deleted without touching
    // its memory.
    bool InView(UInt32 token) { return ObDraw::FindByDragToken(token) != nullptr; }

    std::unique_ptr<LApplication> mApp;
    TextTranslationDouble mTranslation;
    TBEEditor* mOpenEditor = nullptr;  // the open one
    IObTextTranslation* mOld = nullptr;
    TBELayoutEditor mEditor;
    LWindow* mWindow = nullptr;
    TBELayoutView* mView = nullptr;
};

// ---- editing ------------------------------------------------------------------------------------

TEST_F(ObTextBoxEditingTest, TheInformationCommandOpensOneEditorAndClosingItTakesTheTextBack)
{
    ObTextBox* box = AddBox("Count: <Statistic Count>");
    // For an editable box the information command opens the editor window and no dialog; no answer
    // is prepared for one.
    EXPECT_EQ(box->DoInfoDlog(4304), 1);
    ASSERT_NE(mOpenEditor, nullptr);
    EXPECT_EQ(box->GetEditor(), mOpenEditor);
    EXPECT_EQ(mTranslation.openedFor, mEditor.workspace);
    // A second request brings the same window to front.
    EXPECT_EQ(box->DoInfoDlog(4304), 1);
    EXPECT_EQ(mTranslation.opened.size(), 1u);
    // One showing comes from opening, the other from the second request, while the count of opened
    // editors stays at 1.
    EXPECT_EQ(mOpenEditor->shown, 2);

    mOpenEditor->typed = "Mean: <Statistic Mean>";
    // Stopping takes the typed text into the box, closes the editor and then records the batch
    // sample.
    box->StopEditing();
    EXPECT_EQ(mOpenEditor, nullptr);
    EXPECT_EQ(box->GetEditor(), nullptr);
    // The batch sample is recorded in the commands of a box that stays.
    ASSERT_EQ(mTranslation.rewrites.size(), 1u);
    EXPECT_EQ(mTranslation.rewrites[0], IObTextTranslation::kRecordBatchSample);
    EXPECT_EQ(mTranslation.lastWorkspace, mEditor.workspace);
    // The double marks a rewrite by a prefix. That it stands before the new text shows that the
    // typed text was taken over before the recording.
    EXPECT_EQ(Str(box->GetText()), "batch:Mean: <Statistic Mean>");
    EXPECT_TRUE(mView->Objects().ExistsInList(box));
    // Stopping again does nothing.
    box->StopEditing();
    EXPECT_EQ(mTranslation.rewrites.size(), 1u);
}

TEST_F(ObTextBoxEditingTest, ABoxLeftEmptyWhenItsEditorClosesLeavesTheLayout)
{
    struct Case {
        const char* what;
        const char* typed;
        bool stays;
    } cases[] = {{"emptied", "", false}, {"kept", "x", true}};
    for (const Case& c : cases) {
        ObTextBox* box = AddBox("was here");
        // The token is read now because in the "emptied" case the box no longer exists once
        // editing stops.
        const UInt32 token = box->GetDragToken();
        box->StartEditing(true);
        ASSERT_NE(mOpenEditor, nullptr) << c.what;
        mOpenEditor->typed = c.typed;
        box->StopEditing();
        EXPECT_EQ(InView(token), c.stays) << c.what;
        EXPECT_EQ(mView->Objects().Count(), c.stays ? 1 : 0) << c.what;
        // Removes the box of the "kept" case, so that the counts of every case start from an empty
        // view.
        mView->DeleteAllDrawObjects();
    }
}

TEST_F(ObTextBoxEditingTest, EveryMagnificationChangeStopsEditing)
{
    ObTextBox* box = AddBox("abc");
    // Sets a known starting value, so that the step to 2 below is a real change.
    mView->SetMagnification(1.0f);
    box->StartEditing(false);
    mOpenEditor->typed = "abcd";
    mView->SetMagnification(2.0f);
    EXPECT_EQ(box->GetEditor(), nullptr);
    // The new text and the prefix show that the zoom ended editing by the full path, as
    // StopEditing does, and did not just drop the window.
    EXPECT_EQ(Str(box->GetText()), "batch:abcd");
}

TEST_F(ObTextBoxEditingTest, AZoomReachesEveryEditedBoxWhenAnEmptiedOneLeaves)
{
    ObTextBox* back = AddBox("back");
    ObTextBox* front = AddBox("front");
    back->StartEditing(false);
    // This editor replaces the first in mOpenEditor, but both stay open. Neither is given any
    // typed text, so closing them empties both boxes.
    front->StartEditing(false);
    // Both editors were emptied: the front box leaves the view while the
    // view tells its objects of the zoom, and the one behind must still hear.
    mView->SetMagnification(2.0f);
    // A count of 1 would mean that the box behind was skipped when the front one was taken out of
    // the list during the round. Both pointers are dangling from here on.
    EXPECT_EQ(mView->Objects().Count(), 0);
}

TEST_F(ObTextBoxEditingTest, ABoxDeletedWhileEditedClosesItsEditorWithoutDeletingItselfAgain)
{
    ObTextBox* box = AddBox("abc");
    box->StartEditing(false);
    ASSERT_NE(mOpenEditor, nullptr);
    // Empty text would normally make the closing box leave the view and be deleted; here it is
    // being deleted already, and a second delete must not follow.
    mOpenEditor->typed = "";
    mView->DeleteDrawObject(box);
    EXPECT_EQ(mOpenEditor, nullptr);
    // A box that is going away gets no batch sample recorded.
    EXPECT_TRUE(mTranslation.rewrites.empty());
}

TEST_F(ObTextBoxEditingTest, OutsideALayoutEditingAndRecordingTheBatchAreFailedChecks)
{
    mView->editor = nullptr;
    ObTextBox* box = AddBox("abc");
    struct Case {
        const char* what;
        std::function<void()> run;
    } cases[] = {
        {"editing", [box] { box->StartEditing(false); }},
        {"the batch sample", [box] { box->RecordBatchSampleID(); }},
    };
    for (const Case& c : cases) {
        FailedCheckRecorder recorder;
        {
            // The recorder takes the reporter's place only inside this block; the earlier reporter
            // is back before the results are checked.
            ScopedService<FailedCheckReporter> swap(&recorder);
            try {
                c.run();
                // Reached only if the call returns, since a failed check has to throw.
                ADD_FAILURE() << c.what << " went on";
            } catch (const LException& e) {
                EXPECT_EQ(e.GetErrorCode(), kAssertionFailedException) << c.what;
            }
        }
        ASSERT_EQ(recorder.texts.size(), 1u) << c.what;
        // The report carries the text of the check and the name of the source it stands in.
        EXPECT_EQ(recorder.texts[0], "editor");
        EXPECT_EQ(recorder.files[0], "ObTextBox");
    }
    EXPECT_TRUE(mTranslation.opened.empty());
    EXPECT_EQ(Str(box->GetText()), "abc");
    // A box without text has no batch to record, in any view.
    ObTextBox empty(mView);
    // The view still has no editor, so this passes only because the box looks at its text before
    // it asks for the layout. Having nothing to record counts as success.
    EXPECT_TRUE(empty.RecordBatchSampleID());
    // Boxes that may not be edited open no editor at all.
    box->SetEditable(false);
    // Being editable is also tested before the layout: otherwise this call would throw, as
    // StartEditing did above.
    box->StartEditing(false);
    EXPECT_TRUE(mTranslation.opened.empty());
}

// ---- the information dialog of a box that cannot be edited ----------------------------------

TEST_F(ObTextBoxEditingTest, ABoxThatCannotBeEditedShowsTheTextBoxInformationDialog)
{
    ObTextBox* box = AddBox("fixed");
    box->SetEditable(false);
    const RGBColor red{0xFFFF, 0, 0};
    // Answers are used in the order prepared. This one inspects the dialog and returns
    // msg_Nothing, which leaves it open; the next one closes it with Okay.
    StDialogHandler::PrepareAnswer([&](LWindow& d) {
        EXPECT_EQ(d.GetTitleUTF8(), "Text Box Information");
        LPane* style = d.FindPaneByID('TSty');
        EXPECT_NE(style, nullptr);
        // Checked by hand because the ASSERT macros return without a value and cannot be used in a
        // lambda that returns a message.
        if (style != nullptr) {
            EXPECT_TRUE(style->IsEnabled());
        }
        LPane* size = d.FindPaneByID('ObF1');
        EXPECT_NE(size, nullptr);
        if (size != nullptr) {
            EXPECT_TRUE(size->IsEnabled());
        }
        EXPECT_EQ(d.FindPaneByID('Arro'), nullptr);
        // If the palette were missing the colour would stay unset, and the check of the fill
        // colour after the dialog would fail.
        if (auto* fill = dynamic_cast<SPopUpColorPalette*>(d.FindPaneByID('FPop'))) fill->SetColor(red);
        EXPECT_TRUE(d.WriteImagePNG((ScreenshotDir() / "text-box-information-dialog.png").string().c_str()));
        return msg_Nothing;
    });
    StDialogHandler::PrepareAnswer('Okay');
    EXPECT_EQ(box->DoInfoDlog(4304), 1);
    EXPECT_EQ(box->GetFillColor().red, 0xFFFF);
    // Green is checked too, since a white fill also has its red part at 0xFFFF.
    EXPECT_EQ(box->GetFillColor().green, 0);
    EXPECT_TRUE(mTranslation.opened.empty());
}

TEST_F(ObTextBoxEditingTest, TheTextStylePaneStaysOffUntilTheBoxTurnsItOn)
{
    // The layout alone: the frame starts disabled, its controls with it.
    std::unique_ptr<LWindow> window(LWindow::CreateWindow(4319, nullptr));
    ASSERT_NE(window, nullptr);
    LPane* style = window->FindPaneByID('TSty');
    ASSERT_NE(style, nullptr);
    EXPECT_FALSE(style->IsEnabled());
    EXPECT_FALSE(window->FindPaneByID('ObF0')->IsEnabled());
    // This box is on the stack and is not added to the view, which would otherwise delete it as
    // well.
    ObTextBox box(mView);
    box.EnableInfoPanes(window.get());
    EXPECT_TRUE(style->IsEnabled());
    EXPECT_TRUE(window->FindPaneByID('ObF0')->IsEnabled());
    // Layouts without the pane are left alone.
    box.EnableInfoPanes(nullptr);
}

// ---- dependencies ------------------------------------------------------------------------------

TEST_F(ObTextBoxEditingTest, TheBoxFollowsTheNodesItsTranslationDependsOn)
{
    LBroadcaster node, other;
    // The double reports these broadcasters as the nodes the text depends on, so the box learns of
    // them at its next translation.
    mTranslation.nodes = {&node};
    ObTextBox* box = AddBox("<Statistic Count>");
    mView->Draw();  // translates and collects the dependencies
    EXPECT_EQ(box->ValidityState(), kObContentReady);
    EXPECT_TRUE(box->DependsOn(TextTranslationDouble::NodeOf(&node)));
    EXPECT_TRUE(node.HasListener(box));

    // Only a node the box depends on invalidates it.
    EXPECT_FALSE(box->InvalidateText(TextTranslationDouble::NodeOf(&other)));
    EXPECT_EQ(box->ValidityState(), kObContentReady);
    EXPECT_TRUE(box->InvalidateText(TextTranslationDouble::NodeOf(&node)));
    EXPECT_EQ(box->ValidityState(), kObContentNeeded);
    // Invalidating also drops the translated text, not just the state.
    EXPECT_EQ(box->GetDisplayText().Length(), 0);
    // Purged: the box listens again after its next translation.
    EXPECT_FALSE(node.HasListener(box));
    mView->Draw();
    EXPECT_TRUE(node.HasListener(box));

    struct Case {
        const char* what;
        MessageT message;
        // True while the box's own task runs: a change it causes itself must not invalidate the
        // text again.
        bool executing;
        bool invalidates;
    } cases[] = {
        {"data changed", 9001, false, true},
        {"renamed", 9008, false, true},
        {"data changed by the box's own task", 9001, true, false},
        {"another message", 9002, false, false},
    };
    for (const Case& c : cases) {
        // Brings the box back to ready and listening, so that a case that invalidates does not
        // carry over into the next.
        mView->Draw();
        ASSERT_EQ(box->ValidityState(), kObContentReady) << c.what;
        mTranslation.executing = c.executing;
        node.BroadcastMessage(c.message, &node);
        // Reset straight after the broadcast, so that the drawing of the next case does not run
        // with the flag set.
        mTranslation.executing = false;
        EXPECT_EQ(box->ValidityState() == kObContentNeeded, c.invalidates) << c.what;
    }
}

TEST_F(ObTextBoxEditingTest, ANodeThatGoesIsForgottenAndABoxThatGoesStopsListening)
{
    // Held by a pointer so that it can be destroyed in the middle of the test, while the box still
    // listens.
    auto node = std::make_unique<LBroadcaster>();
    LBroadcaster kept;
    mTranslation.nodes = {node.get(), &kept};
    ObTextBox* box = AddBox("<Statistic Count>");
    mView->Draw();
    // Taken while the node exists; after the reset the value is only compared and not followed.
    FAnalysisNode* gone = TextTranslationDouble::NodeOf(node.get());
    ASSERT_TRUE(box->DependsOn(gone));
    node.reset();  // tells its listeners (202)
    EXPECT_EQ(box->ValidityState(), kObContentNeeded);
    EXPECT_FALSE(box->DependsOn(gone));

    // The double must stop naming the destroyed node before the next drawing asks it for
    // dependencies.
    mTranslation.nodes = {&kept};
    mView->Draw();
    ASSERT_TRUE(kept.HasListener(box));
    mView->DeleteDrawObject(box);
    // An entry left here would make the broadcaster call a deleted box at its next message.
    EXPECT_EQ(kept.CountListeners(), 0);
}

// ---- samples ----------------------------------------------------------------------------------------

TEST_F(ObTextBoxEditingTest, SampleReferencesAreRewrittenThroughTheTranslator)
{
    // These two are mere addresses, there to be compared with what the translator was given.
    SampleIDTArray* oldIDs = reinterpret_cast<SampleIDTArray*>(0x10);
    SampleIDTArray* newIDs = reinterpret_cast<SampleIDTArray*>(0x20);
    ObTextBox* box = AddBox("<Keyword $FIL>");
    EXPECT_FALSE(box->ReplaceSample());  // the box stays
    EXPECT_EQ(Str(box->GetText()), "replaced:<Keyword $FIL>");
    box->RemapSampleIDs(*oldIDs, *newIDs);
    EXPECT_EQ(Str(box->GetText()), "remapped:replaced:<Keyword $FIL>");
    EXPECT_EQ(mTranslation.lastIDs.first, oldIDs);
    EXPECT_EQ(mTranslation.lastIDs.second, newIDs);
    mTranslation.rewriteAll = false;
    // The false result reports that not everything could be rewritten, but the text that came back
    // is still taken over, as the next check shows.
    EXPECT_FALSE(box->RecordBatchSampleID());
    // The prefixes pile up in the order of the calls, the latest in front, so each rewrite worked
    // on the result of the one before.
    EXPECT_EQ(Str(box->GetText()), "batch:remapped:replaced:<Keyword $FIL>");
    // A rewrite is a new text: translated again at the next drawing.
    EXPECT_EQ(box->ValidityState(), kObContentNeeded);

    // Without text nothing is asked.
    const size_t asked = mTranslation.rewrites.size();
    ObTextBox* empty = AddBox("");
    empty->RemapSampleIDs(*oldIDs, *newIDs);
    // Cleared so that the null below proves the empty box did not ask; the same call on the box
    // with text then fills it again.
    mTranslation.lastIDs = {nullptr, nullptr};
    empty->AddReferencedSamples(*oldIDs);
    EXPECT_EQ(mTranslation.rewrites.size(), asked);
    EXPECT_EQ(mTranslation.lastIDs.first, nullptr);
    box->AddReferencedSamples(*oldIDs);
    EXPECT_EQ(mTranslation.lastIDs.first, oldIDs);
}

// ---- pictures for batch jobs -------------------------------------------------------------------

TEST_F(ObTextBoxEditingTest, AJobGetsAPlaceholderThatItsTasksReplace)
{
    MultiTaskProcessor* job = reinterpret_cast<MultiTaskProcessor*>(0x40);
    struct Case {
        const char* what;
        const char* text;
        MultiTaskProcessor* job;
        bool drawsForJobs;
        const char* title;
    } cases[] = {
        {"drawn by the job", "abc", job, true, "Drawing textbox"},
        {"the job cannot draw", "abc", job, false, "DrawTextBox"},
        {"no job", "abc", nullptr, true, "DrawTextBox"},
        {"an empty text", "", job, true, "DrawTextBox"},
    };
    for (const Case& c : cases) {
        // Reset for each case, since the check at the end asks whether this case's job reached the
        // translator.
        mTranslation.jobList = nullptr;
        mTranslation.drawsForJobs = c.drawsForJobs;
        ObTextBox box(mView);
        box.SetBounds(Rect{0, 0, 40, 100});
        box.SetText(c.text, -1);
        Rect frame{};
        // The caller owns the returned list, and the frame is filled in by the call.
        std::unique_ptr<PicList> list(box.MakePicture(frame, c.job, false));
        ASSERT_NE(list, nullptr) << c.what;
        EXPECT_EQ(list->GetCount(), 1u) << c.what;
        // Items count from 1.
        auto* first = dynamic_cast<Pic*>(list->GetItem(1));
        ASSERT_NE(first, nullptr) << c.what;
        SString title;
        first->GetTitle(title);
        EXPECT_EQ(std::string(title.Data(), size_t(title.Length())), c.title) << c.what;
        // A job is offered to the translator whenever there is one and the text is not empty, even
        // if it is then declined: "the job cannot draw" sets jobList but still gets the title
        // "DrawTextBox". Without a job or without text the translator is not asked.
        EXPECT_EQ(mTranslation.jobList != nullptr, c.job != nullptr && *c.text != 0) << c.what;
    }
}

}  // namespace

namespace {

TEST_F(ObTextBoxEditingTest, ADragOverTheBoxHilitesTheBoxAlone)
{
    ObTextBox* box = AddBox("abc");
    LDropArea* area = box->GetDropArea();
    ASSERT_NE(area, nullptr);
    // NewDrag fills this in; the drag must stay alive until the hilite has been taken off again,
    // and is disposed of last.
    DragRef drag = nullptr;
    NewDrag(&drag);
    area->HiliteDropArea(drag);
    EXPECT_TRUE(area->IsHilited());
    area->UnhiliteDropArea(drag);
    EXPECT_FALSE(area->IsHilited());
    DisposeDrag(drag);
}

}  // namespace

namespace {

TEST_F(ObTextBoxEditingTest, ABoxJustMadeIsEditedAtOnceInALayoutAndSizedWhenNextDrawn)
{
    struct Case {
        const char* what;
        bool justMade;  // the view's creation path, or the information command
        bool shrinks;
    } cases[] = {{"just made", true, true}, {"information command", false, false}};
    for (const Case& c : cases) {
        ObTextBox* box = AddBox("x");
        // The width is read after this call, so the comparison below sees only what editing and
        // drawing change.
        box->ChangeSizeToText(0);
        const SInt16 wide = box->GetBounds().right - box->GetBounds().left;
        if (c.justMade)
            box->StartEditing();
        else
            box->DoInfoDlog(4304);
        ASSERT_NE(mOpenEditor, nullptr) << c.what;
        // Both cases type the same text and get the same batch prefix, so a difference in width
        // can only come from how editing was started.
        mOpenEditor->typed = "x";
        box->StopEditing();
        // The width is read only after drawing, because the box takes its new size then and not
        // when the editor closes.
        mView->Draw();
        mView->Draw();
        const SInt16 now = box->GetBounds().right - box->GetBounds().left;
        // Compares two truth values: the box just made must get narrower than before, while the
        // other must not.
        EXPECT_EQ(now < wide, c.shrinks) << c.what << " " << now;
        mView->DeleteAllDrawObjects();
    }

    // Outside a layout a box just made is left alone, without a failed check.
    mView->editor = nullptr;
    ObTextBox* plain = AddBox("x");
    // Without an argument this is the creation path, which returns quietly outside a layout;
    // StartEditing(false) in the same place is a failed check.
    plain->StartEditing();
    EXPECT_EQ(plain->GetEditor(), nullptr);
    // One editor was opened in each of the two cases above, and none for the plain box.
    EXPECT_EQ(mTranslation.opened.size(), 2u);
}

}  // namespace
