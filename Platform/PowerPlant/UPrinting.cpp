/*
 * Carries a print job from a session to paper through Qt's printer. Sessions, formats and settings
 * are opaque objects kept in one list, and calls refuse a pointer that is not listed under the
 * right kind. PMSessionBeginDocument sets up the printer, PMSessionBeginPage opens an offscreen
 * page whose drawing is also recorded, PMSessionEndPage paints it on paper, and
 * PMSessionEndDocument closes the job; inDocument and inPage guard that order. PageAndPaper and
 * PaperLayout must turn the margins alike, or page and paper no longer match.
 */
#include "Platform/PowerPlant/UPrinting.h"

#include "Platform/PowerPlant/PPQt.h"
#include "Platform/QuickDraw/QDOffscreen.h"
#include "Platform/QuickDraw/QDPicture.h"
#include "Platform/QuickDraw/QDPrivate.h"
#include "Platform/Toolbox/MacErrors.h"
#include "Platform/Toolbox/MacMemory.h"

#include <QMarginsF>
#include <QPageLayout>
#include <QPageSize>
#include <QPainter>
#include <QPrinter>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <memory>
#include <vector>

struct OpaquePMPageFormat {
    PMOrientation orientation = kPMPortrait;
    // A percentage: below 100 the page gets more points, and what is drawn on it prints smaller.
    double scale = 100.0;
    // US Letter with the usual margins: a 540 x 756 printable page.
    double paperWidth = 612.0;
    double paperHeight = 792.0;
    // Top, left, bottom and right of the upright paper: 612 - 36 - 36 = 540 and 792 - 18 - 18 =
    // 756.
    PMRect margins = {18.0, 36.0, 18.0, 36.0};
};

// The page range is just kept for whoever asks. PMSessionBeginPage does not look at it, so a
// caller that wants part of a document must leave out the other pages itself.
struct OpaquePMPrintSettings {
    UInt32 firstPage = 1;
    UInt32 lastPage = 0x7FFFFFFF;
    UInt32 copies = 1;
    std::string outputFile;
};

// Holds one job at a time, and can take another once that has ended. The printer lasts from the
// beginning to the end of the document, page and pageDrawing from the beginning to the end of a
// page.
struct OpaquePMPrintSession {
    // Set when a document or page cannot be begun or the painter cannot start; cleared by the next
    // document that begins.
    OSStatus error = noErr;
    PMDestinationType destination = kPMDestinationPrinter;
    std::string path;
    std::unique_ptr<QPrinter> printer;
    // Made at the first PMSessionEndPage. Declared after the printer so that it is destroyed
    // before it, as a painter must not outlive its device.
    std::unique_ptr<QPainter> painter;
    GWorldPtr page = nullptr;
    // The open page's drawing, recorded so that it can be drawn again at
    // the printer's resolution.
    PicHandle pageDrawing = nullptr;
    PMRect pageRect = {0, 0, 0, 0};
    // The format the open page was begun with: each page keeps its own
    // orientation on paper.
    OpaquePMPageFormat pageFormat;
    // Kept after the document ends, so that QySessionPageCount can still answer; the next document
    // sets it back to zero.
    SInt32 pagesEnded = 0;
    bool inDocument = false;
    bool inPage = false;
};

