#pragma once
// ObPoly4 ('Tpy4', "PolyRect"): a four-vertex polygon edited as a rectangle
// and buildable from two corners (the four-point tool, quadrants). With the
// type code 'Tpol' it behaves exactly as a polygon.
#include "SClass/ObjectDrawing/ObPolygon.h"

class ObPoly4 : public ObPolygon {
public:
    ObPoly4();
    // A polygon of another type code (quadrants made free polygons).
    explicit ObPoly4(UInt32 type);
    explicit ObPoly4(ObDrawView* view);
    // Refuses (err_BadStreamData) a 'Tpy4' record without four vertices.
    explicit ObPoly4(SHandleStream& stream);
    ObPoly4(const ObPoly4& other) = default;
    ~ObPoly4() override = default;

    void StreamSelfToXML(SXMLElement* element) override;
    // Refuses (err_BadStreamData) a 'Tpy4' element without four vertices.
    void StreamSelfFromXML(SXMLElement* element, const SXMLReadContext& context) override;
    // Two corners or four points while 'Tpy4'; any count as 'Tpol'.
    void SetVertices(Point* points, SInt32 n) override;
    // Resized as a rectangle while 'Tpy4' (the linked polygons are not
    // used); vertex by vertex as 'Tpol'.
    void Track(Point where, ObDrawView* view, SCaptionValueDisplayer* displayer,
               TSArray<ObPolygon*>* linked) override;

    virtual void InitObPoly4();
    using ObPolygon::GetNVertices;
    // 4 while the type is 'Tpy4', else the vertex count.
    virtual SInt32 GetNVertices();
};
