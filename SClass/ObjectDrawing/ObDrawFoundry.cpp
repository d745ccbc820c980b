/*
 * Turns type codes, XML elements, binary records and tool choices into drawing objects, and writes
 * objects back as XML. One table pairs codes with element names for both directions, and FindKind
 * then supplies the row whose maker function builds the object. Kinds registered at run time take
 * precedence over the built-in rows. New objects get the view's preferences as their source before
 * they are handed to the caller, who owns them. Pictures, tables and graphs chosen as tools bypass
 * the rows and have functions of their own.
 */
#include "SClass/ObjectDrawing/ObDrawFoundry.h"

#include "Platform/Framework/UFileDialogService.h"
#include "Platform/Toolbox/Files.h"
#include "Platform/Toolbox/MacMemory.h"
#include "SClass/FilesAndStreams/SHandleStream.h"
#include "SClass/ObjectDrawing/ObDraw.h"
#include "SClass/ObjectDrawing/ObDrawView.h"
#include "SClass/ObjectDrawing/ObTable.h"
#include "SClass/ObjectDrawing/ObPicture.h"
#include "SClass/Utilities/UFailedCheck.h"

#include <cstring>
#include <memory>
#include <vector>

// StreamFromXML compares these texts byte for byte, including case, so changing one makes elements
// stored under the old spelling unrecognisable.
const char* const XMLElem_OD_Rectangle = "Rectangle";
const char* const XMLElem_OD_Polygon = "Polygon";
// Easy to mix up: "MacEllipse" goes with kObEllipseType, while the plain "Ellipse" goes with
// kObTrueEllipseType.
const char* const XMLElem_OD_Ellipse = "MacEllipse";
const char* const XMLElem_OD_Line = "Line";
const char* const XMLElem_OD_TrueEllipse = "Ellipse";
const char* const XMLElem_OD_Text = "Text";
const char* const XMLElem_OD_Group = "Group";
const char* const XMLElem_OD_Grid = "Grid";
const char* const XMLElem_OD_Picture = "Picture";
const char* const XMLElem_OD_StatTable = "StatisticsTable";
const char* const XMLElem_OD_RangeMarker = "Range";
const char* const XMLElem_OD_Poly4 = "PolyRect";
const char* const XMLElem_OD_LayoutItem = "LayoutGraph";
const char* const XMLElem_OD_AnnotationItem = "Annotation";
const char* const XMLElem_OD_LegendItem = "Legend";
const char* const XMLElem_OD_StatTableItem = "GateStatTable";

XMLNameList XMLElem_OD_Objects = {
    &XMLElem_OD_Rectangle,   &XMLElem_OD_Polygon,        &XMLElem_OD_Ellipse,
    &XMLElem_OD_Line,        &XMLElem_OD_TrueEllipse,    &XMLElem_OD_Text,
    &XMLElem_OD_Group,       &XMLElem_OD_Grid,           &XMLElem_OD_Picture,
    &XMLElem_OD_StatTable,   &XMLElem_OD_RangeMarker,    &XMLElem_OD_Poly4,
    &XMLElem_OD_LayoutItem,  &XMLElem_OD_AnnotationItem, &XMLElem_OD_LegendItem,
    &XMLElem_OD_StatTableItem, &XMLTerminator};

// A subset of the list above; "Rectangle" is not in it, although "PolyRect" is.
XMLNameList XMLElem_OD_GateObjects = {&XMLElem_OD_Polygon, &XMLElem_OD_Ellipse,
                                      &XMLElem_OD_TrueEllipse, &XMLElem_OD_RangeMarker,
                                      &XMLElem_OD_Poly4, &XMLTerminator};

const char* const XMLAttr_OD_Name = "name";
const char* const XMLAttr_OD_Bounds = "bounds";
const char* const XMLAttr_OD_Locked = "locked";
const char* const XMLAttr_OD_Editable = "editable";
const char* const XMLAttr_OD_IsTinted = "tinted";
const char* const XMLAttr_OD_Negated = "negated";
const char* const XMLAttr_OD_Validated = "validated";
const char* const XMLAttr_OD_Selected = "selected";
const char* const XMLAttr_OD_GateBit = "gateBitID";
const char* const XMLAttr_OD_FillColor = "fillColor";
const char* const XMLAttr_OD_LineColor = "lineColor";
const char* const XMLAttr_OD_LineWidth = "lineWidth";
const char* const XMLAttr_OD_LineHeight = "lineHeight";
const char* const XMLAttr_OD_LineArrow = "lineArrow";
const char* const XMLAttr_OD_LinePattern = "linePattern";
const char* const XMLAttr_OD_XAxisName = "xAxisName";
const char* const XMLAttr_OD_YAxisName = "yAxisName";
// The attribute's text differs from the constant's name, so search stored documents for the text.
const char* const XMLAttr_OD_ParentIdentifier = "ownerStreamIdentifier";

