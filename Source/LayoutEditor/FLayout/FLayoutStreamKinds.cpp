// The layout's own item kinds as the drawing-object factory makes them from
// their binary records and XML elements.
#include "Source/LayoutEditor/FLayout/FLayoutStream.h"

#include "SClass/ObjectDrawing/ObDrawFoundry.h"
#include "Source/LayoutEditor/FLayout/FAnnotationItem.h"
#include "Source/LayoutEditor/FLayout/FLayoutItem.h"
#include "Source/LayoutEditor/FLayout/FLayoutView.h"
#include "Source/LayoutEditor/FLayout/FLegendItem.h"
#include "Source/LayoutEditor/StatTables/FLEItemStatTable.h"
#include "Source/LayoutEditor/StatTables/FLEStatTable.h"

#include <mutex>

namespace {

// Tells the drawing-object factory how to make five kinds of layout item, each from a view alone
// or from a stream. RegisterLayoutItemKinds hands the table over, and the factory can then call
// its functions when it needs an item. The helpers before the table supply what the constructors
// ask for: the preferences come from the view, and the workspace comes from the layout stream,
// then the view, then the workspace being read.
FWorkspace* KindWorkspaceOf(ObDrawView* view)
{
    auto* layout = dynamic_cast<FLayoutView*>(view);
    FWorkspace* own = layout != nullptr ? layout->GetWorkspace() : nullptr;
    return own != nullptr ? own : LayoutWorkspaceBeingRead();
}

// A graph item read from a layout stream knows its workspace from the
// stream; from other streams, from its view.
FWorkspace* KindWorkspaceOf(SHandleStream& stream, ObDrawView* view)
{
    // A layout stream that has no workspace is treated like any other stream and falls through to
    // the view.
    if (auto* layout = dynamic_cast<FLayoutStream*>(&stream); layout != nullptr && layout->GetWorkspace() != nullptr)
        return layout->GetWorkspace();
    return KindWorkspaceOf(view);
}

GenericPreferences* KindPrefsOf(ObDrawView* view)
{
    // A null view is allowed and gives null preferences, which the table kinds pass on to their
    // constructors.
    return view != nullptr ? view->GetPreferences() : nullptr;
}

// An entry holds the type, the maker from a view, the maker from a stream and a last slot that is
// null for these kinds. The makers return a plain new object, so whoever calls them takes it over.
const ObDrawKind kLayoutItemKinds[] = {
    {kObLayoutItemType,
     [](ObDrawView* v) -> ObDraw* { return new FLayoutItem(dynamic_cast<SLayoutView*>(v), KindWorkspaceOf(v)); },
     [](SHandleStream& s, ObDrawView* v) -> ObDraw* {
         // The cast hands the item a null view when v is not an SLayoutView.
         return new FLayoutItem(s, dynamic_cast<SLayoutView*>(v), KindWorkspaceOf(s, v), false);
     },
     nullptr},
    {kObAnnotationType, [](ObDrawView* v) -> ObDraw* { return new FAnnotationItem(v); },
     [](SHandleStream& s, ObDrawView* v) -> ObDraw* { return new FAnnotationItem(s, v); }, nullptr},
    {kObLegendType, [](ObDrawView* v) -> ObDraw* { return new FLegendItem(v); },
     [](SHandleStream& s, ObDrawView* v) -> ObDraw* { return new FLegendItem(s, v); }, nullptr},
    {kObItemStatTableType, [](ObDrawView* v) -> ObDraw* { return new FLEItemStatTable(KindPrefsOf(v), v, Point{0, 0}); },
     [](SHandleStream& s, ObDrawView* v) -> ObDraw* { return new FLEItemStatTable(KindPrefsOf(v), s, v); }, nullptr},
    {kObStatTableType, [](ObDrawView* v) -> ObDraw* { return new FLEStatTable(KindPrefsOf(v), v); },
     [](SHandleStream& s, ObDrawView* v) -> ObDraw* { return new FLEStatTable(KindPrefsOf(v), s, v); }, nullptr},
};

}  // namespace

void RegisterLayoutItemKinds()
{
    // Later calls return without registering again, and a call from another thread waits until the
    // first has put the whole table in.
    static std::once_flag once;
    std::call_once(once, [] {
        for (const ObDrawKind& kind : kLayoutItemKinds)
            ObDrawFoundry::RegisterKind(kind);
    });
}
