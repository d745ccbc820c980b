/*
 * Gives layout items that refer to nodes their neutral behaviour: apart from a stored sample ID, a
 * workspace pointer, legend data and a sample cache, no method here works with any state. Queries
 * for nodes, samples or layers give null, and requests to replace or remove something give false.
 * Methods that would fill a caller's argument leave it untouched, so it must hold a usable value
 * before the call.
 */
#include "Source/LayoutEditor/FNodeListItem.h"

FNodeListItem::FNodeListItem(SLayoutView* view) : SLayoutItem(view) {}
// Takes nothing from the stream beyond what the SLayoutItem constructor reads.
FNodeListItem::FNodeListItem(SHandleStream& stream, SLayoutView* view) : SLayoutItem(stream, view) {}
FNodeListItem::FNodeListItem(SLayoutView* view, SString& name, Rect& bounds) : SLayoutItem(view, name, bounds) {}
FNodeListItem::~FNodeListItem() = default;

FSample* FNodeListItem::OriginalSample() { return nullptr; }
FGraphNode* FNodeListItem::OriginalGraphNode(SInt32) { return nullptr; }
FGraphNode* FNodeListItem::CurrentGraphNode(SInt32) { return nullptr; }
bool FNodeListItem::IsHomosampular() { return true; }
void FNodeListItem::OpenCurrentNode() {}
SampleIDT FNodeListItem::GetSampleID() { return fSampleID; }
void FNodeListItem::SetSampleID(SampleIDT id) { fSampleID = id; }
bool FNodeListItem::ReplaceSampleAndNode(FGraphNode*) { return false; }
void FNodeListItem::GetPopulationName(SString&) {}
LArray* FNodeListItem::GetLegendData() { return fLegendData; }
bool FNodeListItem::IsOverlay() { return false; }
SInt32 FNodeListItem::GetLegendCount() { return 0; }
bool FNodeListItem::ColorInUse(RGBColor) { return false; }
FWorkspace* FNodeListItem::GetWorkspace() { return fWorkspace; }
void FNodeListItem::GetLayoutRect(FGraphNode*, Rect&) {}
void FNodeListItem::GetContentRect(FGraphNode*, Rect&) {}
void FNodeListItem::ToggleControlFlag(UInt32) {}
void FNodeListItem::Init() {}
bool FNodeListItem::RemoveFromLegend(UInt32) { return false; }
void FNodeListItem::CompensationChanged(FSample*) {}
bool FNodeListItem::ViewIsBatchable() { return false; }
bool FNodeListItem::IsIterating() { return false; }
// Empties the cache only; fSampleID keeps its value.
void FNodeListItem::ClearSampleListCache() { fSampleCache.clear(); }
bool FNodeListItem::RecordBatchSampleID() { return true; }
// fSampleID is not remapped either: an ID set earlier stays as it was.
void FNodeListItem::RemapSampleIDs(SampleIDTArray&, SampleIDTArray&) {}
void FNodeListItem::AddReferencedSamples(SampleIDTArray&) {}
bool FNodeListItem::ReplaceSample() { return false; }
LegendSpec* FNodeListItem::GetLayer(SInt32) { return nullptr; }
void FNodeListItem::AddLayer(LegendSpec*) {}
void FNodeListItem::GetParameterNames(SStringArray&) {}