namespace {

enum class Kind { session, format, settings };
struct Live {
    const void* object;
    Kind kind;
};
std::vector<Live>& LiveObjects()
{
    static std::vector<Live> live;
    return live;
}
// Compares the address and the kind without reading the object, so it can be asked about a pointer
// already released or of another type.
bool IsLive(const void* inObject, Kind inKind)
{
    for (const Live& l : LiveObjects())
        if (l.object == inObject && l.kind == inKind) return true;
    return false;
}
void Forget(const void* inObject)
{
    auto& live = LiveObjects();
    live.erase(std::remove_if(live.begin(), live.end(), [&](const Live& l) { return l.object == inObject; }), live.end());
}

bool Landscape(const OpaquePMPageFormat& f) { return f.orientation == kPMLandscape || f.orientation == kPMReverseLandscape; }

// The printable page and paper at 100 %, turned for landscape.
void PageAndPaper(const OpaquePMPageFormat& f, PMRect& outPage, PMRect& outPaper)
{
    double w = f.paperWidth - f.margins.left - f.margins.right;
    double h = f.paperHeight - f.margins.top - f.margins.bottom;
    PMRect m = f.margins;
    double pw = f.paperWidth, ph = f.paperHeight;
    if (Landscape(f)) {
        std::swap(w, h);
        std::swap(pw, ph);
        // A quarter turn brings the right margin to the top and the top one to the left: 18, 36,
        // 18, 36 becomes 36, 18, 36, 18.
        m = PMRect{f.margins.right, f.margins.top, f.margins.left, f.margins.bottom};
    }
    // The scale works inversely on the page: at 50 % k is 2, and 540 by 756 becomes 1080 by 1512
    // points for the same paper.
    double k = 100.0 / f.scale;
    outPage = PMRect{0, 0, h * k, w * k};
    // The page's top left corner is the origin, so the paper starts at negative coordinates: the
    // default format gives -18, -36, 774, 576.
    outPaper = PMRect{-m.top * k, -m.left * k, (ph - m.top) * k, (pw - m.left) * k};
}

// --- flattened form: "QYPF", version 1, orientation, then seven big-endian doubles ---------

constexpr size_t kFlatSize = 64;

// Writes the bits from the high byte down, whatever the machine's byte order, and moves p past
// them: 1.0 becomes 3F F0 and six zero bytes.
void PutDouble(unsigned char*& p, double v)
{
    UInt64 bits;
    std::memcpy(&bits, &v, 8);
    for (int s = 56; s >= 0; s -= 8) *p++ = static_cast<unsigned char>(bits >> s);
}

double GetDouble(const unsigned char*& p)
{
    UInt64 bits = 0;
    for (int k = 0; k < 8; ++k) bits = (bits << 8) | *p++;
    double v;
    std::memcpy(&v, &bits, 8);
    return v;
}

// Qt's margins are those of the turned paper: turned here as PageAndPaper
// turns them, so Qt's paint rectangle is exactly the printable page.
QPageLayout PaperLayout(const OpaquePMPageFormat& f)
{
    const PMRect& m = f.margins;
    const QMarginsF margins = Landscape(f) ? QMarginsF(m.top, m.right, m.bottom, m.left)
                                           : QMarginsF(m.left, m.top, m.right, m.bottom);
    // The size is given upright and Qt turns it by the orientation. ExactMatch keeps a custom size
    // from snapping to a similar standard one. The scale plays no part, since it does not change
    // the paper.
    return QPageLayout(QPageSize(QSizeF(f.paperWidth, f.paperHeight), QPageSize::Point, QString(), QPageSize::ExactMatch),
                       Landscape(f) ? QPageLayout::Landscape : QPageLayout::Portrait, margins, QPageLayout::Point);
}

bool FormatIsSound(const OpaquePMPageFormat& f)
{
    auto finite = [](double v) { return std::isfinite(v); };
    if (f.orientation < kPMPortrait || f.orientation > kPMReverseLandscape) return false;
    // Keeps the division by the scale in PageAndPaper finite. NaN needs the isfinite test, as both
    // comparisons would let it through.
    if (!finite(f.scale) || f.scale < 1.0 || f.scale > 10000.0) return false;
    if (!finite(f.paperWidth) || !finite(f.paperHeight) || f.paperWidth < 36.0 || f.paperHeight < 36.0 ||
        f.paperWidth > 100000.0 || f.paperHeight > 100000.0)
        return false;
    const PMRect& m = f.margins;
    for (double v : {m.top, m.left, m.bottom, m.right})
        if (!finite(v) || v < 0.0) return false;
    // More than one point must remain between the margins in both directions, so that the
    // printable page is neither empty nor negative.
    return m.left + m.right < f.paperWidth - 1.0 && m.top + m.bottom < f.paperHeight - 1.0;
}

// Answers both dialogs with false, as if cancelled, so that a call returns at once where no other
// service is in place.
class HeadlessPrintDialogs : public IPrintDialogService {
public:
    bool PageSetup(PMPageFormat) override { return false; }
    bool Print(PMPrintSettings, PMPageFormat) override { return false; }
};

}  // namespace

template <>
IPrintDialogService& ServiceSlot<IPrintDialogService>::Default()
{
    static HeadlessPrintDialogs sDefault;
    return sDefault;
}

namespace {
OSStatus sSessionCreationError = noErr;
}

// The error stays in force for later sessions until noErr is set again.
void QySetSessionCreationError(OSStatus inError) { sSessionCreationError = inError; }

