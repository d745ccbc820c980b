/*
 * Keeps the size of the printable page, derives scales, body sizes and proportions from it, and
 * places and loads layout pictures. The FPrinting constructor and both page setup dialogs open a
 * short-lived FPrint job and copy its page size into pageWidth and pageHeight. The measuring
 * functions read that size back through the shared gPrinting object, with a fixed page as
 * fallback. The dialogs also store the page format in the preferences and then broadcast the
 * change, in that order.
 */
#include "Source/Data/Utilities/FPrinting.h"

#include "Platform/PowerPlant/LFileChooser.h"
#include "Platform/Toolbox/Files.h"
#include "Platform/Toolbox/MacMemory.h"
#include "SClass/Utilities/QYObjectChooser.h"
#include "SClass/Utilities/SPicGraphics.h"
#include "Source/Data/Preferences/QyntelAppPreferences.h"

#include <algorithm>

namespace {

constexpr SInt32 kPrintableWidth = 540;
constexpr SInt32 kPrintableHeight = 756;
constexpr SInt32 kHeaderFooterBand = 30;
// The picture data in a PICT file begins after a header of this many bytes, which ReadPictFromFile
// skips.
constexpr SInt32 kPictFileHeader = 512;
constexpr MessageT kPageChangedMessage = 'PgCg';

}  // namespace

std::pair<SInt32, SInt32> FPrinting::GetDefaultPageSize(bool inWidthFirst)
{
    // Without a page model (or with one that found no printer: its 0 x 0
    // would divide by zero in every scale below), the standard page.
    if (gPrinting == nullptr || gPrinting->pageWidth <= 0 || gPrinting->pageHeight <= 0)
        return {kPrintableWidth, kPrintableHeight};
    const SInt32 w = gPrinting->pageWidth, h = gPrinting->pageHeight;
    // The first value is the horizontal side for callers, so false turns a page of 540 x 756 into
    // 756 x 540.
    return inWidthFirst ? std::pair<SInt32, SInt32>(w, h) : std::pair<SInt32, SInt32>(h, w);
}

SInt32 FPrinting::GetDefaultHeaderFooterSize() { return kHeaderFooterBand; }

std::pair<SInt32, SInt32> FPrinting::GetDefaultBodySize(bool inWidthFirst)
{
    auto page = GetDefaultPageSize(inWidthFirst);
    // Both bands come off the vertical side, whichever that is: 756 becomes 696, and a turned
    // page's 540 becomes 480.
    page.second -= 2 * kHeaderFooterBand;
    return page;
}

FPrinting::FPrinting(long& outError, GenericPreferences* inPrefs) : preferences(inPrefs)
{
    FPrint job(inPrefs, &outError);
    // On failure no size is taken over, and GetDefaultPageSize uses the standard page as long as
    // the sides are 0 or less.
    if (outError == noErr && job.HasSession()) {
        const SDimension32 page = job.GetCurrentPageSize();
        pageWidth = page.width;
        pageHeight = page.height;
    }
}

bool FPrinting::IsPortrait(long inWidth, long inHeight)
{
    const float w = static_cast<float>(inWidth);
    const float h = static_cast<float>(inHeight);
    // A square counts as landscape, since 1 >= 1 holds. For 0 x 0 both quotients are NaN, the
    // comparison fails and the answer is portrait.
    return !(w / h >= h / w);
}

float FPrinting::GetScale(long inWidth, long inHeight, bool inHideHeader, bool inHideFooter)
{
    auto page = GetDefaultPageSize(IsPortrait(inWidth, inHeight));
    page.second -= (inHideHeader ? 0 : kHeaderFooterBand) + (inHideFooter ? 0 : kHeaderFooterBand);
    // The tighter side decides. On the standard page with both bands, a content of 1080 x 2088
    // gives 540 / 1080 = 0.5 and 696 / 2088 = 0.33, so the result is 0.33. Both sides passed in
    // must be above 0.
    return std::min(static_cast<float>(page.first) / static_cast<float>(inWidth),
                    static_cast<float>(page.second) / static_cast<float>(inHeight));
}

