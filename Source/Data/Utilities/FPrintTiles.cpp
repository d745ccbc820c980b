// Printing a list of pictures: several to a page in a grid of equal cells,
// or each picture continued over as many pages as it covers.
#include "Source/Data/Utilities/FPrinting.h"

#include "Platform/QuickDraw/QDOffscreen.h"
#include "SClass/Utilities/Pic.h"

#include <algorithm>
#include <cmath>

namespace {

// A printer page side of 0 or less would divide by zero below.
SDimension32 TilePrintUsablePage(SDimension32 inPage)
{
    if (inPage.width <= 0) inPage.width = 10;
    if (inPage.height <= 0) inPage.height = 10;
    return inPage;
}

// Converting a double outside the SInt16 range is undefined, so the value is clamped first:
// 40000.0 gives 32767. Fractions are cut towards zero.
SInt16 TilePrintClip16(double inValue) { return static_cast<SInt16>(std::clamp(inValue, -32768.0, 32767.0)); }

// The current port becomes the page's for the scope.
class StTilePrintPort {
public:
    explicit StTilePrintPort(GrafPtr inPort)
    {
        // The old port and device are read before the switch, and the destructor puts them back
        // however the scope is left.
        GetGWorld(&fSavedPort, &fSavedDevice);
        SetGWorld(inPort, nullptr);
    }
    ~StTilePrintPort() { SetGWorld(fSavedPort, fSavedDevice); }
    // Not copyable, since a copy's destructor would restore the saved port a second time, at the
    // wrong moment.
    StTilePrintPort(const StTilePrintPort&) = delete;
    StTilePrintPort& operator=(const StTilePrintPort&) = delete;

private:
    CGrafPtr fSavedPort;
    GDHandle fSavedDevice;
};

// Where an item draws at its own scale when its coordinates are moved by
// (inH, inV): a list maps its frame, a picture its bounds. Cells and page
// counts are measured from (0, 0), so an item set off from the origin
// keeps that offset instead of being stretched over it.
Rect TilePrintPlace(PicItem* inItem, double inH, double inV)
{
    // The item must not be null; both callers test it first. Anything that is not a PicList falls
    // back to its bounding rectangle.
    const auto* list = dynamic_cast<PicList*>(inItem);
    const Rect source = list != nullptr ? const_cast<PicList*>(list)->TileSize() : inItem->BoundingRect(false);
    // A frame with top 5 and left 10, moved by inV 100 and inH 200, starts at top 105 and left
    // 210. Each edge is clamped by itself, so an item moved far out of range collapses to an empty
    // rectangle instead of wrapping round.
    return Rect{TilePrintClip16(inV + source.top), TilePrintClip16(inH + source.left),
                TilePrintClip16(inV + source.bottom), TilePrintClip16(inH + source.right)};
}

}  // namespace

