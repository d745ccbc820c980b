// The graph item's stored forms: the binary form of layout streams ('T2dg')
// and the "LayoutGraph" element.
#include "Source/Documents/LayoutEditor/FLayout/FLayoutItem.h"

#include "Platform/Framework/LException.h"
#include "Platform/Toolbox/MacErrors.h"
#include "Platform/Toolbox/MacMemory.h"
#include "SClass/FilesAndStreams/SCommonStreamIO.h"
#include "SClass/FilesAndStreams/SHandleStream.h"
#include "SClass/FunctionLibraries/ColorConstants.h"
#include "Platform/Framework/LArray.h"
#include "SClass/ObjectDrawing/ObDrawFoundry.h"
#include "SClass/ObjectDrawing/ObRect.h"
#include "SClass/Strings/SXMLDamage.h"
#include "SClass/Strings/SXMLElement.h"
#include "SClass/Utilities/UFailedCheck.h"
#include "Source/Data/GraphWindow/GraphSpec.h"
#include "Source/Documents/LayoutEditor/FLayout/FLegendItem.h"
#include "Source/Documents/LayoutEditor/LayoutHosts.h"
#include "Source/Analysis/Workspace/Nodes/TwistListNode.h"

#include <cstring>
#include <memory>
#include <string>

namespace {

// Stream versions at which the stored form changed.
constexpr SInt32 kLIStreamIDVersion = 31;        // above: the stream identifier is stored
constexpr SInt32 kLIOldLayerVersion = 32;        // up to: layers in the old fixed form
constexpr SInt32 kLIBlackLineVersion = 33;       // up to: a single layer's line is black
constexpr SInt32 kLISeparateDependents = 30;     // up to: annotation and legend stored apart
constexpr SInt32 kLIOnePercentVersion = 51;      // from: one offset word
constexpr SInt32 kLIOffsetFloatsVersion = 56;    // from: percent and angle as floats
constexpr SInt32 kLILayoutTraitsVersion = 55;    // up to: styles from the layout preferences
constexpr SInt32 kLIInvertedPercentVersion = 63; // up to: an angled percent is stored inverted

// Eight 16-bit fields (size, style, justification, mode, three colour parts and font number) make
// the 16, and the font name fills a fixed block of 256. LIPutTraits and LIGetTraits must both stay
// in step with this sum.
constexpr SInt32 kLITraitsBytes = 16 + 256;
// The least bytes a stored layer takes (new form: two empty strings and the
// record; old form: its fixed fields).
constexpr SInt32 kLINewLayerBytes = 4 + 4 + 12 + 6 + 6 + 4 + 2 + 2 + 1;
// The two sums come to 41 bytes for the new form and 145 for the old. They cap the layer count in
// the stream constructor and size the checks made before a layer is read, so a change to what is
// read needs the same change here.
constexpr SInt32 kLIOldLayerBytes = 64 + 32 + 12 + 20 + 6 + 6 + 4 + 1;

SInt32 LIBytesLeft(SHandleStream& stream)
{
    return stream.GetLength() - stream.GetMarker();
}

void LINeed(SHandleStream& stream, SInt32 n)
{
    // A negative count is refused too, so a size taken straight from the stream can be passed here
    // before it reaches NewHandle or ReadBlock.
    if (n < 0 || LIBytesLeft(stream) < n) Throw_(err_BadStreamData);
}

SInt32 LIGetLong(SHandleStream& stream)
{
    // The check comes before the read, so a stream that ends early is reported as
    // err_BadStreamData at the field that is cut off.
    LINeed(stream, 4);
    SInt32 v = 0;
    stream.GetLong(v);
    return v;
}

SInt16 LIGetShort(SHandleStream& stream)
{
    LINeed(stream, 2);
    SInt16 v = 0;
    stream.GetShort(v);
    return v;
}

RGBColor LIGetColor(SHandleStream& stream)
{
    RGBColor c{};
    c.red = UInt16(LIGetShort(stream));
    c.green = UInt16(LIGetShort(stream));
    c.blue = UInt16(LIGetShort(stream));
    return c;
}

Rect LIGetRect(SHandleStream& stream)
{
    Rect r{};
    // Four separate statements fix the order top, left, bottom, right, which is the order
    // LIPutRect writes.
    r.top = LIGetShort(stream);
    r.left = LIGetShort(stream);
    r.bottom = LIGetShort(stream);
    r.right = LIGetShort(stream);
    return r;
}

void LIPutRect(SHandleStream& stream, const Rect& r)
{
    for (SInt16 v : {r.top, r.left, r.bottom, r.right}) stream.PutShort(UInt16(v));
}

void LIPutTraits(SHandleStream& stream, const TextTraitsRecord& t)
{
    // The fields go out in the order LIGetTraits takes them back. The font name is written as its
    // full 256 bytes whatever its length, which keeps the record at a fixed size.
    for (SInt16 v : {t.size, t.style, t.justification, t.mode}) stream.PutShort(UInt16(v));
    for (UInt16 v : {t.color.red, t.color.green, t.color.blue}) stream.PutShort(v);
    stream.PutShort(UInt16(t.fontNumber));
    stream.WriteBlock(t.fontName, 256);
}

TextTraitsRecord LIGetTraits(SHandleStream& stream)
{
    LINeed(stream, kLITraitsBytes);
    TextTraitsRecord t{};
    t.size = LIGetShort(stream);
    t.style = LIGetShort(stream);
    t.justification = LIGetShort(stream);
    t.mode = LIGetShort(stream);
    t.color = LIGetColor(stream);
    t.fontNumber = LIGetShort(stream);
    stream.ReadBlock(t.fontName, 256);
    return t;
}

// The characters up to the next tab (the tab is consumed). A text without
// its tab is damaged.
std::string LIGetTabbedText(SHandleStream& stream)
{
    // The count is taken once and caps the number of GetByte calls, so the scan cannot run past
    // the end of the stream. A tab as the first byte gives an empty text.
    const SInt32 left = LIBytesLeft(stream);
    std::string text;
    for (SInt32 i = 0; i < left; ++i) {
        unsigned char c = 0;
        stream.GetByte(c);
        if (c == '\t') return text;
        text.push_back(char(c));
    }
    Throw_(err_BadStreamData);
}

// A text written before a tab may hold no tab of its own.
void LIPutTabbedText(SHandleStream& stream, const SString& text)
{
    // The work is done on a copy, so the caller's text keeps its tabs. The text "a", tab, "b" goes
    // out as "a b" and one closing tab; left in place, the inner tab would end the text early on
    // reading and "b" would be taken for the start of the next field.
    std::string bytes(text.Data(), size_t(text.Length()));
    for (char& c : bytes)
        if (c == '\t') c = ' ';
    if (!bytes.empty()) stream.WriteBlock(bytes.data(), SInt32(bytes.size()));
    stream.PutByte('\t');
}

void LIGetString(SHandleStream& stream, SString& out)
{
    // Even an empty string takes its four-byte length, so less than that is damage. The characters
    // themselves are left to StreamFrom, which reports failure by returning false.
    LINeed(stream, 4);
    const SInt32 before = LIBytesLeft(stream);
    (void)before;
    if (!out.StreamFrom(stream)) Throw_(err_BadStreamData);
}

// The old fixed form of a layer (stream versions up to 32).
void LIGetOldLayer(SHandleStream& stream, LegendSpec& layer)
{
    // All 145 bytes are checked at once, because several of the calls below read or skip with no
    // check of their own.
    LINeed(stream, kLIOldLayerBytes);
    unsigned char name[64];
    stream.ReadBlock(name, 64);
    // Byte 0 holds the length and the characters follow it. The field has room for 63 of them, so
    // a damaged length of 200 is cut to 63 and stays inside the buffer.
    layer.name.Assign(reinterpret_cast<const char*>(name + 1), std::min<SInt32>(name[0], 63));
    // These 32 bytes, and the 20 after the sample, do not reach the layer, but they must be
    // stepped over or the colours would be read from the wrong place.
    stream.BumpMarker(32);
    layer.sample.GetSelf(&stream);
    stream.BumpMarker(20);
    layer.fillColor = LIGetColor(stream);
    layer.lineColor = LIGetColor(stream);
    UInt32 flags = 0;
    stream.GetLong(flags);
    layer.flags = flags;
    unsigned char s = 0;
    stream.GetByte(s);
    // The old form packs fill and pen width into one style byte. Style 6 gives a filled layer with
    // width 2, 9 a filled one with width 4, 10 an unfilled one with width 4, and 0 or any value
    // above 11 an unfilled one with width 1.
    layer.filled = ((s >= 4 && s <= 7) || s == 9 || s == 11) ? 1 : 0;
    layer.penWidth = (s == 2 || s == 6) ? 2 : (s == 3 || s == 7) ? 3 : (s >= 8 && s <= 11) ? 4 : 1;
    layer.dashLength = 0;
}

// Show flags with their XML names and the values assumed when absent.
struct LIShowFlagName {
    UInt32 bit;
    const char* name;
    bool absent;
};
// Writing and reading both walk this one table, so name and assumed value cannot drift apart.
// Changing an assumed value changes the meaning of elements already stored without that attribute.
// Bits not listed here are kept by the binary form, which stores the whole word, but are not
// carried by the XML.
constexpr LIShowFlagName kLIShowFlagNames[] = {
    {0x1, "showSample", true},
    {0x2, "showCount", true},
    {0x4, "showFrequency", true},
    {0x8, "showGates", true},
    {0x20, "showAnnotation", true},
    {0x1000, "showStatTable", true},
    {0x40, "showHistory", false},
    {0x80, "historyHorizontal", true},
    {0x20000000, "gatedOverlay", true},
    {0x100, "showGraphTitle", false},
    {0x200, "hideLegendColorLine", false},
    {0x400, "showPath", true},
    {0x800, "showOriginalSample", false},
    {0x2000, "showLegend", false},
    {0x10000, "hideGateFrequencies", false},
    {0x20000, "showFullPath", false},
    {0x40000, "offsetHistogramOverlay", false},
    {0x2000000, "hideGateName", false},
    {0x4000000, "historyBackGate", false},
    {0x8000000, "historySizeEqual", false},
    {0x10000000, "showAllLayersGates", false},
};

constexpr const char* kLIStreamID = "streamID";
constexpr const char* kLISourceType = "sourceType";
constexpr const char* kLISampleID = "sampleID";
constexpr const char* kLIDepth = "depth";
constexpr const char* kLIAnnotation = "annotation";
constexpr const char* kLILayer = "Layer";
constexpr const char* kLILegendPosition = "legendPosition";
constexpr const char* kLILegendTraits = "LegendTextTraits";
constexpr const char* kLIAnnotationPosition = "annotationPosition";
constexpr const char* kLIAnnotationTraits = "AnnotationTextTraits";
constexpr const char* kLIOffsetPercent = "overlayOffsetPercent";
constexpr const char* kLIOffsetAngle = "overlayOffsetAngle";
constexpr float kLIDefaultOffsetPercent = 5.0f;
constexpr float kLIDefaultOffsetAngle = 10.0f;

}  // namespace

