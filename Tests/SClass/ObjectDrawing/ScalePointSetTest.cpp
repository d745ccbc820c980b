/*
 * Checks a set of float vertices that can be read and written as scale values, unit fractions, raw
 * units or Mac pixels of a frame. A pixel or raw value becomes a scale value, and the scalers or a
 * pair of converters turn it back, so the tests write through one system and read through another.
 * A pending raw offset lies beside the vertices and enters the offset getters until it is imbued.
 * Further tests cover outline geometry, count changes, the byte form, handle snapshots and failed
 * checks, whose reports a shared double collects.
 */
#include "SClass/ListsAndIterators/ScalePointSet.h"

#include "Platform/Framework/LException.h"
#include "Platform/Toolbox/MacErrors.h"
#include "Platform/Toolbox/MacMemory.h"
#include "SClass/FilesAndStreams/SHandleStream.h"
#include "SClass/MemoryMgmt/SMemoryManager.h"
#include "SClass/ListsAndIterators/ScaleConversion.h"
#include "Tests/SClass/ObjectDrawing/ObPolygonTestSupport.h"
#include "Tests/Support/DataServiceDoubles.h"

#include <gtest/gtest.h>

#include <cstring>
#include <functional>
#include <string>
#include <vector>

using namespace polygontest;

namespace {

// A converter that needs no sample: scale = 1000 x fraction + 5.
class LinearConverter : public ScaleConversion {
public:
    // The flag picks the direction, and just the target reference is written: fraction 0.5 gives
    // scale 505, and scale 505 gives fraction 0.5 back.
    void Convert(float& scale, float& fraction, bool toScale) override
    {
        if (toScale)
            scale = fraction * 1000.0f + 5.0f;
        else
            fraction = (scale - 5.0f) / 1000.0f;
    }
};

SDimension16 Frame(SInt16 w, SInt16 h) { return SDimension16{w, h}; }

// Runs f and answers the expression of the failed check it raised.
template <class F>
std::string FailedCheckOf(F&& f)
{
    // The double is shared, so old reports go first; otherwise back() could hand out the
    // expression of an earlier check.
    TheFailedCheckDouble().reports.clear();
    try {
        f();
    } catch (const LException& e) {
        // Both conditions matter: the code marks a failed check, and the list must hold something
        // before back() may be called. Exceptions of types other than LException pass through to
        // the test framework.
        if (e.GetErrorCode() == 9932 && !TheFailedCheckDouble().reports.empty())
            return TheFailedCheckDouble().reports.back().expression;
        return "other exception";
    }
    return "no exception";
}

}  // namespace

TEST(ScalePointSet, FreshFramedSetHoldsTwoZeroVertices)
{
    ScalePointSet set(Frame(512, 300));
    ASSERT_EQ(set.GetCount(), 2);
    for (SInt32 i = 0; i < 2; ++i) {
        EXPECT_EQ(set.GetScalePoint(i).x, 0.0f);
        EXPECT_EQ(set.GetScalePoint(i).y, 0.0f);
        // Mac v grows downwards and raw v upwards, so a vertex at scale 0 appears on the bottom
        // edge: 300 - 0 = 300.
        EXPECT_EQ(set.GetMacPoint(i), P(0, 300)) << Str(set.GetMacPoint(i));
        EXPECT_EQ(set.GetRawPoint(i), P(0, 0));
    }
    ScalePointSet empty;
    EXPECT_EQ(empty.GetCount(), 0);
    EXPECT_EQ(empty.GetBlock(), nullptr);
}

