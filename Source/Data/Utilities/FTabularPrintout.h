#pragma once
// A table printed as pages: a title picture repeated above each page
// picture, at an orientation and scale chosen for the table's size.
#include "Platform/PowerPlant/PP_Types.h"
#include "Platform/Toolbox/MacTypes.h"

class GenericPreferences;
class PicItem;
class PicList;
struct PageLayout;

// Orientation and scale of a table printout:
// 0 portrait at 100 % when the table fits its width, else landscape (shrunk
//   when wider, or taller, than the landscape body);
// 1 (and above 4) portrait at 100 % when it fits, else as 3;
// 2 portrait, shrunk to the width when wider;
// 3 landscape, shrunk to the width when wider;
// 4 the orientation that needs the smaller scale for width and height
//   (landscape on a tie), at that scale.
typedef UInt8 TablePrintOptions;

class FTabularPrintout {
public:
    // firstPageHeight receives the height left below the title on a page,
    // in table units: the caller cuts the table into pieces of that height.
    FTabularPrintout(SDimension32 inTitleSize, SDimension32 inTableSize, TablePrintOptions inOptions,
                     long& outFirstPageHeight);
    ~FTabularPrintout();
    FTabularPrintout(const FTabularPrintout&) = delete;
    FTabularPrintout& operator=(const FTabularPrintout&) = delete;

    // Portrait or landscape, and the scale (above 1 shrinks), for a table
    // of inMaxWidth by inTotalHeight on the default bodies.
    static void ChooseOrientation(SInt32 inMaxWidth, SInt32 inTotalHeight, TablePrintOptions inOptions,
                                  bool& outPortrait, float& outScale);

    // Cuts inRows rows of inRowHeight into pages of inPageHeight: a row that
    // starts on a page goes on it (the page picture then prints a little
    // smaller), and every page holds at least one row.
    static void PageRows(SInt32 inRows, SInt32 inRowHeight, long inPageHeight, SInt32& outRowsPerPage,
                         SInt32& outPages);

    // Takes the title picture; before the first page is added.
    void AddTitlePict(PicItem* inTitle);
    // Takes one page picture (inPageRect its rectangle) and makes a printed
    // page of it below a copy of the title.
    void AddPagePict(PicItem* inPage, Rect inPageRect);
    // One page picture a page, each where the title's place puts it.
    bool Print(PageLayout& ioLayout, GenericPreferences* inPrefs);

    PicItem* titlePict = nullptr;
    PicList* pages = nullptr;
    SInt32 pageWidth = 0;
    SInt32 pageHeight = 0;
    float scale = 1.0f;
    Rect titleRect{};
    Rect tableRect{};
    Rect pageRect{};
};
