/*
 * Writes pictures as graphics files into a target folder and, while a page is open, an index page
 * that refers to them. The folder must be set first; then StartPage, the pictures and EndPage
 * follow in that order. All page text goes through AddBytes, which drops it when fStream is null,
 * so pictures are still exported when there is no page. Template text passes from GetHandle
 * through ReplaceAttributes on its way there.
 */
#include "Source/LayoutEditor/HTMLGeneration/SHtml.h"

#include "Platform/QuickTime/QTGraphicsExporters.h"
#include "Platform/Toolbox/MacErrors.h"
#include "SClass/Strings/SStringAVTable.h"
#include "SClass/Utilities/Pic.h"
#include "SClass/Utilities/UFailedCheck.h"
#include "Source/Preferences/QyntelAppPreferences.h"

#include <cstring>
#include <ctime>

namespace {

// Any format code not listed gets the JPEG suffix, so the result is never null.
const char* HtmlSuffixOfFormat(OSType format)
{
    switch (format) {
        case 'PNGf': return ".png";
        case 'TIFF': return ".tif";
        case 'BMPf': return ".bmp";
        default: return ".jpg";
    }
}

std::string HtmlPageDate()
{
    const std::time_t now = std::time(nullptr);
    std::tm local{};
    localtime_r(&now, &local);
    char text[64];
    std::strftime(text, sizeof text, "%m/%d/%Y %H:%M:%S", &local);
    return text;
}

std::string HtmlStringOf(const SString& s) { return std::string(s.Data(), size_t(s.Length())); }

}  // namespace

SHtml::SHtml() : fDescriptor("Untitled"), fFormat(PreferenceOrFactory(nullptr, Gr_HTMLOutputFormat).Gr_HTMLOutputFormat) {}

SHtml::~SHtml() = default;

void SHtml::SetDescriptor(const char* title) { fDescriptor = SString(title != nullptr ? title : ""); }

void SHtml::GetDescriptor(SString& title) const { title = fDescriptor; }

void SHtml::SetTargetDirectory(SInt16 vRefNum, SInt32 dirID)
{
    fVRefNum = vRefNum;
    fDirID = dirID;
}

// Every template line gets a CR, the last one too, so the pieces can be written one after another
// without a separator. An unknown number gives empty text, which AddBytes then ignores.
std::string SHtml::GetHandle(SInt16 id)
{
    const char* lines811[] = {"<html><title><@Title></title>", "<body><p>", "<h2> <@Title> </h2>", "<hr><p>"};
    const char* lines812[] = {"<p></p>",
                              "<P><TABLE BORDER=1>",
                              "   <TR>",
                              "      <TD WIDTH=110 HEIGHT=92>",
                              "         WIDTH=193 HEIGHT=92",
                              "         ALIGN=bottom>",
                              "      </TD><TD WIDTH=293 HEIGHT=92>",
                              "         <P>This page was created by Qyntel ver. <@version><BR>",
                              "         <@date>",
                              "      </TD></TR>",
                              "</TABLE></P>",
                              "</body>",
                              "</html>"};
    const char* lines813[] = {
        "<IMG src = \"<@ImageName>\" X-SAS-UseImageWidth X-SAS-UseImageHeight BORDER=0 ALIGN=bottom>"};
    std::string text;
    auto join = [&text](const char* const* lines, size_t n) {
        for (size_t i = 0; i < n; ++i) text.append(lines[i]).push_back('\r');
    };
    switch (id) {
        case kHtmlHead: join(lines811, std::size(lines811)); break;
        case kHtmlFoot: join(lines812, std::size(lines812)); break;
        case kHtmlPicture: join(lines813, std::size(lines813)); break;
        default: break;
    }
    return text;
}

// Attributes are applied one after another to the whole text, so a tag inside an inserted value is
// still replaced if its attribute comes later in the set.
std::string SHtml::ReplaceAttributes(std::string text, SAttribValueSet* attributes)
{
    if (text.empty() || attributes == nullptr) return text;
    SAttribValueSetIterator it(attributes);
    SString name, value;
    while (it.Next(name, value)) {
        if (name.IsEmpty()) continue;
        // With "Title" set to "A", the tag in "<h2> <@Title> </h2>" is found at 5, its 8
        // characters become 1, and the search goes on at 6. Resuming behind the value keeps a
        // value that contains its own tag from looping forever.
        const std::string tag = "<@" + HtmlStringOf(name) + ">";
        const std::string with = HtmlStringOf(value);
        // A value is never searched again for the same tag.
        for (size_t at = text.find(tag); at != std::string::npos; at = text.find(tag, at + with.size()))
            text.replace(at, tag.size(), with);
    }
    return text;
}

void SHtml::AddHandle(SInt16 id, SAttribValueSet* attributes)
{
    const std::string text = ReplaceAttributes(GetHandle(id), attributes);
    AddBytes(text.data(), long(text.size()));
}

void SHtml::StartCell()
{
    static constexpr char kStartCell[] = " <TD>\r";
    // The size less one leaves the terminating zero out of the page.
    AddBytes(kStartCell, sizeof kStartCell - 1);
}