// ---- binary form --------------------------------------------------------------------------------

void FLayoutItem::PutSelf(SHandleStream* stream, Handle milestones)
{
    LogDrawMilestone(stream, milestones, "Layout Item, item ID", this);
    // The base part comes first because the stream constructor reads it first, through FChartItem.
    // Everything after it is written in the newest form without looking at the stream's version,
    // so the stream has to carry a version above 63 for the constructor to read the item back
    // without converting it.
    SLayoutItem::PutSelf(stream);
    // An item read from XML may still hold -1 here, so identifiers must be given out before items
    // are stored. The stream constructor refuses a negative one.
    if (fStreamIdentifier < 0) AssertionFailed("fStreamID >= 0", __FILE__, __LINE__);
    stream->PutLong(fStreamIdentifier);
    fSampleID.reservedID = 0;
    stream->PutLong(SInt32(fNodeType));
    stream->PutLong(fSampleID.batchID);
    stream->PutLong(fSampleID.sampleID);
    stream->PutLong(fShowFlags);
    stream->PutLong(UInt32(fDepth));
    SString descriptor;
    // The reader drops this text and builds the descriptor again, yet it must be written, since
    // the reader skips exactly one tabbed text before the annotation.
    GetDescriptor(descriptor);
    LIPutTabbedText(*stream, descriptor);
    LIPutTabbedText(*stream, fAnnotation);
    const SInt32 count = GetLegendCount();
    stream->PutLong(count);
    for (SInt32 i = 1; i <= count; ++i) {
        LegendSpec* layer = GetLayer(i);
        if (milestones != nullptr) {
            SString detail;
            detail.Assign(i);
            SCommonStreamIO::LogMilestone(*stream, milestones, SString("...Layer #"), detail);
        }
        // The name is followed by an empty string that the reader reads and throws away. Both have
        // to be present for the layer record to start at the right byte.
        layer->name.StreamTo(*stream);
        SString().StreamTo(*stream);
        layer->PutSelf(stream, false);
    }
    LIPutRect(*stream, fLegendPosition);
    LIPutTraits(*stream, fLegendTraits);
    LIPutRect(*stream, fAnnotationPosition);
    LIPutTraits(*stream, fAnnotationTraits);
    if (milestones != nullptr) SCommonStreamIO::LogMilestone(*stream, milestones, SString("...Graph Spec"), SString());
    // The spec goes into a handle of its own so that its size is known and can be stored ahead of
    // it. The reader uses that size to check and allocate before it copies. The handle belongs to
    // this method, which disposes of it after the write.
    Handle spec = fGraphSpec->CopyToHandle(false);
    ThrowIfNil_(spec);
    const SInt32 size = GetHandleSize(spec);
    stream->PutLong(size);
    stream->WriteBlock(*spec, size);
    DisposeHandle(spec);
    stream->Put(fOffsetPercent);
    stream->Put(fOffsetAngle);
}

