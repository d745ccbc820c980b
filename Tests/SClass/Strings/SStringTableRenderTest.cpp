#include "Platform/QuickDraw/QDOffscreen.h"
#include "Platform/QuickDraw/Quickdraw.h"
#include "SClass/Strings/SStringTableByRow.h"
#include "SClass/Strings/SStringTableRender.h"
#include "SClass/Utilities/SPicGraphics.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

void FillRenderTable(SStringTableByRow& table, const std::vector<std::vector<std::string>>& rows)
{
    table.ExpandTo(static_cast<SInt32>(rows.size()));
    for (size_t r = 0; r < rows.size(); ++r)
        for (size_t c = 0; c < rows[r].size(); ++c)
            (*table[static_cast<SInt32>(r)])[static_cast<SInt32>(c)]->Assign(rows[r][c].c_str());
}

struct RenderTestWorld {
    RenderTestWorld()
    {
        QyEnsureGuiApplication();
        GetGWorld(&savedPort, &savedDevice);
        NewGWorld(&world, 32, &kBounds, nullptr, nullptr, 0);
        SetGWorld(world, nullptr);
    }
    ~RenderTestWorld()
    {
        SetGWorld(savedPort, savedDevice);
        DisposeGWorld(world);
    }
    static constexpr Rect kBounds{0, 0, 300, 400};
    GWorldPtr world = nullptr;
    CGrafPtr savedPort = nullptr;
    GDHandle savedDevice = nullptr;
};

RGBColor RenderPixel(short h, short v)
{
    RGBColor c;
    GetCPixel(h, v, &c);
    return c;
}

bool SameRenderColour(const RGBColor& a, const RGBColor& b)
{
    return a.red == b.red && a.green == b.green && a.blue == b.blue;
}

}  // namespace

TEST(SStringTableRenderTest, CellsSitBetweenBordersAndMarginsAndTheSizeAddsUp)
{
    RenderTestWorld world;
    SStringTableByRow table(3);
    FillRenderTable(table, {{"", "A", "BB"}, {"x", "1", "2"}, {"y", "3", "4444"}});
    SStringTableRender render(table);
    render.SetOuterBorder(2, RGBColor{0, 0, 0});
    render.SetInnerBorders(1, RGBColor{0x8000, 0x8000, 0x8000});
    render.SetRowBorder(0, 3, RGBColor{0, 0, 0xFFFF});
    render.SetMargins(3, 5, 3, 5);
    Rect size{};
    render.PrepareForRendering(&size);
    ASSERT_EQ(render.Rows(), 3);
    ASSERT_EQ(render.Columns(), 3);
    // Row 0 is followed by its own 3-pixel border, row 1 by the inner one.
    const Rect c00 = render.CellRect(0, 0), c10 = render.CellRect(1, 0), c20 = render.CellRect(2, 0);
    EXPECT_EQ(c00.top, 2);
    EXPECT_EQ(c00.left, 2);
    EXPECT_EQ(c10.top, c00.bottom + 3);
    EXPECT_EQ(c20.top, c10.bottom + 1);
    EXPECT_EQ(size.bottom, c20.bottom + 2);
    EXPECT_EQ(render.CellRect(0, 1).left, c00.right + 1);
    EXPECT_EQ(size.right, render.CellRect(0, 2).right + 2);
    // A column is as wide as its widest text plus the two side margins.
    table.SetTableTextTraits(TextTraitsRecord{});
    EXPECT_GT(render.CellRect(2, 2).right - render.CellRect(2, 2).left, render.CellRect(0, 1).right - render.CellRect(0, 1).left);
    EXPECT_EQ(c00.right - c00.left, 10 + std::max(SString("x").TextWidth(), SString("y").TextWidth()));
    // Outside the table nothing is asked for.
    EXPECT_EQ(render.CellRect(3, 0).right, 0);
}

TEST(SStringTableRenderTest, RenderPaintsBordersAndCellBackgrounds)
{
    RenderTestWorld world;
    SStringTableByRow table(2);
    FillRenderTable(table, {{"", ""}, {"", ""}});
    SStringTableRender render(table);
    const RGBColor black{0, 0, 0}, white{0xFFFF, 0xFFFF, 0xFFFF}, grey{0x8888, 0x8888, 0x8888},
        red{0xFFFF, 0, 0}, blue{0, 0, 0xFFFF};
    render.SetOuterBorder(2, black);
    render.SetBackground(white);
    render.SetInnerBorders(1, grey);
    render.SetColumnBorder(0, 2, blue);
    render.SetMargins(3, 5, 3, 5);
    render.SetCellBackground(1, 1, red);
    RGBColor got;
    ASSERT_TRUE(render.GetCellBackground(1, 1, got));
    EXPECT_FALSE(render.GetCellBackground(0, 1, got));
    render.PrepareForRendering(nullptr);
    sPicGraph.PaintRect(RenderTestWorld::kBounds, RGBColor{0, 0xFFFF, 0});
    render.Render(true);
    const Rect c11 = render.CellRect(1, 1), c00 = render.CellRect(0, 0), c01 = render.CellRect(0, 1);
    struct Probe {
        const char* what;
        short h, v;
        RGBColor expected;
    } probes[] = {
        {"outer frame", 0, 0, black},
        {"a cell's own background", short(c11.left + 2), short(c11.top + 2), red},
        {"the table background", short(c00.left + 2), short(c00.top + 2), white},
        {"the column's own border", short(c00.right), short(c00.top + 2), blue},
        {"the inner border under row 0", short(c01.left + 2), c01.bottom, grey},
    };
    for (const Probe& p : probes)
        EXPECT_TRUE(SameRenderColour(RenderPixel(p.h, p.v), p.expected)) << p.what;
    // Without the background only the lines are drawn.
    sPicGraph.PaintRect(RenderTestWorld::kBounds, RGBColor{0, 0xFFFF, 0});
    render.Render(false);
    EXPECT_TRUE(SameRenderColour(RenderPixel(short(c11.left + 2), short(c11.top + 2)), RGBColor{0, 0xFFFF, 0}));
}
