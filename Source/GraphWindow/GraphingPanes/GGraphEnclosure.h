#pragma once
// GGraphEnclosure: the view around a graph pane (its sub-pane 'Ctnt') with
// the margin the axes are drawn in. It tells the pane where the data area
// and the whole axes area lie and draws the pane's axes picture.
//
// Only what the graph pane needs is here so far: the rectangles and the
// axes. The statistic fields and the Y-axis pop-up are filled in with the
// graph window.
#include "Platform/PowerPlant/LView.h"

class GGraphPane;
class LWindow;

class GGraphEnclosure : public LView {
public:
    enum { class_ID = 'Encl' };

    explicit GGraphEnclosure(LStream* stream);
    ~GGraphEnclosure() override = default;

    void DrawSelf() override;

    // Fills the window's statistic fields (not built yet: nothing).
    virtual void SetStatFields() {}
    // Enables the Y-axis pop-up by graph type (not built yet: nothing).
    virtual void SetAxisLabels() {}
    // The pane's axes picture into the frame, else the previous one.
    virtual void DrawAxes();
    // The graph pane's frame relative to the enclosure's top-left corner.
    virtual Rect GetContentRect();
    // plot: GetContentRect(); frame: the enclosure's local frame.
    virtual void GetRects(Rect& plot, Rect& frame);

    GGraphPane* GetContentPane() const { return fContentPane; }

protected:
    void FinishCreateSelf() override;

    GGraphPane* fContentPane = nullptr;
    LWindow* fGraphWindow = nullptr;
};