// Reads the fields in the order PutSelf writes them, with branches for older stream versions. The
// try covers the base constructor as well, so a short read there also ends as err_BadStreamData.
FLayoutItem::FLayoutItem(SHandleStream& stream, ObDrawView* view, FWorkspace* workspace, bool addToView)
try : FChartItem(stream, view) {
    // This runs before any field is read, so what an older version does not store, such as the
    // offset percent below version 51 or the angle below 56, keeps the value it has at this point.
    Init();
    fWorkspace = workspace;
    const SInt32 version = stream.GetVersion();
    fStreamIdentifier = version > kLIStreamIDVersion ? LIGetLong(stream) : 0;
    if (fStreamIdentifier < 0) Throw_(err_BadStreamData);
    const SInt32 type = LIGetLong(stream);
    // A stored type of 0 stands for a population node. The field is 32 bits wide in the stream and
    // is narrowed to 16 here.
    fNodeType = SInt16(type == 0 ? SInt32(kPopulationNode) : type);
    fSampleID.reservedID = 0;
    fSampleID.batchID = UInt32(LIGetLong(stream));
    fSampleID.sampleID = UInt32(LIGetLong(stream));
    fShowFlags = UInt32(LIGetLong(stream));
    fDepth = LIGetLong(stream);
    LIGetTabbedText(stream);   // the descriptor is made anew
    const std::string annotation = LIGetTabbedText(stream);
    fAnnotation.Assign(annotation.data(), SInt32(annotation.size()));

    const SInt32 count = LIGetLong(stream);
    const SInt32 least = version <= kLIOldLayerVersion ? kLIOldLayerBytes : kLINewLayerBytes;
    // The count is held against what the remaining bytes could contain before any layer is made.
    // With 410 bytes left in the new form at most 10 layers pass, as 410 / 41 is 10. Dividing,
    // rather than multiplying the count, keeps a huge count from overflowing.
    if (count < 0 || count > LIBytesLeft(stream) / least) Throw_(err_BadStreamData);
    for (SInt32 i = 0; i < count; ++i) {
        // The pointer owns the layer until AddLayer takes it, so a throw while the layer is being
        // read frees it.
        auto layer = std::make_unique<LegendSpec>();
        if (version <= kLIOldLayerVersion) {
            LIGetOldLayer(stream, *layer);
            // A lone layer in the old form gets a gray fill and a black line, whatever colours and
            // style were just read from its record.
            if (count == 1) {
                layer->fillColor = kGray1;
                layer->lineColor = RGBColor{0, 0, 0};
                layer->filled = 1;
            }
        } else {
            LIGetString(stream, layer->name);
            SString skipped;
            LIGetString(stream, skipped);
            // The two strings account for 8 of the 41 bytes, so 33 remain for the record. They are
            // checked here, before GetSelf reads them.
            LINeed(stream, kLINewLayerBytes - 8);
            layer->GetSelf(&stream, false);
            // Versions up to 32 take the other branch, so in effect this applies to version 33
            // alone.
            if (version <= kLIBlackLineVersion && count == 1) layer->lineColor = RGBColor{0, 0, 0};
        }
        AddLayer(layer.release());
    }
    fLegendPosition = LIGetRect(stream);
    fLegendTraits = LIGetTraits(stream);
    fAnnotationPosition = LIGetRect(stream);
    fAnnotationTraits = LIGetTraits(stream);

    const SInt32 size = LIGetLong(stream);
    LINeed(stream, size);
    // The size has passed LINeed, so it is neither negative nor larger than what the stream still
    // holds.
    Handle spec = NewHandle(size);
    if (spec == nullptr) {
        stream.BumpMarker(size);
        Throw_(memFullErr);
    }
    stream.ReadBlock(*spec, size);
    try {
        // The handle is disposed of on both ways out, here when the copy throws and below when it
        // succeeds.
        fGraphSpec->CopyFromHandle(spec, false);
    } catch (...) {
        DisposeHandle(spec);
        throw;
    }
    DisposeHandle(spec);
    fGraphSpec->SetColorSourceForLayouts();
    Rect window = fBounds;
    // The graph is sized by a rectangle moved to the origin. Bounds with left 100, top 50, right
    // 300 and bottom 200 become 0, 0, 200, 150.
    OffsetRect(&window, SInt16(-window.left), SInt16(-window.top));
    fGraphSpec->SetGraphSizesInfo(window);
    // This must follow CopyFromHandle, which would otherwise put the stored styles back over the
    // defaults.
    if (version <= kLILayoutTraitsVersion) fGraphSpec->SetDefaultTraits(kGraphPrefsLayoutPreferences);

    // For these old versions the annotation and legend are created here from the show flags, so
    // the flags and layers must already be read. A legend needs more than one layer.
    if (version <= kLISeparateDependents && addToView) {
        if (TestShowFlagBits(kShowAnnotation)) CreateAnnotation();
        if (GetLegendCount() > 1 && TestShowFlagBits(kShowLegend)) CreateLegend();
    }

    // Below version 51 no offset is stored. The flag then keeps the inversion below from being
    // applied to a value that did not come from the stream.
    bool percentRead = false;
    if (version >= kLIOffsetFloatsVersion) {
        LINeed(stream, 8);
        stream.GetFloat(fOffsetPercent);
        stream.GetFloat(fOffsetAngle);
        percentRead = true;
    } else if (version >= kLIOnePercentVersion) {
        fOffsetPercent = float(UInt32(LIGetLong(stream)));
        percentRead = true;
    }
    // With an angle of 10, a stored percent of 80 becomes 20, while at angle 0 it stays 80.
    // Versions 51 to 55 store no angle, so there the value the item already had decides.
    if (percentRead && version <= kLIInvertedPercentVersion && fOffsetAngle != 0)
        fOffsetPercent = 100.0f - fOffsetPercent;
    // Both readers make this call last, once the layers and the graph spec are in place.
    ListenerMaintenance(true);
} catch (LException& e) {
    // A short read of the base parts is damaged data as well.
    if (e.GetErrorCode() == readErr || e.GetErrorCode() == eofErr) Throw_(err_BadStreamData);
    // Other errors, such as memFullErr, go on unchanged. The base and the members are already
    // destroyed when this handler runs, so it must not touch them.
    throw;
}

