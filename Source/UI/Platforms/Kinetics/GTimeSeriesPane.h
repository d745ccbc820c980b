#pragma once
// GTimeSeriesPane ('TSPn'): the graph of the kinetics window. It plots the
// node's time series and shows the node's time slices as its only drawing
// objects: drawn with the range tool, named with their start and end in
// dialog 572, moved by drags inside this pane, edited, deleted, and made
// several at once over the whole time range (dialog 576). The node owns the
// slices; the pane's object list is rebuilt from it at every plot.
#include "Platform/PowerPlant/UDragAndDrop.h"
#include "Source/UI/GraphWindow/GatingLayerSupport/GObjectPane.h"

#include <vector>

class FKineticsNode;
class OKineticsMarker;

// The drag flavour of time slices.
constexpr FlavorType kTimeSliceDragFlavor = 'Slit';
constexpr ResIDT kTimeSliceNameDialogID = 572;
constexpr ResIDT kTimeSlicesDialogID = 576;
constexpr SInt16 kTimeSliceHelpPage = 29;
constexpr char kTimeSliceDefaultName[] = "Time Slice";
constexpr char kTimeSliceUnnamed[] = "Unnamed Time Slice";
// More slices than this at once are refused (OK stays disabled).
constexpr SInt32 kTimeSlicesMaxCount = 4096;

// The arithmetic of the several-slices dialog: the span over the node's
// time limits, the duration of one slice and their count, either of which
// follows the other as the person edits them.
class TimeSliceSplit {
public:
    // The span is tmax - tmin, 0.75 more when above 10; the duration
    // span / count (its integer part when the span is above 10).
    TimeSliceSplit(float tmin, float tmax, SInt32 count);

    // One pass of the dialog with the count and the duration the fields
    // hold. An unchanged count with another duration takes the duration and
    // counts again; a changed count gives the duration. shownDuration is
    // what the duration field shows afterwards, readBack turns that text
    // into the number the split keeps.
    void Pass(SInt32 count, float duration);
    // The duration as the field shows it (3 significant figures), and kept
    // so: a first pass then sees no change the person did not make.
    void RoundToShown(SString& durationText);
    void PassWithText(SInt32 count, float duration, SString& durationText);

    float Span() const { return fSpan; }
    float Duration() const { return fDuration; }
    SInt32 Count() const { return fCount; }
    // A usable split: a positive duration and 1..4096 slices.
    bool Usable() const;
    // The slices made from tmin on: [start, end) pairs, the last one cut at
    // tmax, empty ones left out.
    std::vector<std::pair<float, float>> Slices() const;

private:
    float fMin = 0, fMax = 0, fSpan = 0, fDuration = 0;
    SInt32 fCount = 0;
};

class GTimeSeriesPane : public GObjectPane {
public:
    enum { class_ID = 'TSPn' };

    explicit GTimeSeriesPane(LStream* stream);
    // Releases the parent's mask.
    ~GTimeSeriesPane() override;

    // ---- the node ----
    virtual FKineticsNode* GetKNode();
    // The pane's node; takes the full mask of the node's parent.
    virtual void SetKNode(FKineticsNode* node);
    SInt32 GetMask() override { return fMask; }

    // ---- slices ----
    // The object list becomes the node's slices.
    virtual void CollectTimeSlices();
    void FillVisibleList() override;
    // Selects the node's slice n (1-based).
    virtual void SelectNthRange(SInt16 n);
    // The name dialog of slice n; nothing without such a slice.
    virtual void EditRow(SInt16 n);
    // Dialog 576 and the slices it asks for.
    virtual void CreateMultipleRanges();
    // Dialog 572 on the edited slice's times; true on OK. unique makes the
    // proposed name unique first.
    virtual bool AskForSliceName(SString& name, bool& option, bool& choice, bool unique);
    bool AskForDrawObjectName(SString& name, bool& option, bool& choice) override;
    // "Time Slice", numbered while the node has one so named.
    void GetDefaultObjectName(SString& name) override;
    ObDraw* InstantiateDrawObject(SInt32 type) override;
    ObDraw* CreateNewDrawObject(Point* points, SInt32 n, SInt32 type, const SString& name) override;
    void AddDrawObject(ObDraw* object) override;
    void DeleteDrawObject(ObDraw* object) override;
    void DrawObjectChanged(ObDraw* object) override;
    // The node deletes the selected slices; no undo.
    void DeleteSelectedDrawObjects() override;
    void DoubleClickSelected(bool option) override;
    // Two tracked port points as the edited times.
    virtual void ConvertPointListToTemps(Point* points);
    float EditedStart() const { return fEditStart; }
    float EditedEnd() const { return fEditEnd; }

    // ---- plot ----
    void DrawSelf() override;
    void ExecuteTask(TaskInput& input, TaskOutput& output) override;
    void TaskFinished(TaskOutput& output) override;
    UInt32 GetGraphFlags() override;
    const GVector* GetPlotSeries() override;
    bool EraseFirst() override { return false; }
    bool AllowGraphTypesOnYAxis() override { return false; }
    bool ExportGatesUnderGraph() override { return true; }
    void SetModified(bool modified) override;
    void AboutToClose() override;

    // ---- drags ----
    FlavorType GetCustomFlavor() override { return kTimeSliceDragFlavor; }
    // Slices dragged inside this very pane.
    virtual bool ItemIsAcceptable(DragReference drag, ItemReference item);
    // Moves the slice the item names by the drag's distance.
    virtual void ReceiveDragItem(DragReference drag, ItemReference item, UInt32 size, Rect& itemBounds);
    void DoDragReceive(DragRef drag) override;

protected:
    void FinishCreateSelf() override;

private:
    SInt32 fMask = -1;
    OKineticsMarker* fEditedSlice = nullptr;
    float fEditStart = 0;
    float fEditEnd = 0;
    SDimension16 fLastFrame = {0, 0};
};
