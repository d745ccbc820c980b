#include "Source/Platforms/Proliferation/GProlifPane.h"

#include "Platform/PowerPlant/LWindow.h"
#include "Platform/QuickDraw/Quickdraw.h"
#include "SClass/FunctionLibraries/ColorConstants.h"
#include "SClass/ObjectDrawing/ObRangeMarker.h"
#include "SClass/ObjectDrawing/ObTextLayout.h"
#include "SClass/PanesAndViews/SDragTask.h"
#include "SClass/Utilities/SPicGraphics.h"
#include "SClass/Utilities/UFailedCheck.h"
#include "Source/Gates/GateMaskManager.h"
#include "Source/GraphWindow/GParentGraphWindow.h"
#include "Source/GraphWindow/GraphSpec.h"
#include "Source/Platforms/Proliferation/CCProlif.h"
#include "Source/Platforms/Proliferation/FProlifNode.h"
#include "Source/Preferences/Preferences.h"
#include "Source/Preferences/QyntelAppPreferences.h"
#include "Source/Sample/GParameter.h"
#include "Source/Workspace/FWorkspace.h"
#include "Source/Workspace/Nodes/FPopulationNode.h"

#include <vector>

namespace {

// A drop's drag record when its item carries the flavour; false otherwise.
bool ProlifReadDragRecord(DragReference drag, ItemReference item, FlavorType flavor, DragInfoRec& record)
{
    Size size = 0;
    if (GetFlavorDataSize(drag, item, flavor, &size) != noErr || size != Size(sizeof(DragInfoRec))) return false;
    return GetFlavorData(drag, item, flavor, &record, &size, 0) == noErr;
}

// The pane's drop area: the pane judges and receives its own marker.
class GProlifPaneDropArea : public LDragAndDrop {
public:
    GProlifPaneDropArea(GProlifPane& pane, LWindow* window)
        : LDragAndDrop(window != nullptr ? WindowPtrOf(window) : nullptr, &pane), fPane(pane)
    {
    }
    Boolean ItemIsAcceptable(DragReference drag, ItemReference item) override
    {
        return fPane.ItemIsAcceptable(drag, item);
    }
    void DoDragReceive(DragReference drag) override { fPane.DoDragReceive(drag); }

private:
    GProlifPane& fPane;
};

// Restores the port's text font, face and size on every way out.
class StProlifPaneTextState {
public:
    StProlifPaneTextState()
        : fFont(::GetPortTextFont(QyCurrentPort())),
          fFace(::GetPortTextFace(QyCurrentPort())),
          fSize(::GetPortTextSize(QyCurrentPort()))
    {
    }
    ~StProlifPaneTextState() { SetTextMode(fFont, fSize, fFace, nullptr); }
    StProlifPaneTextState(const StProlifPaneTextState&) = delete;
    StProlifPaneTextState& operator=(const StProlifPaneTextState&) = delete;

private:
    SInt16 fFont;
    Style fFace;
    SInt16 fSize;
};

SString ProlifGenerationLabel(SInt32 g)
{
    SString text;
    text.Append(g);
    return text;
}

}  // namespace

GProlifPane::GProlifPane(LStream* stream) : GObjectPane(stream) {}

GProlifPane::~GProlifPane()
{
    if (fMask >= 0) GMM_ReleaseMask(fMask);
}

void GProlifPane::FinishCreateSelf()
{
    GObjectPane::FinishCreateSelf();
    delete fDropArea;
    fDropArea = new GProlifPaneDropArea(*this, GetWindow());
    CollectRanges();
}

// ---- attaching ---------------------------------------------------------------------------

void GProlifPane::SetProlifNode(FProlifNode* node)
{
    SetTwistNode(node);
    // A pane attached again lets go of the mask it held.
    if (fMask >= 0) GMM_ReleaseMask(fMask);
    fMask = -1;
    if (node == nullptr) return;
    if (auto* parent = dynamic_cast<FPopulationNode*>(node->Parent())) fMask = parent->GetFullMask();
}

FProlifNode* GProlifPane::GetProlifNode() { return dynamic_cast<FProlifNode*>(GetTwistNode()); }

void GProlifPane::SetModified(bool modified)
{
    FProlifNode* node = GetProlifNode();
    if (node == nullptr) return;
    FWorkspace* workspace = node->GetWorkspace();
    if (workspace == nullptr) {
        AssertionFailed("workspace", __FILE__, __LINE__);
        return;
    }
    workspace->SetModified(modified);
}

void GProlifPane::AboutToClose()
{
    if (FProlifNode* node = GetProlifNode()) node->WindowClosing(this);
}

