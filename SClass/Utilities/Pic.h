#pragma once
// Picture items: recorded pictures (Pic), ordered lists of placed items
// (PicList) and offscreen bitmaps (PicBitmap). Every recording is scoped by
// StPicOpen; drawing between its construction and its end goes through
// sPicGraph into the item.
#include "Platform/Framework/LArray.h"
#include "Platform/PowerPlant/PP_Types.h"
#include "SClass/Utilities/SPicGraphics.h"

class CMultiPlotBitMap;
class LStream;
class SXMLElement;

// Width and height of an item's bounds.
struct PicGraphicSize {
    SInt32 width;
    SInt32 height;
};

class PicItem {
public:
    explicit PicItem(const char* title);
    virtual OSType GetType() const = 0;
    virtual ~PicItem();
    PicItem(const PicItem&) = delete;
    PicItem& operator=(const PicItem&) = delete;

    virtual void OpenPicture(Rect& r) = 0;
    virtual void Close() = 0;
    virtual SInt32 GetSize() = 0;
    // Draws so that the item's bounds fill r; nil: at BoundingRect(false).
    virtual void Draw(Rect* r) = 0;
    virtual void DrawClipped(Rect& where, Rect& clip);
    virtual Rect BoundingRect(bool includeOrigin) = 0;
    virtual Rect OriginalRect();
    // New items made by drawing this one; the caller owns them.
    virtual Pic* MakeNewPic(Rect& r);
    virtual CMultiPlotBitMap* MakeBitmap(Rect& r, bool dim);
    virtual void Dump(SInt32 depth);
    virtual void GetTitle(SString& title) const;
    virtual void SetTitle(const SString& title);
    virtual bool IsGrouped() const { return false; }
    virtual PicGraphicSize GraphicSize();
    virtual Rect GetListRect() const { return fListRect; }
    virtual void SetListRect(Rect r) { fListRect = r; }

    // Stored forms (PicStreams.cpp): the big-endian item record (type, list
    // rectangle, body) and the XML element. Items read are the caller's.
    void StreamTo(LStream& stream);
    static PicItem* StreamFrom(LStream& stream);
    static PicItem* CreateType(OSType type);
    SXMLElement* StreamToXML();
    static PicItem* StreamFromXML(SXMLElement* element);
    virtual void StreamSelfTo(LStream& stream) = 0;
    virtual void StreamSelfFrom(LStream& stream) = 0;
    virtual void StreamSelfFromXML(SXMLElement* element) = 0;
    virtual void StreamSelfToXML(SXMLElement* element) = 0;

    // ---- leaving the program: files and the clipboard (PicFiles.cpp) ----
    // Records the item into a new Pic of BoundingRect(false) and saves it
    // through the save dialog; true when a file was written.
    virtual bool SaveToFile(SString& name, OSType creator, bool open, OSType format);
    virtual void PutScrap(bool clearFirst);

protected:
    SStringSt fTitle;
    Rect fListRect;
};

class Pic : public PicItem, public SPicGraphObject {
public:
    explicit Pic(const char* title = nullptr);
    // Records a picture of its own that draws h; h is disposed in every case.
    Pic(PicHandle h, const char* title);
    ~Pic() override;

    OSType GetType() const override { return 'Pic '; }
    void OpenPicture(Rect& r) override;
    void Close() override;
    SInt32 GetSize() override;
    void Draw(Rect* r) override;
    Rect BoundingRect(bool includeOrigin) override;
    Rect OriginalRect() override { return fFrame; }
    // Still owned by the Pic.
    virtual PicHandle GetPicHandle() const { return fPicHandle; }

    bool IsRecording() const { return fRecordingPort != nullptr; }

    void StreamSelfTo(LStream& stream) override;
    void StreamSelfFrom(LStream& stream) override;
    void StreamSelfFromXML(SXMLElement* element) override;
    void StreamSelfToXML(SXMLElement* element) override;

    // Placeholders shown while a real picture is being computed.
    // A new picture over r (the caller owns it), titled text, showing text
    // centred in bold red-grey type.
    static Pic* PlaceholderPict(const char* text, Rect r);

private:
    void KillPicHandle();

    PicHandle fPicHandle;
    Rect fFrame;
    GrafPtr fRecordingPort;
};

// Items at their list rectangles inside the list's frame. Positions are
// 1-based; the list owns its items.
class PicList : public PicItem, public LArray {
public:
    PicList(Rect frame, const char* title, OSType kind = 'PLst');
    // An untitled list read from a body in h (which stays the caller's).
    explicit PicList(Handle h);
    ~PicList() override;

    OSType GetType() const override { return fKind; }
    void OpenPicture(Rect& r) override;
    void Close() override;
    SInt32 GetSize() override;
    void Draw(Rect* r) override;
    void DrawClipped(Rect& where, Rect& clip) override;
    Rect BoundingRect(bool includeOrigin) override;
    Rect OriginalRect() override { return BoundingRect(false); }
    void Dump(SInt32 depth) override;
    bool IsGrouped() const override { return fGrouped; }

