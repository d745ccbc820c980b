// Print jobs: a session on the stored page format, the page-setup and print
// dialogs, and the three ways of putting pictures on pages.
#include "Source/Data/Utilities/FPrinting.h"

#include "Platform/QuickDraw/QDOffscreen.h"
#include "Platform/Toolbox/MacMemory.h"
#include "SClass/PanesAndViews/SPicturePrintService.h"
#include "SClass/Utilities/Pic.h"
#include "Source/Data/Preferences/QyntelAppPreferences.h"
#include "Source/Data/Tasks/TaskApplicationService.h"

#include <algorithm>
#include <cmath>

FPrinting* gPrinting = nullptr;

namespace {

constexpr SInt32 kPrintedPagesUsageCounter = 68;
constexpr double kPrintMinScale = 0.01;  // what the format accepts, 1 % to 10000 %
constexpr double kPrintMaxScale = 100.0;

// A printer page side of 0 or less would divide by zero below.
SDimension32 PrintUsablePage(SDimension32 inPage)
{
    // The sides are mended separately: 0 x 700 becomes 10 x 700. The 0 x 0 that GetCurrentPageSize
    // answers on failure becomes 10 x 10.
    if (inPage.width <= 0) inPage.width = 10;
    if (inPage.height <= 0) inPage.height = 10;
    return inPage;
}

// Pins a value outside the 16-bit range to its limit instead of letting it wrap, and cuts
// fractions toward zero.
SInt16 PrintClip16(double inValue) { return static_cast<SInt16>(std::clamp(inValue, -32768.0, 32767.0)); }

// The rectangle (0, 0, h, w) placed in the page by position code.
Rect PrintPlaceInPage(SInt32 inWidth, SInt32 inHeight, SDimension32 inPage, long inPosition)
{
    // Codes run row by row from 0 at the top left to 8 at the bottom right; any other code means
    // the centre. Code 5 is column 2, row 1: a picture of 100 x 50 on a page of 500 x 700 goes to
    // h = 400, v = 325.
    if (inPosition < 0 || inPosition > 8) inPosition = 4;
    const SInt32 column = static_cast<SInt32>(inPosition % 3);
    const SInt32 row = static_cast<SInt32>(inPosition / 3);
    const SInt32 dh = column == 0 ? 0 : column == 1 ? (inPage.width - inWidth) / 2 : inPage.width - inWidth;
    const SInt32 dv = row == 0 ? 0 : row == 1 ? (inPage.height - inHeight) / 2 : inPage.height - inHeight;
    return Rect{PrintClip16(dv), PrintClip16(dh), PrintClip16(double(dv) + inHeight), PrintClip16(double(dh) + inWidth)};
}

// The current port becomes the page's for the scope.
class StPrintPagePort {
public:
    explicit StPrintPagePort(GrafPtr inPort)
    {
        // The old port and device must be read before the switch; the destructor restores them
        // however the scope is left.
        GetGWorld(&fSavedPort, &fSavedDevice);
        SetGWorld(inPort, nullptr);
    }
    ~StPrintPagePort() { SetGWorld(fSavedPort, fSavedDevice); }
    // A copy would restore the saved port a second time, perhaps after another one had been
    // chosen.
    StPrintPagePort(const StPrintPagePort&) = delete;
    StPrintPagePort& operator=(const StPrintPagePort&) = delete;

private:
    CGrafPtr fSavedPort;
    GDHandle fSavedDevice;
};

}  // namespace

// ---- the job ----------------------------------------------------------------------------

