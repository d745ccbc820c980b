/*
 * Implements the state, storage, drawing and hit testing that drawing objects share, leaving the
 * actual picture to DrawSelf in subclasses. Bounds are kept unmagnified; drawing multiplies them
 * by the view's magnification on the way to sPicGraph, while hit tests compare points with the raw
 * bounds. Construction registers a drag token and runs Init before any other field is filled, and
 * destruction withdraws the token before telling the container. Two process-wide tables, one of
 * living objects and one of preference followers, are kept in step by constructors and
 * destructors. The binary reader and PutSelf must agree field by field, as must the two XML
 * methods.
 */
#include "SClass/ObjectDrawing/ObDraw.h"

#include "Platform/Geometry/QDGeometry.h"
#include "Platform/Geometry/QDRegion.h"
#include "Platform/Toolbox/MacMemory.h"
#include "Platform/PowerPlant/UCursor.h"
#include "Platform/QuickDraw/QDOffscreen.h"
#include "Platform/QuickDraw/Quickdraw.h"
#include "SClass/FilesAndStreams/SCommonStreamIO.h"
#include "SClass/FilesAndStreams/SHandleStream.h"
#include "SClass/FunctionLibraries/ColorConstants.h"
#include "SClass/ObjectDrawing/ObArrow.h"
#include "SClass/MemoryMgmt/SMemoryManager.h"
#include "SClass/ObjectDrawing/ObDrawFoundry.h"
#include "SClass/ObjectDrawing/ObDrawView.h"
#include "SClass/Strings/SXMLElement.h"
#include "SClass/Utilities/UFailedCheck.h"
#include "SClass/Utilities/UPreferencesService.h"
#include "SClass/Utilities/Pic.h"
#include "SClass/Utilities/SPicGraphics.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <unordered_map>
#include <unordered_set>

// Used in two ways by ComputeTintParameters: as the share of the distance to white that a channel
// is raised, and as the factor by which a channel is darkened.
const float gTinting = 0.7f;

namespace {

// Limits what ReadTerminated keeps of the object name and of both axis names; the writer does not
// apply it.
constexpr SInt32 kMaxStoredName = 255;

// Font, face, size and mode of the current port.
class StTextKeeper {
public:
    StTextKeeper()
        : fPort(QyCurrentPort()),
          fFont(::GetPortTextFont(fPort)),
          fFace(::GetPortTextFace(fPort)),
          fSize(::GetPortTextSize(fPort)),
          fMode(::GetPortTextMode(fPort))
    {
    }
    // These calls set the current port, not fPort, so the scope has to end with the same port
    // current as when it began.
    ~StTextKeeper()
    {
        ::TextFont(fFont);
        ::TextFace(fFace);
        ::TextSize(fSize);
        ::TextMode(fMode);
    }
    // A copy would restore the same settings a second time, at a moment its owner does not expect.
    StTextKeeper(const StTextKeeper&) = delete;
    StTextKeeper& operator=(const StTextKeeper&) = delete;

private:
    CGrafPtr fPort;
    SInt16 fFont;
    Style fFace;
    SInt16 fSize;
    SInt16 fMode;
};

// A 1 x 1 scratch port made current for the scope.
class StScratchPort {
public:
    // The caller's port and device are fetched first, because SetGWorld replaces both. If the
    // world can't be made, the caller's port simply stays current.
    StScratchPort()
    {
        ::GetGWorld(&fPort, &fDevice);
        const Rect one{0, 0, 1, 1};
        if (::NewGWorld(&fWorld, 32, &one, nullptr, nullptr, 0) == noErr && fWorld)
            ::SetGWorld(fWorld, nullptr);
        else
            fWorld = nullptr;
    }
    ~StScratchPort()
    {
        // The old port is put back before the world is disposed, so the current port never points
        // at freed memory. A null fWorld means nothing was switched.
        if (fWorld) {
            ::SetGWorld(fPort, fDevice);
            ::DisposeGWorld(fWorld);
        }
    }
    // Two copies would dispose of one world twice.
    StScratchPort(const StScratchPort&) = delete;
    StScratchPort& operator=(const StScratchPort&) = delete;

private:
    CGrafPtr fPort = nullptr;
    GDHandle fDevice = nullptr;
    GWorldPtr fWorld = nullptr;
};

// The value goes through SInt32 first, so the fraction is dropped toward zero: 4.9 gives 4 and
// -4.9 gives -4. The caller must keep the result within 16 bits.
SInt16 DrawTrunc16(float v) { return static_cast<SInt16>(static_cast<SInt32>(v)); }

// Pen size from a line byte: the scaled width rounded, at least 1.
SInt16 PenFromLine(UInt8 line, float magnification)
{
    const float product = static_cast<float>(line) * magnification;
    return product >= 0.5f ? DrawTrunc16(product + 0.5f) : 1;
}

// The characters up to the terminator (consumed); at most 255 are kept,
// the rest of an overlong text is read past so the record stays aligned.
void ReadTerminated(SHandleStream& stream, SString& out, unsigned char terminator, bool zeroEnds)
{
    char buffer[kMaxStoredName];
    SInt32 n = 0;
    // The loop has no end test of its own: it stops at a terminator, or when GetByte raises
    // because the record is too short.
    for (;;) {
        unsigned char c = 0;
        stream.GetByte(c);
        // With zeroEnds a 0 byte also closes the text; without it a 0 byte is kept as an ordinary
        // character.
        if (c == terminator || (zeroEnds && c == 0))
            break;
        if (n < kMaxStoredName)
            buffer[n++] = static_cast<char>(c);
    }
    // The buffer has no closing zero, so the length has to be passed along.
    out.Assign(buffer, n);
}

// The text is written without a length or any escaping, so the terminator must be the one
// ReadTerminated is given for the same field.
void WriteTerminated(SHandleStream& stream, const SString& text, unsigned char terminator)
{
    if (text.Length() > 0)
        stream.WriteBlock(text.Data(), text.Length());
    stream.PutByte(terminator);
}

// Arrow value from the index of its name ("None", "Forward", "Backward",
// "Double") and back.
constexpr UInt8 kArrowOfName[] = {kArrowNone, kArrowForward, kArrowBackward, kArrowBoth};

SInt32 ArrowNameIndex(UInt8 arrow)
{
    switch (arrow) {
        case kArrowForward: return 1;
        case kArrowBackward: return 2;
        case kArrowBoth: return 3;
        // Both 0 and 1 mean no arrow and share index 0, so an arrow of 1 saved to XML comes back
        // as kArrowNone.
        default: return 0;
    }
}

// Living objects by drag token (main thread only).
std::unordered_map<UInt32, ObDraw*>& LiveObjects()
{
    // A static inside the function is built on first use, so objects constructed during static
    // initialisation find the table ready.
    static std::unordered_map<UInt32, ObDraw*> objects;
    return objects;
}

// Starts at 1 because 0 is kept free to mean no object; RegisterDragToken skips it on wraparound
// as well.
UInt32 gNextDragToken = 1;

}  // namespace

