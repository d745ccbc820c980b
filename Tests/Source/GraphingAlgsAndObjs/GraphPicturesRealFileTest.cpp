// Every graph type drawn by the renderer for a real data file, offscreen,
// left as <build>/graphs/<type>.png for a person to look at; the pictures
// are checked for properties that hold whatever the data: nothing drawn
// outside its frame, marks and shades (colours where the type has them)
// inside, the dots exactly where the events lie, axes where asked.
// Skipped without the real test data.
#include "Source/Data/GraphingAlgsAndObjs/FMultiPlot.h"

#include "Platform/Toolbox/Files.h"
#include "Source/Data/Gates/FGateMgr.h"
#include "Source/Data/GraphWindow/GraphSpec.h"
#include "Source/Data/Preferences/QyntelAppPreferences.h"
#include "Source/Data/Sample/FSample.h"
#include "Source/Data/Parameters/GParameter.h"
#include "SClass/Utilities/Pic.h"
#include "Source/Documents/Workspace/FWorkspace.h"
#include "Source/Analysis/Workspace/Nodes/FSampleNode.h"
#include "Tests/Source/Utilities/PicTestSupport.h"
#include "Tests/Support/DataServiceDoubles.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <memory>
#include <set>
#include <string>
#include <tuple>
#include <utility>
#include <vector>
#include "Tests/Support/TestHelpers.h"

namespace {

// FACScan list mode: FSC-H, SSC-H, FL1-H, FL2-H, FL3-H, Time on 1024 channels.
constexpr char kFile[] = "Data001.fcs";

// A 256 x 256 plot; the axes picture around it with room for ticks,
// numbers and titles; a world larger than that picture, so that anything
// drawn past it shows. The axes' frame is the plot grown by 2.
constexpr SInt16 kWorldWidth = 360;
constexpr SInt16 kWorldHeight = 340;
constexpr Rect kAxesPicture = {10, 10, 330, 350};
constexpr Rect kPlot = {26, 80, 282, 336};
constexpr Rect kAxisFrame = {24, 78, 284, 338};

bool Inside(const Rect& r, SInt32 h, SInt32 v) { return h >= r.left && h < r.right && v >= r.top && v < r.bottom; }

// What a drawn world holds, pixel by pixel.
struct PictureDrawn {
    std::vector<UInt16> pixels;   // r, g, b per pixel, row by row

    explicit PictureDrawn(const pictest::World& world) : pixels(world.Pixels()) {}
    const UInt16* At(SInt32 h, SInt32 v) const { return &pixels[(size_t(v) * kWorldWidth + size_t(h)) * 3]; }
    bool Marked(SInt32 h, SInt32 v) const
    {
        const UInt16* p = At(h, v);
        return p[0] != 0xFFFF || p[1] != 0xFFFF || p[2] != 0xFFFF;
    }
    // Neither white nor a grey.
    bool Coloured(SInt32 h, SInt32 v) const
    {
        const UInt16* p = At(h, v);
        return p[0] != p[1] || p[1] != p[2];
    }
    template <class Test>
    int Count(Test test) const
    {
        int n = 0;
        for (SInt32 v = 0; v < kWorldHeight; ++v)
            for (SInt32 h = 0; h < kWorldWidth; ++h) n += test(h, v);
        return n;
    }
    int MarkedOutside(const Rect& r) const
    {
        return Count([&](SInt32 h, SInt32 v) { return !Inside(r, h, v) && Marked(h, v); });
    }
    int Distinct() const
    {
        std::set<std::tuple<UInt16, UInt16, UInt16>> seen;
        for (size_t i = 0; i < pixels.size(); i += 3) seen.insert({pixels[i], pixels[i + 1], pixels[i + 2]});
        return int(seen.size());
    }
    std::set<std::pair<SInt32, SInt32>> MarkedPixels() const
    {
        std::set<std::pair<SInt32, SInt32>> out;
        for (SInt32 v = 0; v < kWorldHeight; ++v)
            for (SInt32 h = 0; h < kWorldWidth; ++h)
                if (Marked(h, v)) out.insert({h, v});
        return out;
    }
};

class GraphPicturesRealFileTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        const std::string path = RealDataDir().empty() ? "" : RealDataDir() + "/fcs/" + kFile;
        if (path.empty() || !std::filesystem::exists(path))
            QY_FAIL_OR_SKIP_MISSING("real FCS files in Tests/Data/fcs");
        InstallServiceDoubles();
        FSSpec file;
        FSPathMakeFSSpec(path, &file);
        sample = new FSample(file, &workspace);
        root = new FSampleNode(sample, SString("Data001"), &workspace);
        ASSERT_EQ(sample->Reload(true), 0);
        ASSERT_GE(sample->GetNParms(), 5);
        sample->MakeGateMgr();
        ASSERT_EQ(sample->GetGateMgr()->Load(), noErr);
        // One pixel per dot, so that a dot's pixel can be named.
        prefs.SetPreferenceSource(GR_LargeDotSize)->GR_LargeDotSize = 1;
    }
    void TearDown() override
    {
        if (root != nullptr) root->Delete();
    }

    GParameter* Parm(SInt16 index) { return sample->GetParm(index, true); }

    // The graph of spec over the whole sample, drawn at kPlot.
    std::unique_ptr<PicList> Plot(GraphSpec& spec)
    {
        FMultiPlot plot(&prefs);
        SInt32 all = 0;
        return std::unique_ptr<PicList>(plot.PlotGraph(root, &spec, spec.GetFlags(), nullptr, -1, &kPlot, &all));
    }
    Pic* Axes(GraphSpec& spec, bool drawX = true, bool drawY = true)
    {
        FMultiPlot plot(&prefs);
        return plot.DrawAxes(root, &spec, kPlot, kAxesPicture, drawX, drawY, false, nullptr);
    }

    FWorkspace workspace;
    GenericPreferences prefs;
    FSample* sample = nullptr;
    FSampleNode* root = nullptr;
};

