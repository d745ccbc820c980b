// The classes the drawing-object factory makes, one row per type code.
// A class's own file adds its row here (and its include) when it exists.
#include "SClass/ObjectDrawing/ObDrawFoundry.h"
#include "SClass/ObjectDrawing/ObEllipse.h"
#include "SClass/ObjectDrawing/ObGroup.h"
#include "SClass/ObjectDrawing/ObLine.h"
#include "SClass/ObjectDrawing/ObPicture.h"
#include "SClass/ObjectDrawing/ObPoly4.h"
#include "SClass/ObjectDrawing/ObPolygon.h"
#include "SClass/ObjectDrawing/ObRangeMarker.h"
#include "SClass/ObjectDrawing/ObTable.h"
#include "SClass/ObjectDrawing/ObTextBox.h"

// Maps each drawing-object type code to the functions that build it. A row holds the code, then a
// maker for a plain new object, one that reads the object from a stream, and one that builds it
// from a view alone. Each maker returns a fresh heap object as a bare pointer. A null entry means
// the kind has no such maker, so test it before the call: kObPoly4Type has only the plain one,
// while groups, pictures, range markers and tables lack the last. Makers share one signature per
// column, so many ignore the view. The zero row closes the table; new rows go above it.
const ObDrawKind gObDrawKinds[] = {
    {kObRectangleType, [](ObDrawView*) -> ObDraw* { return new ObRectangle; },
     [](SHandleStream& s, ObDrawView*) -> ObDraw* { return new ObRectangle(s); },
     [](ObDrawView* v) -> ObDraw* { return new ObRectangle(v); }},
    {kObLineType, [](ObDrawView*) -> ObDraw* { return new ObLine; },
     [](SHandleStream& s, ObDrawView*) -> ObDraw* { return new ObLine(s); },
     [](ObDrawView* v) -> ObDraw* { return new ObLine(v); }},
    {kObGroupType, [](ObDrawView*) -> ObDraw* { return new ObGroup; },
     [](SHandleStream& s, ObDrawView* v) -> ObDraw* { return new ObGroup(s, v); }, nullptr},
    {kObPictType, [](ObDrawView*) -> ObDraw* { return new ObPict; },
     [](SHandleStream& s, ObDrawView* v) -> ObDraw* { return new ObPict(s, v); }, nullptr},
    {kObPolygonType, [](ObDrawView*) -> ObDraw* { return new ObPolygon; },
     [](SHandleStream& s, ObDrawView*) -> ObDraw* { return new ObPolygon(s); },
     [](ObDrawView* v) -> ObDraw* { return new ObPolygon(v); }},
    {kObRangeType, [](ObDrawView*) -> ObDraw* { return new ObRangeMarker; },
     [](SHandleStream& s, ObDrawView*) -> ObDraw* { return new ObRangeMarker(s); }, nullptr},
    {kObPoly4Type, [](ObDrawView*) -> ObDraw* { return new ObPoly4; }, nullptr, nullptr},
    {kObEllipseType, [](ObDrawView*) -> ObDraw* { return new ObEllipse; },
     [](SHandleStream& s, ObDrawView*) -> ObDraw* { return new ObEllipse(s); },
     [](ObDrawView* v) -> ObDraw* { return new ObEllipse(v); }},
    {kObTrueEllipseType, [](ObDrawView*) -> ObDraw* { return new ObTrueEllipse; },
     [](SHandleStream& s, ObDrawView*) -> ObDraw* { return new ObTrueEllipse(s); },
     [](ObDrawView* v) -> ObDraw* { return new ObTrueEllipse(v); }},
    {kObTableType, [](ObDrawView* v) -> ObDraw* { return new ObTable(v, false); },
     [](SHandleStream& s, ObDrawView* v) -> ObDraw* { return new ObTable(s, v); }, nullptr},
    {kObTextType, [](ObDrawView* v) -> ObDraw* { return new ObTextBox(v); },
     [](SHandleStream& s, ObDrawView* v) -> ObDraw* { return new ObTextBox(s, v); },
     [](ObDrawView* v) -> ObDraw* { return new ObTextBox(v); }},
    {0, nullptr, nullptr, nullptr},
};
