#pragma once
// The settings record of one layout (692 bytes, fixed offsets): its name, the
// batch (iteration) settings, the page geometry of single-page and batch
// output, the output kind, the view's magnification and window position, and
// the option bits. Numbers are in host order in memory.
//
// Kept here until the layout editor brings its own home for it; only the
// CoreFoundation form uses it so far.
#include "Platform/Toolbox/MacTypes.h"

#include <cstddef>

// layoutFlags bits.
enum : UInt32 {
    kLayoutTileAcross = 0x1,          // batch panels fill rows first
    kLayoutSizeByColumns = 0x2,       // defaultColumns counts columns, else rows
    kLayoutBatchResult = 0x8,
    kLayoutAskForSettings = 0x10,     // run the batch without its settings dialog
    kLayoutSaveSettings = 0x20,
    kLayoutBatchable = 0x40,
    kLayoutBatchHideHeader = 0x80,
    kLayoutBatchHideFooter = 0x100,
    kLayoutPrintDown = 0x200          // printed batch pages fill down, not across
};

struct LayoutInfoRec {
    OSType recordTag;
    SInt32 batchPanelsPerPage;
    SInt32 batchBodyHeight;
    SInt32 batchBodyWidth;
    SInt32 batchPanelArrangement;     // 0..8
    SInt32 batchPanelJustification;   // 0..4
    SInt32 singlePageBodyHeight;
    SInt32 singlePageBodyWidth;
    UInt8 singlePageHideHeader;
    UInt8 singlePageHideFooter;
    UInt8 reservedA[86];
    SInt32 printColumns;
    UInt32 layoutFlags;
    SInt32 defaultColumns;
    SInt32 pageBreaks;                // 0..6
    float magnification;
    Rect windowPosition;
    unsigned char iterator[128];      // length-prefixed, at most 127 characters
    unsigned char layoutName[64];     // at most 63
    unsigned char discriminator[64];  // at most 63
    unsigned char iterationValue[128];
    unsigned char groupName[128];
    SInt32 recordVersion;
    OSType reportType;                // 0, 'Layo', 'Tile', 'Html', 'Moov', 'Prin'
    UInt8 reservedB[24];
};
static_assert(sizeof(LayoutInfoRec) == 692);
static_assert(offsetof(LayoutInfoRec, printColumns) == 120);
static_assert(offsetof(LayoutInfoRec, magnification) == 136);
static_assert(offsetof(LayoutInfoRec, windowPosition) == 140);
static_assert(offsetof(LayoutInfoRec, iterator) == 148);
static_assert(offsetof(LayoutInfoRec, layoutName) == 276);
static_assert(offsetof(LayoutInfoRec, discriminator) == 340);
static_assert(offsetof(LayoutInfoRec, iterationValue) == 404);
static_assert(offsetof(LayoutInfoRec, groupName) == 532);
static_assert(offsetof(LayoutInfoRec, recordVersion) == 660);
static_assert(offsetof(LayoutInfoRec, reportType) == 664);
