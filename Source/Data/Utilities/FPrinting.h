#pragma once
// The printing module's page geometry and the drawing of header, body and
// footer pictures, on the printed page and in the preferences' preview.
#include "Platform/PowerPlant/PP_Types.h"
#include "Platform/PowerPlant/UPrinting.h"
#include "Platform/QuickDraw/QDPicture.h"
#include "Platform/Toolbox/MacTypes.h"
#include "SClass/Strings/SStringArray.h"

#include <utility>

class FWorkspace;
class GenericPreferences;
class PicItem;
class PicList;
class SPicture;
class SString;

class FPrinting {
public:
    // Opens a job on inPrefs (the application's when null) and keeps its
    // printable page; 0 x 0 when no session could be made (outError says why).
    FPrinting(long& outError, GenericPreferences* inPrefs);
    // The printable page of the stored format, portrait at 100 %.
    SInt32 pageWidth = 0;
    SInt32 pageHeight = 0;
    GenericPreferences* preferences = nullptr;

    // False when width / height >= height / width (a square is landscape).
    static bool IsPortrait(long inWidth, long inHeight);
    static float GetScale(long inWidth, long inHeight, bool inHideHeader, bool inHideFooter);
    static SDimension32 GetBodySize(float inScale, bool inPortrait, bool inHideHeader, bool inHideFooter);
    static float GetAspectRatio(bool inPortrait, bool inHideHeader, bool inHideFooter);
    // The page-setup dialog of the menus; the format is saved either way.
    bool PageSetupDialog();
    // A layout's page setup: starts from, and answers, its orientation and
    // scale (percent); the stored format stays portrait at 100 %.
    bool PageSetupDialog(bool& ioPortrait, float& ioScale);
    // Takes a copy of the flattened format into the preferences.
    void SaveFormatToPrefs(PMPageFormat inFormat);

    // The default printable page: with true (width, height), with false
    // (height, width). Without a page model, 540 by 756 either way.
    static std::pair<SInt32, SInt32> GetDefaultPageSize(bool inWidthFirst);
    // The default height of the header or of the footer band.
    static SInt32 GetDefaultHeaderFooterSize();
    // The default page less header and footer: (width, height).
    static std::pair<SInt32, SInt32> GetDefaultBodySize(bool inWidthFirst);
};

// A picture's justification in its band: 4 fills the band; 0 fits the
// picture into it with its proportions kept (see FPrint::DrawLayoutPict).
constexpr SInt32 kLayoutPictFill = 4;

// The application's page model; null until the application makes it.
extern FPrinting* gPrinting;

// How a band picture is sized to its rectangle: 0 fitted with its
// proportions, 1 and 4 stretched, 2 the rectangle's height, 3 its width.
typedef UInt8 PageJustification;

// A page's decoration and body size, filled by DefaultLayout or
// NoHeadersLayout; the pictures belong to the preferences.
struct PageLayout {
    SInt32 pageWidth = 0;
    SInt32 pageHeight = 0;
    TextTraitsRecord textTraits{};
    SStringArray footerFields;
    SStringArray headerFields;
    SInt32 footerHeight = 0;
    SInt32 headerHeight = 0;
    bool downFirst = false;
    PageJustification bodyFill = 0;
    SInt32 bodyPosition = 4;
    PicHandle bodyPict = nullptr;
    PageJustification footerFill = 0;
    SInt32 footerPosition = 4;
    PicHandle footerPict = nullptr;
    PageJustification headerFill = 0;
    SInt32 headerPosition = 4;
    PicHandle headerPict = nullptr;
};

// How a list of pictures is tiled on printed pages.
struct TileArrangement {
    SInt32 panels = 1;        // pictures per page; negative: each picture over several pages
    SInt32 dimension = 1;     // columns when fillAcross, else rows
    bool fillAcross = true;   // fill a row left to right, then the next
    bool fillAcrossShown = true;
    SInt32 placement = 4;     // position of the block of tiles, 0-8 (above 8: centre)
    UInt8 spread = 0;         // 0 none, 1 equal gaps, 2 vertical, 3 horizontal, 4 both
};

