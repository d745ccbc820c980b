/*
 * Gives chart items their common behaviour on a layout. Construction, streaming and setup are
 * handed on to FNodeListItem, and task control to TaskExecutor. The display options live as bits
 * in fShowFlags, which the flag methods below change and test. The remaining hooks are neutral:
 * they do nothing, or return null, false or a fixed value, so callers must cope with such results.
 */
#include "Source/LayoutEditor/FChartItem.h"

FChartItem::FChartItem(SLayoutView* view) : FNodeListItem(view) {}
FChartItem::FChartItem(SHandleStream& stream, SLayoutView* view) : FNodeListItem(stream, view) {}
FChartItem::FChartItem(SLayoutView* view, SString& name, Rect& bounds) : FNodeListItem(view, name, bounds) {}
FChartItem::~FChartItem() = default;

void FChartItem::InvalidatePicture() {}
void FChartItem::Init() { FNodeListItem::Init(); }
bool FChartItem::RemoveFromLegend(UInt32) { return false; }
SInt32 FChartItem::SampleLoaded(TaskInput&) { return kTaskEventsInMemory; }
void FChartItem::ExecutorSamples(TaskInput&, TSArray<FSample*>&) {}
void FChartItem::TaskFinished(TaskOutput&) {}
void FChartItem::ExecuteTask(TaskInput&, TaskOutput&) {}
// The qualified name reaches the base version; a plain DeleteExec() would call itself without end.
void FChartItem::DeleteExec() { TaskExecutor::DeleteExec(); }
void FChartItem::RequestCancel() { TaskExecutor::RequestCancel(); }
// The order is top, left, bottom, right, so this is 306 - 51 = 255 wide and 261 - 6 = 255 high,
// whatever the item's bounds.
Rect FChartItem::ContentRect() { return Rect{6, 51, 261, 306}; }
void FChartItem::FreePicture() {}
void FChartItem::PurgeUnlocked() {}
PicList* FChartItem::AllLayerPic(MultiTaskPlaceHolder*) { return nullptr; }
PicList* FChartItem::MakePicture(Rect&, MultiTaskPlaceHolder*, bool) { return nullptr; }
void FChartItem::GetMarkup(SHtml*) {}
void FChartItem::DrawSelf(RGBColor*, SInt16, SInt16, SInt16) {}
Rect FChartItem::GetAlignmentBounds(bool) const { return GetBounds(); }
void FChartItem::SetGraphSpec(GraphSpec*) {}
// With flags 0101 and bits 0110, on gives 0111 and off gives 0001; bits outside the mask keep
// their value.
void FChartItem::SetShowFlagBits(UInt32 bits, UInt8 on) { fShowFlags = on ? (fShowFlags | bits) : (fShowFlags & ~bits); }
void FChartItem::SetShowFlagBits(UInt32 bits) { fShowFlags |= bits; }
void FChartItem::ClearShowFlagBits(UInt32 bits) { fShowFlags &= ~bits; }
// True only when all the asked bits are set: flags 0101 tested with 0110 give false. An empty mask
// is always true.
bool FChartItem::TestShowFlagBits(UInt32 bits) { return (fShowFlags & bits) == bits; }
void FChartItem::GetDescriptor(SString&) {}
void FChartItem::FillLayerOptions(SLayoutOptionRec*, SInt32) {}
FLayoutEditor* FChartItem::GetLayoutEditor() { return nullptr; }
void FChartItem::CreateLegend() {}
void FChartItem::DestroyLegend() {}
void FChartItem::ClearLegend() {}
void FChartItem::LegendMoved(SInt16, SInt16) {}
void FChartItem::AttachLegend(FLegendItem*) {}
// The flag's bool becomes 1 or 0 here, never the raw bit value.
UInt8 FChartItem::GetHideLegendColorLine() { return TestShowFlagBits(kShowHideLegendColorLine); }
void FChartItem::SetHideLegendColorLine(UInt8 on) { SetShowFlagBits(kShowHideLegendColorLine, on); }
void FChartItem::AnnotationMoved(SInt16, SInt16) {}
bool FChartItem::GetAnnotations(SString&) { return false; }
void FChartItem::CreateAnnotation() {}
void FChartItem::DestroyAnnotation() {}
void FChartItem::ClearAnnotation() {}
void FChartItem::AttachAnnotation(FAnnotationItem*) {}
void FChartItem::CreateStatTable() {}
void FChartItem::DestroyStatTable() {}
void FChartItem::ClearStatTable() {}
void FChartItem::StatTableMoved(SInt16, SInt16) {}
void FChartItem::AttachStatTable(FLEItemStatTable*) {}
void FChartItem::DisassociateDependents() {}
void FChartItem::AssociateDependents() {}
void FChartItem::SelectDependents() {}
void FChartItem::DeleteDependents() {}
void FChartItem::RemoveWithDependentsFromStream(SLayoutStream& stream) { FNodeListItem::RemoveWithDependentsFromStream(stream); }
void FChartItem::AddUnselectedDependentsToList(LArray* list) { FNodeListItem::AddUnselectedDependentsToList(list); }
Rect FChartItem::GetDrawBoundsWithDependents() const { return GetDrawBounds(); }
void FChartItem::SetShowAttribute(SInt32, UInt32) {}
void FChartItem::FillSamples() {}