TEST_F(GraphPicturesRealFileTest, EveryGraphTypeDrawsInsideItsFrame)
{
    // The plot stays in the plot rectangle, but for the curves' documented
    // overhang: their baseline runs along the row below the rectangle and
    // the cumulative curve ends two columns past its right side.
    constexpr Rect kCurve = {kPlot.top, kPlot.left, SInt16(kPlot.bottom + 1), kPlot.right};
    constexpr Rect kCumulative = {kPlot.top, kPlot.left, SInt16(kPlot.bottom + 1), SInt16(kPlot.right + 2)};
    struct Case {
        const char* name;
        UInt32 type;
        const char* x;
        const char* y;
        UInt32 flags;
        Rect bounds;
        int least;       // marked pixels
        int shades;      // distinct colours at least (white included)
        bool coloured;   // colours beyond black and greys
    } cases[] = {
        {"dot", kGraphTypeDotPlot, "FSC-H", "SSC-H", 0, kPlot, 3000, 2, false},
        {"density", kGraphTypeDensity, "FSC-H", "SSC-H", kPlotSmooth, kPlot, 10000, 20, false},
        {"pseudocolor", kGraphTypePseudocolor, "FSC-H", "SSC-H", kPlotSmooth, kPlot, 10000, 20, true},
        {"contour", kGraphTypeContour, "FSC-H", "SSC-H", 0, kPlot, 1000, 2, false},
        {"contour-outliers", kGraphTypeContour, "FSC-H", "SSC-H", kPlotOutliers, kPlot, 1000, 2, false},
        {"zebra", kGraphTypeZebra, "FSC-H", "SSC-H", kPlotSmooth, kPlot, 10000, 10, false},
        {"histogram", kGraphTypeHistogram, "FL1-H", "", kPlotSmooth, kCurve, 5000, 3, false},
        {"cdf", kGraphTypeCDF, "FL1-H", "", 0, kCumulative, 250, 2, false},
        {"polychromatic", kGraphTypePolyChromatic, "FSC-H", "SSC-H", 0, kPlot, 3000, 10, true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        GraphSpec spec;
        spec.SetGraphSpec(SString(c.x), SString(c.y), c.type, c.flags, 20);
        if (c.type == kGraphTypePolyChromatic) {
            const char* channels[] = {"FL1-H", "FL2-H", "FL3-H"};
            for (SInt32 k = 0; k < 3; ++k) {
                PCPlotParameter p;
                p.name = SString(channels[k]);
                p.scalingType = 1;
                p.priority = 1;
                spec.SetPCPlotParameter(k, p);
            }
        }
        std::unique_ptr<PicList> list = Plot(spec);
        ASSERT_NE(list, nullptr);
        SString title;
        list->GetTitle(title);
        EXPECT_NE(std::string(title.Data(), size_t(title.Length())), "BlankGraph Parent");

        {
            pictest::World world(kWorldWidth, kWorldHeight);
            Rect at = kPlot;
            list->Draw(&at);
            const PictureDrawn d(world);
            EXPECT_EQ(d.MarkedOutside(c.bounds), 0);
            EXPECT_GE(d.Count([&](SInt32 h, SInt32 v) { return d.Marked(h, v); }), c.least);
            EXPECT_GE(d.Distinct(), c.shades);
            const int coloured = d.Count([&](SInt32 h, SInt32 v) { return d.Coloured(h, v); });
            if (c.coloured) {
                EXPECT_GE(coloured, c.least);
            } else {
                EXPECT_EQ(coloured, 0);
            }
        }

        // With its axes, as a person sees it; the axes stay in their picture.
        std::unique_ptr<Pic> axes(Axes(spec));
        ASSERT_NE(axes, nullptr);
        pictest::World world(kWorldWidth, kWorldHeight);
        Rect frame = kAxesPicture;
        axes->Draw(&frame);
        Rect at = kPlot;
        list->Draw(&at);
        EXPECT_EQ(PictureDrawn(world).MarkedOutside(kAxesPicture), 0);
        EXPECT_TRUE(pictest::SavePNG(world, std::string(c.name) + ".png"));
    }
}

TEST_F(GraphPicturesRealFileTest, DotPlotShowsExactlyThePixelsOfTheEvents)
{
    GParameter* x = Parm(0);
    GParameter* y = Parm(1);
    ASSERT_TRUE(x != nullptr && y != nullptr);
    ASSERT_EQ(x->GetDataRange(true), 1024u);
    ASSERT_EQ(y->GetDataRange(true), 1024u);
    // Channel c of 1024 falls on column c / 4 from the left, row c / 4 up
    // from the bottom.
    std::set<std::pair<SInt32, SInt32>> plain;
    for (SInt32 e = 0; e < sample->GetNRows(); ++e)
        plain.insert({kPlot.left + x->GetShort(e) / 4, kPlot.bottom - 1 - y->GetShort(e) / 4});

    GraphSpec spec;
    spec.SetGraphSpec(SString("FSC-H"), SString("SSC-H"), kGraphTypeDotPlot, 0, 20);
    std::unique_ptr<PicList> list = Plot(spec);
    pictest::World world(kWorldWidth, kWorldHeight);
    Rect at = kPlot;
    list->Draw(&at);
    EXPECT_EQ(PictureDrawn(world).MarkedPixels(), plain);
}

TEST_F(GraphPicturesRealFileTest, AxesDrawTheFrameAndTheAxesAskedFor)
{
    GraphSpec spec;
    spec.SetGraphSpec(SString("FSC-H"), SString("SSC-H"), kGraphTypeDotPlot, 0, 20);
    const struct { bool x, y; } cases[] = {{true, true}, {true, false}, {false, true}, {false, false}};
    for (const auto& c : cases) {
        SCOPED_TRACE(std::to_string(c.x) + std::to_string(c.y));
        std::unique_ptr<Pic> axes(Axes(spec, c.x, c.y));
        ASSERT_NE(axes, nullptr);
        pictest::World world(kWorldWidth, kWorldHeight);
        Rect picture = kAxesPicture;
        axes->Draw(&picture);
        const PictureDrawn d(world);
        EXPECT_EQ(d.MarkedOutside(kAxesPicture), 0);
        // The frame two pixels around the plot, whole; nothing inside it.
        int frame = 0;
        for (SInt32 h = kAxisFrame.left; h < kAxisFrame.right; ++h)
            frame += d.Marked(h, kAxisFrame.top) + d.Marked(h, kAxisFrame.bottom - 1);
        for (SInt32 v = kAxisFrame.top + 1; v < kAxisFrame.bottom - 1; ++v)
            frame += d.Marked(kAxisFrame.left, v) + d.Marked(kAxisFrame.right - 1, v);
        EXPECT_EQ(frame, 2 * (kAxisFrame.right - kAxisFrame.left) + 2 * (kAxisFrame.bottom - kAxisFrame.top - 2));
        const Rect inner = {SInt16(kAxisFrame.top + 1), SInt16(kAxisFrame.left + 1), SInt16(kAxisFrame.bottom - 1),
                            SInt16(kAxisFrame.right - 1)};
        EXPECT_EQ(d.Count([&](SInt32 h, SInt32 v) { return Inside(inner, h, v) && d.Marked(h, v); }), 0);
        // Ticks, numbers and titles lie below the frame for X, left of it for Y.
        const int below = d.Count([&](SInt32 h, SInt32 v) { return v >= kAxisFrame.bottom && d.Marked(h, v); });
        const int left = d.Count([&](SInt32 h, SInt32 v) { return h < kAxisFrame.left && d.Marked(h, v); });
        EXPECT_EQ(below > 100, c.x) << below;
        EXPECT_EQ(left > 100, c.y) << left;
    }
}

}  // namespace
