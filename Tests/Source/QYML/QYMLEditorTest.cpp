// The editor window of layout text boxes, driven with real clicks and keys
// offscreen, and text boxes translating, depending on nodes and rewriting
// samples through the text language.
#include "Source/UI/QYML/QYMLEditor.h"
#include "Source/UI/QYML/QYMLEditView.h"

#include "Platform/PowerPlant/LApplication.h"
#include "Platform/PowerPlant/LControl.h"
#include "Platform/PowerPlant/LEventDispatcher.h"
#include "Platform/PowerPlant/LTextEditView.h"
#include "Platform/QuickDraw/QDOffscreen.h"
#include "SClass/ObjectDrawing/ObTextBox.h"
#include "SClass/Utilities/UFailedCheck.h"
#include "Source/UI/LayoutEditor/FLayout/FLayoutEditor.h"
#include "Source/UI/LayoutEditor/FLayout/FLayoutView.h"
#include "Source/Analysis/QYML/QYML.h"
#include "Source/UI/QYML/QYMLTextBoxes.h"
#include "Source/Data/Parameters/StatisticTypes.h"
#include "Source/Analysis/Workspace/Nodes/FStatNode.h"
#include "Platform/PowerPlant/URegistrar.h"
#include "Platform/PowerPlant/UReanimator.h"
#include "SClass/PanesAndViews/SDragTask.h"
#include "SClass/MenuRelated/SPopupMenu.h"
#include "Source/Data/Parameters/SampleIDT.h"
#include "Tests/Support/DataServiceDoubles.h"
#include "Tests/Support/QtWindowsTest.h"
#include "Tests/Support/TestHelpers.h"
#include "Tests/Source/Workspace/Nodes/StatNodeTestSample.h"
#include "Tests/Source/Workspace/Nodes/MemorySample.h"
#include "Source/Analysis/Workspace/Nodes/FPopulationNode.h"

#include "Tests/Support/NodeDragSupport.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

namespace {

class QYMLEditorLayoutView : public FLayoutView {
public:
    using FLayoutView::FLayoutView;
    ~QYMLEditorLayoutView() override { DeleteAllDrawObjects(); }
};

class QYMLEditorTest : public AppWindowsTest {
protected:
    void SetUp() override
    {
        AppWindowsTest::SetUp();
        mApp = std::make_unique<LApplication>();
        mOld = ObTextTranslationService::Install(nullptr);
        InstallQYMLTextBoxes();
        mWindow = dynamic_cast<LWindow*>(
            UReanimator::ReadObjectsFromText("PPob 1\n'wind' title=\"Layout\" bounds=100,60,440,320 { }\n"));
        ASSERT_NE(mWindow, nullptr);
        mWindow->Show();
        mView = new QYMLEditorLayoutView(PaneInfoAt('Layo', 10, 10, 320, 240, mWindow), SViewInfo{});
        mView->SetSuperCommander(mWindow);
        mView->SetLayoutEditor(&mEditor);
    }
    void TearDown() override
    {
        AppWindowsTest::TearDown();
        ObTextTranslationService::Install(mOld);
        mApp.reset();
    }
    ObTextBox* AddBox(const char* text)
    {
        auto* box = new ObTextBox(mView);
        box->SetBounds(Rect{20, 20, 60, 140});
        box->SetText(text, -1);
        mView->AddDrawObject(box);
        return box;
    }
    QYMLEditor* Open(ObTextBox* box)
    {
        EXPECT_EQ(box->DoInfoDlog(4304), 1);
        auto* editor = dynamic_cast<QYMLEditor*>(box->GetEditor());
        EXPECT_NE(editor, nullptr);
        return editor;
    }
    static LTextEditView* Field(QYMLEditor* editor)
    {
        return dynamic_cast<LTextEditView*>(editor->FindPaneByID(QYMLEditor::kTextPane));
    }
    static void Type(QYMLEditor* editor, const std::string& keys)
    {
        for (char c : keys) {
            EXPECT_TRUE(InjectKeyPress(editor, UInt8(c), 0));
            EventPumpService::Get().Pump(kEventPassFull);
            while (LEventDispatcher::ProcessNextEvent(0)) {}
        }
    }
    // A real press on a button; its choice is carried out on the next pass.
    static void Click(QYMLEditor* editor, PaneIDT button)
    {
        ASSERT_TRUE(InjectWidgetClick(editor->FindPaneByID(button)));
        EventPumpService::Get().Pump(kEventPassFull);
        EventRecord e{};
        LPeriodical::DevoteTimeToRepeaters(e);
    }
    static bool IsOpen(QYMLEditor* editor)
    {
        const auto& windows = LWindow::WindowList();
        return std::find(windows.begin(), windows.end(), editor) != windows.end();
    }

