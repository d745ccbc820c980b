/*
 * Writes a folder of web output: picture and movie files plus an index.html that shows them. An
 * output folder has to be set first, then come StartPage, the items and EndPage; fFolderFD is the
 * folder that files are created against, and fPageFD tells whether a page is open. Markup passes
 * from a template through ReplaceAttributes into AddBytes, which gathers it in fPageBuffer until
 * FlushPage writes it out. Failed page writes are kept in fPageError rather than returned by the
 * markup methods, so the full result is known only after EndPage.
 */
#include "Source/Documents/LayoutEditor/HTMLGeneration/SHtml.h"

#include "Platform/Framework/UFileDialogService.h"
#include "Platform/QuickTime/QTGraphicsExporters.h"
#include "Platform/Toolbox/FileErrors.h"
#include "Platform/Toolbox/MacErrors.h"
#include "Platform/Toolbox/MacMemory.h"
#include "Platform/Toolbox/TextUtils.h"
#include "SClass/FilesAndStreams/SafeFileName.h"
#include "SClass/FunctionLibraries/SDialogs.h"
#include "SClass/FunctionLibraries/SFileNotices.h"
#include "SClass/SMovie/SMovie.h"
#include "SClass/Strings/SStringAVTable.h"
#include "SClass/Utilities/Pic.h"
#include "SClass/Utilities/PicFiles.h"
#include "SClass/Strings/SStringTable.h"
#include "SClass/Utilities/UFailedCheck.h"
#include "Source/Data/Preferences/PreferenceLookup.h"

#include <cerrno>
#include <cstring>
#include <ctime>
#include <fcntl.h>
#include <fstream>
#include <iterator>
#include <sys/stat.h>
#include <unistd.h>

namespace {

constexpr const char* kHtmlDefaultFolder = "qyntel-html";
constexpr const char* kHtmlMovieStem = "qyntel-movie";
// Room left after a picture's stem for its counter and suffix.
constexpr size_t kHtmlStemBytes = 200;
constexpr size_t kHtmlPageFlushBytes = 1 << 16;

// A picture's file in the given format: SVG, PDF and PICT as the program's
// picture files are, the other formats through the graphics exporters at
// the preferred compression.
OSErr HtmlPictureBytes(Pic& picture, Rect frame, OSType format, std::string& bytes)
{
    bytes.clear();
    if (format == 'svg ' || format == 'svgi') {
        SString document;
        SStringTable images;
        picture.RenderAsSVG(frame, document, false, images);
        bytes.assign(document.Data(), size_t(document.Length()));
        return noErr;
    }
    if (format == 'PDF ') {
        SString document;
        picture.RenderAsPDF(frame, document);
        bytes.assign(document.Data(), size_t(document.Length()));
        return noErr;
    }
    if (format == 'PICT') {
        const PicHandle h = picture.GetPicHandle();
        // A missing handle counts as size 0 and gives a file of header bytes alone, still with
        // noErr.
        const size_t size = h != nullptr && *h != nullptr ? size_t(GetHandleSize(Handle(h))) : 0;
        bytes.assign(size_t(kPictFileHeaderSize), '\0');
        // The picture's length goes big-endian into the header's last four bytes: a size of 0x1234
        // is stored there as 00 00 12 34, and the rest of the header stays zero.
        for (int shift = 24, at = kPictFileHeaderSize - 4; shift >= 0; shift -= 8, ++at)
            bytes[size_t(at)] = char((size >> shift) & 0xFF);
        if (size > 0) bytes.append(reinterpret_cast<const char*>(*h), size);
        return noErr;
    }
    // The branches above return noErr outright, so an error from this function comes from the
    // exporter.
    return QTExportPicture(picture.GetPicHandle(), format, PicFilePreferredCompression(), bytes);
}

std::string HtmlPageDate()
{
    const std::time_t now = std::time(nullptr);
    std::tm local{};
    localtime_r(&now, &local);
    // The format gives 19 characters for a four-digit year, which fits with its closing null.
    char text[64];
    std::strftime(text, sizeof text, "%m/%d/%Y %H:%M:%S", &local);
    return text;
}

std::string HtmlStringOf(const SString& s) { return std::string(s.Data(), size_t(s.Length())); }

OSErr HtmlErrnoError(int e)
{
    // A symbolic link where a new file was to be is refused, not a fault.
    return e == ELOOP ? OSErr(permErr) : ErrnoToOSErr(e);
}

// Writes all bytes; the error of the first failing write.
OSErr HtmlWriteAll(int fd, const char* data, size_t size)
{
    while (size > 0) {
        // One call may take only part of the data: if 4 of 10 bytes go out, data moves on by 4 and
        // the loop asks for the other 6. A call that a signal interrupted before it wrote anything
        // is repeated.
        const ssize_t n = ::write(fd, data, size);
        if (n < 0) {
            if (errno == EINTR) continue;
            return HtmlErrnoError(errno);
        }
        data += n;
        size -= size_t(n);
    }
    return noErr;
}

}  // namespace