FPrint::FPrint(GenericPreferences* inPrefs, long* outError) : preferences(inPrefs)
{
    PMPrintSession newSession = nullptr;
    const OSStatus err = PMCreateSession(&newSession);
    if (outError != nullptr) *outError = err;
    // Leaves before session is assigned. The other methods test for a null session and refuse to
    // work, so a caller may also detect the failure through HasSession.
    if (err != noErr) return;
    session = newSession;
    PMCreatePrintSettings(&printSettings);
    PMSessionDefaultPrintSettings(session, printSettings);
    GenericPreferences* prefs = PrefObj(inPrefs);
    // The preference holds the page format in flattened form. If it is missing, cannot be
    // unflattened or is refused by the session, the session's default format takes its place.
    Handle flat = prefs != nullptr ? prefs->GetPreferenceSource(PR_PageFormat)->PR_PageFormat.Get() : nullptr;
    bool ready = false;
    if (flat != nullptr && PMUnflattenPageFormat(flat, &pageFormat) == noErr && pageFormat != nullptr)
        ready = PMSessionValidatePageFormat(session, pageFormat, nullptr) == noErr;
    if (!ready) {
        // A format that was unflattened but then refused is still owned here and must be released
        // before the pointer is reused.
        if (pageFormat != nullptr) PMRelease(pageFormat);
        pageFormat = nullptr;
        PMCreatePageFormat(&pageFormat);
        PMSessionDefaultPageFormat(session, pageFormat);
    }
}

FPrint::~FPrint()
{
    // The null tests cover a job whose session could not be created.
    if (pageFormat != nullptr) PMRelease(pageFormat);
    if (printSettings != nullptr) PMRelease(printSettings);
    if (session != nullptr) PMRelease(session);
}

bool FPrint::PageSetupDialog()
{
    if (session == nullptr) return false;
    Boolean accepted = false;
    if (PMSessionPageSetupDialog(session, pageFormat, &accepted) != noErr) return false;
    return accepted;
}

// Presets the dialog with the caller's orientation and scale, the scale in percent. Both are read
// back even when the user cancels, so only the return value tells whether the choice was accepted.
bool FPrint::PageSetupDialog(bool& ioPortrait, float& ioScale)
{
    if (session == nullptr) return false;
    SetPageFormatIndividual(ioPortrait ? kPMPortrait : kPMLandscape, ioScale);
    Boolean accepted = false;
    if (PMSessionPageSetupDialog(session, pageFormat, &accepted) != noErr) return false;
    UInt16 orientation = kPMPortrait;
    double scale = 100.0;
    if (GetPageFormatIndividual(orientation, scale) == noErr) {
        // Both upright orientations count as portrait.
        ioPortrait = orientation == kPMPortrait || orientation == kPMReversePortrait;
        ioScale = static_cast<float>(scale);
    }
    return accepted;
}

OSStatus FPrint::SetPageFormatIndividual(UInt16 inOrientation, double inScale)
{
    if (session == nullptr) return kPMInvalidParameter;
    OSStatus err = PMSetOrientation(pageFormat, inOrientation, false);
    if (err == noErr) err = PMSetScale(pageFormat, inScale);
    // Validation comes last because the page and paper rectangles are worked out anew from the
    // orientation and scale set above. A failure in an earlier step skips it and is returned.
    if (err == noErr) err = PMSessionValidatePageFormat(session, pageFormat, nullptr);
    return err;
}

OSStatus FPrint::GetPageFormatIndividual(UInt16& outOrientation, double& outScale)
{
    if (session == nullptr) return kPMInvalidParameter;
    OSStatus err = PMGetOrientation(pageFormat, &outOrientation);
    if (err == noErr) err = PMGetScale(pageFormat, &outScale);
    return err;
}

// The adjusted rectangle allows for orientation and scale: at 50 % a page measures about twice as
// many units as at 100 %. The size must therefore be read again after a change of format. 0 x 0
// stands for failure.
SDimension32 FPrint::GetCurrentPageSize()
{
    PMRect r{};
    if (session == nullptr || PMGetAdjustedPageRect(pageFormat, &r) != noErr) return SDimension32{0, 0};
    return SDimension32{static_cast<SInt32>(r.right - r.left), static_cast<SInt32>(r.bottom - r.top)};
}

SDimension32 FPrint::GetCurrentPaperSize()
{
    PMRect r{};
    if (session == nullptr || PMGetAdjustedPaperRect(pageFormat, &r) != noErr) return SDimension32{0, 0};
    return SDimension32{static_cast<SInt32>(r.right - r.left), static_cast<SInt32>(r.bottom - r.top)};
}