// ---- line attributes -------------------------------------------------------------------

void SetLineAttributes(LineStyleT& style, UInt8 width, UInt8 height, UInt8 arrow, UInt8 pattern)
{
    style.width = width;
    style.height = height;
    style.arrow = arrow;
    style.pattern = pattern;
}

void GetLineAttributes(const LineStyleT& style, UInt8& width, UInt8& height, UInt8& arrow,
                       UInt8& pattern)
{
    width = style.width;
    height = style.height;
    arrow = style.arrow;
    pattern = style.pattern;
}

// The rectangle is taken by value, so out may be the caller's own source rectangle. Truncation
// pulls negative coordinates toward zero: at factor 1.5, 3 becomes 4 and -3 becomes -4.
void ScaleRect(Rect r, float factor, Rect& out)
{
    out.top = DrawTrunc16(r.top * factor);
    out.left = DrawTrunc16(r.left * factor);
    out.bottom = DrawTrunc16(r.bottom * factor);
    out.right = DrawTrunc16(r.right * factor);
}

void ShowScaledDragHilite(DragReference drag, Rect bounds, float magnification)
{
    Rect magnified;
    ScaleRect(bounds, magnification, magnified);
    // The region belongs to this function and is disposed of as soon as the hilite has been shown.
    RgnHandle region = NewRgn();
    RectRgn(region, &magnified);
    ShowDragHilite(drag, region, true);
    DisposeRgn(region);
}

// ---- preference source ------------------------------------------------------------------

namespace {
// Every object that follows a preference source (main thread only).
std::unordered_set<PrefsAdherent*>& Adherents()
{
    static std::unordered_set<PrefsAdherent*> all;
    return all;
}
}  // namespace

PrefsAdherent::PrefsAdherent(GenericPreferences* source) : fPrefsSource(source)
{
    Adherents().insert(this);
}

// Written out because a generated copy constructor would copy the pointer without registering the
// new object, leaving it with a dangling source later.
PrefsAdherent::PrefsAdherent(const PrefsAdherent& other) : fPrefsSource(other.fPrefsSource)
{
    Adherents().insert(this);
}

// The object on the left has been in the set since its construction, so only the pointer changes.
PrefsAdherent& PrefsAdherent::operator=(const PrefsAdherent& other)
{
    fPrefsSource = other.fPrefsSource;
    return *this;
}

PrefsAdherent::~PrefsAdherent()
{
    Adherents().erase(this);
}

GenericPreferences* PrefsAdherent::GetPrefsSource() const
{
    return fPrefsSource ? fPrefsSource : PreferencesService::Get().AppPreferences();
}

// Clearing the pointer makes the followers fall back on the application's preferences at their
// next GetPrefsSource. It must run while the source is being torn down, before anyone asks a
// follower again.
void PrefsAdherent::PrefSourceDeleting(GenericPreferences* source)
{
    // Null already stands for following the application, so there would be nothing to clear.
    if (!source)
        return;
    for (PrefsAdherent* a : Adherents())
        if (a->fPrefsSource == source)
            a->fPrefsSource = nullptr;
}

// ---- construction ------------------------------------------------------------------------

ObDraw::ObDraw(UInt32 type)
{
    RegisterDragToken();
    Init(type);
}

