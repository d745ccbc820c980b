#pragma once
// The polychromatic controller: the settings of a polychromatic plot (a
// parameter, a scaling kind and a display priority per colour channel, and
// the source population) and the colour maps made from them.
//
// There is at most one controller (gPCController): a floating window that
// follows the polychromatic graph window in front, pushes every edit to it
// at once, shows a colour legend and opens explorer windows of alternative
// settings. The source is looked up again by its window's ID before any
// use, so a closed graph window is simply dropped.
#include "Platform/Framework/LListener.h"
#include "Platform/Framework/LPeriodical.h"
#include "Platform/PowerPlant/LCommander.h"
#include "Platform/Toolbox/MacTypes.h"
#include "SClass/ListsAndIterators/SMatrix.h"
#include "Source/Data/GraphWindow/GraphSpec.h"
#include "Source/Data/GraphingAlgsAndObjs/PolychromaticColorMaps.h"

#include <memory>
#include <vector>

class FGraphNode;
class FLayoutItem;
class FSample;
class GParameter;
class LPane;
class LWindow;
class PicItem;
class SPopupMenu;
struct SPictureClick;

// Layouts of the controller window and of the explorer picture windows.
constexpr SInt16 kPCControllerWindowID = 553;
constexpr SInt16 kPCExplorerWindowID = 554;
// The usage counter of controller windows made.
constexpr SInt32 kPCControllerUsageCounter = 76;

class PCController : public LCommander, public LListener, public LPeriodical {
public:
    // Opens (making it when needed) the controller on the graph of node in
    // pane; a one-parameter graph is refused with 0. 1 when shown.
    static long DoPCController(FGraphNode* node, LPane* pane);
    // As DoPCController, unless the graph's channels are set up already
    // (then that answer, 1, and nothing else).
    static long DoPCControllerIfUnitialized(FGraphNode* node, LPane* pane);
    // The same for layout graph items (the first item's graph decides).
    static long DoPCController(FLayoutItem** items, long count);
    static long DoPCControllerIfUnitialized(FLayoutItem** items, long count);
    static void DeleteController();

    PCController();
    ~PCController() override;
    PCController(const PCController&) = delete;
    PCController& operator=(const PCController&) = delete;

    // ---- source
    void SetSource(FGraphNode* node, LPane* pane);
    // Layout graph items as the source: those with polychromatic graphs, in
    // the given order; edits go to each item's graph.
    void SetSource(FLayoutItem** items, long count);
    void SourceToWindow();
    void GetNodeSpec();
    void SettingsToControls();
    void SetCurrentGraphSpec();
    void Revert();
    void Hide();
    // Whether the source (its graph window, node and pane) still exists;
    // a source that has gone is dropped.
    bool CheckSource();

    Boolean AllowSubRemoval(LCommander* inSub) override;
    void SpendTime(const EventRecord& inMacEvent) override;
    void ListenToMessage(MessageT inMessage, void* ioParam) override;

    // ---- editing (channel 0 red, 1 green, 2 blue)
    void DoMenu(SInt32 channel);
    void DoScaling(SInt32 channel);
    void DoPriorityScaler(SInt32 channel);
    void DoPriorityField(SInt32 channel);
    void SetScaler(SInt32 channel, SInt32 value);
    void DoSubsetMenu();
    void CopySettings();
    bool PasteableSettings();
    void PasteSettings();
    // Reads a "PolyChromaticPlot" element from text into out's channels and
    // source path; false (out untouched) unless every value is one the
    // controller could have made for sample: scaling kinds 0 to 6, finite
    // priorities from -1 to +1, parameters and a source population the
    // sample has.
    static bool ReadPasteableSettings(const SString& text, FSample* sample, GraphSpec& out);

    // ---- legend and explorers (PCControllerLegend.cpp)
    void DrawColorLegend();
    void CopyLegend();
    void ExplorePriorities();
    void ExploreScaling();
    void PictureDoubleClick(SPictureClick& info);
    static double PtToLineDistance(Point p, Point a, Point b);
    // The legend picture of a W x H pane for the maps; labels of unused
    // channels are empty (caller owns the picture).
    static PicItem* MakeLegendPicture(SInt16 width, SInt16 height, SMatrix<unsigned short>& maps,
                                      const SString labels[3]);

    // ---- state for callers and tests
    LWindow* GetWindow() const { return fWindow; }
    LWindow* GetSourceWindow() const { return fSourceWindow; }
    FGraphNode* GetGraphNode() const { return fGraphNode; }
    LPane* GetSourcePane() const { return fPane; }
    GraphSpec& GetWorkingSpec() { return fWorkingSpec; }
    const GraphSpec& GetBackupSpec() const { return fBackupSpec; }
    bool IsBusy() const { return fBusy; }
    // The explorer window last opened (null once closed).
    LWindow* GetLastExplorer() const;


private:
    LPane* FindControl(PaneIDT id, const char* role) const;
    void SetColorInfo(SInt32 channel);
    void ClearSource();
    void Explore(bool scaling);
    // The saved busy flag comes back when the scope ends.
    class StBusy {
    public:
        explicit StBusy(PCController* c) : fController(c), fSaved(c->fBusy) { c->fBusy = true; }
        ~StBusy() { fController->fBusy = fSaved; }
        StBusy(const StBusy&) = delete;
        StBusy& operator=(const StBusy&) = delete;

    private:
        PCController* fController;
        bool fSaved;
    };

    bool fBusy = false;
    LWindow* fWindow = nullptr;
    LWindow* fSourceWindow = nullptr;
    UInt32 fSourceWindowID = 0;   // the graph window's registry ID
    FGraphNode* fGraphNode = nullptr;
    FSample* fSample = nullptr;
    LPane* fPane = nullptr;
    GraphSpec fWorkingSpec;
    GraphSpec fBackupSpec;
    SPopupMenu* fRedParm = nullptr;
    SPopupMenu* fGreenParm = nullptr;
    SPopupMenu* fBlueParm = nullptr;
    SPopupMenu* fSubsets = nullptr;
    LWindow* fLastExplorer = nullptr;   // checked against the window list
    // Layout graph items of a layout source, by drag token (an item deleted
    // since resolves to nothing).
    std::vector<UInt32> fSourceItems;
    std::vector<FLayoutItem*> SourceItems() const;
    // The selected polychromatic graph items of a layout window's page as
    // the source; false when it has none.
    bool FollowLayoutWindow(LWindow* window);
};

extern PCController* gPCController;
