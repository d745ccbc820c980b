#pragma once
// The HTML page writer of batch output: every picture as a graphics file in
// an output folder, and "index.html" beside them showing the pictures in
// order between a fixed head and foot. Templates carry tags "<@Name>" that
// the attributes given replace, unescaped; a tag without an attribute stays.
//
// This is the part batch jobs use: the caller names the output folder
// (SetTargetDirectory); choosing and making that folder, movies and table
// pieces come with the batch output window.
#include "Platform/Toolbox/Files.h"
#include "Platform/Toolbox/MacTypes.h"
#include "SClass/Strings/SString.h"

#include <fstream>
#include <memory>
#include <string>

class PicItem;
class PicList;
class SAttribValueSet;

class SHtml {
public:
    // Template numbers.
    enum : SInt16 { kHtmlHead = 811, kHtmlFoot = 812, kHtmlPicture = 813 };

    SHtml();
    // Does not close an open page.
    virtual ~SHtml();
    SHtml(const SHtml&) = delete;
    SHtml& operator=(const SHtml&) = delete;

    virtual void SetDescriptor(const char* title);
    virtual void GetDescriptor(SString& title) const;
    // The folder that receives the output (it must exist).
    void SetTargetDirectory(SInt16 vRefNum, SInt32 dirID);
    SInt32 GetDirID() const { return fDirID; }

    // Opens "index.html" and writes its head; 0, or the file system's error
    // (0 with no page when the file already exists or cannot be opened).
    virtual OSErr StartPage(const char* title, const char* layoutName, const char* workspace);
    // Every item in order; the first nonzero result ends the loop. Nothing
    // without an output folder.
    virtual OSErr FormatPicList(PicList& list);
    // One picture as a file named after its title, and its tag while the
    // page is open. -1 for no item; a picture that cannot be recorded or
    // saved is skipped without a tag (0).
    virtual OSErr IncludePic(PicItem* item);
    virtual void EndPage();
    // Writes the foot with the attributes and closes the page.
    virtual void EndPage(SAttribValueSet* attributes);
    // One table cell around what follows, written as is while the page is open.
    virtual void StartCell();
    virtual void EndCell();
    // The page's bytes while it is open; nothing without a page or data.
    virtual void AddBytes(const char* data, long length);

    // A template with every attribute's tags replaced, in insertion order.
    static std::string ReplaceAttributes(std::string text, SAttribValueSet* attributes);
    // The template's text ("" for an unknown number); lines end with CR.
    static std::string GetHandle(SInt16 id);
    void AddHandle(SInt16 id, SAttribValueSet* attributes);
    // The first free name stem + k + suffix (k = 1, 2, ...) in the output folder.
    OSErr GetTempHtmlSpec(FSSpec& spec, const char* stem, const char* suffix);
    // The graphics format pictures are written in (the preference's by default).
    void SetOutputFormat(OSType format) { fFormat = format; }
    bool IsPageOpen() const { return fStream != nullptr; }

private:
    SString fDescriptor;
    SInt32 fDirID = 0;
    SInt16 fVRefNum = 0;
    OSType fFormat;
    std::unique_ptr<std::ofstream> fStream;
};