ObDraw::ObDraw(ObDrawView* view, UInt32 type)
    : PrefsAdherent(view ? view->GetPreferences() : nullptr)
{
    RegisterDragToken();
    Init(type);
    // Set after Init, which resets fView to null; the other order would lose the view.
    fView = view;
}

// The table entry and token are the copy's own, so dragging the copy can't resolve to the
// original. Virtual calls made here reach ObDraw's versions, because the derived part does not
// exist yet.
ObDraw::ObDraw(const ObDraw& other)
    : ObDrawContainer(), SDelayPurgeObject(), PrefsAdherent(other.fPrefsSource)
{
    RegisterDragToken();
    Init(other.GetType());
    fFlags = other.fFlags;
    fName.Assign(other.fName);
    // Init has left fView null, so this stores the bounds without making any view adjust its image
    // size.
    SetBounds(other.fBounds);
    fLineStyle = other.fLineStyle;
    fXAxisName.Assign(other.fXAxisName);
    fYAxisName.Assign(other.fYAxisName);
    SetFillColor(other.fFillColor);
    SetLineColor(other.fLineColor);
    fMaskBit = 0;
}

// Reads the fields in exactly the order PutSelf writes them. Since the names have no fixed length,
// a field added on one side alone shifts everything behind it.
ObDraw::ObDraw(SHandleStream& stream)
{
    RegisterDragToken();
    Init(0);
    UInt32 type = 0;
    stream.GetLong(type);
    fType = type;
    // The object name may end in 13 or 0, while the axis names below end at their own terminator
    // alone: 9 after the first, 13 after the second.
    ReadTerminated(stream, fName, 13, true);
    stream.GetRect(fBounds);
    stream.GetLong(fFlags);
    stream.GetShort(fMaskBit);
    stream.Get(fFillColor);
    stream.Get(fLineColor);
    stream.Get(fLineStyle);
    ReadTerminated(stream, fXAxisName, 9, false);
    ReadTerminated(stream, fYAxisName, 13, false);
}

ObDraw::~ObDraw()
{
    // From here FindByDragToken answers null for the token, so a drag still under way can't reach
    // a dying object, not even while the container is being told.
    LiveObjects().erase(fDragToken);
    if (fContainer)
        fContainer->ObjectDeleted(this);
}

// Gives the object the next number and enters it in the table; every constructor has to call it,
// as the destructor erases by this token.
void ObDraw::RegisterDragToken()
{
    if (gNextDragToken == 0)   // after 2^32 objects
        gNextDragToken = 1;
    fDragToken = gNextDragToken++;
    LiveObjects()[fDragToken] = this;
}

ObDraw* ObDraw::FindByDragToken(UInt32 token)
{
    auto it = LiveObjects().find(token);
    return it == LiveObjects().end() ? nullptr : it->second;
}

// Fills every field with a starting value except the drag token and the container link. Code that
// sets fView, fType or colours therefore has to run afterwards.
void ObDraw::Init(UInt32 type)
{
    fMaskBit = 0;
    fType = type;
    fName.Clear();
    fBounds = Rect{0, 0, 0, 0};
    fFlags = 0;
    // Both colours start as no-fill rather than as the white and black of the setters without
    // arguments.
    SetFillColor(gColorOfNoFill);
    fClickPt = Point{0, 0};
    SetLineColor(gColorOfNoFill);
    SetLineStyle();
    fXAxisName.Clear();
    fYAxisName.Clear();
    fView = nullptr;
    fClipRect = Rect{0, 0, 0, 0};
    fClipping = false;
    fObjectID = 0;
}

// ---- storage -------------------------------------------------------------------------------

void ObDraw::StreamSelfToXML(SXMLElement* e)
{
    if (!e)
        return;
    e->AddAttribute(XMLAttr_OD_Name, fName, "");
    e->Add(XMLAttr_OD_Bounds, fBounds);
    e->Add(XMLAttr_OD_Locked, GetLock(), false);
    e->Add(XMLAttr_OD_Editable, IsEditable(), true);
    e->Add(XMLAttr_OD_IsTinted, GetTinting(), false);
    e->Add(XMLAttr_OD_Negated, GetNegation(), false);
    e->Add(XMLAttr_OD_Validated, GetValidated(), false);
    e->Add(XMLAttr_OD_Selected, GetSelect(), false);
    e->Add(XMLAttr_OD_GateBit, static_cast<SInt32>(fMaskBit), 0);
    e->Add(XMLAttr_OD_FillColor, fFillColor, gColorOfNoFill);
    e->Add(XMLAttr_OD_LineColor, fLineColor, kBlack);
    e->Add(XMLAttr_OD_LineWidth, static_cast<SInt32>(fLineStyle.width), 1);
    e->Add(XMLAttr_OD_LineHeight, static_cast<SInt32>(fLineStyle.height), 1);
    e->AddAttribute(XMLAttr_OD_LineArrow, SStringSt(*XMLValue_OD_Arrows[ArrowNameIndex(fLineStyle.arrow)]));
    e->Add(XMLAttr_OD_LinePattern, static_cast<SInt32>(fLineStyle.pattern), 0);
    e->AddAttribute(XMLAttr_OD_XAxisName, fXAxisName, "");
    e->AddAttribute(XMLAttr_OD_YAxisName, fYAxisName, "");
}

