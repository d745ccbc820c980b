// The compensation wizard's graph pane: the rules of its pictures, the gate
// columns and Y-by-Y plots drawn from the shared single-stain controls, the
// rebuilt picture with one band per row, the matrix table's heat map, the
// spectral menu, the pane switches and the output commands.
#include "Platform/PowerPlant/LEditField.h"
#include "Platform/PowerPlant/UPrinting.h"
#include "Platform/QuickDraw/QDOffscreen.h"
#include "Platform/Toolbox/Files.h"
#include "SClass/FunctionLibraries/ColorConstants.h"
#include "SClass/PanesAndViews/SPicture.h"
#include "SClass/Strings/SStringTableByRow.h"
#include "SClass/Strings/SStringTableRender.h"
#include "SClass/Utilities/Pic.h"
#include "SClass/Utilities/PicFiles.h"
#include "Source/Data/Gates/FPolygonGate.h"
#include "Source/Data/GraphWindow/GraphSpec.h"
#include "Source/Data/Platforms/Compensation/CompWizGraphicsRules.h"
#include "Source/Data/Preferences/Preferences.h"
#include "Source/Data/Preferences/QyntelAppPreferences.h"
#include "Source/Documents/Workspace/VavArer.h"
#include "Tests/Source/Gates/GateComputeTestSupport.h"
#include "Tests/Support/CompWizardTestSupport.h"
#include "Tests/Support/StringTableRenderProbe.h"

#include <algorithm>
#include <cctype>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

namespace {

using compwiztest::CompWizardFixture;
namespace fs = std::filesystem;

// The length is passed explicitly, so the copy does not rely on a terminating zero in the SString
// data.
std::string CWGTestText(const SString& s) { return std::string(s.Data(), size_t(s.Length())); }

// The picture's listing, one line per drawing step.
std::string ListingOf(PicItem* item)
{
    // A null item or one that is not a Pic gives an empty listing, so a caller looking for text in
    // it fails its expectation instead of crashing.
    auto* pic = dynamic_cast<Pic*>(item);
    if (pic == nullptr) return {};
    Rect frame = pic->BoundingRect(false);
    SString listing;
    pic->RenderAsText(frame, listing);
    return CWGTestText(listing);
}

// Every text the picture draws level, blanks removed (wrapping splits lines anywhere).
std::string DrawnTextOf(PicItem* item)
{
    // Works on the text listing, not on pixels: each line holding "DrawText " contributes what
    // follows it, joined without separators. Turned text is listed as "RotatedText" and so stays
    // out, which is why the tests count it separately.
    const std::string all = ListingOf(item);
    std::string out;
    size_t at = 0;
    while ((at = all.find("DrawText ", at)) != std::string::npos) {
        // Steps over the nine characters of "DrawText ", both to reach the text itself and to keep
        // the next search from finding the same match again.
        at += 9;
        // The text runs to the end of its line. On a last line without a line break the search
        // gives npos, which the next statement must not use in the subtraction.
        const size_t end = all.find_first_of("\r\n", at);
        out += all.substr(at, end == std::string::npos ? std::string::npos : end - at);
    }
    // The unsigned char parameter matters: isspace is undefined for negative values, which plain
    // char can yield for characters above 127.
    out.erase(std::remove_if(out.begin(), out.end(), [](unsigned char c) { return std::isspace(c) != 0; }), out.end());
    return out;
}

// Strips an expected sentence the same way DrawnTextOf strips the drawn one. Both sides of a
// comparison must go through this, or a blank in the expected text would never match.
std::string Squeezed(std::string s)
{
    s.erase(std::remove_if(s.begin(), s.end(), [](unsigned char c) { return std::isspace(c) != 0; }), s.end());
    return s;
}

// Compares the 16-bit channels exactly, without tolerance, so a colour that is one step off counts
// as different.
bool SameColour(const RGBColor& a, const RGBColor& b) { return a.red == b.red && a.green == b.green && a.blue == b.blue; }

// Writes one cell, adding rows as needed: row 3 in a table of two rows makes it four rows long.
// Columns are not added, so the column must exist already.
void SetTableCell(SStringTableByRow& table, SInt32 row, SInt32 column, const char* text)
{
    if (table.GetNRows() <= row) table.ExpandTo(row + 1);
    (*table[row])[column]->Assign(text);
}

// Builds on the loaded controls of CompWizardFixture. SetCheckBox and PicturePane go straight
// through the wizard's window, so MakeWizardWithWindow has to run before either of them.
class CompWizardGraphicsTest : public CompWizardFixture {
protected:
    // A wizard with its window and control table, rows named after the
    // controls and their stains as primary colours.
    FCompWizard* MakeWizardWithWindow()
    {
        FCompWizard* w = MakeWizard();
        // The window and its two tables are set up here only if the wizard came without a window.
        // The casts leave a table pointer null when the pane is absent or of another class, so
        // tests that need the control table assert on it.
        if (w->fWindow == nullptr) {
            w->fWindow = LWindow::CreateWindow(kCompWizardWindowID, nullptr);
            w->fWizList = dynamic_cast<CompWizList*>(w->fWindow->FindPaneByID(kCWPaneControlTable));
            w->fMatrix = dynamic_cast<RowTableView*>(w->fWindow->FindPaneByID(kCWPaneMatrixTable));
            if (w->fWizList != nullptr) w->fWizList->SetWizard(w);
        }
        // RecreateGraphs does nothing while the wizard is constructing or its graphs are hidden,
        // so both flags are set here for the tests that rebuild the picture.
        w->fConstructing = false;
        w->fGraphsShown = true;
        CompWizList* list = w->fWizList;
        if (list != nullptr) {
            // Only the column count grows; passing the present row count keeps the rows as they
            // are. Without enough columns the cell writes below would have no place to go.
            if (list->GetNCols() < kCWColumnCount) list->ExpandTo(list->GetNRows(), kCWColumnCount);
            for (size_t i = 0; i < nodes.size(); ++i) {
                // Row 0 is the heading, so control i sits on row i + 1. This is why the tests pair
                // nodes[1] and positives[1] with row 2.
                const SInt32 row = SInt32(i + 1);
                SetTableCell(*list, row, kCWColSampleName, compwiztest::CompWizControls()[i].file);
                const std::string stain = stains[nodes[i]];
                // The stain map's word "unstained" is replaced by the kUnstained text; other
                // stains go into the table unchanged.
                SetTableCell(*list, row, kCWColPrimaryColor, stain == "unstained" ? kUnstained : stain.c_str());
            }
        }
        return w;
    }

    // Sets a control's value without the wizard reacting to it; the tests then call RecreateGraphs
    // themselves. A missing pane fails the test, but the assertion leaves only this helper, and
    // the caller carries on.
    void SetCheckBox(PaneIDT id, bool on)
    {
        LPane* pane = wizard->fWindow->FindPaneByID(id);
        ASSERT_NE(pane, nullptr);
        // The earlier state is remembered so that a wizard that was not listening is not switched
        // to listening as a side effect.
        const bool listening = wizard->IsListening();
        wizard->StopListening();
        pane->SetValue(on ? 1 : 0);
        if (listening) wizard->StartListening();
    }

    // Gives null if the pane is missing or is not an SPicture, so callers assert on it before use.
    SPicture* PicturePane() const { return dynamic_cast<SPicture*>(wizard->fWindow->FindPaneByID(kCWPanePicture)); }

