/*
 * Keeps styled text in a rectangle and draws, measures, stores and accepts drops into it. fText
 * holds the source, while fDisplayText holds what the translation service made of it for drawing.
 * The validity byte links the two: while it is not ready, DrawSelf asks for a translation, shows a
 * placeholder until the answer is ready, and only then replaces the display text. A draw can
 * therefore also resize the box and notify its container. MakePicture does not use fDisplayText;
 * it translates the source at once or leaves the text to a batch job.
 */
#include "SClass/ObjectDrawing/ObTextBox.h"

#include "Platform/Toolbox/MacMemory.h"
#include "Platform/Geometry/QDGeometry.h"
#include "Platform/Geometry/QDRegion.h"
#include "Platform/PowerPlant/UCursor.h"
#include "Platform/QuickDraw/Fonts.h"
#include "SClass/FilesAndStreams/SCommonStreamIO.h"
#include "SClass/FilesAndStreams/SHandleStream.h"
#include "SClass/ObjectDrawing/ObArrow.h"  // StClipRgnState
#include "SClass/ObjectDrawing/ObDrawFoundry.h"
#include "SClass/ObjectDrawing/ObDrawView.h"
#include "SClass/PanesAndViews/SDragTask.h"
#include "SClass/Strings/SXMLElement.h"
#include "SClass/Utilities/Pic.h"
#include "SClass/Utilities/SPicGraphics.h"
#include "SClass/Utilities/UFailedCheck.h"
#include "SClass/Utilities/UPreferencesService.h"

#include <algorithm>
#include <cstring>
#include <memory>

const char* const XMLElem_OX_TextTraits = "TextTraits";
const char* const XMLElem_OX_Contents = "Contents";
const char* const XMLAttr_OX_Rotation = "rotation";
const char* const XMLAttr_OX_ResizeToText = "resizeToText";
const char* const XMLValue_OX_RotateNone = "None";
const char* const XMLValue_OX_RotateLeft = "Left";
const char* const XMLValue_OX_RotateRight = "Right";
// StreamSelfToXML indexes this array with fRotation, so its order has to follow the rotation
// values.
const char* const XMLValue_OX_Rotations[] = {XMLValue_OX_RotateNone, XMLValue_OX_RotateLeft,
                                             XMLValue_OX_RotateRight, nullptr};

namespace {

// The position of the matching name goes straight into fRotation, so the order here must be the
// same as in XMLValue_OX_Rotations, which turns the number back into a name.
XMLNameList kTextBoxRotationNames = {&XMLValue_OX_RotateNone, &XMLValue_OX_RotateLeft,
                                     &XMLValue_OX_RotateRight, &XMLTerminator};

// GetDrawBounds adds this to the right and bottom of the text bounds.
constexpr SInt16 kTextBoxDrawSlop = 4;
constexpr SInt16 kTextBoxFudgeWidth = 12;
// Room given to the text when the box is sized to it, so that the present edges do not limit the
// measurement.
constexpr SInt16 kTextBoxSizingExtent = 5000;
// DrawSelf uses this for a side without extent, so that the text has an area to be laid out in.
constexpr SInt16 kTextBoxUnsizedExtent = 200;
constexpr SInt32 kTextBoxRotationVersion = 74;  // rotation stored above this version
constexpr SInt32 kTextBoxResizeVersion = 97;    // resize-to-text stored above this version
constexpr SInt16 kTextBoxTextCursor = 1204;
constexpr SInt16 kTextBoxHandleCursor = 2;

// Headless: a text translates to itself and no statistic can be dropped.
class ObTextIdentityTranslation : public IObTextTranslation {
public:
    UInt8 Translate(ObTextBox&, const char* text, SInt32 length, Mode, SString& out) override
    {
        out.Assign(text ? text : "", text ? length : 0);
        // DrawSelf stores this result as the box's validity byte.
        return 0;
    }
    bool StatisticLayoutText(const DragInfoRec&, SString&) override { return false; }
};

SInt32 TextBoxHandleLength(Handle h) { return h ? GetHandleSize(h) : 0; }

// The caller owns the new handle, which holds a copy of the bytes. With a length of 0 nothing is
// copied, so bytes may then be null.
Handle TextBoxNewHandle(const char* bytes, SInt32 length)
{
    Handle h = NewHandle(length);
    AssertMsg_(h != nullptr, "fText and *fText");
    if (length > 0) std::memcpy(*h, bytes, size_t(length));
    return h;
}

// No fill is one reserved colour, tested by equality. The line colour is tested in the same way,
// so a frame can be absent just as a fill can.
bool TextBoxIsNoFill(const RGBColor& c) { return c == gColorOfNoFill; }

}  // namespace

