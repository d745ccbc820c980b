/*
 * Gives panes and dialogs their geometry, drawing, window, sound and whole-file helpers. Shapes
 * are drawn through the shared recorder sPicGraph, while font, pattern and clip calls go straight
 * to QuickDraw and act on the current port. On the file side, choosers deliver an FSSpec, the
 * readers turn it into a handle that the caller owns and must dispose of, and WriteFile swaps in a
 * finished temporary file. File errors come back as a code or null, except that a handle which
 * cannot be allocated throws.
 */
#include "SClass/FunctionLibraries/SStdLib.h"

#include "Platform/Framework/LException.h"
#include "Platform/Framework/UFileDialogService.h"
#include "Platform/Framework/UNotificationService.h"
#include "Platform/Toolbox/MacMemory.h"
#include "Platform/Toolbox/TextUtils.h"

#include <cstring>
#include <sys/stat.h>
#include <unistd.h>
#include "Platform/PowerPlant/LWindow.h"
#include "Platform/PowerPlant/UCursor.h"
#include "Platform/PowerPlant/UMouseTracking.h"
#include "Platform/PowerPlant/UScreens.h"
#include "Platform/QuickDraw/QDOffscreen.h"
#include "SClass/Strings/SString.h"
#include "SClass/Utilities/QYObjectChooser.h"
#include "SClass/Utilities/SPicGraphics.h"
#include "SClass/Utilities/UPreferencesService.h"

#include <chrono>
#include <utility>
#include <thread>

namespace {
LWindow* StdLibWindow(OpaqueWindowPtr* inWindow) { return reinterpret_cast<LWindow*>(inWindow); }

Rect StdLibPictureFrame(PicHandle inPicture)
{
    // Stays all zero for a null picture, so Width and Height report 0 and DrawCenteredPict can
    // measure before DrawPic turns the null away.
    Rect frame = {0, 0, 0, 0};
    if (inPicture != nullptr) QDGetPictureBounds(inPicture, &frame);
    return frame;
}

Rect StdLibWindowBounds(OpaqueWindowPtr* inWindow)
{
    Rect bounds = {0, 0, 0, 0};
    if (inWindow != nullptr) StdLibWindow(inWindow)->GetGlobalBounds(bounds);
    return bounds;
}
}  // namespace

short Height(PicHandle inPicture) { return RectHeight(StdLibPictureFrame(inPicture)); }
short Width(PicHandle inPicture) { return RectWidth(StdLibPictureFrame(inPicture)); }
short Height(OpaqueWindowPtr* inWindow) { return RectHeight(StdLibWindowBounds(inWindow)); }
short Width(OpaqueWindowPtr* inWindow) { return RectWidth(StdLibWindowBounds(inWindow)); }

Point Center(const Rect& r)
{
    Point p;
    // The sum is formed as int, so large coordinates do not wrap: 30000 and 32000 add to 62000,
    // and the half, 31000, fits a short again.
    p.h = static_cast<short>((r.left + r.right) / 2);
    p.v = static_cast<short>((r.top + r.bottom) / 2);
    return p;
}

Point TopLeft(const Rect& r) { return Point{r.top, r.left}; }
Point TopRight(const Rect& r) { return Point{r.top, r.right}; }
Point BottomLeft(const Rect& r) { return Point{r.bottom, r.left}; }

Rect& SortRect(Rect& ioRect)
{
    if (ioRect.right < ioRect.left) std::swap(ioRect.left, ioRect.right);
    if (ioRect.bottom < ioRect.top) std::swap(ioRect.top, ioRect.bottom);
    return ioRect;
}

// The points may be any two opposite corners: a = (h 50, v 10) and b = (h 20, v 40) first give
// left 50 and right 20, which SortRect swaps, while top 10 and bottom 40 stay.
Rect& SetRectFromDiag(Rect& outRect, Point a, Point b)
{
    outRect.top = a.v;
    outRect.left = a.h;
    outRect.bottom = b.v;
    outRect.right = b.h;
    return SortRect(outRect);
}