SDimension32 FPrinting::GetBodySize(float inScale, bool inPortrait, bool inHideHeader, bool inHideFooter)
{
    auto page = GetDefaultPageSize(inPortrait);
    page.second -= (inHideHeader ? 0 : kHeaderFooterBand) + (inHideFooter ? 0 : kHeaderFooterBand);
    // The reverse of GetScale: the body measured in content units. At scale 0.5 a body of 540 x
    // 696 holds 1080 x 1392. The scale must not be 0.
    const float k = 1.0f / inScale;
    return SDimension32{static_cast<SInt32>(static_cast<float>(page.first) * k),
                        static_cast<SInt32>(k * static_cast<float>(page.second))};
}

float FPrinting::GetAspectRatio(bool inPortrait, bool inHideHeader, bool inHideFooter)
{
    auto page = GetDefaultPageSize(inPortrait);
    page.second -= (inHideHeader ? 0 : kHeaderFooterBand) + (inHideFooter ? 0 : kHeaderFooterBand);
    // Height over width, so 696 / 540 = 1.29 for the upright standard page with both bands.
    return static_cast<float>(page.second) / static_cast<float>(page.first);
}

void FPrinting::SaveFormatToPrefs(PMPageFormat inFormat)
{
    Handle flat = nullptr;
    if (PMFlattenPageFormat(inFormat, &flat) != noErr || flat == nullptr) return;
    // The preferences take over the flattened handle; it is disposed of here only when there are
    // none to receive it.
    if (GenericPreferences* prefs = PrefObj(preferences)) prefs->SavePageFormat(flat);
    else DisposeHandle(flat);
}

bool FPrinting::PageSetupDialog()
{
    long error = 0;
    FPrint job(preferences, &error);
    if (error != noErr || !job.HasSession()) return false;
    const bool accepted = job.PageSetupDialog();
    // Saved before the portrait setting below, so the stored format keeps what the dialog left.
    // This happens whether or not the dialog was accepted; the caller learns that from the result.
    SaveFormatToPrefs(job.GetPageFormat());
    StPageFormatChanger portrait(&job, kPMPortrait, 100.0);
    const SDimension32 page = job.GetCurrentPageSize();
    // Set before the broadcast, so that a listener reading the size gets the new one.
    pageWidth = page.width;
    pageHeight = page.height;
    // Page outlines follow the new page.
    if (GenericPreferences* prefs = PrefObj(preferences)) prefs->BroadcastMessage(kPageChangedMessage);
    return accepted;
}

bool FPrinting::PageSetupDialog(bool& ioPortrait, float& ioScale)
{
    long error = 0;
    FPrint job(preferences, &error);
    if (error != noErr || !job.HasSession()) return false;
    const bool accepted = job.PageSetupDialog(ioPortrait, ioScale);
    // Unlike the other overload, this one resets the format before saving it, so orientation and
    // scale reach the caller only through ioPortrait and ioScale.
    job.SetPageFormatIndividual(kPMPortrait, 100.0);
    SaveFormatToPrefs(job.GetPageFormat());
    const SDimension32 page = job.GetCurrentPageSize();
    pageWidth = page.width;
    pageHeight = page.height;
    // Page outlines follow the new page.
    if (GenericPreferences* prefs = PrefObj(preferences)) prefs->BroadcastMessage(kPageChangedMessage);
    return accepted;
}