// TextBoxGetTraits must read the same fields in the same order. The font name takes its full 256
// bytes in the stream, however short the name is.
void TextBoxPutTraits(LStream& stream, const TextTraitsRecord& t)
{
    stream << t.size << t.style << t.justification << t.mode << t.color.red << t.color.green << t.color.blue
           << t.fontNumber;
    stream.WriteBlock(t.fontName, 256);
}

void TextBoxGetTraits(LStream& stream, TextTraitsRecord& t)
{
    stream >> t.size >> t.style >> t.justification >> t.mode >> t.color.red >> t.color.green >> t.color.blue >>
        t.fontNumber;
    stream.ReadBlock(t.fontName, 256);
}

// A text box cannot be a drop area itself (the drop protocol and the
// container protocol share a name with different answers), so it owns one
// that forwards.
class ObTextBoxDropArea : public ObForwardingDropArea<ObTextBox> {
public:
    ObTextBoxDropArea(ObTextBox& box, ObDrawView* view) : ObForwardingDropArea(box, view) {}
    void UnhiliteDropArea(DragReference drag) override
    {
        // The box takes its own hilite down, and the flag is cleared here to match.
        fTarget.UnhiliteDropArea(drag);
        mIsHilited = false;
    }
    void DoDragReceive(DragReference drag) override
    {
        LDragAndDrop::DoDragReceive(drag);
        fTarget.DoDragReceive(drag);
    }
};

template <>
IObTextTranslation& ServiceSlot<IObTextTranslation>::Default()
{
    // The translation keeps no state, so one instance can serve all boxes.
    static ObTextIdentityTranslation sIdentity;
    return sIdentity;
}

// ---- construction ------------------------------------------------------------------------------

ObTextBox::ObTextBox(ObDrawView* view) : ObRectangle(view, kObTextType)
{
    // The drop area holds a reference back to this box; ownership through fDropArea makes it end
    // with the box.
    fDropArea = std::make_unique<ObTextBoxDropArea>(*this, view);
    InitTextBox(true);
}

ObTextBox::ObTextBox(ObDrawView* view, Point* corners) : ObRectangle(view, corners)
{
    fDropArea = std::make_unique<ObTextBoxDropArea>(*this, view);
    InitTextBox(true);
    SetText(nullptr, 0);
}

ObTextBox::ObTextBox(SHandleStream& stream, ObDrawView* view) : ObRectangle(stream)
{
    fDropArea = std::make_unique<ObTextBoxDropArea>(*this, view);
    // This must come before the reads below, because it resets the traits and sets fText to null.
    // Passing false keeps the line weight and fill colour already read by ObRectangle.
    InitTextBox(false);
    SetDrawView(view);
    TextBoxGetTraits(stream, fTextTraits);
    Handle text = nullptr;
    stream.ReadHandle(text);
    // PutSelf writes an empty handle for a box without text. It is turned back into null here, the
    // form that the rest of the class uses for no text.
    if (text != nullptr && GetHandleSize(text) == 0) {
        DisposeHandle(text);
        text = nullptr;
    }
    fText = text;
    if (stream.GetVersion() > kTextBoxRotationVersion) {
        SInt32 rotation = 0;
        stream >> rotation;
        // Only the low byte counts, and a value past kRotationRight becomes no rotation. That
        // keeps fRotation a valid index into XMLValue_OX_Rotations.
        const UInt8 low = UInt8(rotation & 0xFF);
        fRotation = low <= UInt8(kRotationRight) ? low : UInt8(kRotationNone);
    }
    if (stream.GetVersion() > kTextBoxResizeVersion) {
        UInt8 resize = 0;
        stream >> resize;
        fSizeToText = resize;
    } else {
        // A new box starts with sizing on, but a stream too old to hold the flag turns it off, so
        // the box keeps its stored size when drawn.
        fSizeToText = 0;
    }
}

ObTextBox::~ObTextBox()
{
    // The editor's closing must not delete the box a second time.
    fDestroying = true;
    StopEditing();
    ClearDependentNodes();
    if (fText) DisposeHandle(fText);
    if (fDisplayText) DisposeHandle(fDisplayText);
}