// If the present format cannot be read there is nothing to go back to, so fJob becomes null: the
// format is left alone here and in the destructor.
StPageFormatChanger::StPageFormatChanger(FPrint* inJob, UInt16 inOrientation, double inScale) : fJob(inJob)
{
    if (fJob->GetPageFormatIndividual(fOrientation, fScale) != noErr) fJob = nullptr;
    else fJob->SetPageFormatIndividual(inOrientation, inScale);
}

StPageFormatChanger::~StPageFormatChanger()
{
    // Restores what was read at the start, and so also undoes what ChooseOrientation and
    // ApplyScale did to the format within the scope.
    if (fJob != nullptr) fJob->SetPageFormatIndividual(fOrientation, fScale);
}

// ---- the steps every print mode shares --------------------------------------------------

float FPrint::BodyFraction(const PageLayout& inLayout, SDimension32 inPage)
{
    inPage = PrintUsablePage(inPage);
    // These four members are the page's state for DrawLayoutInfo and DrawLayoutText, so this
    // method has to run again whenever the page size changes.
    pageWidth = inPage.width;
    pageHeight = inPage.height;
    headerFraction = static_cast<float>(inLayout.headerHeight) / static_cast<float>(pageHeight);
    footerFraction = static_cast<float>(inLayout.footerHeight) / static_cast<float>(pageHeight);
    const float sum = headerFraction + footerFraction;
    // Bands of 60 and 40 on a page of 800 take 0.125 and leave the body 0.875. Bands that take
    // more than 0.4 together still leave it 0.6, so the divisions by this fraction stay bounded.
    float f = sum > 0.4f ? 0.6f : 1.0f - sum;
    if (sum < 0) f = 1.0f;
    return f;
}

SDimension32 FPrint::ChooseOrientation(const PageLayout& inLayout, double inContentWidth, double inContentHeight,
                                       SDimension32 inPage, float& ioFraction)
{
    inPage = PrintUsablePage(inPage);
    const bool tall = inContentHeight >= inContentWidth;
    const bool wide = ioFraction * static_cast<float>(inPage.width) / static_cast<float>(inPage.height) >= 1.0f;
    // Turns the page only if content and body differ in shape. Content of 600 x 400 on a page of
    // 540 x 720 without bands: tall is false, and 540 / 720 = 0.75 makes wide false too. Equal
    // answers mean a mismatch, so the page is turned.
    if (tall != wide) return inPage;
    UInt16 orientation = kPMPortrait;
    double scale = 100.0;
    GetPageFormatIndividual(orientation, scale);
    // Turning keeps a reversed orientation reversed; an unknown one becomes landscape.
    switch (orientation) {
    case kPMPortrait: orientation = kPMLandscape; break;
    case kPMLandscape: orientation = kPMPortrait; break;
    case kPMReversePortrait: orientation = kPMReverseLandscape; break;
    case kPMReverseLandscape: orientation = kPMReversePortrait; break;
    default: orientation = kPMLandscape; break;
    }
    PMSetOrientation(pageFormat, orientation, false);
    PMSessionValidatePageFormat(session, pageFormat, nullptr);
    const SDimension32 turned = PrintUsablePage(GetCurrentPageSize());
    // The bands keep their height while the page gets another one, so their shares change: 72 is
    // 0.1 of 720 but 0.133 of 540.
    ioFraction = BodyFraction(inLayout, turned);
    return turned;
}

// Takes a factor, where 1.0 is full size, and answers the page measured at that scale. Content can
// then be drawn in its own units: at 0.5 the page holds about twice as many of them.
SDimension32 FPrint::ApplyScale(double inScale)
{
    // This test has to precede the clamp, which would let a NaN through.
    if (!std::isfinite(inScale)) inScale = 1.0;
    inScale = std::clamp(inScale, kPrintMinScale, kPrintMaxScale);
    PMSetScale(pageFormat, inScale * 100.0);
    PMSessionValidatePageFormat(session, pageFormat, nullptr);
    return PrintUsablePage(GetCurrentPageSize());
}

