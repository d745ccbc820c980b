#pragma once
// What layout items ask of the windows that show them. The workspace's
// layout editor, its page and the items' dialogs are windows (Source/UI), so
// they implement or answer these and the items reach them through their
// drawing view, their workspace or a service without seeing the windows.
#include "Platform/Framework/UServices.h"
#include "SClass/ListsAndIterators/TSArray.h"
#include "SClass/ObjectDrawing/ObLayoutLink.h"

class FAnnotationItem;
class FChartItem;
class FLEItemStatTable;
class FLayoutItem;
class FLayoutStream;
class FLegendItem;
class FSample;
class FWorkspace;
class ObDraw;
class ObDrawView;
class SString;
class SStringArray;
struct SMouseDownEvent;
struct SampleIDT;
enum QYMLPieceType : UInt8;

// Samples a QYML lookup or a batch found.
using SampleArray = TSArray<FSample*>;

// The workspace's layout editor (FLayoutEditor).
class LayoutEditorHost : public ObLayoutEditorLink {
public:
    // A chart item's dependents, made but not yet on the page.
    virtual FLegendItem* CreateOverlayLegend(FChartItem* item) = 0;
    virtual FAnnotationItem* CreateAnnotationItem(FChartItem* item) = 0;
    virtual FLEItemStatTable* CreateStatTableItem(FChartItem* item) = 0;
    virtual bool GetForcePlaceholders() = 0;
    virtual void ForcePlaceHolders(bool force) = 0;
    virtual bool IsGeneratingOutput() = 0;
    virtual void GetIterationAttribute(SString& text) = 0;
    virtual void SetIterationValue(const SString& text) = 0;
    // Puts the value pop-up back on "Off".
    virtual void ResetValuePopup() = 0;
    virtual SInt32 GetBatchSamples(SampleIDT& id, bool useSample, SString& nodePath, SStringArray& parameters,
                                   SampleArray& out, SInt32 index) = 0;
};

// A layout page (FLayoutView).
class LayoutPageHost {
public:
    virtual ~LayoutPageHost() = default;
    virtual ObDrawView& PageView() = 0;
    // The workspace of the page's editor, or null.
    virtual FWorkspace* GetWorkspace() = 0;
    virtual bool GetForcePlaceholders() = 0;
    virtual bool DoMultiItemInfoDLog() = 0;
    virtual bool IsBatchable() = 0;
    virtual bool IsIterating() = 0;
    virtual void GetSamplesFor(QYMLPieceType type, SString& command, SampleArray& samples) = 0;
    virtual void GetSampleFor(QYMLPieceType type, SString& command, SampleIDT& id) = 0;
    // An item of a layout stream, made for the page.
    virtual ObDraw* InstantiateFromStream(FLayoutStream& stream, bool addToView) = 0;
};

// The page a view is, when it is a layout page; null otherwise.
LayoutPageHost* LayoutPageOf(ObDrawView* view);
// The layout editor showing a view, when that is the workspace's layout
// editor; null otherwise.
LayoutEditorHost* LayoutEditorOf(ObDrawView* view);
// The workspace's layout editor, as its views give it; null without.
LayoutEditorHost* WorkspaceLayoutEditor(FWorkspace* workspace);

// The items' own dialogs and pop-up menus, run to their end. The graph
// item's dialog answers 1; the legend's 1 when OK changed the legend, else 0.
// The headless default shows none, answers 0 and changes nothing.
class ILayoutItemDialogs {
public:
    virtual ~ILayoutItemDialogs() = default;
    virtual SInt32 RunGraphItemInfo(FLayoutItem& item) = 0;
    virtual SInt32 RunLegendOptions(FLegendItem& legend) = 0;
    // The graph item's menus at a click on its plot or on an axis.
    virtual void RunGraphMenu(FLayoutItem& item, const SMouseDownEvent& event) = 0;
    virtual void RunAxisMenu(FLayoutItem& item, const SMouseDownEvent& event, bool yAxis) = 0;
};
using LayoutItemDialogs = ServiceSlot<ILayoutItemDialogs>;