TEST(ScalePointSet, MacPointsReadBackExactlyOnEveryFrame)
{
    // Mac points truncate: only the neighbourhood search makes every pixel
    // of the frame read back as itself.
    const SDimension16 frames[] = {Frame(256, 256), Frame(512, 300), Frame(100, 77), Frame(999, 1000),
                                   Frame(37, 1500)};
    for (const SDimension16& f : frames) {
        ScalePointSet set(f);
        int misses = 0;
        // The steps grow with the frame to keep large frames quick: 1 + 512 / 97 = 6 for width
        // 512, but 1 for width 37, which visits each column and the far edge as well.
        for (SInt16 h = 0; h <= f.width; h = static_cast<SInt16>(h + 1 + f.width / 97))
            for (SInt16 v = 0; v <= f.height; v = static_cast<SInt16>(v + 1 + f.height / 89)) {
                set.SetMacPoint(1, h, v);
                if (!(set.GetMacPoint(1) == P(h, v)))
                    ++misses;
            }
        EXPECT_EQ(misses, 0) << f.width << " x " << f.height;
    }

    ScalePointSet set(Frame(256, 256));
    set.SetMacPoint(0, P(100, 56));
    EXPECT_EQ(set.GetMacPoint(0), P(100, 56));
    EXPECT_EQ(set.GetRawPoint(0), P(100, 200));
}

TEST(ScalePointSet, RawPointsFollowTheScalers)
{
    ScalePointSet set(Frame(256, 256));
    set.SetScalers(1024.0f, 1024.0f);
    // A raw value is a fraction of 256 times the scaler: 128 / 256 x 1024 = 512 and 64 / 256 x
    // 1024 = 256. The unit point divides by the scaler again, giving 0.5 and 0.25.
    set.SetRawPoint(0, P(128, 64));
    EXPECT_EQ(set.GetScalePoint(0).x, 512.0f);
    EXPECT_EQ(set.GetScalePoint(0).y, 256.0f);
    EXPECT_EQ(set.GetRawPoint(0), P(128, 64));
    EXPECT_EQ(set.GetUnitPoint(0).x, 0.5f);
    EXPECT_EQ(set.GetUnitPoint(0).y, 0.25f);

    // Raw rounds half up: 0.5 / 256 above a grid line reads as the next one.
    set.SetScalers(1.0f, 1.0f);
    set.SetScalePoint(1, FloatPoint{10.5f / 256.0f, 10.49f / 256.0f});
    EXPECT_EQ(set.GetRawPoint(1), P(11, 10));
}

// A raw offset turns into pixels as raw x frame / 256, plus 0.5, truncated toward zero, and v then
// changes sign. In the first case v is -40, then -39.5, then -39, then 39. The order matters:
// negating before rounding would give 40.
TEST(ScalePointSet, ComputationalOffsets)
{
    struct Case {
        SDimension16 frame;
        SInt16 rawH, rawV;
        SInt16 macH, macV;
    };
    const Case cases[] = {
        {Frame(512, 512), 10, -20, 20, 39},   // -40 + 0.5 truncates to -39
        {Frame(256, 256), 3, 4, 3, -4},
        {Frame(100, 300), 7, 1, 3, -1},       // 2.73 + 0.5, 1.17 + 0.5
        {Frame(256, 256), 0, 0, 0, 0},
    };
    for (const Case& c : cases) {
        ScalePointSet set(c.frame);
        set.SetRawComputationalOffset(c.rawH, c.rawV);
        SInt16 h, v;
        set.GetMacComputationalOffset(h, v);
        EXPECT_EQ(h, c.macH) << c.frame.width << " " << c.rawH;
        EXPECT_EQ(v, c.macV) << c.frame.height << " " << c.rawV;
    }

    ScalePointSet set(Frame(512, 512));
    set.SetRawPoint(0, P(100, 50));
    set.SetRawComputationalOffset(10, -20);
    EXPECT_EQ(set.GetOffsetRawPoint(0), P(110, 30));
    const Point mac = set.GetMacPoint(0);
    EXPECT_EQ(set.GetOffsetMacPoint(0), P(mac.h + 20, mac.v + 39));
    EXPECT_EQ(set.GetOffsetMacPoint(0, 1, -1), P(mac.h + 21, mac.v + 38));
    EXPECT_EQ(set.GetOffsetScalePoint(0).x, 110.0f / 256.0f);
    EXPECT_EQ(set.GetOffsetScalePoint(0).y, 30.0f / 256.0f);
    // The offset leaves the stored vertex alone until it is imbued.
    EXPECT_EQ(set.GetRawPoint(0), P(100, 50));
    // Imbuing adds the offset to the stored vertices and then clears it. Without the clearing, the
    // offset getters would count the same move twice.
    set.ImbueComputationalOffset();
    EXPECT_EQ(set.GetRawPoint(0), P(110, 30));
    SInt16 h, v;
    set.GetRawComputationalOffset(h, v);
    EXPECT_EQ(h, 0);
    EXPECT_EQ(v, 0);
}

