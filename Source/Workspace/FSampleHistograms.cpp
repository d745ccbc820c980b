// The sample's one-parameter histograms (pictures of all parameters, the
// cache of histograms per population) and its parameter pop-up menus.
#include "Source/Sample/FSample.h"

#include "Platform/Framework/LException.h"
#include "Platform/Framework/UEventPump.h"

#include "SClass/FunctionLibraries/SDialogs.h"
#include "SClass/MenuRelated/SMenuUtility.h"
#include "SClass/MenuRelated/SPopupMenu.h"
#include "SClass/MenuRelated/SPopupMenuDot.h"
#include "Source/Gates/GateMaskManager.h"
#include "Source/Gates/GatePopulationAccess.h"
#include "Source/GraphingAlgsAndObjs/GHistogram.h"
#include "Source/HighLevelAppObjects/FErrMgr.h"
#include "Source/GraphingAlgsAndObjs/SLayoutOptionRec.h"
#include "Source/Platforms/Compensation/FCalcDimMgr.h"
#include "Source/Platforms/MultigraphOverlay/FOverlayNode.h"
#include "Source/Sample/GParameter.h"
#include "SClass/Utilities/Pic.h"
#include "Source/Workspace/Nodes/FSampleNode.h"

#include <algorithm>
#include <memory>

namespace {

const char* const kText_HistogramLabel = "Histogram";
const char* const kText_CDFLabel = "CDF";

// Populations smaller than this are drawn from the whole sample.
constexpr SInt32 kMinimumPopulationEvents = 50;
constexpr SInt32 kParmHistogramBuckets = 256;
// The longest label in characters, not counting the length byte in front.
constexpr SInt32 kMaxHistogramLabel = 31;

using StPoolMask = StMask;

// The position found is also the row of that population in fHistograms, so the paths and the rows
// must stay in step. A path that is not listed gives -1.
SInt32 FindPath(const SStringArray& paths, const SString& path)
{
    for (SInt32 i = 0; i < paths.GetCount(); ++i)
        if (paths[i]->IsEqual(path))
            return i;
    return -1;
}

}  // namespace

// ---- histogram cache ----------------------------------------------------------------------------

GHistogram* FSample::GetParmHistogram(SInt32 parameterIndex, SString populationPath)
{
    // Row 0 belongs to the whole sample and carries the empty path, so it must exist before any
    // population is given a row. The histogram returned belongs to the cache: callers must not
    // delete it, and it lasts only until InvalidatePopulation or ClearHistogramCache drops it.
    if (fHistogramPaths.GetCount() == 0)
        fHistogramPaths.InsertItemAt(0, SString());
    if (parameterIndex < 0 || parameterIndex >= GetNParms())
        return nullptr;
    fHistograms.ExpandTo(std::max(fHistograms.GetUsedRows(), fHistogramPaths.GetCount()), GetNParms());

    IGatePopulationAccess& access = GatePopulationAccess::Get();
    FPopulationNode* root = fNode != nullptr ? fNode->RootPopulation() : nullptr;
    FPopulationNode* population = root;
    SInt32 row = 0;
    if (!populationPath.IsEmpty()) {
        // A path that names no population of the sample draws the whole sample.
        if (FPopulationNode* found = access.FindByPath(root, populationPath, false)) {
            population = found;
            row = FindPath(fHistogramPaths, populationPath);
            // A population asked for the first time gets the next free row, which its path keeps
            // from then on.
            if (row <= 0) {
                row = fHistogramPaths.GetCount();
                fHistogramPaths.InsertItemAt(row, populationPath);
            }
        }
    }
    // The gates are brought up to date first, because the count and the mask below depend on them.
    if (population != nullptr)
        access.ComputePopulationGates(population);
    // A population of 49 events falls back to row 0 and shares the whole sample's histogram, while
    // one of 50 gets its own. The population must change along with the row, or the mask would not
    // match the cell.
    if (row != 0 && access.Count(population, true) < kMinimumPopulationEvents) {
        row = 0;
        population = root;
    }

    // Computed once per cell. When the parameter cannot be had, the cell stays empty and the next
    // call tries again.
    if (fHistograms.Cell(row, parameterIndex) == nullptr) {
        GParameter* parameter = GetParm(static_cast<SInt16>(parameterIndex), true);
        if (parameter == nullptr)
            return nullptr;
        // The whole sample is drawn with -1 in place of a mask.
        StPoolMask mask(row != 0 ? access.GetFullMask(population) : -1);
        auto* histogram = new GHistogram(parameter, GetGateMgr(), mask.Get(), kParmHistogramBuckets, 0, -1, false,
                                         false);
        fHistograms.Cell(row, parameterIndex) = histogram;
    }
    return fHistograms.Cell(row, parameterIndex);
}

