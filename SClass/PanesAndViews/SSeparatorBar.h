#pragma once
// Draggable separator bars: the record-list window's bar hands its clicks
// to the window; the pane bar divides a view between two panes and keeps
// each at or above its minimum size.
#include "Platform/PowerPlant/LSeparatorLine.h"

// What the record-list window does when its bar is clicked: it drags the
// divider. The window mixes this in.
class SRecListDragResizer {
public:
    virtual ~SRecListDragResizer() = default;
    virtual void DragResizer(const SMouseDownEvent& inMouseDown) = 0;
};

class SRecListSeparatorBar : public LSeparatorLine {
public:
    enum { class_ID = 'Sepl' };
    using LSeparatorLine::LSeparatorLine;
    // Shows the resize cursor (resource 6).
    void AdjustMouseSelf(Point inPortPt, const EventRecord& inMacEvent, RgnHandle outMouseRgn) override;

protected:
    void ClickSelf(const SMouseDownEvent& inMouseDown) override;
};

class SPaneSeparatorBar : public LSeparatorLine {
public:
    enum { class_ID = 'PSep' };
    explicit SPaneSeparatorBar(LStream* inStream);
    explicit SPaneSeparatorBar(const SPaneInfo& inPaneInfo);

    // Cursor 6 for a vertical bar, 7 for a horizontal one, once both panes are set.
    void AdjustMouseSelf(Point inPortPt, const EventRecord& inMacEvent, RgnHandle outMouseRgn) override;
    // The first pane's width (vertical bar) or height (horizontal bar).
    SInt32 GetPaneSize() const;
    // Moves the bar so that the first pane gets the size, the minimums
    // permitting (the second pane's wins).
    void SetPaneSize(SInt32 inSize);
    Boolean IsVertical() const { return fVertical; }

    // Set by the bar's user right after the window is built.
    LPane* fFirstPane = nullptr;
    LPane* fSecondPane = nullptr;
    SInt32 fFirstMin = 40;
    SInt32 fSecondMin = 40;

protected:
    void ClickSelf(const SMouseDownEvent& inMouseDown) override;
    void MoveBar(SInt32 inDelta);
    SInt32 SizeOf(const LPane* inPane) const;
    SInt32 PositionOf(Point inLocal) const { return fVertical ? inLocal.h : inLocal.v; }

    Boolean fVertical = false;
};