// The cases draw the line between outlines that pass and those that do not. A repeated first
// vertex at the end and a vertex in the middle of a straight edge are accepted, while two equal
// neighbours, a reversal along an edge, a slant of one unit and an L shape are refused. So are
// edges of 0.5.
TEST(ScalePointSet, IsRectangular)
{
    struct Case {
        const char* what;
        std::vector<FloatPoint> pts;
        bool rectangular;
    };
    const Case cases[] = {
        {"square", {{0, 0}, {0, 100}, {100, 100}, {100, 0}}, true},
        {"closed square", {{0, 0}, {0, 100}, {100, 100}, {100, 0}, {0, 0}}, true},
        {"other direction", {{0, 0}, {100, 0}, {100, 100}, {0, 100}}, true},
        {"slanted edge", {{0, 0}, {0, 100}, {100, 100}, {100, 1}}, false},
        {"doubles back", {{0, 0}, {0, 100}, {0, 50}, {100, 50}, {100, 0}}, false},
        {"repeated point", {{0, 0}, {0, 100}, {0, 100}, {100, 100}, {100, 0}}, false},
        {"mid-edge point", {{0, 0}, {0, 50}, {0, 100}, {100, 100}, {100, 0}}, true},
        {"L shape", {{0, 0}, {0, 100}, {50, 100}, {50, 50}, {100, 50}, {100, 0}}, false},
        {"fractions below one unit", {{0, 0}, {0, 0.5f}, {0.5f, 0.5f}, {0.5f, 0}}, false},
        {"triangle", {{0, 0}, {0, 100}, {100, 0}}, false},
        {"empty", {}, false},
    };
    for (const Case& c : cases) {
        ScalePointSet set;
        set.SetScalePoints(c.pts.data(), static_cast<SInt32>(c.pts.size()), true);
        EXPECT_EQ(set.IsRectangular(), c.rectangular) << c.what;
    }
}

// The two points are opposite corners in either order: the first call passes bottom left and top
// right, the second top right and bottom left. Both results run bottom right, top right, top left,
// bottom left, so each index keeps its corner when the rectangle is resized.
TEST(ScalePointSet, FourFromTwoMacPointsKeepsEachCorner)
{
    ScalePointSet set(Frame(256, 256));
    set.SetFourFromTwoMacPoints(P(10, 20), P(50, 5));
    ASSERT_EQ(set.GetCount(), 4);
    const Point first[] = {P(50, 20), P(50, 5), P(10, 5), P(10, 20)};
    for (SInt32 i = 0; i < 4; ++i)
        EXPECT_EQ(set.GetMacPoint(i), first[i]) << i << " " << Str(set.GetMacPoint(i));

    set.SetFourFromTwoMacPoints(P(200, 30), P(100, 130));
    const Point second[] = {P(200, 130), P(200, 30), P(100, 30), P(100, 130)};
    for (SInt32 i = 0; i < 4; ++i)
        EXPECT_EQ(set.GetMacPoint(i), second[i]) << i << " " << Str(set.GetMacPoint(i));

    // Stored in the other direction of travel: each vertex keeps its role.
    ScalePointSet other(Frame(256, 256));
    const Point ccw[] = {P(10, 10), P(10, 90), P(90, 90), P(90, 10)};  // TL, BL, BR, TR
    other.SetMacPoints(ccw, 4);
    other.SetFourFromTwoMacPoints(P(0, 0), P(40, 40));
    const Point expected[] = {P(0, 0), P(0, 40), P(40, 40), P(40, 0)};
    for (SInt32 i = 0; i < 4; ++i)
        EXPECT_EQ(other.GetMacPoint(i), expected[i]) << i;

    // A slanted outline gives no four roles: every vertex is still written.
    ScalePointSet slanted(Frame(256, 256));
    const Point diamond[] = {P(50, 10), P(90, 50), P(50, 90), P(10, 50)};
    slanted.SetMacPoints(diamond, 4);
    slanted.SetFourFromTwoMacPoints(P(0, 0), P(20, 30));
    std::vector<bool> seen(4, false);
    for (SInt32 i = 0; i < 4; ++i) {
        const Point p = slanted.GetMacPoint(i);
        // Numbers the corner from 0 to 3: h = 20 adds 1 and v = 30 adds 2, so (20, 30) is 3. Four
        // marks from four vertices prove that no corner was written twice, while their order stays
        // open.
        const int corner = (p.h == 20) + 2 * (p.v == 30);
        ASSERT_TRUE((p.h == 0 || p.h == 20) && (p.v == 0 || p.v == 30)) << Str(p);
        seen[static_cast<size_t>(corner)] = true;
    }
    EXPECT_EQ(seen, std::vector<bool>(4, true));
}

