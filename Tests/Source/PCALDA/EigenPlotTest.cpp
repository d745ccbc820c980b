// The eigen plot: recordings of small plots kept as golden listings, and the
// rules a listing shows less plainly (panel layout, constant axes, vector
// threshold, dot caps, cancel).
#include "Source/Data/PCALDA/EigenPlot.h"

#include "SClass/FunctionLibraries/ColorConstants.h"
#include "SClass/Strings/SStringArray.h"
#include "SClass/Utilities/Pic.h"
#include "Tests/Support/RenderedPicture.h"
#include "Tests/Support/DataServiceDoubles.h"
#include "Tests/Support/TestHelpers.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <memory>
#include <regex>
#include <sstream>
#include <string>
#include <vector>

namespace {

// The inputs of one plot.
struct EPTPlot {
    long side = 200;
    T2DSArray<double> vectors;
    T2DSArray<double> data;
    SStringArray titles, labels;
    // The counts are set apart from the tables and not taken from them, so a test can ask for more
    // events, variables or components than the tables hold. Both start at zero and each plot must
    // set them; m stays at two components unless changed.
    long nEvents = 0, nVars = 0, m = 2;
    bool byClass = false, showVectors = false, showPoints = true, showNames = false;

    // The picture comes back through the last argument. It starts as null, so a plot that is
    // refused gives an empty pointer, which the tests check for; otherwise the caller owns the
    // picture.
    std::unique_ptr<Pic> Draw()
    {
        Pic* pic = nullptr;
        DisplayEigenPlot(side, vectors, data, titles, labels, nEvents, nVars, byClass, m, showVectors, showPoints,
                         showNames, pic);
        return std::unique_ptr<Pic>(pic);
    }
};

void EPTSetTable(T2DSArray<double>& table, const std::vector<std::vector<double>>& rows)
{
    // The first row fixes the width, so no later row may be longer. An empty list gives a table of
    // no rows and one column.
    const SInt32 columns = rows.empty() ? 1 : static_cast<SInt32>(rows[0].size());
    table.SetSize(static_cast<SInt32>(rows.size()), columns);
    for (size_t r = 0; r < rows.size(); ++r)
        for (size_t c = 0; c < rows[r].size(); ++c) table.At(static_cast<SInt32>(r), static_cast<SInt32>(c)) = rows[r][c];
}

void EPTSetTexts(SStringArray& texts, const std::vector<const char*>& items)
{
    texts.Clear();
    // Inserting at the current count appends, so the texts keep the order of the list: text i
    // belongs to component or variable i.
    for (const char* t : items) texts.InsertItemAt(texts.GetCount(), SString(t));
}

std::string EPTListing(Pic& pic)
{
    Rect frame = pic.BoundingRect(false);
    SString out;
    pic.RenderAsText(frame, out);
    std::string s(out.Data(), static_cast<size_t>(out.Length()));
    // Carriage returns become newlines here, so golden files and searches see ordinary text lines.
    for (char& c : s)
        if (c == '\r') c = '\n';
    return s;
}

size_t EPTCount(const std::string& listing, const char* entry)
{
    size_t n = 0;
    // This counts plain substrings, wherever they stand in a line. The search resumes one
    // character after each hit, and an entry that is absent gives 0.
    for (size_t at = listing.find(entry); at != std::string::npos; at = listing.find(entry, at + 1)) ++n;
    return n;
}

// Every PaintRect of the listing as {top, left, bottom, right}.
std::vector<std::vector<int>> EPTDots(const std::string& listing)
{
    std::vector<std::vector<int>> out;
    // Coordinates may be negative, hence the optional minus signs. The pattern is compiled once
    // and shared by later calls.
    static const std::regex dot(R"(PaintRect \{(-?\d+),(-?\d+),(-?\d+),(-?\d+)\})");
    for (auto it = std::sregex_iterator(listing.begin(), listing.end(), dot); it != std::sregex_iterator(); ++it)
        out.push_back({std::stoi((*it)[1]), std::stoi((*it)[2]), std::stoi((*it)[3]), std::stoi((*it)[4])});
    return out;
}

std::string EPTGoldenPath(const std::string& name) { return SourceDir() + "/Tests/Data/PCALDA/" + name; }

// Compares with the golden listing, or writes it when asked.
void EPTCheckGolden(const std::string& name, const std::string& listing)
{
    const std::string path = EPTGoldenPath(name);
    const char* update = std::getenv("QY_UPDATE_GOLDEN");
    // Only the exact value 1 rewrites the files. In that mode the function returns before any
    // comparison, so such a run checks nothing against the goldens.
    if (update != nullptr && std::strcmp(update, "1") == 0) {
        std::filesystem::create_directories(std::filesystem::path(path).parent_path());
        // Written and read as binary, so no newline translation can make equal listings differ
        // between platforms.
        std::ofstream(path, std::ios::binary) << listing;
        return;
    }
    std::ifstream in(path, std::ios::binary);
    if (!in) {
        // A missing file is a failure but not a fatal one, so the cases after it still run.
        ADD_FAILURE() << "no golden file " << path << " (QY_UPDATE_GOLDEN=1 writes it)";
        return;
    }
    std::stringstream golden;
    golden << in.rdbuf();
    EXPECT_EQ(golden.str(), listing) << name;
}

// Two components, two variables, five events, dots with vectors and names.
EPTPlot EPTTwoComponents()
{
    EPTPlot p;
    // Rows are variables and columns are components. The columns (0.8, 0.6) and (-0.6, 0.8) have
    // length 1 and are at right angles, as eigenvectors would be.
    EPTSetTable(p.vectors, {{0.8, -0.6}, {0.6, 0.8}});
    EPTSetTable(p.data, {{-2, -1}, {-1, 0.5}, {0, 0}, {1, -0.5}, {2, 1}});
    EPTSetTexts(p.titles, {"PCA P 1/2", "PCA P 2/2"});
    EPTSetTexts(p.labels, {"FL1", "FL2"});
    p.nEvents = 5;
    p.nVars = 2;
    p.m = 2;
    p.showVectors = true;
    p.showNames = true;
    return p;
}

// Four components over four variables, two classes of three events.
EPTPlot EPTFourComponents(bool showPoints)
{
    EPTPlot p;
    p.side = 300;
    // The fourth component mixes all the variables, (0.5, 0.5, -0.5, 0.5), again of length 1.
    // Variable D has no part in the first three, so its vector has zero length in panels made of
    // those alone.
    EPTSetTable(p.vectors, {{1, 0, 0, 0.5}, {0, 1, 0, 0.5}, {0, 0, 1, -0.5}, {0, 0, 0, 0.5}});
    // The fifth value of each row is the class, not a measurement. It stands in column nVars, just
    // after the four variables, which is where a plot by class needs it.
    EPTSetTable(p.data, {{0, 0, 0, 1, 0},
                         {1, 2, 0, 0, 0},
                         {2, 1, 1, 0, 0},
                         {5, 5, 3, 2, 1},
                         {6, 4, 4, 3, 1},
                         {7, 6, 2, 2, 1}});
    EPTSetTexts(p.titles, {"LDA D 1/4", "LDA D 2/4", "LDA D 3/4", "LDA D 4/4"});
    EPTSetTexts(p.labels, {"A", "B", "C", "D"});
    p.nEvents = 6;
    p.nVars = 4;
    p.m = 4;
    p.byClass = true;
    p.showPoints = showPoints;
    p.showVectors = true;
    p.showNames = false;
    return p;
}

class EigenPlotTest : public ::testing::Test {
protected:
    void SetUp() override { InstallServiceDoubles(); }
};

}  // namespace