// For a box under construction only: fText and fDisplayText are set to null without being disposed
// of, so a call on a box with text would lose its handles.
void ObTextBox::InitTextBox(bool withDefaults)
{
    SetValidityByte(kObContentNeeded);
    SetType(kObTextType);
    fText = nullptr;
    fDisplayText = nullptr;
    fWrapping = 1;
    fRotation = kRotationNone;
    fSizeOnNextDraw = 0;
    fSizeToText = 1;
    InitTextTraits();
    SetEditable(true);
    if (withDefaults) {
        GenericPreferences* source = GetPrefsSource();
        const bool borders = PreferencesService::Get().PreferenceOn(source, "LE_BordersOnTextboxes");
        SetLineWeight(borders ? 1 : 0);
        SetFillColor(gColorOfNoFill);
    }
}

TextTraitsRecord ObTextBox::DefaultTextTraits(GenericPreferences* source)
{
    TextTraitsRecord traits{};
    traits.size = 10;
    const char* font = "Helvetica";
    // fontName is a Pascal string: byte 0 holds the length, 9 for this name, and the letters
    // follow from byte 1.
    traits.fontName[0] = UInt8(std::strlen(font));
    std::memcpy(traits.fontName + 1, font, traits.fontName[0]);
    GetFNum(traits.fontName, &traits.fontNumber);
    // The record goes in already filled with 10 point Helvetica, so it is complete even if the
    // service changes nothing in it.
    PreferencesService::Get().TextTraits(source, "LE_TextboxTraits", traits);
    return traits;
}

void ObTextBox::InitTextTraits()
{
    fTextTraits = DefaultTextTraits(GetPrefsSource());
}

// ---- text --------------------------------------------------------------------------------------------

void ObTextBox::SetText(const char* text, SInt32 length)
{
    // The old handle goes before the new bytes are copied, so text must not point into it. The
    // Handle overload makes its own copy first for that reason.
    if (fText) DisposeHandle(fText);
    fText = nullptr;
    // A length of -1 stands for a zero-terminated string. Null text and a length of 0 both leave
    // fText null.
    if (length == -1) length = text ? SInt32(std::strlen(text)) : 0;
    if (text != nullptr && length != 0) fText = TextBoxNewHandle(text, length);
    InvalidateText(nullptr);
}

void ObTextBox::SetText(Handle text)
{
    if (text == nullptr) {
        SetText(nullptr, 0);
        return;
    }
    // Copied first: the handle may be the box's own.
    const SString bytes(*text, GetHandleSize(text));
    SetText(bytes.Data(), bytes.Length());
}

SString ObTextBox::GetText() const
{
    return fText ? SString(*fText, GetHandleSize(fText)) : SString();
}

SString ObTextBox::GetDisplayText() const
{
    return fDisplayText ? SString(*fDisplayText, GetHandleSize(fDisplayText)) : SString();
}

void ObTextBox::DropTranslation()
{
    if (fDisplayText) DisposeHandle(fDisplayText);
    fDisplayText = nullptr;
}

void ObTextBox::TranslateQYMLNow(const char* text, SInt32 length, SString& out)
{
    // Only the box's own bytes are read, however long the caller says they are.
    (void)text;
    const SInt32 available = TextBoxHandleLength(fText);
    // With 20 bytes stored, a request for 50 gets 20, and a negative length gets an empty source.
    const SInt32 n = std::clamp<SInt32>(length, 0, available);
    const SString source = n > 0 ? SString(*fText, n) : SString();
    ObTextTranslationService::Get().Translate(*this, source.Data(), source.Length(),
                                              IObTextTranslation::kComputeNow, out);
}

// Asks for a guess, so that sizing does not have to wait for the real translation. The returned
// state is ignored, and the method itself changes neither fDisplayText nor the validity byte.
SString ObTextBox::MeasuringText()
{
    SString out;
    const SString source = GetText();
    ObTextTranslationService::Get().Translate(*this, source.Data(), source.Length(), IObTextTranslation::kGuess,
                                              out);
    return out;
}

// ---- style ---------------------------------------------------------------------------------------------

void ObTextBox::ChangeRotation(ERotation rotation)
{
    // Without this test, setting the same rotation twice would swap the sides a second time.
    if (rotation == fRotation) return;
    Rect r = GetBounds();
    const SInt16 w = r.right - r.left;
    const SInt16 h = r.bottom - r.top;
    // Width and height trade places while the top left corner stays: a box 200 wide and 50 high
    // becomes 50 wide and 200 high.
    r.right = SInt16(r.left + h);
    r.bottom = SInt16(r.top + w);
    SetBounds(r);
    SetRotation(rotation);
}

SInt16 ObTextBox::MagnifiedTextSize()
{
    // The cast drops the fraction: 9 points at a magnification of 1.5 is 13.5 and gives 13.
    return SInt16(SInt32(float(fTextTraits.size) * PosMagnification()));
}

