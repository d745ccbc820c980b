#pragma once
// The overlay window's controller: the population list and the overlay
// matrix of one overlay node, the node's state in and out, colours, order
// and highlighting of the populations, gates drawn on the matrix turned into
// real gates, the window's picture output, the arrangement of graphs, help
// and close.
#include "Platform/Framework/LListener.h"
#include "Platform/PowerPlant/LCommander.h"
#include "Platform/PowerPlant/LPane.h"
#include "SClass/MenuRelated/MenuValueProvider.h"
#include "Source/UI/Platforms/MultigraphOverlay/MGOSampleList.h"
#include "SClass/Strings/SString.h"
#include "SClass/Strings/SStringArray.h"
#include "SClass/Strings/SStringTable.h"
#include "Source/Analysis/Platforms/MultigraphOverlay/IOverlayView.h"

#include <vector>

class TwistWidget;
class FAnalysisNode;
class FMultiGraphOverlay;
class LBroadcasterEditField;
class LControl;
class LPane;
class PicItem;
class SCaption;
class SPopUpPalette;
struct OverlayGateRecord;
class FOverlayNode;
class FPopulationNode;
class FSampleNode;
class LPeriodical;
class LWindow;
class SMenuUtility;
class SPopupMenu;

constexpr ResIDT kOverlayWindowID = 720;
// The overlay window's help page.
constexpr SInt16 kOverlayHelpPage = 58;
// Exact white is not a population colour: it would vanish on paper.
constexpr RGBColor kOverlayWhiteReplacement = {63300, 65535, 65535};

class FMGOView : public LListener, public LCommander, public MenuValueProvider, public IOverlayView {
public:
    FMGOView(FOverlayNode* node, const Rect& bounds);
    ~FMGOView() override;
    FMGOView(const FMGOView&) = delete;
    FMGOView& operator=(const FMGOView&) = delete;

    // ---- state exchange with the node ----
    void GetInfo(SStringArray& paths, SStringTable& graphs, std::vector<RGBColor>& colors, RGBColor& background,
                 SInt32& percent, Rect& bounds, UInt32& graphType) override;
    void SetGraphs(const SStringArray& paths, const SStringTable& graphs, const std::vector<RGBColor>& colors,
                   const RGBColor& background, SInt32 percent, const Rect& bounds, UInt32 graphType) override;

    // ---- populations ----
    void AddNode(FPopulationNode* population) override;
    FAnalysisNode* GetNode(SInt32 row);
    // Matrix populations for the list's new rows; colours from the array
    // (item i for row i) when it has them, else the next default colour.
    void RowsAdded(const std::vector<RGBColor>* colors);

    // Brings the italic rows whose paths now name populations back.
    void CheckMissingForNodes();
    // A population added to the sample (null: look at every italic row).
    void NodeAddedToSample(FAnalysisNode* node);
    void DoubleClickTable(SInt32 row);
    // 'MTop', 'MvUp', 'MvDn', 'MBot' or 'Sort'.
    void MovePopulation(UInt32 code);
    // False when the row already has that text colour.
    bool SetTableRowColor(SInt32 row, const RGBColor& color);
    void ColorChanged();
    void TableSelection();
    void Highlight();
    void EnDisableButtons();
    bool GatingAllowed() const { return fGatingAllowed; }
    UInt32 GetCurrentTool() const { return fCurrentTool; }

    // ---- gates ----
    // 0, or the tool chosen again, leaves gating mode.
    void ToolSelection(UInt32 code);
    // The matrix's question: the tool for a press, modifiers consulted.
    UInt32 AnswerGateTool(UInt32 proposed, EventModifiers modifiers) const;
    void CreateNewGate(const OverlayGateRecord& record);

    // ---- output: 'Copy', 'Save', 'Exec', 'Prin', 'SciB' ----
    void DoOutput(UInt32 code);
    // The list above the matrix, both centred, "FMGOView"; the caller owns it.
    PicItem* MakeOutputPicture();

