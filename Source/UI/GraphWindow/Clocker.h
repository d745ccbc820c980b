#pragma once
// The clocker: the modal dialog in which a two-parameter graph's vector
// transformation is edited on a clock face. Each parameter is a coloured
// spoke (its end is the parameter's X and Y factors), the circle inside is
// the global pivot, two scales choose the shown part of the X and Y range,
// and one histogram strip per parameter carries that parameter's pivot.
// Every completed drag goes to the graph, which replots while the dialog
// stays open; Cancel puts back what the graph had when it opened.
#include "Platform/PowerPlant/StDialogHandler.h"
#include "SClass/ListsAndIterators/ParameterTransformation.h"
#include "Source/Data/GraphWindow/GraphSpec.h"

#include <memory>
#include <vector>

class FGraphNode;
class FLayoutItem;
class FSample;
class FWorkspace;
class GHistogram;
class LPane;
class SPicture;
class SPopupMenu;
struct SPictureClick;

constexpr ResIDT kClockerDialogLayout = 552;

class Clocker : public StDialogHandler {
public:
    // What a point in the clock or the histograms hits.
    enum class Hit { kNone, kKnob, kPivotCircle, kXLow, kXHigh, kYLow, kYHigh, kHistoPivot };

    // The clock's radius and centre in a pane of width x height.
    struct ClockGeometry {
        SInt32 radius = 0, h = 0, v = 0;
    };

    // Opens the dialog for the graph node's graph specification shown in pane and runs it
    // until Exit or Cancel; one queued task runs per dialog pass, so the
    // edited graph replots meanwhile. One-parameter graphs: 0, nothing done.
    static SInt32 DoClocker(FGraphNode* node, LPane* pane);
    // The same for layout graphs: the first item's graph specification is edited and every
    // item takes each change. The items must outlive the dialog.
    static SInt32 DoClocker(FLayoutItem** items, long count);
    // Gives the graph back as a plain graph of its first two parameters,
    // with the axis decorations the preferences ask for.
    static void ClearClocker(FGraphNode* node, LPane* pane);

    Clocker(FGraphNode* node, LPane* pane);
    Clocker(FLayoutItem** items, long count);
    ~Clocker() override;

    void ListenToMessage(MessageT message, void* data) override;
    Boolean ObeyCommand(CommandT command, void* param) override;

    // ---- the parts a caller or a test reaches
    const GraphSpec& WorkingSpec() const { return *fWorkingSpec; }
    GraphSpec& WorkingSpec() { return *fWorkingSpec; }
    const std::vector<ParameterTransformation>& Transformations() const { return fTrans; }
    // X low, X high, Y low, Y high, each 0..1.
    const float* ScaleFractions() const { return fScale; }
    void SetScaleFractions(float xLow, float xHigh, float yLow, float yHigh);
    bool IsDone() const { return fDone; }
    SPicture* ClockPane() const { return fClock; }
    SPicture* HistoPane() const { return fHistoView; }

    // ---- editing
    void DoParameterMenu(SInt32 item);
    void ClearCurrentValues();
    void Cancel();
    void CopySpec();
    // Clipboard text that is a "GraphInformation" element with usable
    // values for this sample: finite factors, pivots inside (0, 1), each
    // window minimum below its maximum, parameters the sample has.
    bool PasteableSpec();
    void PasteSpec();
    // The graph's window from the scale fractions, and back.
    void SetAxisBoundsFromUI();
    void LoadCurrentValuesToGraphs();
    // The working graph specification to the graph, then redraws.
    void SetCurrentGraphSpec();
    void GetNodeSpec();

    // ---- drawing and hit tests (points in pane coordinates)
    static ClockGeometry GetClockDimensions(SInt32 width, SInt32 height);
    void DrawClock();
    void ComputeDrawHistograms();
    Hit ClockHit(Point p, SInt32& parameter) const;
    Hit HistoHit(Point p, SInt32& parameter) const;

    // The pivots a drag may give: the bending divides by p and by 1 - p.
    static constexpr float kPivotEpsilon = 0.001f;
    static float LimitPivot(float pivot);
    // Parameter i's colour; the eight colours repeat.
    static RGBColor ParameterColor(SInt32 i);

private:
    static void RunDialog(Clocker& dialog);
    void MakeSpecs();
    // The node's graph specification for the pane, or the first layout item's.
    GraphSpec* SourceSpec() const;
    void DisplayWindow();
    void SetParmMenuMarks();
    void ClickPicture(SPictureClick* click);
    void AdjustMousePicture(SPictureClick* click);
    void PushTransformations();
    void ComputeHistograms();
    void DrawHistograms();
    void RedrawPane(LPane* pane);
    Point MouseInPane(LPane* pane) const;

    // Tracking: each polls the mouse until it is released.
    void TrackSegment(SInt32 parameter);
    void TrackPivotCircle();
    void TrackHistoPivot(SInt32 parameter);
    void TrackXAxisBounds(bool low);
    void TrackYAxisBounds(bool low);
    // A handle of the X or Y scale dragged until release; outside its band it snaps back.
    void TrackScaleHandle(bool yAxis, bool low);

    // Geometry kept by every clock drawing.
    ClockGeometry Geometry() const { return GetClockDimensions(fClockSize.width, fClockSize.height); }
    SInt32 HandleX(float fraction) const;
    SInt32 HandleY(float fraction) const;
    bool InXBand(Point p) const;
    bool InYBand(Point p) const;

    bool fDone = false;
    FGraphNode* fNode = nullptr;
    FWorkspace* fWorkspace = nullptr;
    FSample* fSample = nullptr;
    LPane* fPane = nullptr;
    std::vector<FLayoutItem*> fItems;
    SPicture* fClock = nullptr;
    SPicture* fHistoView = nullptr;
    std::unique_ptr<GraphSpec> fWorkingSpec;
    std::unique_ptr<GraphSpec> fBackupSpec;
    std::vector<ParameterTransformation> fTrans;
    float fScale[4] = {0, 1, 0, 1};
    SInt32 fXScaleLeft = 0, fXScaleLength = 0, fYScaleTop = 0, fYScaleLength = 0, fXBand = 0, fYBand = 0;
    SDimension16 fClockSize = {0, 0};
    SDimension16 fHistoSize = {0, 0};
    SPopupMenu* fParms = nullptr;
    LPane* fPasteSpec = nullptr;
    // Live only during one drawing or one drag.
    std::vector<std::unique_ptr<GHistogram>> fHistograms;
};
