// The picture clipboard and the SVG and PDF files.
#include "Platform/Framework/LException.h"
#include "Platform/Framework/UScrap.h"
#include "Platform/Toolbox/TextUtils.h"
#include "SClass/Strings/SStringArray.h"
#include "SClass/Strings/SStringTable.h"
#include "SClass/Utilities/Pic.h"
#include "SClass/Utilities/PicFiles.h"
#include "SClass/Utilities/SPicGraphics.h"
#include "SClass/Utilities/UPreferencesService.h"

#include <filesystem>
#include <memory>
#include <string>
#include <system_error>

namespace {

// The picture an operation renders and its frame: the item itself when it
// is a Pic, else a temporary recording of it over its original rectangle.
class StScrapSubjectPic {
public:
    // Throws paramErr for a null item or a failed recording, so Get() never returns null once
    // construction succeeds. Only a temporary recording is owned; a Pic passed in is borrowed and
    // must outlive this object.
    explicit StScrapSubjectPic(PicItem* item)
    {
        if (item == nullptr) Throw_(paramErr);
        fFrame = item->OriginalRect();
        fPic = dynamic_cast<Pic*>(item);
        if (fPic == nullptr) {
            fOwned.reset(item->MakeNewPic(fFrame));
            fPic = fOwned.get();
        }
        if (fPic == nullptr) Throw_(paramErr);
    }
    Pic* Get() const { return fPic; }
    Rect& Frame() { return fFrame; }

private:
    Pic* fPic = nullptr;
    std::unique_ptr<Pic> fOwned;
    Rect fFrame{};
};

// The text listing on the clipboard, for looking at a recording by hand.
void PutRenderedTextOnScrap(StScrapSubjectPic& subject, bool clearFirst)
{
    // When the switch is off nothing is put on the clipboard, and clearFirst has no effect either.
    if (!fPutRenderedTextOnScrap) return;
    SString text;
    subject.Get()->RenderAsText(subject.Frame(), text);
    text.PutOnClipboard('TEXT', clearFirst);
}

std::string ScrapCellBytes(const SStringTable& table, SInt32 row, SInt32 column)
{
    const SString* cell = table.GetCell(row, column);
    // The length is passed explicitly, so zero bytes inside a PNG survive. A missing cell gives an
    // empty string, which as a name is then refused by ScrapSpecInFolder.
    return cell != nullptr ? std::string(cell->Data(), static_cast<size_t>(cell->Length())) : std::string();
}

// A spec for name inside folder; names from the renderer are bare file
// names, anything else is refused.
FSSpec ScrapSpecInFolder(const std::string& folderPath, const std::string& name)
{
    // A slash or ".." would lead out of the folder, and a zero byte would cut the path short where
    // it is read as a C string.
    if (name.empty() || name == "." || name == ".." || name.find('/') != std::string::npos ||
        name.find('\0') != std::string::npos)
        Throw_(bdNamErr);
    FSSpec spec;
    const OSErr err = FSPathMakeFSSpec(folderPath + "/" + name, &spec);
    // fnfErr is the normal case here, since the file is yet to be written.
    if (err != noErr && err != fnfErr) Throw_(err);
    return spec;
}

}  // namespace

