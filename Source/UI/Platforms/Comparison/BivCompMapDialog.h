#pragma once
// The comparison map of two groups of samples inside one data file
// (layout 451): a sample-information parameter numbers each event's
// sample, a characteristics file gives each sample's characteristics, and
// two values of one characteristic make two temporary list-value gated
// groups of the population, whose frequency difference is mapped, with
// class statistics and the p-values of the per-sample class fractions. A
// batch repeats it for every characteristic into movie frames and a table.
#include "SClass/Dialogs/FStDialogEditor.h"
#include "SClass/MemoryMgmt/SPurgeableObject.h"
#include "SClass/PanesAndViews/SDropBox.h"
#include "Source/Analysis/Platforms/Comparison/BivCompMap.h"
#include "Source/Analysis/Platforms/Comparison/BivariateDifference.h"

#include <memory>

class FAnalysisNode;
class FPopulationNode;
class FSample;
class FWorkspace;
class GAxisPopup;
class GParameter;
class LBroadcasterEditField;
class LCaption;
class LPushButton;
class LStdCheckBox;
class LStdControl;
class PicList;
class SCaption;
class SPicture;
class SPopUpColorPalette;
class SPopupMenu;

extern SString tempSubGateName1;  // "QY_BFCM population 1"
extern SString tempSubGateName2;  // "QY_BFCM population 2"

class BivCompMapDialog : public FStDialogEditor {
public:
    // Builds the dialog on node (only a population is used) and runs it;
    // returns once it has closed.
    static void Open(FWorkspace* workspace, FAnalysisNode* node);

    BivCompMapDialog(FWorkspace* workspace, FAnalysisNode* node);
    ~BivCompMapDialog() override;

    void Run();
    void DoBivLoop();
    void ListenToMessage(MessageT inMessage, void* ioParam) override;
    Boolean AllowSubRemoval(LCommander* inSub) override;

    void FillAutoMenu(SInt32 k);
    void CreateListGates();
    void DrawComparatorGraph();
    void DrawSingleGraph();
    Pic* GetSingleGraph(bool density);
    void DrawLegend();
    void ComputeStats();
    void ComputeCompStats();
    void Create(const SDropSampleID& sample, const SString& name);
    void DoBatch();
    void AddGraphicToMovie(PicList* movie);
    void ReadCharacteristics(const SString& text, const SString& fileName);
    void CharacteristicChosen();
    void AdjustBounds(bool upper, bool small, bool up);

    bool IsClosing() const { return fClose; }
    FPopulationNode* Group(SInt32 which) const { return which == 1 ? fGroup1 : fGroup2; }
    const BivDifference& Difference() const { return fDiff; }
    const BivMapResults& Results() const { return fResults; }
    const BivCharacteristics& Characteristics() const { return fChars; }

private:
    SInt32 FixedItems() const { return fFixedItems; }
    SInt32 ChosenCharacteristic() const;
    SString CharacteristicText() const;
    GParameter* SampleInfoParameter() const;
    void AxisNames(SStringArray& names) const;
    void DeleteGroups();
    void RecolorTexts();
    void CopyGraph();
    Pic* FramedGraphCopy(const char* bitmapName, const char* copyName);

    FWorkspace* fWorkspace = nullptr;
    FPopulationNode* fPopulation = nullptr;
    FSample* fSample = nullptr;
    std::unique_ptr<StObjectLocker> fSampleLock;  // held while the dialog is open
    FPopulationNode* fGroup1 = nullptr;
    FPopulationNode* fGroup2 = nullptr;
    bool fClose = false;
    bool fListening = true;
    BivDifference fDiff;
    double fContrast = 0.5;
    SString fDropName;
    SDropSampleID fDropSample;
    SString fValue1, fValue2;
    SInt32 fNorm1 = 0, fNorm2 = 0;
    BivCharacteristics fChars;
    bool fFileRead = false;
    SInt32 fFixedItems = 1;
    TSArray<SInt32> fTotals;
    bool fTotalsValid = false;
    BivMapResults fResults;
    BivDrawSettings fStored;
    SString fXName, fYName;
    SInt32 fContrastItem = 2;
    // Dirty marks.
    bool fFirstPass = true, fRedrawMap = false, fRedrawLegend = false, fRecompute = false, fRebuildGroups = false;

    SDropBox* dropBoxA = nullptr;
    LCaption* nameA = nullptr;
    SPicture* graphPane = nullptr;
    SPicture* legendPane = nullptr;
    LStdCheckBox *cre8Upper = nullptr, *cre8Middle = nullptr, *cre8Lower = nullptr, *drawGated = nullptr;
    GAxisPopup *popX = nullptr, *popY = nullptr;
    LBroadcasterEditField *lowerBound = nullptr, *upperBound = nullptr, *gateBase = nullptr;
    LPushButton* cre8Button = nullptr;
    SPopUpColorPalette *colorUpper = nullptr, *colorMiddle = nullptr, *colorLower = nullptr, *colorBack = nullptr;
    SCaption *hgbd = nullptr, *lgbd = nullptr, *mfsa = nullptr, *mfsb = nullptr;
    SCaption *specA = nullptr, *specB = nullptr, *sensA = nullptr, *sensB = nullptr;
    SCaption *pValA = nullptr, *pValB = nullptr, *sampNum = nullptr, *fileInfo = nullptr;
    SPopupMenu *colorContrast = nullptr, *colMenu = nullptr, *parmMenu = nullptr, *autoMenu1 = nullptr,
               *autoMenu2 = nullptr;
    LBroadcasterEditField *compValue1 = nullptr, *compValue2 = nullptr, *nrmValue1 = nullptr, *nrmValue2 = nullptr;
};
