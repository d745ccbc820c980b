// The drawing of a t-SNE run: legend labels by depth, the overlay menu's
// rules, the graph types, the legend picture and the movie frames.
#include "Source/Data/TSNE/tSNEDisplay.h"

#include "Platform/PowerPlant/UTextTraits.h"
#include "Source/Data/GraphWindow/GraphSpec.h"
#include "SClass/Utilities/Pic.h"
#include "SClass/Utilities/SPicGraphics.h"
#include "Tests/Support/RenderedPicture.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

namespace {

// Each item goes in at the current count, so the array keeps the order of the vector. The label
// tests rely on this because they compare results position by position.
SStringArray DisplayStrings(const std::vector<std::string>& items)
{
    SStringArray out;
    for (const std::string& item : items) out.InsertItemAt(out.GetCount(), SString(item.c_str()));
    return out;
}

// The length is passed along with the data, so the copy doesn't depend on a terminating zero. An
// empty array gives an empty vector.
std::vector<std::string> DisplayVector(const SStringArray& a)
{
    std::vector<std::string> out;
    for (SInt32 i = 0; i < a.GetCount(); ++i) out.push_back(std::string(a[i]->Data(), size_t(a[i]->Length())));
    return out;
}

// Only the high byte of each 16-bit channel counts: 0xFF00 and 0xFFFF are equal here, while 0xFEFF
// and 0xFF00 are not.
bool DisplayNear(const RGBColor& a, const RGBColor& b)
{
    return (a.red >> 8) == (b.red >> 8) && (a.green >> 8) == (b.green >> 8) && (a.blue >> 8) == (b.blue >> 8);
}

// A pixel is white only when all three channels are at least 0xFF00, so a faintly tinted edge
// pixel of a letter already counts as ink.
bool DisplayWhite(const RGBColor& c) { return c.red >= 0xFF00 && c.green >= 0xFF00 && c.blue >= 0xFF00; }

// The tests compute line positions from the size in this record instead of fixed numbers, so they
// follow a change of the text traits.
TextTraitsRecord DisplayTraits()
{
    TextTraitsRecord traits;
    UTextTraits::LoadTextTraits(ktSNETextTraits, traits);
    return traits;
}

}  // namespace

TEST(tSNEDisplayLegend, LabelsGrowByComponentsUntilAllDiffer)
{
    struct Case {
        const char* what;
        std::vector<std::string> paths;
        bool downSampled;
        std::vector<std::string> labels;
    };
    // In the "same last name" case, one component gives Lymph, CD4, CD4, which repeats, so all
    // paths go to two components; Lymph has only one and stays as it is. In "three levels", X/Y/Z
    // still repeats at depth three, and only the fourth component tells A from B.
    const Case cases[] = {
        {"distinct names", {"Lymph/T", "Lymph/B", "Mono"}, false, {"T", "B", "Mono"}},
        {"same last name: parent/name for all",
         {"Lymph", "Lymph/T/CD4", "Lymph/NK/CD4"},
         false,
         {"Lymph", "T/CD4", "NK/CD4"}},
        {"down-sampled run population: two components at once",
         {"Lymph/Down", "Lymph/T"},
         true,
         {"Lymph/Down", "T"}},
        {"down-sampled at the top", {"Down", "T"}, true, {"Down", "T"}},
        {"three levels", {"A/X/Y/Z", "B/X/Y/Z", "Z"}, false, {"A/X/Y/Z", "B/X/Y/Z", "Z"}},
        {"equal paths use depth 9 as they are", {"P/Q", "P/Q"}, false, {"P/Q", "P/Q"}},
    };
    for (const Case& c : cases) {
        // The array starts with an old entry, so the comparison also shows that the call replaces
        // the contents rather than adding to them.
        SStringArray labels = DisplayStrings({"stale"});
        tSNELegendLabels(DisplayStrings(c.paths), c.downSampled, labels);
        EXPECT_EQ(DisplayVector(labels), c.labels) << c.what;
    }
}

