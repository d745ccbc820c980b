// The outline pane's rows: geometry, the text of the rows, selection
// queries and what a row draws (status marks, grid lines, icons).
#include "Platform/QuickDraw/QDOffscreen.h"
#include "Platform/QuickDraw/Quickdraw.h"
#include "SClass/FunctionLibraries/ColorConstants.h"
#include "Source/FCSAndRelated/FFCSHeader.h"
#include "Source/Sample/FSample.h"
#include "Source/Sample/FSampleMgr.h"
#include "Source/Tasks/TaskManager.h"
#include "Source/Workspace/FWorkspace.h"
#include "Source/Workspace/Nodes/FGraphNode.h"
#include "Source/Workspace/Nodes/FPopulationNode.h"
#include "Source/Workspace/Nodes/FSampleNode.h"
#include "Source/Workspace/Nodes/TwistListRootNode.h"
#include "Source/Workspace/TwistWidgets/FSampleTwistWidget.h"
#include "Source/Workspace/TwistWidgets/FSplitViewCMgr.h"
#include "Tests/Support/ServiceDoubles.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

// A sample whose status marks the test chooses.
class MarkedOutlineSample : public FSample {
public:
    using FSample::FSample;
    SInt32 GetCompensatorID() const override { return compensator; }
    bool DataLoaded() const override { return loaded; }
    SInt32 compensator = 0;
    bool loaded = false;
};

// A statistic row: an analysis node of the statistic kind.
class OutlineStatRow : public FAnalysisNode {
public:
    OutlineStatRow(const char* name, FWorkspace* workspace)
        : FAnalysisNode(nullptr, 1, kStatisticNode, SString(name), workspace)
    {
    }
};

class TwistWidgetTest : public ::testing::Test {
protected:
    void SetUp() override { InstallServiceDoubles(); }

    MarkedOutlineSample* NewSample(const char* name)
    {
        auto* s = new MarkedOutlineSample(&workspace);
        s->GetInfo().name.Assign(name);
        auto* header = new FFCSHeader;
        header->SetKeywordValue(SString("$FIL"), SString(name));
        header->SetKeywordValue(SString("$TOT"), SString("0"));
        s->SetFCSHeader(header);
        new FSampleNode(s, SString(name), &workspace);
        workspace.GetSampleMgr()->Add(s);
        return s;
    }
    static FAnalysisNode* Add(FAnalysisNode* parent, FAnalysisNode* node)
    {
        parent->InsertChild(node, false);
        parent->ShowSublist(true);
        return node;
    }
    FSampleTwistWidget* Pane() { return workspace.GetSampleWidget(); }
    void SetTextSize(SInt16 size)
    {
        workspace.WorkspacePreferences()->SetPreferenceSource(WS_TextTraits)->WS_TextTraits.size = size;
        Pane()->SetTextTraits();
    }
    SInt32 ImageHeight()
    {
        SDimension32 size;
        Pane()->GetImageSize(size);
        return size.height;
    }

    TaskManager manager;
    FWorkspace workspace;
};

TEST_F(TwistWidgetTest, RowHeightAndImageHeightFollowTheTextSizeAndTheRowCount)
{
    SetTextSize(12);
    EXPECT_EQ(Pane()->GetRowHeight(), 19);
    Pane()->AdjustImageSize();
    EXPECT_EQ(ImageHeight(), 6) << "no rows";
    for (int i = 0; i < 10; ++i) NewSample(("S" + std::to_string(i)).c_str());
    Pane()->AdjustImageSize();
    EXPECT_EQ(Pane()->CountRows(), 10);
    EXPECT_EQ(ImageHeight(), 196);
    // The scroll unit is one row.
    SPoint32 unit;
    Pane()->GetScrollUnit(unit);
    EXPECT_EQ(unit.v, 19);
}

