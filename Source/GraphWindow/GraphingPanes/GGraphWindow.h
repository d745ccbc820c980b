#pragma once
// GGraphWindow: the window that shows the graph of one population or of a
// sample's events and lets the user gate on it (layout 550): the gate pane
// 'Ctnt' inside the enclosure 'GEnc', the axis pop-ups, the graph-type
// menu, the tool palette, the gate-attribute controls and three option
// groups that open and close.
#include "SClass/Strings/SString.h"
#include "Source/GraphWindow/GParentGraphWindow.h"

#include <memory>

class FSample;
class GatePane;
class GraphSpecEditor;
class ObDraw;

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
    void DoSetZoom(bool zoomOut);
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

protected:
    void FinishCreateSelf() override;

private:
    GatePane* fObjPane = nullptr;
    short fWindowStyle = kGGraphWindowLayoutID;
    bool fClosingTriangle = false;
    std::unique_ptr<GraphSpecEditor> fGraphSpecEditor;
    PaneIDT fTool = 'Tarw';
};