OSStatus PMCreateSession(PMPrintSession* outSession)
{
    if (outSession == nullptr) return kPMInvalidParameter;
    if (sSessionCreationError != noErr) {
        *outSession = nullptr;
        return sSessionCreationError;
    }
    *outSession = new OpaquePMPrintSession;
    LiveObjects().push_back({*outSession, Kind::session});
    return noErr;
}

OSStatus PMCreatePageFormat(PMPageFormat* outFormat)
{
    if (outFormat == nullptr) return kPMInvalidParameter;
    *outFormat = new OpaquePMPageFormat;
    LiveObjects().push_back({*outFormat, Kind::format});
    return noErr;
}

OSStatus PMCreatePrintSettings(PMPrintSettings* outSettings)
{
    if (outSettings == nullptr) return kPMInvalidParameter;
    *outSettings = new OpaquePMPrintSettings;
    LiveObjects().push_back({*outSettings, Kind::settings});
    return noErr;
}

OSStatus PMRelease(PMObject inObject)
{
    if (inObject == nullptr) return kPMInvalidParameter;
    // The pointer does not tell its type, so the list decides which destructor runs. One that is
    // not listed, such as an object already released, is refused.
    if (IsLive(inObject, Kind::session)) {
        auto* s = static_cast<OpaquePMPrintSession*>(const_cast<void*>(inObject));
        // Must come before Forget: PMSessionEndDocument looks the session up in the list and would
        // refuse it afterwards.
        if (s->inDocument) PMSessionEndDocument(s);
        Forget(inObject);
        delete s;
    } else if (IsLive(inObject, Kind::format)) {
        Forget(inObject);
        delete static_cast<const OpaquePMPageFormat*>(inObject);
    } else if (IsLive(inObject, Kind::settings)) {
        Forget(inObject);
        delete static_cast<const OpaquePMPrintSettings*>(inObject);
    } else {
        return kPMInvalidParameter;
    }
    return noErr;
}

OSStatus PMSessionError(PMPrintSession inSession)
{
    return IsLive(inSession, Kind::session) ? inSession->error : kPMInvalidParameter;
}

OSStatus PMSessionDefaultPageFormat(PMPrintSession inSession, PMPageFormat ioFormat)
{
    if (!IsLive(inSession, Kind::session) || !IsLive(ioFormat, Kind::format)) return kPMInvalidParameter;
    *ioFormat = OpaquePMPageFormat{};
    return noErr;
}

OSStatus PMSessionDefaultPrintSettings(PMPrintSession inSession, PMPrintSettings ioSettings)
{
    if (!IsLive(inSession, Kind::session) || !IsLive(ioSettings, Kind::settings)) return kPMInvalidParameter;
    *ioSettings = OpaquePMPrintSettings{};
    return noErr;
}

OSStatus PMSessionValidatePageFormat(PMPrintSession inSession, PMPageFormat ioFormat, Boolean* outChanged)
{
    if (!IsLive(inSession, Kind::session) || !IsLive(ioFormat, Kind::format)) return kPMInvalidParameter;
    if (outChanged) *outChanged = false;
    // An unsound format is replaced as a whole, orientation and scale included, not mended field
    // by field.
    if (!FormatIsSound(*ioFormat)) {
        *ioFormat = OpaquePMPageFormat{};
        if (outChanged) *outChanged = true;
    }
    return noErr;
}

OSStatus PMSessionValidatePrintSettings(PMPrintSession inSession, PMPrintSettings ioSettings, Boolean* outChanged)
{
    if (!IsLive(inSession, Kind::session) || !IsLive(ioSettings, Kind::settings)) return kPMInvalidParameter;
    // The setters already refuse a page number or copy count of zero, so nothing is changed here.
    if (outChanged) *outChanged = false;
    return noErr;
}

OSStatus PMSetOrientation(PMPageFormat inFormat, PMOrientation inOrientation, Boolean)
{
    if (!IsLive(inFormat, Kind::format) || inOrientation < kPMPortrait || inOrientation > kPMReverseLandscape)
        return kPMInvalidParameter;
    inFormat->orientation = inOrientation;
    return noErr;
}

OSStatus PMGetOrientation(PMPageFormat inFormat, PMOrientation* outOrientation)
{
    if (!IsLive(inFormat, Kind::format) || outOrientation == nullptr) return kPMInvalidParameter;
    *outOrientation = inFormat->orientation;
    return noErr;
}

