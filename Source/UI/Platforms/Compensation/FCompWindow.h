#pragma once
// The compensation set-up window of one sample: a row per fluorescence
// parameter with a box for the negative and one for the positive control
// population, three boxes below the rows that fill many rows at once, and
// the spillover matrix computed from the controls' medians into the
// workspace's list of matrices.
#include "Platform/Framework/LListener.h"
#include "Platform/PowerPlant/LWindow.h"

class FSample;
class FWorkspace;
class SDropBox;

constexpr ResIDT kCompWindowLayout = 170;

class FCompWindow : public LWindow, public LListener {
public:
    enum { class_ID = 'CmpW' };
    // The buttons' and boxes' messages besides the drop boxes' own.
    enum : MessageT {
        msg_CompCompute = 1,
        msg_CompCancel = 2,
        msg_CompClose = 901,
        msg_CompComputeAndClose = 'CClo',
        msg_CompClearAll = 'Cler',
        msg_CompHelp = 'Help',
    };
    // The multi-population boxes' pane IDs (kinds 1, 2, 3).
    enum : PaneIDT { kPairedBoxID = 9, kMixedBoxID = 8, kNegativeBoxID = 7 };

    explicit FCompWindow(LStream* inStream);
    ~FCompWindow() override;

    // A new window of the workspace; the caller then hands it the sample.
    static FCompWindow* NewCompWindow(FWorkspace* workspace);
    // The row caption of parameter index i; its boxes are + 1 (low) and + 2.
    static PaneIDT GetBasePaneID(SInt16 i) { return PaneIDT(10 * i + 1000); }

    virtual void AddSampleInfo(FSample* sample);
    virtual void SelectDropBox(long paneID);
    virtual void SelectionChanged();
    virtual void ClearSelectedBoxes();
    virtual void ClearAllBoxes();
    Boolean HandleKeyPress(const EventRecord& inKeyEvent) override;
    void ListenToMessage(MessageT inMessage, void* ioParam) override;
    // Computes the matrix and stores it; true when one was stored.
    virtual bool ComputeMatrix();
    virtual void SetWorkspace(FWorkspace* workspace) { fWorkspace = workspace; }
    void AttemptClose() override;

    FSample* GetSample() const { return fSample; }
    FWorkspace* GetWorkspace() const { return fWorkspace; }
    bool IsComputing() const { return fComputing; }
    // The row boxes of parameter index i (null when it has no row).
    SDropBox* LowBox(SInt16 i);
    SDropBox* HighBox(SInt16 i);

private:
    // Every existing row box, in parameter order, low before high.
    template <class F>
    void ForEachRowBox(F&& f);

    FSample* fSample = nullptr;
    SInt16 fNParms = 0;
    FWorkspace* fWorkspace = nullptr;
    bool fComputing = false;
};

// Installs, over whatever compensation windows the application has, the
// service that opens this window from the workspace's command.
void InstallCompSetupWindow();
// The samples' pane carries out the compensation menu's matrix commands.
void InstallCompMatrixCommand();
