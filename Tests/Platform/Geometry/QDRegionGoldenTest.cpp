// Small shapes rendered as text ('#' inside, '.' outside) and compared with
// literal pictures: these pin the pixel rules written in QDRegion.h.
#include "Platform/Geometry/QDRegion.h"
#include "Tests/Support/TestHelpers.h"

#include <gtest/gtest.h>

#include <cmath>
#include <functional>
#include <string>
#include <vector>

namespace {

// Asks Contains for each pixel of the half-open window and ends every row with a newline. Windows
// wider than the shape also prove that the pixels around it are off.
std::string RegionPicture(const QDRegion& r, SInt32 left, SInt32 top, SInt32 right, SInt32 bottom)
{
    std::string s;
    for (SInt32 v = top; v < bottom; ++v) {
        for (SInt32 h = left; h < right; ++h) s += r.Contains(h, v) ? '#' : '.';
        s += '\n';
    }
    return s;
}

// Puts a newline after the last row as well, matching RegionPicture, so the two strings can be
// compared directly.
std::string Lines(std::initializer_list<const char*> rows)
{
    std::string s;
    for (const char* r : rows) {
        s += r;
        s += '\n';
    }
    return s;
}

// The outline of a turned ellipse as the drawing objects trace it: 61
// points of the polar form about the centre, the last equal to the first.
std::vector<Point> EllipseOutline(int ch, int cv, float minor, float major, float theta)
{
    std::vector<Point> pts;
    // The full axes are halved to sa and sb. minor must not exceed major, or the square root below
    // gets a negative argument and yields NaN.
    float sa = minor * 0.5f, sb = major * 0.5f;
    float e = static_cast<float>(std::sqrt(static_cast<double>(1.0f - (sa * sa) / (sb * sb))));
    // q is the squared ratio of the half axes, (sa / sb) squared, up to rounding.
    float e2 = e * e, q = 1.0f - e2;
    // Runs to 60 inclusive: step 60 is a full turn and brings the outline back to its start.
    for (int i = 0; i <= 60; ++i) {
        // The angle is narrowed to float here and the products are narrowed again below. Such
        // rounding can push a value across a whole number before it is truncated, so changing the
        // types may move an outline point and alter the pictures.
        float phi = static_cast<float>(i * 0.016666668f * 6.283185307);
        float psi = phi + theta;
        // Radius at phi from the major axis: at phi 0 the quotient is 1 and r is sb; at a quarter
        // turn it is q and r is sa. theta turns only the direction, not the radius.
        float r = static_cast<float>(std::sqrt(q / (1.0 - std::cos(phi) * e2 * std::cos(phi))) * sb);
        // The offset is truncated toward zero before the centre is added, so both sides shrink
        // toward the centre. With centre 12 and offset -9.5 this gives 3; truncating the sum 2.5
        // would give 2.
        pts.push_back(P(static_cast<short>(static_cast<int>(static_cast<float>(r * std::cos(psi))) + ch),
                        static_cast<short>(static_cast<int>(static_cast<float>(r * std::sin(psi))) + cv)));
    }
    return pts;
}

// Passes the points on as they are. Callers here repeat the first point at the end to close the
// outline.
QDRegion Recorded(const std::vector<Point>& pts)
{
    QDRegionRecorder rec;
    rec.AddPolyline(pts.data(), static_cast<SInt32>(pts.size()));
    return rec.Finish();
}

// One picture test. make is a callable, so the region is built inside the loop, where the trace
// already names the case.
struct Golden {
    const char* name;
    std::function<QDRegion()> make;
    // The window in left, top, right, bottom order, unlike a Rect. expected needs bottom - top
    // rows of right - left characters, or the comparison fails whatever the shape.
    SInt32 left, top, right, bottom;
    std::string expected;
};

}  // namespace