// For the text attributes the result is 1 when the value is stored, and 2 when compare is set and
// the value passed in differs from this box's. The caller's value is overwritten in both cases, so
// when several boxes are asked in turn, each is compared with the one before it. A null value
// gives 0.
SInt16 ObTextBox::GetAttribute(ObAttribute attribute, void* value, bool compare)
{
    if (value == nullptr) return 0;
    // The caller must supply an SInt16 for these attributes, including rotation and
    // resize-to-text, which the box stores in smaller fields.
    auto wordAnswer = [&](SInt16 mine) -> SInt16 {
        SInt16* p = static_cast<SInt16*>(value);
        const SInt16 answer = (compare && *p != mine) ? 2 : 1;
        *p = mine;
        return answer;
    };
    switch (SInt32(attribute)) {
        case kObAttrFontName: {
            SString* p = static_cast<SString*>(value);
            const SString mine(reinterpret_cast<const char*>(fTextTraits.fontName + 1), fTextTraits.fontName[0]);
            const SInt16 answer = (compare && !(p->Length() == mine.Length() && SString::Compare(p->Data(), mine.Data(), p->Length(), mine.Length()) == 0)) ? 2 : 1;
            p->Assign(mine);
            return answer;
        }
        case kObAttrTextSize: return wordAnswer(fTextTraits.size);
        case kObAttrTextStyle: return wordAnswer(fTextTraits.style);
        case kObAttrJustification: return wordAnswer(fTextTraits.justification);
        case kObAttrTextColor: {
            RGBColor* p = static_cast<RGBColor*>(value);
            const SInt16 answer = (compare && !(*p == fTextTraits.color)) ? 2 : 1;
            *p = fTextTraits.color;
            return answer;
        }
        case kObAttrRotation: return wordAnswer(SInt16(fRotation));
        case kObAttrResizeToText: return wordAnswer(SInt16(fSizeToText));
        default: return ObRectangle::GetAttribute(attribute, value, compare);
    }
}

bool ObTextBox::SetAttribute(ObAttribute attribute, void* value)
{
    if (value == nullptr) return false;
    const SInt32 which = SInt32(attribute);
    // The text attributes are taken to be one unbroken run of numbers; a number outside it goes to
    // ObRectangle.
    if (which < kObAttrFontName || which > kObAttrResizeToText) return ObRectangle::SetAttribute(attribute, value);
    // For a font name or a colour, value does not point to an SInt16, so it is not read as one.
    const SInt16 word = which == kObAttrFontName || which == kObAttrTextColor ? 0 : *static_cast<SInt16*>(value);
    switch (which) {
        case kObAttrFontName: {
            const SString& name = *static_cast<SString*>(value);
            // The length has to fit in one byte, so a name longer than 255 characters is cut.
            const SInt32 n = std::min<SInt32>(name.Length(), 255);
            fTextTraits.fontName[0] = UInt8(n);
            std::memcpy(fTextTraits.fontName + 1, name.Data(), size_t(n));
            GetFNum(fTextTraits.fontName, &fTextTraits.fontNumber);
            break;
        }
        case kObAttrTextSize: fTextTraits.size = word; break;
        case kObAttrTextStyle: fTextTraits.style = word; break;
        case kObAttrJustification: fTextTraits.justification = word; break;
        case kObAttrTextColor: fTextTraits.color = *static_cast<RGBColor*>(value); break;
        case kObAttrRotation:
            ChangeRotation(word >= kRotationNone && word <= kRotationRight ? ERotation(word) : kRotationNone);
            break;
        // A number within the range but without a case of its own ends here, which is how
        // kObAttrResizeToText is handled. A new attribute in the run needs its own case.
        default: fSizeToText = word != 0 ? 1 : 0; break;
    }
    InvalidateText(nullptr);
    return true;
}

// ---- geometry --------------------------------------------------------------------------------------