// The grid of a page's tiles: (columns, rows).
std::pair<SInt32, SInt32> TileGrid(const TileArrangement& inArrangement);

class FPrint {
public:
    // Places a grid of cells on a body: the free width and height left, the
    // block's origin and the gaps between cells (ioGap comes in as (0, 0)).
    // Cell (c, r) starts at origin + (c x (cell width + gap.h), r x (cell height + gap.v)).
    static void CalculateLayout(SDimension32 inBody, SDimension32 inCell, TileArrangement inArrangement, long& outHLeft,
                                long& outVLeft, SPoint32& outOrigin, SPoint32& ioGap, long inTop);
    // Draws a header, body or footer picture into inBand, on the printed page
    // and in the preferences' preview alike; nothing without a picture.
    // Justification (PageJustification): 0 fitted with its proportions, 2 the
    // band's height, 3 its width, 1, 4 and others the whole band. Positions 0
    // to 8 are the cells of a three by three grid, row by row (0 top left, 4
    // the centre, 8 bottom right); others read as the centre.
    static void DrawLayoutPict(PicHandle inPicture, SInt32 inJustification, SInt32 inPosition, const Rect& inBand);
    // Where DrawLayoutPict puts a picture of inFrame's size.
    static Rect LayoutPictRect(const Rect& inFrame, SInt32 inJustification, SInt32 inPosition, const Rect& inBand);

    // ---- print jobs --------------------------------------------------------------------
    // Opens a session on inPrefs' stored page format (the session's default
    // when there is none or it cannot be read). Without a session every print
    // call answers false.
    FPrint(GenericPreferences* inPrefs, long* outError);
    ~FPrint();
    FPrint(const FPrint&) = delete;
    FPrint& operator=(const FPrint&) = delete;

    bool HasSession() const { return session != nullptr; }
    bool PageSetupDialog();
    bool PageSetupDialog(bool& ioPortrait, float& ioScale);
    OSStatus SetPageFormatIndividual(UInt16 inOrientation, double inScale);
    OSStatus GetPageFormatIndividual(UInt16& outOrientation, double& outScale);
    SDimension32 GetCurrentPageSize();
    SDimension32 GetCurrentPaperSize();
    PMPageFormat GetPageFormat() const { return pageFormat; }
    PMPrintSettings GetPrintSettings() const { return printSettings; }
    PMPrintSession GetSession() const { return session; }

    bool PrintOnePage(PicItem* inPicture, long inPosition, PageLayout& ioLayout, bool inAllowEnlarge);
    // One page as its own document, without dialog.
    bool PrintPicOnOnePage(PicItem* inPicture, long inPosition, PageLayout& ioLayout, bool inAllowEnlarge,
                           long inPage, long inTotalPages);
    bool PrintMultiplePages(PicList* inList, long inPosition, PageLayout& ioLayout, bool inAllowEnlarge);
    // One large picture over the pages it covers, stepping by the layout's
    // page size; a last row or column under inMinimumFraction of a page is
    // dropped.
    bool PrintContinuous(PicItem* inPicture, PageLayout& ioLayout, float inMinimumFraction, Rect* inExtent);

    static void DefaultLayout(PageLayout& outLayout, GenericPreferences* inPrefs, FWorkspace* inWorkspace,
                              SString& inLayoutName, SString& inGroupName);
    static void DefaultHeaderFooter(PageLayout& ioLayout, GenericPreferences* inPrefs, FWorkspace* inWorkspace,
                                    SString& inLayoutName, SString& inGroupName);
    static void NoHeadersLayout(PageLayout& outLayout, GenericPreferences* inPrefs);
    // The tokens known when a layout is filled ("#date" ... "#machineName").
    static void ReplaceLayoutInfoFields(SStringArray& ioFields, FWorkspace* inWorkspace, SString& inLayoutText,
                                        SString& inGroupText);
    // Six fields in two rows across pageWidth, recorded at 100 % and drawn
    // into inBand so the text keeps its printed size at any scale.
    void DrawLayoutText(SStringArray& inFields, long inBandHeight, Rect& inBand, TextTraitsRecord& inTraits,
                        long inPage, long inTotalPages, bool inIsHeader);
    void DrawLayoutInfo(PageLayout& inLayout, SDimension32 inPageSize, long inPage, long inTotalPages);

