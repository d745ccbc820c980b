// The QYML gate window on real files: a drawn polygon converted to vertex
// expressions only when the user agrees, expressions that name a statistic
// of the sample moving the gate to that sample's value (the same table,
// copied into a second sample's window, gives that sample's value), a new
// gate made by the first Apply, the table's edits and refusals, and the
// vertex commands that dropped gates insert. Skipped without the shared
// data. The window as <build>/screenshots/qyml-gate-window.png.
#include "Source/UI/GraphWindow/GatingLayerSupport/FQYMLGateDlog.h"

#include "Platform/Framework/UEventPump.h"
#include "Platform/PowerPlant/LEditField.h"
#include "Platform/PowerPlant/LMenuBar.h"
#include "SClass/PanesAndViews/SDragTask.h"
#include "Platform/PowerPlant/LWindow.h"
#include "Platform/PowerPlant/StDialogHandler.h"
#include "SClass/ObjectDrawing/ObPolygon.h"
#include "SClass/PanesAndViews/RowTableView.h"
#include "Source/Data/Gates/FPolygonGate.h"
#include "Source/UI/GraphWindow/GatingLayerSupport/GatePane.h"
#include "Source/UI/GraphWindow/GraphingPanes/GGraphWindow.h"
#include "Source/Analysis/QYML/UQYMLGateWindow.h"
#include "Source/Analysis/Workspace/Nodes/FPopulationNode.h"
#include "Source/Analysis/Workspace/Nodes/FSampleNode.h"
#include "Source/Analysis/Workspace/Nodes/FStatNode.h"
#include "Tests/Source/GraphWindow/GraphPaneTestSupport.h"
#include "Tests/Support/FrameworkWindowsTest.h"
#include "Tests/Support/DataServiceDoubles.h"
#include "Tests/Support/TestHelpers.h"

#include "Tests/Support/NodeDragSupport.h"

#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <vector>

namespace {

class QYMLGateDlogTest : public graphpanetest::GatePaneFixture<> {
public:
    void SetUp() override
    {
        graphpanetest::GatePaneFixture<>::SetUp();
        mOldGateWindow = QYMLGateWindow::Install(nullptr);
        InstallQYMLGateWindow();
        TheClipboardDouble().Reset();
    }
    void TearDown() override
    {
        graphpanetest::GatePaneFixture<>::TearDown();
        QYMLGateWindow::Install(mOldGateWindow);
    }

    // Data001 in a workspace, its graph of FSC-H against SSC-H plotted, a
    // four-cornered polygon "Blob" on it and the median of FSC-H under the
    // sample.
    bool Build()
    {
        if (!OpenSampleGraph("Data001.fcs", SString("FSC-H"), SString("SSC-H"))) return false;
        mShape = DrawBlob(mPane, "Blob");
        mBlob = mShape != nullptr ? mShape->GetGate()->GetPopulation() : nullptr;
        mMedian = AddMedian(mRoot);
        return mBlob != nullptr;
    }
    static ObPolygon* DrawBlob(GatePane* pane, const char* name)
    {
        std::vector<Point> corners = {Point{120, 20}, Point{110, 150}, Point{250, 170}, Point{245, 25}};
        for (Point& p : corners) pane->LocalToPortPoint(p);
        return dynamic_cast<ObPolygon*>(pane->CreateNewDrawObject(corners.data(), 4, 'Tpol', SString(name)));
    }
    FStatNode* AddMedian(FSampleNode* root)
    {
        auto* median = new FStatNode(SString(kQyntelStatisticStrings[kStat_Median]), root->GetIndent() + 1,
                                     kStat_Median, SString("FSC-H"), SString(), 0, mWorkspace.get());
        root->InsertChild(median, false);
        return median;
    }
    void Settle() { DrawUntilPlotted(8, 8); }

