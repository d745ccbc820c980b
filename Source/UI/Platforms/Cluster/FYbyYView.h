#pragma once
// Every pair of a set of parameters as a triangle of small graphs, with an
// optional histogram of each parameter on the diagonal; every population of
// the list drawn into the same cells in its own colour. Row i holds the
// graphs whose Y parameter is parameter i.
#include "SClass/Strings/SStringArray.h"
#include "Source/UI/Platforms/MultigraphOverlay/FMultiNodeMultiGraph.h"

class Pic;

class FYbyYView : public FMultiNodeMultiGraph {
public:
    enum { class_ID = 'YbyY' };
    // The band above the matrix that holds the column labels.
    static constexpr SInt16 kLabelBand = 12;
    static constexpr float kGap = 0.01f;

    explicit FYbyYView(LStream* inStream);
    FYbyYView(const SPaneInfo& inPaneInfo, const SViewInfo& inViewInfo);
    ~FYbyYView() override;

    void SetParameters(const SStringArray& names);
    void SetShowHistograms(bool show);
    bool GetShowHistograms() const { return fShowHistograms; }
    const SStringArray& GetParameters() const { return fNames; }
    SInt32 CountParameters() const { return fNames.GetCount(); }

    Rect GetDrawingRect() override;
    SInt32 NGraphsPerPopulation() override;
    void RecreateGraphForNode(SInt32 population) override;
    void RecreatePicItem(SInt32 item) override;
    // The whole matrix with its labels; the caller owns it.
    virtual Pic* GetPic();

    // Cells per side and the cell size, as fractions of the drawing rectangle.
    SInt32 CellsPerSide() const;
    float CellSize() const;

protected:
    void DrawSelf() override;
    void DrawLabels();

private:
    // Calls visit(row, column, x, y) for each cell, row by row, left to
    // right, with item numbers counted from 1; stops when visit answers false.
    template <typename Visit>
    void ForEachCell(Visit visit) const;
    void PlaceCell(SInt32 population, SInt32 k, SInt32 row, SInt32 column, SInt32 x, SInt32 y);

    SStringArray fNames;
    bool fShowHistograms = true;
};
