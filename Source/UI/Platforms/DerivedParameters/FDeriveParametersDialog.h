#pragma once
// The dialog in which the person adds and deletes the derived parameters of
// one sample: time, log and linear versions of measured parameters,
// calibrated parameters and parameters defined by a formula, whose values
// over the sample can be previewed before the parameter is added (the
// preview's lowest and highest become the scale's ends unless typed over).
// Every change goes to the sample at once, so closing the dialog commits
// nothing.
#include "Platform/PowerPlant/StDialogHandler.h"
#include "SClass/Strings/SString.h"

#include <vector>

class FAnalysisNode;
class FSample;
class FWorkspace;
class LControl;
class LEditField;
class LPane;
class RowTableView;
class SDecimalNumberField;
class SPopupMenu;

constexpr ResIDT kDeriveParametersDialogLayout = 571;

class FDeriveParametersDialog : public StDialogHandler {
public:
    // Ticks a formula must stay unchanged before it is checked.
    static constexpr UInt32 kFormulaCheckDelay = 120;

    FDeriveParametersDialog(ResIDT layout, FWorkspace* workspace, FAnalysisNode* node);
    ~FDeriveParametersDialog() override;

    virtual void DlogLoop();
    virtual void FillFieldsAndActivate();
    virtual void AddDerivedParmToList(SString& text);
    virtual void HiliteButtons();
    virtual void AddTimePar();
    virtual void AddLogPar();
    virtual void AddLinPar();
    virtual void AddCalPar();
    virtual void AddAlgebraPar();
    virtual void DeleteItem();
    virtual void EditFormula();
    virtual void DeleteAll();
    virtual void ComputeDistribution();
    virtual void EnsureUniqueName();
    virtual void ClearAlgFields();
    virtual void LoadParameter();
    // A copy of the definition whose name is the row's text (the caller
    // frees it with DisposeDPRecord), or null.
    virtual char* GetSpecForRow(unsigned long row);

    FSample* GetSample() const { return fSample; }

    // The values a formula gives over the sample's events, sorted; events
    // whose evaluation fails or gives no number are left out. False when the
    // formula cannot be read.
    static bool FormulaValues(FSample& sample, const SString& formula, std::vector<float>& values,
                              bool showProgress);

private:
    void AddConvertedPar(SPopupMenu* menu, bool toLog);
    void AddListedIfNew(UInt8 result, const SString& name);
    bool ConfirmDeletion(const char* which);
    void SetCaption(LPane* pane, const SString& text);
    void EnableTimeGroup(bool on);
    // The scale fields as the dialog last filled them: a preview moves only
    // the ends the person has not typed over.
    void SetScaleFields(double low, double high);
    void ScaleFromPreview(const std::vector<float>& sorted);

    LWindow* fDialog = nullptr;
    FWorkspace* fWorkspace = nullptr;
    FSample* fSample = nullptr;
    FAnalysisNode* fNode = nullptr;
    SString fLastFormula;
    UInt32 fFormulaChangedAt = 0;
    float fFilledLow = 0.0f;
    float fFilledHigh = 0.0f;
    bool fBuilt = false;

    SPopupMenu* fLinPop = nullptr;
    SPopupMenu* fLogPop = nullptr;
    SPopupMenu* fCalPop = nullptr;
    SPopupMenu* fAlgPop = nullptr;
    SPopupMenu* fFunctionPop = nullptr;
    RowTableView* fDerivedParmList = nullptr;
    LControl* fDeleteItem = nullptr;
    LControl* fDeleteAll = nullptr;
    LControl* fEditFormula = nullptr;
    LControl* fAddAlg = nullptr;
    LControl* fAlgComp = nullptr;
    LEditField* fAlgebraSpec = nullptr;
    LEditField* fAlgName = nullptr;
    LEditField* fAlgLabel = nullptr;
    LPane* fAlgHelp = nullptr;
    LPane* fAlgLowZero = nullptr;
    LPane* fAlgParmName = nullptr;
    LPane* fAlgComputed = nullptr;
    LPane* fLowValue = nullptr;
    LPane* fHighValue = nullptr;
    LControl* fAlgLinear = nullptr;
    SDecimalNumberField* fAlgLow = nullptr;
    SDecimalNumberField* fAlgHigh = nullptr;
};

// Installs the dialog as the workspace's way to derive parameters; the
// transform editor stays with the service installed before.
void InstallDeriveParametersDialog();