    // A child population under parent holding the first half of its events.
    FPopulationNode* AddHalf(FPopulationNode* parent, FSampleNode* node, const char* name)
    {
        FSample* sample = node->ParentSample();
        FEventNumberGate* gate = sample->GetGateMgr()->MakeEventGate();
        // The bounds are event numbers counted from 0 with both ends included: 10000 events give 0
        // to 4999.
        gate->SetGateBounds(0, sample->GetNRows() / 2 - 1);
        return AddGatePopulation(gate, parent, SString(name));
    }

    // A polygon gate drawn on x, y of parent's graph, and its population.
    FPopulationNode* AddPolygon(FSampleNode* root, FPopulationNode* parent, const char* name, const char* x,
                                const char* y, std::vector<Point> outline)
    {
        // The same two axis names go into the graph's spec and onto the outline, so that the gate
        // and the graph it is drawn on agree about which parameters they use.
        GraphSpec spec;
        spec.SetGraphSpec(SString(x), SString(y), kGraphTypeDotPlot, 0, 20);
        ObPolygon* shape = gatecompute::Outline(kObPolygonType, outline);
        shape->SetXAxisName(SString(x));
        shape->SetYAxisName(SString(y));
        // A gate directly below the sample is made with no parent population, although the
        // population tree further down does take the root itself as parent.
        FPolygonGate* gate = root->ParentSample()->GetGateMgr()->MakeGate(&spec, shape, parent == root ? nullptr : parent);
        if (gate == nullptr) return nullptr;
        // The order matters: the gate must exist first because the population is created from its
        // gate bit, and the gate is tied to the population before the gates are computed.
        FPopulationNode* node = root->CreatePopulationNode(SString(name), parent, gate->GetGateBit());
        root->AddPopulationNode(node, parent);
        gate->SetPopulation(node);
        // Null means that the gate could not be made or its events could not be computed. Callers
        // assert on the result, since a population nested below it depends on it.
        return node->ComputePopulationGates() ? node : nullptr;
    }

    static fs::path ShotPath(const char* name) { return ScreenshotDir() / name; }

