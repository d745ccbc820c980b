/*
 * Draws a drop target and turns each dropped population into the contents of row boxes beside it.
 * DoDragReceive resolves an item to its node and workspace, writes that workspace into the record
 * and lets fKind choose the handler. The handlers here resolve aliases, find their target boxes by
 * pane ID and give them fresh records. The paired handler works out the parameter and the high and
 * low child from the gates' geometry before it touches a box, so a drop it cannot decide changes
 * nothing.
 */
#include "Source/UI/Platforms/Compensation/FMultiDropBox.h"

#include "Platform/PowerPlant/LView.h"
#include "SClass/Utilities/SPicGraphics.h"
#include "Source/Data/Gates/FGate.h"
#include "Source/Data/Gates/FPolygonGate.h"
#include "Source/UI/Platforms/Compensation/FCompWindow.h"
#include "Source/Data/Sample/FSample.h"
#include "Source/Data/Parameters/GParameter.h"
#include "Source/Analysis/Workspace/Nodes/FPopulationNode.h"

#include <cstdlib>
#include <cstring>
#include <vector>

namespace {

constexpr UInt32 kRangeGateType = 'Trng';

// kCommonNegative has no case of its own and shares the default icon with unknown kinds.
SInt16 MultiBoxIcon(long kind)
{
    switch (kind) {
    case FMultiDropBox::kPairedPopulations: return 61;
    case FMultiDropBox::kMixedControls: return 71;
    default: return 62;
    }
}

// The child population nodes of a node, in outline order.
std::vector<FPopulationNode*> MultiBoxChildPopulations(FPopulationNode* node)
{
    std::vector<FPopulationNode*> out;
    // A node without children gives a null first child and so an empty list; siblings of other
    // types are passed over.
    for (auto* child = dynamic_cast<FAnalysisNode*>(node->Child(0)); child != nullptr; child = child->Next()) {
        if (child->GetType() != kPopulationNode) continue;
        if (auto* population = dynamic_cast<FPopulationNode*>(child)) out.push_back(population);
    }
    return out;
}

}  // namespace

FMultiDropBox::FMultiDropBox(LWindow* window, const SPaneInfo& info, long kind)
    : SDropBox(window, info, 0), fKind(kind)
{
    SetIcon(MultiBoxIcon(kind));
}

// Overridden as empty so that a click on this box does nothing.
void FMultiDropBox::ClickSelf(const SMouseDownEvent&) {}

void FMultiDropBox::DrawSelf()
{
    Rect frame;
    CalcLocalFrameRect(frame);
    const RGBColor white = {0xFFFF, 0xFFFF, 0xFFFF};
    const RGBColor black = {0, 0, 0};
    sPicGraph.PaintRect(frame, white);
    sPicGraph.PenNormal();
    sPicGraph.RGBForeColor(&black);
    sPicGraph.FrameRect(&frame);
    PlotBoxIcon(MultiBoxIcon(fKind), IconRect(frame));
    // Highlighting adds a second frame one pixel inside the first, which makes the border look
    // thicker.
    if (fHilited) {
        Rect ring = frame;
        InsetRect(&ring, 1, 1);
        sPicGraph.FrameRect(&ring);
    }
}

// Items in turn, each a population or a sample of this program's drag; an
// item with neither ends the drop. Only nodes of the window's workspace
// count: a record names a node of this process, never of another.
void FMultiDropBox::DoDragReceive(DragReference inDragRef)
{
    LDragAndDrop::DoDragReceive(inDragRef);
    UInt16 items = 0;
    if (!DragIsFromThisApplication(inDragRef) || CountDragItems(inDragRef, &items) != noErr) return;
    IDropBoxNodeService& nodes = DropBoxNodeService::Get();
    FWorkspace* lastWorkspace = nullptr;
    for (UInt32 n = 1; n <= items; ++n) {
        ItemReference item = 0;
        if (GetDragItemReferenceNumber(inDragRef, n, &item) != noErr) break;
        DragInfoRec record;
        if (!ReadNodeDragRecord(inDragRef, item, record)) break;
        FWorkspace* workspace = nodes.WorkspaceOfNode(GetDragNode(record));
        // A node that belongs to no known workspace skips just this item, whereas the read
        // failures above end the loop.
        if (workspace == nullptr) continue;
        // Noted before the acceptance test, so the release after the loop also happens when this
        // workspace is refused.
        lastWorkspace = workspace;
        if (fAcceptableWS == nullptr || workspace != fAcceptableWS) continue;
        // The handlers take the workspace from the record, so it has to be set before the
        // dispatch.
        SetDragWorkspace(record, workspace);
        switch (fKind) {
        case kPairedPopulations: AssignDropBoxes(record); break;
        case kMixedControls: DoPolyCompDrop(record); break;
        case kCommonNegative: AssignNegatives(record); break;
        default: break;
        }
    }
    if (lastWorkspace != nullptr) nodes.ReleaseNodeLists(lastWorkspace);
    Refresh();
}

FPopulationNode* FMultiDropBox::DroppedPopulation(const DragInfoRec& record)
{
    auto* population = dynamic_cast<FPopulationNode*>(GetDragNode(record));
    if (population == nullptr) return nullptr;
    FPopulationNode* alias = population->Alias(0);
    return alias != nullptr ? alias : population;
}