TEST(QDRegionGolden, ShapesMatchTheirPictures)
{
    // Coordinates name the lines between pixels, so the outline 1..5 fills pixels 1..4. A pixel
    // counts by its centre: in the isosceles triangle the edges at height 0.5 stand at 3.75 and
    // 4.25 with no centre between them, so row 0 is blank, while at height 1.5 they stand at 3.25
    // and 4.75 and take in columns 3 and 4.
    const std::vector<Golden> cases = {
        {"framed square recorded from four lines",
         [] { return Recorded({P(1, 1), P(5, 1), P(5, 5), P(1, 5), P(1, 1)}); }, 0, 0, 7, 7,
         Lines({".......", ".####..", ".####..", ".####..", ".####..", ".......", "......."})},
        // Hypotenuse h + v = 8: row v holds 0 <= h < 7 - v; the pixels it
        // cuts through are outside (their centres lie right of it).
        {"right triangle", [] { return QDRegion::FromPolygon(std::vector<Point>{P(0, 0), P(8, 0), P(0, 8)}.data(), 3); },
         0, 0, 10, 9,
         Lines({"#######...", "######....", "#####.....", "####......", "###.......", "##........",
                "#.........", "..........", ".........."})},
        {"isosceles triangle", [] { return QDRegion::FromPolygon(std::vector<Point>{P(4, 0), P(8, 8), P(0, 8)}.data(), 3); },
         0, 0, 10, 9,
         Lines({"..........", "...##.....", "...##.....", "..####....", "..####....", ".######...",
                ".######...", "########..", ".........."})},
        {"61-point ellipse", [] { return Recorded(EllipseOutline(12, 8, 12, 20, 0)); }, 0, 2, 25, 14,
         Lines({".........................", ".......#########.........", "....###############......",
                "....################.....", "...##################....", "..###################....",
                "..###################....", "...##################....", "....################.....",
                "....###############......", ".......#########.........", "........................."})},
        {"turned 61-point ellipse", [] { return Recorded(EllipseOutline(12, 10, 8, 22, 0.6f)); }, 0, 2, 25, 18,
         Lines({".........................", ".....#...................", "...#######...............",
                "...#########.............", "....#########............", "....##########...........",
                "....###########..........", ".....###########.........", ".......###########.......",
                "........###########......", "..........##########.....", "...........#########.....",
                "............#########....", "..............#######....", ".................##......",
                "........................."})},
        {"overlapping framed rectangles combine by exclusive or",
         [] {
             // The first rectangle covers rows 0..3 and columns 0..5, the second rows 2..5 and
             // columns 3..8. Their overlap, rows 2..3 and columns 3..5, is covered twice and drops
             // out.
             QDRegionRecorder rec;
             rec.AddRect(Rect{0, 0, 4, 6});
             rec.AddRect(Rect{2, 3, 6, 9});
             return rec.Finish();
         },
         0, 0, 10, 7,
         Lines({"######....", "######....", "###...###.", "###...###.", "...######.", "...######.", ".........."})},
        {"oval 8 x 6", [] { return QDRegion::FromOval(Rect{0, 0, 6, 8}); }, 0, 0, 8, 6,
         Lines({"..####..", ".######.", "########", "########", ".######.", "..####.."})},
        {"oval 5 x 5", [] { return QDRegion::FromOval(Rect{0, 0, 5, 5}); }, 0, 0, 5, 5,
         Lines({".###.", "#####", "#####", "#####", ".###."})},
        {"framed oval 16 x 12", [] { return QDRegion::FramedOval(Rect{0, 0, 12, 16}, 1, 1); }, 0, 0, 16, 12,
         Lines({".....######.....", "...##......##...", "..#..........#..", ".#............#.",
                "#..............#", "#..............#", "#..............#", "#..............#",
                ".#............#.", "..#..........#..", "...##......##...", ".....######....."})},
        {"quarter wedge from 12 to 3 o'clock", [] { return QDRegion::FromArc(Rect{0, 0, 10, 10}, 0, 90); }, 0, 0, 10, 6,
         Lines({".....##...", ".....####.", ".....####.", ".....#####", ".....#####", ".........."})},
        {"framed rectangle with a 2 x 1 pen", [] { return QDRegion::FramedRect(Rect{0, 0, 6, 8}, 2, 1); }, 0, 0, 8, 6,
         Lines({"########", "##....##", "##....##", "##....##", "##....##", "########"})},
        // Pen lines: the pen hangs below and to the right of each step.
        {"shallow line", [] { return QDRegion::FromPenLine(P(0, 0), P(5, 2), 1, 1); }, 0, 0, 8, 4,
         Lines({"##......", "..##....", "....##..", "........"})},
        {"steep line", [] { return QDRegion::FromPenLine(P(1, 0), P(3, 6), 1, 1); }, 0, 0, 5, 8,
         Lines({".#...", ".#...", "..#..", "..#..", "..#..", "...#.", "...#.", "....."})},
        {"shallow line with a 2 x 2 pen", [] { return QDRegion::FromPenLine(P(0, 0), P(5, 2), 2, 2); }, 0, 0, 9, 5,
         Lines({"###......", "#####....", "..#####..", "....###..", "........."})},
        {"line from a point to itself paints one pen", [] { return QDRegion::FromPenLine(P(1, 1), P(1, 1), 3, 2); },
         0, 0, 6, 4, Lines({"......", ".###..", ".###..", "......"})},
        {"oval grown by one pixel",
         [] { return QDRegion::FromOval(Rect{0, 0, 12, 16}).Inset(-1, -1); }, -2, -2, 18, 14,
         Lines({"....................", "......########......", "....############....", "...##############...",
                "..################..", ".##################.", ".##################.", ".##################.",
                ".##################.", ".##################.", ".##################.", "..################..",
                "...##############...", "....############....", "......########......", "...................."})},
    };
    for (const Golden& g : cases) {
        SCOPED_TRACE(g.name);
        // Comparing text rather than regions lets a failure print both pictures.
        EXPECT_EQ(RegionPicture(g.make(), g.left, g.top, g.right, g.bottom), g.expected);
    }
}

