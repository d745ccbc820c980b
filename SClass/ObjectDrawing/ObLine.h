#pragma once
// ObLine ('Tlin', "Line"): a straight line from a start to an end point,
// solid or dashed, with optional arrow heads. The end points are its
// handles. Move, SetBounds and Track keep the bounds equal to the rectangle
// spanned by the points; the point setters leave the bounds alone.
#include "SClass/ObjectDrawing/ObRect.h"

// XML attributes of a line.
extern const char* const XMLAttr_OL_Start;        // "start"
extern const char* const XMLAttr_OL_End;          // "end"
extern const char* const XMLAttr_OL_ArrowRadius;  // "arrowRadius"
extern const char* const XMLAttr_OL_ArrowSpread;  // "arrowSpread"

constexpr SInt32 kDefaultArrowRadius = 16;
constexpr SInt32 kDefaultArrowSpread = 40;
// Slop around an end handle, in pixels; handles are 6 x 6 squares.
constexpr SInt16 kLineHandleSlop = 2;
// Streams above this version carry the arrow radius and spread.
constexpr SInt32 kLineArrowStreamVersion = 79;

class ObLine : public ObRectangle {
public:
    ObLine();
    explicit ObLine(ObDrawView* view);
    explicit ObLine(SHandleStream& stream);
    ObLine(const ObLine& other) = default;
    ~ObLine() override = default;

    void Move(SInt16 dh, SInt16 dv) override;
    void StreamSelfToXML(SXMLElement* element) override;
    void StreamSelfFromXML(SXMLElement* element, const SXMLReadContext& context) override;
    void DrawSelf(RGBColor* color, SInt16 penSize, SInt16 dh, SInt16 dv) override;
    void Frame(SInt16 dh, SInt16 dv, bool flag) override;
    void DrawHandles() override;
    bool Hit(Point p) override;
    // 1 the start, 2 the end, 5 the body, -1 nothing.
    SInt16 PointToHandleIndex(Point p) override;
    // Drags end handle 1 or 2 at p (model coordinates) with a rubber band
    // inside the view's frame, Shift pinning to 45 degrees about the other
    // end; a click off the ends does nothing (the view moves whole lines).
    void Track(Point p, ObDrawView* view, SCaptionValueDisplayer* displayer,
               TSArray<ObPolygon*>* polygons) override;
    // The points' rectangle grown by the arrow heads and the pen.
    Rect GetBounds() const override;
    // The line keeps its direction inside r.
    void SetBounds(Rect r) override;
    // Exactly two points: start and end (the bounds are not changed).
    void SetVertices(Point* points, SInt32 n) override;
    void PutSelf(SHandleStream* stream, Handle milestones) override;
    // Adds 6 arrow radius and 7 arrow spread (32-bit values); no fill (5).
    SInt16 GetAttribute(ObAttribute attribute, void* value, bool compare) override;
    bool SetAttribute(ObAttribute attribute, void* value) override;
    // Offers arrow and dash, and shows the arrow head's size and spread.
    void EnableInfoPanes(LWindow* window) override;

    virtual SInt32 GetNVertices() { return 2; }
    virtual Point GetStartPoint() { return fStart; }
    virtual Point GetEndPoint() { return fEnd; }
    virtual void SetStartPoint(Point p) { fStart = p; }
    virtual void SetEndPoint(Point p) { fEnd = p; }
    // The magnified drawing options.
    virtual void GetLineOptions(SInt16& penWidth, SInt16& penHeight, UInt8& arrow, SInt16& dash,
                                float& radius) const;

    // Ends a drag of end handle 1 (start) or 2 (end) at where, in the
    // view's magnified coordinates, pinned to 45 degrees about the other
    // end when pinned: both ends go back to model coordinates and the
    // bounds become the rectangle they span. Nothing for other handles.
    void FinishEndDrag(SInt16 handle, Point where, bool pinned);

    SInt32 GetArrowRadius() const { return fArrowRadius; }
    SInt32 GetArrowSpread() const { return fArrowSpread; }

protected:
    // The view's magnification; 1 without a view.
    float Magnification() const;

    Point fStart{};
    Point fEnd{};
    SInt32 fArrowRadius = kDefaultArrowRadius;
    SInt32 fArrowSpread = kDefaultArrowSpread;
};