DragInfoRec FMultiDropBox::RowRecord(FWorkspace* workspace, FPopulationNode* node)
{
    DragInfoRec record;
    std::memset(&record, 0, sizeof record);
    SetDragWorkspace(record, workspace);
    SetDragNode(record, node);
    return record;
}

SDropBox* FMultiDropBox::RowBox(SInt16 index, SInt32 slot) const
{
    LView* rows = GetSuperView();
    if (rows == nullptr) return nullptr;
    return dynamic_cast<SDropBox*>(rows->FindPaneByID(FCompWindow::GetBasePaneID(index) + slot));
}

// ---- kind 3: one negative for every row ----------------------------------------------------

void FMultiDropBox::AssignNegatives(DragInfoRec& record)
{
    FPopulationNode* population = DroppedPopulation(record);
    FSample* sample = population != nullptr ? population->ParentSample() : nullptr;
    if (sample == nullptr) return;
    const DragInfoRec row = RowRecord(GetDragWorkspace(record), population);
    // One box is tried for each parameter of the sample. Parameters without a row yield null and
    // are skipped, and the same record serves all boxes.
    for (SInt16 i = 0; i < sample->GetNParms(); ++i) {
        if (SDropBox* low = RowBox(i, 1)) {
            low->SetContents(row);
            low->SetSelect(false);
        }
    }
}

// ---- kind 1: one or two gated children -----------------------------------------------------

void FMultiDropBox::AssignDropBoxes(DragInfoRec& record)
{
    FPopulationNode* population = DroppedPopulation(record);
    FSample* sample = population != nullptr ? population->ParentSample() : nullptr;
    if (sample == nullptr) return;
    const std::vector<FPopulationNode*> children = MultiBoxChildPopulations(population);
    if (children.empty() || children.size() > 2) return;

    struct ChildGate {
        Point center;
        SString x, y;
    };
    std::vector<ChildGate> gates;
    bool range = false;
    for (size_t c = 0; c < children.size(); ++c) {
        auto* gate = dynamic_cast<FPolygonGate*>(children[c]->GetGate());
        if (gate == nullptr) return;
        // The first child decides for both whether the gate is a range. A range has no second
        // axis, so y stays empty and is not compared later.
        if (c == 0) range = gate->GetGateType() == kRangeGateType;
        ChildGate g;
        g.center = gate->CenterChannel();
        gate->GetPolyXChannelName(g.x);
        if (!range) gate->GetPolyYChannelName(g.y);
        gates.push_back(g);
    }

    GParameter* chosen = nullptr;
    FPopulationNode* high = nullptr;
    FPopulationNode* low = nullptr;
    if (children.size() == 1) {
        const ChildGate& g = gates[0];
        GParameter* x = sample->FindParmByName(g.x, false);
        const bool xFluor = x != nullptr && GParameter::IsFluorescenceParameter(g.x, x);
        if (range) {
            if (xFluor) chosen = x;
        } else {
            GParameter* y = sample->FindParmByName(g.y, false);
            if (x == nullptr || y == nullptr) return;
            const bool yFluor = GParameter::IsFluorescenceParameter(g.y, y);
            // A single gate goes to its only fluorescence axis. If both axes are fluorescence, the
            // one with the larger centre coordinate wins: a centre at h 180, v 60 selects x, and a
            // tie selects y. If neither is, chosen stays null and the drop is dropped below.
            if (xFluor && !yFluor) chosen = x;
            else if (yFluor && !xFluor) chosen = y;
            else if (xFluor && yFluor) chosen = g.center.v < g.center.h ? x : y;
        }
        high = children[0];
    } else {
        // Two children can be ordered only if both are gated on the same axes.
        if (!gates[0].x.IsEqual(gates[1].x) || (!range && !gates[0].y.IsEqual(gates[1].y))) return;
        const long dx = long(gates[1].center.h) - gates[0].center.h;
        const long dy = long(gates[1].center.v) - gates[0].center.v;
        // The axis along which the centres lie further apart separates the pair, with ties going
        // to x. Centres at h 40, v 50 and h 180, v 70 give dx 140 and dy 20, so x is chosen and
        // the second child is high.
        const bool alongX = range || std::labs(dx) >= std::labs(dy);
        const long d = alongX ? dx : dy;
        chosen = sample->FindParmByName(alongX ? gates[0].x : gates[0].y, false);
        high = d > 0 ? children[1] : children[0];
        low = d > 0 ? children[0] : children[1];
    }
    if (chosen == nullptr) return;
    // Rows are addressed by the parameter's position in the sample, found here by pointer
    // identity; -1 means it was not found.
    SInt16 index = -1;
    for (SInt16 i = 0; i < sample->GetNParms(); ++i) {
        if (sample->GetParm(i, false) == chosen) index = i;
    }
    SDropBox* lowBox = RowBox(index, 1);
    SDropBox* highBox = RowBox(index, 2);
    // Both boxes must exist before either is filled, so a pair is never half assigned.
    if (index < 0 || lowBox == nullptr || highBox == nullptr) return;
    FWorkspace* workspace = GetDragWorkspace(record);
    highBox->SetContents(RowRecord(workspace, high));
    // A single gated child supplies only the high box; the low box keeps its contents and is
    // merely deselected.
    if (low != nullptr) lowBox->SetContents(RowRecord(workspace, low));
    lowBox->SetSelect(false);
    highBox->SetSelect(false);
}

// ---- kind 2: mixed controls (see FMultiDropBoxPeaks.cpp) ------------------------------------