TEST_F(EigenPlotTest, SmallPlotsRecordAsKept)
{
    const struct {
        const char* golden;
        EPTPlot (*make)();
    } cases[] = {
        {"eigenplot-m2-dots-vectors.txt", [] { return EPTTwoComponents(); }},
        {"eigenplot-m4-class-dots.txt", [] { return EPTFourComponents(true); }},
        {"eigenplot-m4-class-ellipses.txt", [] { return EPTFourComponents(false); }},
    };
    for (const auto& c : cases) {
        EPTPlot p = c.make();
        std::unique_ptr<Pic> pic = p.Draw();
        ASSERT_NE(pic, nullptr) << c.golden;
        EPTCheckGolden(c.golden, EPTListing(*pic));
    }
}

TEST_F(EigenPlotTest, PanelsFormATriangleWithTitlesBesideTheFirstOfARow)
{
    // With m components there is one panel for each pair, m(m - 1) / 2, and m - 1 rows with two
    // titles each. For m = 4 that is 6 panels and 2 * 3 = 6 titles.
    const struct {
        long m;
        size_t panels, titles;
    } cases[] = {{2, 1, 2}, {3, 3, 4}, {4, 6, 6}};
    for (const auto& c : cases) {
        EPTPlot p = EPTFourComponents(true);
        // The tables keep their four components. A smaller m is allowed and plots just the first
        // ones.
        p.m = c.m;
        p.showVectors = false;
        std::unique_ptr<Pic> pic = p.Draw();
        ASSERT_NE(pic, nullptr);
        const std::string listing = EPTListing(*pic);
        EXPECT_EQ(EPTCount(listing, "FrameRect"), c.panels) << "m = " << c.m;
        // One title across and one rotated title upwards per row.
        EXPECT_EQ(EPTCount(listing, "DrawText"), c.titles / 2) << "m = " << c.m;
        EXPECT_EQ(EPTCount(listing, "RotatedText"), c.titles / 2) << "m = " << c.m;
        // The dots shrink as panels multiply: 3, 2, then 1 pixel.
        const std::vector<std::vector<int>> dots = EPTDots(listing);
        ASSERT_FALSE(dots.empty());
        // Items 3 and 1 are right and left, so the difference is the width of the dot: 5 - 2 = 3
        // pixels for two components.
        EXPECT_EQ(dots[0][3] - dots[0][1], c.m >= 4 ? 1 : 5 - c.m) << "m = " << c.m;
    }
}

