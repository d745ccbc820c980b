/*
 * Turns pictures into files and back, and runs the save dialog that settles a file's name and
 * format. A save started on an item asks for a file first, then picks a writer by format code:
 * PICT data and exporter output are built whole in memory and end in PicFileWriteSafely, while SVG
 * and PDF go to SPicGraphics. One table of kinds ties format codes, labels and suffixes together,
 * and its order also gives the dialog's filter numbers. Errors travel up as exceptions, and one
 * already shown is silent, so outer levels check for that before they notify.
 */
#include "SClass/Utilities/PicFiles.h"

#include "Platform/Framework/LException.h"
#include "Platform/Framework/UFileDialogService.h"
#include "Platform/Framework/UScrap.h"
#include "Platform/PowerPlant/UFilesInUse.h"
#include "Platform/QuickTime/QTGraphicsExporters.h"
#include "Platform/Toolbox/MacMemory.h"
#include "Platform/Toolbox/ReportedException.h"
#include "SClass/FilesAndStreams/SFileStream.h"
#include "SClass/FunctionLibraries/SAppLaunch.h"
#include "SClass/FunctionLibraries/SDialogs.h"
#include "SClass/FunctionLibraries/SFileNotices.h"
#include "SClass/Utilities/Pic.h"
#include "SClass/Utilities/UPreferencesService.h"

#include <memory>
#include <string>
#include <vector>

namespace {

// Closes a fork opened here on every way out.
class StPictFileFork {
public:
    // Takes over a fork that is already open. The destructor closes it unconditionally, so
    // construct this only after the open has succeeded.
    explicit StPictFileFork(SInt16 refNum) : fRefNum(refNum) {}
    ~StPictFileFork() { FSClose(fRefNum); }
    // A copy would close the same reference number twice.
    StPictFileFork(const StPictFileFork&) = delete;
    StPictFileFork& operator=(const StPictFileFork&) = delete;

private:
    SInt16 fRefNum;
};

}  // namespace

// ---- preferences ----------------------------------------------------------------------

OSType PicFilePreferredFormat()
{
    OSType format = 'PICT';
    PreferencesService::Get().PreferenceOSType(nullptr, "Gr_GraphicsFileFormat", format);
    return format;
}

SInt16 PicFilePreferredCompression()
{
    SInt16 index = 4;
    PreferencesService::Get().PreferenceShort(nullptr, "Gr_GraphicsCompression", index);
    return index;
}

OSType PicFilePreferredApplication()
{
    OSType creator = 0;
    PreferencesService::Get().PreferenceOSType(nullptr, "LE_DefaultApplication", creator);
    return creator;
}

// These suffixes must match the first suffix of each entry in PicSaveKinds. A format added only
// there would be suggested as ".pic", and PicFileFormatToSave would then read that name as PICT.
SString PicFileSuffix(OSType format)
{
    switch (format) {
        case '.SGI': return SString(".sgi");
        case '8BPS': return SString(".psd");
        case 'BMPf': return SString(".bmp");
        case 'JPEG': return SString(".jpg");
        case 'PDF ': return SString(".pdf");
        case 'PNGf': return SString(".png");
        case 'TIFF': return SString(".tif");
        case 'qtif': return SString(".qt");
        case 'svg ':
        case 'svgi': return SString(".svg");
        default: return SString(".pic");
    }
}

// ---- writing ------------------------------------------------------------------------------

void PicFileWriteSafely(const FSSpec& spec, const std::string& bytes, OSType creator, OSType type)
{
    SFileStream file(spec);
    // A copy, so that spec still names the real target for the rename and for the error notices.
    FSSpec temporary = spec;
    try {
        ThrowIfOSErr_(file.MakeTempFileOld(temporary, creator, type));
        file.OpenDataFork(fsRdWrPerm);
        if (!bytes.empty()) file.WriteBlock(bytes.data(), static_cast<SInt32>(bytes.size()));
        // Flushed before the close so that a late write error surfaces here, while the old file is
        // still untouched.
        ThrowIfOSErr_(file.FlushBuffer());
        file.CloseDataFork();
    } catch (...) {
        file.AbandonSafeSave();
        RethrowFileError(kSaveFailedNotice, spec);
    }
    // A second try block, because a failure from here on concerns replacing the target and not
    // writing the data, and it has its own notice.
    try {
        file.SafeSaveCompletion();
    } catch (...) {
        file.AbandonSafeSave();
        RethrowFileError(kPicFileReplaceFailedNotice, spec);
    }
}