Rect ObTextBox::GetTextBounds(bool forSizing)
{
    const Rect bounds = GetBounds();
    const bool framed = !TextBoxIsNoFill(GetLineColor());
    const SInt16 inset = framed ? SInt16(LineWidth()) : SInt16(0);
    // A visible fill or frame covers the whole box, so the text does not need measuring. Sizing
    // goes on regardless, because there the text decides the result.
    if (!forSizing && (!TextBoxIsNoFill(GetFillColor()) || (framed && LineWidth() != 0))) return bounds;

    Rect result = bounds;
    if (TextBoxHandleLength(fText) > 0) {
        Rect area = bounds;
        if (forSizing) {
            // The area grows away from the edge that the justification holds still: to the right
            // for 0 and -2, to the left for -1, and by half the extent on each side for 1. The
            // text is then measured without being cut to the present box.
            area.bottom = SInt16(area.top + kTextBoxSizingExtent);
            switch (fTextTraits.justification) {
                case 0:
                case -2: area.right = SInt16(area.left + kTextBoxSizingExtent); break;
                case -1: area.left = SInt16(area.right - kTextBoxSizingExtent); break;
                case 1:
                    area.left = SInt16(area.left - kTextBoxSizingExtent / 2);
                    area.right = SInt16(area.right + kTextBoxSizingExtent / 2);
                    break;
                default: break;
            }
        }
        InsetRect(&area, inset, inset);
        // A side that comes out at zero gets one unit, so that the layout has an area to work in.
        if (area.right - area.left == 0) area.right = SInt16(area.left + 1);
        if (area.bottom - area.top == 0) area.bottom = SInt16(area.top + 1);

        Rect used = area;
        {
            // Measured into a scratch picture that is thrown away.
            Pic scratch("ObTextBox GetBounds");
            StPicOpen open(&scratch, area);
            DrawTextBox(MeasuringText(), area, fTextTraits, fWrapping != 0, used, false, true, false,
                        GetRotation());
        }
        const SInt32 h = used.bottom - used.top;
        // When the box is not being sized, the measured width is held to what the area offers; the
        // height is held to the box's bottom edge a few lines below.
        const SInt32 w = forSizing ? used.right - used.left
                                   : std::min<SInt32>(area.right - area.left, used.right - used.left);
        result.top = bounds.top;
        SInt32 bottom = bounds.top + h + 2 * inset;
        if (!forSizing) bottom = std::min<SInt32>(bottom, bounds.bottom);
        result.bottom = SInt16(bottom);
        // Text 80 wide with an inset of 1 gives 80 + 2 + 12 = 94. The height gets the two insets
        // but no spare room.
        const SInt32 width = w + 2 * inset + kTextBoxFudgeWidth;
        if (fTextTraits.justification == -1) {
            result.right = bounds.right;
            result.left = SInt16(bounds.right - width);
        } else if (fTextTraits.justification == 1) {
            // The centre stays put: a box from 100 to 200 with a new width of 94 runs from 103 to
            // 197.
            const SInt32 c = (bounds.left + bounds.right) / 2;
            result.left = SInt16(c - width / 2);
            result.right = SInt16(c + width / 2);
        } else {
            result.left = bounds.left;
            result.right = SInt16(bounds.left + width);
        }
    }
    // Only crossed edges are corrected here. Equal edges pass through, and SizeToText deals with
    // that case itself.
    if (result.right < result.left) result.right = SInt16(result.left + 100);
    return result;
}

Rect ObTextBox::GetDrawBounds() const
{
    // Measuring hands the box to the translation service, which takes it non-const, hence the
    // cast.
    Rect r = const_cast<ObTextBox*>(this)->GetTextBounds(false);
    r.bottom = SInt16(r.bottom + kTextBoxDrawSlop);
    r.right = SInt16(r.right + kTextBoxDrawSlop);
    return r;
}

void ObTextBox::SizeToText()
{
    // A box with no text placed at a point (an annotation that is still empty)
    // has bounds without width: it gets the same 10 x 10 as the empty box at
    // the origin, at its own corner.
    Rect r = GetTextBounds(true);
    if (r.right <= r.left) {
        r = GetBounds();
        if (r.right <= r.left) r = Rect{r.top, r.left, SInt16(r.top + 10), SInt16(r.left + 10)};
    }
    // fBounds is set directly and not through SetBounds, so a caller that needs a redraw has to
    // ask for one, as DoDragReceive does with Refresh.
    if (!EqualRect(&r, &fBounds)) fBounds = r;
    AssertMsg_(fBounds.right - fBounds.left > 0, "Width(fBounds) > 0");
}

void ObTextBox::SetBoundsFromDragResize(Rect r, bool)
{
    // A size set by hand ends automatic sizing; otherwise the next finished translation would fit
    // the box to its text again.
    fSizeToText = 0;
    SetBounds(r);
}

SInt16 ObTextBox::GetDesiredCursor(Point p, bool)
{
    if (!GetSelect()) return 0;
    const SInt16 index = PointToHandleIndex(p);
    // Index 5 and a negative index, for no handle, both show the text cursor.
    return index >= 0 && index != 5 ? kTextBoxHandleCursor : kTextBoxTextCursor;
}