OSStatus PMSetScale(PMPageFormat inFormat, double inScale)
{
    // The same limits as in FormatIsSound, so that a scale accepted here also passes when the
    // flattened format is read back.
    if (!IsLive(inFormat, Kind::format) || !std::isfinite(inScale) || inScale < 1.0 || inScale > 10000.0)
        return kPMInvalidParameter;
    inFormat->scale = inScale;
    return noErr;
}

OSStatus PMGetScale(PMPageFormat inFormat, double* outScale)
{
    if (!IsLive(inFormat, Kind::format) || outScale == nullptr) return kPMInvalidParameter;
    *outScale = inFormat->scale;
    return noErr;
}

OSStatus PMGetAdjustedPageRect(PMPageFormat inFormat, PMRect* outRect)
{
    if (!IsLive(inFormat, Kind::format) || outRect == nullptr) return kPMInvalidParameter;
    PMRect paper;
    PageAndPaper(*inFormat, *outRect, paper);
    return noErr;
}

OSStatus PMGetAdjustedPaperRect(PMPageFormat inFormat, PMRect* outRect)
{
    if (!IsLive(inFormat, Kind::format) || outRect == nullptr) return kPMInvalidParameter;
    PMRect page;
    PageAndPaper(*inFormat, page, *outRect);
    return noErr;
}

OSStatus QyGetPaper(PMPageFormat inFormat, double& outWidth, double& outHeight, PMRect& outMargins)
{
    if (!IsLive(inFormat, Kind::format)) return kPMInvalidParameter;
    outWidth = inFormat->paperWidth;
    outHeight = inFormat->paperHeight;
    outMargins = inFormat->margins;
    return noErr;
}

OSStatus QySetPaper(PMPageFormat inFormat, double inWidth, double inHeight, const PMRect& inMargins)
{
    if (!IsLive(inFormat, Kind::format)) return kPMInvalidParameter;
    // Tried on a copy, so that refused paper leaves the format as it was.
    OpaquePMPageFormat f = *inFormat;
    f.paperWidth = inWidth;
    f.paperHeight = inHeight;
    f.margins = inMargins;
    if (!FormatIsSound(f)) return kPMInvalidParameter;
    *inFormat = f;
    return noErr;
}

OSStatus PMFlattenPageFormat(PMPageFormat inFormat, Handle* outFlatFormat)
{
    if (!IsLive(inFormat, Kind::format) || outFlatFormat == nullptr) return kPMInvalidParameter;
    // The 64 bytes are four of tag, two of version, two of orientation and seven doubles of eight.
    // On success the handle passes to the caller.
    Handle h = NewHandle(static_cast<Size>(kFlatSize));
    if (h == nullptr) return memFullErr;
    auto* p = reinterpret_cast<unsigned char*>(*h);
    std::memcpy(p, "QYPF", 4);
    p += 4;
    *p++ = 0;
    *p++ = 1;
    *p++ = static_cast<unsigned char>(inFormat->orientation >> 8);
    *p++ = static_cast<unsigned char>(inFormat->orientation);
    // PMUnflattenPageFormat reads the values back in this order, so both must change together,
    // with a new version number.
    for (double v : {inFormat->scale, inFormat->paperWidth, inFormat->paperHeight, inFormat->margins.top,
                     inFormat->margins.left, inFormat->margins.bottom, inFormat->margins.right})
        PutDouble(p, v);
    *outFlatFormat = h;
    return noErr;
}

OSStatus PMUnflattenPageFormat(Handle inFlatFormat, PMPageFormat* outFormat)
{
    if (outFormat == nullptr) return kPMInvalidParameter;
    *outFormat = nullptr;
    if (inFlatFormat == nullptr || *inFlatFormat == nullptr || GetHandleSize(inFlatFormat) != static_cast<Size>(kFlatSize))
        return kPMInvalidPageFormat;
    const auto* p = reinterpret_cast<const unsigned char*>(*inFlatFormat);
    if (std::memcmp(p, "QYPF", 4) != 0 || p[4] != 0 || p[5] != 1) return kPMInvalidPageFormat;
    p += 6;
    OpaquePMPageFormat f;
    f.orientation = static_cast<PMOrientation>((p[0] << 8) | p[1]);
    p += 2;
    f.scale = GetDouble(p);
    f.paperWidth = GetDouble(p);
    f.paperHeight = GetDouble(p);
    f.margins.top = GetDouble(p);
    f.margins.left = GetDouble(p);
    f.margins.bottom = GetDouble(p);
    f.margins.right = GetDouble(p);
    // Checked before an object is made, so damaged data leaves *outFormat null and nothing to
    // release.
    if (!FormatIsSound(f)) return kPMInvalidPageFormat;
    PMCreatePageFormat(outFormat);
    **outFormat = f;
    return noErr;
}