bool ConvertPictToPictFile(PicHandle h, FSSpec* spec, OSType creator)
{
    if (spec == nullptr) Throw_(paramErr);
    std::string bytes(kPictFileHeaderSize - 4, '\0');
    if (h != nullptr && *h != nullptr) {
        const Size n = GetHandleSize(reinterpret_cast<Handle>(h));
        // Made unsigned before the shifts below, which put the highest byte first: 70000 bytes is
        // 0x00011170, stored as 00 01 11 70, and the whole file is then 70512 bytes long.
        const UInt32 count = static_cast<UInt32>(n);
        const char head[4] = {char(count >> 24), char(count >> 16), char(count >> 8), char(count)};
        bytes.append(head, 4);
        bytes.append(reinterpret_cast<const char*>(*h), static_cast<size_t>(n));
    }
    PicFileWriteSafely(*spec, bytes, creator, 'PICT');
    return true;
}

OSErr DoQTExport(PicHandle h, OSType format, FSSpec& spec, short, short qualityIndex)
{
    std::string bytes;
    // The export fills a string and touches no file, so a failing exporter returns before any
    // temporary file exists.
    const OSErr err = QTExportPicture(h, format, qualityIndex, bytes);
    if (err != noErr) return err;
    try {
        PicFileWriteSafely(spec, bytes, 'ogle', format);
    } catch (const LException& e) {
        // PicFileWriteSafely has already shown such an error. Returned as a code it would be shown
        // again by SavePictToFile, so it stays an exception, which that method catches quietly.
        if (IsSilentFailure(e)) throw;   // told already
        return static_cast<OSErr>(e.GetErrorCode());
    }
    return noErr;
}

OSErr ChangeFileCreator(FSSpec&, OSType) { return noErr; }

bool SavePictToFile(FSSpec& spec, Pic* pic, OSType creator, OSType format)
{
    if (pic == nullptr) return false;
    if (format == 0) format = PicFilePreferredFormat();
    bool saved = false;
    try {
        switch (format) {
            case 'PICT': saved = ConvertPictToPictFile(pic->GetPicHandle(), &spec, creator); break;
            case 'svg ':
            case 'svgi': saved = SPicGraphics::CopySVGToFile(pic, spec, format); break;
            case 'PDF ': saved = SPicGraphics::CopyPDFToFile(pic, spec, 'PDF '); break;
            default: {
                const OSErr err = DoQTExport(pic->GetPicHandle(), format, spec, 16, PicFilePreferredCompression());
                if (err != noErr) {
                    // Notifies and returns at once: falling through with saved still false would
                    // bring a second notice below.
                    NotifyFileError(kSaveFailedNotice, spec, err);
                    return false;
                }
                saved = true;
            }
        }
        // A writer that only answers false gives no reason, so a general I/O error stands in for
        // it.
        if (!saved) NotifyFileError(kSaveFailedNotice, spec, ioErr);
    } catch (const LException& e) {
        if (!IsSilentFailure(e)) NotifyFileError(kSaveFailedNotice, spec, e.GetErrorCode());
        return false;
    }
    return saved;
}

namespace {

// The kinds of picture file the save dialog offers, in the order of the
// preferences' format menu, with the suffixes each is known by (the first is
// the one a name gets).
struct PicSaveKind {
    OSType format;
    const char* label;
    // Lower case with the dot, because PicSaveKindOfName compares them with a lower-cased name.
    // The list may not be empty, since its front is taken without a check.
    std::vector<std::string> suffixes;
};

const std::vector<PicSaveKind>& PicSaveKinds()
{
    // Built on first use and kept for the whole run, so the dialog's lambdas can hold a reference
    // to it.
    static const std::vector<PicSaveKind> sKinds = {
        {'PICT', "PICT picture", {".pic", ".pict", ".pct"}},
        {'PDF ', "PDF document", {".pdf"}},
        {'svg ', "SVG image", {".svg"}},
        {'JPEG', "JPEG image", {".jpg", ".jpeg"}},
        {'8BPS', "Photoshop image", {".psd"}},
        {'TIFF', "TIFF image", {".tif", ".tiff"}},
        {'PNGf', "PNG image", {".png"}},
        {'qtif', "QuickTime image", {".qt"}},
        {'BMPf', "BMP image", {".bmp"}},
        {'.SGI', "SGI image", {".sgi"}},
    };
    return sKinds;
}

// The kind of a format ('svgi' is an SVG file too); the first for an
// unknown one, as the preferences' menu shows it.
size_t PicSaveKindOf(OSType format)
{
    if (format == 'svgi') format = 'svg ';
    const auto& kinds = PicSaveKinds();
    for (size_t i = 0; i < kinds.size(); ++i)
        if (kinds[i].format == format) return i;
    return 0;
}

std::string PicLowerCase(std::string text)
{
    // Changes ASCII letters only and never the length, so a position found in the result also fits
    // the original text.
    for (char& c : text)
        if (c >= 'A' && c <= 'Z') c = char(c - 'A' + 'a');
    return text;
}

// The kind whose suffix ends leaf, or -1.
int PicSaveKindOfName(const std::string& leaf)
{
    // "Plot.TIFF" becomes "plot.tiff"; ".tif" does not match its last four characters, but ".tiff"
    // matches the last five, giving index 5. The name must be longer than the suffix, so a file
    // called just ".pdf" has no kind.
    const std::string lower = PicLowerCase(leaf);
    const auto& kinds = PicSaveKinds();
    for (size_t i = 0; i < kinds.size(); ++i)
        for (const std::string& suffix : kinds[i].suffixes)
            if (lower.size() > suffix.size() && lower.compare(lower.size() - suffix.size(), suffix.size(), suffix) == 0)
                return int(i);
    return -1;
}

}  // namespace