// ---- drawing --------------------------------------------------------------------------------------

void ObTextBox::DrawSelf(RGBColor* color, SInt16 penSize, SInt16, SInt16)
{
    const float m = PosMagnification();
    const SInt16 frameWidth =
        TextBoxIsNoFill(GetLineColor()) ? SInt16(0) : SInt16(SInt32(float(LineWidth()) * PosMagnification()));
    ObRectangle::DrawSelf(color, penSize, 0, 0);

    // Noted before the state can change, so that the end of the method can tell whether this draw
    // finished a running translation.
    const bool wasTranslating = GetValidityByte() == kObContentComputing;
    const SInt32 length = TextBoxHandleLength(fText);
    if (fText == nullptr || length == 0) {
        // Empty text needs no translation. The old display text is dropped as well, so that
        // earlier contents are not left behind.
        SetValidityByte(kObContentReady);
        DropTranslation();
        return;
    }
    if (GetValidityByte() != kObContentReady) {
        // Dependencies are gathered on the first draw after a change, not again on each redraw
        // while the translation is still computing.
        if (GetValidityByte() == kObContentNeeded) CollectDependentNodes();
        const bool placeholders = fView != nullptr && fView->GetForcePlaceholders();
        SString out;
        const SString source = GetText();
        // Queued work may still be running when this returns. The state is then not ready, the
        // placeholder is drawn, and a later draw asks again.
        const UInt8 state = ObTextTranslationService::Get().Translate(
            *this, source.Data(), source.Length(),
            placeholders ? IObTextTranslation::kPlaceholders : IObTextTranslation::kQueueTasks, out);
        SetValidityByte(state);
        if (state != kObContentReady) {
            StClipRgnState clip;
            if (GetClipping()) clip.ClipToIntersection(fClipRect);
            SString line("Computing text contents...");
            DrawPlaceholder(&line, nullptr);
            return;
        }
        DropTranslation();
        fDisplayText = TextBoxNewHandle(out.Data(), out.Length());
        // Sizing comes before fBounds is copied below, so the text is laid out in the new size
        // during this same draw.
        if (fSizeToText) SizeToText();
    }

    const SString display = GetDisplayText();
    if (!display.IsEmpty()) {
        Rect r = fBounds;
        if (r.right - r.left <= 0) r.right = SInt16(r.left + kTextBoxUnsizedExtent);
        if (r.bottom - r.top <= 0) r.bottom = SInt16(r.top + kTextBoxUnsizedExtent);
        InsetRect(&r, frameWidth, frameWidth);
        Rect used = r;
        std::unique_ptr<Pic> picture(DrawTextBoxPic(display, r, r, fTextTraits, fWrapping != 0, used, 0,
                                                    GetRotation(), nullptr, nullptr));
        // r was copied before this point, so the picture just made is still drawn in the earlier
        // bounds and the new size shows from the next draw.
        if (fSizeOnNextDraw) {
            fSizeOnNextDraw = 0;
            SizeToText();
        }
        Rect where;
        // The layout gets the text traits unmagnified; it is the finished picture that is scaled.
        ScaleRect(r, m, where);
        StClipRgnState clip;
        if (GetClipping()) clip.ClipToIntersection(fClipRect);
        picture->Draw(&where);
    }
    // The container hears of this only on the draw that ends a running translation, since the box
    // may have a new size by then. An ordinary redraw tells it nothing.
    if (wasTranslating && GetValidityByte() != kObContentComputing && GetContainer() != nullptr)
        GetContainer()->MemberChanged(this);
}

// ---- storage -----------------------------------------------------------------------------------------

void ObTextBox::StreamSelfToXML(SXMLElement* element)
{
    ObRectangle::StreamSelfToXML(element);
    element->Add(XMLElem_OX_TextTraits, fTextTraits);
    // Empty text, no rotation and sizing turned off are left out of the element, and the reader
    // takes their absence to mean just that.
    if (TextBoxHandleLength(fText) > 0) element->AddAsElement(XMLElem_OX_Contents, GetText());
    if (fRotation != kRotationNone)
        element->AddAttribute(XMLAttr_OX_Rotation, SString(XMLValue_OX_Rotations[fRotation]));
    if (fSizeToText != 0) element->AddAttribute(XMLAttr_OX_ResizeToText, SString("1"));
}

