#pragma once
// The overlay window's controller: the population list and the overlay
// matrix of one overlay node, the node's state in and out, the arrangement
// of graphs and the window's help and close.
#include "Platform/Framework/LListener.h"
#include "Platform/PowerPlant/LCommander.h"
#include "Platform/PowerPlant/LPane.h"
#include "SClass/MenuRelated/MenuValueProvider.h"
#include "SClass/Strings/SString.h"
#include "SClass/Strings/SStringArray.h"
#include "SClass/Strings/SStringTable.h"

#include <vector>

class FAnalysisNode;
class FMultiGraphOverlay;
class FOverlayNode;
class FPopulationNode;
class FSampleNode;
class LWindow;
class ListTableView;
class SMenuUtility;
class SPopupMenu;

constexpr ResIDT kOverlayWindowID = 720;
// The overlay window's help page.
constexpr SInt16 kOverlayHelpPage = 58;

class FMGOView : public LCommander, public LListener, public MenuValueProvider {
public:
    FMGOView(FOverlayNode* node, const Rect& bounds);
    ~FMGOView() override;
    FMGOView(const FMGOView&) = delete;
    FMGOView& operator=(const FMGOView&) = delete;

    // ---- state exchange with the node ----
    void GetInfo(SStringArray& paths, SStringTable& graphs, std::vector<RGBColor>& colors, RGBColor& background,
                 SInt32& percent, Rect& bounds, UInt32& graphType);
    void SetGraphs(const SStringArray& paths, const SStringTable& graphs, const std::vector<RGBColor>& colors,
                   const RGBColor& background, SInt32 percent, const Rect& bounds, UInt32 graphType);

    // ---- populations ----
    void AddNode(FPopulationNode* population);
    FAnalysisNode* GetNode(SInt32 row);
    // Matrix populations for the list's new rows; colours from the array
    // (item i for row i) when it has them, else the next default colour.
    void RowsAdded(const std::vector<RGBColor>* colors);

    // ---- arrangements (FMGOViewArrangements.cpp) ----
    // One graph of the two least-used axis labels; nothing without a label.
    void NewGraph();
    // xName on x against every other parameter: with raw, all but time and
    // compensated ones (the event number too); else the plottable ones.
    void CreateXbyAll(const SString& xName, bool raw);
    // Every plottable parameter but label on x against label on y.
    void CreateYbyAll(const SString& label);
    // A setup-menu item ('Mang'): graph types, standard arrangements, one
    // parameter against all, named arrangements. Always 0.
    long SetupMenuAction(long item, long);
    // The setup menu's parameter and arrangement items.
    void LoadMenuItems(SMenuUtility* menu) override;
    // The axis labels for the x list (forY false) or the y list; all false
    // leaves time and the event number out.
    void GetAxisStrings(bool forY, SStringArray& list, bool all);
    SPopupMenu* GetSetupMenu() const { return fManageSetupMenu; }
    long GetMenuItemCount() const { return fMenuItemCount; }

    void BringToFront();
    // The sample's descriptor, ": " and the node's name.
    void UpdateTitle();
    LWindow* GetWindow() const { return fWindow; }
    FMultiGraphOverlay* GetMatrix() const { return fMGO; }
    ListTableView* GetList() const { return fMGOViewTable; }

    Boolean AllowSubRemoval(LCommander* inSub) override;
    Boolean ObeyCommand(CommandT inCommand, void* ioParam) override;
    void ListenToMessage(MessageT inMessage, void* ioParam) override;

private:
    LPane* FindOverlayPane(PaneIDT id, const char* role) const;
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

    FOverlayNode* fOverlayNode = nullptr;
    FSampleNode* fSampleNode = nullptr;
    LWindow* fWindow = nullptr;
    FMultiGraphOverlay* fMGO = nullptr;
    ListTableView* fMGOViewTable = nullptr;
    bool fDeletionPending = false;
    // The population nodes listened to, so that one that goes is forgotten.
    std::vector<FAnalysisNode*> fListened;
    SPopupMenu* fManageSetupMenu = nullptr;
    // Setup-menu items in front of the named arrangements.
    long fMenuItemCount = 15;
    // The labels behind the "All parameters vs. " items.
    SStringArray fParameterLabels;
};