    // ---- the arrangement dialog (layout 4700) and its previews ----
    // True on Print (always when inSilent, which shows nothing); fills the
    // page in picture units, the band heights, the arrangement and the flags.
    bool GetArrangementSettings(SDimension32& ioPageSize, long& outFooterHeight, long& outHeaderHeight,
                                long inPictureCount, SDimension32 inCell, TileArrangement& ioArrangement,
                                bool& outSaveSettings, bool& outSaveAsDefault, long inPanelWidth, long inPanelHeight,
                                bool inHideHeader, bool inHideFooter, PicList* inList, bool inSilent);
    // The first page's tiles, numbered; the pane takes the picture "DTA".
    void DrawTileArrangement(SPicture* inPreview, SDimension32 inPage, SDimension32 inCell,
                             TileArrangement& inArrangement, long inPictureCount, float inWidthRatio,
                             float inHeightRatio, long inFooterHeight, long inHeaderHeight, PicList* inList);
    // The pages the first picture covers, each with its part of the picture.
    void DrawTileArrangementMulti(SPicture* inPreview, SDimension32 inPage, SDimension32 inPicture,
                                  float inWidthRatio, float inHeightRatio, long inPanelWidth, long inPanelHeight,
                                  long inFooterHeight, long inHeaderHeight, PicList* inList);

    // The job's page at 100 % before the print scale, and the bands' share
    // of its height.
    SInt32 pageWidth = 0;
    SInt32 pageHeight = 0;
    float headerFraction = 0;
    float footerFraction = 0;

    // ---- picture lists in tiles, or each picture over several pages (FPrintTiles.cpp) ----
    // Several pictures a page in the arrangement's grid, every cell the size
    // of the list's largest tile. An empty list prints nothing and asks nothing.
    bool PrintSeparatePages(PicList* inList, TileArrangement& ioArrangement, PageLayout& ioLayout);
    // Each picture over the pages it covers, stepping by the layout's page
    // size (the picture's size when that is 0 or less).
    bool PrintSeparatePagesContinuous(PicList* inList, TileArrangement& ioArrangement, PageLayout& ioLayout);

private:
    float BodyFraction(const PageLayout& inLayout, SDimension32 inPage);
    SDimension32 ChooseOrientation(const PageLayout& inLayout, double inContentWidth, double inContentHeight,
                                   SDimension32 inPage, float& ioFraction);
    SDimension32 ApplyScale(double inScale);
    bool RunPrintDialog(UInt32 inLastPage, UInt32& outFirst, UInt32& outLast);
    // Draws one picture page into the open document; false when the page
    // could not be begun.
    bool PrintPicPage(PicItem* inPicture, long inPosition, PageLayout& ioLayout, bool inAllowEnlarge, long inPage,
                      long inTotalPages);
    void CountPrintedPage();

    GenericPreferences* preferences = nullptr;
    PMPrintSession session = nullptr;
    PMPageFormat pageFormat = nullptr;
    PMPrintSettings printSettings = nullptr;
};

// Sets a job's orientation and scale for a scope and puts the old ones back.
class StPageFormatChanger {
public:
    StPageFormatChanger(FPrint* inJob, UInt16 inOrientation, double inScale);
    ~StPageFormatChanger();
    StPageFormatChanger(const StPageFormatChanger&) = delete;
    StPageFormatChanger& operator=(const StPageFormatChanger&) = delete;

private:
    FPrint* fJob;
    UInt16 fOrientation = 1;
    double fScale = 100.0;
};

// Disposes of the picture in ioPicture and clears it, then asks the person
// for a picture file; a chosen file's picture (the bytes after the 512-byte
// file header) goes into ioPicture. True when a file was chosen; a file
// that holds no picture (too short, or an empty frame) leaves ioPicture
// empty.
bool ReadPictFromFile(PicHandle& ioPicture);

// Picture panes print through the application's print job (installed at start-up).
void InstallPicturePrinting();