SHtml::SHtml() : fDescriptor("Untitled"), fFormat(PreferenceOrFactory(nullptr, Gr_HTMLOutputFormat).Gr_HTMLOutputFormat) {}

SHtml::~SHtml()
{
    // Buffered text has to go out before the descriptor is closed. Errors here reach nobody, so a
    // caller that needs them calls EndPage first.
    if (fPageFD >= 0) {
        FlushPage();
        ::close(fPageFD);
    }
    CloseFolder();
}

void SHtml::SetDescriptor(const char* title) { fDescriptor = SString(title != nullptr ? title : ""); }

void SHtml::GetDescriptor(SString& title) const { title = fDescriptor; }

// ---- the output folder ----------------------------------------------------------------------------

OSErr SHtml::OpenFolder(const std::string& path)
{
    // The former folder is given up before the new one is tried, so after a failure no folder is
    // open and the path is empty.
    CloseFolder();
    const int fd = ::open(path.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (fd < 0) return HtmlErrnoError(errno);
    fFolderFD = fd;
    fFolderPath = path;
    return noErr;
}

// Setting the descriptor back to -1 makes a second call do nothing and keeps a number the system
// has since reused from being closed by mistake.
void SHtml::CloseFolder()
{
    if (fFolderFD >= 0) ::close(fFolderFD);
    fFolderFD = -1;
    fFolderPath.clear();
}

std::string SHtml::GetTargetPath() const { return fFolderPath; }

void SHtml::NotifyFailure(SInt16 n, OSErr err) const
{
    // With no folder set, or one that cannot be turned into a spec, the notice goes out without
    // the folder and without err.
    FSSpec folder{};
    if (fFolderPath.empty() || FSPathMakeFSSpec(fFolderPath, &folder) != noErr) {
        Notify(n, "");
        return;
    }
    NotifyFileError(n, folder, err);
}

void SHtml::SetTargetDirectory(SInt16 vRefNum, SInt32 dirID)
{
    fVRefNum = vRefNum;
    fDirID = dirID;
    // The ids are kept only when the folder really opened; otherwise GetVRefNum and GetDirID both
    // report 0.
    if (OpenFolder(FSDirectoryPath(dirID)) != noErr) {
        fVRefNum = 0;
        fDirID = 0;
    }
}

OSErr SHtml::GetTargetDirectory(SString* name)
{
    FSSpec parent{};
    if (!FileDialogService::Get().AskChooseFolder("Choose a folder for the web pages", "", parent)) return -1;
    return MakeTargetDirectory(parent, name);
}

OSErr SHtml::MakeTargetDirectory(const FSSpec& parent, const SString* name)
{
    std::string base;
    if (name == nullptr || name->IsEmpty() || !MakeSafeFileNameMacRoman(*name, base, kHtmlStemBytes))
        base = kHtmlDefaultFolder;
    const std::string parentPath = FSSpecPath(parent);
    const int parentFD = ::open(parentPath.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (parentFD < 0) return HtmlErrnoError(errno);
    // Starting from dupFNErr lets the loop make its first pass, and only that error keeps it
    // going. For the base name "Run" it tries Run, Run-1, Run-2 and so on up to Run-1000, which is
    // 1001 names; any other error ends the search.
    OSErr err = dupFNErr;
    std::string made;
    for (SInt32 k = 0; k <= kMaxNameTries && err == dupFNErr; ++k) {
        const std::string candidate = k == 0 ? base : base + "-" + std::to_string(k);
        if (!SafeNameStaysInFolder(parentPath, candidate)) {
            err = bdNamErr;
            break;
        }
        // mkdirat itself fails on a name already taken, so no separate test is needed and an
        // existing folder is never adopted as the new one.
        err = ::mkdirat(parentFD, candidate.c_str(), 0755) == 0 ? noErr : HtmlErrnoError(errno);
        if (err == noErr) made = candidate;
    }
    ::close(parentFD);
    if (err != noErr) return err;
    const std::string path = parentPath + "/" + made;
    FSSpec folder{};
    SInt32 dirID = 0;
    Boolean isFolder = false;
    if (OSErr e = FSPathMakeFSSpec(path, &folder); e != noErr) return e;
    if (OSErr e = FSpGetDirectoryID(&folder, &dirID, &isFolder); e != noErr) return e;
    if (OSErr e = OpenFolder(path); e != noErr) return e;
    // The ids are set last, once the folder is open, so that they describe the same folder as
    // fFolderFD.
    fVRefNum = folder.vRefNum;
    fDirID = dirID;
    return noErr;
}

// ---- templates ------------------------------------------------------------------------------------

std::string SHtml::GetHandle(SInt16 id)
{
    const char* lines811[] = {"<html><title><@Title></title>", "<body><p>", "<h2> <@Title> </h2>", "<hr><p>"};
    // The first cell is left empty: the template held an image's attribute
    // lines without an image.
    const char* lines812[] = {"<p></p>",
                              "<P><TABLE BORDER=1>",
                              "   <TR>",
                              "      <TD WIDTH=110 HEIGHT=92>",
                              "      </TD><TD WIDTH=293 HEIGHT=92>",
                              "         <P>This page was created by Qyntel ver. <@version><BR>",
                              "         <@date>",
                              "      </TD></TR>",
                              "</TABLE></P>",
                              "</body>",
                              "</html>"};
    const char* lines813[] = {
        "<IMG src = \"<@ImageName>\" X-SAS-UseImageWidth X-SAS-UseImageHeight BORDER=0 ALIGN=bottom>"};
    const char* lines815[] = {"<P><EMBED SRC=\"<@MovieFileName>\"", "PLUGINSPAGE=\"\" <@DIMENSIONS>",
                              "CONTROLLER=TRUE LOOP=TRUE AUTOPLAY=FALSE></EMBED>", "</P>"};
    std::string text;
    // Each line gets a closing CR. In the movie template one EMBED tag runs over three lines, and
    // the CR is also the white space that keeps its attributes apart.
    auto join = [&text](const char* const* lines, size_t n) {
        for (size_t i = 0; i < n; ++i) text.append(lines[i]).push_back('\r');
    };
    switch (id) {
        case kHtmlHead: join(lines811, std::size(lines811)); break;
        case kHtmlFoot: join(lines812, std::size(lines812)); break;
        case kHtmlPicture: join(lines813, std::size(lines813)); break;
        case kHtmlMovie: join(lines815, std::size(lines815)); break;
        default: break;
    }
    return text;
}

std::string SHtml::EscapeText(const SString& macRoman)
{
    std::string out;
    out.reserve(size_t(macRoman.Length()) + 8);
    for (SInt32 i = 0; i < macRoman.Length(); ++i) {
        // The byte must be unsigned: as a signed char, a value from 0x80 up would be negative,
        // pass the ASCII test below and be copied raw.
        const auto b = static_cast<UInt8>(macRoman.Data()[i]);
        switch (b) {
            case '&': out += "&amp;"; break;
            case '<': out += "&lt;"; break;
            case '>': out += "&gt;"; break;
            case '"': out += "&quot;"; break;
            case '\'': out += "&#39;"; break;
            default:
                // A Mac Roman byte from 0x80 up becomes its Unicode number in decimal: 0x8E, an e
                // with acute accent, comes out as "&#233;". The page is therefore plain ASCII here
                // and does not depend on a declared character set.
                if (b < 0x80)
                    out.push_back(char(b));
                else
                    out += "&#" + std::to_string(MacRomanToUnicode(b)) + ";";
                break;
        }
    }
    return out;
}

std::string SHtml::PercentEncode(const std::string& utf8)
{
    static constexpr char kHex[] = "0123456789ABCDEF";
    std::string out;
    for (const char c : utf8) {
        const auto b = static_cast<unsigned char>(c);
        if ((b >= 'A' && b <= 'Z') || (b >= 'a' && b <= 'z') || (b >= '0' && b <= '9') || b == '-' || b == '.' ||
            b == '_' || b == '~') {
            out.push_back(c);
        } else {
            // Each byte is encoded by itself, high half first: a space (0x20) gives %20, and an
            // accented e, two bytes in UTF-8, gives %C3%A9.
            out.push_back('%');
            out.push_back(kHex[b >> 4]);
            out.push_back(kHex[b & 15]);
        }
    }
    return out;
}

std::string SHtml::ReplaceAttributes(std::string text, SAttribValueSet* attributes)
{
    if (text.empty() || attributes == nullptr) return text;
    SAttribValueSetIterator it(attributes);
    SString name, value;
    while (it.Next(name, value)) {
        if (name.IsEmpty()) continue;
        // Tags match by exact spelling, case included. With Title set to "A<B", the tag at
        // position 13 of the head's first line is replaced by the 6 characters "A&lt;B", and the
        // search goes on from 19. Since escaping turns every "<" into an entity, a value cannot
        // form a tag for a later attribute either.
        const std::string tag = "<@" + HtmlStringOf(name) + ">";
        const std::string with = EscapeText(value);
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

// ---- table pieces -----------------------------------------------------------------------------------

void SHtml::StartTable()
{
    if (!IsPageOpen()) AssertionFailed("fStream", "Source/Documents/LayoutEditor/SHtml", 0);
    Put("<P><TABLE BORDER=1>\r");
}

void SHtml::EndTable() { Put("\r</TABLE></P>\r"); }
void SHtml::StartRow() { Put(" <TR>\r"); }
void SHtml::EndRow() { Put("\r</TR>\r"); }
void SHtml::StartCell() { Put(" <TD>\r"); }
void SHtml::EndCell() { Put("\r</TD>\r"); }

void SHtml::AddCell(char** handle)
{
    StartCell();
    if (handle != nullptr && *handle != nullptr) AddBytes(*handle, long(GetHandleSize(handle)));
    EndCell();
}

void SHtml::AddBytes(const char* data, long length)
{
    // Without an open page the bytes are dropped silently, so the table methods and AddHandle may
    // be called then with no effect. The data is copied into the buffer, and the caller may free
    // it on return.
    if (fPageFD < 0 || data == nullptr || length <= 0) return;
    fPageBuffer.append(data, size_t(length));
    if (fPageBuffer.size() >= kHtmlPageFlushBytes) FlushPage();
}

void SHtml::FlushPage()
{
    if (fPageFD < 0 || fPageBuffer.empty()) return;
    const OSErr err = HtmlWriteAll(fPageFD, fPageBuffer.data(), fPageBuffer.size());
    // Only the first error is kept, as later ones often follow from it. The buffer is emptied even
    // after a failure, so it cannot keep growing, and those bytes are not tried again.
    if (err != noErr && fPageError == noErr) fPageError = err;
    fPageBuffer.clear();
}

void SHtml::AddFile(FSSpec& file)
{
    std::ifstream in(FSSpecPath(file), std::ios::binary);
    if (!in) return;
    const std::string bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    AddBytes(bytes.data(), long(bytes.size()));
}

// ---- files in the output folder ---------------------------------------------------------------------

OSErr SHtml::GetTempHtmlSpec(FSSpec& spec, const char* stem, const char* suffix)
{
    if (fFolderFD < 0) AssertionFailed("fVRefNum and fDirID", "Source/Documents/LayoutEditor/SHtml", 0);
    std::string safeStem;
    if (stem != nullptr && *stem != '\0') MakeSafeFileNameMacRoman(SString(stem), safeStem, kHtmlStemBytes);
    for (SInt32 k = 1; k <= kMaxNameTries; ++k) {
        const std::string name = safeStem + std::to_string(k) + (suffix != nullptr ? suffix : "");
        if (!SafeNameStaysInFolder(fFolderPath, name)) return bdNamErr;
        struct stat st;
        // Success means the name is taken, and because links are not followed that includes a link
        // pointing nowhere. Only ENOENT means free. Nothing is created here, so the name is not
        // reserved for the caller.
        if (::fstatat(fFolderFD, name.c_str(), &st, AT_SYMLINK_NOFOLLOW) == 0) continue;
        if (errno != ENOENT) return HtmlErrnoError(errno);
        return FSPathMakeFSSpec(fFolderPath + "/" + name, &spec) == noErr ? OSErr(noErr) : OSErr(fnfErr);
    }
    return dupFNErr;
}

OSErr SHtml::CreateNumberedFile(const std::string& safeStem, const char* suffix, int& fd, std::string& name)
{
    fd = -1;
    if (fFolderFD < 0) AssertionFailed("fVRefNum and fDirID", "Source/Documents/LayoutEditor/SHtml", 0);
    for (SInt32 k = 1; k <= kMaxNameTries; ++k) {
        name = safeStem + std::to_string(k) + (suffix != nullptr ? suffix : "");
        if (!SafeNameStaysInFolder(fFolderPath, name)) return bdNamErr;
        // O_EXCL makes the test for a free name and the creation one step, so two writers cannot
        // get the same file. EEXIST moves on to the next number; any other error ends the search
        // at once.
        fd = ::openat(fFolderFD, name.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0644);
        if (fd >= 0) return noErr;
        if (errno != EEXIST) return HtmlErrnoError(errno);
    }
    return dupFNErr;
}

// ---- the page ------------------------------------------------------------------------------------------

OSErr SHtml::StartPage(const char* title, const char* layoutName, const char* workspace)
{
    if (fFolderFD < 0) return dirNFErr;
    // One page at a time: a second StartPage before EndPage is refused and leaves the open page as
    // it is.
    if (fPageFD >= 0) return dupFNErr;
    SAttribValueSet attributes;
    attributes.AddAttribute("Title", title != nullptr ? title : "");
    attributes.AddAttribute("LayoutName", layoutName != nullptr ? layoutName : "");
    attributes.AddAttribute("Workspace", workspace != nullptr ? workspace : "");
    attributes.AddAttribute("Date", HtmlPageDate().c_str());
    const int fd = ::openat(fFolderFD, "index.html", O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0644);
    if (fd < 0) return HtmlErrnoError(errno);
    // The descriptor must be set before the head is added, since AddBytes ignores data while no
    // page is open. The error and buffer are cleared first so that nothing carries over from an
    // earlier page.
    fPageFD = fd;
    fPageError = noErr;
    fPageBuffer.clear();
    AddHandle(kHtmlHead, &attributes);
    return noErr;
}

OSErr SHtml::IncludePic(PicItem* item)
{
    if (item == nullptr) return -1;
    Rect frame = item->BoundingRect(false);
    if (frame.right <= frame.left || frame.bottom <= frame.top) return noErr;
    Pic recorded("html picture");
    {
        StPicOpen open(&recorded, frame);
        // Draw gets a copy of the frame, so whatever it does to the rectangle, the export below
        // still uses the one recorded with. The inner scope destroys open before the picture is
        // read.
        Rect where = frame;
        item->Draw(&where);
    }
    std::string bytes;
    // The bytes are made before any file is created, so a failed export leaves nothing to remove.
    if (const OSErr err = HtmlPictureBytes(recorded, frame, fFormat, bytes); err != noErr) return err;
    SString title;
    item->GetTitle(title);
    std::string stem;
    // An untitled item keeps an empty stem and is named by its counter and suffix alone; one
    // titled "Plot" becomes Plot1 plus the suffix, or Plot2 if that is taken.
    if (!title.IsEmpty()) MakeSafeFileNameMacRoman(title, stem, kHtmlStemBytes);
    int fd = -1;
    std::string name;
    const SString suffix = PicFileSuffix(fFormat);
    const std::string suffixText(suffix.Data(), size_t(suffix.Length()));
    if (const OSErr err = CreateNumberedFile(stem, suffixText.c_str(), fd, name); err != noErr) return err;
    OSErr err = HtmlWriteAll(fd, bytes.data(), bytes.size());
    // Some file systems report a failed write only on close, so its result counts too, but it does
    // not replace an earlier error.
    if (::close(fd) != 0 && err == noErr) err = HtmlErrnoError(errno);
    if (err != noErr) {
        ::unlinkat(fFolderFD, name.c_str(), 0);
        return err;
    }
    // The tag is added only after the file is complete, so the page does not point to a picture
    // that failed and was removed.
    SAttribValueSet attributes;
    // Attribute values are read as Mac Roman by EscapeText, hence the conversion from UTF-8. The
    // encoded name is ASCII with no character that EscapeText changes, so it reaches the page as
    // it is.
    attributes.AddAttribute("FileName", UTF8ToMacRoman(name).c_str());
    attributes.AddAttribute("ImageName", PercentEncode(name).c_str());
    AddHandle(kHtmlPicture, &attributes);
    return noErr;
}

OSErr SHtml::FormatPicList(PicList& list)
{
    if (fFolderFD < 0) return noErr;
    // The list counts from 1. A null item makes IncludePic return -1 and so ends the run.
    for (SInt32 i = 1; i <= SInt32(list.GetCount()); ++i)
        if (const OSErr err = IncludePic(list.GetItem(i)); err != noErr) return err;
    // This covers only what has been flushed so far; text still in the buffer may yet fail in
    // EndPage.
    return fPageError;
}

OSErr SHtml::IncludeMovie(SMovie* movie)
{
    if (movie == nullptr) return kNoMovieErr;
    int fd = -1;
    std::string name;
    // Creating the file reserves the name, first "qyntel-movie1". The descriptor is closed again
    // because SaveAs works from a file spec, and on failure the reserved file is removed.
    if (const OSErr err = CreateNumberedFile(kHtmlMovieStem, nullptr, fd, name); err != noErr) return err;
    ::close(fd);
    FSSpec spec{};
    OSErr err = FSPathMakeFSSpec(fFolderPath + "/" + name, &spec);
    if (err == noErr) err = movie->SaveAs(spec);
    if (err != noErr) {
        ::unlinkat(fFolderFD, name.c_str(), 0);
        return err;
    }
    const Rect bounds = movie->GetBounds();
    const SInt32 width = SInt32(bounds.right) - bounds.left;
    // The controller bar adds 16 to the height only: a movie of 320 by 240 gives "WIDTH=320
    // HEIGHT=256".
    const SInt32 height = SInt32(bounds.bottom) - bounds.top + kMovieControllerHeight;
    const std::string dimensions = "WIDTH=" + std::to_string(width) + " HEIGHT=" + std::to_string(height);
    SAttribValueSet attributes;
    attributes.AddAttribute("MovieFileName", PercentEncode(name).c_str());
    attributes.AddAttribute("DIMENSIONS", dimensions.c_str());
    AddHandle(kHtmlMovie, &attributes);
    return noErr;
}

void SHtml::EndPage() { EndPage(nullptr); }

void SHtml::EndPage(SAttribValueSet* attributes)
{
    if (fPageFD < 0) return;
    // The foot and the last flush both need the open descriptor, so it is reset only at the end.
    // After that a second EndPage returns at once, while fPageError stays readable until the next
    // StartPage.
    AddHandle(kHtmlFoot, attributes);
    FlushPage();
    if (::close(fPageFD) != 0 && fPageError == noErr) fPageError = HtmlErrnoError(errno);
    fPageFD = -1;
}