    // The window on a polygon, the conversion agreed to.
    FQYMLGateDlog* OpenConverted(GatePane* pane, ObPolygon* shape)
    {
        TheNotificationDouble().confirmAnswers.Push('Conf');
        return FQYMLGateDlog::CreateFQYMLDialog(pane, shape, nullptr);
    }
    // A cell edited as the user does: the editor placed, the text typed, done.
    static void EditCell(FQYMLGateDlog* dialog, SInt32 row, SInt32 column, const std::string& text)
    {
        EditRowTableView* table = dialog->GetTable();
        table->TargetCell(row, column);
        dialog->GetEditField()->SetText(text);
        table->FinishEditing();
    }
    static std::string Cell(FQYMLGateDlog* dialog, SInt32 row, SInt32 column)
    {
        const SString* cell = dialog->GetTable()->GetCell(row, column);
        return cell != nullptr ? Str(*cell) : std::string();
    }
    static bool Enabled(FQYMLGateDlog* dialog, PaneIDT id) { return dialog->FindPaneByID(id)->IsEnabled(); }
    static void SetCount(FQYMLGateDlog* dialog, SInt32 count)
    {
        auto* field = dynamic_cast<LEditField*>(dialog->FindPaneByID('Extr'));
        field->SetValue(count);
        dialog->ListenToMessage('Extr', field);
    }
    static double Stat(FStatNode* node)
    {
        node->RecalculateSelf(true);
        SString value;
        node->GetInfo(value);
        double v = 0;
        value.CopyTo(v);
        return v;
    }
    static std::string StatCommand(FStatNode* node)
    {
        SString command;
        node->GetQYMLStatText(SString(), SString(), command, false);
        return Str(command);
    }
    static std::string GateText(FPolygonGate* gate)
    {
        SString text;
        gate->GetReferentialQYML(text);
        return Str(text);
    }
    // A square around the median: X from median - 10 to median + 10.
    static void FillSquareAroundMedian(FQYMLGateDlog* dialog, const std::string& median)
    {
        const char* ys[] = {"100", "100", "600", "600"};
        const char* dx[] = {"-10", "+10", "+10", "-10"};
        for (SInt32 row = 0; row < 4; ++row) {
            EditCell(dialog, row, 1, "{{" + median + dx[row] + "}}");
            EditCell(dialog, row, 2, ys[row]);
        }
    }

    static FQYMLGateDlog* OpenDialog()
    {
        for (LWindow* w : LWindow::WindowList())
            if (auto* d = dynamic_cast<FQYMLGateDlog*>(w)) return d;
        return nullptr;
    }
    // The answer typed into the one-line question, then OK.
    static void AnswerQuestion(const char* typed)
    {
        StDialogHandler::PrepareAnswer([typed](LWindow& d) {
            auto* field = dynamic_cast<LEditField*>(d.FindPaneByID('Edit'));
            EXPECT_NE(field, nullptr) << "the question has no field";
            if (field != nullptr) field->SetText(typed);
            return MessageT('Okay');
        });
    }
    static void DropNode(DropSmartEditField* field, TwistListNode* node, FlavorType flavor)
    {
        DropNodeRecords(*field, {node}, flavor);
    }