TEST_F(EigenPlotTest, AConstantProjectionPutsTheDotsOnTheLowEdge)
{
    EPTPlot p;
    EPTSetTable(p.vectors, {{1, 0}, {0, 1}});
    // The range of component 0 is 7 - 7 = 0, so scaling by the range would divide by zero.
    // Component 1 runs 0, 1, 2, and its dots must still move to the right.
    EPTSetTable(p.data, {{7, 0}, {7, 1}, {7, 2}});   // component 0, upwards, is 7 throughout
    EPTSetTexts(p.titles, {"x", "y"});
    p.nEvents = 3;
    p.nVars = 2;
    std::unique_ptr<Pic> pic = p.Draw();
    ASSERT_NE(pic, nullptr);
    const std::vector<std::vector<int>> dots = EPTDots(EPTListing(*pic));
    ASSERT_EQ(dots.size(), 3u);
    // Panel (20, 0)-(200, 180): inner bottom 178; a dot's bottom is its y.
    for (const auto& d : dots) EXPECT_EQ(d[2], dots[0][2]);
    EXPECT_LT(dots[0][1], dots[1][1]);
    EXPECT_LT(dots[1][1], dots[2][1]);
}

TEST_F(EigenPlotTest, VectorsLongerThanAFifthAreDrawn)
{
    EPTPlot p;
    // The length is taken over both components and must exceed 0.2. v0 and v1 are exactly 0.2 and
    // stay out; v2 is 0.21; v3 is about 0.212 though each part is only 0.15; v4 is about 0.141 and
    // stays out.
    EPTSetTable(p.vectors, {{0.2, 0}, {0, -0.2}, {0.21, 0}, {0.15, 0.15}, {0.1, 0.1}});
    EPTSetTable(p.data, {{1, 1, 1, 1, 1}, {2, 0, 1, 0, 1}});
    EPTSetTexts(p.titles, {"a", "b"});
    EPTSetTexts(p.labels, {"v0", "v1", "v2", "v3", "v4"});
    p.nEvents = 2;
    p.nVars = 5;
    p.showVectors = true;
    p.showNames = true;
    std::unique_ptr<Pic> pic = p.Draw();
    ASSERT_NE(pic, nullptr);
    const std::string listing = EPTListing(*pic);
    EXPECT_EQ(EPTCount(listing, "LineTo"), 2u) << listing;
    // The name goes with its vector: one that is too short to be drawn leaves no label either.
    EXPECT_EQ(listing.find("v0"), std::string::npos);
    EXPECT_EQ(listing.find("v1"), std::string::npos);
    EXPECT_NE(listing.find("v2"), std::string::npos);
    EXPECT_NE(listing.find("v3"), std::string::npos);
    EXPECT_EQ(listing.find("v4"), std::string::npos);
}