TEST(tSNEDisplayLegend, DeepPathsStopAtNineComponents)
{
    // The shared tail has nine components and each path has ten. The only difference, a or b, lies
    // in the tenth from the end, so at the limit of nine both labels are still the same and are
    // accepted that way.
    const std::string common = "c1/c2/c3/c4/c5/c6/c7/c8/c9";
    SStringArray labels;
    tSNELegendLabels(DisplayStrings({"a/" + common, "b/" + common}), false, labels);
    EXPECT_EQ(DisplayVector(labels), (std::vector<std::string>{common, common}));
}

TEST(tSNEDisplayOverlays, AtMostSixPathsAndAddingTurnsPseudocolourIntoDots)
{
    struct Case {
        SInt32 before;
        SInt32 after;
    };
    // The dot size follows the pseudocolour size, and the smoothed type, which has no dots of its
    // own, becomes large dots. Types that are already dots must come through unchanged.
    const Case cases[] = {{ktSNESmoothedPseudo, ktSNELargeDots},
                          {ktSNESmallPseudo, ktSNESmallDots},
                          {ktSNELargePseudo, ktSNELargeDots},
                          {ktSNESmallDots, ktSNESmallDots},
                          {ktSNELargeDots, ktSNELargeDots}};
    for (const Case& c : cases) {
        SStringArray paths;
        SInt32 type = c.before;
        // The path list is empty here, so the toggle takes the adding branch; the type is passed
        // by reference and may be rewritten by the call.
        EXPECT_EQ(tSNEToggleOverlay(paths, SString("A/B"), type), tSNEOverlayChange::kAdded);
        EXPECT_EQ(type, c.after) << c.before;
    }

    SStringArray paths;
    SInt32 type = ktSNELargeDots;
    for (int i = 1; i <= 6; ++i)
        EXPECT_EQ(tSNEToggleOverlay(paths, SString(("P" + std::to_string(i)).c_str()), type), tSNEOverlayChange::kAdded);
    // A refusal must leave the list as it was, hence the count of six on the next line.
    EXPECT_EQ(tSNEToggleOverlay(paths, SString("P7"), type), tSNEOverlayChange::kRefused);
    EXPECT_EQ(paths.GetCount(), 6);
    // Removing one makes room for another; a removal leaves the type alone.
    type = ktSNESmoothedPseudo;
    // Toggling a path that is in the list removes it. The type was set back to smoothed just
    // before, so a conversion on removal would show up in the next check.
    EXPECT_EQ(tSNEToggleOverlay(paths, SString("P3"), type), tSNEOverlayChange::kRemoved);
    EXPECT_EQ(type, ktSNESmoothedPseudo);
    // The new path goes to the end rather than into the gap left by P3, which matters because a
    // path's position selects its colour in the legend and the drawing.
    EXPECT_EQ(tSNEToggleOverlay(paths, SString("P7"), type), tSNEOverlayChange::kAdded);
    EXPECT_EQ(DisplayVector(paths), (std::vector<std::string>{"P1", "P2", "P4", "P5", "P6", "P7"}));
}

TEST(tSNEDisplayGraphTypes, EachItemSetsItsTypeAndFlags)
{
    struct Case {
        SInt32 item;
        UInt32 type;
        UInt32 flagsFrom0;
        UInt32 flagsFrom6;
    };
    // The two starting values separate what is set from what is cleared. Small dots turn 0 into 2
    // and leave 6 alone, so they set bit 2 and don't touch bit 4. Large dots leave 0 alone and
    // turn 6 into 2, so they clear bit 4 only.
    const Case cases[] = {
        {ktSNESmallDots, kGraphTypeDotPlot, 2, 6},    {ktSNELargeDots, kGraphTypeDotPlot, 0, 2},
        {ktSNESmallPseudo, kGraphTypePseudocolor, 0, 6}, {ktSNELargePseudo, kGraphTypePseudocolor, 0, 2},
        {ktSNESmoothedPseudo, kGraphTypePseudocolor, 2, 6},
    };
    for (const Case& c : cases) {
        // The bit 0x100 belongs to neither tested flag and has to survive the call, which is why
        // the expected value is combined with it.
        UInt32 type = 0, flags = 0x100;
        tSNEGraphTypeFlags(c.item, type, flags);
        EXPECT_EQ(type, c.type) << c.item;
        EXPECT_EQ(flags, 0x100u | c.flagsFrom0) << c.item;
        flags = 6;
        tSNEGraphTypeFlags(c.item, type, flags);
        EXPECT_EQ(flags, c.flagsFrom6) << c.item;
    }
}