// Values go through the virtual setters, so a subclass that overrides one sees the loaded value
// too. An absent attribute resets its field to the default instead of leaving the old value.
void ObDraw::StreamSelfFromXML(SXMLElement* e, const SXMLReadContext&)
{
    if (!e)
        return;
    SStringSt text;
    e->GetAttributeValue(XMLAttr_OD_Name, text, "");
    SetName(text);
    Rect bounds;
    e->Get(XMLAttr_OD_Bounds, bounds, Rect{0, 0, 0, 0});
    SetBounds(bounds);
    bool flag = false;
    e->Get(XMLAttr_OD_Locked, flag, false);
    SetLock(flag);
    // The default is true here although Init clears the flag: an object read without this
    // attribute is editable.
    e->Get(XMLAttr_OD_Editable, flag, true);
    SetEditable(flag);
    e->Get(XMLAttr_OD_IsTinted, flag, false);
    SetTinting(flag);
    e->Get(XMLAttr_OD_Negated, flag, false);
    SetNegation(flag);
    e->Get(XMLAttr_OD_Validated, flag, false);
    SetValidated(flag);
    e->Get(XMLAttr_OD_Selected, flag, false);
    Select(flag);
    SInt32 n = 0;
    e->Get(XMLAttr_OD_GateBit, n, 0);
    SetMaskBit(static_cast<SInt16>(n));
    RGBColor color;
    e->Get(XMLAttr_OD_FillColor, color, gColorOfNoFill);
    SetFillColor(color);
    e->Get(XMLAttr_OD_LineColor, color, kBlack);
    SetLineColor(color);
    LineStyleT style{};
    e->Get(XMLAttr_OD_LineWidth, n, 1);
    style.width = static_cast<UInt8>(n);
    e->Get(XMLAttr_OD_LineHeight, n, 1);
    style.height = static_cast<UInt8>(n);
    const SInt32 arrow = e->MatchAttributeValueFromList(XMLAttr_OD_LineArrow, XMLValue_OD_Arrows, 0);
    // The range test keeps an unmatched name from indexing outside the table; it then counts as no
    // arrow.
    style.arrow = kArrowOfName[arrow >= 0 && arrow < 4 ? arrow : 0];
    e->Get(XMLAttr_OD_LinePattern, n, 0);
    style.pattern = static_cast<UInt8>(n);
    SetLineStyle(style);
    e->GetAttributeValue(XMLAttr_OD_XAxisName, text, "");
    SetXAxisName(text);
    e->GetAttributeValue(XMLAttr_OD_YAxisName, text, "");
    SetYAxisName(text);
}

// Writes the common part that the stream constructor reads back. The milestone goes to the log
// before the first byte, so it marks where the object starts.
void ObDraw::PutSelf(SHandleStream* stream, Handle milestones)
{
    if (!stream)
        return;
    if (milestones) {
        SStringSt id;
        id.Assign(GetStreamIdentifier());
        SCommonStreamIO::LogMilestone(*stream, milestones, SStringSt("ObDraw, item ID"), id);
    }
    stream->PutLong(fType);
    WriteTerminated(*stream, fName, 13);
    stream->PutRect(fBounds);
    stream->PutLong(fFlags);
    stream->Put(fMaskBit);
    stream->Put(fFillColor);
    stream->Put(fLineColor);
    stream->Put(fLineStyle);
    WriteTerminated(*stream, fXAxisName, 9);
    WriteTerminated(*stream, fYAxisName, 13);
}

// ---- drawing -------------------------------------------------------------------------------

float ObDraw::PosMagnification() const
{
    return fView ? fView->GetPosMagnification() : 1.0f;
}

Rect ObDraw::ScaledBounds() const
{
    Rect r;
    ScaleRect(fBounds, PosMagnification(), r);
    return r;
}

// The locker holds the object for the whole call, so that a purge can't take its data while
// DrawSelf is using it.
void ObDraw::Draw(RGBColor* color, SInt16 penSize, SInt16 dh, SInt16 dv)
{
    StObjectLocker lock(this);
    DrawSelf(color, penSize, dh, dv);
}

void ObDraw::DrawUnselected(RGBColor* color, SInt16 penSize, SInt16 dh, SInt16 dv)
{
    StObjectLocker lock(this);
    const UInt32 selected = fFlags & kObFlagSelected;
    Unselect();
    try {
        DrawSelf(color, penSize, dh, dv);
    } catch (...) {
        // The bit is restored in fFlags directly, not through Select, so a subclass's Select does
        // not run again. The mask leaves alone any other flag DrawSelf has changed.
        fFlags = (fFlags & ~kObFlagSelected) | selected;
        throw;
    }
    fFlags = (fFlags & ~kObFlagSelected) | selected;
}