TEST_F(EigenPlotTest, DotsStopAtTenThousandPerClassAndPanel)
{
    const struct {
        bool byClass;
        size_t dots;
    } cases[] = {{false, 10000}, {true, 12000}};
    for (const auto& c : cases) {
        EPTPlot p;
        EPTSetTable(p.vectors, {{1, 0}, {0, 1}});
        std::vector<std::vector<double>> rows;
        // Value pairs repeat after 97 * 89 = 8633 rows, so the expected counts also show that dots
        // on the same spot are each recorded. The last column puts 10,000 events in class 0 and
        // 2,000 in class 3; without classes they are one group, cut at 10,000.
        for (int i = 0; i < 12000; ++i) rows.push_back({double(i % 97), double(i % 89), i < 10000 ? 0.0 : 3.0});
        EPTSetTable(p.data, rows);
        EPTSetTexts(p.titles, {"x", "y"});
        p.nEvents = 12000;
        p.nVars = 2;
        p.byClass = c.byClass;
        std::unique_ptr<Pic> pic = p.Draw();
        ASSERT_NE(pic, nullptr);
        const std::string listing = EPTListing(*pic);
        EXPECT_EQ(EPTDots(listing).size(), c.dots) << c.byClass;
        if (c.byClass) {
            // Class 3 in the fourth colour of the sequence.
            const RGBColor& k = kRGBColorSequence2[3];
            std::ostringstream colour;
            colour << "ForeColor " << k.red << "," << k.green << "," << k.blue;
            EXPECT_NE(listing.find(colour.str()), std::string::npos);
        }
    }
}

TEST_F(EigenPlotTest, CancellingKeepsWhatWasDrawn)
{
    EPTPlot p;
    EPTSetTable(p.vectors, {{1, 0, 0}, {0, 1, 0}, {0, 0, 1}});
    std::vector<std::vector<double>> rows;
    for (int i = 0; i < 15000; ++i) rows.push_back({double(i % 101), double(i % 103), double(i % 107)});
    EPTSetTable(p.data, rows);
    EPTSetTexts(p.titles, {"1", "2", "3"});
    p.nEvents = 15000;
    p.nVars = 3;
    p.m = 3;
    // Vectors are switched on so that finding no LineTo below means the stop came before them.
    p.showVectors = true;
    // Ticks at dot 0 and dot 10,000 of the first panel: Stop on the second.
    TheProgressDouble().stopAnswers.Push(false, true);
    std::unique_ptr<Pic> pic = p.Draw();
    ASSERT_NE(pic, nullptr);
    const std::string listing = EPTListing(*pic);
    // The cap per class would also leave 10,000 dots in this panel. The single frame, where three
    // components would give three, is what shows that the plot stopped.
    EXPECT_EQ(EPTCount(listing, "FrameRect"), 1u);
    EXPECT_EQ(EPTDots(listing).size(), 10000u);
    EXPECT_EQ(EPTCount(listing, "LineTo"), 0u);
    // Groups stay balanced in what was recorded.
    EXPECT_EQ(EPTCount(listing, "StartGroup"), EPTCount(listing, "EndGroup"));
    // The size is asserted before the ticks are indexed. It also shows that nothing more was
    // reported after the stop.
    ASSERT_EQ(TheProgressDouble().ticks.size(), 2u);
    // The whole is 3 panels times 15,000 events, 45,000, with the events beyond the dot cap
    // included. The tick at dot i reports i + 1.
    EXPECT_FLOAT_EQ(TheProgressDouble().ticks[0].fraction, 1.0f / 45000);
    EXPECT_FLOAT_EQ(TheProgressDouble().ticks[1].fraction, 10001.0f / 45000);
}