// Writes outFirst and outLast only when the user accepts. The last page is not limited to the
// number of pages on offer; callers do that themselves.
bool FPrint::RunPrintDialog(UInt32 inLastPage, UInt32& outFirst, UInt32& outLast)
{
    PMSetLastPage(printSettings, std::max<UInt32>(1, inLastPage), false);
    Boolean accepted = false;
    if (PMSessionPrintDialog(session, printSettings, pageFormat, &accepted) != noErr || !accepted) return false;
    // Set beforehand, so the full range stands if either getter fails.
    outFirst = 1;
    outLast = inLastPage;
    PMGetFirstPage(printSettings, &outFirst);
    PMGetLastPage(printSettings, &outLast);
    outFirst = std::max<UInt32>(1, outFirst);
    return true;
}

void FPrint::CountPrintedPage()
{
    TaskApplicationService::Get().IncrementStatistic("Pages printed", 1);
    TaskApplicationService::Get().AddUsage(kPrintedPagesUsageCounter, 1);
}

// ---- one picture per page ---------------------------------------------------------------

bool FPrint::PrintPicPage(PicItem* inPicture, long inPosition, PageLayout& ioLayout, bool inAllowEnlarge,
                          long inPage, long inTotalPages)
{
    // Measures from upright paper at 100 %, whatever the format was. Because the old format
    // returns at the end, pages printed in a row choose their orientation and scale independently.
    StPageFormatChanger portrait(this, kPMPortrait, 100.0);
    SDimension32 page = PrintUsablePage(GetCurrentPageSize());
    float f = BodyFraction(ioLayout, page);
    const PicGraphicSize graphic = inPicture->GraphicSize();
    // A picture smaller than the layout's page is scaled as if it filled that page, so it keeps
    // its relative size. A layout page of 0 leaves the picture's own size.
    const double contentW = std::max<SInt32>(graphic.width, ioLayout.pageWidth);
    const double contentH = std::max<SInt32>(graphic.height, ioLayout.pageHeight);
    page = ChooseOrientation(ioLayout, contentW, contentH, page, f);
    // Dividing the height by f makes room for the bands. Content of 1079 x 1439 on 540 x 720
    // without bands gives 540 / 1080 = 720 / 1440 = 0.5. The added 1 keeps the content just inside
    // the page.
    double s = std::min(page.width / (contentW + 1.0), page.height / (std::floor(contentH / f) + 1.0));
    if (!inAllowEnlarge) s = std::min(s, 1.0);
    const SDimension32 scaled = ApplyScale(s);
    if (PMSessionBeginPage(session, pageFormat, nullptr) != noErr) return false;
    GrafPtr port = nullptr;
    // The port can be asked for only while the page is open. If there is none, the page stays
    // blank but is still ended, so the session remains in step.
    if (PMSessionGetGraphicsContext(session, &port) == noErr && port != nullptr) {
        StPrintPagePort onPage(port);
        // The decoration is drawn first, leaving the picture on top where the two overlap.
        DrawLayoutInfo(ioLayout, scaled, inPage, inTotalPages);
        Rect where = PrintPlaceInPage(graphic.width, graphic.height, scaled, inPosition);
        inPicture->Draw(&where);
    }
    PMSessionEndPage(session);
    CountPrintedPage();
    return true;
}

// Asks through the print dialog before printing, while PrintPicOnOnePage prints without asking.
bool FPrint::PrintOnePage(PicItem* inPicture, long inPosition, PageLayout& ioLayout, bool inAllowEnlarge)
{
    if (session == nullptr || inPicture == nullptr) return false;
    UInt32 first = 1, last = 1;
    if (!RunPrintDialog(1, first, last)) return false;
    return PrintPicOnOnePage(inPicture, inPosition, ioLayout, inAllowEnlarge, 1, 1);
}