OSStatus PMSetFirstPage(PMPrintSettings inSettings, UInt32 inFirst, Boolean)
{
    // Pages count from 1. The first page is not compared with the last, so the two can be set in
    // either order.
    if (!IsLive(inSettings, Kind::settings) || inFirst < 1) return kPMInvalidParameter;
    inSettings->firstPage = inFirst;
    return noErr;
}

OSStatus PMSetLastPage(PMPrintSettings inSettings, UInt32 inLast, Boolean)
{
    if (!IsLive(inSettings, Kind::settings) || inLast < 1) return kPMInvalidParameter;
    inSettings->lastPage = inLast;
    return noErr;
}

OSStatus PMGetFirstPage(PMPrintSettings inSettings, UInt32* outFirst)
{
    if (!IsLive(inSettings, Kind::settings) || outFirst == nullptr) return kPMInvalidParameter;
    *outFirst = inSettings->firstPage;
    return noErr;
}

OSStatus PMGetLastPage(PMPrintSettings inSettings, UInt32* outLast)
{
    if (!IsLive(inSettings, Kind::settings) || outLast == nullptr) return kPMInvalidParameter;
    *outLast = inSettings->lastPage;
    return noErr;
}

OSStatus PMSetCopies(PMPrintSettings inSettings, UInt32 inCopies, Boolean)
{
    if (!IsLive(inSettings, Kind::settings) || inCopies < 1) return kPMInvalidParameter;
    inSettings->copies = inCopies;
    return noErr;
}

OSStatus QySetPrintSettingsFile(PMPrintSettings inSettings, const std::string& inPathUTF8)
{
    if (!IsLive(inSettings, Kind::settings)) return kPMInvalidParameter;
    // An empty path takes the file away again, and the session's destination alone decides.
    inSettings->outputFile = inPathUTF8;
    return noErr;
}

std::string QyGetPrintSettingsFile(PMPrintSettings inSettings)
{
    return IsLive(inSettings, Kind::settings) ? inSettings->outputFile : std::string();
}

OSStatus QySessionSetDestination(PMPrintSession inSession, PMPrintSettings inSettings, PMDestinationType inType,
                                 const std::string& inPathUTF8)
{
    if (!IsLive(inSession, Kind::session) || !IsLive(inSettings, Kind::settings)) return kPMInvalidParameter;
    if (inType != kPMDestinationPrinter && inType != kPMDestinationFile) return kPMInvalidParameter;
    if (inType == kPMDestinationFile && inPathUTF8.empty()) return kPMInvalidParameter;
    // PMSessionBeginDocument uses the path for a file destination and passes it over for the
    // printer.
    inSession->destination = inType;
    inSession->path = inPathUTF8;
    return noErr;
}

OSStatus PMSessionPageSetupDialog(PMPrintSession inSession, PMPageFormat ioFormat, Boolean* outAccepted)
{
    if (!IsLive(inSession, Kind::session) || !IsLive(ioFormat, Kind::format)) return kPMInvalidParameter;
    // A cancelled dialog is no error: the call returns noErr with outAccepted false.
    bool accepted = PrintDialogService::Get().PageSetup(ioFormat);
    if (outAccepted) *outAccepted = accepted;
    return noErr;
}

OSStatus PMSessionPrintDialog(PMPrintSession inSession, PMPrintSettings ioSettings, PMPageFormat inFormat,
                              Boolean* outAccepted)
{
    if (!IsLive(inSession, Kind::session) || !IsLive(ioSettings, Kind::settings) || !IsLive(inFormat, Kind::format))
        return kPMInvalidParameter;
    bool accepted = PrintDialogService::Get().Print(ioSettings, inFormat);
    if (outAccepted) *outAccepted = accepted;
    return noErr;
}