OSType PicFileFormatOfName(const std::string& leaf)
{
    const int kind = PicSaveKindOfName(leaf);
    return kind < 0 ? 0 : PicSaveKinds()[size_t(kind)].format;
}

std::string PicFileFinishName(const std::string& leaf, OSType format)
{
    // Only a known picture suffix counts: "report.v2" saved as 'JPEG' becomes "report.v2.jpg",
    // while "a.png" stays as it is whatever the format.
    if (PicSaveKindOfName(leaf) >= 0) return leaf;
    return leaf + PicSaveKinds()[PicSaveKindOf(format)].suffixes.front();
}

OSType PicFileFormatToSave(const std::string& leaf, OSType format)
{
    const OSType named = PicFileFormatOfName(leaf);
    // When one side is 0 the other decides, and two zeros give 0. With both known, "a.png" and
    // 'JPEG' give 'PNGf'.
    if (named == 0 || format == 0) return named == 0 ? format : named;
    // The name's kind keeps the variant asked for ('svgi' stays 'svgi').
    return PicSaveKindOf(named) == PicSaveKindOf(format) ? format : named;
}

bool AskForPictureFile(SString& name, FSSpec& spec, OSType& format)
{
    if (format == 0) format = PicFilePreferredFormat();
    // Any dot at all stops the suffix here, so "plot 1.5" is suggested unchanged and is left to
    // finishName.
    if (name.Find('.') < 0) name.Append(PicFileSuffix(format));
    const auto& kinds = PicSaveKinds();
    SaveFileRequest request;
    request.defaultName.assign(name.Data(), size_t(name.Length()));
    // Filters are pushed in table order, so a filter's number is also its index in kinds.
    for (const PicSaveKind& kind : kinds) {
        std::string filter = std::string(kind.label) + " (";
        // The address comparison spots the first suffix, which gets no leading space: "JPEG image
        // (*.jpg *.jpeg)". The loop must run by reference for this to work.
        for (const std::string& suffix : kind.suffixes) filter += (&suffix == &kind.suffixes.front() ? "*" : " *") + suffix;
        request.nameFilters.push_back(filter + ")");
    }
    request.selectedFilter = PicSaveKindOf(format);
    const OSType asked = format;
    // The format of a filter: the one asked for when it is of that kind.
    auto formatOfFilter = [&kinds, asked](size_t filter) {
        // A filter number outside the table falls back to the format asked for. With 'svgi' asked,
        // filter 2 gives 'svgi' and filter 3 gives 'JPEG'.
        if (filter >= kinds.size()) return asked;
        return PicSaveKindOf(asked) == filter ? asked : kinds[filter].format;
    };
    // Another filter turns a picture suffix of the name into its own.
    request.nameForFilter = [&kinds](const std::string& leaf, size_t filter) {
        // "Plot.jpeg" moved to the PNG filter becomes "Plot.png"; "Plot.txt" is left alone. The
        // kind alone does not tell which of its suffixes the name has, so the loop below looks for
        // it again to know how much to cut.
        const int kind = PicSaveKindOfName(leaf);
        if (kind < 0 || filter >= kinds.size() || size_t(kind) == filter) return leaf;
        const std::string lower = PicLowerCase(leaf);
        for (const std::string& suffix : kinds[size_t(kind)].suffixes)
            if (lower.size() > suffix.size() && lower.compare(lower.size() - suffix.size(), suffix.size(), suffix) == 0)
                return leaf.substr(0, leaf.size() - suffix.size()) + kinds[filter].suffixes.front();
        return leaf;
    };
    // A suffix the person typed chooses the format; without one the name
    // gets the filter's.
    request.finishName = [formatOfFilter](const std::string& leaf, size_t filter) {
        return PicFileFinishName(leaf, formatOfFilter(filter));
    };
    // The file being replaced stays until the save's final rename: removing
    // it here would lose it whenever the save then fails.
    bool replacing = false;
    if (!FileDialogService::Get().AskSaveFileAs(request, spec, replacing)) return false;
    if (RefuseFileInUse(spec)) return false;
    // Judged by the leaf name that came back in spec, not by the suggested name, with the filter
    // as request holds it after the dialog.
    format = PicFileFormatToSave(FSSpecLeafName(spec), formatOfFilter(request.selectedFilter));
    return true;
}

