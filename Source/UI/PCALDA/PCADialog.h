#pragma once
// The principal-component tool, and what it shares with the discriminant
// tool: the window with the component table on the left and the eigen plot
// on the right, the modal message loop, the magnification of the plot, the
// table drawing, and the derived parameters made from a coefficient
// specification. The specification and its evaluation over a sample's
// events are free of any window: derived parameters are recomputed from it
// whenever a sample's parameters are (PCASpec.h).
#include "SClass/Dialogs/FStDialogEditor.h"
#include "SClass/ListsAndIterators/T2DSArray.h"
#include "SClass/ListsAndIterators/TSArray.h"
#include "SClass/PanesAndViews/RowTableView.h"
#include "SClass/Strings/SString.h"
#include "SClass/Strings/SStringArray.h"
#include "SClass/Strings/SStringTableRender.h"
#include "Source/Data/Platforms/DerivedParameters/PCASpec.h"
#include "Source/Data/PCALDA/PopulationEvents.h"
#include "Source/Data/PCALDA/SelectParameters.h"

#include <memory>
#include <string>
#include <vector>

class FAnalysisNode;
class FPopulationNode;
class FSample;
class GParameter;
class LBroadcasterEditField;
class LPane;
class LStdCheckBox;
class LStdPopupMenu;
class LView;
class PicItem;
class SPaneSeparatorBar;
class SPicture;
class SPopupMenu;

// ---- the shared tool window ----------------------------------------------------------------

// What distinguishes one tool's window from the other's.
struct ReductionToolKind {
    ResIDT layout;               // 441 PCA, 442 LDA
    EReductionKind series;       // the series the tool makes ("PCA " or "LDA " + base + " k/m")
    EParmMenuTool menuTool;      // the wording of 'Parm'
    SInt32 leftMinimum;          // minimum widths of 'Left' and 'Righ'
    SInt32 rightMinimum;
    SInt16 helpPage;             // entry of the help-address table
};

class ReductionToolDialog : public FStDialogEditor, public RTVDrawer {
public:
    ~ReductionToolDialog() override;
    ReductionToolDialog(const ReductionToolDialog&) = delete;
    ReductionToolDialog& operator=(const ReductionToolDialog&) = delete;

    // Sets the window up and runs its loop until 'Clos' or a close of the
    // window. The caller destroys the dialog afterwards.
    void Run();

    // The table drawn into the table view, its image sized to it.
    void DrawRTVTable(RowTableView* inView, Rect& inFrame) override;
    // A close of the window ends the loop like 'Clos'.
    Boolean AllowSubRemoval(LCommander* inSub) override;

    // For callers that look at the window (tests, the shell).
    SStringTableRender& GetRender() { return fRender; }
    const SStringArray& GetSelectedParms() const { return fSelectedParms; }
    SPicture* GetPicturePane() const { return fPicPane; }
    RowTableView* GetTableView() const { return fViewMatrix; }
    bool IsComputed() const { return fComputed; }
    ReductionParameterMenu* GetParameterMenu() const { return fParmMenu.get(); }

protected:
    ReductionToolDialog(const ReductionToolKind& kind);

    // ---- what each tool supplies ----
    // The sample whose parameters fill 'Parm' and give the labels.
    virtual FSample* MenuSample() = 0;
    // Whether 'Comp' may be pressed now.
    virtual bool CanCompute() = 0;
    // 'Comp': computes the analysis and shows it; whether it computed.
    virtual bool Compute() = 0;
    // 'Cre8' after the deletions: makes the parameters; whether it did.
    virtual bool Create() = 0;
    // Deletes the tool's series of the base name in every sample concerned.
    virtual void DeleteParameters(const SString& base) = 0;
    virtual void DisplayMatrix(bool setDimensions, bool withValues) = 0;
    virtual void CreateGraphic() = 0;
    // After a parameter-menu action: the analysis is gone.
    virtual void ClearAnalysis() = 0;
    // 'Comp' and 'NDim' of the PCA tool keep the component count within
    // the selected parameters; the LDA tool takes the field as it is.
    virtual SInt32 LimitComponentCount(SInt32 count) { return count; }
    // Once a pass, before DoDialog (the LDA tool's help caption).
    virtual void UpdateOwnPanes() {}

    // ---- shared steps ----
    // Finds the panes (a missing one fails the check named after it) and
    // sets them up as the run starts.
    bool SetUpPanes();
    void BuildParameterMenu();
    // Whether the menu sample has a parameter of the series of the base.
    bool SeriesExists(const SString& base);
    // Whether the message is one the tool acts on.
    bool HandleMessage(MessageT message);

    void AdjustToMagnification();
    void ChangeMagnification(SInt32 delta);
    void ClearGraphic();
    // The pane takes the picture (null: none) and the magnification applies.
    void ShowGraphic(PicItem* picture);
    // 'ShEV': the coefficient columns shown or not, the panes re-bound.
    void ToggleCoefficients();