OSStatus PMSessionBeginDocument(PMPrintSession inSession, PMPrintSettings inSettings, PMPageFormat inFormat)
{
    if (!IsLive(inSession, Kind::session) || !IsLive(inSettings, Kind::settings) || !IsLive(inFormat, Kind::format))
        return kPMInvalidParameter;
    if (inSession->inDocument) return kPMOutOfScope;
    QyEnsureGuiApplication();
    auto printer = std::make_unique<QPrinter>(QPrinter::HighResolution);
    // A file set on the session wins over one named in the settings; with neither, the output goes
    // to Qt's default printer.
    if (inSession->destination == kPMDestinationFile) {
        printer->setOutputFormat(QPrinter::PdfFormat);
        printer->setOutputFileName(QString::fromStdString(inSession->path));
    } else if (!inSettings->outputFile.empty()) {
        printer->setOutputFormat(QPrinter::PdfFormat);
        printer->setOutputFileName(QString::fromStdString(inSettings->outputFile));
    }
    printer->setPageLayout(PaperLayout(*inFormat));
    printer->setCopyCount(static_cast<int>(inSettings->copies));
    // The session takes the printer over once it is known to be valid, so after a failure no
    // document is open and the caller may try again.
    if (!printer->isValid()) {
        inSession->error = kPMNoDefaultPrinter;
        return kPMNoDefaultPrinter;
    }
    inSession->printer = std::move(printer);
    inSession->pagesEnded = 0;
    inSession->inDocument = true;
    inSession->error = noErr;
    return noErr;
}

OSStatus PMSessionBeginPage(PMPrintSession inSession, PMPageFormat inFormat, const PMRect*)
{
    if (!IsLive(inSession, Kind::session) || !IsLive(inFormat, Kind::format)) return kPMInvalidParameter;
    if (!inSession->inDocument || inSession->inPage) return kPMOutOfScope;
    PMRect paper;
    PageAndPaper(*inFormat, inSession->pageRect, paper);
    // A copy, so that later changes to the caller's format do not reach the open page.
    inSession->pageFormat = *inFormat;
    SInt32 w = static_cast<SInt32>(std::lround(inSession->pageRect.right));
    SInt32 h = static_cast<SInt32>(std::lround(inSession->pageRect.bottom));
    // Keeps the sides within the 16-bit Rect. At 4 % the default page would be 13500 by 18900
    // points and is refused.
    if (w < 1 || h < 1 || w > 16000 || h > 16000) return kPMInvalidPageFormat;
    Rect bounds = {0, 0, static_cast<SInt16>(h), static_cast<SInt16>(w)};
    OSErr err = NewGWorld(&inSession->page, 32, &bounds, nullptr, nullptr, 0);
    if (err != noErr) {
        inSession->error = err;
        return err;
    }
    CGrafPtr savedPort;
    GDHandle savedDevice;
    GetGWorld(&savedPort, &savedDevice);
    // OpenCPicture records what is drawn in the current port, so the page is made current for it.
    // The erasing comes first and stays out of the recording. Then the caller's port is put back;
    // PMSessionGetGraphicsContext hands out the page.
    SetGWorld(inSession->page, nullptr);
    EraseRect(&bounds);
    const OpenCPicParams header{bounds, 0x00480000, 0x00480000, -2, 0, 0};
    inSession->pageDrawing = OpenCPicture(&header);
    SetGWorld(savedPort, savedDevice);
    inSession->inPage = true;
    return noErr;
}