void PinPtToRect(const Rect* inRect, Point* ioPoint)
{
    // Expects a sorted rectangle. With left 10 and right 0, h = 5 is first raised to 10 and then
    // lowered to 0, so the right edge wins.
    if (ioPoint->h < inRect->left) ioPoint->h = inRect->left;
    if (ioPoint->h > inRect->right) ioPoint->h = inRect->right;
    if (ioPoint->v < inRect->top) ioPoint->v = inRect->top;
    if (ioPoint->v > inRect->bottom) ioPoint->v = inRect->bottom;
}

bool PtCompare(const Point& a, const Point& b) { return a.h == b.h && a.v == b.v; }

Rect GetMainDeviceRect()
{
    Rect r = {0, 0, 0, 0};
    if (GDHandle device = GetMainDevice()) r = (*device)->gdRect;
    r.top = static_cast<short>(r.top + GetMBarHeight());
    return r;
}

short GetLineHeight()
{
    FontInfo info;
    GetFontInfo(&info);
    return static_cast<short>(info.ascent + info.descent + info.leading);
}

const Pattern* Black()
{
    static Pattern sBlack;
    return GetQDGlobalsBlack(&sBlack);
}

const Pattern* White()
{
    static Pattern sWhite;
    return GetQDGlobalsWhite(&sWhite);
}

const Pattern* Gray()
{
    static Pattern sGray;
    return GetQDGlobalsGray(&sGray);
}

void ShadowFrameRect(const Rect* inRect)
{
    sPicGraph.FrameRect(inRect);
    // The frame covers pixels inside the rectangle, so lines at bottom and right fall just outside
    // it. For top 0, left 0, bottom 10, right 20 the shadow runs from h 1 to 20 at v 10, then up
    // to v 1.
    sPicGraph.MoveTo(static_cast<short>(inRect->left + 1), inRect->bottom);
    sPicGraph.LineTo(inRect->right, inRect->bottom);
    sPicGraph.LineTo(inRect->right, static_cast<short>(inRect->top + 1));
}

void FillSelectionRect(const Rect* inRect)
{
    PenState pen;
    RGBColor fore, back;
    GetPenState(&pen);
    GetForeColor(&fore);
    GetBackColor(&back);
    // PaintRect uses the pen's pattern and mode, so leftovers from earlier drawing would spoil the
    // solid grey.
    sPicGraph.PenNormal();
    const RGBColor selection = {50000, 50000, 50000};
    sPicGraph.RGBForeColor(&selection);
    sPicGraph.PaintRect(inRect);
    SetPenState(&pen);
    sPicGraph.RGBForeColor(&fore);
    sPicGraph.RGBBackColor(&back);
}

void DrawPic(short h, short v, PicHandle inPicture)
{
    if (inPicture == nullptr) return;
    Rect r;
    SetRect(&r, h, v, static_cast<short>(h + Width(inPicture)), static_cast<short>(v + Height(inPicture)));
    sPicGraph.DrawPicture(inPicture, &r);
}

void DrawCenteredPict(PicHandle inPicture, Point inCenter)
{
    DrawPic(static_cast<short>(inCenter.h - Width(inPicture) / 2),
            static_cast<short>(inCenter.v - Height(inPicture) / 2), inPicture);
}

void NoClipping()
{
    Rect everything;
    SetRect(&everything, -32000, -32000, 32000, 32000);
    ClipRect(&everything);
}

void CenterWindow(OpaqueWindowPtr* inWindow)
{
    if (inWindow == nullptr) return;
    Rect screen = {0, 0, 0, 0};
    if (GDHandle device = GetMainDevice()) screen = (*device)->gdRect;
    screen.top = static_cast<short>(screen.top + 50);
    LWindow* window = StdLibWindow(inWindow);
    Rect bounds;
    window->GetGlobalBounds(bounds);
    Point topLeft;
    // On a screen 1080 high the usable height is 1030, so a window 430 high gets top (1030 - 430)
    // / 2 = 300.
    topLeft.h = static_cast<short>((Width(screen) - Width(bounds)) / 2);
    topLeft.v = static_cast<short>((Height(screen) - Height(bounds)) / 2);
    window->DoSetPosition(topLeft);
    window->Select();
}