void SHtml::EndCell()
{
    static constexpr char kEndCell[] = "\r</TD>\r";
    AddBytes(kEndCell, sizeof kEndCell - 1);
}

// The one gate to the page: callers need not check whether a page is open.
void SHtml::AddBytes(const char* data, long length)
{
    if (!fStream || data == nullptr || length <= 0) return;
    fStream->write(data, length);
}

OSErr SHtml::GetTempHtmlSpec(FSSpec& spec, const char* stem, const char* suffix)
{
    // Both values zero means that no folder was set; one nonzero value is enough.
    if (fVRefNum == 0 && fDirID == 0) AssertionFailed("fVRefNum and fDirID", "Source/LayoutEditor/SHtml", 0);
    for (SInt32 k = 1;; ++k) {
        std::string name = std::string(stem != nullptr ? stem : "") + std::to_string(k) + (suffix != nullptr ? suffix : "");
        if (name.size() > 255) name.resize(255);
        Str255 pascal;
        // A Pascal string keeps its length in byte 0, so 255 characters are the most that fit.
        pascal[0] = static_cast<unsigned char>(name.size());
        std::memcpy(pascal + 1, name.data(), name.size());
        const OSErr err = FSMakeFSSpec(fVRefNum, fDirID, pascal, &spec);
        // File not found is the wanted answer: the spec is filled in and the name is free. For
        // "Plot" and ".png", an existing Plot1.png leads to Plot2.png. Nothing is created here, so
        // the caller must write the file before asking for another name, or it gets the same one.
        if (err == fnfErr) return noErr;
        if (err != noErr) return err;
    }
}

OSErr SHtml::StartPage(const char* title, const char* layoutName, const char* workspace)
{
    SAttribValueSet attributes;
    attributes.AddAttribute("Title", title != nullptr ? title : "");
    attributes.AddAttribute("LayoutName", layoutName != nullptr ? layoutName : "");
    attributes.AddAttribute("Workspace", workspace != nullptr ? workspace : "");
    attributes.AddAttribute("Date", HtmlPageDate().c_str());
    FSSpec spec;
    // The first byte, 0x0A, is the Pascal length: "index.html" has 10 characters.
    const unsigned char indexName[] = "\x0Aindex.html";
    const OSErr err = FSMakeFSSpec(fVRefNum, fDirID, indexName, &spec);
    // An existing file gives noErr here, so it is never overwritten and no page is opened.
    if (err != fnfErr) return err;
    auto stream = std::make_unique<std::ofstream>(FSSpecPath(spec), std::ios::binary | std::ios::trunc);
    if (!stream->is_open()) return noErr;   // no page; the pictures still go
    // The member is set only once the file is open, so a non-null fStream means a page that was
    // opened.
    fStream = std::move(stream);
    AddHandle(kHtmlHead, &attributes);
    return noErr;
}

OSErr SHtml::IncludePic(PicItem* item)
{
    if (item == nullptr) return -1;
    Rect frame = item->BoundingRect(false);
    // An empty frame has nothing to record and counts as skipped, not as an error.
    if (frame.right <= frame.left || frame.bottom <= frame.top) return noErr;
    Pic recorded("html picture");
    {
        StPicOpen open(&recorded, frame);
        Rect where = frame;
        item->Draw(&where);
    }
    std::string bytes;
    // The export goes to memory before a file name is chosen, so a failed export leaves no file
    // behind.
    if (QTExportPicture(recorded.GetPicHandle(), fFormat, 0, bytes) != noErr) return noErr;
    SString title;
    item->GetTitle(title);
    FSSpec spec;
    if (const OSErr err = GetTempHtmlSpec(spec, HtmlStringOf(title).c_str(), HtmlSuffixOfFormat(fFormat)); err != noErr)
        return err;
    std::ofstream file(FSSpecPath(spec), std::ios::binary | std::ios::trunc);
    file.write(bytes.data(), std::streamsize(bytes.size()));
    // Closing flushes the buffered bytes, so the test below also catches errors that show up only
    // then. The tag is added after it, so the page refers only to files that were written.
    file.close();
    if (!file) return noErr;
    const std::string name = FSSpecLeafName(spec);
    SAttribValueSet attributes;
    attributes.AddAttribute("FileName", name.c_str());
    attributes.AddAttribute("ImageName", name.c_str());
    AddHandle(kHtmlPicture, &attributes);
    return noErr;
}

OSErr SHtml::FormatPicList(PicList& list)
{
    if (fVRefNum == 0 && fDirID == 0) return noErr;
    // List items count from 1. A null item makes IncludePic return -1, which ends the loop.
    for (SInt32 i = 1; i <= SInt32(list.GetCount()); ++i)
        if (const OSErr err = IncludePic(list.GetItem(i)); err != noErr) return err;
    return noErr;
}

void SHtml::EndPage() { EndPage(nullptr); }

// A second call does nothing, as the stream is already gone. With null attributes the tags of the
// foot are written unreplaced.
void SHtml::EndPage(SAttribValueSet* attributes)
{
    if (!fStream) return;
    AddHandle(kHtmlFoot, attributes);
    fStream->close();
    fStream.reset();
}