TEST(ScalePointSet, EnclosingRectCenterAndHandles)
{
    ScalePointSet empty;
    // With no vertices the rectangle is inverted, its top and left greater than its bottom and
    // right, so it cannot be mistaken for a real extent. The center falls back to (0, 0), as there
    // is no count to divide by, and -1 stands for no handle.
    const Rect e = empty.EnclosingMacRect();
    EXPECT_EQ(e.top, 32000);
    EXPECT_EQ(e.left, 32000);
    EXPECT_EQ(e.bottom, -32000);
    EXPECT_EQ(e.right, -32000);
    EXPECT_EQ(empty.Center(), P(0, 0));
    EXPECT_EQ(empty.PointToHandleIndex(P(0, 0)), -1);

    ScalePointSet set(Frame(300, 200));
    const Point tri[] = {P(10, 20), P(100, 20), P(40, 101)};
    set.SetMacPoints(tri, 3);
    const Rect r = set.EnclosingMacRect();
    EXPECT_EQ(r.left, 10);
    EXPECT_EQ(r.top, 20);
    EXPECT_EQ(r.right, 100);
    EXPECT_EQ(r.bottom, 101);
    // The center is the mean of the vertices, not the middle of the rectangle, whose h would be
    // 55. ScaleCenter gives the same mean as floats, still in pixels.
    EXPECT_EQ(set.Center(), P(50, 47));   // 150 / 3, 141 / 3
    EXPECT_FLOAT_EQ(set.ScaleCenter().x, 50.0f);
    EXPECT_FLOAT_EQ(set.ScaleCenter().y, 47.0f);

    EXPECT_EQ(set.PointToHandleIndex(P(102, 22)), 1);   // 2 pixels diagonally
    EXPECT_EQ(set.PointToHandleIndex(P(103, 20)), -1);  // 3 pixels along h
    EXPECT_EQ(set.PointToHandleIndex(P(40, 98)), -1);
    // Handles follow the drag offset.
    set.SetRawComputationalOffset(0, 0);
    set.SetRawComputationalOffset(128, 0);   // 150 pixels on a 300-wide frame
    EXPECT_EQ(set.PointToHandleIndex(P(160, 20)), 0);
    EXPECT_EQ(set.PointToHandleIndex(P(10, 20)), -1);
}

