// Page layouts: the "#" tokens of header and footer fields, the band
// pictures and the decoration drawn on every printed page.
#include "Source/Utilities/FPrinting.h"

#include "Platform/QuickDraw/Quickdraw.h"
#include "SClass/FunctionLibraries/SSystemUtilities.h"
#include "SClass/Strings/SString.h"
#include "SClass/Strings/SStringFormat.h"
#include "SClass/Utilities/Pic.h"
#include "SClass/Utilities/SPicGraphics.h"
#include "Source/Preferences/QyntelAppPreferences.h"
#include "Source/Workspace/FWorkspace.h"

#include <algorithm>
#include <cstring>

namespace {

constexpr SInt32 kPrintBandDefault = 30;
// Two rows of three: fields 0 to 2 are the upper row, 3 to 5 the lower, each left, centre, right.
constexpr SInt32 kPrintLayoutFields = 6;

// The text shown for a name: prefix + name unless the name says what it is.
SString PrintLayoutLabel(const SString& inName, const char* inWord, const char* inPrefix)
{
    if (inName.Length() == 0) return inName;
    // The search runs on an upper-case copy, so inWord must be given in capitals. "My layout"
    // stays as it is, while "Panel A" becomes "Layout: Panel A".
    SString upper(inName);
    upper.ToUpper();
    if (upper.Find(inWord) >= 0) return inName;
    SString out(inPrefix);
    out.Append(inName);
    return out;
}

}  // namespace

// Fills in the tokens whose values hold for the whole print job, changing the fields in place.
// #page and #totalPages are left standing, because DrawLayoutText replaces them for each page.
void FPrint::ReplaceLayoutInfoFields(SStringArray& ioFields, FWorkspace* inWorkspace, SString& inLayoutText,
                                     SString& inGroupText)
{
    SString shortUser, longUser, machine, shortDate, longDate, time, file;
    GetUserName(shortUser, true);
    GetUserName(longUser, false);
    GetMachineName(machine);
    GetDateStr(shortDate, kShortDateForm);
    GetDateStr(longDate, kLongDateForm);
    GetTimeStr(time, false);
    SString version("(Qyntel v");
    version.Append(GetAppVersionString());
    version.Append(")");
    // Without a workspace the name stays empty, so #file vanishes from the text.
    if (inWorkspace != nullptr) inWorkspace->GetDescriptor(file);
    // Paired with kTokens by position: a new token needs its value at the same place in this list.
    // The strings are held here so that the c_str pointers stay valid through the loop.
    const std::string values[] = {StdOfSString(shortDate), StdOfSString(longDate),   StdOfSString(time),
                                  StdOfSString(version),   StdOfSString(file),       StdOfSString(inLayoutText),
                                  StdOfSString(inGroupText), StdOfSString(shortUser), StdOfSString(longUser),
                                  StdOfSString(machine)};
    static const char* const kTokens[] = {"#date", "#longdate", "#time",     "#version",     "#file",
                                          "#batchname", "#group", "#userName", "#longUserName", "#machineName"};
    for (SInt32 i = 0; i < ioFields.GetCount(); ++i) {
        SString* field = ioFields[i];
        for (size_t t = 0; t < std::size(kTokens); ++t) field->Replace(kTokens[t], values[t].c_str());
    }
}

// Sets the fields, pictures and text traits but neither the band heights nor the page size, which
// DefaultLayout sets before calling here.
void FPrint::DefaultHeaderFooter(PageLayout& ioLayout, GenericPreferences* inPrefs, FWorkspace* inWorkspace,
                                 SString& inLayoutName, SString& inGroupName)
{
    SString layoutText = PrintLayoutLabel(inLayoutName, "LAYOUT", "Layout: ");
    SString groupText = PrintLayoutLabel(inGroupName, "GROUP", "Group: ");
    GenericPreferences* prefs = PrefObj(inPrefs);
    // Emptied before the preferences are asked, so that without preferences both lists end up
    // empty and no old text is printed.
    ioLayout.footerFields.Clear();
    ioLayout.headerFields.Clear();
    if (prefs != nullptr) {
        prefs->GetFooterFields(ioLayout.footerFields);
        prefs->GetHeaderFields(ioLayout.headerFields);
    }
    ReplaceLayoutInfoFields(ioLayout.footerFields, inWorkspace, layoutText, groupText);
    ReplaceLayoutInfoFields(ioLayout.headerFields, inWorkspace, layoutText, groupText);
    // Cleared ahead of the early return, so a layout without preferences has no pictures.
    ioLayout.footerPict = ioLayout.bodyPict = ioLayout.headerPict = nullptr;
    if (prefs == nullptr) return;
    ioLayout.textTraits = prefs->GetPreferenceSource(PR_HeaderFooterTraits)->PR_HeaderFooterTraits;
    // The getters answer the justification as an SInt8, while the layout keeps an enum. It is set
    // back to 0 before each call so that one band's value cannot carry over to the next.
    SInt8 fill = 0;
    prefs->GetFooterPict(ioLayout.footerPict, ioLayout.footerPosition, fill);
    ioLayout.footerFill = static_cast<PageJustification>(fill);
    fill = 0;
    prefs->GetBodyPict(ioLayout.bodyPict, ioLayout.bodyPosition, fill);
    ioLayout.bodyFill = static_cast<PageJustification>(fill);
    fill = 0;
    prefs->GetHeaderPict(ioLayout.headerPict, ioLayout.headerPosition, fill);
    ioLayout.headerFill = static_cast<PageJustification>(fill);
}