    std::unique_ptr<LApplication> mApp;
    IObTextTranslation* mOld = nullptr;
    FLayoutEditor mEditor;
    LWindow* mWindow = nullptr;
    QYMLEditorLayoutView* mView = nullptr;
};

TEST_F(QYMLEditorTest, TheEditorShowsTheTextAndOKGivesTheTypedTextBack)
{
    ObTextBox* box = AddBox("Count: ");
    QYMLEditor* editor = Open(box);
    ASSERT_NE(editor, nullptr);
    EXPECT_TRUE(editor->IsVisible());
    EXPECT_EQ(editor->GetTextBox(), box);
    LTextEditView* field = Field(editor);
    ASSERT_NE(field, nullptr);
    EXPECT_EQ(field->GetText(), "Count: ");
    EXPECT_EQ(dynamic_cast<LControl*>(editor->FindPaneByID(QYMLEditor::kResizeBox))->GetValue(), 1);

    ASSERT_TRUE(LCommander::SwitchTarget(field));
    field->SetSelection(7, 7);
    Type(editor, "<Keyword $FIL>");
    EXPECT_EQ(field->GetText(), "Count: <Keyword $FIL>");
    // Nothing reaches the box before OK.
    EXPECT_EQ(Str(box->GetText()), "Count: ");
    EXPECT_TRUE(editor->WriteImagePNG((ScreenshotDir() / "text-box-editor.png").string().c_str()));

    dynamic_cast<LControl*>(editor->FindPaneByID(QYMLEditor::kResizeBox))->SetValue(0);
    Click(editor, 'Okay');
    EXPECT_FALSE(IsOpen(editor));
    EXPECT_EQ(box->GetEditor(), nullptr);
    // The box's commands now name the batch sample (none outside a group: 0).
    EXPECT_EQ(Str(box->GetText()), "Count: <Keyword 0.0.0:$FIL>");
    EXPECT_EQ(box->GetSizeToText(), 0);
}

TEST_F(QYMLEditorTest, CancelAndTheCloseBoxEndEditingTheirWays)
{
    struct Case {
        const char* what;
        bool cancel;
        const char* after;
    } cases[] = {{"cancel keeps the old text", true, "old"}, {"the close box takes the new", false, "new"}};
    for (const Case& c : cases) {
        ObTextBox* box = AddBox("old");
        QYMLEditor* editor = Open(box);
        ASSERT_NE(editor, nullptr) << c.what;
        Field(editor)->SetText("new");
        if (c.cancel)
            Click(editor, 'Cncl');
        else
            editor->AttemptClose();
        EXPECT_FALSE(IsOpen(editor)) << c.what;
        EXPECT_EQ(box->GetEditor(), nullptr) << c.what;
        EXPECT_EQ(Str(box->GetText()), c.after) << c.what;
        mView->DeleteAllDrawObjects();
    }
}

TEST_F(QYMLEditorTest, AnEmptiedBoxLeavesTheLayoutAndAZoomStopsEditing)
{
    ObTextBox* box = AddBox("going");
    const UInt32 token = box->GetDragToken();
    QYMLEditor* editor = Open(box);
    ASSERT_NE(editor, nullptr);
    Field(editor)->SetText("");
    Click(editor, 'Okay');
    EXPECT_FALSE(IsOpen(editor));
    EXPECT_EQ(ObDraw::FindByDragToken(token), nullptr);
    EXPECT_EQ(mView->Objects().Count(), 0);

    ObTextBox* kept = AddBox("kept");
    editor = Open(kept);
    ASSERT_NE(editor, nullptr);
    Field(editor)->SetText("zoomed");
    mView->SetMagnification(2.0f);
    EXPECT_FALSE(IsOpen(editor));
    EXPECT_EQ(kept->GetEditor(), nullptr);
    EXPECT_EQ(Str(kept->GetText()), "zoomed");
}

TEST_F(QYMLEditorTest, ABoxDeletedWhileEditedTakesItsEditorWithIt)
{
    ObTextBox* box = AddBox("abc");
    QYMLEditor* editor = Open(box);
    ASSERT_NE(editor, nullptr);
    mView->DeleteDrawObject(box);
    EXPECT_FALSE(IsOpen(editor));
}

// Positions inside a command move to its end going right, to its start
// going left; a command in the text's last five characters is no unit.
TEST(QYMLEditViewPositions, APositionInsideACommandMovesToItsNearerEndByDirection)
{
    const std::string text = "ab <Keyword $FIL> cd <Keyword $TOT> ef";
    struct Case {
        SInt32 pos;
        bool forward;
        SInt32 expected;
    } cases[] = {
        {1, true, 1},     // plain text
        {3, true, 3},     // before "<"
        {5, true, 17},    // inside, moving right: after ">"
        {5, false, 3},    // inside, moving left: before "<"
        {16, true, 17},   // just before ">"
        {17, false, 17},  // right after the command
        {25, true, 35},   // inside the second
        {25, false, 21},
    };
    for (const Case& c : cases) {
        SInt32 pos = c.pos;
        QYMLEditView::AdjustPosition(text, pos, c.forward);
        EXPECT_EQ(pos, c.expected) << c.pos << (c.forward ? " right" : " left");
    }
    // Too near the end to be taken as a command.
    const std::string tail = "xx<K a>";
    SInt32 pos = 4;
    QYMLEditView::AdjustPosition(tail, pos, true);
    EXPECT_EQ(pos, 4);
}

TEST_F(QYMLEditorTest, KeysAndEditCommandsNeverLeaveTheSelectionInsideACommand)
{
    ObTextBox* box = AddBox("a <Keyword $FIL> b");
    QYMLEditor* editor = Open(box);
    ASSERT_NE(editor, nullptr);
    QYMLEditView* view = editor->GetEditView();
    ASSERT_NE(view, nullptr);
    ASSERT_TRUE(LCommander::SwitchTarget(view));
    auto selection = [view]() {
        SInt32 s = 0, e = 0;
        view->GetSelection(s, e);
        return std::make_pair(s, e);
    };
    // Left from after the command: into it, so to its start.
    view->SetSelection(16, 16);
    view->StoreCurrentValues();
    Type(editor, std::string(1, char(0x1C)));
    EXPECT_EQ(selection(), std::make_pair(2, 2));
    // Right from its start: into it, so past its end.
    Type(editor, std::string(1, char(0x1D)));
    EXPECT_EQ(selection(), std::make_pair(16, 16));
    // A typed key inside a command is placed after it.
    view->SetSelection(4, 4);
    view->StoreCurrentValues();
    view->SetSelection(5, 5);
    view->AdjustSelectionRange();
    EXPECT_EQ(selection(), std::make_pair(16, 16));
    // A range whose ends fall inside grows to whole commands.
    view->SetSelection(2, 2);
    view->StoreCurrentValues();
    view->SetSelection(4, 10);
    view->AdjustSelectionRange();
    EXPECT_EQ(selection(), std::make_pair(16, 16));
    // Clear of a selection that ends inside the command removes it whole.
    view->SetSelection(0, 0);
    view->StoreCurrentValues();
    view->SetSelection(0, 16);
    view->ObeyCommand(cmd_Clear, nullptr);
    EXPECT_EQ(view->GetText(), " b");
    // With "Edit inside commands" ticked the insertion point may stay inside.
    view->SetText(std::string("a <Keyword $FIL> b"));
    auto* any = dynamic_cast<LControl*>(editor->FindPaneByID(QYMLEditor::kAnyEditBox));
    ASSERT_NE(any, nullptr);
    any->SetValue(1);
    editor->ListenToMessage(QYMLEditor::kAnyEditBox, nullptr);
    view->SetSelection(16, 16);
    view->StoreCurrentValues();
    Type(editor, std::string(1, char(0x1C)));
    EXPECT_EQ(selection(), std::make_pair(15, 15));
    EXPECT_TRUE(editor->WriteImagePNG((ScreenshotDir() / "qyml-text-editor.png").string().c_str()));
}

TEST_F(QYMLEditorTest, UpdateWritesTextAndAttributesBackAndKeepsTheWindow)
{
    ObTextBox* box = AddBox("old");
    QYMLEditor* editor = Open(box);
    ASSERT_NE(editor, nullptr);
    editor->GetEditView()->SetText(std::string("new <Keyword $FIL>"));
    dynamic_cast<LControl*>(editor->FindPaneByID('Rota'))->SetValue(2);
    dynamic_cast<LControl*>(editor->FindPaneByID('Wght'))->SetValue(4);
    dynamic_cast<LControl*>(editor->FindPaneByID(QYMLEditor::kResizeBox))->SetValue(0);
    editor->ListenToMessage('Upda', nullptr);
    EXPECT_TRUE(IsOpen(editor));
    EXPECT_EQ(box->GetEditor(), editor);
    EXPECT_EQ(Str(box->GetText()), "new <Keyword $FIL>");
    EXPECT_EQ(box->GetRotation(), ERotation(1));
    EXPECT_EQ(box->LineWidth(), 4);
    EXPECT_EQ(box->GetSizeToText(), 0);
    // Cancel afterwards keeps what Update gave.
    Click(editor, 'Cncl');
    EXPECT_FALSE(IsOpen(editor));
    EXPECT_EQ(Str(box->GetText()).substr(0, 4), "new ");
}

TEST_F(QYMLEditorTest, AKeywordChosenWithoutSamplesInsertsACommandWithoutIdentity)
{
    ObTextBox* box = AddBox("");
    QYMLEditor* editor = Open(box);
    ASSERT_NE(editor, nullptr);
    EXPECT_TRUE(editor->GetSampleIDs().empty());
    auto* menu = dynamic_cast<SPopupMenu*>(editor->FindPaneByID(QYMLEditor::kKeywordMenu));
    ASSERT_NE(menu, nullptr);
    menu->Append(SString("$FIL"));
    menu->SetValue(2);
    editor->ListenToMessage(QYMLEditor::kKeywordMenu, nullptr);
    // No sample: the command names none (an empty identity before ":").
    EXPECT_EQ(editor->GetEditedText(), "<Keyword :$FIL>");
    EXPECT_EQ(menu->GetValue(), 1);
}

TEST_F(QYMLEditorTest, AFailedCheckWhileTheWindowGoesEndsInsideIt)
{
    ObTextBox* box = AddBox("abc");
    QYMLEditor* editor = Open(box);
    ASSERT_NE(editor, nullptr);
    // The layout lost its editor: the batch sample cannot be recorded.
    mView->SetLayoutEditor(nullptr);
    FailedCheckRecorder recorder;
    ScopedService<FailedCheckReporter> checkSwap(&recorder);
    Click(editor, 'Cncl');
    EXPECT_FALSE(IsOpen(editor));
    EXPECT_EQ(box->GetEditor(), nullptr);
    EXPECT_EQ(recorder.texts, std::vector<std::string>{"editor"});
}

// ---- translation through the text language ----------------------------------------------------

// A view whose context gives every piece the fixture's sample.
class QYMLSampleView : public ObDrawView {
public:
    void FillTextPieceInfo(QYMLPieceInfo& piece, char*&) override { piece.sample = sample; }
    FSample* sample = nullptr;
};

class QYMLTextBoxNodesTest : public stattree::StatTree {
protected:
    void SetUp() override
    {
        stattree::StatTree::SetUp();
        mOld = ObTextTranslationService::Install(nullptr);
        InstallQYMLTextBoxes();
        view.sample = sample;
    }
    void TearDown() override
    {
        ObTextTranslationService::Install(mOld);
        stattree::StatTree::TearDown();
    }
    // Draws the box into a scratch world: translates it and collects its nodes.
    static void DrawBox(ObTextBox& box)
    {
        CGrafPtr savedPort = nullptr;
        GDHandle savedDevice = nullptr;
        GetGWorld(&savedPort, &savedDevice);
        GWorldPtr world = nullptr;
        const Rect r{0, 0, 200, 300};
        NewGWorld(&world, 32, &r, nullptr, nullptr, 0);
        SetGWorld(world, nullptr);
        box.Draw(nullptr, 1, 0, 0);
        SetGWorld(savedPort, savedDevice);
        DisposeGWorld(world);
    }