Point GetTopLeft(OpaqueWindowPtr* inWindow) { return TopLeft(StdLibWindowBounds(inWindow)); }

bool IsKeyDown(UInt16 inKeyCode)
{
    KeyMap keys;
    GetKeys(keys);
    return IsKeyDownInMap(keys, inKeyCode);
}


OSErr PlaySound(Boolean inPlay, SInt16)
{
    if (inPlay && !PreferencesService::Get().PreferenceOn(nullptr, "QY_MuteSounds")) SysBeep(1);
    return noErr;
}

void Pause(SInt32 inTicks)
{
    // LL makes the product 64-bit; in 32 bits it would overflow from 2148 ticks on. 30 ticks give
    // 500000 microseconds. The calling thread sleeps, and zero or negative counts return at once.
    if (inTicks > 0) std::this_thread::sleep_for(std::chrono::microseconds(inTicks * 1000000LL / 60));
}

void TBDAlert()
{
    NotificationService::Get().ShowAlert(kTBDAlertID);
}

namespace {

// The mode a new file gets: 0666 less the process's umask.
mode_t NewFileModeForWriteFile()
{
    // umask can only be read by setting it, so it is set to 0 and put back at once. A mask of 022
    // then gives the mode 0644.
    const mode_t mask = ::umask(0);
    ::umask(mask);
    return 0666 & ~mask;
}

std::vector<OSType> GetFileChosenTypes(OSType a, OSType b, OSType c, OSType d)
{
    std::vector<OSType> types;
    for (OSType t : {a, b, c, d})
        if (t != 0) types.push_back(t);
    return types;
}

}  // namespace

Boolean GetFile(FSSpec& outFile, OSType type1, OSType type2, OSType type3, OSType type4)
{
    FSSpec chosen;
    FSClearSpec(&chosen);
    if (!FileDialogService::Get().AskOpenFile(std::string(), std::string(),
                                              GetFileChosenTypes(type1, type2, type3, type4), chosen))
        return false;
    outFile = chosen;
    return true;
}

OSErr WriteFile(char* data, long length, FSSpec& file, long, long)
{
    // Null data is accepted with length 0, which leaves an empty file.
    if (length < 0 || (data == nullptr && length > 0)) return paramErr;
    const std::string path = FSSpecPath(file);
    if (path.empty()) return bdNamErr;
    FSSpec folder;
    OSErr err = FSpGetParentFolder(&file, &folder);
    if (err != noErr) return err == fnfErr ? OSErr(dirNFErr) : err;
    Boolean isFolder = false;
    if (FSpIsFolder(&folder, &isFolder) != noErr || !isFolder) return dirNFErr;

    // The old file's permissions carry over; a new file gets the usual ones.
    struct stat old;
    // Read now, because the old file is gone once the replacement has its name. 07777 keeps the
    // permission bits and drops the file-type bits.
    const mode_t mode = ::stat(path.c_str(), &old) == 0 ? (old.st_mode & 07777) : NewFileModeForWriteFile();

    FSSpec temp;
    err = FSpMakeUniqueTempFile(&folder, ".qy-write-", &temp);
    if (err != noErr) return err;
    SInt16 ref = 0;
    err = FSpOpenDF(&temp, fsRdWrPerm, &ref);
    if (err == noErr) {
        long done = 0;
        while (err == noErr && done < length) {
            // The count is 32-bit, so the data goes out in pieces of at most 1 GiB: 2.5 GiB takes
            // pieces of 1, 1 and 0.5. FSWrite sets count to the bytes written, which moves done
            // on.
            SInt32 count = static_cast<SInt32>(std::min<long>(length - done, 0x40000000L));
            err = FSWrite(ref, &count, data + done);
            done += count;
        }
        // Flushed before the swap, so the real name never points at contents still waiting in
        // memory. The close runs even after an error, but its own error counts only when nothing
        // failed earlier.
        if (err == noErr) err = FSFlushFork(ref);
        const OSErr closeErr = FSClose(ref);
        if (err == noErr) err = closeErr;
    }
    // Set while the file still has its temporary name, so it never appears under the real one with
    // the wrong permissions.
    if (err == noErr && ::chmod(FSSpecPath(temp).c_str(), mode) != 0) err = ioErr;
    if (err == noErr) err = FSpReplaceFile(&temp, &file);
    if (err != noErr) {
        ::unlink(FSSpecPath(temp).c_str());
        return err;
    }
    // The FSSpec now names an existing file.
    FSSpec fresh;
    // A failure here is ignored and the old FSSpec kept, since the contents are already in place.
    if (FSPathMakeFSSpec(path, &fresh) == noErr) file = fresh;
    return noErr;
}