namespace {
const char* const kArrowNoneName = "None";
const char* const kArrowForwardName = "Forward";
const char* const kArrowBackwardName = "Backward";
const char* const kArrowDoubleName = "Double";
}  // namespace

XMLNameList XMLValue_OD_Arrows = {&kArrowNoneName, &kArrowForwardName, &kArrowBackwardName,
                                  &kArrowDoubleName, &XMLTerminator};

namespace {

// Holds the address of the name constant rather than a copy of its text, so this table and the
// name lists share one spelling.
struct KindName {
    UInt32 type;
    const char* const* name;
};

// The order in which a read element's name is matched.
const KindName kReadOrder[] = {
    {kObRectangleType, &XMLElem_OD_Rectangle},   {kObEllipseType, &XMLElem_OD_Ellipse},
    {kObPolygonType, &XMLElem_OD_Polygon},       {kObLineType, &XMLElem_OD_Line},
    {kObTrueEllipseType, &XMLElem_OD_TrueEllipse}, {kObTextType, &XMLElem_OD_Text},
    {kObGroupType, &XMLElem_OD_Group},           {kObTableType, &XMLElem_OD_Grid},
    {kObPictType, &XMLElem_OD_Picture},          {kObStatTableType, &XMLElem_OD_StatTable},
    {kObPoly4Type, &XMLElem_OD_Poly4},           {kObRangeType, &XMLElem_OD_RangeMarker},
    {kObLegendType, &XMLElem_OD_LegendItem},     {kObAnnotationType, &XMLElem_OD_AnnotationItem},
    {kObItemStatTableType, &XMLElem_OD_StatTableItem}, {kObLayoutItemType, &XMLElem_OD_LayoutItem},
};

// Codes that have a binary record.
constexpr UInt32 kStreamTypes[] = {kObRectangleType, kObPolygonType, kObEllipseType,
                                   kObLineType,      kObTrueEllipseType, kObTextType,
                                   kObGroupType,     kObTableType,   kObPictType,
                                   kObStatTableType, kObItemStatTableType, kObLayoutItemType,
                                   kObAnnotationType, kObLegendType};

// Codes of the view's shape tools.
constexpr UInt32 kToolTypes[] = {kObRectangleType, kObPolygonType,     kObEllipseType,
                                 kObLineType,      kObTrueEllipseType, kObTextType,
                                 kObStatTableType};

// The array's length is deduced from the argument, so codes can be added to a table without
// changing a count.
template <size_t N>
bool Contains(const UInt32 (&codes)[N], UInt32 type)
{
    for (UInt32 c : codes)
        if (c == type)
            return true;
    return false;
}

// The list is created on the first call, so a kind can be registered even from another file's
// static initialisation, whatever order that runs in.
std::vector<ObDrawKind>& RuntimeKinds()
{
    static std::vector<ObDrawKind> kinds;
    return kinds;
}

GenericPreferences* PrefsOfView(ObDrawView* view)
{
    return view ? view->GetPreferences() : nullptr;
}

}  // namespace

const char* ObDrawFoundry::ElementName(UInt32 type)
{
    // Searches the same table that StreamFromXML matches against, so a name written for a code
    // leads back to that code. The returned text is a constant and must not be freed.
    for (const KindName& k : kReadOrder)
        if (k.type == type)
            return *k.name;
    return nullptr;
}

void ObDrawFoundry::RegisterKind(const ObDrawKind& kind)
{
    RuntimeKinds().push_back(kind);
}

const ObDrawKind* ObDrawFoundry::FindKind(UInt32 type)
{
    const std::vector<ObDrawKind>& runtime = RuntimeKinds();
    // Searched from the newest row back, so the last registration of a type wins, and it also
    // hides a built-in row. The returned pointer refers into the vector; a later RegisterKind may
    // move the rows, so don't keep it across one.
    for (auto it = runtime.rbegin(); it != runtime.rend(); ++it)
        if (it->type == type)
            return &*it;
    // Ends at the row of type 0, without which the loop would run past the table.
    for (const ObDrawKind* k = gObDrawKinds; k->type != 0; ++k)
        if (k->type == type)
            return k;
    return nullptr;
}

SXMLElement* ObDrawFoundry::StreamToXML(ObDraw* object)
{
    if (!object)
        return nullptr;
    const char* name = ElementName(object->GetType());
    if (!name)
        AssertionFailed("false", __FILE__, __LINE__);
    // Held by a smart pointer while the object fills it, so an exception frees the element;
    // release then passes it to the caller.
    std::unique_ptr<SXMLElement> element(new SXMLElement(SStringSt(name), 0));
    object->StreamSelfToXML(element.get());
    return element.release();
}