// Magnification applies to the bounds and the pen but not to dh and dv, which are added after
// scaling and so count in drawn units.
void ObDraw::Frame(SInt16 dh, SInt16 dv, bool)
{
    if (!fView)
        return;
    StColorPenState pen;
    const float m = PosMagnification();
    sPicGraph.PenSize(PenFromLine(LineWidth(), m), PenFromLine(LineHeight(), m));
    Rect r = ScaledBounds();
    ::OffsetRect(&r, dh, dv);
    sPicGraph.FrameRect(&r);
}

void ObDraw::DrawHandles()
{
    if (!fView)
        return;
    StColorPenState pen;
    sPicGraph.PenNormal();
    const Rect r = ScaledBounds();
    // Points are written v first, then h, running clockwise from the top left.
    const Point corners[4] = {{r.top, r.left}, {r.top, r.right}, {r.bottom, r.right}, {r.bottom, r.left}};
    for (const Point& c : corners) {
        // The 3 is added after scaling, so a handle stays 6 by 6 at any magnification: a corner at
        // v 20, h 40 gives 17 to 23 by 37 to 43.
        Rect square{static_cast<SInt16>(c.v - 3), static_cast<SInt16>(c.h - 3),
                    static_cast<SInt16>(c.v + 3), static_cast<SInt16>(c.h + 3)};
        DrawHandle(square);
    }
}

void ObDraw::DrawHandle(Rect& square)
{
    if (!fView || !fView->DrawHandlesForSelections())
        return;
    // Handles are filled when the view asks for targeted ones and hollow otherwise.
    if (fView->DrawTargettedHandles())
        sPicGraph.PaintRect(&square);
    else
        sPicGraph.FrameRect(&square);
}

// Draws a grey box with crossed diagonals and, when line1 has text, up to two centred lines in the
// largest size that fits. An empty line1 suppresses line2 as well.
void ObDraw::DrawPlaceholder(SString* line1, SString* line2)
{
    if (!fView)
        return;
    const Rect r = ScaledBounds();
    StColorPenState pen;
    sPicGraph.RGBForeColor(&kGray3);
    sPicGraph.FrameRect(&r);
    sPicGraph.MoveTo(r.left, r.top);
    sPicGraph.LineTo(r.right, static_cast<SInt16>(r.bottom - 1));
    sPicGraph.MoveTo(static_cast<SInt16>(r.right - 1), r.top);
    sPicGraph.LineTo(r.left, static_cast<SInt16>(r.bottom - 1));
    if (!line1 || line1->Length() == 0)
        return;

    StTextKeeper text;
    ::TextFont(0);
    ::TextFace(0);
    ::TextMode(srcOr);
    // The clip is narrowed after the box and diagonals are drawn, so it affects the text alone.
    StClipRgnState clip;
    clip.ClipToIntersection(r);
    const SInt16 width = RectWidth(r);
    const SInt16 height = RectHeight(r);
    auto widthAt = [](const SString* s) {
        // The length is capped because TextWidth takes a 16-bit count.
        return ::TextWidth(s->Data(), 0, static_cast<SInt16>(std::min<SInt32>(s->Length(), 32767)));
    };
    SInt16 size = 14;
    // Sizes are tried from 14 downward until both lines are narrower than the box. At 5 the search
    // stops even if the text is still too wide, and the clip cuts off the rest.
    for (;; --size) {
        ::TextSize(size);
        const bool fits = widthAt(line1) < width && (!line2 || widthAt(line2) < width);
        if (fits || size <= 5)
            break;
    }
    if (fClipping) {
        // The clip is in page units like the bounds: magnify it the same way.
        Rect clipRect;
        ScaleRect(fClipRect, PosMagnification(), clipRect);
        Rect both;
        ::SectRect(&r, &clipRect, &both);
        clip.ClipToIntersection(both);
    }
    // The loop set the size on the port just for measuring; this call sends the chosen size
    // through sPicGraph, along with the text it applies to.
    sPicGraph.TextSize(size);
    const RGBColor darkRed{0x8ACF, 0x3CAF, 0x3CAF};
    sPicGraph.RGBForeColor(&darkRed);
    const SInt16 centre = static_cast<SInt16>(r.left + width / 2);
    const SInt16 base = static_cast<SInt16>(r.top + height / 4);
    const SString* lines[2] = {line1, line2};
    for (SInt32 k = 0; k < 2; ++k) {
        const SString* s = lines[k];
        if (!s)
            continue;
        const SInt16 n = static_cast<SInt16>(std::min<SInt32>(s->Length(), 32767));
        // Half the text's width left of the centre centres it. The first baseline lies a quarter
        // of the way down and the second size + 2 below: a box 80 high from top 0 with size 14
        // gives 20 and 36.
        sPicGraph.MoveTo(static_cast<SInt16>(centre - widthAt(s) / 2),
                         static_cast<SInt16>(base + k * (size + 2)));
        sPicGraph.DrawText(s->Data(), 0, n);
    }
}

void ObDraw::Refresh()
{
    if (fView)
        fView->Refresh();
}