// Drops the cached histograms of the node's population, so that the next GetParmHistogram computes
// them anew. The path keeps its row.
void FSample::InvalidatePopulation(FAnalysisNode* node)
{
    if (node == nullptr)
        return;
    // The population's events may have changed under the whole-sample cache.
    GHistogram::ReleasePersistentHistogram();
    SString path;
    GatePopulationAccess::Get().PopulationPath(node, path);
    const SInt32 row = FindPath(fHistogramPaths, path);
    // Row 0 is left alone here, and a path without cells has nothing to drop.
    if (row <= 0 || row >= fHistograms.GetUsedRows())
        return;
    for (SInt32 column = 0; column < fHistograms.GetUsedColumns(); ++column) {
        delete fHistograms.Cell(row, column);
        fHistograms.Cell(row, column) = nullptr;
    }
}

// Empties the cells but keeps the paths, so each population finds its old row when the cache fills
// again.
void FSample::ClearHistogramCache()
{
    for (SInt32 row = 0; row < fHistograms.GetUsedRows(); ++row)
        for (SInt32 column = 0; column < fHistograms.GetUsedColumns(); ++column) {
            delete fHistograms.Cell(row, column);
            fHistograms.Cell(row, column) = nullptr;
        }
}

// ---- histogram pictures -------------------------------------------------------------------------

HistogramArray FSample::BuildHistogramArray(FAnalysisNode* node, SInt16 width, SInt16 height, bool isControl,
                                            bool allParameters, bool stainOnly)
{
    // The items hold plain pointers to their pictures, so whoever receives the array must delete
    // them.
    HistogramArray array;
    try {
        for (SInt16 i = 0; i < GetNParms(); ++i) {
            GParameter* p = GetParm(i, true);
            if (p == nullptr || p->IsEventNumber())
                continue;
            // A compensated sample shows its fluorescence compensated only.
            if (allParameters || !IsCompensated() || !GParameter::IsFluorescenceParameter(p->Name(), p) ||
                p->IsCompensated())
                AddToHistogramArray(array, node, p, width, height, isControl, stainOnly);
        }
    } catch (...) {
        // Deletes the pictures finished so far, as the caller never gets the array. The one being
        // drawn still belongs to AddToHistogramArray, which frees it itself.
        for (SInt32 i = 0; i < array.GetCount(); ++i)
            delete array[i].picture;
        throw;
    }
    return array;
}

// Draws one parameter's histogram for the node's population and appends it, with its label, to the
// array.
void FSample::AddToHistogramArray(HistogramArray& array, FAnalysisNode* node, GParameter* parameter, SInt16 width,
                                  SInt16 height, bool isControl, bool stainOnly)
{
    if (parameter == nullptr)
        return;
    // The nearest population at or above the node.
    IGatePopulationAccess& access = GatePopulationAccess::Get();
    FPopulationNode* root = fNode != nullptr ? fNode->RootPopulation() : nullptr;
    FPopulationNode* population = nullptr;
    // Climbs from the node until a path names a population. An empty path stands for the root, and
    // a path that finds nothing passes the search on to the parent.
    for (FAnalysisNode* n = node; n != nullptr && population == nullptr; n = n->Parent()) {
        SString path;
        access.PopulationPath(n, path);
        population = path.IsEmpty() ? root : access.FindByPath(root, path, false);
    }
    // Without a population, or at the root, the histogram covers the whole sample.
    StPoolMask mask(population != nullptr && population != root ? access.GetFullMask(population) : -1);

    HistogramArrayItem item{};
    SString label(parameter->Name());
    // A parameter FL1 with stain CD4 is labelled "FL1: CD4", or just "CD4" with stainOnly. With a
    // blank stain the name is used even then.
    if (!parameter->Stain().IsBlank()) {
        if (stainOnly) {
            label.Assign(parameter->Stain());
        } else {
            label.Append(": ");
            label.Append(parameter->Stain());
        }
    }
    // Cutting in the middle keeps the start of the name and the end of the stain readable.
    label.TruncMiddle(kMaxHistogramLabel);
    const SInt32 n = std::min<SInt32>(label.Length(), kMaxHistogramLabel);
    // A Pascal string: the length byte comes first and the characters follow from label + 1.
    item.label[0] = static_cast<unsigned char>(n);
    std::copy(label.Data(), label.Data() + n, reinterpret_cast<char*>(item.label + 1));

    // No more buckets than pixels or data values: width 200 with range 1024 gives 200, with range
    // 128 gives 128. A width or range of 0 still gives one bucket.
    const SInt32 bins = std::max<SInt32>(
        1, static_cast<SInt32>(std::min<UInt32>(static_cast<UInt32>(std::max<SInt16>(width, 1)),
                                                parameter->GetDataRange(true))));
    // Built afresh rather than taken from the cache, since its bucket count follows the picture's
    // width and it is smoothed.
    GHistogram histogram(parameter, GetGateMgr(), mask.Get(), bins, 0, -1, false, false);
    histogram.Smooth(-1, 0, 99999999);

    SLayoutOptionRec options;
    if (isControl)
        FillOptionsForControl(options);
    Rect frame = {0, 0, height, width};
    auto picture = std::make_unique<Pic>();
    {
        // The inner scope closes the recording before the picture is handed to the array.
        StPicOpen recording(picture.get(), frame);
        histogram.Plot(0, height, width, height, 0, 0, isControl ? &options : nullptr);
    }
    // The item only borrows the picture until the insertion has succeeded. Releasing it earlier
    // would leak it if InsertItem threw.
    item.picture = picture.get();
    array.InsertItem(array.GetCount(), item);
    picture.release();
}