    // Fills the table: row 0 the headers, then one row per component with
    // its summary values (2 significant figures) and, when shown, the
    // coefficients of column k - 1 tinted by their size; the black line
    // after the last summary column. summary[k] holds row k + 1's values.
    void FillTable(const std::vector<const char*>& headers, const std::vector<std::vector<double>>& summary,
                   const T2DSArray<double>* coefficients, bool withValues);
    // Axis labels of the selected parameters in the sample, the name where
    // the sample lacks one.
    void ParameterLabels(FSample* sample, SStringArray& labels);
    // "PCA " + base + " " + k + "/" + m for k = 1..m.
    void AxisTitles(const SString& base, SInt32 m, SStringArray& titles) const;
    // Whether points show: unchecked once for more than 500,000 events.
    bool PointsRule(SInt32 events);
    SString ReadBase() const;
    SInt32 ReadComponentCount() const;
    void SetComponentCount(SInt32 count);
    // The created series' parameter name of component k of m.
    SString SeriesName(const SString& base, SInt32 k, SInt32 m) const;
    // Adds a parameter of the specification to the sample (type 10, range
    // 4096); it computes its values at once.
    static bool AddSpecParameter(FSample* sample, const SString& spec, const SString& name);
    void Refresh();

    ReductionToolKind fKind;

    SStringTableRender fRender;
    RowTableView* fViewMatrix = nullptr;
    LBroadcasterEditField* fUI_nDim = nullptr;
    LBroadcasterEditField* fUI_parmBase = nullptr;
    SStringArray fSelectedParms;
    bool fShowEigenvectors = true;
    bool fPointsSuppressed = false;

    // The run's state.
    bool fComputed = false;
    bool fParametersExist = false;
    bool fRedisplay = true;
    bool fCloseRequested = false;
    bool fDone = false;
    SString fLastBase;
    SString fLastBaseMessage;
    SInt32 fLastCount = 0;

    SPaneSeparatorBar* fSeparator = nullptr;
    LView* fLeft = nullptr;
    LView* fRight = nullptr;
    SPicture* fPicPane = nullptr;
    LStdCheckBox* fShowPoints = nullptr;
    LStdCheckBox* fShowVectors = nullptr;
    LStdCheckBox* fShowNames = nullptr;
    LStdCheckBox* fShowEV = nullptr;
    LPane* fDeleteButton = nullptr;
    LPane* fComputeButton = nullptr;
    LPane* fCreateButton = nullptr;
    SPopupMenu* fParmsMenu = nullptr;
    std::unique_ptr<ReductionParameterMenu> fParmMenu;
    LStdPopupMenu* fMagMenu = nullptr;
    float fMagnification = 1.0f;
};

// ---- the principal-component tool ----------------------------------------------------------

class PCADialog : public ReductionToolDialog {
public:
    static constexpr ResIDT kLayout = 441;
    static constexpr SInt16 kHelpPage = 16;

    // For a population node (a sample node counts); IsOpen() is false for
    // any other node, and the tool is not run.
    explicit PCADialog(FAnalysisNode* node);
    ~PCADialog() override;
    bool IsOpen() const { return fPopulation != nullptr; }

    // The 'PCAd' command: runs the tool on the node, when it is a
    // population, and destroys it.
    static void Open(FAnalysisNode* node);

    // ComputePCAParameter of PCASpec.h, under the tool's name.
    static bool ComputePCAParameter(GParameter* parameter, SString& specification)
    {
        return ::ComputePCAParameter(parameter, specification);
    }

    const TSArray<double>& GetEigenvalues() const { return fEigenvalues; }
    const T2DSArray<double>& GetEigenvectors() const { return fEigenvectors; }

protected:
    FSample* MenuSample() override { return fSample; }
    bool CanCompute() override;
    bool Compute() override;
    bool Create() override;
    void DeleteParameters(const SString& base) override;
    void DisplayMatrix(bool setDimensions, bool withValues) override;
    void CreateGraphic() override;
    void ClearAnalysis() override;
    SInt32 LimitComponentCount(SInt32 count) override;

private:
    FPopulationNode* fPopulation = nullptr;
    FSample* fSample = nullptr;
    TSArray<double> fEigenvalues;
    T2DSArray<double> fEigenvectors;
    T2DSArray<double> fData;
};

// Deletes the sample's PCA series of the base (exact series names), takes
// its items out of the parameter menu and its names out of the selection;
// outParms is emptied. Whether anything was deleted.
bool DeletePCAParameters(const SString& base, FSample* sample, SPopupMenu* parmMenu, SStringArray& selected,
                         TSArray<GParameter*>& outParms);
// The same for the LDA series (or any other kind the tools make).
bool DeleteReductionParameters(EReductionKind kind, const SString& base, FSample* sample, SPopupMenu* parmMenu,
                               SStringArray& selected, TSArray<GParameter*>& outParms);