// Collects the outline that Frame draws into a new region, so a subclass that overrides Frame gets
// a matching region. Without a view the base Frame draws nothing and the region stays empty.
RgnHandle ObDraw::MakeRegion(bool, bool flag2)
{
    StScratchPort scratch;
    RgnHandle region = ::NewRgn();
    if (!region)
        return nullptr;
    sPicGraph.OpenRgn();
    try {
        Frame(0, 0, flag2);
    } catch (...) {
        // The open region must be closed even on failure, or later drawing in that port would
        // still be collected; afterwards it can be disposed of.
        sPicGraph.CloseRgn(region);
        ::DisposeRgn(region);
        throw;
    }
    sPicGraph.CloseRgn(region);
    return region;
}

void ObDraw::ComputeTintParameters(SInt16& mode, RGBColor& color, RGBColor background)
{
    // The sum is formed in 32 bits, as three 16-bit channels would overflow 16.
    const SInt32 mean =
        (static_cast<SInt32>(background.red) + background.green + background.blue) / 3;
    auto light = [](UInt16 x) {
        // A channel of 0 becomes 45874, seven tenths of the way to 0xFFFF, while 0xFFFF stays as
        // it is.
        return static_cast<UInt16>(x + static_cast<SInt32>(static_cast<float>(0xFFFF - x) * gTinting));
    };
    auto dark = [](UInt16 x) { return static_cast<UInt16>(static_cast<SInt32>(static_cast<float>(x) * gTinting)); };
    // The mode suits the tint: adMin keeps the smaller channel, so a pale tint still shows on a
    // light background, and addMax keeps the larger one for a dark background. A mean of exactly
    // 0x8000 counts as dark.
    if (mean > 0x8000) {
        color = RGBColor{light(color.red), light(color.green), light(color.blue)};
        mode = adMin;
    } else {
        color = RGBColor{dark(color.red), dark(color.green), dark(color.blue)};
        mode = addMax;
    }
}

PicList* ObDraw::MakePicture(Rect& frame, MultiTaskProcessor*, bool)
{
    frame = GetDrawBounds();
    PicList* list = new PicList(frame, "DrawObj make picture", 'PLst');
    try {
        // The guard lives inside the try block, so it has ended before the list is returned, and
        // also before it is deleted when drawing throws.
        StPicOpen open(list, frame, false);
        RGBColor black = kBlack;
        Draw(&black, 1, 0, 0);
    } catch (...) {
        delete list;
        throw;
    }
    return list;
}

// ---- hits and handles -----------------------------------------------------------------------

SInt16 ObDraw::PointToHandleIndex(Point p)
{
    Rect outer = fBounds;
    ::InsetRect(&outer, -4, -4);
    if (!::PtInRect(p, &outer))
        return -1;
    const SInt32 hmid = (fBounds.left + fBounds.right) / 2;
    const SInt32 vmid = (fBounds.top + fBounds.bottom) / 2;
    // Left is tested before middle and middle before right, likewise from top to bottom, so on a
    // very small object the left or top spot wins.
    auto near3 = [](SInt32 a, SInt32 b) { return std::abs(a - b) <= 3; };
    SInt32 column = -1, row = -1;
    if (near3(p.h, fBounds.left))
        column = 0;
    else if (near3(p.h, hmid))
        column = 1;
    else if (near3(p.h, fBounds.right))
        column = 2;
    if (near3(p.v, fBounds.top))
        row = 0;
    else if (near3(p.v, vmid))
        row = 1;
    else if (near3(p.v, fBounds.bottom))
        row = 2;
    if (column >= 0 && row >= 0) {
        // With bounds from h 10 to 110 and v 10 to 60, the point h 112, v 11 gives column 2 and
        // row 0, hence index 3, the top right corner. Even indices are edge middles, which have no
        // handle and count as the body.
        const SInt16 index = static_cast<SInt16>(column + 3 * row + 1);
        return (index % 2) ? index : 5;
    }
    return ::PtInRect(p, &fBounds) ? 5 : -1;
}

// Reverses the numbering of PointToHandleIndex: index 6 gives column 2, row 1, the middle of the
// right edge. Edge middles get a point here even though PointToHandleIndex does not report them.
Point ObDraw::IndexToHandle(SInt16 index)
{
    if (index < 1 || index > 9)
        return Point{0, 0};
    const SInt32 column = (index - 1) % 3;
    const SInt32 row = (index - 1) / 3;
    const SInt32 h = column == 0 ? fBounds.left
                     : column == 1 ? (fBounds.left + fBounds.right) / 2
                                   : fBounds.right;
    const SInt32 v = row == 0 ? fBounds.top
                     : row == 1 ? (fBounds.top + fBounds.bottom) / 2
                                : fBounds.bottom;
    const float m = PosMagnification();
    return Point{DrawTrunc16(v * m), DrawTrunc16(h * m)};
}

bool ObDraw::Hit(Point p)
{
    if (::PtInRect(p, &fBounds))
        return true;
    // Handles reach slightly past the bounds, so a selected object can also be hit just outside
    // them.
    return GetSelect() && PointToHandleIndex(p) > 0;
}

SInt16 ObDraw::PtInDrawObjectHandle(Point p)
{
    // The body's 5 passes this test too. With the base versions of PointToHandleIndex and Hit the
    // answer is thus 1 or 0; 5 needs an override of one of them.
    if (PointToHandleIndex(p) != -1)
        return 1;
    return Hit(p) ? 5 : 0;
}

