#pragma once
// The HTML page writer of batch output: every picture as a graphics file in
// a new output folder, and "index.html" beside them showing the pictures in
// order between a fixed head and foot. Templates carry tags "<@Name>" that
// the attributes given replace; every value is escaped first, so names taken
// from keyword values or samples stay text and never form a tag.
//
// Files are made relative to the output folder's descriptor (mkdirat/openat,
// exclusive, never through a symbolic link), with names made one safe path
// component, so nothing is written outside that folder nor over a file.
#include "Platform/Toolbox/Files.h"
#include "Platform/Toolbox/MacTypes.h"
#include "SClass/Strings/SString.h"

#include <string>

class PicItem;
class PicList;
class SAttribValueSet;
class SMovie;

class SHtml {
public:
    // Template numbers.
    enum : SInt16 { kHtmlHead = 811, kHtmlFoot = 812, kHtmlPicture = 813, kHtmlMovie = 815 };
    // How many numbered names are tried before giving up with dupFNErr.
    static constexpr SInt32 kMaxNameTries = 1000;
    // The controller bar a movie's embed is taller by.
    static constexpr SInt32 kMovieControllerHeight = 16;
    static constexpr OSErr kNoMovieErr = 801;

    SHtml();
    // Does not write the foot of an open page; its file is closed.
    virtual ~SHtml();
    SHtml(const SHtml&) = delete;
    SHtml& operator=(const SHtml&) = delete;

    virtual void SaveAs() {}
    virtual void SetDescriptor(const char* title);
    virtual void GetDescriptor(SString& title) const;
    // Asks for a parent folder and makes the output folder in it (named after
    // name, "qyntel-html" when none). 0, -1 when the person cancelled, else
    // the file system's error.
    virtual OSErr GetTargetDirectory(SString* name);
    // The same without asking: the output folder made inside parent.
    OSErr MakeTargetDirectory(const FSSpec& parent, const SString* name);
    // An existing folder receives the output as it is.
    void SetTargetDirectory(SInt16 vRefNum, SInt32 dirID);
    SInt32 GetDirID() const { return fDirID; }
    SInt16 GetVRefNum() const { return fVRefNum; }
    // The output folder's path; "" before one is set.
    std::string GetTargetPath() const;

    // Creates "index.html" and writes its head; 0 or the error (dupFNErr
    // when the folder already holds one). No page is open after an error.
    virtual OSErr StartPage(const char* title, const char* layoutName, const char* workspace);
    // Every item in order; the first nonzero result ends the loop and is
    // returned. Nothing without an output folder.
    virtual OSErr FormatPicList(PicList& list);
    // One picture as a file named after its title, and its tag while the
    // page is open. -1 for no item; a picture that cannot be recorded is
    // skipped (0); a failed name or save returns its error.
    virtual OSErr IncludePic(PicItem* item);
    // The movie saved as "qyntel-movieN" with its embed; 801 for no movie.
    virtual OSErr IncludeMovie(SMovie* movie);
    virtual void EndPage();
    // Writes the foot with the attributes and closes the page.
    virtual void EndPage(SAttribValueSet* attributes);
    // Table markup written as is while the page is open; StartTable needs a page.
    virtual void StartTable();
    virtual void EndTable();
    virtual void StartRow();
    virtual void EndRow();
    // A cell holding the handle's bytes (empty for a null handle).
    virtual void AddCell(char** handle);
    virtual void StartCell();
    virtual void EndCell();
    // The page's bytes while it is open; nothing without a page or data.
    virtual void AddBytes(const char* data, long length);
    // The whole file into the page; errors reading it are ignored.
    virtual void AddFile(FSSpec& file);

    // A template with every attribute's tags replaced, in insertion order,
    // by the escaped values.
    static std::string ReplaceAttributes(std::string text, SAttribValueSet* attributes);
    // Mac Roman text as HTML text: & < > " ' as entities, other bytes
    // outside ASCII as numeric character references.
    static std::string EscapeText(const SString& macRoman);
    // A UTF-8 file name as a URL path segment (unreserved bytes kept).
    static std::string PercentEncode(const std::string& utf8);
    // The template's text ("" for an unknown number); lines end with CR.
    static std::string GetHandle(SInt16 id);
    void AddHandle(SInt16 id, SAttribValueSet* attributes);
    // The first name stem + k + suffix (k = 1, 2, ...) that the output
    // folder does not hold; the stem is made a safe file name first.
    OSErr GetTempHtmlSpec(FSSpec& spec, const char* stem, const char* suffix);
    // The graphics format pictures are written in (the preference's by default).
    void SetOutputFormat(OSType format) { fFormat = format; }
    bool IsPageOpen() const { return fPageFD >= 0; }
    // The error of the first failed page write since StartPage.
    OSErr GetPageError() const { return fPageError; }
    // Notification n naming the output folder and why err stopped it.
    void NotifyFailure(SInt16 n, OSErr err) const;

    void Put(const std::string& text) { AddBytes(text.data(), long(text.size())); }

private:
    // Opens the folder's descriptor; noErr or the error.
    OSErr OpenFolder(const std::string& path);
    void CloseFolder();
    // Creates stem + k + suffix exclusively for k = 1, 2, ...; the file's
    // descriptor (write only) and UTF-8 name.
    OSErr CreateNumberedFile(const std::string& safeStem, const char* suffix, int& fd, std::string& name);
    void FlushPage();

    SString fDescriptor;
    SInt32 fDirID = 0;
    SInt16 fVRefNum = 0;
    OSType fFormat;
    int fFolderFD = -1;
    std::string fFolderPath;
    int fPageFD = -1;
    std::string fPageBuffer;
    OSErr fPageError = noErr;
};