TEST(ScalePointSet, MoveGrowAndTranspose)
{
    ScalePointSet set(Frame(256, 256));
    const Point sq[] = {P(100, 100), P(150, 100), P(150, 150), P(100, 150)};
    set.SetMacPoints(sq, 4);
    set.Move(5, -7);
    EXPECT_EQ(set.GetMacPoint(2), P(155, 143));
    set.MoveRaw(-5, -7);   // raw v is upwards
    EXPECT_EQ(set.GetMacPoint(2), P(150, 150));

    // Grow scales the outline about its center, and 5 moves each side out by 10 pixels: half the
    // width goes from 25 to 35 around 125, which gives 90 and 160.
    set.Grow(5);
    const Point grown[] = {P(90, 90), P(160, 90), P(160, 160), P(90, 160)};
    for (SInt32 i = 0; i < 4; ++i)
        EXPECT_EQ(set.GetMacPoint(i), grown[i]) << i << " " << Str(set.GetMacPoint(i));

    // A flat outline grows along its length; it must not blow up.
    ScalePointSet flat(Frame(256, 256));
    const Point line[] = {P(50, 60), P(150, 60)};
    flat.SetMacPoints(line, 2);
    flat.Grow(5);
    EXPECT_EQ(flat.GetMacPoint(0).h, 40);
    EXPECT_EQ(flat.GetMacPoint(1).h, 160);
    // A vertical line has no width to scale: it stays where it is sideways.
    ScalePointSet upright(Frame(256, 256));
    const Point vert[] = {P(50, 60), P(50, 160)};
    upright.SetMacPoints(vert, 2);
    upright.Grow(5);
    EXPECT_EQ(upright.GetMacPoint(0), P(50, 50));
    EXPECT_EQ(upright.GetMacPoint(1), P(50, 170));

    // Grow makes a pending drag permanent first.
    ScalePointSet dragged(Frame(256, 256));
    dragged.SetMacPoints(sq, 4);
    dragged.SetRawComputationalOffset(10, 0);
    // Growing by 0 leaves the size alone, so the shift from 100 to 110 can come from the imbued
    // offset alone.
    dragged.Grow(0);
    EXPECT_EQ(dragged.GetMacPoint(0), P(110, 100));

    ScalePointSet t(Frame(256, 256));
    t.SetScalePoint(0, FloatPoint{1, 2});
    t.SetScalePoint(1, FloatPoint{3, 4});
    t.SetRawComputationalOffset(5, 6);
    t.SetScalers(7, 8);
    // The set takes over the converter, so the test never deletes it. After the transpose the same
    // object must serve y, and the null given for y must stand on x.
    auto* cx = new LinearConverter;
    t.SetConverters(cx, nullptr);
    t.Transpose();
    EXPECT_EQ(t.GetScalePoint(0).x, 2.0f);
    EXPECT_EQ(t.GetScalePoint(1).y, 3.0f);
    SInt16 h, v;
    t.GetRawComputationalOffset(h, v);
    EXPECT_EQ(h, 6);
    EXPECT_EQ(v, 5);
    float sx, sy;
    t.GetScalers(sx, sy);
    EXPECT_EQ(sx, 8.0f);
    EXPECT_EQ(sy, 7.0f);
    ScaleConversion *gx, *gy;
    t.GetConverters(gx, gy);
    EXPECT_EQ(gx, nullptr);
    EXPECT_EQ(gy, cx);
}

TEST(ScalePointSet, ConvertersAndCopies)
{
    ScalePointSet set(Frame(256, 256));
    set.SetConverters(new LinearConverter, new LinearConverter);
    set.SetRawPoint(0, P(128, 64));
    EXPECT_EQ(set.GetScalePoint(0).x, 505.0f);
    EXPECT_EQ(set.GetScalePoint(0).y, 255.0f);
    EXPECT_EQ(set.GetRawPoint(0), P(128, 64));
    set.SetScalers(2, 2);   // unused while converters are set
    EXPECT_EQ(set.GetRawPoint(0), P(128, 64));

    // Replacing a converter deletes it, so a copy sharing the pointers would make two owners of
    // one object. The copy starts with null converters, keeps the vertices and reads units as 505
    // / 2 = 252.5.
    ScalePointSet copy(set);
    ScaleConversion *x, *y;
    copy.GetConverters(x, y);
    EXPECT_EQ(x, nullptr);
    EXPECT_EQ(y, nullptr);
    EXPECT_EQ(copy.GetScalePoint(0).x, 505.0f);
    // Without converters the copy's unit points follow its scalers.
    EXPECT_EQ(copy.GetUnitPoint(0).x, 252.5f);

    // Replacing converters deletes the old ones (the sanitizers see a leak
    // or a double delete otherwise); the same object may be set again.
    set.GetConverters(x, y);
    // x is passed back in and must survive, while the old y converter goes. The next call then
    // releases both.
    set.SetConverters(x, new LinearConverter);
    set.SetConverters(nullptr, nullptr);
}

