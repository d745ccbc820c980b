#pragma once
// The title bar above the table grid: one heading per grid column, scrolled
// with the grid; resizes columns (drag or double-click an edge), sorts
// (double-click a heading) and selects columns (click a heading).
#include "Platform/PowerPlant/LView.h"
#include "SClass/Strings/SString.h"

class FTableEditor;
class FTableView;

// The four title lines of a column label.
struct FTableTitleLines {
    SString ancestry;
    SString subset;
    SString valueType;
    SString forText;
};

// A heading in the look of a raised bevel button (kind 1).
void DrawBevelRect(const Rect& rect, SInt16 kind, const RGBColor& fill, bool noEdges);

class FTableViewTitles : public LView {
public:
    enum { class_ID = 'TblT' };

    explicit FTableViewTitles(LStream* inStream);
    FTableViewTitles(const SPaneInfo& inPaneInfo, const SViewInfo& inViewInfo);

    void SetImageSize();
    SString SmartAbbreviate(const SString& text, SInt32 width) const;
    static void BreakLabel(const SString& label, FTableTitleLines& lines);
    SInt32 GetLongestColumnHead(SInt32 column);
    void ResizeColumn(SInt32 column);
    void ClickInColumnHead(SInt32 column, bool doubleClick, UInt32 modifiers);
    SInt32 DragGraySplitBar(SInt32 left, Point start, SInt32 column);
    void DrawFirstColumn(const Rect& rect);

    bool fActive = false;
    bool fPrintMode = false;
    SInt16 fSortedColumn = 0;
    FTableEditor* fEditor = nullptr;

    FTableView* GetTable() const { return fTable; }

protected:
    void FinishCreateSelf() override;
    void ActivateSelf() override;
    void DeactivateSelf() override;
    void DrawSelf() override;
    void ClickSelf(const SMouseDownEvent& inMouseDown) override;
    void AdjustMouseSelf(Point inPortPt, const EventRecord& inMacEvent, RgnHandle outMouseRgn) override;

private:
    FTableView* FindTable();
    // Widens column (or, with allColumns, every shown column from 2 on) by
    // delta, never below 15 pixels; hidden columns stay hidden.
    void WidenColumns(SInt32 column, SInt32 delta, bool allColumns);
    SInt32 fDragBar = -1;   // where the gray bar of a drag stands, -1 none
    FTableView* fTable = nullptr;
};