bool FPrint::PrintPicOnOnePage(PicItem* inPicture, long inPosition, PageLayout& ioLayout, bool inAllowEnlarge,
                               long inPage, long inTotalPages)
{
    if (session == nullptr || inPicture == nullptr) return false;
    if (PMSessionBeginDocument(session, printSettings, pageFormat) != noErr) return false;
    const bool printed = PrintPicPage(inPicture, inPosition, ioLayout, inAllowEnlarge, inPage, inTotalPages);
    // A document once begun is ended even if its page failed; success needs both.
    const bool ended = PMSessionEndDocument(session) == noErr;
    return printed && ended;
}

bool FPrint::PrintMultiplePages(PicList* inList, long inPosition, PageLayout& ioLayout, bool inAllowEnlarge)
{
    if (session == nullptr || inList == nullptr) return false;
    const SInt32 count = static_cast<SInt32>(inList->GetCount());
    if (count <= 0) return false;
    // The dialog and the document start from upright paper at 100 %. PrintPicPage departs from
    // that for its own page and comes back to it.
    StPageFormatChanger portrait(this, kPMPortrait, 100.0);
    UInt32 first = 1, last = 1;
    if (!RunPrintDialog(static_cast<UInt32>(count), first, last)) return false;
    last = std::min<UInt32>(last, static_cast<UInt32>(count));
    // One document for the whole range: a file destination would otherwise
    // keep only the last page.
    if (PMSessionBeginDocument(session, printSettings, pageFormat) != noErr) return false;
    bool ok = true;
    // Pages keep their number in the list: printing 3 to 4 of 10 shows page 3 of 10, not 1 of 2. A
    // null item is skipped without a blank page, and the first failed page ends the loop.
    for (UInt32 i = first; i <= last && ok; ++i)
        if (PicItem* item = inList->GetItem(static_cast<SInt32>(i)))
            ok = PrintPicPage(item, inPosition, ioLayout, inAllowEnlarge, static_cast<long>(i), count);
    const bool ended = PMSessionEndDocument(session) == noErr;
    return ok && ended;
}

// ---- one picture over many pages --------------------------------------------------------