ObDraw* ObDrawFoundry::StreamFromXML(SXMLElement* element, ObDrawView* view, const SXMLReadContext& context)
{
    if (!element)
        return nullptr;
    const SString& name = element->GetName();
    const KindName* match = nullptr;
    for (const KindName& k : kReadOrder) {
        const size_t n = std::strlen(*k.name);
        // Lengths are compared first, so a name that merely begins with a known one does not
        // match, and memcmp stays within both texts.
        if (static_cast<size_t>(name.Length()) == n && std::memcmp(name.Data(), *k.name, n) == 0) {
            match = &k;
            break;
        }
    }
    if (!match)
        AssertionFailed("false", __FILE__, __LINE__);
    const ObDrawKind* kind = FindKind(match->type);
    // A known name is not enough: the kind also needs a row with an XML maker, otherwise the
    // element is passed over with null.
    if (!kind || !kind->newForXML)
        return nullptr;
    std::unique_ptr<ObDraw> object(kind->newForXML(view));
    if (!object)
        return nullptr;
    // A maker may already have set a view, and that choice is kept.
    if (!object->GetDrawView())
        object->SetDrawView(view);
    // View and preferences are set before reading, so both are available to StreamSelfFromXML.
    object->SetPrefsSource(PrefsOfView(view));
    object->StreamSelfFromXML(element, context);
    return object.release();
}

ObDraw* ObDrawFoundry::InstantiateFromStream(SHandleStream& stream, ObDrawView* view)
{
    const SInt32 marker = stream.GetMarker();
    // A type code takes four bytes. With a length of 100 and the marker at 97, only 3 remain, and
    // nothing is read.
    if (stream.GetLength() - marker < 4)
        return nullptr;
    UInt32 type = 0;
    stream.GetLong(type);
    // The code is only peeked at: the maker expects the whole record with its type code, and a
    // caller that gets null for an unsupported code finds the stream where it was.
    stream.SetMarker(marker, streamFrom_Start);
    // Range and PolyRect codes are not in this table, so they are refused here even if a
    // registered row has a stream maker.
    if (!Contains(kStreamTypes, type))
        return nullptr;
    const ObDrawKind* kind = FindKind(type);
    if (!kind || !kind->newFromStream)
        return nullptr;
    ObDraw* object = kind->newFromStream(stream, view);
    // Unlike the XML path, preferences are attached only after the record has been read, since the
    // maker creates and reads in one call.
    if (object)
        object->SetPrefsSource(PrefsOfView(view));
    return object;
}

ObDraw* ObDrawFoundry::InstantiateDrawObject(SInt32 tool, ObDrawView* view)
{
    // Tool numbers are four-character type codes passed as signed values; the cast lets them be
    // compared with the unsigned constants.
    const UInt32 type = static_cast<UInt32>(tool);
    ObDraw* object = nullptr;
    if (type == kObGraphToolType) {
        object = NewGraph(view);
    } else if (type == kObPictType) {
        object = ReadPictFromFile(view);
    } else if (type == kObTableType) {
        // Only listed codes reach the rows, so a tool maker for any other type, even one
        // registered at run time, is not called from here.
        object = NewTable(view);
    } else if (Contains(kToolTypes, type)) {
        const ObDrawKind* kind = FindKind(type);
        if (kind && kind->newForTool)
            object = kind->newForTool(view);
    }
    // Null is an ordinary result, for instance when the user cancels the picture dialog.
    if (object)
        object->SetPrefsSource(PrefsOfView(view));
    return object;
}

ObDraw* ObDrawFoundry::NewGraph(ObDrawView*)
{
    return nullptr;
}

// NewTable, which asks for an empty grid's counts, is in ObTableDialogs.cpp.

ObPict* ObDrawFoundry::ReadPictFromFile(ObDrawView* view)
{
    FSSpec spec;
    if (!FileDialogService::Get().AskOpenFile("", "", std::vector<OSType>{'PICT'}, spec))
        return nullptr;
    SInt16 ref = 0;
    if (FSpOpenDF(&spec, fsRdPerm, &ref) != noErr)
        return nullptr;
    // Everything after the 512-byte file header is the picture.
    constexpr SInt32 kHeader = 512;
    Handle picture = nullptr;
    SInt32 size = 0;
    // A file of 512 bytes or less has no picture data and leaves the handle null. A file of 2512
    // bytes gives a count of 2000, read from just past the header.
    if (GetEOF(ref, &size) == noErr && size > kHeader && SetFPos(ref, fsFromStart, kHeader) == noErr) {
        SInt32 count = size - kHeader;
        picture = NewHandle(count);
        // FSRead replaces count with the number of bytes actually read, so the second comparison
        // catches a short read. A partial picture is disposed of rather than used.
        if (picture && (FSRead(ref, &count, *picture) != noErr || count != size - kHeader)) {
            DisposeHandle(picture);
            picture = nullptr;
        }
    }
    // Reached by every path after a successful open, which is why failures above leave the handle
    // null instead of returning.
    FSClose(ref);
    if (!picture)
        return nullptr;
    // The handle goes to the new object and is not disposed of here.
    return new ObPict(view, reinterpret_cast<PicHandle>(picture));
}
