#pragma once
// The one factory of drawing objects: type codes, binary records and XML
// elements become objects of the right class, and the views' tools get
// their new objects here.
//
// Each kind's class is reached through its row in gObDrawKinds
// (ObDrawFoundryKinds.cpp): the class's own file adds its row there (one
// line and its include); kinds without a row are known by name but made
// by nobody yet (null, quietly).
#include "Platform/Toolbox/MacTypes.h"
#include "SClass/Strings/SXMLElement.h"

class ObDraw;
class ObDrawView;
class ObPict;
class ObTable;
class SHandleStream;

// Type codes of drawing objects.
enum : UInt32 {
    kObRectangleType = 'Trct',
    kObPolygonType = 'Tpol',
    kObEllipseType = 'Telp',
    kObLineType = 'Tlin',
    kObTrueEllipseType = 'Ttel',
    kObTextType = 'Ttxt',
    kObGroupType = 'Grup',
    kObTableType = 'TTbl',
    kObPictType = 'TPic',
    kObStatTableType = 'StTb',
    kObRangeType = 'Trng',
    kObPoly4Type = 'Tpy4',
    kObLayoutItemType = 'T2dg',
    kObAnnotationType = 'Tano',
    kObLegendType = 'Tlgd',
    kObItemStatTableType = 'GStT',
    kObGraphToolType = 'TGrf'
};

// Element names of the kinds.
extern const char* const XMLElem_OD_Rectangle;       // "Rectangle"
extern const char* const XMLElem_OD_Polygon;         // "Polygon"
extern const char* const XMLElem_OD_Ellipse;         // "MacEllipse"
extern const char* const XMLElem_OD_Line;            // "Line"
extern const char* const XMLElem_OD_TrueEllipse;     // "Ellipse"
extern const char* const XMLElem_OD_Text;            // "Text"
extern const char* const XMLElem_OD_Group;           // "Group"
extern const char* const XMLElem_OD_Grid;            // "Grid"
extern const char* const XMLElem_OD_Picture;         // "Picture"
extern const char* const XMLElem_OD_StatTable;       // "StatisticsTable"
extern const char* const XMLElem_OD_RangeMarker;     // "Range"
extern const char* const XMLElem_OD_Poly4;           // "PolyRect"
extern const char* const XMLElem_OD_LayoutItem;      // "LayoutGraph"
extern const char* const XMLElem_OD_AnnotationItem;  // "Annotation"
extern const char* const XMLElem_OD_LegendItem;      // "Legend"
extern const char* const XMLElem_OD_StatTableItem;   // "GateStatTable"
// All sixteen, in the order above, then &XMLTerminator.
extern XMLNameList XMLElem_OD_Objects;
// The shapes that can outline a gate: "Polygon", "MacEllipse", "Ellipse",
// "Range", "PolyRect", then &XMLTerminator.
extern XMLNameList XMLElem_OD_GateObjects;

// The common attributes of every drawing object.
extern const char* const XMLAttr_OD_Name;          // "name"
extern const char* const XMLAttr_OD_Bounds;        // "bounds"
extern const char* const XMLAttr_OD_Locked;        // "locked"
extern const char* const XMLAttr_OD_Editable;      // "editable"
extern const char* const XMLAttr_OD_IsTinted;      // "tinted"
extern const char* const XMLAttr_OD_Negated;       // "negated"
extern const char* const XMLAttr_OD_Validated;     // "validated"
extern const char* const XMLAttr_OD_Selected;      // "selected"
extern const char* const XMLAttr_OD_GateBit;       // "gateBitID"
extern const char* const XMLAttr_OD_FillColor;     // "fillColor"
extern const char* const XMLAttr_OD_LineColor;     // "lineColor"
extern const char* const XMLAttr_OD_LineWidth;     // "lineWidth"
extern const char* const XMLAttr_OD_LineHeight;    // "lineHeight"
extern const char* const XMLAttr_OD_LineArrow;     // "lineArrow"
extern const char* const XMLAttr_OD_LinePattern;   // "linePattern"
extern const char* const XMLAttr_OD_XAxisName;     // "xAxisName"
extern const char* const XMLAttr_OD_YAxisName;     // "yAxisName"
extern const char* const XMLAttr_OD_ParentIdentifier;  // "ownerStreamIdentifier"
// "None", "Forward", "Backward", "Double", then &XMLTerminator.
extern XMLNameList XMLValue_OD_Arrows;

// How the factory makes one kind. A null maker: the kind has no such form.
struct ObDrawKind {
    UInt32 type;
    // An empty object to read an element into (view may be null).
    ObDraw* (*newForXML)(ObDrawView* view);
    // An object read from the binary record (type code included).
    ObDraw* (*newFromStream)(SHandleStream& stream, ObDrawView* view);
    // A new object for the view's drawing tool.
    ObDraw* (*newForTool)(ObDrawView* view);
};
// The rows of the classes, ended by a row of type 0.
extern const ObDrawKind gObDrawKinds[];

class ObDrawFoundry {
public:
    ObDrawFoundry() = delete;

    // A new element (caller owns) named after the type code, filled by the
    // object; null for null or an unknown code (after the failed check).
    static SXMLElement* StreamToXML(ObDraw* object);
    // A new object (caller owns) of the element's kind read from it; null
    // for null, and for an unknown name after the failed check. An element
    // of a stored document is read in its version's form; a copy made today
    // needs no context.
    static ObDraw* StreamFromXML(SXMLElement* element, ObDrawView* view,
                                 const SXMLReadContext& context = SXMLReadContext());
    // A new object from the binary form, or null (stream position kept) at
    // the end of the data or for a code without a binary record.
    static ObDraw* InstantiateFromStream(SHandleStream& stream, ObDrawView* view);
    // A new object for a view's tool, or null.
    static ObDraw* InstantiateDrawObject(SInt32 tool, ObDrawView* view);
    static ObDraw* NewGraph(ObDrawView* view);
    static ObTable* NewTable(ObDrawView* view);
    static ObPict* ReadPictFromFile(ObDrawView* view);

    // The element name of a type code; null when unknown.
    static const char* ElementName(UInt32 type);
    // Makes a kind known at run time (a later row replaces an earlier one
    // of the same type); for kinds outside the class library.
    static void RegisterKind(const ObDrawKind& kind);
    // The row of a type, or null.
    static const ObDrawKind* FindKind(UInt32 type);
};
