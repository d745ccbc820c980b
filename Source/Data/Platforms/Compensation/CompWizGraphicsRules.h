#pragma once
// The compensation wizard's graphs apart from its window: the arithmetic of
// the spreading-matrix heat map, the Y-by-Y triangle, the spectral display
// menu and a spectrum's detectors, and the pictures of one control drawn for
// given populations (the wizard finds them through its gating).
#include "Platform/Toolbox/MacTypes.h"
#include "SClass/Strings/SString.h"

#include <vector>

class FCompWizard;
class FPopulationNode;
class Pic;
class SStringTable;
class SStringTableRender;

// The heat-map colour of a spreading value: white up to 0.5, full red from 20.
RGBColor CompWizHeatColour(double value);

// The rows of a matrix table whose cells 1.. are heat-mapped: 1 up to
// lastRow; 0 when the table is no spreading matrix (cell (0, 0) is not "SSM").
// The three rows below the matrix (headings, Weights, Origin) are left out
// when the last row begins with "Origin".
SInt32 CompWizHeatLastRow(const SStringTable& table);

// The Y-by-Y picture of n colours (n >= 2): cell size and gap, the widening
// e of the cells' left edge, and the picture's size.
struct CompWizYByYLayout {
    SInt32 cell;
    SInt32 gap;
    SInt32 extra;
    SInt32 width;
    SInt32 height;
};
CompWizYByYLayout CompWizYByYGeometry(SInt32 n);
// The cell plotting colour b (X) against colour a (Y), 0 <= a < b < n.
Rect CompWizYByYCell(const CompWizYByYLayout& layout, SInt32 a, SInt32 b);

// The spectral display options the menu changes.
struct CompWizSpecOptions {
    bool showAll = false;
    bool showRange = false;
    bool sortDetectors = false;
    bool sortLaserFirst = false;
};
// Applies a choice of the spectral display menu; false for items that
// change nothing (the title and the separators).
bool CompWizApplySpecMenuItem(SInt32 item, CompWizSpecOptions& options);

// x of detector i of d on an area of that left and width (already inset).
SInt32 CompWizDetectorX(SInt32 areaLeft, SInt32 areaWidth, SInt32 d, SInt32 i);

// The spectral display menu's choice acted on (what the wizard's
// HandleSpecMenu does).
void CompWizHandleSpecMenu(FCompWizard& wizard);

// The gate column of a control row for population: the chain of gate graphs
// from below the sample down to it, or a hint when there is none or it is the
// sample itself. Adds one graph record per graph to the wizard; rect receives
// the picture's size. The caller owns the picture.
Pic* CompWizGateColumn(FCompWizard& wizard, SInt32 row, FPopulationNode* population, bool positive,
                       RGBColor eventColour, RGBColor background, RGBColor gateColour, Rect& rect);
// The Y-by-Y triangle of dot plots over the colours (distinct names), or a
// hint; rect receives its size. The caller owns the picture.
Pic* CompWizFluorPicture(FCompWizard& wizard, FPopulationNode* positive, FPopulationNode* negative,
                         const std::vector<SString>& colours, RGBColor positiveColour, RGBColor negativeColour,
                         RGBColor plotBackground, Rect& rect);
// The matrix table's look, set on the table that holds its texts: borders,
// margins, bold headings and, for a spreading matrix, the heat map of its cells.
void CompWizConfigureMatrixRender(SStringTableRender& render);