    IObTextTranslation* mOld = nullptr;
    QYMLSampleView view;
};

TEST_F(QYMLTextBoxNodesTest, AStatisticInTheTextMakesTheBoxFollowItsNode)
{
    FStatNode* median = Stat(a, kStat_Median, "FL1-H");
    SString command;
    median->GetLayoutText(command);
    ObTextBox box(&view);
    box.SetBounds(Rect{0, 0, 40, 200});
    box.SetText(command.Data(), command.Length());
    DrawBox(box);
    ASSERT_TRUE(box.DependsOn(median)) << std::string(command.Data(), size_t(command.Length()));
    EXPECT_FALSE(box.DependsOn(b));
    EXPECT_TRUE(median->HasListener(&box));

    // The layout editor's word about another node changes nothing.
    EXPECT_FALSE(box.InvalidateText(c));
    // The node's own message does.
    median->BroadcastMessage(kNodeDataInvalidatedMessage, median);
    EXPECT_EQ(box.ValidityState(), kObContentNeeded);
    EXPECT_FALSE(median->HasListener(&box));
}

// A node dropped on the editor's view inserts the statistic of each
// ancestor below the sample, of itself and of each descendant (statistics
// their own command); a node gone since the drag began is skipped.
TEST_F(QYMLTextBoxNodesTest, ADroppedPopulationInsertsItsLineageAndSubtree)
{
    URegistrar::RegisterFrameworkClasses();
    TRegistrar<QYMLEditView>::Register();
    std::unique_ptr<LWindow> window(dynamic_cast<LWindow*>(UReanimator::ReadObjectsFromText(
        "PPob 1\n'wind' bounds=100,60,400,300 { 'QYEd' id='Edit' frame=0,0,300,200 text=\"\" }\n")));
    ASSERT_NE(window, nullptr);
    auto* view = dynamic_cast<QYMLEditView*>(window->FindPaneByID('Edit'));
    ASSERT_NE(view, nullptr);
    FStatNode* median = Stat(b, kStat_Median, "FL1-H");
    auto command = [](FAnalysisNode* node, const char* statistic) {
        SString out;
        node->GetQYMLStatText(SString(statistic), SString(), out, false);
        return Str(out);
    };
    auto drop = [&](const std::vector<TwistListNode*>& nodes, FlavorType flavor) {
        DropNodeRecords(*view, nodes, flavor);
    };
    drop({b}, 'Flv3');
    const std::string parent = kQyntelStatisticStrings[kStat_FreqOfParent];
    EXPECT_EQ(view->GetText(), command(a, parent.c_str()) + command(b, parent.c_str()) + command(median, ""));

    view->SetText(std::string());
    // A statistic brings the populations above it as well.
    drop({median}, 'Flv5');
    EXPECT_EQ(view->GetText(), command(a, parent.c_str()) + command(b, parent.c_str()) + command(median, ""));

    // Another size of record, or a node that went, inserts nothing.
    view->SetText(std::string());
    DragRef drag = nullptr;
    NewDrag(&drag);
    char shortRecord[20] = {};
    AddDragItemFlavor(drag, 1, 'Flv3', shortRecord, sizeof shortRecord, 0);
    view->DoDragReceive(drag);
    DisposeDrag(drag);
    DragInfoRec record{};
    InitDragInfoRec(record);
    SetDragNode(record, c);
    c->Delete();
    NewDrag(&drag);
    AddDragItemFlavor(drag, 1, 'Flv3', &record, sizeof record, 0);
    view->DoDragReceive(drag);
    DisposeDrag(drag);
    EXPECT_EQ(view->GetText(), "");
}

TEST_F(QYMLTextBoxNodesTest, SampleReferencesOfTheTextAreRewritten)
{
    auto id = [](UInt32 batch, UInt32 sampleID) {
        SampleIDT s;
        s.reservedID = 0;
        s.batchID = batch;
        s.sampleID = sampleID;
        return s;
    };
    ObTextBox box(&view);
    box.SetText("x <Keyword 0.0.7:$FIL> y", -1);
    SampleIDTArray oldIDs, newIDs;
    oldIDs.InsertItem(0, id(0, 7));
    newIDs.InsertItem(0, id(3, 12));
    box.RemapSampleIDs(oldIDs, newIDs);
    EXPECT_EQ(Str(box.GetText()), "x <Keyword 0.3.12:$FIL> y");

    SampleIDTArray referenced;
    box.AddReferencedSamples(referenced);
    ASSERT_EQ(referenced.GetCount(), 1);
    EXPECT_EQ(referenced[0].sampleID, 12u);

    // Replacing names the sample the view gives each piece.
    sample->SetSampleID(0, 1, 4);
    EXPECT_FALSE(box.ReplaceSample());
    EXPECT_EQ(Str(box.GetText()), "x <Keyword 0.1.4:$FIL> y");
}

}  // namespace