TEST_F(EigenPlotTest, ArgumentsBeyondTheTablesAreNeverRead)
{
    const struct {
        const char* what;
        void (*change)(EPTPlot&);
    } cases[] = {
        {"one component", [](EPTPlot& p) { p.m = 1; }},
        {"no events", [](EPTPlot& p) { p.nEvents = 0; }},
        {"more components than the vectors hold", [](EPTPlot& p) { p.m = 3; }},
        {"more variables than the data holds", [](EPTPlot& p) { p.nVars = 3; }},
        {"classes without their column", [](EPTPlot& p) { p.byClass = true; }},
    };
    for (const auto& c : cases) {
        // Each case starts from a fresh valid plot and breaks one condition. The base has 2
        // components, 2 variables and 5 events with no class column, so m = 3, nVars = 3 or
        // byClass each ask for a column that is not there.
        EPTPlot p = EPTTwoComponents();
        c.change(p);
        std::unique_ptr<Pic> pic = p.Draw();
        EXPECT_EQ(pic, nullptr) << c.what;
    }
    // Fewer titles and labels than components and variables: blank texts.
    {
        EPTPlot p = EPTTwoComponents();
        EPTSetTexts(p.titles, {"only"});
        p.labels.Clear();
        std::unique_ptr<Pic> pic = p.Draw();
        ASSERT_NE(pic, nullptr);
        const std::string listing = EPTListing(*pic);
        // Both vectors have length 1 and are still drawn; missing texts cost only the texts.
        EXPECT_EQ(EPTCount(listing, "LineTo"), 2u);
        EXPECT_EQ(listing.find("FL1"), std::string::npos);
    }
    // More events asked for than the data holds: only those it holds.
    EPTPlot p = EPTTwoComponents();
    // Too many events are cut to the 5 rows of the table, whereas too many variables or components
    // refuse the whole plot.
    p.nEvents = 50;
    p.showVectors = false;
    std::unique_ptr<Pic> pic = p.Draw();
    ASSERT_NE(pic, nullptr);
    EXPECT_EQ(EPTDots(EPTListing(*pic)).size(), 5u);
}

TEST_F(EigenPlotTest, PlotsRenderForALook)
{
    const struct {
        const char* file;
        EPTPlot (*make)();
    } cases[] = {
        {"eigen-plot-two-components.png", [] { return EPTTwoComponents(); }},
        {"eigen-plot-four-classes-dots.png", [] { return EPTFourComponents(true); }},
        {"eigen-plot-four-classes-ellipses.png", [] { return EPTFourComponents(false); }},
    };
    for (const auto& c : cases) {
        EPTPlot p = c.make();
        std::unique_ptr<Pic> pic = p.Draw();
        ASSERT_NE(pic, nullptr);
        RenderedPicture shot(pic.get(), static_cast<SInt16>(p.side), static_cast<SInt16>(p.side));
        // The image is written before the colour check, so it is there to look at when the check
        // fails.
        shot.WritePNG(c.file);
        // Something blue or coloured landed inside the first panel.
        bool coloured = false;
        // Channels run to 65535. White fails on red and green, and black fails on blue, so
        // background and black lines or text cannot satisfy this.
        for (const RGBColor& px : shot.pixels)
            coloured = coloured || (px.blue > 40000 && px.red < 20000 && px.green < 20000);
        EXPECT_TRUE(coloured) << c.file;
    }
}