void GProlifPane::SetModelDrawOptions(bool components, bool sum, bool fill, bool labels)
{
    if (FProlifNode* node = GetProlifNode()) node->SetModelDrawOptions(components, sum, fill, labels);
}

void GProlifPane::GetModelDrawOptions(bool& components, bool& sum, bool& fill, bool& labels)
{
    components = sum = fill = labels = false;
    if (FProlifNode* node = GetProlifNode()) node->GetModelDrawOptions(components, sum, fill, labels);
}

// ---- the range as a drawing object --------------------------------------------------------------

void GProlifPane::CollectRanges()
{
    fObjects.RemoveAllItemsAfter(0);
    if (FProlifNode* node = GetProlifNode()) node->AddAllPolys(fObjects);
    FillVisibleList();
}

void GProlifPane::FillVisibleList()
{
    fVisibleObjects.RemoveAllItemsAfter(0);
    fSelection.RemoveAllItemsAfter(0);
    for (ArrayIndexT i = 1; i <= fObjects.Count(); ++i) {
        ObDraw* object = fObjects.At(i);
        if (object == nullptr) continue;
        fVisibleObjects.Append(object);
        if (object->GetSelect()) fSelection.Append(object);
    }
}

void GProlifPane::AddDrawObject(ObDraw* object)
{
    GObjectPane::AddDrawObject(object);
    auto* marker = dynamic_cast<ObRangeMarker*>(object);
    FProlifNode* node = GetProlifNode();
    if (marker == nullptr || node == nullptr) return;
    node->AddRange(marker);
    marker->SetAnnotatable(false);
}

void GProlifPane::DrawObjectChanged(ObDraw* object)
{
    GObjectPane::DrawObjectChanged(object);
    if (auto* marker = dynamic_cast<ObRangeMarker*>(object))
        if (FProlifNode* node = GetProlifNode()) node->RangeChanged(marker);
}

void GProlifPane::DeleteDrawObject(ObDraw* object)
{
    RemoveDrawObject(object);
    if (auto* marker = dynamic_cast<ObRangeMarker*>(object))
        if (FProlifNode* node = GetProlifNode()) node->DeleteRangeFromList(marker);
}

void GProlifPane::DeleteSelectedDrawObjects()
{
    ClearUndoBuffer();
    FProlifNode* node = GetProlifNode();
    if (node == nullptr) return;
    // The node owns the marker: names are taken first, since a deleted
    // range's marker goes with it.
    std::vector<SString> names;
    for (ArrayIndexT i = 1; i <= fSelection.Count(); ++i) {
        SString name;
        if (ObDraw* object = fSelection.At(i)) {
            object->GetName(name);
            names.push_back(name);
        }
    }
    bool deleted = false;
    for (const SString& name : names) deleted = node->DeleteRange(name) || deleted;
    if (deleted) {
        CollectRanges();
        InvalidateGraph();
    }
}

void GProlifPane::GetDefaultObjectName(SString& name)
{
    name = kProlifDefaultObjectName;
    FProlifNode* node = GetProlifNode();
    if (node == nullptr) return;
    while (node->FindMarkerByName(name, nullptr) != nullptr) name.IncrementName();
}

ObDraw* GProlifPane::CreateNewDrawObject(Point* points, SInt32 n, SInt32 type, const SString&)
{
    return GObjectPane::CreateNewDrawObject(points, n, type, SString(kProlifRangeName));
}

// ---- plotting ----------------------------------------------------------------------------------

void GProlifPane::ExecuteTask(TaskInput& input, TaskOutput& output)
{
    if (input.code != kGraphPlotTask) return;
    output.result = kTaskDone;
    try {
        CollectRanges();
        Plot();
    } catch (...) {
        // The error graph stands in for a plot that failed.
        if (GetTwistNode() == nullptr) return;
        SaveGraphSpec();
        GetGraphSpec()->SetType(kGraphTypeError);
        try {
            Plot();
        } catch (...) {
        }
    }
}

void GProlifPane::TaskFinished(TaskOutput& output)
{
    GGraphPane::TaskFinished(output);
    if (output.code != kGraphPlotTask) return;
    if (auto* window = dynamic_cast<GParentGraphWindow*>(GetWindow()); window != nullptr && !window->WillBeDeleted())
        window->GraphReady();
}

void GProlifPane::DrawSelf()
{
    GObjectPane::DrawSelf();
    if (GetPlotState() != kGraphPlotQueued) DrawModels(false);
}

void GProlifPane::DrawOtherPaneItems(short gates)
{
    GObjectPane::DrawOtherPaneItems(gates);
    DrawModels(true);
}