// ---- XML ----------------------------------------------------------------------------------------

void FLayoutItem::StreamSelfToXML(SXMLElement* element)
{
    SLayoutItem::StreamSelfToXML(element);
    element->Add(kLIStreamID, fStreamIdentifier);
    element->Add(kLISourceType, SInt32(fNodeType));
    fSampleID.StreamToXML(kLISampleID, element);
    for (const LIShowFlagName& f : kLIShowFlagNames)
        element->Add(f.name, (fShowFlags & f.bit) != 0, f.absent);
    element->Add(kLIDepth, fDepth, SInt32(0));
    // Tabs become blanks as in the binary form, so both forms hold the same text. An empty
    // annotation writes no attribute, and the reader takes a missing one as empty.
    if (!fAnnotation.IsEmpty()) {
        std::string bytes(fAnnotation.Data(), size_t(fAnnotation.Length()));
        for (char& c : bytes)
            if (c == '\t') c = ' ';
        element->AddAttribute(kLIAnnotation, SString(bytes.data(), SInt32(bytes.size())));
    }
    const SInt32 count = GetLegendCount();
    for (SInt32 i = 1; i <= count; ++i) {
        // The new element joins its parent before it is filled, so it already has an owner if
        // writing the layer throws.
        auto* layer = new SXMLElement(SString(kLILayer), 0);
        element->AddElement(layer);
        GetLayer(i)->StreamToXML(layer);
    }
    element->Add(kLILegendPosition, fLegendPosition);
    element->Add(kLILegendTraits, fLegendTraits);
    element->Add(kLIAnnotationPosition, fAnnotationPosition);
    element->Add(kLIAnnotationTraits, fAnnotationTraits);
    element->AddElement(fGraphSpec->StreamToXML());
    element->Add(kLIOffsetPercent, double(fOffsetPercent), double(kLIDefaultOffsetPercent));
    element->Add(kLIOffsetAngle, double(fOffsetAngle), double(kLIDefaultOffsetAngle));
}