TEST(tSNEDisplayLegend, LabelsAreRightAlignedLinesInTheirColours)
{
    const TextTraitsRecord traits = DisplayTraits();
    // This is the distance between baselines. The picture is four such lines high for three
    // labels, which leaves one empty line at the bottom.
    const SInt32 line = traits.size + 4;
    const SStringArray labels = DisplayStrings({"Run", "First", "Second"});
    const SInt16 width = 120, height = SInt16(4 * line);
    // The caller owns the returned picture, so it goes straight into a unique_ptr.
    std::unique_ptr<Pic> legend(tSNERecordLegend(labels, width, height, traits));
    RenderedPicture shot(legend.get(), width, height);
    shot.WritePNG("tsne-legend.png");
    for (SInt32 i = 0; i < 3; ++i) {
        // The band of line i: from the line above's baseline to its own.
        SInt32 rightmost = -1, leftmost = width;
        bool coloured = false;
        // With a text size of 10 the line is 14 pixels, so the bands are rows 1 to 14, 15 to 28
        // and 29 to 42, without overlap.
        for (SInt32 v = i * line + 1; v <= (i + 1) * line; ++v)
            for (SInt32 h = 0; h < width; ++h) {
                const RGBColor c = shot.At(h, v);
                if (DisplayWhite(c)) continue;
                rightmost = std::max(rightmost, h);
                leftmost = std::min(leftmost, h);
                // One pixel in the full colour is enough, because the edges of letters may be
                // blended with the background.
                coloured = coloured || DisplayNear(c, overColors[i]);
            }
        EXPECT_TRUE(coloured) << "line " << i;
        // For the width of 120 the last ink must fall in columns 115 to 118, and the first ink
        // must lie right of column 40. A line without ink leaves rightmost at -1 and fails the
        // lower bound.
        EXPECT_LE(rightmost, width - 2) << "line " << i;
        EXPECT_GE(rightmost, width - 5) << "line " << i;
        EXPECT_GT(leftmost, width / 3) << "line " << i;
    }
}

namespace {

// Paints the whole rectangle red while the recording is open, so that the frame tests can tell
// graph pixels from the black border and the text. The caller owns the result.
Pic* DisplayGraphPic(const Rect& r)
{
    auto* pic = new Pic("sneGraph");
    Rect frame = r;
    StPicOpen open(pic, frame);
    const RGBColor red{0xFFFF, 0, 0};
    sPicGraph.PaintRect(r, red);
    return pic;
}

}  // namespace

TEST(tSNEDisplayMovie, TheFirstFrameFixesTheFrameSize)
{
    const TextTraitsRecord traits = DisplayTraits();
    const SInt32 s = traits.size;
    // Rect is top, left, bottom, right, so the content is 255 by 255 pixels; one pixel of border
    // on each side makes the 257 expected below.
    const Rect content{6, 51, 261, 306};
    std::unique_ptr<Pic> graph(DisplayGraphPic(Rect{0, 0, 300, 300}));
    struct Case {
        bool annotate, settings;
        SInt32 labels;
        SInt32 height;
    };
    // Labels add height only with annotate on, and then at least one line, even with no labels.
    // Settings add four text rows and 4 pixels. With a text size of 10 the last case is 257 + 42 +
    // 44 = 343.
    const Case cases[] = {
        {false, false, 2, 257},
        {true, false, 2, 257 + 2 * (s + 4)},
        {true, false, 0, 257 + (s + 4)},
        {false, true, 3, 257 + 4 * s + 4},
        {true, true, 3, 257 + 3 * (s + 4) + 4 * s + 4},
    };
    for (const Case& c : cases) {
        tSNEFrameText text;
        text.annotate = c.annotate;
        text.settings = c.settings;
        text.traits = traits;
        for (SInt32 i = 0; i < c.labels; ++i) text.labels.InsertItemAt(i, SString("L"));
        // A null list makes the first call create the movie and fix the frame; the second call
        // below appends to that same list.
        PicList* movie = nullptr;
        Rect frame{};
        tSNEAppendMovieFrame(movie, frame, *graph, content, text);
        // Ownership is taken before the assertion, so the list is freed even when the test returns
        // early.
        std::unique_ptr<PicList> owned(movie);
        ASSERT_NE(movie, nullptr);
        EXPECT_EQ(frame.right - frame.left, 257);
        EXPECT_EQ(frame.bottom - frame.top, c.height) << c.annotate << c.settings << c.labels;
        // A later frame with a longer legend keeps the size.
        text.labels.InsertItemAt(0, SString("More"));
        const Rect first = frame;
        tSNEAppendMovieFrame(movie, frame, *graph, content, text);
        EXPECT_EQ(movie->GetCount(), 2);
        EXPECT_EQ(frame.bottom, first.bottom);
        EXPECT_EQ(movie->BoundingRect(false).bottom, first.bottom);
    }
}