TEST(ScalePointSet, VerticesRangesAndCounts)
{
    ScalePointSet set;
    set.AddVertex(1, 2);
    set.AddVertex(3, 4);
    ASSERT_EQ(set.GetCount(), 2);
    EXPECT_EQ(set.GetScalePoint(0).x, 1.0f);
    EXPECT_EQ(set.GetScalePoint(1).y, 4.0f);
    set.IncreaseCount(4);
    EXPECT_EQ(set.GetScalePoint(1).x, 3.0f);
    EXPECT_EQ(set.GetScalePoint(3).x, 0.0f);

    const FloatPoint same[] = {{1, 2}, {3, 4}, {0, 0}, {0, 0}};
    // The result tells whether the set changed. Equal points give false, one differing coordinate
    // gives true, and so does a cut from 4 vertices to 3 although the three remaining points are
    // equal.
    EXPECT_FALSE(set.SetScalePoints(same, 4, false));
    const FloatPoint moved[] = {{1, 2}, {3, 4}, {0, 0}, {0, 1}};
    EXPECT_TRUE(set.SetScalePoints(moved, 4, false));
    EXPECT_TRUE(set.SetScalePoints(moved, 3, true));
    EXPECT_EQ(set.GetCount(), 3);

    // Raw and Mac setters grow a short set; vertices beyond n stay.
    const Point raw[] = {P(1, 2), P(3, 4), P(5, 6), P(7, 8), P(9, 10)};
    set.SetRawPoints(raw, 5);
    EXPECT_EQ(set.GetCount(), 5);
    EXPECT_EQ(set.GetRawPoint(4), P(9, 10));
    set.SetRawPoints(raw + 2, 1);
    EXPECT_EQ(set.GetRawPoint(0), P(5, 6));
    EXPECT_EQ(set.GetRawPoint(1), P(3, 4));

    // A range is kept as two vertices, so the count drops from 5 to 2, and the lower bound comes
    // first although it was passed second.
    set.SetRange(200.0, -3.5);
    ASSERT_EQ(set.GetCount(), 2);
    double lo, hi;
    set.GetRange(lo, hi);
    EXPECT_EQ(lo, -3.5);
    EXPECT_EQ(hi, 200.0);
    set.SetScalers(512, 1);
    SInt16 clo, chi;
    set.GetChannelRange(clo, chi);
    EXPECT_EQ(clo, -1);   // -1.75 + 0.5 truncates toward zero
    EXPECT_EQ(chi, 100);
}

// A framed set has two vertices, so index 2 is the first out of range, three points do not fit
// while the count may not change, and increasing to 2 is no increase. The expected strings are the
// check expressions themselves, so rewording a check breaks this test.
TEST(ScalePointSet, FailedChecksStopBeforeWriting)
{
    ScalePointSet set(Frame(256, 256));
    const FloatPoint three[3] = {};
    struct Case {
        const char* what;
        std::function<void()> call;
        const char* expression;
    };
    const Case cases[] = {
        {"SetUnitPoint", [&] { set.SetUnitPoint(2, FloatPoint{}); }, "index < fNVertices"},
        {"GetUnitPoint", [&] { set.GetUnitPoint(2); }, "index < fNVertices"},
        {"SetRawPoint", [&] { set.SetRawPoint(5, P(1, 1)); }, "index < fNVertices"},
        {"SetScalePoint", [&] { set.SetScalePoint(2, FloatPoint{}); }, "index < fNVertices"},
        {"SetScalePoints", [&] { set.SetScalePoints(three, 3, false); }, "inNPts <= fNVertices"},
        {"IncreaseCount", [&] { set.IncreaseCount(2); }, "inNewNpts > fNVertices"},
    };
    for (const Case& c : cases)
        EXPECT_EQ(FailedCheckOf(c.call), c.expression) << c.what;
    EXPECT_EQ(set.GetCount(), 2);
}

