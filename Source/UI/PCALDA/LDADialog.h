#pragma once
// The discriminant tool: the linear combinations of the chosen parameters
// that best separate the listed populations (one class each), shown as a
// table with each discriminant's within-class variance share, plotted, and
// made into derived parameters "LDA " + base + " " + k + "/" + m of every
// sample holding a listed population. The window, loop, table drawing and
// magnification are those of the PCA tool. Also the workspace's copy of a
// stored PCA or LDA series' coefficients.
#include "Source/UI/PCALDA/PCADialog.h"

#include <ap.h>

#include <vector>

class FAnalysisNode;
class FPopulationNode;
class FSample;
class LDANodeList;

class LDADialog : public ReductionToolDialog {
public:
    static constexpr ResIDT kLayout = 442;
    static constexpr SInt16 kHelpPage = 17;

    // Lists every population among the nodes (a sample node counts);
    // IsOpen() is false when there was none.
    LDADialog(FAnalysisNode** nodes, long count);
    ~LDADialog() override;
    bool IsOpen() const { return fOpen; }

    // The 'LDAd' command: runs the tool on the nodes when one is a
    // population, and destroys it.
    static void Open(FAnalysisNode** nodes, long count);
    // The same for the samples pane's selected nodes, in order: all of
    // them when there are two to five, else the first alone.
    static void OpenForSelection(const TSArray<FAnalysisNode*>& selected);
    static long SelectionCountToOpen(long selected) { return selected >= 2 && selected <= 5 ? selected : 1; }
    // The 'CpEv' command: the coefficients of one stored PCA or LDA series
    // of the sample (asked for when there are several) go to the clipboard
    // as a table, one row per parameter of the series.
    static void CopyEigenvector(FSample* sample);

    // Lists the population as the next class.
    void AddNode(FPopulationNode* population);
    // The population of the one selected row leaves the list.
    void DeleteSelectedRows();
    // The within-class share of the variance along a discriminant.
    double VarianceReduction(long discriminant);

    LDANodeList* GetList() const { return fList; }
    const std::vector<FPopulationNode*>& GetPopulations() const { return fPopulations; }
    const T2DSArray<double>& GetDiscriminants() const { return fDiscriminants; }
    SInt32 GetEventRows() const { return fRows; }

protected:
    FSample* MenuSample() override;
    bool CanCompute() override;
    bool Compute() override;
    bool Create() override;
    void DeleteParameters(const SString& base) override;
    void DisplayMatrix(bool setDimensions, bool withValues) override;
    void CreateGraphic() override;
    void ClearAnalysis() override;
    void UpdateOwnPanes() override;

private:
    void FormatTable();
    // The outline stays live while the tool runs: populations deleted there
    // leave the list before anything reads them. True when any left.
    bool DropGonePopulations();
    FSample* FirstSample() const;

    T2DSArray<double> fDiscriminants;
    alglib::real_2d_array fXY;
    SInt32 fRows = 0;   // rows of fXY filled
    std::vector<FPopulationNode*> fPopulations;
    std::vector<UInt32> fPopulationIDs;   // live-object ids, one per population
    LDANodeList* fList = nullptr;
    bool fOpen = false;
};

// Deletes the LDA series of the base in the sample (exact series names) and
// takes its items out of the menu and its names out of the selection.
bool DeleteLDAParameters(const SString& base, FSample* sample, SPopupMenu* parmMenu, SStringArray& selected,
                         TSArray<GParameter*>& outParms);