TEST_F(TwistWidgetTest, PointsRowsAndRectanglesAgree)
{
    SetTextSize(12);
    const SInt16 h = Pane()->GetRowHeight();
    struct Case {
        SInt32 v;
        SInt32 row;
    } cases[] = {{2, 0}, {3, 0}, {3 + h - 1, 0}, {3 + h, 1}, {3 + 5 * h, 5}, {3 + 2000 * h, 2000}};
    for (const Case& c : cases) EXPECT_EQ(Pane()->ImagePointToRow(SPoint32{0, c.v}), c.row) << "v " << c.v;

    Rect r0, r1, button;
    Pane()->GetRowRect(0, r0);
    Pane()->GetRowRect(1, r1);
    EXPECT_EQ(r0.top, 1) << "row 0 starts one pixel lower";
    EXPECT_EQ(r0.bottom, 1 + h);
    EXPECT_EQ(r1.top, h);
    Pane()->GetButtonRect(1, button);
    EXPECT_EQ(button.left, 18);
    EXPECT_EQ(button.right, 33);
    EXPECT_EQ(button.top, r1.top + 1);
    EXPECT_EQ(button.bottom, r1.bottom - 1);
}

TEST_F(TwistWidgetTest, RowsFarDownAPaneKeepTheirPlaceAfterScrolling)
{
    // 18,000 rows of 17 pixels lie far beyond 16-bit coordinates.
    SetTextSize(10);
    const SInt32 row = 18000;
    Pane()->ResizeImageTo(600, (row + 50) * 17 + 6, false);
    Pane()->ScrollImageBy(0, row * 17, false);
    Rect r;
    Pane()->GetRowRect(row, r);
    Point local = {static_cast<SInt16>(r.top + 5), 100};
    EXPECT_EQ(Pane()->LocalPointToRow(local), row);
    EXPECT_EQ(r.bottom - r.top, 17);
    SInt32 first = 0, last = 0;
    Pane()->GetVisibleRows(first, last);
    EXPECT_EQ(first, (row * 17 - 3) / 17);
}

TEST_F(TwistWidgetTest, GraphsAndStatisticsAreIndentedHalfAStepLessThanPopulations)
{
    FSample* s = NewSample("A");
    FAnalysisNode* population = Add(s->GetNode(), new FPopulationNode(SString("Lymph")));
    FAnalysisNode* graph = Add(s->GetNode(), new FGraphNode(SString("G"), 1, kGraphNodeType, &workspace));
    FAnalysisNode* stat = Add(s->GetNode(), new OutlineStatRow("Count", &workspace));
    EXPECT_EQ(Pane()->IndentOf(population), 2 * 24);
    EXPECT_EQ(Pane()->IndentOf(graph), 2 * 24 - 12);
    EXPECT_EQ(Pane()->IndentOf(stat), 2 * 24 - 12);
    EXPECT_EQ(Pane()->IndentOf(s->GetNode()), 24);
}

TEST_F(TwistWidgetTest, RowsAsTextHaveTheHeaderAndIndentedCells)
{
    SString text;
    Pane()->GetRowsAsText(text);
    EXPECT_EQ(std::string(text.Data(), static_cast<size_t>(text.Length())), "Name\tStatistic\t#Cells\r") << "no rows: only the header";

    FSample* s = NewSample("A");
    FAnalysisNode* lymph = Add(s->GetNode(), new FPopulationNode(SString("Lymph")));
    Add(lymph, new FPopulationNode(SString("CD4")));
    s->GetNode()->ShowSublist(true);
    lymph->ShowSublist(false);
    Pane()->GetRowsAsText(text);
    const std::string rows(text.Data(), static_cast<size_t>(text.Length()));
    // The collapsed population hides CD4; the population (level 2) starts
    // with six spaces.
    EXPECT_NE(rows.find("\r   A\t"), std::string::npos) << rows;
    EXPECT_NE(rows.find("\r      Lymph\t"), std::string::npos) << rows;
    EXPECT_EQ(rows.find("CD4"), std::string::npos) << rows;
    EXPECT_EQ(rows.back(), '\r');
}