bool FPrint::PrintContinuous(PicItem* inPicture, PageLayout& ioLayout, float inMinimumFraction, Rect* inExtent)
{
    if (session == nullptr || inPicture == nullptr) return false;
    StPageFormatChanger portrait(this, kPMPortrait, 100.0);
    Rect bounds = inExtent != nullptr ? *inExtent : inPicture->BoundingRect(false);
    // Right and bottom serve as the size, so the extent is taken to begin at (0, 0). The minimum
    // of 1 keeps an empty picture at one page.
    const SInt32 width = std::max<SInt32>(1, bounds.right);
    const SInt32 height = std::max<SInt32>(1, bounds.bottom);
    // A layout page of no size steps by the whole picture.
    const SInt32 stepW = ioLayout.pageWidth > 0 ? ioLayout.pageWidth : width;
    const SInt32 stepH = ioLayout.pageHeight > 0 ? ioLayout.pageHeight : height;
    auto pagesAlong = [inMinimumFraction](SInt32 inSide, SInt32 inStep) {
        SInt32 n = (inSide - 1) / inStep + 1;
        // A last page too thinly filled is dropped. A side of 1050 with steps of 500 needs 3
        // pages, the third filled to 50 / 500 = 0.1; with a minimum fraction of 0.25 only 2
        // remain.
        if (n > 1 && static_cast<float>(inSide - (n - 1) * inStep) / static_cast<float>(inStep) < inMinimumFraction)
            --n;
        return std::max<SInt32>(1, n);
    };
    const SInt32 across = pagesAlong(width, stepW);
    const SInt32 down = pagesAlong(height, stepH);
    const SInt32 total = across * down;
    UInt32 first = 1, last = 1;
    if (!RunPrintDialog(static_cast<UInt32>(total), first, last)) return false;

    SDimension32 page = PrintUsablePage(GetCurrentPageSize());
    float f = BodyFraction(ioLayout, page);
    page = ChooseOrientation(ioLayout, stepW, stepH, page, f);
    // Scales so that one layout step, not the whole picture, fits the body.
    const double s = std::min(page.width / (stepW + 1.0), page.height / (std::floor(stepH / f) + 1.0));
    const SDimension32 scaled = ApplyScale(s);
    const SInt32 bodyH = std::max<SInt32>(1, static_cast<SInt32>(f * scaled.height));
    // The limit is applied while the number is unsigned, because a last page above 0x7FFFFFFF
    // would turn negative in the cast and nothing would be printed.
    const SInt32 n = std::min<SInt32>(static_cast<SInt32>(std::min<UInt32>(last, 0x7FFFFFFF)), total);
    // The picture advances by the scaled page, which can be larger than a layout step, so the turn
    // to the next row or column is counted in scaled pages: 1000 on a page of 600 gives 999 / 600
    // + 1 = 2.
    const SInt32 wrapAcross = (width - 1) / scaled.width + 1;
    const SInt32 wrapDown = (height - 1) / bodyH + 1;

    if (PMSessionBeginDocument(session, printSettings, pageFormat) != noErr) return false;
    const SInt32 headerTop = static_cast<SInt32>(scaled.height * headerFraction);
    // The body between the bands, the same on all pages; it keeps the shifted picture off the
    // header and footer.
    Rect clip{PrintClip16(headerTop), 0, PrintClip16(double(headerTop) + bodyH), PrintClip16(scaled.width)};
    SInt32 column = 0, row = 0;
    for (SInt32 i = 1; i <= n; ++i) {
        // Pages before the first are not printed, but column and row still move on below, so page
        // i shows the same part of the picture whatever range was chosen.
        if (i >= static_cast<SInt32>(first)) {
            if (PMSessionBeginPage(session, pageFormat, nullptr) != noErr) break;
            GrafPtr port = nullptr;
            if (PMSessionGetGraphicsContext(session, &port) == noErr && port != nullptr) {
                StPrintPagePort onPage(port);
                DrawLayoutInfo(ioLayout, scaled, i, n);
                const double dh = -double(column) * scaled.width;
                const double dv = -std::trunc(double(row) * bodyH - scaled.height * double(headerFraction));
                Rect where{PrintClip16(dv), PrintClip16(dh), PrintClip16(dv + height), PrintClip16(dh + width)};
                inPicture->DrawClipped(where, clip);
            }
            PMSessionEndPage(session);
            CountPrintedPage();
        }
        // Across first with 2 columns visits (0, 0), (1, 0), (0, 1); down first fills a column
        // before it moves right.
        if (!ioLayout.downFirst) {
            if (column + 1 < wrapAcross) ++column;
            else {
                column = 0;
                ++row;
            }
        } else {
            if (row + 1 < wrapDown) ++row;
            else {
                row = 0;
                ++column;
            }
        }
    }
    // Also reached when a page could not be begun, so the open document is closed.
    return PMSessionEndDocument(session) == noErr;
}

// ---- picture panes ----------------------------------------------------------------------

namespace {

// A picture pane's Print: alone on a page without bands, centred, enlarged
// to fit, on the application's page format.
class FPrintPicturePane : public IPicturePrintService {
public:
    bool PrintOnOnePage(PicItem& inPicture) override
    {
        long error = noErr;
        FPrint job(nullptr, &error);
        // Both tests are made before the layout is built, as nothing can be printed without a
        // session.
        if (error != noErr || !job.HasSession()) return false;
        PageLayout layout;
        FPrint::NoHeadersLayout(layout, nullptr);
        // Position 4 is the centre, and true lets a small picture grow to the page.
        return job.PrintOnePage(&inPicture, 4, layout, true);
    }
};

}  // namespace

void InstallPicturePrinting()
{
    // Static because the service is given its address and may use it after this function returns.
    static FPrintPicturePane sPrinting;
    PicturePrintService::Install(&sPrinting);
}