void ObTextBox::StreamSelfFromXML(SXMLElement* element, const SXMLReadContext& context)
{
    ObRectangle::StreamSelfFromXML(element, context);
    // Seeded with the present traits, so a field that Get leaves alone keeps its value.
    TextTraitsRecord traits = fTextTraits;
    element->Get(XMLElem_OX_TextTraits, traits);
    SetTextTraits(traits);
    SString contents;
    element->GetAsElement(XMLElem_OX_Contents, contents);
    if (fText) DisposeHandle(fText);
    fText = contents.IsEmpty() ? nullptr : TextBoxNewHandle(contents.Data(), contents.Length());
    fRotation = UInt8(element->MatchAttributeValueFromList(XMLAttr_OX_Rotation, kTextBoxRotationNames, 0));
    SString resize;
    element->GetAttributeValue(XMLAttr_OX_ResizeToText, resize);
    // A new box starts with sizing on, so the flag has to be set to 0 explicitly when the
    // attribute is absent.
    fSizeToText = resize.Length() == 1 && resize.Data()[0] == '1' ? 1 : 0;
}

void ObTextBox::PutSelf(SHandleStream* stream, Handle milestones)
{
    if (milestones != nullptr && stream != nullptr)
        SCommonStreamIO::LogMilestone(*stream, milestones, SString("LE Text Box, contents"), GetText());
    // The base class gets no milestones, so it does not log this box a second time. From here on,
    // the order is the one the stream constructor reads: rectangle, traits, text, rotation as four
    // bytes, and the resize byte.
    ObRectangle::PutSelf(stream, nullptr);
    TextBoxPutTraits(*stream, fTextTraits);
    Handle empty = nullptr;
    // A box without text still needs its place in the stream, so an empty handle is written and
    // then disposed of.
    if (fText == nullptr) empty = NewHandle(0);
    stream->WriteHandle(fText ? fText : empty);
    if (empty) DisposeHandle(empty);
    *stream << SInt32(fRotation) << fSizeToText;
}

PicList* ObTextBox::MakePicture(Rect& frame, MultiTaskProcessor* job, bool)
{
    frame = GetDrawBounds();
    auto list = std::make_unique<PicList>(frame, "TextBox makepic list", 'PLst');
    list->SetGrouped(true);
    const RGBColor fill = GetFillColor();
    const RGBColor line = GetLineColor();
    const bool framed = !TextBoxIsNoFill(line);
    const SInt16 penWidth = framed ? SInt16(LineWidth()) : SInt16(0);
    const RGBColor* back = TextBoxIsNoFill(fill) ? nullptr : &fill;
    const RGBColor* border = framed && penWidth != 0 ? &line : nullptr;

    // In a batch job the text is drawn by the job's tasks in place of a
    // placeholder; the placeholder is in the list before the first task can end.
    bool placeholderShown = false;
    if (job != nullptr && TextBoxHandleLength(fText) > 0) {
        auto* placeholder = new Pic("Drawing textbox");
        {
            StPicOpen open(placeholder, frame);
            FrameRect(&frame);
        }
        list->AddPic(placeholder, frame, 0x7FFFFFFF);
        // On true the job has taken over the text, and the list goes back with the placeholder
        // still in it. On false the text is drawn below and takes the placeholder's place.
        if (ObTextTranslationService::Get().DrawForJob(*this, job, frame, list.get(), penWidth, back, border))
            return list.release();
        placeholderShown = true;
    }

    SString translated;
    // The picture has to be complete on return, so the translation is computed now and not queued
    // as in DrawSelf.
    TranslateQYMLNow(nullptr, TextBoxHandleLength(fText), translated);
    if (fSizeToText) {
        SizeToText();
        // frame is also the caller's result, so it has to follow the new bounds before the picture
        // is made from it.
        frame = GetBounds();
    }
    Rect box = frame;
    InsetRect(&box, penWidth, penWidth);
    Rect used = box;
    // Fill and border become part of this picture, while DrawSelf leaves them to
    // ObRectangle::DrawSelf and passes neither.
    Pic* picture = DrawTextBoxPic(translated, frame, box, fTextTraits, fWrapping != 0, used, penWidth,
                                  GetRotation(), &fill, border);
    if (placeholderShown) {
        // The placeholder was the first picture added, so it is number 1 in the list.
        list->Replace(1, picture, false);
        picture->SetListRect(frame);  // sizing to the text may have moved it
    } else
        list->AddPic(picture, frame, 0x7FFFFFFF);
    return list.release();
}

void ObTextBox::CopyAdditionalInformationToScrap()
{
    // The translated text is copied, not the source; a box without display text puts nothing on
    // the clipboard.
    if (fDisplayText != nullptr) GetDisplayText().PutOnClipboard(0, -1, false);
}