void FLayoutItem::StreamSelfFromXML(SXMLElement* element, const SXMLReadContext& context)
{
    SLayoutItem::StreamSelfFromXML(element, context);
    SInt32 value = 0;
    GetWholeNumber(element, kLIStreamID, value, fStreamIdentifier);
    // A negative identifier is none yet: storing assigns one.
    fStreamIdentifier = value < 0 ? -1 : value;
    GetWholeNumber(element, kLISourceType, value, SInt32(0));
    fNodeType = SInt16(value);
    fSampleID.StreamFromXML(kLISampleID, element);
    for (const LIShowFlagName& f : kLIShowFlagNames) {
        bool on = f.absent;
        element->Get(f.name, on, f.absent);
        // Each listed bit is set or cleared on its own, which leaves the unlisted bits of
        // fShowFlags as they were.
        fShowFlags = on ? (fShowFlags | f.bit) : (fShowFlags & ~f.bit);
    }
    GetWholeNumber(element, kLIDepth, value, SInt32(0));
    fDepth = value;
    SString annotation;
    element->GetAttributeValue(kLIAnnotation, annotation, "");
    fAnnotation = annotation;
    SXMLElement* child = nullptr;
    while (element->GetNextUnreadElement(kLILayer, child) != nullptr) {
        auto layer = std::make_unique<LegendSpec>();
        layer->StreamFromXML(child);
        AddLayer(layer.release());
    }
    // The current value serves as the fallback for these four, so a missing rectangle or style
    // leaves the item's own in place.
    element->Get(kLILegendPosition, fLegendPosition, fLegendPosition);
    element->Get(kLILegendTraits, fLegendTraits, fLegendTraits);
    element->Get(kLIAnnotationPosition, fAnnotationPosition, fAnnotationPosition);
    element->Get(kLIAnnotationTraits, fAnnotationTraits, fAnnotationTraits);
    SXMLElement* spec = element->GetFirstElement(XMLElem_GR_Graph);
    // The second element name is tried when the first is missing. With neither present the graph
    // spec stays as it is.
    if (spec == nullptr) spec = element->GetFirstElement(XMLElem_GR_GraphInformation);
    if (spec != nullptr) fGraphSpec->StreamFromXML(spec, context);
    double percent = kLIDefaultOffsetPercent, angle = kLIDefaultOffsetAngle;
    GetFiniteNumber(element, kLIOffsetPercent, percent, double(kLIDefaultOffsetPercent), true);
    GetFiniteNumber(element, kLIOffsetAngle, angle, double(kLIDefaultOffsetAngle), true);
    fOffsetPercent = float(percent);
    fOffsetAngle = float(angle);
    ListenerMaintenance(true);
}

// ---- the foundry's row --------------------------------------------------------------------------

void RegisterLayoutGraphKind()
{
    // The flag makes repeated calls harmless, which matters because each FLayoutStream constructor
    // registers the kinds again.
    static bool registered = false;
    if (registered) return;
    registered = true;
    // Graph items live only on layout pages of a workspace.
    ObDrawFoundry::RegisterKind(
        {kObLayoutItemType,
         [](ObDrawView* v) -> ObDraw* {
             LayoutPageHost* view = LayoutPageOf(v);
             FWorkspace* workspace = view != nullptr ? view->GetWorkspace() : nullptr;
             return workspace != nullptr ? new FLayoutItem(v, workspace) : nullptr;
         },
         [](SHandleStream& s, ObDrawView* v) -> ObDraw* {
             LayoutPageHost* view = LayoutPageOf(v);
             FWorkspace* workspace = view != nullptr ? view->GetWorkspace() : nullptr;
             // A fresh item can be declined with null, but here the item's bytes are waiting in
             // the stream and cannot be read without a workspace, so reading stops with an error.
             if (workspace == nullptr) Throw_(err_BadStreamData);
             return new FLayoutItem(s, v, workspace, true);
         },
         nullptr});
}