SInt16 ObDraw::GetDesiredCursor(Point p, bool)
{
    if (!GetSelect())
        return 0;
    const SInt16 index = PointToHandleIndex(p);
    // Both the body and a point off the object give the body cursor, so the caller has to find out
    // first whether the point is on the object.
    return (index != -1 && index != 5) ? kObCursorHandle : kObCursorBody;
}

void ObDraw::AdjustCursorSelf(Point p)
{
    UCursor::SetCursorID(static_cast<ResIDT>(GetDesiredCursor(p, false)));
}

bool ObDraw::ClickSelf(const SMouseDownEvent&, bool)
{
    return false;
}

bool ObDraw::IntersectsRect(Rect r, bool whole)
{
    Rect s;
    const bool overlap = ::SectRect(&r, &fBounds, &s);
    if (whole)
        return ::EqualRect(&s, &fBounds);
    return overlap;
}

bool ObDraw::SelectRect(Rect r)
{
    const bool inside = IntersectsRect(r, true);
    // An object outside the rectangle keeps its present selection; nothing is deselected here.
    if (inside)
        Select(true);
    return inside;
}

void ObDraw::Move(SInt16 dh, SInt16 dv)
{
    ::OffsetRect(&fBounds, dh, dv);
    // The bounds were shifted directly, without SetBounds, so a move does not make the view adjust
    // its image size.
    ObDrawContainer::Move(dh, dv);
}

namespace {
// One function pointer shared by all objects; while it is null, removal from a stream does
// nothing.
ObDraw::LayoutStreamRemover gLayoutStreamRemover = nullptr;
}  // namespace

void ObDraw::SetLayoutStreamRemover(LayoutStreamRemover remover)
{
    gLayoutStreamRemover = remover;
}

void ObDraw::RemoveWithDependentsFromStream(SLayoutStream& stream)
{
    if (gLayoutStreamRemover != nullptr)
        gLayoutStreamRemover(stream, this);
}

void ObDraw::Transpose()
{
    SStringSt x(fXAxisName);
    fXAxisName.Assign(fYAxisName);
    fYAxisName.Assign(x);
}

void ObDraw::Orient(SString& xName, SString& yName)
{
    // Both names must match crosswise, ignoring case. If the axes already agree or just one name
    // matches, the object stays as it is.
    if (xName.IsEqualCaseless(fYAxisName) && yName.IsEqualCaseless(fXAxisName))
        Transpose();
}

void ObDraw::Track(Point p, ObDrawView* view, SCaptionValueDisplayer* displayer, TSArray<ObPolygon*>*)
{
    // The view does the tracking and needs the object to work on; without a view the call has no
    // effect.
    if (view)
        view->TrackResize(this, p, displayer);
}

SInt32 ObDraw::DoDoubleClick(Point)
{
    return DoInfoDlog(kObInfoDialogID);
}

bool ObDraw::GetPrinting()
{
    return fView ? fView->GetPrinting() : false;
}


// ---- fields ------------------------------------------------------------------------------------

void ObDraw::SetName(const SString& name) { fName.Assign(name); }
void ObDraw::GetName(SString& out) const { out.Assign(fName); }
void ObDraw::SetXAxisName(const SString& name) { fXAxisName.Assign(name); }
void ObDraw::SetYAxisName(const SString& name) { fYAxisName.Assign(name); }
void ObDraw::GetXAxisName(SString& out) const { out.Assign(fXAxisName); }
void ObDraw::GetYAxisName(SString& out) const { out.Assign(fYAxisName); }

TextTraitsRecord ObDraw::GetTextTraits()
{
    // Text boxes give the view's default traits; plain objects have none.
    TextTraitsRecord traits{};
    return traits;
}

void ObDraw::SetBounds(Rect r)
{
    // Stored before the view is told, so that the view works out its image size from the new
    // bounds.
    fBounds = r;
    if (fView)
        fView->AdjustImageSize();
}

void ObDraw::SetDrawBounds(Rect r)
{
    Rect b = fBounds;
    // Scales the bounds in proportion where a subclass draws outside or inside them: draw bounds 0
    // to 100 with bounds 10 to 90, mapped onto 0 to 200, give 20 to 180. In the base both
    // rectangles are equal and the result is r.
    const Rect from = GetDrawBounds();
    ::MapRect(&b, &from, &r);
    SetBounds(b);
}

void ObDraw::SetBoundsFromDragResize(Rect r, bool drawBounds)
{
    if (drawBounds)
        SetDrawBounds(r);
    else
        SetBounds(r);
}

void ObDraw::SetFillColor() { SetFillColor(kWhite); }
void ObDraw::SetLineColor() { SetLineColor(kBlack); }
void ObDraw::SetLineStyle() { SetLineStyle(LineStyleT{1, 1, 0, 0}); }

void ObDraw::SetLineWeight(UInt8 weight)
{
    SetLineWidth(weight);
    SetLineHeight(weight);
}

void ObDraw::SetClickPt(SInt16 h, SInt16 v)
{
    // Point holds v first, so the arguments change places.
    SetClickPt(Point{v, h});
}