void GProlifPane::DrawModels(bool compute)
{
    FProlifNode* node = GetProlifNode();
    if (node == nullptr) return;
    bool components = false, sum = false, fill = false, labels = false;
    node->GetModelDrawOptions(components, sum, fill, labels);
    if (!components && !sum) return;
    if (compute) node->CalcModels();
    CCModelsInfo* info = node->GetModelsInfo();
    if (info == nullptr || !info->valid || info->histogram == nullptr) return;
    float yLow = 0, yHigh = 0;
    GetYAxisLimits(yLow, yHigh);
    const SDimension16 size = GetFrameSize();
    for (SInt32 i = 0; i < info->nModels && i < kCCMaxModels; ++i)
        if (CCModel* model = info->models[i])
            model->Draw(size, 0.0f, float(info->nBuckets), yLow, yHigh, info->histogram, components, sum, fill);
    if (labels) DrawGenerationLabels(*node);
}

void GProlifPane::DrawGenerationLabels(FProlifNode& node)
{
    GParameter* x = node.GetXParameter();
    const SInt32 range = x != nullptr ? SInt32(x->GetDataRange(true)) : 0;
    const SInt32 n = node.GetGenerationCount();
    CCModelsInfo* info = node.GetModelsInfo();
    if (range <= 0 || n <= 0 || info == nullptr) return;

    StProlifPaneTextState textState;
    FWorkspace* workspace = node.GetWorkspace();
    const TextTraitsRecord traits =
        PreferenceOrFactory(workspace != nullptr ? workspace->WorkspacePreferences() : nullptr,
                            GW_GraphGateFrequencyTextTraits)
            .GW_GraphGateFrequencyTextTraits;
    FontInfo font{};
    SetTextMode(traits, &font);
    const SInt32 width = GetFrameSize().width;
    auto centre = [&](SInt32 g) {
        return SInt32(CCProlif::GetProlifPeakPosition(g, *info, x)) * width / range;
    };
    const Rect strip{0, SInt16(centre(n - 1) - ProlifGenerationLabel(n - 1).TextWidth() / 2 - 2),
                     SInt16(font.ascent + 2), SInt16(centre(0) + ProlifGenerationLabel(0).TextWidth() / 2 + 2)};
    // A graph without a background colour shows the labels without a strip.
    const GraphSpec* spec = GetGraphSpec();
    const RGBColor back = spec != nullptr ? spec->GetBackColor() : gColorOfNoFill;
    if (!SameRGBColor(back, gColorOfNoFill)) sPicGraph.PaintRect(strip, back);
    SetTextMode(traits, nullptr);
    for (SInt32 g = 0; g < n; ++g)
        ProlifGenerationLabel(g).DrawTextCentered(short(centre(g)), short(font.ascent + 1), 0, 0x4000);
}

// ---- drag and drop --------------------------------------------------------------------------------

bool GProlifPane::ItemIsAcceptable(DragReference drag, ItemReference item)
{
    const FlavorType flavor = GetCustomFlavor();
    FlavorFlags flags = 0;
    if (GetFlavorFlags(drag, item, flavor, &flags) != noErr) return false;
    // Only a marker dragged inside this very pane moves.
    DragInfoRec record{};
    return ProlifReadDragRecord(drag, item, flavor, record) &&
           record.fSender == SLiveObjects::IdOf(this, SLiveObjects::kSender);
}

void GProlifPane::ReceiveDragItem(DragReference drag, ItemReference item, UInt32, Rect&)
{
    DragInfoRec record{};
    if (!ItemIsAcceptable(drag, item) || !ProlifReadDragRecord(drag, item, GetCustomFlavor(), record)) return;
    Point origin{0, 0}, mouse{0, 0};
    GetDragOrigin(drag, &origin);
    GetDragMouse(drag, &mouse, nullptr);
    ObRangeMarker* marker = nullptr;
    for (ArrayIndexT i = 1; i <= fSelection.Count() && marker == nullptr; ++i)
        if (fSelection.At(i) != nullptr && fSelection.At(i)->GetDragToken() == record.fNode)
            marker = dynamic_cast<ObRangeMarker*>(fSelection.At(i));
    if (marker == nullptr) return;
    marker->Move(SInt16(mouse.h - origin.h), SInt16(mouse.v - origin.v));
    DrawObjectChanged(marker);
}

void GProlifPane::DoDragReceive(DragRef drag)
{
    if (fDropArea != nullptr) fDropArea->UnhiliteDropArea(drag);
    UInt16 items = 0;
    CountDragItems(drag, &items);
    for (UInt16 k = 1; k <= items; ++k) {
        ItemReference item = 0;
        if (GetDragItemReferenceNumber(drag, k, &item) != noErr) {
            AssertionFailed("err == noErr", __FILE__, __LINE__);
            continue;
        }
        Rect bounds{};
        ReceiveDragItem(drag, item, 0, bounds);
    }
    Refresh();
}
