// A table printout: the pages of a table, each below the table's title.
#include "Source/Data/Utilities/FTabularPrintout.h"

#include "SClass/Utilities/Pic.h"
#include "Source/Data/Utilities/FPrinting.h"

#include <algorithm>
#include <memory>

namespace {

constexpr SInt32 kTablePrintAppend = 0x7FFFFFFF;

SInt16 TablePrintClip16(long inValue) { return static_cast<SInt16>(std::clamp<long>(inValue, -32768, 32767)); }

}  // namespace

void FTabularPrintout::ChooseOrientation(SInt32 inMaxWidth, SInt32 inTotalHeight, TablePrintOptions inOptions,
                                         bool& outPortrait, float& outScale)
{
    const auto [wp, hp] = FPrinting::GetDefaultBodySize(true);
    const auto [wl, hl] = FPrinting::GetDefaultBodySize(false);
    const float maxW = static_cast<float>(inMaxWidth);
    const float totalH = static_cast<float>(inTotalHeight);
    // The binding is copied in: clang 14 captures no structured binding.
    auto landscapeByWidth = [&, wl = wl] {
        outPortrait = false;
        outScale = inMaxWidth > wl ? maxW / static_cast<float>(wl) : 1.0f;
    };
    outPortrait = true;
    outScale = 1.0f;
    switch (inOptions) {
    case 0:
        if (inMaxWidth <= wp) break;
        outPortrait = false;
        if (inMaxWidth > wl || inTotalHeight > hl) outScale = maxW / static_cast<float>(wl);
        break;
    case 2:
        if (inMaxWidth > wp) outScale = maxW / static_cast<float>(wp);
        break;
    case 3: landscapeByWidth(); break;
    case 4: {
        const float portrait = std::max(maxW / static_cast<float>(wp), totalH / static_cast<float>(hp));
        const float landscape = std::max(maxW / static_cast<float>(wl), totalH / static_cast<float>(hl));
        outPortrait = portrait < landscape;
        outScale = std::min(portrait, landscape);
        break;
    }
    default:
        if (inMaxWidth > wp) landscapeByWidth();
        break;
    }
    // An empty table would make a page of no size.
    if (!(outScale > 0.0f)) outScale = 1.0f;
}

void FTabularPrintout::PageRows(SInt32 inRows, SInt32 inRowHeight, long inPageHeight, SInt32& outRowsPerPage,
                                SInt32& outPages)
{
    // A title taller than the page leaves a height of 0 or less; a row
    // height of 0 or less would divide by zero.
    const long rowHeight = std::max<long>(inRowHeight, 1);
    outRowsPerPage = static_cast<SInt32>(std::clamp<long>((inPageHeight - 1) / rowHeight + 1, 1, 0x7FFFFFFF));
    outPages = inRows > 0 ? (inRows - 1) / outRowsPerPage + 1 : 0;
}

FTabularPrintout::FTabularPrintout(SDimension32 inTitleSize, SDimension32 inTableSize, TablePrintOptions inOptions,
                                   long& outFirstPageHeight)
{
    const SInt32 maxW = std::max(inTitleSize.width, inTableSize.width);
    const SInt32 totalH = inTitleSize.height + inTableSize.height;
    bool portrait = true;
    ChooseOrientation(maxW, totalH, inOptions, portrait, scale);
    const auto [bodyW, bodyH] = FPrinting::GetDefaultBodySize(portrait);
    pageWidth = static_cast<SInt32>(static_cast<float>(bodyW) * scale);
    pageHeight = static_cast<SInt32>(static_cast<float>(bodyH) * scale);

    long top = 0;
    if (totalH < pageHeight) top = (pageHeight - totalH) / 2;
    const long left = (long(pageWidth) - maxW) / 2;
    titleRect = Rect{TablePrintClip16(top), TablePrintClip16(left), TablePrintClip16(top + inTitleSize.height),
                     TablePrintClip16(left + inTitleSize.width)};
    tableRect = Rect{titleRect.bottom, titleRect.left, TablePrintClip16(pageHeight), titleRect.right};
    outFirstPageHeight = long(tableRect.bottom) - tableRect.top;
    pageRect = Rect{titleRect.top, titleRect.left, TablePrintClip16(pageHeight), titleRect.right};
    pages = new PicList(pageRect, "tab printlist", 'PLst');
}

FTabularPrintout::~FTabularPrintout()
{
    delete titlePict;
    delete pages;
}

void FTabularPrintout::AddTitlePict(PicItem* inTitle)
{
    if (inTitle == titlePict) return;
    delete titlePict;
    titlePict = inTitle;
}

void FTabularPrintout::AddPagePict(PicItem* inPage, Rect inPageRect)
{
    std::unique_ptr<PicItem> page(inPage);
    auto printed = std::make_unique<PicList>(pageRect, "tab page", 'PLst');
    // Every page holds its own copy: a list deletes what it holds.
    if (titlePict != nullptr) printed->CopyPic(titlePict, titleRect, kTablePrintAppend);
    if (page != nullptr) {
        Rect place = inPageRect;
        OffsetRect(&place, tableRect.left - inPageRect.left, tableRect.top - inPageRect.top);
        printed->AddPic(page.release(), place, kTablePrintAppend);
    }
    pages->AddPic(printed.release(), pageRect, kTablePrintAppend);
}

bool FTabularPrintout::Print(PageLayout& ioLayout, GenericPreferences* inPrefs)
{
    ioLayout.pageWidth = pageWidth;
    ioLayout.pageHeight = pageHeight;
    FPrint job(inPrefs, nullptr);
    TileArrangement onePerPage;
    onePerPage.panels = 1;
    onePerPage.dimension = 1;
    onePerPage.fillAcross = true;
    onePerPage.fillAcrossShown = true;
    // The title (and the table below it) is already centred on a page of
    // pageWidth x pageHeight, which is the body: centring the page picture
    // again would push it aside by a quarter of the free width.
    onePerPage.placement = 0;
    onePerPage.spread = 0;
    return job.PrintSeparatePages(pages, onePerPage, ioLayout);
}
