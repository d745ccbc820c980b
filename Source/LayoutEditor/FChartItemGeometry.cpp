// Where a chart item's dependents go and how they follow it, click routing
// and the resize by a handle.
#include "Source/LayoutEditor/FChartItem.h"

void FChartItem::InitializeAnnotationPosition() {}
void FChartItem::InitializeStatTablePosition() {}
void FChartItem::InitializeLegendPosition() {}
void FChartItem::Move(SInt16 dh, SInt16 dv) { FNodeListItem::Move(dh, dv); }
void FChartItem::MoveDependents(SInt16, SInt16) {}
void FChartItem::SetBounds(Rect r) { FNodeListItem::SetBounds(r); }
bool FChartItem::ClickSelf(const SMouseDownEvent&, bool) { return false; }
SInt16 FChartItem::ClickArea(Point) { return 0; }
void FChartItem::DoAxisMenu(const SMouseDownEvent&, bool) {}
void FChartItem::DoGraphMenu(const SMouseDownEvent&) {}
void FChartItem::Track(Point, ObDrawView*, SCaptionValueDisplayer*, TSArray<ObPolygon*>*) {}
void FChartItem::FeedbackAnnotation(float, float, UInt8, UInt8, Point) {}
void FChartItem::DrawPercent(float, bool, bool, Point, bool) {}