// Makes the control a blue outline without fill, marked as layer 1 of an overlay of 2.
void FSample::FillOptionsForControl(SLayoutOptionRec& options)
{
    options.overlay = 1;
    options.layer = 1;
    options.layerCount = 2;
    options.lineColor = RGBColor{0, 0, 0xFFFF};
    options.fillColor = RGBColor{0xFFFF, 0xFFFF, 0xFFFF};
    options.filled = 0;
    options.penWidth = 1;
    options.dashLength = 0;
    options.timeStart = 0.0f;
    options.timeEnd = 1.0f;
    options.showFlags = 0;
    options.offset3D = 0;
    options.offsetOverlay = 0;
    options.automaticY = 0;
    options.angle = 0.0f;
    options.scale = 0.0f;
    options.remaining = 0.0f;
    options.xOffset = 0.0f;
    options.yOffset = 0.0f;
}

// A new overlay of the population the node depends on, one histogram per
// parameter; 0 without such a population.
SInt32 FSample::AllHistograms(FAnalysisNode* node)
{
    FPopulationNode* population = node != nullptr ? node->FindDependentGateNode() : nullptr;
    if (population == nullptr) return 0;
    FPopulationNode* populations[] = {population};
    FOverlayNode* overlay = FOverlayNode::OpenNewOverlayNode(populations, 1, population);
    // Also 0 when no overlay node could be opened.
    return overlay != nullptr ? SInt32(overlay->SetViewSetup(14)) : 0;
}

bool FSample::HasBackgroundInfo() { return FCalcDimMgr::HasBackgroundInfo(GetCompensatorID()); }

// ---- parameter menus ----------------------------------------------------------------------------

void FSample::AddGraphTypes(SStringArray& list)
{
    // A lone hyphen is the Menu Manager's way of asking for a dividing line, here between the
    // parameters and the graph types.
    list.InsertItemAt(list.GetCount(), SString("-"));
    list.InsertItemAt(list.GetCount(), SString(kText_HistogramLabel));
    list.InsertItemAt(list.GetCount(), SString(kText_CDFLabel));
}

// Records how the menu is to be filled, for LoadMenuItems to use later, and registers this sample
// as its provider. Attaching a menu again changes nothing: the first settings stay.
void FSample::AttachToPopup(SMenuUtility* menu, bool withGraphTypes, SInt16 firstItem)
{
    if (menu == nullptr)
        return;
    for (SInt32 i = 0; i < fAttachedMenus.GetCount(); ++i)
        if (fAttachedMenus[i].menu == menu)
            return;
    AttachedMenu item{menu, firstItem, static_cast<UInt8>(withGraphTypes ? 1 : 0)};
    fAttachedMenus.InsertItem(fAttachedMenus.GetCount(), item);
    AttachProvider(menu);
}

void FSample::AttachToPopup(SPopupMenu* popup, bool withGraphTypes, SInt16 firstItem)
{
    if (popup != nullptr) AttachToPopup(popup->GetMenuUtility(), withGraphTypes, firstItem);
}

void FSample::AttachToPopup(SPopupMenuDot* button, bool withGraphTypes, SInt16 firstItem)
{
    if (button != nullptr) AttachToPopup(button->GetMenuUtility(), withGraphTypes, firstItem);
}

// Undoes AttachToPopup in both places, the provider's own list and fAttachedMenus. One record per
// menu is enough to look for, as attaching refuses duplicates. A menu without a record is a
// caller's error.
void FSample::DetachMenu(SMenuUtility* menu)
{
    MenuValueProvider::DetachMenu(menu);
    for (SInt32 i = 0; i < fAttachedMenus.GetCount(); ++i) {
        if (fAttachedMenus[i].menu == menu) {
            fAttachedMenus.DeleteItem(i);
            return;
        }
    }
    AssertionFailed("false", __FILE__, __LINE__);
}