TEST(tSNEDisplayMovie, AFrameIsTheFramedGraphWithLegendIterationAndSettings)
{
    const TextTraitsRecord traits = DisplayTraits();
    const Rect content{6, 51, 261, 306};
    std::unique_ptr<Pic> graph(DisplayGraphPic(Rect{0, 0, 300, 300}));
    tSNEFrameText text;
    text.annotate = true;
    text.settings = true;
    text.traits = traits;
    text.counter = 250;
    text.labels = DisplayStrings({"Lymph", "CD4"});
    // Every cell gets text, so each of the three columns is certain to leave ink for the checks at
    // the end.
    for (auto& row : text.cells)
        for (auto& cell : row) cell = "Setting=1.5";
    PicList* movie = nullptr;
    Rect frame{};
    tSNEAppendMovieFrame(movie, frame, *graph, content, text);
    std::unique_ptr<PicList> owned(movie);
    const SInt16 w = SInt16(frame.right - frame.left), h = SInt16(frame.bottom - frame.top);
    RenderedPicture shot(movie->GetItem(1), w, h);
    shot.WritePNG("tsne-movie-frame.png");
    const RGBColor black{0, 0, 0}, red{0xFFFF, 0, 0};
    // The graph fills the content moved down by one pixel, inside the
    // border's top, right and bottom edges.
    EXPECT_TRUE(DisplayNear(shot.At(128, 0), black));
    EXPECT_TRUE(DisplayNear(shot.At(128, 1), red));
    EXPECT_TRUE(DisplayNear(shot.At(128, 255), red));
    EXPECT_TRUE(DisplayNear(shot.At(128, 256), black));
    EXPECT_TRUE(DisplayNear(shot.At(254, 128), red));
    EXPECT_TRUE(DisplayNear(shot.At(256, 128), black));
    // Text below the graph: the first label black at the left, the second
    // in red; the iteration at the right of the first line.
    const SInt32 line = traits.size + 4;
    // Looks for one pixel of the colour in a box whose right and bottom limits are excluded.
    auto inkIn = [&](SInt32 left, SInt32 right, SInt32 top, SInt32 bottom, const RGBColor& color) {
        for (SInt32 v = top; v < bottom; ++v)
            for (SInt32 x = left; x < right; ++x)
                if (DisplayNear(shot.At(x, v), color)) return true;
        return false;
    };
    // This is the baseline of the first text line. With a text size of 10 it is row 269, the
    // second baseline is 283, and the settings are searched from row 289 down.
    const SInt32 y0 = 255 + traits.size + 4;
    EXPECT_TRUE(inkIn(2, 60, y0 - traits.size, y0 + 1, black));
    EXPECT_TRUE(inkIn(2, 60, y0 + line - traits.size, y0 + line + 1, overColors[1]));
    // The second line must hold no black at the left, which shows that its label really changed
    // colour instead of being drawn over a black one.
    EXPECT_FALSE(inkIn(2, 60, y0 + line - traits.size, y0 + line + 1, black));
    EXPECT_TRUE(inkIn(190, 255, y0 - traits.size, y0 + 1, black));
    // Four settings rows in the three columns after the legend lines.
    const SInt32 rowsTop = y0 + 2 * line - traits.size + 2;
    EXPECT_TRUE(inkIn(2, 80, rowsTop, h, black));
    EXPECT_TRUE(inkIn(100, 160, rowsTop, h, black));
    EXPECT_TRUE(inkIn(190, 255, rowsTop, h, black));
}