// Measures the grid from the largest picture, asks for the page range, fits grid and bands to the
// paper, then draws page by page. It works on a copy of the arrangement, so the caller's stays
// unchanged. The result is false when there is nothing to print or the dialog is refused,
// otherwise whether the document closed without error.
bool FPrint::PrintSeparatePages(PicList* inList, TileArrangement& ioArrangement, PageLayout& ioLayout)
{
    if (session == nullptr || inList == nullptr) return false;
    const UInt32 count = inList->GetCount();
    if (count == 0) return false;
    StPageFormatChanger portrait(this, kPMPortrait, 100.0);

    TileArrangement arrangement = ioArrangement;
    // At least one picture to a page, because panels is a divisor below.
    arrangement.panels = std::max<SInt32>(arrangement.panels, 1);
    const UInt32 panels = static_cast<UInt32>(arrangement.panels);
    // Preset to a high number, so there is no practical limit if the call leaves it alone.
    UInt32 settingsLast = 0x7FFFFFFF;
    PMGetLastPage(printSettings, &settingsLast);
    // Rounds up: 10 pictures at 4 to a page give 9 / 4 + 1 = 3 pages. The test for an empty list
    // above keeps count - 1 from wrapping.
    const UInt32 pages = std::min((count - 1) / panels + 1, std::max<UInt32>(1, settingsLast));
    UInt32 first = 1, last = pages;
    if (!RunPrintDialog(pages, first, last)) return false;

    SDimension32 page = TilePrintUsablePage(GetCurrentPageSize());
    float f = BodyFraction(ioLayout, page);
    const auto [columns, rows] = TileGrid(arrangement);
    const PicGraphicSize largest = inList->LargestTile(true);
    const SDimension32 cell{largest.width, largest.height};
    const double contentW = std::max<double>(double(cell.width) * columns, ioLayout.pageWidth);
    const double contentH = std::max<double>(double(cell.height) * rows, ioLayout.pageHeight);
    // Must come before the scale, which is taken from the page returned here.
    page = ChooseOrientation(ioLayout, contentW, contentH, page, f);
    // contentH covers the body only, so dividing by f gives the height of a whole page with its
    // bands. With f 0.75, a content of 539 x 600 needs 540 x 801; on a page of 540 x 756 the
    // height decides, and s is about 0.94.
    const double s = std::min(page.width / (contentW + 1.0), page.height / (std::floor(contentH / f) + 1.0));
    const SDimension32 scaled = ApplyScale(s);

    long hLeft = 0, vLeft = 0;
    SPoint32 origin{0, 0}, gap{0, 0};
    const long top = static_cast<long>(scaled.height * headerFraction);
    // Only the body's share of the height is offered to the grid, and top moves it below the
    // header. The origin and gap that place the cells come from here.
    CalculateLayout(SDimension32{scaled.width, static_cast<SInt32>(f * scaled.height)}, cell, arrangement, hLeft,
                    vLeft, origin, gap, top);

    if (PMSessionBeginDocument(session, printSettings, pageFormat) != noErr) return false;
    // The chosen last page may lie beyond the pages there are.
    const UInt32 total = std::min(pages, last);
    for (UInt32 p = first; p <= total; ++p) {
        // Leaves the loop rather than the method, so the document is still ended below.
        if (PMSessionBeginPage(session, pageFormat, nullptr) != noErr) break;
        GrafPtr port = nullptr;
        if (PMSessionGetGraphicsContext(session, &port) == noErr && port != nullptr) {
            // Lives only inside this block, so the former port is back before PMSessionEndPage
            // runs.
            StTilePrintPort onPage(port);
            DrawLayoutInfo(ioLayout, scaled, static_cast<long>(p), static_cast<long>(total));
            SInt32 column = 0, row = 0;
            // Items are numbered from 1: page 3 with 4 panels starts at 2 * 4 + 1 = 9. The product
            // is taken in 64 bits so that it cannot wrap.
            const UInt64 firstIndex = UInt64(p - 1) * panels + 1;
            for (UInt32 t = 0; t < panels; ++t) {
                const UInt64 index = firstIndex + t;
                PicItem* item = index <= count ? inList->GetItem(static_cast<SInt32>(index)) : nullptr;
                // A missing picture leaves its cell to the next one.
                if (item == nullptr) continue;
                const double left = origin.h + double(column) * (double(cell.width) + gap.h);
                const double cellTop = origin.v + double(row) * (double(cell.height) + gap.v);
                Rect where = TilePrintPlace(item, left, cellTop);
                item->Draw(&where);
                // In a grid of 2 columns and 3 rows, the third picture goes to column 0, row 1
                // when filling across, and to column 0, row 2 when filling down.
                if (arrangement.fillAcross) {
                    if (++column >= columns) {
                        column = 0;
                        ++row;
                    }
                } else if (++row >= rows) {
                    row = 0;
                    ++column;
                }
            }
        }
        PMSessionEndPage(session);
        CountPrintedPage();
    }
    return PMSessionEndDocument(session) == noErr;
}

