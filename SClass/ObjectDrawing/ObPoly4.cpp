/*
 * Gives a polygon a rectangle mode that depends on its current type code: four corners, settable
 * from two, and dragged as a rectangle. The code is looked at on each call, so changing the type
 * switches an existing object to plain polygon behaviour.
 */
#include "SClass/ObjectDrawing/ObPoly4.h"

#include "Platform/Framework/LException.h"
#include "SClass/Utilities/UFailedCheck.h"

namespace {

// A stored rectangle must have its four corners.
void RequireFourCorners(ObPoly4& shape)
{
    // The call names ObPolygon on purpose: the version in this class answers 4 from the type alone
    // and would hide a wrong count.
    if (shape.GetType() == kObPoly4Type && shape.ObPolygon::GetNVertices() != 4) Throw_(err_BadStreamData);
}

}  // namespace

ObPoly4::ObPoly4() : ObPolygon(kObPoly4Type)
{
    InitObPoly4();
}

ObPoly4::ObPoly4(UInt32 type) : ObPolygon(type) {}

ObPoly4::ObPoly4(ObDrawView* view) : ObPolygon(view)
{
    InitObPoly4();
}

ObPoly4::ObPoly4(SHandleStream& stream) : ObPolygon(stream)
{
    RequireFourCorners(*this);
}

void ObPoly4::InitObPoly4()
{
    SetType(static_cast<SInt32>(kObPoly4Type));
}

void ObPoly4::StreamSelfToXML(SXMLElement* element)
{
    ObPolygon::StreamSelfToXML(element);
}

void ObPoly4::StreamSelfFromXML(SXMLElement* element, const SXMLReadContext& context)
{
    ObPolygon::StreamSelfFromXML(element, context);
    RequireFourCorners(*this);
}

SInt32 ObPoly4::GetNVertices()
{
    return GetType() == kObPoly4Type ? 4 : fPoints.GetCount();
}

void ObPoly4::SetVertices(Point* points, SInt32 n)
{
    if (GetType() != kObPoly4Type) {
        ObPolygon::SetVertices(points, n);
        return;
    }
    if (n == 2)
        fPoints.SetFourFromTwoMacPoints(points[0], points[1]);
    else if (n == 4)
        ObPolygon::SetVertices(points, 4);
    else
        AssertionFailed("nVerts==4", __FILE__, __LINE__);
    // The four-point path has updated the bounds already; the two-corner path depends on this
    // call.
    UpdateBounds();
}

void ObPoly4::Track(Point where, ObDrawView* view, SCaptionValueDisplayer* displayer, TSArray<ObPolygon*>* linked)
{
    if (GetType() == kObPoly4Type)
        TrackRect(where, view, displayer);
    else
        ObPolygon::Track(where, view, displayer, linked);
}