    // ---- arrangements (FMGOViewArrangements.cpp) ----
    void NewGraph() override;
    // xName on x against every other parameter: with raw, all but time and
    // compensated ones (the event number too); else the plottable ones.
    void CreateXbyAll(const SString& xName, bool raw) override;
    // Every plottable parameter but label on x against label on y.
    void CreateYbyAll(const SString& label);
    // A setup-menu item ('Mang'): graph types, standard arrangements, one
    // parameter against all, named arrangements. Always 0.
    long SetupMenuAction(long item, long) override;
    // The setup menu's parameter and arrangement items.
    void LoadMenuItems(SMenuUtility* menu) override;
    // The axis labels for the x list (forY false) or the y list; all false
    // leaves time and the event number out.
    void GetAxisStrings(bool forY, SStringArray& list, bool all);
    SPopupMenu* GetSetupMenu() const { return fManageSetupMenu; }
    long GetMenuItemCount() const { return fMenuItemCount; }

    void BringToFront() override;
    void RecreateGraphs() override;
    void Destroy() override { delete this; }
    // The sample's descriptor, ": " and the node's name.
    void UpdateTitle() override;
    LWindow* GetWindow() const override { return fWindow; }
    FMultiGraphOverlay* GetMatrix() const { return fMGO; }
    MGOSampleList* GetList() const { return fMGOViewTable; }
    bool IsDeletionPending() const { return fDeletionPending; }
    // The deferred deletion is running: it deletes the controller itself.
    void ForgetCloser() { fCloser = nullptr; }

    Boolean AllowSubRemoval(LCommander* inSub) override;
    void FindCommandStatus(CommandT inCommand, Boolean& outEnabled, Boolean& outUsesMark, UInt16& outMark,
                           Str255 outName) override;
    Boolean ObeyCommand(CommandT inCommand, void* ioParam) override;
    void ListenToMessage(MessageT inMessage, void* ioParam) override;

private:
    LPane* FindOverlayPane(PaneIDT id, const char* role) const;
    template <class T>
    T* FindOverlayControl(PaneIDT id, const char* role);
    void MatrixDied();
    void ScheduleDeletion();
    SString RowPath(SInt32 row) const;
    bool RowItalic(SInt32 row) const;
    void MoveRowAndPopulation(SInt32 from, SInt32 to);
    void AddPath(const SString& path, bool unique);
    void Redraw();
    void ShoulderToWorkspace();
    bool WindowAlive() const;
    // Arrangement helpers; true when the action completed.
    bool RunSetupItem(long item);
    void AddScatterGraph();
    // Parameter l against k for k < l (k <= l with histograms).
    void AddPairs(bool fluorescenceOnly, bool withHistograms);
    void AddConsecutivePairs();
    bool SaveArrangement();
    bool DeleteArrangements();
    bool ApplyArrangement(long index);

    UInt32 fCurrentTool = 0;
    LWindow* fWindow = nullptr;
    FSampleNode* fSampleNode = nullptr;
    FOverlayNode* fOverlayNode = nullptr;
    FMultiGraphOverlay* fMGO = nullptr;
    SPopUpPalette* fNodeColor = nullptr;
    SPopUpPalette* fBackColor = nullptr;
    LBroadcasterEditField* fPercDots = nullptr;
    MGOSampleList* fMGOViewTable = nullptr;
    bool fHighlight = false;
    bool fGatingAllowed = false;
    LControl* fSortButton = nullptr;
    LControl* fMoveTop = nullptr;
    LControl* fMoveUp = nullptr;
    LControl* fMoveDown = nullptr;
    LControl* fMoveBottom = nullptr;
    LControl* fRectangle = nullptr;
    LControl* fPolygon = nullptr;
    LControl* fEllipse = nullptr;
    SCaption* fParentOfGate = nullptr;
    bool fDeletionPending = false;
    bool fScheduled = false;
    bool fDestroying = false;
    LPeriodical* fCloser = nullptr;
    // The population nodes listened to, so that one that goes is forgotten.
    std::vector<FAnalysisNode*> fListened;
    SPopupMenu* fManageSetupMenu = nullptr;
    // Setup-menu items in front of the named arrangements.
    long fMenuItemCount = 15;
    // The labels behind the "All parameters vs. " items.
    SStringArray fParameterLabels;
};

// The outline's create-overlay command: one overlay of every selected
// population of the pane, in outline order (null: none selected).
FOverlayNode* OpenOverlayForSelection(TwistWidget* pane);
// The overlay's open window (null when none).
FMGOView* OverlayViewOf(const FOverlayNode& node);
