// Commands on a layout page's selected items, and the QYML sample lookups
// of its text items. Every walk goes over the selection newest first.
#include "Source/UI/LayoutEditor/FLayout/FLayoutView.h"
#include "Source/UI/LayoutEditor/FLayout/MultiItemInfoDlog.h"

#include "Platform/PowerPlant/LWindow.h"
#include "SClass/MenuRelated/SPopupMenu.h"
#include "SClass/ObjectDrawing/ObGroup.h"
#include "SClass/ObjectDrawing/ObTable.h"
#include "SClass/Strings/SStringArray.h"
#include "SClass/Strings/SStringTable.h"
#include "Source/UI/GraphWindow/Clocker.h"
#include "Source/Data/GraphWindow/GraphSpec.h"
#include "Source/UI/GraphWindow/PCController.h"
#include "Source/UI/Platforms/Compensation/FSampleMatrixLayout.h"
#include "Source/UI/LayoutEditor/FLayout/FLayoutEditor.h"
#include "Source/Documents/LayoutEditor/FLayout/FLayoutItem.h"
#include "Source/Documents/LayoutEditor/FLayout/FLegendItem.h"
#include "Source/Data/Preferences/QyntelAppPreferences.h"
#include "Source/Analysis/QYML/QYML.h"
#include "Source/Data/Sample/FSample.h"
#include "Source/Data/Parameters/GParameter.h"
#include "Source/Documents/Workspace/FWorkspace.h"
#include "Source/Analysis/Workspace/Nodes/FGraphNode.h"
#include "Source/Analysis/Workspace/Nodes/FStatNode.h"

#include <algorithm>
#include <cstring>
#include <vector>

namespace {

// Graph flags that follow the node's own graph rather than the item's.
constexpr UInt32 kSelectionNodeFlagBits = 0x3F00u | 0x8000u;
// The statistic kind "Freq. of": its samples are looked up without a parameter.
constexpr SInt32 kSelectionFreqOfKind = 17;
// GetQYMLSamples looks up a path that ends in one of these names without a parameter. The match is
// byte for byte, so case and spaces count.
const char* const kSelectionPlatformNodes[] = {"Kinetics", "Cell Cycle", "Population Comparison", "Proliferation"};
// The stain label of parameters whose graphs disagree: the Mac Roman ellipsis.
const char kSelectionMixedStain[] = "\xC9";

// The selected graph items, newest first.
std::vector<FLayoutItem*> SelectedGraphItems(FLayoutView& view)
{
    std::vector<FLayoutItem*> items;
    // The selection list counts from 1, unlike the vector it is copied into. Objects of other
    // kinds fail the cast and are left out, so the result may be shorter than the selection, or
    // empty.
    ObDrawList selection = view.Selection();
    for (ArrayIndexT i = 1; i <= selection.Count(); ++i)
        if (auto* item = dynamic_cast<FLayoutItem*>(selection.At(i)))
            items.push_back(item);
    return items;
}

// True when the text's last bytes equal the tail. The length test must come first: with a text
// shorter than the tail the offset would be negative and the comparison would start before the
// text's data.
bool SelectionEndsWith(const SString& text, const char* tail)
{
    const SInt32 n = static_cast<SInt32>(std::strlen(tail));
    return text.Length() >= n && std::memcmp(text.Data() + text.Length() - n, tail, static_cast<size_t>(n)) == 0;
}

// Adds the object itself when it is an overlay, then the overlays among its deep members, so
// overlays inside a selected group are found as well. Members count from 1.
void SelectionCollectOverlays(ObDraw* object, std::vector<FLayoutItem*>& overlays)
{
    if (auto* item = dynamic_cast<FLayoutItem*>(object); item != nullptr && item->IsOverlay())
        overlays.push_back(item);
    for (SInt32 i = 1; i <= object->DeepMemberCt(); ++i)
        if (ObDraw* member = object->GetDeepMember(i))
            if (auto* item = dynamic_cast<FLayoutItem*>(member); item != nullptr && item->IsOverlay())
                overlays.push_back(item);
}

}  // namespace

bool FLayoutView::SingleGraphSelected()
{
    // Both counts are needed: one graph selected together with a text box gives one graph item but
    // two selected objects, and is refused.
    return NSelected() == 1 && SelectedGraphItems(*this).size() == 1;
}

bool FLayoutView::SelectedIncludeGraphs()
{
    for (FLayoutItem* item : SelectedGraphItems(*this))
        if (item->OriginalGraphNode(1) != nullptr)
            return true;
    return false;
}