// format is a copy here, so the format settled in the dialog does not reach the caller;
// AskForPictureFile passes it back.
bool AskForFileSpec(SString& name, FSSpec& spec, OSType format) { return AskForPictureFile(name, spec, format); }

bool SavePictToFile(Pic* pic, SString& name, OSType creator, bool open, OSType format)
{
    FSSpec spec;
    // The dialog may change format, and the save below must use the changed value so that the data
    // agrees with the file's suffix.
    if (!AskForPictureFile(name, spec, format)) return false;
    const bool saved = SavePictToFile(spec, pic, creator, format);
    if (saved && open) {
        // Without a program chosen for the code the desktop's default opens it.
        FSSpec app;
        const OSErr found = FindAppFromSig(PicFilePreferredApplication(), &app, nullptr, nullptr);
        // Not finding a program is no obstacle: the cleared spec asks for the default one. After
        // another error the file is not opened, but it still counts as saved, as it does when the
        // launch fails.
        if (found == noErr || found == fnfErr) {
            if (found != noErr) FSClearSpec(&app);
            if (LaunchAppWithDoc(false, &app, nullptr, &spec, 0, kPicFileLaunchFlags) != noErr)
                Notify(kPicFileLaunchFailedNotice, nullptr);
        }
    }
    return saved;
}

// ---- reading --------------------------------------------------------------------------------

PicHandle ReadPictFromFile(FSSpec* spec)
{
    if (spec == nullptr) return nullptr;
    SInt16 ref = 0;
    if (FSpOpenDF(spec, fsRdPerm, &ref) != noErr) return nullptr;
    StPictFileFork closer(ref);
    SInt64 length = 0;
    if (GetEOF64(ref, &length) != noErr || length < kPictFileHeaderSize) return nullptr;
    const SInt64 count = length - kPictFileHeaderSize;
    // The handle size and the read count are signed 32-bit values, so a longer file is turned away
    // before the casts.
    if (count > 0x7FFFFFFF) return nullptr;
    Handle h = NewHandle(static_cast<Size>(count));
    if (h == nullptr) return nullptr;
    SInt32 n = static_cast<SInt32>(count);
    // FSRead replaces n with the number of bytes it really read, hence the comparison with count.
    // A file of exactly 512 bytes skips the read and gives an empty handle.
    if (SetFPos(ref, fsFromStart, kPictFileHeaderSize) != noErr ||
        (n > 0 && (FSRead(ref, &n, *h) != noErr || n != count))) {
        DisposeHandle(h);
        return nullptr;
    }
    // Ownership of the handle passes to the caller; the fork is closed by closer.
    return reinterpret_cast<PicHandle>(h);
}

OSErr SavePictToClipboard(PicHandle h)
{
    if (h != nullptr) UScrap::SetData(ResType('PICT'), reinterpret_cast<Handle>(h), Boolean(false));
    return noErr;
}

// ---- the item's entry points ----------------------------------------------------------------

bool PicItem::SaveToFile(SString& name, OSType creator, bool open, OSType format)
{
    Rect r = BoundingRect(false);
    // The picture made for this save belongs to this method and is deleted once SavePictToFile
    // returns or throws.
    std::unique_ptr<Pic> pic(MakeNewPic(r));
    return SavePictToFile(pic.get(), name, creator, open, format);
}

void PicItem::PutScrap(bool clearFirst) { SPicGraphics::PutScrap(this, clearFirst); }
