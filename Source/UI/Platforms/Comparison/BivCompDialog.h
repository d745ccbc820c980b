#pragma once
// The bivariate comparison of two populations: a modal dialog with a drop
// box for each population, the X and Y parameters, the difference map and
// its legend, the bounds that cut the map into classes with their
// sensitivity and specificity, the search of the best bounds, and the
// region gates made of the chosen classes under population A.
#include "SClass/Dialogs/FStDialogEditor.h"
#include "SClass/PanesAndViews/SDropBox.h"
#include "Source/Analysis/Platforms/Comparison/BivariateDifference.h"
#include "Source/Data/Parameters/SampleIDT.h"

#include <memory>

class FAnalysisNode;
class FSample;
class SStringArray;
class FWorkspace;
class GAxisPopup;
class LBroadcasterEditField;
class LCaption;
class LControl;
class LPushButton;
class LStdCheckBox;
class SCaption;
class SPicture;
class SPopUpPalette;
class SPopupMenu;

class BivCompDialog : public FStDialogEditor {
public:
    static constexpr ResIDT kLayout = 450;
    static constexpr SInt16 kHelpPage = 80;
    static constexpr SInt16 kROCTaskTitle = 111;

    // Builds the dialog on a and b (either may be null or no population).
    BivCompDialog(FWorkspace* workspace, FAnalysisNode* a, FAnalysisNode* b);
    ~BivCompDialog() override;
    BivCompDialog(const BivCompDialog&) = delete;
    BivCompDialog& operator=(const BivCompDialog&) = delete;

    // Opens the dialog and runs it; it has closed and deleted itself when
    // this returns.
    static void Open(FWorkspace* workspace, FAnalysisNode* a, FAnalysisNode* b);

    // The dialog loop; deletes the dialog at its end.
    void Run();
    // One polling pass.
    void DoBivLoop();
    void HandleMessage(MessageT message);

    void DrawComparatorGraph(const SampleIDT& idA, const SString& nameA, const SampleIDT& idB, const SString& nameB);
    void DrawSingleGraph(const SampleIDT& id, const SString& name);
    void DrawHint();
    void DrawLegend();
    void ComputeTempGates();
    void ROCAnalysis();
    void Create(const SampleIDT& idA, const SString& nameA);
    void AdjustBounds(bool upper, bool small, bool up);
    void CopyGraph();
    void SetPreferredAxes();

    void ListenToMessage(MessageT message, void* param) override;
    Boolean AllowSubRemoval(LCommander* sub) override;

    // The population a drop box's content names, or null when it no
    // longer resolves.
    FPopulationNode* FindContent(const SampleIDT& id, const SString& path) const;
    const BivDifference& Difference() const { return fDiff; }
    const BivClassStats& ClassStats() const { return fStats; }
    bool IsClosing() const { return fClose != 0; }

private:
    void FindPanes();
    // The axis names as sample names its parameters.
    void AxisNames(FSample* sample, SStringArray& names) const;
    void SetControlsFromGlobals();
    void TakeGiven(FAnalysisNode* given, SDropBox* box);
    void StoreCurrent();
    BivDrawSettings Settings() const;
    void RecolorText(LCaption* caption, const RGBColor& color);
    void RecolorTexts(bool ofA, const RGBColor& color);
    void ShowStats(bool valid);
    void WriteGlobals();
    SString GateBase() const;

    FWorkspace* fWorkspace = nullptr;
    FAnalysisNode* fGivenA = nullptr;
    FAnalysisNode* fGivenB = nullptr;
    UInt8 fClose = 0;
    BivDifference fDiff;
    BivClassStats fStats;
    double fContrast = 0.5;

    SString fNameA, fNameB;
    SampleIDT fSampleA, fSampleB;
    SString fXName, fYName;
    SInt32 fBoundLo = 9999, fBoundHi = 9999;
    RGBColor fColorUp{}, fColorMid{}, fColorLo{}, fColorBack{};
    bool fCreateUpper = false, fCreateMiddle = false, fCreateLower = false, fDrawGated = false;
    SInt32 fContrastItem = 0;

    bool fFirstPass = true;
    bool fRedrawMap = false;
    bool fRedrawLegend = false;
    bool fRecomputeStats = false;

    SDropBox* fDropA = nullptr;
    SDropBox* fDropB = nullptr;
    LCaption* fNameCapA = nullptr;
    LCaption* fNameCapB = nullptr;
    SPicture* fGraph = nullptr;
    SPicture* fLegend = nullptr;
    LStdCheckBox* fCre8Upper = nullptr;
    LStdCheckBox* fCre8Middle = nullptr;
    LStdCheckBox* fCre8Lower = nullptr;
    LStdCheckBox* fDrawGatedBox = nullptr;
    GAxisPopup* fPopX = nullptr;
    GAxisPopup* fPopY = nullptr;
    LBroadcasterEditField* fLowerBound = nullptr;
    LBroadcasterEditField* fUpperBound = nullptr;
    LBroadcasterEditField* fGateBase = nullptr;
    LControl* fCre8Button = nullptr;
    SPopUpPalette* fColorUpper = nullptr;
    SPopUpPalette* fColorMiddle = nullptr;
    SPopUpPalette* fColorLower = nullptr;
    SPopUpPalette* fColorBackground = nullptr;
    LCaption* fTextsA[5] = {};
    LCaption* fTextsB[5] = {};
    SCaption* fSpecA = nullptr;
    SCaption* fSpecB = nullptr;
    SCaption* fSensA = nullptr;
    SCaption* fSensB = nullptr;
    SPopupMenu* fContrastMenu = nullptr;
};
