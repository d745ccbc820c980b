/*
 * Shows short texts through sPicGraph, either in a text-traits resource or in a font and colour
 * set from code. In the traits-based caption, new text and numbers end up in the Pascal-string
 * SetDescriptor, which replaces the stored text and its CFString together and asks for a redraw.
 * Drawing then works out the colour afresh from the override, the traits and the active and
 * enabled state. The font-based caption keeps its settings in fields, and its drawing erases the
 * background itself.
 */
#include "SClass/PanesAndViews/SCaption.h"

#include "Platform/PowerPlant/LLayout.h"
#include "Platform/PowerPlant/LWindow.h"
#include "Platform/PowerPlant/UTextTraits.h"
#include "SClass/FunctionLibraries/ColorConstants.h"
#include "SClass/Strings/SString.h"
#include "SClass/Utilities/SPicGraphics.h"
#include "SClass/Utilities/StPicTextState.h"

#include <cstring>

void SDrawPaneNow(LPane* inPane)
{
    // A null pane is ignored. When the window is hidden or absent, only the Refresh request is
    // made and no immediate repaint follows.
    if (inPane == nullptr) return;
    inPane->Refresh();
    if (inPane->GetWindow() != nullptr && inPane->GetWindow()->IsVisible()) inPane->UpdatePort();
}

// --- SCaption ---------------------------------------------------------------------------

SCaption::SCaption(LStream* inStream) : LCaption(inStream)
{
    mClassID = class_ID;
    mTextTraitsID = static_cast<ResIDT>(LayoutOf(inStream).GetNumber("traits", 0));
    // While LCaption's constructor runs, virtual calls cannot reach this class's overrides; from
    // this body on they do.
    RebuildWidget();
}

SCaption::SCaption(const SPaneInfo& inPaneInfo, ConstStr255Param inText, ResIDT inTextTraitsID)
    : LCaption(inPaneInfo, inText), mTextTraitsID(inTextTraitsID)
{
    mClassID = class_ID;
    RebuildWidget();
}

SCaption::~SCaption() { CFRelease(mCFText); }

// Calls LPane's version directly, passing over LCaption's, because DrawSelf draws the text and a
// framework label would be a second one.
void SCaption::CreateWidgetSelf() { LPane::CreateWidgetSelf(); }

void SCaption::GetDescriptor(SString& outText) const { outText.Assign(mText.data(), static_cast<SInt32>(mText.size())); }

void SCaption::SetDescriptor(const SString& inText) { SetDescriptor(inText.PStr()); }

void SCaption::SetDescriptor(ConstStr255Param inText)
{
    // Byte 0 of a Pascal string is its length: "abc" arrives as 3, a, b, c, so three bytes from
    // inText + 1 are compared.
    bool same = mText.size() == inText[0] && std::memcmp(mText.data(), inText + 1, inText[0]) == 0;
    // Unchanged text still goes on while no CFString exists, so a first call with the same text
    // creates it.
    if (same && mCFText != nullptr) return;
    CFRelease(mCFText);
    // The Create call gives this object its own reference, held until the next text change or the
    // destructor. A pointer taken from GetCFString must be retained by a caller who needs it
    // longer.
    mCFText = CFStringCreateWithPascalString(nullptr, inText, CFStringGetSystemEncoding());
    // The caption draws itself: the framework caption's label is not there.
    mText.assign(reinterpret_cast<const char*>(inText + 1), inText[0]);
    Refresh();
}

void SCaption::MakeCFText()
{
    if (mCFText != nullptr) return;
    Str255 text;
    LCaption::GetDescriptor(text);
    mCFText = CFStringCreateWithPascalString(nullptr, text, CFStringGetSystemEncoding());
}

void SCaption::SetValue(SInt32 inValue)
{
    SStringSt text;
    text.Assign(inValue);
    SetDescriptor(text);
}

void SCaption::SetValue(unsigned long inValue) { SetValue(static_cast<SInt32>(inValue)); }

void SCaption::SetValue(float inValue)
{
    SStringSt text;
    text.Assign(inValue, 0);
    SetDescriptor(text);
}