// Returns false if the folder cannot be set up and throws if a write fails. On success spec is
// changed to the document inside the new folder.
bool PicFileWriteSVGFolder(FSSpec& spec, const std::string& document, const SStringTable& images)
{
    std::string folderName = FSSpecLeafName(spec);
    // "chart.svg" is saved as chart/chart.svg. The test for more than 4 characters keeps a file
    // named just ".svg" from giving an empty folder name.
    if (folderName.size() > 4 && folderName.compare(folderName.size() - 4, 4, ".svg") == 0)
        folderName.resize(folderName.size() - 4);
    FSSpec parent;
    if (FSpGetParentFolder(&spec, &parent) != noErr) return false;
    const std::string folderPath = FSSpecPath(parent) + "/" + folderName;
    FSSpec folder;
    const OSErr lookup = FSPathMakeFSSpec(folderPath, &folder);
    // Going on only when nothing has that name means the folder is made by this call, so the
    // cleanup below cannot delete files that were there before.
    if (lookup != fnfErr) return false;   // taken, or no place for it
    if (FSpDirCreate(&folder, smSystemScript, nullptr) != noErr) return false;
    try {
        for (SInt32 row = 0; row < images.GetNRows(); ++row) {
            const std::string name = MacRomanToUTF8(ScrapCellBytes(images, row, 0));
            PicFileWriteSafely(ScrapSpecInFolder(folderPath, name), ScrapCellBytes(images, row, 1), 'png ', 'png ');
        }
        FSSpec inside = ScrapSpecInFolder(folderPath, FSSpecLeafName(spec));
        PicFileWriteSafely(inside, document, 'svg ', 'svg ');
        spec = inside;
    } catch (...) {
        // Half a folder of images is no save: it goes with the failure.
        std::error_code ignored;
        // The error_code form does not throw for file system errors, so the exception that caused
        // the cleanup is the one passed on.
        std::filesystem::remove_all(folderPath, ignored);
        throw;
    }
    return true;
}

void SPicGraphics::PutScrap(PicItem* item, bool clearFirst)
{
    // Cleared once here; the listing, the picture and the 'svg ' and 'PDF ' data are then added
    // without clearing, so they can sit side by side.
    if (clearFirst) UScrap::ClearData();
    StScrapSubjectPic subject(item);
    PutRenderedTextOnScrap(subject, false);
    Pic* pic = subject.Get();
    if (PicHandle h = pic->GetPicHandle()) SavePictToClipboard(h);
    IPreferencesService& prefs = PreferencesService::Get();
    if (prefs.PreferenceOn(nullptr, "Gr_CopySVGToClipboard")) {
        SString svg;
        SStringTable images;
        // With false the images are embedded in the document, as the clipboard has no folder to
        // hold them, and the table stays empty.
        pic->RenderAsSVG(subject.Frame(), svg, false, images);
        if (fPutSVGOnScrapAsText)
            svg.PutOnClipboard('TEXT', true);
        else
            svg.PutOnClipboard('svg ', false);
    }
    if (prefs.PreferenceOn(nullptr, "Gr_CopyPDFToClipboard")) {
        SString pdf;
        pic->RenderAsPDF(subject.Frame(), pdf);
        if (fPutPDFOnScrapAsText)
            pdf.PutOnClipboard('TEXT', true);
        else
            pdf.PutOnClipboard('PDF ', false);
    }
}

bool SPicGraphics::CopySVGToFile(PicItem* item, FSSpec& spec, OSType format)
{
    StScrapSubjectPic subject(item);
    PutRenderedTextOnScrap(subject, true);
    // Only 'svgi' asks for images as separate files; any other format embeds them.
    const bool separate = format == 'svgi';
    SString document;
    SStringTable images;
    subject.Get()->RenderAsSVG(subject.Frame(), document, separate, images);
    const std::string bytes(document.Data(), static_cast<size_t>(document.Length()));

    // Without images there is nothing to put beside the document, so even 'svgi' then writes one
    // plain file at spec.
    if (!separate || images.GetNRows() < 1) {
        PicFileWriteSafely(spec, bytes, 'svg ', 'svg ');
        return true;
    }

    return PicFileWriteSVGFolder(spec, bytes, images);
}

bool SPicGraphics::CopyPDFToFile(PicItem* item, FSSpec& spec, OSType creator)
{
    StScrapSubjectPic subject(item);
    PutRenderedTextOnScrap(subject, true);
    SString document;
    subject.Get()->RenderAsPDF(subject.Frame(), document);
    // Built with an explicit length because PDF data may contain zero bytes. Failure is reported
    // only by exceptions, so a normal return is always true.
    PicFileWriteSafely(spec, std::string(document.Data(), static_cast<size_t>(document.Length())), creator, 'PDF ');
    return true;
}