// Refills an attached menu with the settings recorded for it, keeping the person's choice.
void FSample::LoadMenuItems(SMenuUtility* menu)
{
    SInt32 index = -1;
    for (SInt32 i = 0; i < fAttachedMenus.GetCount() && index < 0; ++i)
        if (fAttachedMenus[i].menu == menu)
            index = i;
    if (index < 0)
        AssertionFailed("false", __FILE__, __LINE__);
    const AttachedMenu item = fAttachedMenus[index];
    SString current;
    // Read before the items go, since the choice is restored by its text and not by its position.
    menu->GetStringValue(current);
    menu->RemoveAllItemsAfter(0);
    FillDimensionPopUp(menu, item.withGraphTypes != 0, item.firstItem, false, false);
    menu->UncheckAll();
    if (!current.IsEmpty()) {
        // A choice that the new list no longer offers is added at the end, so that it can still be
        // shown and checked.
        menu->AppendUnique(current);
        menu->SetStringValue(current);
        menu->CheckMenuString(current);
    }
}

bool FSample::FillDimensionPopUp(SMenuUtility* menu, bool withGraphTypes, SInt16 firstItem, bool flag32,
                                 bool flag512)
{
    if (menu == nullptr)
        return false;
    const bool optionDown = (UEventPump::Modifiers() & optionKey) != 0;
    // Three separate bits in one word: the option key with flag512 gives 1 + 512 = 513.
    const UInt32 options = (optionDown ? 1u : 0u) | (flag32 ? 32u : 0u) | (flag512 ? 512u : 0u);
    SStringArray list;
    GetParameterList(list, true, SamplePreferences(), options);
    if (withGraphTypes)
        AddGraphTypes(list);
    // Broadcasting is off while the menu is rebuilt, so that listeners do not react to passing
    // states. The former setting is put back, as the caller may have turned it off already.
    const bool wasBroadcasting = menu->SetBroadcasting(false);
    // The first firstItem entries are the menu's own and stay in place.
    menu->RemoveAllItemsAfter(firstItem);
    for (SInt32 i = 0; i < list.GetCount(); ++i)
        menu->AppendMenu(*list[i], true);
    menu->SetMenuMinMax();
    // The fixed entries count too: firstItem 2 and 12 listed entries give a maximum of 14. The
    // dividing line and graph types are part of the list.
    const SInt32 total = firstItem + list.GetCount();
    menu->SetMaxValue(total);
    menu->SetBroadcasting(wasBroadcasting);
    return total > 0;
}

// The grid holds plain pointers, so the histograms have to be deleted here. This must run while
// the grid itself is still alive; the cells are not cleared, so it must not be used afterwards.
FSample::HistogramCacheOwner::~HistogramCacheOwner()
{
    for (SInt32 row = 0; row < cache->GetUsedRows(); ++row)
        for (SInt32 column = 0; column < cache->GetUsedColumns(); ++column)
            delete cache->Cell(row, column);
}

// ---- loading one parameter ----------------------------------------------------------------------

bool FSample::LoadParm(GParameter*& parameter)
{
    if (parameter == nullptr)
        return false;
    if (parameter->IsLoaded())
        return true;
    // The index is taken before the reload, because the old pointer may no longer be valid after
    // it. The caller's pointer is replaced through the reference, and can come back null.
    const SInt16 index = FindParmIndex(parameter);
    if (index < 0)
        return false;
    Reload(true);
    // The reload may have made new parameter objects.
    parameter = GetParmNoLoad(index);
    if (parameter == nullptr)
        return false;
    // These kinds need a calculation of their own after the reload. Only a compensated parameter
    // is checked for values afterwards; the others answer true once their step has run.
    switch (parameter->GetKind()) {
    case kParmDerived: ComputeParm(parameter); break;
    case kParmTSNE: parameter->BlobToSNEData(); break;
    case kParmCompensated:
        // A compensation that cannot run leaves the parameter without values.
        try {
            CalcCompensation(false);
        } catch (const LException& e) {
            // A matrix that cannot be applied says so; a cancel says nothing.
            if (!e.GetErrorString().empty()) NotifyPlainText(SString(e.GetErrorString().c_str()));
        }
        // Fetched again by index, as the compensation may have replaced the object too. After a
        // failed or cancelled run this is what turns the answer to false.
        parameter = GetParmNoLoad(index);
        return parameter != nullptr && parameter->IsLoaded();
    default: break;
    }
    return true;
}