TEST_F(TwistWidgetTest, SelectionQueriesLookAtTheKindsSelected)
{
    FSample* s = NewSample("A");
    FAnalysisNode* population = Add(s->GetNode(), new FPopulationNode(SString("Lymph")));
    FAnalysisNode* graph = Add(s->GetNode(), new FGraphNode(SString("G"), 1, kGraphNodeType, &workspace));
    FAnalysisNode* stat = Add(s->GetNode(), new OutlineStatRow("Count", &workspace));
    struct Case {
        const char* what;
        std::vector<FAnalysisNode*> selected;
        bool any, population, multiple, gate, notStat, analysis;
    } cases[] = {
        {"nothing", {}, false, false, false, false, false, false},
        {"the sample", {s->GetNode()}, true, true, false, false, true, false},
        {"a population", {population}, true, true, false, true, true, true},
        {"sample and population", {s->GetNode(), population}, true, true, true, true, true, true},
        {"a graph", {graph}, true, false, false, false, true, false},
        {"a statistic", {stat}, true, false, false, false, false, true},
    };
    for (const Case& c : cases) {
        Pane()->GetListHead()->SelectNone();
        for (FAnalysisNode* n : c.selected) n->SetSelected(0);
        EXPECT_EQ(Pane()->AnySelected(), c.any) << c.what;
        EXPECT_EQ(Pane()->IsAnySelectedNodeAPopulation(), c.population) << c.what;
        EXPECT_EQ(Pane()->MultiplePopulationsSelected(), c.multiple) << c.what;
        EXPECT_EQ(Pane()->AnyGateSelected(), c.gate) << c.what;
        EXPECT_EQ(Pane()->AnySelectedIsNotStat(), c.notStat) << c.what;
        EXPECT_EQ(Pane()->AnyAnalysisSelected(), c.analysis) << c.what;
    }
}

// ---- drawing -----------------------------------------------------------------------------------

class TwistWidgetDrawingTest : public TwistWidgetTest {
protected:
    void SetUp() override
    {
        TwistWidgetTest::SetUp();
        Rect bounds = {0, 0, 200, 400};
        ASSERT_EQ(NewGWorld(&fWorld, 32, &bounds, nullptr, nullptr, 0), noErr);
        GetGWorld(&fSavedPort, &fSavedDevice);
        SetGWorld(fWorld, nullptr);
        EraseRect(&bounds);
    }
    void TearDown() override
    {
        SetGWorld(fSavedPort, fSavedDevice);
        DisposeGWorld(fWorld);
    }
    void DrawAll()
    {
        Rect bounds = {0, 0, 200, 400};
        EraseRect(&bounds);
        Pane()->ResizeImageTo(400, 0, false);
        Pane()->AdjustImageSize();
        Pane()->DrawRows(0, Pane()->CountRows() - 1);
    }
    static RGBColor Pixel(SInt16 h, SInt16 v)
    {
        RGBColor c{};
        GetCPixel(h, v, &c);
        return c;
    }
    static bool Near(const RGBColor& a, const RGBColor& b)
    {
        auto close = [](UInt16 x, UInt16 y) { return (x > y ? x - y : y - x) < 0x0400; };
        return close(a.red, b.red) && close(a.green, b.green) && close(a.blue, b.blue);
    }
    static bool IsWhite(const RGBColor& c) { return c.red > 0xF000 && c.green > 0xF000 && c.blue > 0xF000; }

    GWorldPtr fWorld = nullptr;
    CGrafPtr fSavedPort = nullptr;
    GDHandle fSavedDevice = nullptr;
};