namespace {

// Long side of a page drawn again for the printer: about 300 dpi on US Letter.
constexpr double kPrintPagePixelsMax = 3300.0;

// The open page as pixels for inTarget (printer pixels): the recorded
// drawing played again at up to the printer's resolution, or the page's own
// pixels (one a point of the scaled page) when it cannot be.
QImage PrintPageImage(OpaquePMPrintSession& ioSession, const QRectF& inTarget)
{
    CGrafPtr savedPort;
    GDHandle savedDevice;
    GetGWorld(&savedPort, &savedDevice);
    PicHandle drawing = ioSession.pageDrawing;
    // Taken out of the session, because this function disposes of the recording itself.
    ioSession.pageDrawing = nullptr;
    if (drawing != nullptr) {
        // ClosePicture ends the recording of the current port, which must therefore be the page.
        SetGWorld(ioSession.page, nullptr);
        ClosePicture();
    }
    QImage image = ioSession.page->target->Image().copy();
    const double w = image.width(), h = image.height();
    // The smaller ratio keeps the image within the target, and the cap bounds its memory. For the
    // default page at 1200 dpi, 9000 / 540 gives 16.7, cut to 3300 / 756 = 4.37, so the replay is
    // 2357 by 3300 pixels.
    double k = std::min(inTarget.width() / w, inTarget.height() / h);
    k = std::min(k, kPrintPagePixelsMax / std::max(w, h));
    if (drawing != nullptr && k > 1.25) {
        const Rect fine = {0, 0, static_cast<SInt16>(std::lround(h * k)), static_cast<SInt16>(std::lround(w * k))};
        GWorldPtr world = nullptr;
        if (NewGWorld(&world, 32, &fine, nullptr, nullptr, 0) == noErr) {
            SetGWorld(world, nullptr);
            EraseRect(&fine);
            DrawPicture(drawing, &fine);
            // A drawing the player cannot replay whole keeps the page's own pixels.
            if (QDError() == noErr) image = world->target->Image().copy();
            // Switches away from the world before it is disposed, so that the current port does
            // not point to it.
            SetGWorld(savedPort, savedDevice);
            DisposeGWorld(world);
        }
    }
    // Needed where no replay took place: the page may still be current, and PMSessionEndPage
    // disposes of it next.
    SetGWorld(savedPort, savedDevice);
    KillPicture(drawing);
    return image;
}

}  // namespace

OSStatus PMSessionEndPage(PMPrintSession inSession)
{
    if (!IsLive(inSession, Kind::session)) return kPMInvalidParameter;
    if (!inSession->inPage) return kPMOutOfScope;
    QPrinter& printer = *inSession->printer;
    // Qt applies a layout to the next page begun, so this must come before newPage and before the
    // painter begins.
    printer.setPageLayout(PaperLayout(inSession->pageFormat));
    // The painter's begin opens the first sheet by itself, so three pages need two newPage calls.
    if (inSession->pagesEnded > 0) printer.newPage();
    if (!inSession->painter) {
        inSession->painter = std::make_unique<QPainter>();
        if (!inSession->painter->begin(&printer)) {
            inSession->painter.reset();
            KillPicture(inSession->pageDrawing);
            inSession->pageDrawing = nullptr;
            DisposeGWorld(inSession->page);
            inSession->page = nullptr;
            // The page is given up but inDocument stays set, so PMSessionEndDocument is still due.
            inSession->inPage = false;
            inSession->error = kPMGeneralError;
            return kPMGeneralError;
        }
    }
    // The page's pixels fill the printable page of the paper.
    QRectF target = printer.pageLayout().paintRectPixels(printer.resolution());
    // The painter's origin is the corner of the printable area, not of the paper, so keeping the
    // rectangle's offset would add the margins twice.
    target.moveTo(0, 0);
    // Stretching to the target is what applies the scale: at 50 % the page of 1080 by 1512 points
    // lands on the same 7.5 by 10.5 inches.
    inSession->painter->drawImage(target, PrintPageImage(*inSession, target));
    DisposeGWorld(inSession->page);
    inSession->page = nullptr;
    inSession->inPage = false;
    ++inSession->pagesEnded;
    return noErr;
}

OSStatus PMSessionEndDocument(PMPrintSession inSession)
{
    if (!IsLive(inSession, Kind::session)) return kPMInvalidParameter;
    if (!inSession->inDocument) return kPMOutOfScope;
    // A page left open is printed, not thrown away.
    if (inSession->inPage) PMSessionEndPage(inSession);
    // The painter must finish while its printer still exists; ending it completes the output.
    if (inSession->painter) inSession->painter->end();
    inSession->painter.reset();
    inSession->printer.reset();
    inSession->inDocument = false;
    return noErr;
}

OSStatus PMSessionGetGraphicsContext(PMPrintSession inSession, GrafPtr* outPort)
{
    if (!IsLive(inSession, Kind::session) || outPort == nullptr) return kPMInvalidParameter;
    // The port lasts until PMSessionEndPage disposes of it, so a caller must fetch it anew for
    // each page.
    if (!inSession->inPage) return kPMOutOfScope;
    *outPort = inSession->page;
    return noErr;
}

SInt32 QySessionPageCount(PMPrintSession inSession)
{
    return IsLive(inSession, Kind::session) ? inSession->pagesEnded : 0;
}