bool FPrint::PrintSeparatePagesContinuous(PicList* inList, TileArrangement& /*ioArrangement*/, PageLayout& ioLayout)
{
    if (session == nullptr || inList == nullptr) return false;
    const UInt32 count = inList->GetCount();
    if (count == 0) return false;
    StPageFormatChanger portrait(this, kPMPortrait, 100.0);

    const Rect bounds = inList->BoundingRect(true);
    const SInt32 width = std::max<SInt32>(1, bounds.right);
    const SInt32 height = std::max<SInt32>(1, bounds.bottom);
    // A layout page of no size steps by the whole picture.
    const SInt32 stepW = ioLayout.pageWidth > 0 ? ioLayout.pageWidth : width;
    const SInt32 stepH = ioLayout.pageHeight > 0 ? ioLayout.pageHeight : height;
    // Counted in layout page steps, because the dialog needs a total before the scale is known. A
    // picture 1000 wide with a step of 400 takes 999 / 400 + 1 = 3 pages across.
    const UInt64 pagesEach = UInt64((width - 1) / stepW + 1) * UInt64((height - 1) / stepH + 1);
    UInt32 settingsLast = 0x7FFFFFFF;
    PMGetLastPage(printSettings, &settingsLast);
    const UInt32 allPages =
        static_cast<UInt32>(std::min<UInt64>(pagesEach * count, std::max<UInt32>(1, settingsLast)));
    UInt32 first = 1, last = allPages;
    if (!RunPrintDialog(allPages, first, last)) return false;

    SDimension32 page = TilePrintUsablePage(GetCurrentPageSize());
    float f = BodyFraction(ioLayout, page);
    page = ChooseOrientation(ioLayout, stepW, stepH, page, f);
    const double s = std::min(page.width / (stepW + 1.0), page.height / (std::floor(stepH / f) + 1.0));
    const SDimension32 scaled = ApplyScale(s);
    // Kept at 1 or more, since it divides the picture height below and is the step from row to
    // row.
    const SInt32 bodyH = std::max<SInt32>(1, static_cast<SInt32>(f * scaled.height));
    const UInt32 n = std::min(allPages, last);
    const SInt32 across = (width - 1) / scaled.width + 1;
    // Counted again from the scaled page, which is what the loop steps by. The loop also stops at
    // n, so the total given to the dialog remains the upper limit.
    const UInt64 perPicture = UInt64((height - 1) / bodyH + 1) * UInt64(across);

    if (PMSessionBeginDocument(session, printSettings, pageFormat) != noErr) return false;
    const SInt32 headerTop = static_cast<SInt32>(scaled.height * headerFraction);
    // Numbers the pages through the whole document, including those before first, which are passed
    // over undrawn. With 4 pages to a picture and first at 6, printing starts with the second
    // piece of picture 2.
    UInt64 i = 0;
    for (UInt32 j = 1; j <= count && i < n; ++j) {
        PicItem* item = inList->GetItem(static_cast<SInt32>(j));
        // Covers the body only, so the parts of the picture that belong to neighbouring pages stay
        // out of the header and footer.
        Rect clip{TilePrintClip16(headerTop), 0, TilePrintClip16(double(headerTop) + bodyH),
                  TilePrintClip16(scaled.width)};
        SInt32 column = 0, row = 0;
        for (UInt64 k = 0; k < perPicture && i < n; ++k) {
            ++i;
            // A missing picture still uses up its page numbers, but no page is begun for it.
            if (i >= first && item != nullptr) {
                // This picture's pages end here; the next picture tries again.
                if (PMSessionBeginPage(session, pageFormat, nullptr) != noErr) break;
                GrafPtr port = nullptr;
                if (PMSessionGetGraphicsContext(session, &port) == noErr && port != nullptr) {
                    StTilePrintPort onPage(port);
                    DrawLayoutInfo(ioLayout, scaled, static_cast<long>(i), static_cast<long>(n));
                    const double dh = -double(column) * scaled.width;
                    const double dv = -std::trunc(double(row) * bodyH - scaled.height * double(headerFraction));
                    Rect where = TilePrintPlace(item, dh, dv);
                    item->DrawClipped(where, clip);
                }
                PMSessionEndPage(session);
                CountPrintedPage();
            }
            // Runs for skipped pages too, otherwise the first printed page would show the wrong
            // piece.
            if (++column >= across) {
                column = 0;
                ++row;
            }
        }
    }
    return PMSessionEndDocument(session) == noErr;
}