    virtual bool Recursion(PicItem* item);
    virtual SInt16 Add(PicHandle h, Rect place);
    virtual SInt16 AddPic(PicItem* item, Rect place, SInt32 index);
    virtual SInt16 CopyPic(PicItem* item, Rect place, SInt32 index);
    virtual void Replace(SInt32 n, PicItem* item, bool takeItemSize);
    virtual void Replace(SInt32 n, PicHandle h);
    virtual Rect LargestRect(SInt32 first, SInt32 last, bool includeOrigin);
    virtual Rect TileSize() { return fFrame; }
    virtual Rect SetBoundingRect(bool includeOrigin);
    virtual Rect GetItemRect(SInt32 n, Rect* target);
    virtual void SetListTiled(bool tiled);
    virtual void PurgeItem(SInt16 n);
    virtual void SetGrouped(bool grouped) { fGrouped = grouped; }
    virtual PicItem* GetItem(SInt32 n) const;
    virtual void DeleteAll();
    virtual void DeleteItem(SInt16 n);

    bool IsTiled() const { return fTiled; }
    Pic* GetRecordItem() const { return fPicRecordItem; }

    // The list's body in a new handle (the caller's).
    Handle ConvertToHandle();
    void StreamSelfTo(LStream& stream) override;
    void StreamSelfFrom(LStream& stream) override;
    void StreamSelfFromXML(SXMLElement* element) override;
    void StreamSelfToXML(SXMLElement* element) override;

    // Tiling (PicTiles.cpp): the items one after another in equal cells of
    // the list's frame, optionally kept from straddling pages. Position
    // arrays hold nCols + 1 and nRows + 1 entries; grids have at most
    // kMaxTileLines - 1 rows and columns.
    static constexpr SInt16 kMaxTileLines = 1000;
    static constexpr SInt32 kTileCoordinateLimit = 0x3FFF;
    static void PrecomputeTilePositions(SDimension16 tile, bool pageBreaks, SInt16 nRows, SInt16 nCols,
                                        SDimension16 spacing, SDimension16 page, SInt32* x, SInt32* y);
    static Point GetNthTileStart(UInt32 n, SInt16 nRows, SInt16 nCols, bool rowMajor, const SInt32* x,
                                 const SInt32* y, SDimension16 tile, bool& beyond);
    static bool TotalOutputSize(Rect& out, SDimension16 tile, bool pageBreaks, SDimension16 spacing,
                                SDimension16 page, SInt16 nRows, SInt16 nCols);
    virtual void DrawTiled(bool rowMajor, bool countsColumns, SInt16 perLine, const SDimension16* spacing,
                           bool pageBreaks, const SDimension16* page, Rect* outSize, const Rect* clip);
    virtual PicGraphicSize LargestTile(bool includeOrigin);

protected:
    void DrawItems(const Rect& target, Rect* clip);

    Pic* fPicRecordItem;
    bool fTiled;
    bool fRecurse;
    bool fGrouped;
    Rect fFrame;
    OSType fKind;
};

class PicBitmap : public PicItem {
public:
    // Nil colours give black and white.
    PicBitmap(SInt16 depth, const RGBColor* fore, const RGBColor* back, const char* title);
    ~PicBitmap() override;

    OSType GetType() const override { return 'BMap'; }
    void OpenPicture(Rect& r) override;
    void Close() override;
    SInt32 GetSize() override;
    void Draw(Rect* r) override;
    Rect BoundingRect(bool) override { return fBounds; }
    Rect OriginalRect() override { return fBounds; }
    virtual CMultiPlotBitMap* GetBitMap() const { return fBitmap; }

    void StreamSelfTo(LStream& stream) override;
    void StreamSelfFrom(LStream& stream) override;
    void StreamSelfFromXML(SXMLElement* element) override;
    void StreamSelfToXML(SXMLElement* element) override;

private:
    SInt16 fDepth;
    Rect fBounds;
    CMultiPlotBitMap* fBitmap;
    bool fDrawing;
    RGBColor fForeColor;
    RGBColor fBackColor;
};

// A scoped recording on an item, in an offscreen world of its own (1 x 1
// unless a sized world is asked for), so that recording never touches a
// window. The port, device and clip in force before are back after the
// scope, also when it ends by an exception.
class StPicOpen {
public:
    StPicOpen(PicItem* item, Rect& r, bool sizedWorld = false);
    virtual ~StPicOpen();
    StPicOpen(const StPicOpen&) = delete;
    StPicOpen& operator=(const StPicOpen&) = delete;

    GWorldPtr GetWorld() const { return fWorld; }

private:
    PicItem* fItem;
    GWorldPtr fWorld;
    CGrafPtr fSavedPort;
    GDHandle fSavedDevice;
};

// Picture-comment scopes: groups (140/141) and polygons (160/161).
class StPicGroup {
public:
    explicit StPicGroup(bool active);
    explicit StPicGroup(const char* name);
    ~StPicGroup();
    StPicGroup(const StPicGroup&) = delete;
    StPicGroup& operator=(const StPicGroup&) = delete;

private:
    bool fActive;
    SString fName;
};

class StPicPoly {
public:
    StPicPoly();
    ~StPicPoly();
    StPicPoly(const StPicPoly&) = delete;
    StPicPoly& operator=(const StPicPoly&) = delete;
};

void InsertPictComment(SInt16 kind, SInt32 size, Handle data);
void PicStartGroup();
void PicEndGroup();
void PicStartPolygon();
void PicEndPolygon();
void PicCommentLineWidth(SInt16, SInt16);