// Fits a picture frame into a band. Justification 0 keeps the proportions, 2 scales the width and
// fills the height, 3 does the opposite. A 128 x 64 frame in a 256 x 32 band at the origin has s =
// 0.5, so justification 0 gives 64 x 32; position 5 is column 2, row 1, which puts it at left 192,
// top 0.
Rect FPrint::LayoutPictRect(const Rect& inFrame, SInt32 inJustification, SInt32 inPosition, const Rect& inBand)
{
    const SInt32 bandW = inBand.right - inBand.left;
    const SInt32 bandH = inBand.bottom - inBand.top;
    const SInt32 w = inFrame.right - inFrame.left;
    const SInt32 h = inFrame.bottom - inFrame.top;
    // An empty frame would divide by zero below. The empty rectangle returned instead tells
    // DrawLayoutPict to draw nothing.
    if (w <= 0 || h <= 0 || bandW <= 0 || bandH <= 0) return Rect{inBand.top, inBand.left, inBand.top, inBand.left};
    // Computed in floats so the preview and the printed page agree to the point.
    const float s = std::min(static_cast<float>(bandW) / static_cast<float>(w),
                             static_cast<float>(bandH) * (1.0f / static_cast<float>(h)));
    SInt32 dw = bandW, dh = bandH;
    switch (inJustification) {
    case 0:
        dw = static_cast<SInt32>(static_cast<float>(w) * s);
        dh = static_cast<SInt32>(static_cast<float>(h) * s);
        break;
    case 2: dw = static_cast<SInt32>(static_cast<float>(w) * s); break;
    case 3: dh = static_cast<SInt32>(static_cast<float>(h) * s); break;
    default: break;  // 1, 4 and anything else: the whole rectangle
    }
    // Positions count through a 3 x 3 grid row by row; anything outside it means the centre.
    if (inPosition < 0 || inPosition > 8) inPosition = 4;
    const SInt32 column = inPosition % 3;
    const SInt32 row = inPosition / 3;
    const SInt32 left = inBand.left + (column == 0 ? 0 : column == 1 ? (bandW - dw) / 2 : bandW - dw);
    const SInt32 top = inBand.top + (row == 0 ? 0 : row == 1 ? (bandH - dh) / 2 : bandH - dh);
    return Rect{static_cast<SInt16>(top), static_cast<SInt16>(left), static_cast<SInt16>(top + dh),
                static_cast<SInt16>(left + dw)};
}

void FPrint::DrawLayoutPict(PicHandle inPicture, SInt32 inJustification, SInt32 inPosition, const Rect& inBand)
{
    if (inPicture == nullptr) return;
    Rect frame{};
    QDGetPictureBounds(inPicture, &frame);
    const Rect r = LayoutPictRect(frame, inJustification, inPosition, inBand);
    // Also true when scaling cuts a side to nothing: a frame 1 wide at scale 0.5 becomes 0.
    if (r.right <= r.left || r.bottom <= r.top) return;
    sPicGraph.DrawPicture(inPicture, &r);
}

// False means only that no file was chosen. True with a null ioPicture means the chosen file gave
// no usable picture, so callers have to check both. A picture that is returned belongs to the
// caller.
bool ReadPictFromFile(PicHandle& ioPicture)
{
    // The old picture goes before the chooser opens, so cancelling leaves ioPicture null.
    if (ioPicture != nullptr) DisposeHandle(reinterpret_cast<Handle>(ioPicture));
    ioPicture = nullptr;
    FSSpec spec;
    FSClearSpec(&spec);
    QYObjectChooser chooser;
    if (!chooser.AskChooseOneFile(LFileTypeList('PICT'), spec, SString(), SString(), SString())) return false;
    SInt16 ref = 0;
    if (FSpOpenDF(&spec, fsRdPerm, &ref) != noErr) return true;
    SInt32 size = 0;
    Handle picture = nullptr;
    // Smaller than a picture's own head: no picture.
    if (GetEOF(ref, &size) == noErr && size >= kPictFileHeader + static_cast<SInt32>(sizeof(Picture)) &&
        SetFPos(ref, fsFromStart, kPictFileHeader) == noErr) {
        SInt32 count = size - kPictFileHeader;
        picture = NewHandle(count);
        // FSRead writes the number of bytes read back into count, so it is compared with the size
        // asked for and a partly read picture is dropped.
        if (picture != nullptr && (FSRead(ref, &count, *picture) != noErr || count != size - kPictFileHeader)) {
            DisposeHandle(picture);
            picture = nullptr;
        }
    }
    FSClose(ref);
    // A picture with an empty frame draws nothing anywhere: no picture.
    if (picture != nullptr) {
        Rect frame{};
        QDGetPictureBounds(reinterpret_cast<PicHandle>(picture), &frame);
        if (frame.bottom <= frame.top || frame.right <= frame.left) {
            DisposeHandle(picture);
            picture = nullptr;
        }
    }
    ioPicture = reinterpret_cast<PicHandle>(picture);
    return true;
}
