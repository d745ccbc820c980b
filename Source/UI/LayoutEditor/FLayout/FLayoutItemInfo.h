#pragma once
// The information dialog of one graph item of a layout: its graph (through
// the graph windows' option editor), what its annotation shows, its axes,
// its size relative to the graph's natural size, the stagger of histogram
// overlays, its text styles and which layers are controls. It runs its own
// loop and writes its settings into the item on Apply and OK, so the page
// shows them while the dialog stays open; the task queue keeps running.
#include "Platform/PowerPlant/PP_Types.h"
#include "Platform/PowerPlant/StDialogHandler.h"
#include "SClass/Strings/SString.h"

class FAnalysisNode;
class FLayoutItem;
class FSample;
class GraphSpecEditor;
class LControl;
class LView;
class LWindow;
class SListBox;
class SListData;
class SMenuUtility;
class SPopupMenu;

class FLayoutItemInfo : public StDialogHandler {
public:
    static constexpr ResIDT kLayoutItemInfoLayout = 4300;
    static constexpr SInt16 kPopulationNotFoundNotice = 86;
    static constexpr SInt16 kLayoutElementsHelpPage = 8;

    explicit FLayoutItemInfo(FLayoutItem& item);
    ~FLayoutItemInfo() override;
    FLayoutItemInfo(const FLayoutItemInfo&) = delete;
    FLayoutItemInfo& operator=(const FLayoutItemInfo&) = delete;

    // Fills the dialog and runs it; true when the last button was Apply or
    // OK. False at once when the item's population cannot be found.
    bool HandleDialog();

    void ListenToMessage(MessageT message, void* param) override;

    virtual bool Initialize();
    virtual void InitializeControlList();
    virtual bool DlogLoop();
    virtual void InstallGraphSpecs();
    virtual void ExtractGraphSpecs();
    virtual void InstallAnnotations();
    virtual void ExtractAnnotations();
    virtual void EnDisableChecks();
    virtual void ResetMenu(SMenuUtility* menu);
    virtual void ComputeItemScale();
    virtual void SetItemScale(SString& widthText, SString& heightText);

    // A check box from a flag bit, and back; other or missing panes do
    // nothing.
    static void SetPaneFromFlagBit(LWindow* window, long paneID, unsigned long flags, unsigned long bit,
                                   bool inverted);
    static void GetFlagBitFromPane(LWindow* window, long paneID, unsigned long& flags, unsigned long bit,
                                   bool inverted);
    // Flips the control mark of every selected row and its layer.
    void ToggleControlState(SListBox* box);

    // The panel the next dialog opens on (from 1).
    static SInt16 CurrentPanel() { return sCurPanel; }
    static void SetCurrentPanel(SInt16 panel) { sCurPanel = panel; }
    UInt32 ControlBits() const { return fControlBits; }

private:
    // The layer count, as the item has it.
    SInt32 LayerCount() const;
    // Both the item's show flags and its dependents after an Apply or OK.
    void ApplyToItem();
    void AddKeywordCommand();
    void ToggleLayerControl(SInt32 layer);

    FLayoutItem* fItem = nullptr;
    LWindow* fWindow = nullptr;
    GraphSpecEditor* fSpecEditor = nullptr;
    FSample* fSample = nullptr;
    UInt32 fControlBits = 0;
    bool fOK = false;
    bool fDone = false;
    LControl* fShowGates = nullptr;
    LControl* fHistoryCBox = nullptr;
    LControl* fFontPref = nullptr;
    LView* fFontDefs = nullptr;
    SString fWidthText;
    SString fHeightText;
    SString fOffsetPercentText;
    SString fOffsetAngleText;
    FAnalysisNode* fNode = nullptr;
    bool fOffsetOverlayAtInstall = false;
    SListData* fControlListData = nullptr;
    SPopupMenu* fKeyMenu = nullptr;

    static SInt16 sCurPanel;
};
