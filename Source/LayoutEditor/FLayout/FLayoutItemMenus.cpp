// The graph item's pop-up menus and display attributes.
#include "Source/LayoutEditor/FLayout/FLayoutItem.h"

// Answers clicks and attribute calls on a graph item with fixed results; GetAttribute goes through
// GetCompareAttribute with a last argument of true and returns its answer unchanged.
SInt16 FLayoutItem::ClickArea(Point)
{
    return kLIClickNothing;
}

void FLayoutItem::DoGraphMenu(const SMouseDownEvent&) {}

void FLayoutItem::DoAxisMenu(const SMouseDownEvent&, bool) {}

SInt16 FLayoutItem::GetCompareAttribute(ObAttribute, void*, bool, bool)
{
    return 0;
}

SInt16 FLayoutItem::GetAttribute(ObAttribute attribute, void* value, bool compare)
{
    return GetCompareAttribute(attribute, value, compare, true);
}

bool FLayoutItem::SetAttribute(ObAttribute, void*)
{
    return false;
}