bool FLayoutView::AnySelectedGraphsNonOrthogonal()
{
    for (FLayoutItem* item : SelectedGraphItems(*this))
        if (GraphSpec* spec = item->GetGraphSpec(); spec != nullptr && spec->UsesNonOrthogonalTransformedParms())
            return true;
    return false;
}

void FLayoutView::TransposeAxes()
{
    for (FLayoutItem* item : SelectedGraphItems(*this))
        item->TransposeAxes();
    Refresh();
}

void FLayoutView::OpenOriginalNodes()
{
    for (FLayoutItem* item : SelectedGraphItems(*this)) {
        FGraphNode* node = item->CurrentGraphNode(0);
        if (node == nullptr)
            continue;
        const UInt32 type = node->GetType();
        GraphSpec* own = item->GetGraphSpec();
        // Nodes of these two types open with the item's own graph settings, provided it has any;
        // the others open as they are.
        if ((type == 3u || type == 2u) && own != nullptr) {
            GraphSpec copy(own, own->GetPrefsSource());
            // The copy keeps the item's flags except the masked bits, which come from the node's
            // graph. With item flags 0x0105 and node flags 0x8200 the mask 0xBF00 leaves 0x0005
            // and 0x8200, giving 0x8205. The change is made to the copy, so the item's spec keeps
            // its flags; the copy itself lives only until the end of this branch.
            if (GraphSpec* nodeSpec = node->GetGraphSpec(1))
                copy.SetFlags((copy.GetFlags() & ~kSelectionNodeFlagBits) | (nodeSpec->GetFlags() & kSelectionNodeFlagBits));
            node->Open(&copy, false, false, false);
        } else {
            node->Open();
        }
        if (LWindow* window = node->GetWindow(1))
            window->Select();
    }
}

void FLayoutView::PolyChromatize()
{
    std::vector<FLayoutItem*> items = SelectedGraphItems(*this);
    // The call gets a bare pointer into the local vector, which is gone once this method returns.
    // An empty selection must not get there, as there would be no first item to point at.
    if (!items.empty())
        PCController::DoPCController(items.data(), static_cast<long>(items.size()));
}

void FLayoutView::Clockerize()
{
    std::vector<FLayoutItem*> items = SelectedGraphItems(*this);
    if (!items.empty())
        Clocker::DoClocker(items.data(), static_cast<long>(items.size()));
}

// Gives the selected overlays the layer colours and line styles of one of them, the reference: the
// topmost, and among equally high ones the leftmost. Overlays inside groups take part.
void FLayoutView::UniformOverlays()
{
    std::vector<FLayoutItem*> overlays;
    ObDrawList selection = Selection();
    for (ArrayIndexT i = 1; i <= selection.Count(); ++i)
        if (ObDraw* object = selection.At(i))
            SelectionCollectOverlays(object, overlays);
    // With fewer than two overlays there is nothing to copy between, and front() below needs a
    // vector that is not empty.
    if (overlays.size() < 2)
        return;
    FLayoutItem* reference = overlays.front();
    for (FLayoutItem* item : overlays) {
        const Rect r = item->GetBounds(), best = reference->GetBounds();
        // Top decides before left. For (top, left) of (40, 0), (10, 200) and (10, 50) the
        // reference moves from the first to the second and ends at the third. On an exact tie the
        // one found earlier stays.
        if (r.top < best.top || (r.top == best.top && r.left < best.left))
            reference = item;
    }
    const SInt32 referenceLayers = reference->GetLegendCount();
    for (FLayoutItem* item : overlays) {
        if (item == reference)
            continue;
        // Layers are paired by number, counting from 1, up to the smaller count. With three layers
        // in the reference and five in the item, layers 1 to 3 are restyled and 4 and 5 keep their
        // look.
        const SInt32 layers = std::min(item->GetLegendCount(), referenceLayers);
        for (SInt32 layer = 1; layer <= layers; ++layer) {
            LegendSpec* from = reference->GetLayer(layer);
            LegendSpec* to = item->GetLayer(layer);
            if (from == nullptr || to == nullptr)
                continue;
            to->fillColor = from->fillColor;
            to->lineColor = from->lineColor;
            to->dashLength = from->dashLength;
            to->penWidth = from->penWidth;
            to->filled = from->filled;
        }
        // The legend table is copied only when both overlays have a legend item; the layer styles
        // above do not depend on one.
        if (item->GetLegendItem() != nullptr && reference->GetLegendItem() != nullptr)
            item->GetLegendItem()->CopyTableFromLegendItem(reference->GetLegendItem());
        // The item's picture was made with the old layer styles, so it is invalidated once they
        // have all been changed.
        item->InvalidatePicture();
    }
}