void ObDraw::SetVertices(Point*, SInt32)
{
    std::fputs("SetVertices called but not handled\n", stderr);
}

Handle ObDraw::GetVertexInfo()
{
    // Bytes 0 to 3 hold the kind and bytes 4 to 11 the rectangle's four 16-bit sides, the layout
    // SetVertexInfo expects. The handle passes to the caller.
    Handle h = SMemoryManager::MyNewHandle(12);
    if (!h)
        return nullptr;
    const SInt32 kind = 0;
    std::memcpy(*h, &kind, 4);
    std::memcpy(*h + 4, &fBounds, 8);
    return h;
}

void ObDraw::SetVertexInfo(Handle info)
{
    // A snapshot too small for its rectangle is refused like a wrong kind.
    if (!info || !*info || GetHandleSize(info) < 12)
        AssertionFailed("*(long *) p == 0", __FILE__, __LINE__);
    SInt32 kind = 0;
    std::memcpy(&kind, *info, 4);
    if (kind != 0)
        AssertionFailed("*(long *) p == 0", __FILE__, __LINE__);
    Rect r;
    std::memcpy(&r, *info + 4, 8);
    // Going through SetBounds lets the view adjust its image size when a snapshot is restored.
    SetBounds(r);
}

void ObDraw::SetClipping(Rect r, bool on)
{
    fClipRect = r;
    fClipping = on;
}

bool ObDraw::FindCommandStatus(SInt32, bool&, bool&, UInt16&, UInt8*)
{
    return false;
}

// The value is input and output at once: with compare it is first checked against the object's
// own, then overwritten. A buffer holding width 2 passed to an object of width 3 returns 2 and now
// holds 3, so a caller comparing several objects must remember an earlier 2.
SInt16 ObDraw::GetAttribute(ObAttribute attribute, void* value, bool compare)
{
    if (!value)
        return 0;
    auto byteAnswer = [&](UInt8 mine) -> SInt16 {
        UInt8* p = static_cast<UInt8*>(value);
        const SInt16 answer = (compare && *p != mine) ? 2 : 1;
        *p = mine;
        return answer;
    };
    auto colorAnswer = [&](RGBColor mine) -> SInt16 {
        // For colours the buffer must hold a whole RGBColor; for the other attributes one byte is
        // enough.
        RGBColor* p = static_cast<RGBColor*>(value);
        const SInt16 answer = (compare && !SameRGBColor(*p, mine)) ? 2 : 1;
        *p = mine;
        return answer;
    };
    switch (attribute) {
        case kObAttrLineWidth: return byteAnswer(LineWidth());
        case kObAttrLineColor: return colorAnswer(GetLineColor());
        case kObAttrLinePattern: return byteAnswer(LinePattern());
        case kObAttrArrow: return byteAnswer(LineArrow());
        case kObAttrFillColor: return colorAnswer(GetFillColor());
        default: return 0;
    }
}

bool ObDraw::SetAttribute(ObAttribute attribute, void* value)
{
    if (!value)
        return false;
    // Read before the attribute is known, so value must point to at least one readable byte even
    // for an attribute that is then refused.
    const UInt8 byte = *static_cast<UInt8*>(value);
    // Working on a copy of the whole style keeps the other three fields when just the pattern or
    // arrow changes.
    LineStyleT style = GetLineStyle();
    switch (attribute) {
        // Sets pen height along with width, so a line changed this way has a square pen.
        case kObAttrLineWidth: SetLineWeight(byte); return true;
        case kObAttrLineColor: SetLineColor(*static_cast<RGBColor*>(value)); return true;
        case kObAttrLinePattern:
            style.pattern = byte;
            SetLineStyle(style);
            return true;
        case kObAttrArrow:
            style.arrow = byte;
            SetLineStyle(style);
            return true;
        case kObAttrFillColor: SetFillColor(*static_cast<RGBColor*>(value)); return true;
        default: return false;
    }
}

// Differs from the base version in its last step: when the application has no preferences either,
// the view's are used.
GenericPreferences* ObDraw::GetPrefsSource() const
{
    if (fPrefsSource)
        return fPrefsSource;
    if (GenericPreferences* app = PreferencesService::Get().AppPreferences())
        return app;
    return fView ? fView->GetPreferences() : nullptr;
}

// ---- clip guard ------------------------------------------------------------------------------------

StObjectClip::StObjectClip(ObDraw* object, Rect& r) : StObjectClip(object, r, true) {}

// Saves the object's clip and, with apply, installs r until the guard ends. Guards can be nested,
// as each puts back what it found. The object must outlive the guard.
StObjectClip::StObjectClip(ObDraw* object, Rect& r, bool apply)
    : fObject(object), fSavedRect{}, fSavedClipping(false), fApplied(false)
{
    if (!fObject)
        return;
    fSavedRect = fObject->GetClipRect();
    fSavedClipping = fObject->GetClipping();
    if (apply) {
        fObject->SetClipping(r, true);
        fApplied = true;
    }
}

StObjectClip::~StObjectClip()
{
    if (fApplied)
        fObject->SetClipping(fSavedRect, fSavedClipping);
}