TEST_F(TwistWidgetDrawingTest, SampleRowsShowCompensationDerivedAndLoadedMarks)
{
    MarkedOutlineSample* s = NewSample("A");
    Rect row;
    Pane()->GetRowRect(0, row);
    const SInt16 middle = static_cast<SInt16>(row.top + (row.bottom - row.top) / 2);
    struct Case {
        SInt32 compensator;
        bool loaded;
        bool printing;
        RGBColor bar;  // white: no bar
        bool mark;
    } cases[] = {
        {0, false, false, {65535, 65535, 65535}, false},
        {7, false, false, kHalfPurple, false},
        {6, false, false, kCyan, false},
        {-1, false, false, {46857, 33750, 42597}, false},
        {0, true, false, {65535, 65535, 65535}, true},
        {3, true, true, kRed, false},
    };
    for (const Case& c : cases) {
        s->compensator = c.compensator;
        s->loaded = c.loaded;
        Pane()->SetPrinting(c.printing);
        DrawAll();
        EXPECT_TRUE(Near(Pixel(static_cast<SInt16>(row.left + 2), middle), c.bar))
            << "compensator " << c.compensator;
        EXPECT_EQ(Near(Pixel(static_cast<SInt16>(row.left + 10), middle), kGreen), c.mark)
            << "loaded " << c.loaded << " printing " << c.printing;
    }
    Pane()->SetPrinting(false);
}

TEST_F(TwistWidgetDrawingTest, GridLinesFollowTheBorderAttributes)
{
    NewSample("A");
    Rect row;
    Pane()->GetRowRect(0, row);
    SVColumn name{};
    ASSERT_TRUE(workspace.GetCMgr()->GetColumn(1, name));
    const SInt16 lineV = static_cast<SInt16>(row.bottom - 1);
    const SInt16 probeH = static_cast<SInt16>(name.tabPosition + 5);
    const SInt16 lastRight = [&] {
        SVColumn last{};
        workspace.GetCMgr()->GetColumn(workspace.GetCMgr()->GetCount(), last);
        return static_cast<SInt16>(last.tabPosition + last.columnWidth);
    }();
    const RGBColor grid = {39000, 59535, 59535};
    struct Case {
        bool rows, columns;
    } cases[] = {{true, true}, {true, false}, {false, true}, {false, false}};
    for (const Case& c : cases) {
        Pane()->SetBorderAttributes(c.rows, c.columns);
        DrawAll();
        EXPECT_EQ(Near(Pixel(probeH, lineV), grid), c.rows) << c.rows << c.columns;
        EXPECT_EQ(Near(Pixel(lastRight, static_cast<SInt16>(row.top + 3)), grid), c.columns) << c.rows << c.columns;
    }
}

TEST_F(TwistWidgetDrawingTest, TrianglesAndIconsAreDrawnAndTheSelectionIsGrey)
{
    FSample* s = NewSample("A");
    Add(s->GetNode(), new FPopulationNode(SString("Lymph")));
    s->GetNode()->SetSelected(0);
    Pane()->SetBorderAttributes(false, false);
    DrawAll();
    Rect button, row;
    Pane()->GetButtonRect(0, button);
    Pane()->GetRowRect(0, row);
    // Something dark in the triangle's square.
    bool triangle = false;
    for (SInt16 x = 29; x < 45; ++x)
        for (SInt16 y = row.top; y < row.bottom; ++y)
            if (!IsWhite(Pixel(x, y))) triangle = true;
    EXPECT_TRUE(triangle);
    // The icon of the sample lies just left of its name; the pane is not on
    // duty, so the selected name is framed, not filled.
    SString name("A");
    Rect text, icon;
    Pane()->GetTextRect(s->GetNode(), 0, 1, name, 20, text);
    Pane()->GetIconRect(text, icon);
    EXPECT_EQ(icon.right, std::min(text.left, text.right) - 2);
    EXPECT_EQ(icon.right - icon.left, 16);
    bool iconDrawn = false;
    for (SInt16 x = icon.left; x < icon.right; ++x)
        if (!IsWhite(Pixel(x, static_cast<SInt16>(icon.top + 8)))) iconDrawn = true;
    EXPECT_TRUE(iconDrawn);
    EXPECT_FALSE(IsWhite(Pixel(static_cast<SInt16>(text.left - 1), static_cast<SInt16>(text.top + 5))));
}

}  // namespace