TEST(ScalePointSet, BinaryForm)
{
    ScalePointSet empty;
    SHandleStream s0;
    empty.PutSelf(s0);
    const Bytes emptyForm = {0, 0, 0, 0, 0, 0, 0, 0, 0x3F, 0x80, 0, 0, 0x3F, 0x80, 0, 0};
    EXPECT_EQ(BytesOf(s0), emptyForm);

    ScalePointSet set;
    const FloatPoint points[2] = {{1.0f, 2.0f}, {-1.0f, 0.5f}};
    set.SetScalePoints(points, 2, true);
    set.SetRawComputationalOffset(3, -1);
    set.SetScalers(2.0f, 1.0f);
    SHandleStream s;
    set.PutSelf(s);
    // Numbers are stored high byte first. Two vertices make 4 + 2 x 8 + 4 + 8 = 32 bytes; an empty
    // set still takes 16.
    const Bytes form = {0, 0, 0, 2,                           // count
                        0x3F, 0x80, 0, 0, 0x40, 0x00, 0, 0,   // (1, 2)
                        0xBF, 0x80, 0, 0, 0x3F, 0x00, 0, 0,   // (-1, 0.5)
                        0x00, 0x03, 0xFF, 0xFF,               // offset h, v
                        0x40, 0x00, 0, 0, 0x3F, 0x80, 0, 0};  // scalers
    EXPECT_EQ(BytesOf(s), form);

    SHandleStream in = StreamOf(form);
    ScalePointSet back(in);
    ASSERT_EQ(back.GetCount(), 2);
    EXPECT_EQ(back.GetScalePoint(1).x, -1.0f);
    EXPECT_EQ(back.GetScalePoint(1).y, 0.5f);
    SInt16 h, v;
    back.GetRawComputationalOffset(h, v);
    EXPECT_EQ(h, 3);
    EXPECT_EQ(v, -1);
    float sx, sy;
    back.GetScalers(sx, sy);
    EXPECT_EQ(sx, 2.0f);
    EXPECT_EQ(sy, 1.0f);
    // The frame is not part of the stream, so a set read back gets 256 x 256.
    SDimension16 f;
    back.GetFrameSize(f);
    EXPECT_EQ(f.width, 256);
    EXPECT_EQ(f.height, 256);

    // A count the data cannot hold, negative or truncated data: refused.
    const Bytes bad[] = {
        {0x7F, 0xFF, 0xFF, 0xFF, 0, 0, 0, 0},
        {0xFF, 0xFF, 0xFF, 0xFF, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0},
        Bytes(form.begin(), form.end() - 1),
    };
    for (const Bytes& b : bad) {
        SHandleStream bs = StreamOf(b);
        try {
            ScalePointSet broken(bs);
            ADD_FAILURE() << "read " << b.size() << " bytes";
        } catch (const LException& e) {
            EXPECT_EQ(e.GetErrorCode(), err_BadStreamData);
        }
    }
}

TEST(ScalePointSet, VertexInfoSnapshots)
{
    ScalePointSet set(Frame(256, 256));
    const Point five[] = {P(1, 2), P(3, 4), P(5, 6), P(7, 8), P(9, 10)};
    set.SetRawPoints(five, 5);
    Handle snap = set.GetVertexInfo();
    ASSERT_NE(snap, nullptr);
    // A snapshot is a 4-byte count followed by 8 bytes per vertex, 44 bytes here.
    EXPECT_EQ(GetHandleSize(snap), 4 + 8 * 5);

    // Restoring more vertices than the buffer holds grows it.
    set.CreateBuffer(2);
    set.SetVertexInfo(snap);
    ASSERT_EQ(set.GetCount(), 5);
    EXPECT_EQ(set.GetRawPoint(4), P(9, 10));

    // A snapshot whose size disagrees with its count changes nothing.
    SetHandleSize(snap, 4 + 8 * 5 - 1);
    set.CreateBuffer(1);
    set.SetVertexInfo(snap);
    EXPECT_EQ(set.GetCount(), 1);
    // Claims 1000 vertices in a handle with room for one, 4 + 8 = 12 bytes. Going by the count
    // alone would read far past the end of the handle.
    SInt32 lie = 1000;
    SetHandleSize(snap, 12);
    std::memcpy(*snap, &lie, 4);
    set.SetVertexInfo(snap);
    EXPECT_EQ(set.GetCount(), 1);
    set.SetVertexInfo(nullptr);
    EXPECT_EQ(set.GetCount(), 1);
    // The snapshot belongs to the caller. SetVertexInfo leaves the handle in place, which is why
    // it could be passed in repeatedly and is disposed here.
    SMemoryManager::MyDisposeHandle(snap);
}
