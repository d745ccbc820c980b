#pragma once
// GGraphEnclosure: the view around a graph pane (its sub-pane 'Ctnt') with
// the margin the axes are drawn in. It tells the pane where the data area
// and the whole axes area lie and draws the pane's axes picture.
//
// It also fills the window's statistic fields ('Totl', 'Visb', 'Pcnt',
// 'Stat', 'ShwC'/'Shwn', each optional) and enables the Y-axis pop-up
// 'pop2' by graph type. Over the margin the cursor is the arrow.
#include "Platform/PowerPlant/LView.h"

class GGraphPane;
class LWindow;

class GGraphEnclosure : public LView {
public:
    enum { class_ID = 'Encl' };

    explicit GGraphEnclosure(LStream* stream);
    ~GGraphEnclosure() override = default;

    void DrawSelf() override;

    void AdjustMouseSelf(Point inPortPt, const EventRecord& inMacEvent, RgnHandle outMouseRgn) override;

    // Fills the window's statistic fields from the graphed node. A sample
    // without events, or a node whose count is unknown, leaves the
    // percentage empty rather than showing a division by zero.
    virtual void SetStatFields();
    // Enables or disables the Y-axis pop-up by graph type.
    virtual void SetAxisLabels();
    // The pane's axes picture into the frame, else the previous one.
    virtual void DrawAxes();
    // The graph pane's frame relative to the enclosure's top-left corner.
    virtual Rect GetContentRect();
    // plot: GetContentRect(); frame: the enclosure's local frame.
    virtual void GetRects(Rect& plot, Rect& frame);

    GGraphPane* GetContentPane() const { return fContentPane; }

protected:
    void FinishCreateSelf() override;
    // Whether the pane gates (only then the 'Stat' list and the shown
    // count are kept up to date): a gate pane or one derived from it.
    virtual bool ContentPaneGates();

    GGraphPane* fContentPane = nullptr;
    LWindow* fGraphWindow = nullptr;
};