void FLayoutView::InsertCompMatrix()
{
    if (auto* editor = dynamic_cast<FLayoutEditor*>(fLayoutEditor))
        editor->SetDirty(true);
    FWorkspace* workspace = GetWorkspace();
    // Takes the first sample selected in the workspace; with no workspace or no selected sample no
    // matrix is copied.
    if (FSample* sample = workspace != nullptr ? workspace->FirstSelectedWSSample() : nullptr)
        CopyMatrixToLayout(*sample, this);
}

bool FLayoutView::DoMultiItemInfoDLog()
{
    MultiItemInfoDlog dialog(this);
    return dialog.DoDlog();
}

// ---- one attribute over the selection --------------------------------------------------------

void FLayoutView::IterateGetValue(ObAttribute attribute, ObAttributeState& state, void* value)
{
    state = kObAttrStateNone;
    ObDrawList selection = Selection();
    bool compare = false;
    for (ArrayIndexT i = 1; i <= selection.Count() && state != kObAttrStateMixed; ++i) {
        ObDraw* object = selection.At(i);
        if (object == nullptr)
            continue;
        const SInt16 answer = object->GetAttribute(attribute, value, compare);
        if (answer == kObAttrStateNone)
            continue;
        state = static_cast<ObAttributeState>(answer);
        // The flag is raised only after an object has really answered, so objects without the
        // attribute at the head of the selection do not use up the first, uncompared call.
        compare = true;
    }
}

void FLayoutView::IterateSetValue(ObAttribute attribute, void* value)
{
    ObDrawList selection = Selection();
    for (ArrayIndexT i = 1; i <= selection.Count(); ++i)
        if (ObDraw* object = selection.At(i))
            object->SetAttribute(attribute, value);
}

// ---- the parameter menu of the selection ------------------------------------------------------

void FLayoutView::AddItemToMenu(SStringArray& names, SStringArray& stains, ObDraw* object, long& count)
{
    auto* item = dynamic_cast<FLayoutItem*>(object);
    FSample* sample = item != nullptr ? item->OriginalSample() : nullptr;
    if (sample == nullptr)
        return;
    for (SInt16 p = 0; p < sample->GetNParms(); ++p) {
        GParameter* parameter = sample->GetParmNoLoad(p);
        if (parameter == nullptr)
            continue;
        SString name, stain;
        parameter->GetName(name);
        parameter->GetStain(stain);
        SInt32 index = -1;
        for (SInt32 k = 0; k < names.GetCount() && index < 0; ++k)
            if (names[k]->IsEqual(name))
                index = k;
        // A new name goes at index count, and the list is grown before the slot is written. With
        // two names in use the third goes to index 2 and count becomes 3.
        if (index < 0) {
            index = static_cast<SInt32>(count);
            names.ExpandTo(index + 1);
            names[index]->Assign(name);
            ++count;
        }
        if (stains.GetCount() <= index)
            stains.ExpandTo(index + 1);
        // The label has four states: empty when not set yet, one space when the stains so far were
        // blank, a stain they agree on, or the ellipsis. CD4 followed by CD8 or by a blank gives
        // the ellipsis, and so does a blank followed by CD4. The ellipsis is final, hence the
        // early continue.
        SString& label = *stains[index];
        const bool blank = stain.IsEmpty() || stain.IsEqual(SString(" "));
        if (label.IsEqual(SString(kSelectionMixedStain)))
            continue;
        if (label.IsEmpty())
            label.Assign(blank ? SString(" ") : stain);
        else if (label.IsEqual(SString(" ")))
            label.Assign(blank ? SString(" ") : SString(kSelectionMixedStain));
        else if (!label.IsEqual(stain))
            label.Assign(kSelectionMixedStain);
    }
}