void FPrint::DefaultLayout(PageLayout& outLayout, GenericPreferences* inPrefs, FWorkspace* inWorkspace,
                           SString& inLayoutName, SString& inGroupName)
{
    outLayout.pageWidth = outLayout.pageHeight = 0;
    outLayout.downFirst = false;
    outLayout.headerHeight = outLayout.footerHeight = kPrintBandDefault;
    DefaultHeaderFooter(outLayout, inPrefs, inWorkspace, inLayoutName, inGroupName);
}

// Band heights of 0 make DrawLayoutText return at once, so the field lists need no clearing. The
// text traits are still taken from the preferences.
void FPrint::NoHeadersLayout(PageLayout& outLayout, GenericPreferences* inPrefs)
{
    outLayout.pageWidth = outLayout.pageHeight = 0;
    outLayout.headerHeight = outLayout.footerHeight = 0;
    outLayout.downFirst = false;
    outLayout.bodyPict = outLayout.footerPict = outLayout.headerPict = nullptr;
    if (GenericPreferences* prefs = PrefObj(inPrefs))
        outLayout.textTraits = prefs->GetPreferenceSource(PR_HeaderFooterTraits)->PR_HeaderFooterTraits;
}

// Lays the six fields out in a frame of pageWidth by inBandHeight, records them as a picture and
// draws that into inBand. Positions are therefore in layout units, whatever size inBand has.
void FPrint::DrawLayoutText(SStringArray& inFields, long inBandHeight, Rect& inBand, TextTraitsRecord& inTraits,
                            long inPage, long inTotalPages, bool inIsHeader)
{
    if (inBandHeight <= 0 || pageWidth <= 0) return;
    Pic band("PLPLayout");
    // Rect sides are 16 bits wide, so larger sizes are capped before the cast.
    Rect frame{0, 0, static_cast<SInt16>(std::min<long>(inBandHeight, 32767)),
               static_cast<SInt16>(std::min<SInt32>(pageWidth, 32767))};
    {
        StPicOpen recording(&band, frame);
        // The font is set twice: here for the recorded picture and below for the current port,
        // which GetFontInfo and TextWidth measure with. If the two differed, centred and
        // right-hand fields would be misplaced.
        sPicGraph.TextFont(inTraits.fontNumber);
        sPicGraph.TextSize(inTraits.size);
        sPicGraph.TextFace(inTraits.style);
        ::TextFont(inTraits.fontNumber);
        ::TextSize(inTraits.size);
        ::TextFace(inTraits.style);
        FontInfo info{};
        ::GetFontInfo(&info);
        // The no-fill colour stands for no colour of its own and leaves the foreground colour as
        // it was.
        if (std::memcmp(&inTraits.color, &gColorOfNoFill, sizeof(RGBColor)) != 0)
            sPicGraph.RGBForeColor(&inTraits.color);
        const SInt32 half = static_cast<SInt32>(inBandHeight / 2);
        // Header rows hang from the top: the first at the ascent.
        const SInt32 shift = inIsHeader ? info.ascent + info.descent - half : 0;
        for (SInt32 i = 0; i < kPrintLayoutFields; ++i) {
            // A copy, so that the page tokens remain in the layout for the next page. Missing
            // fields count as empty.
            SString text = i < inFields.GetCount() ? *inFields[i] : SString();
            text.Replace("#page", std::to_string(inPage).c_str());
            text.Replace("#totalPages", std::to_string(inTotalPages).c_str());
            if (text.Length() == 0) continue;
            // At most 255 characters are measured and drawn.
            const short count = static_cast<short>(std::min<SInt32>(text.Length(), 255));
            const SInt32 w = ::TextWidth(text.Data(), 0, count);
            // With a band of 30, ascent 9 and descent 3, header baselines are 15 - 3 - 3 = 9 and
            // 30 - 3 - 3 = 24. Footer baselines are 12 and 27, so the lower row ends at the band's
            // bottom edge.
            const SInt32 base = (i < 3 ? half : static_cast<SInt32>(inBandHeight)) - info.descent + shift;
            const SInt32 column = i % 3;
            // On a page 540 wide a text of width 60 starts at 0, 240 or 480. A text wider than the
            // page gets a negative start in the centre and right columns.
            const SInt32 h = column == 0 ? 0 : column == 1 ? (pageWidth - w) / 2 : pageWidth - w;
            sPicGraph.MoveTo(static_cast<short>(h), static_cast<short>(base));
            sPicGraph.DrawText(text.Data(), 0, count);
        }
    }
    band.Draw(&inBand);
}

void FPrint::DrawLayoutInfo(PageLayout& inLayout, SDimension32 inPageSize, long inPage, long inTotalPages)
{
    const SInt32 W = inPageSize.width;
    const SInt32 H = inPageSize.height;
    const auto clip16 = [](double v) { return static_cast<SInt16>(std::clamp(v, -32768.0, 32767.0)); };
    // The bands are shares of the page height, cut to whole units. With H = 756 and both fractions
    // 0.05, the header ends at 37, the footer starts at 718 and the body lies between them.
    const SInt16 headerBottom = clip16(static_cast<SInt32>(H * headerFraction));
    const SInt16 footerTop = clip16(static_cast<SInt32>((1.0f - footerFraction) * H));
    if (headerFraction > 0) {
        Rect r{0, 0, headerBottom, clip16(W)};
        // The picture goes first so that the text lies on top of it.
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
    // A band with a fraction of 0 takes no room, so the body then reaches that edge of the page.
    Rect body{headerBottom, 0, footerTop, clip16(W)};
    DrawLayoutPict(inLayout.bodyPict, inLayout.bodyFill, inLayout.bodyPosition, body);
}
