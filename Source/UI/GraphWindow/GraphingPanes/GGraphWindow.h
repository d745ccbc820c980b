#pragma once
// GGraphWindow: the window that shows the graph of one population or of a
// sample's events and lets the user gate on it (layout 550): the gate pane
// 'Ctnt' inside the enclosure 'GEnc', the axis pop-ups, the graph-type
// menu, the tool palette, the gate-attribute controls and three option
// groups that open and close.
#include "SClass/Strings/SString.h"
#include "Source/UI/GraphWindow/GParentGraphWindow.h"

#include <memory>

class FSample;
class GatePane;
class GraphSpecEditor;
class ObDraw;
class Pic;

constexpr ResIDT kGGraphWindowLayoutID = 550;
// The standard graph sizes the zoom box steps through.
constexpr SInt16 kGraphStdSizes[3] = {256, 384, 512};

class GGraphWindow : public GParentGraphWindow {
public:
    enum { class_ID = 'GGWn' };

    explicit GGraphWindow(LStream* stream);
    ~GGraphWindow() override;

    // A new hidden window of node for the sample, registered with the
    // window list. A failure while filling it closes the half-made window,
    // reports it and answers null.
    static GGraphWindow* CreateGGraphWindow(FSample* sample, FWorkspace* workspace, FGraphNode* node);
    void Init(FSample* sample, FGraphNode* node);

    // ---- overrides ----
    FGraphNode* GetGraphNode() override;
    GGraphPane* GetGraphPane() override;
    void SetAxesPopups() override;
    void GraphReady() override;
    Boolean ObeyGraphCommand(long command, void* param, short recursion) override;
    void GraphSpecChanged(bool moveWindow) override;
    void NextSample(bool next, void* param) override;
    void DoSetZoom(bool zoomOut) override;
    bool ZoomsItself() const override { return true; }
    // The clocker: 'Clck' opens it, 'ClcC' clears the transformation (GGraphWindowClocker.cpp).
    bool ObeyClockerCommand(long command) override;
    bool ClockerCommandStatus(CommandT command, Boolean& enabled) override;

    // ---- added ----
    void SetGraphWindowStyle(short style) { fWindowStyle = style; }
    short GetGraphWindowStyle() const { return fWindowStyle; }
    GatePane* FindObjPane();
    void SetFields();
    void SetGraphTypeFromMenu(UInt32 type);
    void SetGateSequence(FGraphNode* node);
    void SelectPolygon(ObDraw* polygon);
    void SelectionChanged();
    void RemovePolygon(ObDraw* polygon);
    void PolygonRenamed(const SString& oldName);
    void PolygonAdded();
    void RefreshGraphPane();
    bool ChangeYAxis();
    bool ChangeXAxis();
    void AdjustFields();
    void UpdateDimensionMenu();
    void ResetStatistics();
    void AdjustToolPalette(bool reset);
    void EnDisableControl(PaneIDT id, bool enable);
    void ShowHideControl(PaneIDT id, bool show);
    void SelectButton(PaneIDT id, bool on);
    void ChangeTool(PaneIDT oldTool, PaneIDT newTool) override;
    void AdjustGateAttributes() override;
    void SetTwistNode(FGraphNode* node);
    PaneIDT GetCurrentTool() const { return fTool; }

    void ZoomToStdSize(long index);
    void GetDisclosureOptions(bool& one, bool& two, bool& three);
    void SetControlPane(PaneIDT id, bool on);
    void ResizeGraph(long delta);
    void MoveEnclosures(unsigned long triangle, long delta);
    void CloseTriangle(unsigned long triangle);
    void DiscloseOptions(bool one, bool two, bool three);
    void DiscloseOptions(unsigned long triangle);
    void FillPathText(LPane* text, const SString& path);

    // ---- polychromatic graphs: the type menu's extra item, 5526, 'PCPl' (GGraphWindowPolyChromatic.cpp)
    static constexpr SInt32 kPolyChromaticTypeItem = 7;
    bool ObeyPolyChromaticCommand(long command);
    void ShowPolyChromaticType();
    // ---- commands on the window's node (GGraphWindowNodeCommands.cpp) ----
    // The platforms (2041 kinetics, 2047 cell cycle, 2048 comparison,
    // 'Clus'), 2045 calibration, 'BivG', 'ShDG', new windows ('NuGW',
    // 'Clon'), 5510 all histograms and 5512/5518 the group's plots, each on
    // the graph's node as the workspace does for its selected row.
    static bool IsNodeCommand(long command);
    bool ObeyNodeCommand(long command);
    bool NodeCommandStatus(CommandT command, Boolean& enabled);
    // ---- commands and export (GGraphWindowCommands.cpp) ----
    void FindCommandStatus(CommandT command, Boolean& enabled, Boolean& usesMark, UInt16& mark,
                           Str255 name) override;
    long GetRecursionValue(long command) override;
    // The graph's picture to the clipboard (gates as the preference says,
    // alternate or Option inverting it), or into the workspace notebook.
    void DoCopy(bool alternate) override;
    void CopyToVavArer(bool alternate) override;
    // The graph's counts as text on the clipboard; nothing when cancelled.
    void CopyText() override;
    // The counts text: a one-parameter graph's histogram export, else the
    // channels x channels grid as a matrix or as a list.
    bool MakeGraphText(SString& out, bool matrix, SInt32 channels);
    virtual void MakeMovie();
    virtual void SetAllWindowsGraphSpec(bool noQuestion);
    bool InstallGraph(Pic*& graph) override;
    // The graph alone on one page, after the print dialog.
    void Print() override;
    // The typed Y range (edit fields 'MinS', 'MaxS') as fixed limits.
    void TakeYRangeFields();
    // The text copy's settings, kept for the run.
    static bool& ExportMatrix();
    static SInt32& ExportChannels();

protected:
    void FinishCreateSelf() override;

private:
    GatePane* fObjPane = nullptr;
    short fWindowStyle = kGGraphWindowLayoutID;
    bool fClosingTriangle = false;
    std::unique_ptr<GraphSpecEditor> fGraphSpecEditor;
    PaneIDT fTool = 'Tarw';
};
