// The decoration drawn on every printed page: the header and footer bands'
// pictures and fields, and the layout without bands.
#include "Source/Data/Utilities/FPrinting.h"

#include "Platform/QuickDraw/Quickdraw.h"
#include "SClass/Strings/SString.h"
#include "SClass/Utilities/Pic.h"
#include "SClass/Utilities/SPicGraphics.h"
#include "Source/Data/Preferences/QyntelAppPreferences.h"

#include <algorithm>
#include <cstring>
#include <string>

namespace {

// Two rows of left, centre and right: fields 0 to 2 form the upper row, 3 to 5 the lower.
constexpr SInt32 kPrintLayoutFields = 6;

}  // namespace

// Zero band heights make BodyFraction answer 1 and DrawLayoutInfo skip both bands. The zero page
// size lets PrintPicPage measure the picture alone. Without preferences the text traits stay as
// they were.
void FPrint::NoHeadersLayout(PageLayout& outLayout, GenericPreferences* inPrefs)
{
    outLayout.pageWidth = outLayout.pageHeight = 0;
    outLayout.headerHeight = outLayout.footerHeight = 0;
    outLayout.downFirst = false;
    outLayout.bodyPict = outLayout.footerPict = outLayout.headerPict = nullptr;
    if (GenericPreferences* prefs = PrefObj(inPrefs))
        outLayout.textTraits = prefs->GetPreferenceSource(PR_HeaderFooterTraits)->PR_HeaderFooterTraits;
}

void FPrint::DrawLayoutText(SStringArray& inFields, long inBandHeight, Rect& inBand, TextTraitsRecord& inTraits,
                            long inPage, long inTotalPages, bool inIsHeader)
{
    // pageWidth is the member that BodyFraction sets, so that method has to run before any band
    // text is drawn.
    if (inBandHeight <= 0 || pageWidth <= 0) return;
    Pic band("PLPLayout");
    // The fields are laid out in a picture as wide as the page and as high as the band in layout
    // units, then drawn into inBand at the end. Rect holds 16-bit sides, hence the limit.
    Rect frame{0, 0, static_cast<SInt16>(std::min<long>(inBandHeight, 32767)),
               static_cast<SInt16>(std::min<SInt32>(pageWidth, 32767))};
    {
        StPicOpen recording(&band, frame);
        sPicGraph.TextFont(inTraits.fontNumber);
        sPicGraph.TextSize(inTraits.size);
        sPicGraph.TextFace(inTraits.style);
        ::TextFont(inTraits.fontNumber);
        ::TextSize(inTraits.size);
        ::TextFace(inTraits.style);
        FontInfo info{};
        ::GetFontInfo(&info);
        if (std::memcmp(&inTraits.color, &gColorOfNoFill, sizeof(RGBColor)) != 0)
            sPicGraph.RGBForeColor(&inTraits.color);
        const SInt32 half = static_cast<SInt32>(inBandHeight / 2);
        // Header rows hang from the top: the first at the ascent.
        const SInt32 shift = inIsHeader ? info.ascent + info.descent - half : 0;
        for (SInt32 i = 0; i < kPrintLayoutFields; ++i) {
            // Works on a copy, so the #page and #totalPages marks survive in the layout for the
            // next page. A list with fewer than six fields counts as ending in empty ones.
            SString text = i < inFields.GetCount() ? *inFields[i] : SString();
            text.Replace("#page", std::to_string(inPage).c_str());
            text.Replace("#totalPages", std::to_string(inTotalPages).c_str());
            if (text.Length() == 0) continue;
            // Measuring and drawing share this limit of 255 bytes, so a cut text is still aligned
            // by what is visible.
            const short count = static_cast<short>(std::min<SInt32>(text.Length(), 255));
            const SInt32 w = ::TextWidth(text.Data(), 0, count);
            // With a band of 40, ascent 9 and descent 3, the footer baselines are 17 and 37. A
            // header shifts by 12 - 20 = -8, giving 9 and 29.
            const SInt32 base = (i < 3 ? half : static_cast<SInt32>(inBandHeight)) - info.descent + shift;
            const SInt32 column = i % 3;
            // On a page 540 wide, a text of 100 starts at 0, 220 or 440.
            const SInt32 h = column == 0 ? 0 : column == 1 ? (pageWidth - w) / 2 : pageWidth - w;
            sPicGraph.MoveTo(static_cast<short>(h), static_cast<short>(base));
            sPicGraph.DrawText(text.Data(), 0, count);
        }
    }
    band.Draw(&inBand);
}

// Takes the band shares from headerFraction and footerFraction, which BodyFraction must have set
// for this page.
void FPrint::DrawLayoutInfo(PageLayout& inLayout, SDimension32 inPageSize, long inPage, long inTotalPages)
{
    const SInt32 W = inPageSize.width;
    const SInt32 H = inPageSize.height;
    const auto clip16 = [](double v) { return static_cast<SInt16>(std::clamp(v, -32768.0, 32767.0)); };
    const SInt16 headerBottom = clip16(static_cast<SInt32>(H * headerFraction));
    // With H = 800, a header share of 0.125 and a footer share of 0.25, the header ends at 100 and
    // the footer starts at 600.
    const SInt16 footerTop = clip16(static_cast<SInt32>((1.0f - footerFraction) * H));
    if (headerFraction > 0) {
        Rect r{0, 0, headerBottom, clip16(W)};
        DrawLayoutPict(inLayout.headerPict, inLayout.headerFill, inLayout.headerPosition, r);
        DrawLayoutText(inLayout.headerFields, inLayout.headerHeight, r, inLayout.textTraits, inPage, inTotalPages,
                       true);
    }
    if (footerFraction > 0) {
        Rect r{footerTop, 0, clip16(H), clip16(W)};
        DrawLayoutPict(inLayout.footerPict, inLayout.footerFill, inLayout.footerPosition, r);
        DrawLayoutText(inLayout.footerFields, inLayout.footerHeight, r, inLayout.textTraits, inPage, inTotalPages,
                       false);
    }
    // The body takes what lies between the bands; with both shares 0 it is the whole page.
    Rect body{headerBottom, 0, footerTop, clip16(W)};
    DrawLayoutPict(inLayout.bodyPict, inLayout.bodyFill, inLayout.bodyPosition, body);
}