void FLayoutView::IterateFillParameterMenu(SPopupMenu* menu)
{
    if (menu == nullptr)
        return;
    SStringArray names, stains;
    long count = 0;
    ObDrawList selection = Selection();
    for (ArrayIndexT i = 1; i <= selection.Count(); ++i) {
        ObDraw* object = selection.At(i);
        if (object == nullptr)
            continue;
        AddItemToMenu(names, stains, object, count);
        if (auto* table = dynamic_cast<ObTable*>(object))
            table->IterateFillParameterMenu(names, stains, count);
        else if (auto* group = dynamic_cast<ObGroup*>(object))
            group->IterateFillParameterMenu(names, stains, count);
    }
    // Column 0 holds the name, column 1 the stain label.
    SStringTable rows;
    for (SInt32 k = 0; k < static_cast<SInt32>(count) && k < names.GetCount(); ++k) {
        SStringArray* row = rows[-9876];
        row->ExpandTo(2);
        (*row)[0]->Assign(*names[k]);
        (*row)[1]->Assign(k < stains.GetCount() ? *stains[k] : SString());
    }
    if (GenericPreferences* prefs = GetPreferences())
        prefs->ModifyParameterList(rows, false, true);
    menu->RemoveAllItemsAfter(0);
    for (SInt32 r = 0; r < rows.GetNRows(); ++r) {
        const SString* name = rows.GetCell(r, 0);
        const SString* label = rows.GetCell(r, 1);
        SString text(name != nullptr ? *name : SString());
        // The single space that stands for a blank stain must not show: the entry is then the name
        // alone, otherwise name, colon and stain, as in "FL1: CD4".
        if (label != nullptr && !label->IsEmpty() && !label->IsEqual(SString(" "))) {
            text.Append(": ");
            text.Append(*label);
        }
        menu->AppendMenu(text, true);
    }
    if (rows.GetNRows() == 1)
        menu->Disable();
    else
        menu->Enable();
}

// ---- QYML sample lookups ---------------------------------------------------------------------

void FLayoutView::GetQYMLSamples(SString& parameter, SString& path, SString& sampleIDText, SString& statistic,
                                 SampleArray& samples, SInt32 maxCount)
{
    auto* editor = dynamic_cast<FLayoutEditor*>(fLayoutEditor);
    if (editor == nullptr)
        return;
    SInt32 percentile = 0;
    const SInt32 kind = static_cast<SInt32>(FStatNode::StatNameLookup(statistic, percentile));
    SampleIDT id;
    SString idText(sampleIDText);
    // The leading star is noted before the text is converted to an ID, and both steps use a copy
    // so that the caller's text keeps its content.
    const bool current = idText.StartsWith("*");
    id.ConvertFromString(idText);
    bool platform = false;
    for (const char* tail : kSelectionPlatformNodes)
        platform = platform || SelectionEndsWith(path, tail);
    SStringArray parameters;
    // The parameter list stays empty for platform paths, for the "Freq. of" statistic and for a
    // blank parameter. A path ending in "Cell Cycle", for instance, drops the parameter even when
    // the command names one.
    if (!platform && kind != kSelectionFreqOfKind && !parameter.IsEmpty()) {
        parameters.ExpandTo(1);
        parameters[0]->Assign(parameter);
    }
    editor->GetBatchSamples(id, current, path, parameters, samples, maxCount);
}

FSample* FLayoutView::GetQYMLSample(SString& parameter, SString& path, SString& sampleIDText, SString& statistic)
{
    SampleArray samples;
    GetQYMLSamples(parameter, path, sampleIDText, statistic, samples, 1);
    // Null when the lookup finds no sample; GetSampleFor and FillTextPieceInfo rely on that.
    return samples.GetCount() > 0 ? samples[0] : nullptr;
}

void FLayoutView::GetSamplesFor(QYMLPieceType type, SString& command, SampleArray& samples)
{
    SString parameter, path, sampleText, name;
    QYML::GetCommandPieces(type, command, parameter, path, sampleText, &name, false, SString());
    GetQYMLSamples(parameter, path, sampleText, name, samples, 0);
}

void FLayoutView::GetSampleFor(QYMLPieceType type, SString& command, SampleIDT& id)
{
    SString bare(command);
    if (bare.StartsWith("<") && bare.Length() >= 2)
        bare.Assign(command.Data() + 1, command.Length() - 2);
    SString parameter, path, sampleText, name;
    QYML::GetCommandPieces(type, bare, parameter, path, sampleText, &name, false, SString());
    FSample* sample = GetQYMLSample(parameter, path, sampleText, name);
    // No match gives a default-made ID, so the caller's old value never survives the call.
    id = sample != nullptr ? sample->GetSampleID() : SampleIDT{};
}

void FLayoutView::FillTextPieceInfo(QYMLPieceInfo& piece, char*& text)
{
    // Plain text names no sample; the piece is returned untouched.
    if (piece.type == kQYMLTextPiece)
        return;
    SString parameter, path, sampleText, name;
    QYML::GetCommandPieces(piece, text, parameter, path, sampleText, &name, false, SString());
    piece.sample = GetQYMLSample(parameter, path, sampleText, name);
}