// A gate polygon reaching past the 0..255 channel plane: the region keeps
// its full extent (the gate code clamps the bounds it scans), and the
// pixels along both edges of the plane follow the same rule.
TEST(QDRegionGolden, OutlinePastThePlaneEdges)
{
    // The slanted side is h + v = 260, so row v holds -20 <= h < 259 - v. A pixel with h + v = 259
    // has its centre exactly on that side and is outside.
    const std::vector<Point> tri = {P(-20, -20), P(280, -20), P(-20, 280)};
    QDRegion g = Recorded({tri[0], tri[1], tri[2], tri[0]});
    EXPECT_EQ(g, QDRegion::FromPolygon(tri.data(), 3));
    // The top row, v = -20, reaches furthest right: 259 + 20 = 279 is its open limit. The same sum
    // gives the bottom.
    EXPECT_EQ(g.Bounds(), (Rect{-20, -20, 279, 279}));
    EXPECT_EQ(RegionPicture(g, 250, -3, 262, 4),
              Lines({"############", "###########.", "##########..", "#########...", "########....", "#######.....",
                     "######......"}));
    EXPECT_EQ(RegionPicture(g, -3, 250, 12, 262),
              Lines({"############...", "###########....", "##########.....", "#########......", "########.......",
                     "#######........", "######.........", "#####..........", "####...........", "###............",
                     "##.............", "#.............."}));
    EXPECT_TRUE(g.Contains(0, 255));
    // Row 3 ends before 256 and still holds column 255; row 4 ends before 255 and loses it.
    EXPECT_TRUE(g.Contains(255, 3));
    EXPECT_FALSE(g.Contains(255, 4));
}

TEST(QDRegionGolden, MappingDoublesEveryPixel)
{
    QDRegion tri = QDRegion::FromPolygon(std::vector<Point>{P(0, 0), P(4, 0), P(0, 4)}.data(), 3);
    EXPECT_EQ(RegionPicture(tri, 0, 0, 4, 4), Lines({"###.", "##..", "#...", "...."}));
    // Map scales the filled pixels, not the outline they came from: each becomes a 2 x 2 block and
    // the steps stay. Filling a triangle of twice the size would give rows of 7, 6, 5 pixels
    // instead of 6, 6, 4.
    EXPECT_EQ(RegionPicture(tri.Map(Rect{0, 0, 10, 10}, Rect{0, 0, 20, 20}), 0, 0, 8, 8),
              Lines({"######..", "######..", "####....", "####....", "##......", "##......", "........", "........"}));
}