    IQYMLGateWindow* mOldGateWindow = nullptr;
    ObPolygon* mShape = nullptr;
    FPopulationNode* mBlob = nullptr;
    FStatNode* mMedian = nullptr;
};

#define QYML_GATE_BUILD_OR_SKIP()                                                                    \
    do {                                                                                             \
        if (!Build()) QY_FAIL_OR_SKIP_MISSING("Tests/Data/fcs/Data001.fcs (missing or unreadable)"); \
    } while (0)

TEST_F(QYMLGateDlogTest, AFixedGateBecomesReferentialOnlyWhenTheUserAgrees)
{
    QYML_GATE_BUILD_OR_SKIP();
    auto* gate = dynamic_cast<FPolygonGate*>(mShape->GetGate());
    ASSERT_NE(gate, nullptr);

    // Cancel, with "remember" ticked: refused now, but asked again next time.
    TheNotificationDouble().confirmAnswers.Push('Canc');
    TheNotificationDouble().rememberAnswers.Push(true);
    EXPECT_EQ(FQYMLGateDlog::CreateFQYMLDialog(mPane, mShape, nullptr), nullptr);
    EXPECT_FALSE(gate->IsReferential());
    ASSERT_EQ(TheNotificationDouble().confirmations.size(), 1u);

    FQYMLGateDlog* dialog = OpenConverted(mPane, mShape);
    ASSERT_NE(dialog, nullptr);
    ASSERT_TRUE(gate->IsReferential());
    // One line per corner, in scale units.
    std::string expected;
    for (SInt32 i = 0; i < 4; ++i) {
        const FloatPoint p = mShape->GetScalePoint(i);
        SString line;
        if (i > 0) line.Append('\r');
        line.Append(double(p.x), 0);
        line.Append('\t');
        line.Append(double(p.y), 0);
        expected += Str(line);
    }
    EXPECT_EQ(GateText(gate), expected);
    EXPECT_EQ(dialog->GetKnownRows(), 4);
    EXPECT_EQ(Cell(dialog, 3, 0), "4");
    EXPECT_EQ(dialog->GetTitleUTF8(), "Blob: Manually Edit Gate");
    // Nothing changed yet: nothing to apply.
    EXPECT_FALSE(Enabled(dialog, 'Appl'));
    EXPECT_FALSE(Enabled(dialog, 'ApCl'));
    EXPECT_TRUE(dialog->WriteImagePNG((ScreenshotDir() / "qyml-gate-window.png").string().c_str()));

    // A second opening of a referential gate asks nothing.
    FQYMLGateDlog* again = FQYMLGateDlog::CreateFQYMLDialog(nullptr, mShape, mBlob);
    ASSERT_NE(again, nullptr);
    EXPECT_EQ(TheNotificationDouble().confirmations.size(), 2u);
}

// The same vertex text follows each sample's own median: the gate in
// Data001 and the gate in a second file, whose table was pasted from the
// first window, end on their samples' medians.
TEST_F(QYMLGateDlogTest, AppliedExpressionsPlaceTheGateOnEachSamplesOwnStatistic)
{
    QYML_GATE_BUILD_OR_SKIP();
    FQYMLGateDlog* dialog = OpenConverted(mPane, mShape);
    ASSERT_NE(dialog, nullptr);
    const std::string command = StatCommand(mMedian);
    ASSERT_FALSE(command.empty());
    FillSquareAroundMedian(dialog, command);
    EXPECT_TRUE(Enabled(dialog, 'Appl'));
    dialog->ListenToMessage('Appl', nullptr);
    Settle();
    auto* gate = dynamic_cast<FPolygonGate*>(mShape->GetGate());
    EXPECT_EQ(GateText(gate), Str(dialog->GetAppliedText()));
    EXPECT_FALSE(Enabled(dialog, 'Appl'));
    const double median = Stat(mMedian);
    ASSERT_GT(median, 0.0);
    EXPECT_NEAR(mShape->GetScalePoint(0).x, median - 10, 1.0);
    EXPECT_NEAR(mShape->GetScalePoint(1).x, median + 10, 1.0);
    EXPECT_NEAR(mShape->GetScalePoint(2).y, 600, 1.0);
    dialog->ListenToMessage('CCli', nullptr);

    // The second sample, its own blob and median.
    FSample* second = nullptr;
    FSSpec spec;
    const std::string path = graphpanetest::SharedFcsPath("3FITC_4PE_004.fcs");
    if (path.empty()) QY_FAIL_OR_SKIP_MISSING("data file 3FITC_4PE_004.fcs missing");
    FSPathMakeFSSpec(path, &spec);
    ASSERT_EQ(mWorkspace->AddFile(spec, second, nullptr), kAddFileSampleAdded);
    if (second->GetGateMgr() == nullptr) second->MakeGateMgr();
    ASSERT_EQ(second->Reload(true), 0);
    FSampleNode* root2 = second->GetNode();
    FStatNode* median2 = AddMedian(root2);
    root2->Open();
    auto* window2 = dynamic_cast<GGraphWindow*>(root2->GetWindow(1));
    ASSERT_NE(window2, nullptr);
    auto* pane2 = dynamic_cast<GatePane*>(window2->GetGraphPane());
    ASSERT_NE(pane2, nullptr);
    graphpanetest::ShowAxes(*pane2, SString("FSC-H"), SString("SSC-H"));
    pane2->InvalidateGraph();
    graphpanetest::DrawUntilPlotted(*window2, *pane2, 8, 8);
    ObPolygon* shape2 = DrawBlob(pane2, "Blob");
    ASSERT_NE(shape2, nullptr);
    FQYMLGateDlog* dialog2 = OpenConverted(pane2, shape2);
    ASSERT_NE(dialog2, nullptr);
    dialog2->ListenToMessage('PCli', nullptr);
    EXPECT_TRUE(TheNotificationDouble().notices.empty());
    dialog2->ListenToMessage('ApCl', nullptr);
    Settle();
    EXPECT_TRUE(dialog2->IsClosing());
    const double otherMedian = Stat(median2);
    ASSERT_GT(otherMedian, 0.0);
    ASSERT_GT(std::fabs(otherMedian - median), 20.0) << "the two files should differ";
    EXPECT_NEAR(shape2->GetScalePoint(0).x, otherMedian - 10, 1.0);
    EXPECT_NEAR(mShape->GetScalePoint(0).x, median - 10, 1.0);
}

TEST_F(QYMLGateDlogTest, TheFirstApplyOfANewGateMakesItOnThePane)
{
    QYML_GATE_BUILD_OR_SKIP();
    mPane->UnselectAll();
    mPane->SelectionChanged(true);
    // Through the Graph menu, as the user reaches it.
    LMenuBar bar(128);
    bar.AttachToWindow(mWindow);
    mWindow->Select();
    ASSERT_TRUE(LMenuBar::ShowWindowMenu(mWindow, 136, 0));
    ASSERT_TRUE(LMenuBar::TriggerWindowItem(mWindow, 'QYgt'));
    FQYMLGateDlog* dialog = OpenDialog();
    ASSERT_NE(dialog, nullptr);
    EXPECT_EQ(dialog->GetTitleUTF8(), "New QYML Gate: Manually Edit Gate");
    EXPECT_EQ(dialog->GetGate(), nullptr);
    // Raising the count adds rows of single blanks.
    SetCount(dialog, 5);
    EXPECT_EQ(dialog->GetKnownRows(), 5);
    EXPECT_EQ(Cell(dialog, 4, 1), " ");
    EXPECT_EQ(Cell(dialog, 4, 2), " ");
    EXPECT_EQ(Cell(dialog, 4, 0), "5");
    SetCount(dialog, 4);
    FillSquareAroundMedian(dialog, StatCommand(mMedian));

    AnswerName("Made");
    dialog->ListenToMessage('Appl', nullptr);
    Settle();
    ASSERT_NE(dialog->GetGate(), nullptr);
    FPopulationNode* made = ChildNamed(mRoot, "Made");
    ASSERT_NE(made, nullptr);
    EXPECT_EQ(dialog->GetPopulation(), made);
    EXPECT_EQ(dialog->GetTitleUTF8(), "Made: Manually Edit Gate");
    ObPolygon* polygon = dialog->GetGate()->GetPolygon();
    ASSERT_EQ(polygon->GetNVertices(), 4);
    EXPECT_NEAR(polygon->GetScalePoint(1).x, Stat(mMedian) + 10, 1.0);
    // The population going closes the window.
    made->Delete();
    EXPECT_TRUE(dialog->IsClosing());
}

// The graph window closed while a new gate was being written: Apply has no
// pane to make it on and makes nothing.
TEST_F(QYMLGateDlogTest, ANewGateIsNotMadeOnceItsGraphWindowClosed)
{
    QYML_GATE_BUILD_OR_SKIP();
    FQYMLGateDlog* dialog = FQYMLGateDlog::CreateFQYMLDialog(mPane, nullptr, nullptr);
    ASSERT_NE(dialog, nullptr);
    FillSquareAroundMedian(dialog, StatCommand(mMedian));
    const SInt32 children = ChildCount(mRoot);
    delete mWindow;
    mWindow = nullptr;
    mPane = nullptr;
    dialog->ListenToMessage('ApCl', nullptr);
    EXPECT_EQ(dialog->GetGate(), nullptr);
    EXPECT_TRUE(dialog->IsClosing());
    EXPECT_EQ(ChildCount(mRoot), children);
}

TEST_F(QYMLGateDlogTest, TheTableRefusesWhatWouldBreakTheGate)
{
    QYML_GATE_BUILD_OR_SKIP();
    FQYMLGateDlog* dialog = OpenConverted(mPane, mShape);
    ASSERT_NE(dialog, nullptr);
    const std::string before = GateText(dynamic_cast<FPolygonGate*>(mShape->GetGate()));

    // A pasted table of the wrong shape names both shapes and changes nothing.
    TheClipboardDouble().Put('TEXT', "1\t2\r3\t4\r5\t6", 11);
    dialog->ListenToMessage('PCli', nullptr);
    ASSERT_EQ(TheNotificationDouble().notices.size(), 1u);
    EXPECT_NE(TheNotificationDouble().notices[0].message.find(
                  "that has 4 rows and 2 columns.  Your clipping had 3 rows and 2 columns"),
              std::string::npos)
        << TheNotificationDouble().notices[0].message;
    EXPECT_FALSE(Enabled(dialog, 'Appl'));

    // Deleting and inserting work on the row being edited, renumbered.
    dialog->GetTable()->TargetCell(1, 1);
    EXPECT_TRUE(Enabled(dialog, 'DVrt'));
    dialog->ListenToMessage('DVrt', nullptr);
    EXPECT_EQ(dialog->GetKnownRows(), 3);
    EXPECT_EQ(Cell(dialog, 2, 0), "3");
    dialog->GetTable()->TargetCell(0, 1);
    // Three vertices are the least.
    EXPECT_FALSE(Enabled(dialog, 'DVrt'));
    dialog->ListenToMessage('IVrt', nullptr);
    EXPECT_EQ(dialog->GetKnownRows(), 4);
    EXPECT_EQ(Cell(dialog, 0, 1), " ");
    EXPECT_EQ(Cell(dialog, 3, 0), "4");

    // Fewer than three vertices are not applied.
    SetCount(dialog, 2);
    dialog->ListenToMessage('Appl', nullptr);
    ASSERT_EQ(TheNotificationDouble().notices.size(), 2u);
    EXPECT_EQ(TheNotificationDouble().notices[1].message, "Gates must have at least 3 vertices.");
    EXPECT_EQ(GateText(dynamic_cast<FPolygonGate*>(mShape->GetGate())), before);
}

TEST_F(QYMLGateDlogTest, ADroppedGateGivesAVertexCommandOnlyForAWholeVertexNumber)
{
    QYML_GATE_BUILD_OR_SKIP();
    struct Case {
        const char* answer;
        const char* expected;
    } cases[] = {
        {"2", "<Property /Blob:GateVertex_2_FSC-H>"},
        {" 4 ", "<Property /Blob:GateVertex_4_FSC-H>"},
        {"5", ""},
        {"0", ""},
        {"1.5", ""},
        {"-1", ""},
        {"2x", ""},
        {"", ""},
    };
    for (const Case& c : cases)
        EXPECT_EQ(Str(DropSmartEditField::VertexCommand(mBlob, SString(c.answer), SString("FSC-H"))), c.expected)
            << c.answer;
    // Colons of the path and the parameter are doubled, ">" too.
    ObPolygon* odd = DrawBlob(mPane, "a:b>c");
    ASSERT_NE(odd, nullptr);
    EXPECT_EQ(Str(DropSmartEditField::VertexCommand(odd->GetGate()->GetPopulation(), SString("1"), SString("P:1"))),
              "<Property /a::b>>c:GateVertex_1_P::1>");
}

// Drops into the cell being edited: a statistic gives its command, a gate
// the vertex asked for with the column's parameter, other nodes a notice.
TEST_F(QYMLGateDlogTest, DropsIntoTheEditedCellInsertTheirCommands)
{
    QYML_GATE_BUILD_OR_SKIP();
    FQYMLGateDlog* dialog = OpenConverted(mPane, mShape);
    ASSERT_NE(dialog, nullptr);
    dialog->GetTable()->TargetCell(0, 2);
    DropSmartEditField* field = dialog->GetEditField();
    EXPECT_EQ(Str(field->GetEditParmName()), "SSC-H");
    field->SetText("");
    DropNode(field, mMedian, 'Flv5');
    EXPECT_EQ(field->LEditField::GetText(), StatCommand(mMedian));
    EXPECT_TRUE(Enabled(dialog, 'Appl')) << "the edit in progress counts";

    field->SetText("");
    AnswerQuestion("3");
    DropNode(field, mBlob, 'Flv3');
    EXPECT_EQ(field->LEditField::GetText(), "<Property /Blob:GateVertex_3_SSC-H>");
    // An answer past the vertices inserts nothing.
    AnswerQuestion("5");
    DropNode(field, mBlob, 'Flv3');
    EXPECT_EQ(field->LEditField::GetText(), "<Property /Blob:GateVertex_3_SSC-H>");
    // The sample is neither.
    DropNode(field, mRoot, 'Flv2');
    ASSERT_EQ(TheNotificationDouble().notices.size(), 1u);
    EXPECT_EQ(TheNotificationDouble().notices[0].message,
              "You must drag a statistics node or a gate into the QYML definition.");
}

// On a histogram the gate is a range: two vertices, one vertical position
// kept in the first row, numbers from 0 to 1 only.
TEST_F(QYMLGateDlogTest, ARangeKeepsOneVerticalPositionBetweenZeroAndOne)
{
    if (!OpenSampleGraph("Data001.fcs", SString("FSC-H"), SString()))
        QY_FAIL_OR_SKIP_MISSING("data file Data001.fcs missing or unreadable");
    FQYMLGateDlog* dialog = FQYMLGateDlog::CreateFQYMLDialog(mPane, nullptr, nullptr);
    ASSERT_NE(dialog, nullptr);
    EXPECT_TRUE(dialog->IsRange());
    EXPECT_EQ(dialog->GetKnownRows(), 2);
    EXPECT_FALSE(dialog->FindPaneByID('Extr')->IsEnabled());
    RTVCell refused{1, 2};
    dialog->ListenToMessage(msg_ERTVAboutToEdit, &refused);
    EXPECT_EQ(refused.row, -1);
    RTVCell allowed{0, 2};
    dialog->ListenToMessage(msg_ERTVAboutToEdit, &allowed);
    EXPECT_EQ(allowed.row, 0);

    struct Case {
        const char* typed;
        const char* kept;
    } cases[] = {{"0.25", "0.25"}, {"1.5", "0.25"}, {"x", "0.25"}, {"1", "1"}, {"-0.1", "1"}};
    for (const Case& c : cases) {
        EditCell(dialog, 0, 2, c.typed);
        EXPECT_EQ(Cell(dialog, 0, 2), c.kept) << c.typed;
    }
    EXPECT_EQ(TheNotificationDouble().notices.size(), 3u);
    EditCell(dialog, 0, 1, "100");
    EditCell(dialog, 1, 1, "400");
    SString text;
    dialog->CreateRefQYML(text);
    EXPECT_EQ(Str(text), "100\t1\r400\t1");
    AnswerName("Span");
    dialog->ListenToMessage('ApCl', nullptr);
    Settle();
    ASSERT_NE(dialog->GetGate(), nullptr);
    EXPECT_EQ(dialog->GetGate()->GetPolygon()->GetType(), UInt32('Trng'));
    EXPECT_NE(ChildNamed(mRoot, "Span"), nullptr);
}

}  // namespace