void SCaption::SetCaptionColor(const RGBColor& inColor)
{
    mCaptionColor = inColor;
    // A separate flag is needed because black, the field's initial value, is also a valid
    // override.
    mHasCaptionColor = true;
    Refresh();
}

void SCaption::ClearCaptionColor()
{
    mHasCaptionColor = false;
    Refresh();
}

Boolean SCaption::GetCaptionColor(RGBColor& outColor) const
{
    // outColor is left untouched when no override is set, so callers must check the result first.
    if (mHasCaptionColor) outColor = mCaptionColor;
    return mHasCaptionColor;
}

// The override wins outright. Otherwise the traits are loaded on each call, so a changed traits ID
// takes effect at the next draw, and their colour is lightened unless the caption is both active
// and enabled.
RGBColor SCaption::CalcTextColor() const
{
    if (mHasCaptionColor) return mCaptionColor;
    TextTraitsRecord traits;
    UTextTraits::LoadTextTraits(mTextTraitsID, traits);
    if (IsActive() && IsEnabled()) return traits.color;
    return SColorUtilities::Lighten(traits.color);
}

void SCaption::DrawSelf()
{
    // The string is made at the first draw when no text change made it.
    MakeCFText();
    Rect frame;
    CalcLocalFrameRect(frame);
    StPicTextState savedText;
    DrawCaptionText(frame);
}

void SCaption::DrawCaptionText(const Rect& inBox)
{
    SInt16 justification = UTextTraits::SetPortTextTraits(mTextTraitsID);
    // The colour is set after the traits, so that CalcTextColor has the last word over any colour
    // they bring.
    RGBColor color = CalcTextColor();
    sPicGraph.RGBForeColor(&color);
    SStringSt text;
    GetDescriptor(text);
    text.DrawTextQuartz(inBox, -1, justification);
}

// CalcTextColor depends on the enabled state, so the change is painted at once and does not wait
// for the next update.
void SCaption::EnableSelf() { SDrawPaneNow(this); }

void SCaption::DisableSelf() { SDrawPaneNow(this); }

void SCaption::ActivateSelf()
{
    if (IsActive()) Refresh();
}

void SCaption::DeactivateSelf()
{
    if (!IsActive()) Refresh();
}

// --- SVarFontCaption --------------------------------------------------------------------

SVarFontCaption::SVarFontCaption(LStream* inStream) : LCaption(inStream)
{
    mClassID = class_ID;
    mFramed = LayoutOf(inStream).GetNumber("framed", 0) != 0;
    RebuildWidget();
}

SVarFontCaption::SVarFontCaption(const SPaneInfo& inPaneInfo, ConstStr255Param inText) : LCaption(inPaneInfo, inText)
{
    mClassID = class_ID;
    RebuildWidget();
}

void SVarFontCaption::CreateWidgetSelf() { LPane::CreateWidgetSelf(); }

void SVarFontCaption::SetTextTraits(TextTraitsRecord& inTraits, bool inRefresh)
{
    mFontNumber = inTraits.fontNumber;
    mSize = inTraits.size;
    mStyle = inTraits.style;
    mJustification = inTraits.justification;
    mColor = inTraits.color;
    // Passing false lets a caller store the traits without asking for a redraw.
    if (inRefresh) Refresh();
}

void SVarFontCaption::DrawSelf()
{
    StPicTextState savedText;
    sPicGraph.TextMode(srcOr);
    sPicGraph.TextFont(mFontNumber);
    sPicGraph.TextSize(mSize);
    sPicGraph.TextFace(mStyle);
    Rect frame;
    CalcLocalFrameRect(frame);
    sPicGraph.PenNormal();
    // EraseRect fills with the background colour, so this must come before it.
    sPicGraph.RGBBackColor(&kGray1);
    sPicGraph.EraseRect(&frame);
    sPicGraph.RGBForeColor(&mColor);
    // The text is cut to 255 characters, and the length passed matches the cut: 300 stored
    // characters draw as the first 255.
    SStringSt text(mText.substr(0, 255).c_str(), static_cast<SInt32>(std::min<size_t>(mText.size(), 255)));
    text.DrawTextQuartz(frame, -1, mJustification);
    if (mFramed) sPicGraph.FrameRect(&frame);
}