OSErr WriteBlockToFile(char* data, long length, FSSpec& file, long creator, long type)
{
    return WriteFile(data, length, file, creator, type);
}

Handle ReadHandleFromFile(FSSpec* file)
{
    if (file == nullptr) return nullptr;
    SInt16 ref = 0;
    if (FSpOpenDF(file, fsRdPerm, &ref) != noErr) return nullptr;
    SInt64 size = 0;
    // Sizes and counts are SInt32 from here on, so a file of 2 GiB or more is refused.
    if (GetEOF64(ref, &size) != noErr || size > 0x7FFFFFFF) {
        FSClose(ref);
        return nullptr;
    }
    Handle h = NewHandle(static_cast<Size>(size));
    if (h == nullptr) {
        FSClose(ref);
        Throw_('nilP');
    }
    SInt32 count = static_cast<SInt32>(size);
    // An empty file yields a handle of size 0, not null, so callers can tell it from a failure.
    const OSErr err = count > 0 ? FSRead(ref, &count, *h) : noErr;
    FSClose(ref);
    // Fewer bytes than expected, say from a file shortened meanwhile, count as a failure; partial
    // contents are not returned.
    if (err != noErr || count != static_cast<SInt32>(size)) {
        DisposeHandle(h);
        return nullptr;
    }
    return h;
}

Handle ReadHandleFromFile(OSType type1, OSType type2, OSType type3, OSType type4, FSSpec* outFile)
{
    FSSpec chosen;
    if (!GetFile(chosen, type1, type2, type3, type4)) return nullptr;
    // Set before the read, so null together with a filled outFile means the file was chosen but
    // could not be read.
    if (outFile != nullptr) *outFile = chosen;
    return ReadHandleFromFile(&chosen);
}

Handle ReadHandleFromTextFile(FSSpec* outFile)
{
    FSSpec chosen;
    FSClearSpec(&chosen);
    QYObjectChooser chooser;
    if (!chooser.AskChooseOneFile(LFileTypeList(), chosen, SString(), SString("Read File"),
                                  SString("Select a text file.")))
        return nullptr;
    if (outFile != nullptr) *outFile = chosen;
    return ReadHandleFromFile(&chosen);
}

void ClearFSSpec(FSSpec* spec)
{
    if (spec != nullptr) FSClearSpec(spec);
}

Boolean TestFSSpec(const FSSpec* spec)
{
    return spec != nullptr && spec->vRefNum != 0 && spec->parID != 0;
}

Boolean IsDummyFSSpec(const FSSpec* spec)
{
    return !TestFSSpec(spec);
}

Boolean IsDirectory(FSSpec* item)
{
    Boolean isFolder = false;
    return item != nullptr && FSpIsFolder(item, &isFolder) == noErr && isFolder;
}

OSErr GetFolderDirID(FSSpec* folder, long* outDirID)
{
    if (folder == nullptr || !IsDirectory(folder)) return dirNFErr;
    SInt32 dirID = 0;
    Boolean isFolder = false;
    const OSErr err = FSpGetDirectoryID(folder, &dirID, &isFolder);
    if (err == noErr && outDirID != nullptr) *outDirID = dirID;
    return err;
}

OSErr GetAppSpec(FSSpec* outSpec)
{
    if (outSpec == nullptr) return paramErr;
    char buf[kQyPathMax];
    // readlink adds no terminating null, so the string is built from the returned length n.
    const ssize_t n = ::readlink("/proc/self/exe", buf, sizeof buf - 1);
    if (n <= 0) return fnfErr;
    return FSPathMakeFSSpec(std::string(buf, static_cast<size_t>(n)), outSpec);
}