// ---- drops -----------------------------------------------------------------------------------------------

bool ObTextBox::ItemIsAcceptable(DragReference drag, UInt32 item)
{
    if (!IsEditable()) return false;
    FlavorFlags flags = 0;
    // One of the two flavours is enough, and the flags are fetched only to learn whether the
    // flavour is present.
    return GetFlavorFlags(drag, item, kObTextFlavor, &flags) == noErr ||
           GetFlavorFlags(drag, item, kObStatNodeFlavor, &flags) == noErr;
}

bool ObTextBox::PointInDropArea(Point globalPoint)
{
    if (fView == nullptr) return false;
    Point p = globalPoint;
    fView->GlobalToPortPoint(p);
    fView->PortToLocalPoint(p);
    const float m = PosMagnification();
    // The zoom is taken out before the hit test: at a magnification of 2 a local 75 gives 37, as
    // the cast drops the half.
    p.h = SInt16(SInt32(float(p.h) / m));
    p.v = SInt16(SInt32(float(p.v) / m));
    return Hit(p);
}

void ObTextBox::HiliteDropArea(DragReference drag)
{
    ShowScaledDragHilite(drag, GetBounds(), PosMagnification());
}

void ObTextBox::UnhiliteDropArea(DragReference drag)
{
    HideDragHilite(drag);
}

void ObTextBox::DoDragReceive(DragReference drag)
{
    InvalidateText(nullptr);
    SString text = GetText();
    bool received = false;
    // Each dropped item goes on a line of its own.
    auto appendLine = [&](const SString& piece) {
        // Dropping B and C on a box with the text A gives A, B and C with a return between each; a
        // text that already ends in a return gets no second one.
        if (text.Length() > 0 && text.Data()[text.Length() - 1] != '\r') text.Append('\r');
        text.Append(piece);
        received = true;
    };
    // Node records name live objects of this process only.
    const bool fromHere = DragIsFromThisApplication(drag);
    DragInfoRec lastStatistic{};
    bool tookStatistic = false;
    UInt16 count = 0;
    CountDragItems(drag, &count);
    for (UInt32 i = 1; i <= count; ++i) {
        ItemReference item = 0;
        if (GetDragItemReferenceNumber(drag, i, &item) != noErr) {
            SysBeep(3);
            break;
        }
        Size size = 0;
        // Plain text is preferred: an item that offers both flavours is taken as text and its node
        // record is not looked at.
        if (GetFlavorDataSize(drag, item, kObTextFlavor, &size) == noErr) {
            std::string data(size_t(std::max<Size>(size, 0)), '\0');
            if (GetFlavorData(drag, item, kObTextFlavor, data.data(), &size, 0) == noErr)
                appendLine(SString(data.data(), SInt32(size)));
            else
                received = true;
            continue;
        }
        // The bytes are copied straight over a DragInfoRec, so the size must match exactly, both
        // as announced here and as delivered below.
        if (GetFlavorDataSize(drag, item, kObStatNodeFlavor, &size) != noErr || size != sizeof(DragInfoRec))
            continue;
        DragInfoRec record{};
        Size got = sizeof record;
        if (GetFlavorData(drag, item, kObStatNodeFlavor, &record, &got, 0) != noErr || got != sizeof record)
            continue;
        // Only a token that names a live statistic node of this process counts.
        SString command;
        if (fromHere && record.fNode != 0 && ObTextTranslationService::Get().StatisticLayoutText(record, command)) {
            appendLine(command);
            lastStatistic = record;
            tookStatistic = true;
        }
    }
    // The workspace the statistics came from lets go of what it lent the drag.
    if (tookStatistic) ObTextTranslationService::Get().StatisticDropEnded(lastStatistic);
    if (!received) return;
    if (fText) DisposeHandle(fText);
    fText = text.IsEmpty() ? nullptr : TextBoxNewHandle(text.Data(), text.Length());
    // The new text must be in place first: the next draw then translates it, and SizeToText
    // measures it for the redraw.
    SetValidityByte(kObContentNeeded);
    SizeToText();
    Refresh();
}

void ObTextBox::SetDrawView(ObDrawView* view)
{
    ObRectangle::SetDrawView(view);
    // The drop area got its view at construction and has to follow when the box is given another
    // one.
    if (fDropArea) fDropArea->Attach(view);
}

// The pointer is borrowed: the box keeps ownership, so it must not be deleted by the caller or
// used after the box is gone.
LDropArea* ObTextBox::GetDropArea() const
{
    return fDropArea.get();
}
