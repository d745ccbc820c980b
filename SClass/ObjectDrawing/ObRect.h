#pragma once
// ObRectangle ('Trct', "Rectangle"): a filled and framed rectangle whose
// shape is its bounds. Base of lines, text boxes and layout items, which
// reuse its constructors, storage and drawing.
#include "SClass/ObjectDrawing/ObDraw.h"

#include <functional>

class ObRectangle : public ObDraw {
public:
    ObRectangle();
    explicit ObRectangle(ObDrawView* view);
    // A rectangle-based object of another type (lines, text boxes, items).
    ObRectangle(ObDrawView* view, UInt32 type);
    // Bounds spanned by corners[0] and corners[1], given in view-local
    // coordinates (divided by the position magnification).
    ObRectangle(ObDrawView* view, Point* corners);
    // The common binary part; InitRectangle is not called.
    explicit ObRectangle(SHandleStream& stream);
    ObRectangle(const ObRectangle& other) = default;
    ~ObRectangle() override = default;

    void StreamSelfToXML(SXMLElement* element) override;
    void StreamSelfFromXML(SXMLElement* element, const SXMLReadContext& context) override;
    // color and penSize are not used; dh, dv displace the drawing.
    void DrawSelf(RGBColor* color, SInt16 penSize, SInt16 dh, SInt16 dv) override;
    // The bounds become the smallest rectangle holding the points (n >= 2).
    void SetVertices(Point* points, SInt32 n) override;
    void PutSelf(SHandleStream* stream, Handle milestones) override;
    // Pattern (3) and arrow (4) do not apply to a rectangle.
    SInt16 GetAttribute(ObAttribute attribute, void* value, bool compare) override;

    // Default fill and line colours.
    virtual void InitRectangle();

};

// Adds the milestone "label" with the object's stream identifier to the log
// when there is one.
void LogDrawMilestone(SHandleStream* stream, Handle milestones, const char* label, ObDraw* object);

// The pen size for a line width or height of w pixels at magnification m:
// round(w x m) when that is at least 0.5, else 1.
SInt16 MagnifiedFramePen(UInt8 w, float m);

// ---- rubber bands of handle drags -----------------------------------------------------
// The gray exclusive-or pen of rubber bands, 1 x 1: drawing twice erases.
void ObRubberBandPen();
// The black pattern-copy pen a drag ends with.
void ObEndRubberBandPen();
// Follows the mouse until the button goes up: each position, in port
// coordinates and pinned into frame, goes to step (the release included).
void ObFollowMouse(const Rect& frame, const std::function<void(Point)>& step);