    // Saving is an expectation, so a file that cannot be written marks the test as failed but lets
    // its remaining checks run. An item that is not a Pic ends this helper early.
    static void SavePicturePNG(PicItem* item, const char* name)
    {
        auto* pic = dynamic_cast<Pic*>(item);
        ASSERT_NE(pic, nullptr);
        FSSpec spec{};
        FSPathMakeFSSpec(ShotPath(name).string(), &spec);
        EXPECT_TRUE(SavePictToFile(spec, pic, 'ogle', 'PNGf')) << name;
    }
};

// ---- rules ------------------------------------------------------------------------------------

TEST(CompWizGraphicsRulesTest, HeatMapRunsFromWhiteToFullRed)
{
    // The worked step below implies about 3.28 steps for each unit above 0.5. For 10.5 that is 10
    // * 3.28 = 32.8, cut to 32 steps, leaving 65535 - 32768 = 32767 in green and blue.
    struct Case {
        double value;
        UInt16 greenBlue;
    } cases[] = {
        {-3, 65535}, {0, 65535}, {0.4, 65535}, {0.5, 65535},
        // 1.0 - 0.5 = 0.5 -> int(1.64) = 1 step of 1024.
        {1.0, 65535 - 1024}, {10.5, UInt16(65535 - 32 * 1024)},
        // From 20 on the colour is full red; beyond it stays there.
        {20, 0}, {25, 0}, {1e30, 0},
    };
    // Red stays at its full value throughout; the shade comes from lowering green and blue
    // together, so the two must stay equal or the map would drift off the line from white to red.
    for (const Case& c : cases) {
        const RGBColor colour = CompWizHeatColour(c.value);
        EXPECT_EQ(colour.red, 65535) << c.value;
        EXPECT_EQ(colour.green, c.greenBlue) << c.value;
        EXPECT_EQ(colour.blue, c.greenBlue) << c.value;
    }
}

// The result is the index of the last row to colour, with 0, the heading row, standing for nothing
// to colour.
TEST(CompWizGraphicsRulesTest, HeatRowsLeaveOutTheRowsBelowAnOriginTable)
{
    // The first column alone decides. With "Weights" at row 4 the range runs through it to 4, but
    // a following "Origin" pulls the end back to 2, the last row above the blank one. The heading
    // must be "SSM" as a whole: "SSMx" gives 0.
    struct Case {
        const char* what;
        std::vector<const char*> firstColumn;
        SInt32 last;
    } cases[] = {
        {"no spreading matrix", {"", "FL1", "FL2"}, 0},
        {"a spreading matrix", {"SSM", "FL1", "FL2", "FL3"}, 3},
        {"weights without origin", {"SSM", "FL1", "FL2", "", "Weights"}, 4},
        {"weights and origin", {"SSM", "FL1", "FL2", "", "Weights", "Origin"}, 2},
        {"a heading that only starts like it", {"SSMx", "FL1"}, 0},
    };
    for (const Case& c : cases) {
        // The table starts with two columns and no text; SetTableCell adds the rows while the
        // first column is filled from the case.
        SStringTableByRow table(2);
        for (size_t r = 0; r < c.firstColumn.size(); ++r) SetTableCell(table, SInt32(r), 0, c.firstColumn[r]);
        EXPECT_EQ(CompWizHeatLastRow(table), c.last) << c.what;
    }
}

TEST(CompWizGraphicsRulesTest, YByYTriangleSizesAndCells)
{
    // For n colours there are n - 1 cells a side plus a 20-pixel margin. Four colours: 3 * 132 + 2
    // * 10 + 20 = 436. Six use the half-size cells: 5 * 66 + 4 * 5 + 20 = 370. Few colours need
    // extra room: with two it widens the picture only, 152 + 162 = 314, while with three the 33 is
    // added both ways.
    struct Case {
        SInt32 n, cell, gap, extra, width, height;
    } cases[] = {
        {2, 132, 10, 162, 152 + 162, 152},
        {3, 132, 10, 33, 294 + 33, 294 + 33},
        {4, 132, 10, 0, 436, 436},
        {5, 132, 10, 0, 578, 578},
        {6, 66, 5, 0, 370, 370},
    };
    for (const Case& c : cases) {
        const CompWizYByYLayout l = CompWizYByYGeometry(c.n);
        EXPECT_EQ(l.cell, c.cell) << c.n;
        EXPECT_EQ(l.gap, c.gap) << c.n;
        EXPECT_EQ(l.extra, c.extra) << c.n;
        EXPECT_EQ(l.width, c.width) << c.n;
        EXPECT_EQ(l.height, c.height) << c.n;
        // Every pair's cell lies inside the picture and no two overlap.
        std::vector<Rect> cells;
        // Takes each unordered pair once, the lower colour first: four colours give 6 cells, six
        // give 15.
        for (SInt32 a = 0; a < c.n; ++a)
            for (SInt32 b = a + 1; b < c.n; ++b) cells.push_back(CompWizYByYCell(l, a, b));
        EXPECT_EQ(cells.size(), size_t(c.n * (c.n - 1) / 2));
        for (size_t i = 0; i < cells.size(); ++i) {
            EXPECT_EQ(cells[i].right - cells[i].left, l.cell);
            EXPECT_LE(cells[i].right, l.width) << c.n;
            EXPECT_LE(cells[i].bottom, l.height) << c.n;
            // Starting at i + 1 compares each two cells once and never a cell with itself, which
            // would of course overlap.
            for (size_t j = i + 1; j < cells.size(); ++j) {
                Rect overlap;
                // SectRect reports an overlap only where the rectangles share area, so cells that
                // merely touch would pass.
                EXPECT_FALSE(SectRect(&cells[i], &cells[j], &overlap)) << c.n << " " << i << " " << j;
            }
        }
    }
    // Colour 1 against colour 0 sits top left, after the 20-pixel margin.
    const Rect first = CompWizYByYCell(CompWizYByYGeometry(4), 0, 1);
    EXPECT_EQ(first.top, 0);
    EXPECT_EQ(first.left, 20);
}

TEST(CompWizGraphicsRulesTest, SpectralMenuChoices)
{
    // One step is a menu choice followed by the state expected after it: whether the choice did
    // anything, then the four options. Steps of a case build on each other.
    struct Step {
        SInt32 item;
        bool acted, showAll, showRange, sort, laserFirst;
    };
    struct Case {
        const char* what;
        std::vector<Step> steps;
    } cases[] = {
        {"the title and separators do nothing", {{1, false, false, false, false, false}, {2, false, false, false, false, false},
                                                  {5, false, false, false, false, false}}},
        {"individual spectra and ranges toggle", {{3, true, true, false, false, false}, {4, true, true, true, false, false},
                                                   {3, true, false, true, false, false}}},
        {"laser first twice turns sorting off", {{6, true, false, false, true, true}, {6, true, false, false, false, true}}},
        {"wavelength after laser keeps sorting on", {{6, true, false, false, true, true}, {7, true, false, false, true, false},
                                                      {7, true, false, false, false, false}}},
    };
    for (const Case& c : cases) {
        // One options object lives through a whole case, which is what lets a second choice of the
        // same item undo the first.
        CompWizSpecOptions o;
        for (const Step& s : c.steps) {
            EXPECT_EQ(CompWizApplySpecMenuItem(s.item, o), s.acted) << c.what << " item " << s.item;
            EXPECT_EQ(o.showAll, s.showAll) << c.what << " item " << s.item;
            EXPECT_EQ(o.showRange, s.showRange) << c.what << " item " << s.item;
            EXPECT_EQ(o.sortDetectors, s.sort) << c.what << " item " << s.item;
            // The laser flag decides the order only while sorting is on, so its value is not
            // checked after a step that turns sorting off. Choosing the order already in force
            // turns sorting off; choosing the other one just changes the order.
            if (o.sortDetectors) {
                EXPECT_EQ(o.sortLaserFirst, s.laserFirst) << c.what << " item " << s.item;
            }
        }
    }
}

// Detectors are spaced by the plot width divided by their number, so the last one stops a full
// step short of the right end of the plot.
TEST(CompWizGraphicsRulesTest, DetectorsSpreadOverThePlotWidth)
{
    // 4 detectors on 400 pixels from 10: margin 50, plot width 300.
    EXPECT_EQ(CompWizDetectorX(10, 400, 4, 0), 60);
    // One step is 300 / 4 = 75 pixels, so detector 1 is at 60 + 75 = 135 and detector 3 at 60 +
    // 225 = 285.
    EXPECT_EQ(CompWizDetectorX(10, 400, 4, 1), 135);
    EXPECT_EQ(CompWizDetectorX(10, 400, 4, 3), 285);
    // With no detectors the left edge comes back unchanged; the count must not be used as a
    // divisor here.
    EXPECT_EQ(CompWizDetectorX(10, 400, 0, 0), 10);
}

// ---- pictures of the controls ------------------------------------------------------------------

TEST_F(CompWizardGraphicsTest, GateColumnHasOneCellPerLevelBelowTheSample)
{
    COMP_WIZARD_LOAD_OR_SKIP();
    MakeWizardWithWindow();
    ASSERT_NE(wizard->fWizList, nullptr);
    // The two populations form a chain below the second control's sample, one level for plus and
    // two for half, which gives the one-cell and two-cell cases their input.
    FPopulationNode* plus = positives[1];
    FPopulationNode* half = AddHalf(plus, nodes[1], "half");
    ASSERT_NE(half, nullptr);
    // Gates drawn on graphs: cells on scatter, bright ones on FL1 inside them.
    FPopulationNode* cells = AddPolygon(nodes[1], nodes[1], "Cells", "FSC-H", "SSC-H",
                                        {Point{10, 10}, Point{10, 245}, Point{245, 245}, Point{245, 10}});
    // Stops here on failure, since the next gate is drawn inside this population.
    ASSERT_NE(cells, nullptr);
    FPopulationNode* bright = AddPolygon(nodes[1], cells, "Bright", "FL1-H", "FL2-H",
                                         {Point{0, 120}, Point{0, 255}, Point{255, 255}, Point{255, 120}});
    ASSERT_NE(bright, nullptr);
    // The caption's height moves the graphs down, so the expected positions are worked out from
    // the size held in text traits 133 and keep up if that size is changed.
    const SInt32 fontSize = [] {
        TextTraitsRecord t;
        SStringTableByRow::LoadTextTraits(133, t);
        return SInt32(t.size);
    }();

    // The chain lists the populations expected as cells, from the one nearest the sample down to
    // the control's own. An empty chain goes with a hint, the text drawn in place of graphs.
    struct Case {
        const char* what;
        FPopulationNode* population;
        bool positive;
        std::vector<FPopulationNode*> chain;
        const char* hint;
    } cases[] = {
        {"one level below the sample", plus, true, {plus}, nullptr},
        {"two levels", half, false, {plus, half}, nullptr},
        {"two drawn gates", bright, true, {cells, bright}, nullptr},
        {"the sample itself", nodes[1], true, {},
         "The positive events for this compensation control are the ungated sample."},
        {"the sample in the negative column", nodes[1], false, {},
         "The positive events for this compensation control are the ungated sample."},
        {"no negative gate", nullptr, false, {}, "This compensation control does not have a negative gate defined."},
        {"no positive gate", nullptr, true, {}, "This compensation control does not have a positive gate defined."},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // Graph entries gather in the wizard, so they are emptied for each case; otherwise the
        // counts below would include cells from the case before.
        wizard->fGraphInfo.Clear();
        Rect rect{};
        // The returned picture belongs to the caller, and the unique_ptr frees it even when an
        // assertion leaves the test early. The 2 is the table row of nodes[1], which comes back in
        // each graph entry.
        std::unique_ptr<Pic> pic(CompWizGateColumn(*wizard, 2, c.population, c.positive, kYellow, kGray2, kBlack, rect));
        ASSERT_NE(pic, nullptr);
        // A hint takes the room of a single graph, 168 by 150, and must not register a graph
        // entry, or a double-click on the text would find something to open.
        if (c.hint != nullptr) {
            EXPECT_EQ(rect.right - rect.left, 168);
            EXPECT_EQ(rect.bottom - rect.top, 150);
            EXPECT_NE(DrawnTextOf(pic.get()).find(Squeezed(c.hint)), std::string::npos);
            EXPECT_EQ(wizard->fGraphInfo.GetCount(), 0);
            continue;
        }
        const SInt32 k = SInt32(c.chain.size());
        // The graphs begin at font size + 8 and are 150 high, which adds up to font size + 158.
        EXPECT_EQ(rect.bottom - rect.top, fontSize + 158);
        // Graphs are 168 wide and 169 apart, so two of them need 2 * 169 - 1 = 337 pixels. This is
        // a lower bound; the column may be wider.
        EXPECT_GE(rect.right - rect.left, k * 169 - 1);
        EXPECT_NE(DrawnTextOf(pic.get()).find(Squeezed(std::string("FL1-H: Gates defining ") +
                                                       (c.positive ? "positive" : "negative") + " events.")),
                  std::string::npos);
        // An assertion, because the loop below indexes the entries by chain position and must not
        // run past them.
        ASSERT_EQ(wizard->fGraphInfo.GetCount(), k);
        for (SInt32 i = 0; i < k; ++i) {
            const CompWizGraphInfo& g = wizard->fGraphInfo[i];
            // The member nearest the sample on the left, the control's own population on the right.
            EXPECT_EQ(g.population, c.chain[size_t(i)]) << i;
            EXPECT_EQ(g.row, 2);
            EXPECT_EQ(g.flag != 0, c.positive);
            // The first graph starts at 0 and the second at 169, leaving one pixel between
            // neighbours.
            EXPECT_EQ(g.rect.left, i * 169);
            EXPECT_EQ(g.rect.top, fontSize + 8);
            EXPECT_EQ(g.rect.right - g.rect.left, 168);
            EXPECT_EQ(g.rect.bottom - g.rect.top, 150);
        }
        if (c.population == bright) SavePicturePNG(pic.get(), "compwizard-gate-column.png");
    }
}

// Guards against a picture leaving traces in the preferences it shares with the rest of the
// workspace, both in the values and in whether the workspace defines them at all.
TEST_F(CompWizardGraphicsTest, GatePicturesLeaveTheWorkspacePreferencesAsTheyWere)
{
    COMP_WIZARD_LOAD_OR_SKIP();
    MakeWizardWithWindow();
    GenericPreferences* prefs = PrefObj(workspace->WorkspacePreferences());
    ASSERT_NE(prefs, nullptr);
    // One of them defined by the workspace beforehand, the others not.
    prefs->SetPreferenceSource(GW_DefaultGatePenWidth)->GW_DefaultGatePenWidth = 2;
    prefs->UndefinePreference(GW_ShowGateNamesOnGraphs);
    prefs->UndefinePreference(GW_GraphGateFrequencyTextTraits);
    // Read after the preferences were undefined, so these are the values that apply without a
    // definition in the workspace. They are compared again once the picture is drawn.
    const bool namesBefore = PreferenceOrFactory(prefs, GW_ShowGateNamesOnGraphs).GW_ShowGateNamesOnGraphs;
    const SInt16 sizeBefore = PreferenceOrFactory(prefs, GW_GraphGateFrequencyTextTraits).GW_GraphGateFrequencyTextTraits.size;

    Rect rect{};
    std::unique_ptr<Pic> pic(CompWizGateColumn(*wizard, 2, AddHalf(positives[1], nodes[1], "half"), true, kYellow,
                                               kGray2, kBlack, rect));
    ASSERT_NE(pic, nullptr);
    // Value and definition are checked separately: putting back the right value but leaving it
    // defined in the workspace would still change the preferences, since an undefined one must
    // remain undefined.
    EXPECT_TRUE(prefs->DefinesPreference(GW_DefaultGatePenWidth));
    EXPECT_EQ(PreferenceOrFactory(prefs, GW_DefaultGatePenWidth).GW_DefaultGatePenWidth, 2);
    EXPECT_FALSE(prefs->DefinesPreference(GW_ShowGateNamesOnGraphs));
    EXPECT_FALSE(prefs->DefinesPreference(GW_GraphGateFrequencyTextTraits));
    EXPECT_EQ(PreferenceOrFactory(prefs, GW_ShowGateNamesOnGraphs).GW_ShowGateNamesOnGraphs, namesBefore);
    EXPECT_EQ(PreferenceOrFactory(prefs, GW_GraphGateFrequencyTextTraits).GW_GraphGateFrequencyTextTraits.size,
              sizeBefore);
}

TEST_F(CompWizardGraphicsTest, YByYTriangleOfTheControlsColours)
{
    COMP_WIZARD_LOAD_OR_SKIP();
    MakeWizardWithWindow();
    const std::vector<SString> four = {SString("FL1-H"), SString("FL2-H"), SString("FL3-H"), SString("FL4-H")};
    const std::vector<SString> six = {SString("FL1-H"), SString("FL2-H"), SString("FL3-H"),
                                      SString("FL4-H"), SString("FSC-H"), SString("SSC-H")};
    // The sizes follow from the geometry for the number of colours, 436 for four and 370 for six,
    // and do not shrink when one population is missing. With one colour or no population at all, a
    // 300 by 100 hint takes the triangle's place.
    struct Case {
        const char* what;
        FPopulationNode* positive;
        FPopulationNode* negative;
        std::vector<SString> colours;
        SInt32 width, height;
        const char* hint;
    } cases[] = {
        {"four colours", positives[1], positives[0], four, 436, 436, nullptr},
        {"six colours", positives[1], positives[0], six, 370, 370, nullptr},
        {"a negative alone", nullptr, positives[0], four, 436, 436, nullptr},
        {"one colour", positives[1], positives[0], {SString("FL1-H")}, 300, 100,
         "Validation gates are shown only when there are at least 2 parameters included in the compensation."},
        {"no populations", nullptr, nullptr, four, 300, 100,
         "Fluorescence validataion graphs are shown only for controls with either positive or negative gates "
         "defined."},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        Rect rect{};
        std::unique_ptr<Pic> pic(
            CompWizFluorPicture(*wizard, c.positive, c.negative, c.colours, kYellow, kCyan, kBlack, rect));
        ASSERT_NE(pic, nullptr);
        EXPECT_EQ(rect.right - rect.left, c.width);
        EXPECT_EQ(rect.bottom - rect.top, c.height);
        const std::string text = DrawnTextOf(pic.get());
        if (c.hint != nullptr) {
            // Both texts are compared with their blanks removed, because the hint may be wrapped
            // at any point when it is drawn.
            EXPECT_NE(text.find(Squeezed(c.hint)), std::string::npos);
            continue;
        }
        // Every colour but the first names a column under its first cell, forward
        // scatter the scatter plot's X axis; the Y names are turned: one per row
        // of the triangle and one for the scatter plot.
        for (size_t i = 1; i < c.colours.size(); ++i)
            EXPECT_NE(text.find(CWGTestText(c.colours[i])), std::string::npos) << i;
        EXPECT_NE(text.find("FSC"), std::string::npos);
        const std::string listing = ListingOf(pic.get());
        size_t turned = 0;
        // Moving on by one character is enough to leave the match just counted; without it the
        // search would find the same place forever.
        for (size_t at = 0; (at = listing.find("RotatedText", at)) != std::string::npos; ++at) ++turned;
        // Four colours make three rows in the triangle and thus three turned names, and the
        // scatter plot adds the fourth, so the count equals the number of colours.
        EXPECT_EQ(turned, c.colours.size());
        // The case with a negative alone also has four colours; the check on the positive
        // population keeps it from overwriting the saved image.
        if (c.colours.size() == 4 && c.positive != nullptr) SavePicturePNG(pic.get(), "compwizard-ybyy.png");
    }
}

// ---- spectra -------------------------------------------------------------------------------------

class CompWizardSpectraTest : public CompWizardGraphicsTest {
protected:
    // Four detectors; row r's median rises with the detector, its range 0.1 around it.
    void FillSpectra()
    {
        // Cleared first so that the list holds exactly these four detectors, in the order that the
        // column index k below refers to.
        wizard->fSpecDetectors.Clear();
        for (const char* d : {"FL1-H", "FL2-H", "FL3-H", "FL4-H"}) wizard->fSpecDetectors.InsertItemAt(wizard->fSpecDetectors.GetCount(), SString(d));
        const SInt32 rows = wizard->fWizList->GetNRows();
        // Starts at 1 because row 0 is the heading; the spectra are indexed by table row, not by
        // control.
        for (SInt32 r = 1; r < rows; ++r)
            for (SInt32 k = 0; k < 4; ++k) {
                // Stays below 1 by construction. In a table of 6 rows, row 2 at the last detector
                // gets 2 * 4 / 24 = 0.33, and the highest value is 5 * 4 / 24 = 0.83.
                const float median = float(r * (k + 1)) / float(rows * 4);
                wizard->fSpecMedians.Cell(r, k) = median;
                // The range is held between 0 and 1: row 1 of 6 has 1 / 24 = 0.04 at the first
                // detector, so its low end becomes 0 instead of going negative.
                wizard->fSpecLow.Cell(r, k) = std::max(0.0f, median - 0.1f);
                wizard->fSpecHigh.Cell(r, k) = std::min(1.0f, median + 0.1f);
            }
    }
};

TEST_F(CompWizardSpectraTest, OneSpectrumIsALineThroughTheMediansOrABandOfTheRange)
{
    COMP_WIZARD_LOAD_OR_SKIP();
    MakeWizardWithWindow();
    ASSERT_NE(wizard->fWizList, nullptr);
    FillSpectra();
    // The step names the drawing command that must appear in the listing, a line for medians and a
    // filled polygon for a range. The last field is the number of turned labels, one for each of
    // the four detectors when labels are on.
    struct Case {
        const char* what;
        bool range, labels;
        const char* step;
        size_t turned;
    } cases[] = {
        {"medians", false, false, "LineTo", 0},
        {"range", true, false, "PaintPoly", 0},
        {"labels turned under the axis", false, true, "LineTo", 4},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        Pic pic("spectrum");
        Rect frame{0, 0, 200, 400};
        {
            // Drawing is recorded into the picture for as long as this object lives. The enclosing
            // braces close it before the listing is read.
            StPicOpen open(&pic, frame);
            RGBColor colour = kSequencedColors[0], axis = kGray10;
            // Rect fields run top, left, bottom, right: the graph spans 140 pixels in height and
            // the full 400 in width, with room for the labels below it.
            Rect area{10, 0, 150, 400};
            wizard->DrawSpectralGraph(2, area, c.range, colour, axis, c.labels, true, false);
        }
        const std::string listing = ListingOf(&pic);
        EXPECT_NE(listing.find(c.step), std::string::npos);
        size_t turned = 0;
        for (size_t at = 0; (at = listing.find("RotatedText", at)) != std::string::npos; ++at) ++turned;
        EXPECT_EQ(turned, c.turned);
    }
    // Without detectors nothing is drawn.
    wizard->fSpecDetectors.Clear();
    Pic empty("none");
    Rect frame{0, 0, 100, 100};
    {
        StPicOpen open(&empty, frame);
        RGBColor colour = kBlack, axis = kBlack;
        wizard->DrawSpectralGraph(1, frame, false, colour, axis, true, true, true);
    }
    // Labels were requested too, so this also covers the axis: without detectors no line at all
    // may appear.
    EXPECT_EQ(ListingOf(&empty).find("LineTo"), std::string::npos);
}

TEST_F(CompWizardSpectraTest, OverlayIsAppendedWithTheTableRowCountAndNoPopulation)
{
    COMP_WIZARD_LOAD_OR_SKIP();
    MakeWizardWithWindow();
    ASSERT_NE(wizard->fWizList, nullptr);
    FillSpectra();
    // Runs without and then with optimized weights, which changes the title of the overlay but not
    // its size or its graph entry.
    for (bool weights : {false, true}) {
        SCOPED_TRACE(weights);
        wizard->fHasWeights = weights;
        wizard->fGraphInfo.Clear();
        TSArray<Pic*> pics;
        TSArray<Rect> rects;
        // Nothing to lay over without spectra of the rows.
        wizard->CreateSpectralOverlay(pics, rects, Rect{0, 0, 100, 500}, false);
        EXPECT_EQ(pics.GetCount(), 0);
        // A stand-alone picture serves as the one row spectrum the overlay needs. The arrays hold
        // plain pointers, so the test owns this picture and the appended overlay.
        pics.InsertItem(0, new Pic("row"));
        rects.InsertItem(0, Rect{0, 0, 30, 500});
        wizard->CreateSpectralOverlay(pics, rects, Rect{0, 0, 100, 500}, true);
        ASSERT_EQ(pics.GetCount(), 2);
        const Rect r = rects[1];
        // 100 + 200 below for the names, and the graph area (from font size + 7
        // down to 100) grows by half its height.
        const SInt32 fontSize = [] {
            TextTraitsRecord t;
            SStringTableByRow::LoadTextTraits(133, t);
            return SInt32(t.size);
        }();
        // With a font size of 9 the graph area is 100 - 16 = 84 pixels high, so the overlay's
        // height comes to 300 + 42 = 342.
        const SInt32 area = 100 - (fontSize + 7);
        EXPECT_EQ(r.bottom - r.top, 300 + area / 2);
        EXPECT_EQ(r.right - r.left, 500);
        ASSERT_EQ(wizard->fGraphInfo.GetCount(), 1);
        // The row count is one past the last row's index, so the overlay's entry cannot be taken
        // for that of a control. The null population marks it as having no gate to open.
        EXPECT_EQ(wizard->fGraphInfo[0].row, wizard->fWizList->GetNRows());
        EXPECT_EQ(wizard->fGraphInfo[0].population, nullptr);
        const std::string text = DrawnTextOf(pics[1]);
        // The short title is the beginning of the long one, so finding it proves nothing about the
        // weights; the check that follows rules out the long title when there are none.
        EXPECT_NE(text.find(weights ? "Overlayofallspectralplotsandoptimizedweights" : "Overlayofallspectralplots"),
                  std::string::npos);
        if (!weights) {
            EXPECT_EQ(text.find("optimized"), std::string::npos);
        }
        if (weights) SavePicturePNG(pics[1], "compwizard-spectral-overlay.png");
        // Frees the row picture and the overlay, since the arrays do not own what they point to
        // and are made anew for each pass.
        for (SInt32 i = 0; i < pics.GetCount(); ++i) delete pics[i];
    }
}

// ---- the rebuilt picture -----------------------------------------------------------------------

TEST_F(CompWizardGraphicsTest, PaneShowsTheHintWithYByYAndNoSelection)
{
    COMP_WIZARD_LOAD_OR_SKIP();
    MakeWizardWithWindow();
    ASSERT_NE(wizard->fWindow, nullptr);
    // With Y-by-Y on, the picture depends on the selected control. The selection is therefore
    // emptied before the rebuild to bring up the hint.
    SetCheckBox(kCWPaneYByY, true);
    SetCheckBox(kCWPaneSpectral, false);
    wizard->fWizList->ClearAllSelections(false);
    wizard->RecreateGraphs();
    ASSERT_NE(wizard->fDrawnPic, nullptr);
    SString title;
    wizard->fDrawnPic->GetTitle(title);
    // The title tells the two kinds of picture apart: "blank" for the hint, "all" for the one with
    // the control rows.
    EXPECT_EQ(CWGTestText(title), "blank");
    EXPECT_NE(DrawnTextOf(wizard->fDrawnPic).find(Squeezed("Click on a compensation control to view its validation graphs.")),
              std::string::npos);
    ASSERT_NE(PicturePane(), nullptr);
    EXPECT_NE(PicturePane()->GetPic(), nullptr);
    // A rebuild has to end with the busy state cleared, or later calls of RecreateGraphs would do
    // nothing.
    EXPECT_FALSE(wizard->IsBusy());
}

TEST_F(CompWizardGraphicsTest, PictureHasOneBandPerControlRowAndGraphsInsideTheirBands)
{
    COMP_WIZARD_LOAD_OR_SKIP();
    MakeWizardWithWindow();
    ASSERT_NE(wizard->fWindow, nullptr);
    SetCheckBox(kCWPaneYByY, false);
    SetCheckBox(kCWPaneSpectral, false);
    wizard->fWizList->ClearAllSelections(false);
    // A row is selected so that the pane's picture has a band to highlight; the bands themselves
    // cover the unselected rows as well.
    wizard->fWizList->SetRowSelected(3, true, true);
    wizard->RecreateGraphs();
    ASSERT_NE(wizard->fDrawnPic, nullptr);
    const SInt32 rows = SInt32(nodes.size());
    // One band for each control and none for the heading, so band i belongs to table row i + 1.
    // The assertion protects the indexing below.
    ASSERT_EQ(wizard->fRowBands.GetCount(), rows);
    const Rect drawn = wizard->fDrawnPic->BoundingRect(false);
    SInt32 top = 0;
    for (SInt32 i = 0; i < rows; ++i) {
        const Rect band = wizard->fRowBands[i];
        // Bands follow each other without gap or overlap from 0 down: each must begin where the
        // one before ended.
        EXPECT_EQ(band.top, top) << i;
        // Each row holds at least its two hint or gate pictures of 150 pixels.
        EXPECT_GE(band.bottom - band.top, 150) << i;
        EXPECT_GE(band.right, drawn.right - 5) << i;
        top = band.bottom;
    }
    // The picture ends 5 pixels below the last band, the same allowance that the check on the
    // right edges makes for the width.
    EXPECT_EQ(drawn.bottom - drawn.top, top + 5);
    for (SInt32 i = 0; i < wizard->fGraphInfo.GetCount(); ++i) {
        const CompWizGraphInfo& g = wizard->fGraphInfo[i];
        // Row 0 would make the band index below -1, so this must hold before the entry is used.
        ASSERT_GE(g.row, 1);
        const Rect band = wizard->fRowBands[g.row - 1];
        EXPECT_GE(g.rect.top, band.top) << i;
        EXPECT_LE(g.rect.bottom, band.bottom) << i;
    }
    // The pane shows the picture with the selected row's band highlighted.
    SPicture* pane = PicturePane();
    ASSERT_NE(pane, nullptr);
    ASSERT_NE(pane->GetPic(), nullptr);
    SString title;
    pane->GetPic()->GetTitle(title);
    EXPECT_EQ(CWGTestText(title), "all");
    wizard->fWindow->Show();
    // The window is shown first so that its image can be written with the finished picture in
    // place.
    EXPECT_TRUE(wizard->fWindow->WriteImagePNG(ShotPath("compwizard-graphs.png").string().c_str()));
    SavePicturePNG(pane->GetPic(), "compwizard-graph-picture.png");
}

TEST_F(CompWizardGraphicsTest, SelectingARowScrollsItsBandIntoView)
{
    COMP_WIZARD_LOAD_OR_SKIP();
    MakeWizardWithWindow();
    ASSERT_NE(wizard->fWindow, nullptr);
    SetCheckBox(kCWPaneYByY, false);
    SetCheckBox(kCWPaneSpectral, false);
    SPicture* pane = PicturePane();
    ASSERT_NE(pane, nullptr);
    SDimension16 frame{};
    // The pane's height decides whether a band is in view, so the expected scroll positions are
    // computed from it.
    pane->GetFrameSize(frame);
    // The order of the steps matters, since each one starts from the scroll position the previous
    // one left: first down to row 5, then a row already in view, then back up to the top.
    struct Step {
        SInt32 row;
        const char* what;
    } steps[] = {{5, "below: its bottom comes into view"}, {4, "visible: no scrolling"}, {1, "above: its top comes into view"}};
    SInt32 lastV = 0;
    for (const Step& s : steps) {
        SCOPED_TRACE(s.what);
        wizard->fWizList->ClearAllSelections(false);
        wizard->fWizList->SetRowSelected(s.row, true, true);
        wizard->RecreateGraphs();
        ASSERT_EQ(wizard->fRowBands.GetCount(), SInt32(nodes.size()));
        const Rect band = wizard->fRowBands[s.row - 1];
        SPoint32 scroll{};
        pane->GetScrollPosition(scroll);
        if (s.row == 5) {
            // Without a picture taller than the pane this step could not show any scrolling, so
            // the test stops here with a reason.
            ASSERT_GT(band.bottom, frame.height) << "the picture fits the pane; nothing to scroll";
            // Scrolls just far enough to show the band's bottom: a band ending at 800 in a pane
            // 500 high gives a position of 300.
            EXPECT_EQ(scroll.v, band.bottom - frame.height);
        } else if (s.row == 4) {
            // The band just above the last one shows along with it.
            ASSERT_GE(band.top, lastV);
            // Together with the check before it, this confirms that the band lies wholly in view.
            // Only then does an unchanged scroll position mean anything.
            ASSERT_LE(band.bottom, lastV + frame.height);
            EXPECT_EQ(scroll.v, lastV);
        } else {
            // Coming from below, the band's top is lined up with the pane's top. The bands start
            // at 0, so selecting row 1 brings the scroll position back to 0.
            EXPECT_EQ(scroll.v, band.top);
        }
        lastV = scroll.v;
    }
}

TEST_F(CompWizardGraphicsTest, NothingIsRebuiltWhileBusyConstructingOrHidden)
{
    COMP_WIZARD_LOAD_OR_SKIP();
    MakeWizardWithWindow();
    ASSERT_NE(wizard->fWindow, nullptr);
    struct Case {
        const char* what;
        bool constructing, busy, shown;
    } cases[] = {
        {"constructing", true, false, true},
        {"busy", false, true, true},
        {"graphs hidden", false, false, false},
    };
    // The open wizard has drawn its graphs already; start from none.
    delete wizard->fDrawnPic;
    // The pointer must be reset after the delete, both because the checks below read it and
    // because it would otherwise still point to the freed picture.
    wizard->fDrawnPic = nullptr;
    // Each case has exactly one condition that stops the rebuild, so a failure points to the
    // condition that was ignored.
    for (const Case& c : cases) {
        wizard->fConstructing = c.constructing;
        wizard->fBusy = c.busy;
        wizard->fGraphsShown = c.shown;
        wizard->RecreateGraphs();
        EXPECT_EQ(wizard->fDrawnPic, nullptr) << c.what;
        // A call turned away while busy must leave the flag set, since it belongs to the work
        // still going on. In the other cases it must not be switched on and left behind.
        EXPECT_EQ(wizard->fBusy, c.busy) << c.what;
    }
}

TEST_F(CompWizardGraphicsTest, DoubleClicksFindTheGraphUnderThePointOnly)
{
    COMP_WIZARD_LOAD_OR_SKIP();
    MakeWizardWithWindow();
    SPicture* pane = PicturePane();
    ASSERT_NE(pane, nullptr);
    FPopulationNode* half = AddHalf(positives[1], nodes[1], "half");
    // The entries are placed by hand, so the test knows the exact rectangles without depending on
    // the layout of a drawn picture.
    wizard->fGraphInfo.Clear();
    wizard->fGraphInfo.InsertItem(0, CompWizGraphInfo{Rect{0, 0, 150, 168}, 6, 1, nullptr});  // the overlay
    // Its rectangle starts at 200 while the overlay's ends at 150, so the case at 170 falls
    // between the two.
    wizard->fGraphInfo.InsertItem(1, CompWizGraphInfo{Rect{200, 0, 350, 168}, 2, 1, half});
    Rect frame;
    pane->CalcLocalFrameRect(frame);
    struct Case {
        const char* what;
        SInt16 h, v;
        bool handled;
    } cases[] = {
        {"the overlay", 10, 10, false},
        {"between graphs", 10, 170, false},
        {"a gate graph", 10, 210, true},
    };
    TheGraphWindowDouble().Reset();
    for (const Case& c : cases) {
        // Counted afresh for each case, because the double keeps the windows made earlier in the
        // test.
        const size_t windowsBefore = TheGraphWindowDouble().made.size();
        SMouseDownEvent down{};
        // A Point takes the vertical value first. The pane's own frame corner is added because the
        // case's positions are relative to the picture.
        down.whereLocal = Point{SInt16(frame.top + c.v), SInt16(frame.left + c.h)};
        SPictureClick click{pane, &down, nullptr, nullptr, false, Rect{}, 1.0f};
        wizard->GraphicDoubleClick(click);
        EXPECT_EQ(click.handled, c.handled) << c.what;
        // A gate graph brings up the graph its gate is drawn on: the parent's.
        EXPECT_EQ(TheGraphWindowDouble().made.size(), windowsBefore + (c.handled ? 1 : 0)) << c.what;
        if (c.handled && !TheGraphWindowDouble().made.empty()) {
            auto it = TheGraphWindowDouble().windows.find(TheGraphWindowDouble().made.back());
            ASSERT_NE(it, TheGraphWindowDouble().windows.end());
            // The half population was gated from positives[1], so that population's graph is the
            // one expected to open.
            EXPECT_EQ(it->second.node, positives[1]);
        }
    }
}

// ---- matrix table --------------------------------------------------------------------------------

TEST_F(CompWizardGraphicsTest, SpreadingMatrixCellsAreHeatMappedAboveTheWeightRows)
{
    // Needs neither wizard nor loaded controls: the table is filled by hand and only the rendering
    // rules are exercised.
    SStringTableByRow table(3);
    const std::vector<std::vector<const char*>> cells = {
        {"SSM", "FL1", "FL2"}, {"FL1", "0.4", "25"}, {"FL2", "3", "0"},
        {"", "FL1", "FL2"},    {"Weights", "1", "2"}, {"Origin", "30", "40"},
    };
    for (size_t r = 0; r < cells.size(); ++r)
        for (size_t c = 0; c < cells[r].size(); ++c) SetTableCell(table, SInt32(r), SInt32(c), cells[r][c]);
    SStringTableRender render;
    render.CopyArray(table);
    // Has to follow the copy, since the colours depend on the cell texts and on finding the end of
    // the matrix in the first column.
    CompWizConfigureMatrixRender(render);
    // A cell's own colour, false when it keeps the table's.
    auto cellColour = [&render](SInt32 r, SInt32 c, RGBColor& colour) {
        STableCellFormat format;
        render.GetFormat(r, c, format);
        render.GetCurrentBackgroundColor(format, colour);
        // A background of 0 means that the cell has none of its own. The colour is filled in
        // either way, so it says nothing by itself when the result is false.
        return format.backgroundColor != 0;
    };
    RGBColor colour;
    ASSERT_TRUE(cellColour(1, 1, colour));
    EXPECT_TRUE(SameColour(colour, kWhite));
    ASSERT_TRUE(cellColour(1, 2, colour));
    // The extra parentheses keep the preprocessor from splitting the braces at their commas into
    // separate macro arguments.
    EXPECT_TRUE(SameColour(colour, (RGBColor{65535, 0, 0})));
    ASSERT_TRUE(cellColour(2, 1, colour));
    // For the value 3: (3 - 0.5) * 3.28 = 8.2, cut to 8 steps, which leaves 65535 - 8192 = 57343.
    EXPECT_EQ(colour.green, 65535 - 8 * 1024);
    // Headings and the rows below the matrix stay uncoloured.
    for (SInt32 r : {0, 3, 4, 5})
        for (SInt32 c = 0; c < 3; ++c) EXPECT_FALSE(cellColour(r, c, colour)) << r << " " << c;
    // The first column holds names, so it stays uncoloured even in a row whose other cells are
    // heat mapped.
    EXPECT_FALSE(cellColour(1, 0, colour));

    // Drawn, the 25 shows red and the heading keeps the table's white.
    Rect size{};
    // Works out the size of the table, which then serves as the frame of the picture and of the
    // pixels read back from it. It must come before rendering.
    render.PrepareForRendering(&size);
    Pic picture("FCW Table");
    {
        StPicOpen open(&picture, size);
        render.Render(false);
    }
    const RenderProbePixels shown = RenderProbePixels::Of(picture, size, RGBColor{0, 65535, 0});
    // The last two arguments are row and column: row 1, column 2 holds the 25, and row 3, column 1
    // is the "FL1" heading above the weights.
    const Rect red = RenderProbeCellRect(render, 2, 1, 2), heading = RenderProbeCellRect(render, 2, 3, 1);
    // Samples two pixels inside the cell's corner, clear of the lines along its edge.
    EXPECT_TRUE(SameColour(shown.At(SInt16(red.left + 2), SInt16(red.top + 2)), (RGBColor{65535, 0, 0})));
    EXPECT_TRUE(SameColour(shown.At(SInt16(heading.left + 2), SInt16(heading.top + 2)), kWhite));
    // The outer frame is black and the heading row's rule grey.
    const Rect corner = RenderProbeCellRect(render, 2, 0, 0);
    EXPECT_TRUE(SameColour(shown.At(0, 0), kBlack));
    // The rule runs along the heading's last pixel row, hence bottom - 1, as a Rect's bottom lies
    // just outside it.
    EXPECT_TRUE(SameColour(shown.At(SInt16(corner.left + 3), SInt16(corner.bottom - 1)), kGray8));
    SavePicturePNG(&picture, "compwizard-ssm-table.png");
}

// ---- menu, panes and output ----------------------------------------------------------------------

TEST_F(CompWizardGraphicsTest, SpectralMenuChoicesChangeTheOptionsAndTheMenuReturnsToItsTitle)
{
    COMP_WIZARD_LOAD_OR_SKIP();
    MakeWizardWithWindow();
    ASSERT_NE(wizard->fWindow, nullptr);
    LPane* menu = wizard->fWindow->FindPaneByID(kCWPaneSpecMenu);
    ASSERT_NE(menu, nullptr);
    // The steps build on each other: item 6 twice switches sorting on and off again, item 7 then
    // sorts by the other order, and item 3 adds the individual spectra without disturbing the
    // sorting.
    struct Step {
        SInt32 item;
        bool sort, laserFirst, showAll;
    } steps[] = {{6, true, true, false}, {6, false, true, false}, {7, true, false, false}, {3, true, false, true}};
    // The opened wizard holds the saved options; the steps start from all off.
    wizard->fSpecShowAll = false;
    wizard->fSpecShowRange = false;
    wizard->fSpecSortDetectors = false;
    wizard->fSpecSortLaser = false;
    for (const Step& s : steps) {
        // With listening off, setting the menu cannot reach the wizard by itself. The choices are
        // toggles, so handling one twice would cancel it out before it was checked.
        wizard->StopListening();
        menu->SetValue(s.item);
        wizard->StartListening();
        CompWizHandleSpecMenu(*wizard);
        EXPECT_EQ(wizard->fSpecSortDetectors, s.sort) << s.item;
        if (s.sort) {
            EXPECT_EQ(wizard->fSpecSortLaser, s.laserFirst) << s.item;
        }
        EXPECT_EQ(wizard->fSpecShowAll, s.showAll) << s.item;
        // The menu must be back on item 1, its title, which the menu rules treat as no choice.
        EXPECT_EQ(menu->GetValue(), 1) << s.item;
    }
}

TEST_F(CompWizardGraphicsTest, SwitchingThePanesResizesTheWindowAndBack)
{
    COMP_WIZARD_LOAD_OR_SKIP();
    MakeWizardWithWindow();
    ASSERT_NE(wizard->fWindow, nullptr);
    wizard->fWindow->Show();
    Rect start;
    wizard->fWindow->GetGlobalBounds(start);
    SDimension16 scroller{}, matrix{}, controlsBefore{}, controlsAfter{};
    // The sizes are taken before anything is hidden, because they are what the window is expected
    // to lose or gain.
    wizard->fWindow->FindPaneByID(kCWPanePictureScroller)->GetFrameSize(scroller);
    wizard->fWindow->FindPaneByID(kCWPaneView2)->GetFrameSize(matrix);
    wizard->fWindow->FindPaneByID(kCWPaneView1)->GetFrameSize(controlsBefore);

    wizard->SwitchGraphView();
    Rect r;
    wizard->fWindow->GetGlobalBounds(r);
    EXPECT_FALSE(wizard->fGraphsShown);
    // Hiding the graphs narrows the window by exactly the scroller's width, and the second switch
    // must give back the same amount.
    EXPECT_EQ(r.right - r.left, start.right - start.left - scroller.width);
    EXPECT_FALSE(wizard->fWindow->FindPaneByID(kCWPanePictureScroller)->IsVisible());
    wizard->SwitchGraphView();
    wizard->fWindow->GetGlobalBounds(r);
    EXPECT_TRUE(wizard->fGraphsShown);
    EXPECT_EQ(r.right - r.left, start.right - start.left);

    // The wizard may open with the matrix shown or hidden, so the expectations below are turned
    // round according to this first state.
    const bool matrixShown = wizard->fMatrixShown;
    wizard->SwitchMatrixView();
    wizard->fWindow->GetGlobalBounds(r);
    wizard->fWindow->FindPaneByID(kCWPaneView1)->GetFrameSize(controlsAfter);
    EXPECT_EQ(wizard->fMatrixShown, !matrixShown);
    EXPECT_EQ(wizard->fWindow->FindPaneByID(kCWPaneView2)->IsVisible(), !matrixShown);
    // With a matrix view 200 pixels high, the window becomes 200 shorter if the view was shown and
    // 200 taller if it was hidden.
    EXPECT_EQ(r.bottom - r.top, start.bottom - start.top + (matrixShown ? -matrix.height : matrix.height));
    // The window alone gives or takes the matrix view's room.
    EXPECT_EQ(controlsAfter.height, controlsBefore.height);
    // Switching twice must restore both the height and the visibility, or the window would creep
    // in size with use.
    wizard->SwitchMatrixView();
    wizard->fWindow->GetGlobalBounds(r);
    EXPECT_EQ(r.bottom - r.top, start.bottom - start.top);
    EXPECT_EQ(wizard->fWindow->FindPaneByID(kCWPaneView2)->IsVisible(), matrixShown);
}

TEST_F(CompWizardGraphicsTest, OutputCommandsWriteFilesClipboardAndNotebook)
{
    COMP_WIZARD_LOAD_OR_SKIP();
    MakeWizardWithWindow();
    ASSERT_NE(wizard->fWindow, nullptr);
    SetCheckBox(kCWPaneYByY, false);
    SetCheckBox(kCWPaneSpectral, false);
    wizard->RecreateGraphs();
    ASSERT_NE(PicturePane()->GetPic(), nullptr);

    // Save: the dialog offers "CompView"; the file is written where the person chose.
    const fs::path dir = ScreenshotDir() / "compwizard-output";
    fs::create_directories(dir);
    for (const char* file : {"saved.png", "saved.svg"}) {
        // An earlier run's file is removed first, so that its presence afterwards proves that this
        // save wrote it.
        fs::remove(dir / file);
        // The answer has to be waiting before the command is given, since the file dialog double
        // takes its reply from this queue.
        TheFileDialogDouble().answerPaths.Push((dir / file).string());
        // The format comes from the preference, not from the file's name, so the two are kept in
        // step here.
        const OSType format = std::string(file).ends_with(".png") ? OSType('PNGf') : OSType('svg ');
        PrefObj(workspace->WorkspacePreferences())->SetPreferenceSource(Gr_GraphicsFileFormat)->Gr_GraphicsFileFormat =
            format;
        wizard->OutputGraphic('Save');
        EXPECT_TRUE(fs::exists(dir / file)) << file;
        // The size is asked for only when the file exists, because file_size throws on a missing
        // one. More than 100 bytes shows that the file is not merely empty.
        EXPECT_GT(fs::exists(dir / file) ? fs::file_size(dir / file) : 0, 100u) << file;
    }

    // Copy: the picture goes on the clipboard.
    TheClipboardDouble().Reset();
    wizard->OutputGraphic('Copy');
    EXPECT_FALSE(TheClipboardDouble().flavors.empty());

    // Notebook: under "Compensation view: " and the first row's sample name.
    if (workspace->GetVavArer() == nullptr) workspace->MakeVavArer();
    VavArer* book = workspace->GetVavArer();
    ASSERT_NE(book, nullptr);
    const SInt32 before = book->GetCount();
    std::string offered;
    // The answer is set up ahead of the command and runs while the dialog is open: it records the
    // offered name and then returns the message of the button that adds the entry.
    StDialogHandler::PrepareAnswer([&offered](LWindow& d) {
        offered = dynamic_cast<LEditField*>(d.FindPaneByID('Name'))->GetText();
        return MessageT('AddS');
    });
    // With nothing selected, the offered name has to come from the first row.
    wizard->fWizList->ClearAllSelections(false);
    wizard->OutputGraphic('SciB');
    EXPECT_EQ(book->GetCount(), before + 1);
    EXPECT_EQ(offered, "Compensation view: 060909.001");

    // Print: one page, into the file the print dialog names.
    const fs::path printed = dir / "printed.pdf";
    // Removed beforehand for the same reason as the saved images: its presence must come from this
    // print run.
    fs::remove(printed);
    // The path is captured by value, so the stored answer keeps its own copy. Returning true
    // accepts the dialog.
    ThePrintDialogDouble().answers.Push([printed](PMPageFormat, PMPrintSettings settings) {
        QySetPrintSettingsFile(settings, printed.string());
        return true;
    });
    wizard->OutputGraphic('Prin');
    ASSERT_TRUE(fs::exists(printed));
    // Opened as binary so that the PDF's bytes are read without any translation of line ends.
    std::ifstream in(printed, std::ios::binary);
    const std::string pdf((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    size_t pages = 0;
    // The search text is also the start of "/Type /Pages", the PDF's page tree node. Comparing 12
    // characters at each match leaves those out, so that only single pages are counted.
    for (size_t at = 0; (at = pdf.find("/Type /Page", at)) != std::string::npos; ++at)
        if (pdf.compare(at, 12, "/Type /Pages") != 0) ++pages;
    EXPECT_EQ(pages, 1u);
}

}  // namespace
