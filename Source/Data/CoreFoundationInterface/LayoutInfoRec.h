#pragma once
// The settings record of one layout (692 bytes, fixed offsets, no gaps): its
// name, the batch (iteration) settings, the page geometry of single-page and
// batch output, the output kind, the view's magnification and window
// position, and the option bits. Numbers are in host order in memory and
// big-endian on disk (SwapLayoutBigToHost). The record is copied and stored
// as a block, so it stays a plain structure: no virtuals, no members that own
// anything.
//
// The text accessors live in Source/Documents/LayoutEditor/SLayout/LayoutInfoRec.cpp.
#include "Platform/Toolbox/MacTypes.h"

#include <cstddef>

class SString;
class SStringArray;

// layoutFlags bits.
enum : UInt32 {
    kLayoutTileAcross = 0x1,          // batch panels fill rows first
    kLayoutSizeByColumns = 0x2,       // defaultColumns counts columns, else rows
    kLayoutUnusedBit2 = 0x4,
    kLayoutBatchResult = 0x8,         // a page a batch made; not batched itself
    kLayoutAskForSettings = 0x10,     // run the batch without its settings dialog
    kLayoutSaveSettings = 0x20,
    kLayoutBatchable = 0x40,          // a batch layout: its pages get kLayoutBatchResult
    kLayoutBatchHideHeader = 0x80,
    kLayoutBatchHideFooter = 0x100,
    kLayoutPrintDown = 0x200          // printed batch pages fill down, not across
};

// reportType codes.
enum : UInt32 {
    kLayoutReportDefault = 0,
    kLayoutReportNewLayout = 'Layo',
    kLayoutReportView = 'Tile',
    kLayoutReportHTML = 'Html',
    kLayoutReportMovie = 'Moov',
    kLayoutReportPrint = 'Prin'
};

constexpr OSType kLayoutRecordTagInfo = 'Info';
constexpr SInt32 kLayoutRecordVersion = 125;
// The text of `iterator` that iterates by every Nth sample.
constexpr const char* kLayoutIterateByNth = "*IterateByNth*";

struct LayoutInfoRec {
    OSType recordTag;
    SInt32 batchPanelsPerPage;        // negative: printed continuously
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
    float magnification;              // percent
    Rect windowPosition;
    unsigned char iterator[128];      // length-prefixed, at most 127 characters
    unsigned char layoutName[64];     // at most 63
    unsigned char discriminator[64];  // at most 63
    unsigned char iterationValue[128];
    unsigned char groupName[128];
    SInt32 recordVersion;
    OSType reportType;                // 0, 'Layo', 'Tile', 'Html', 'Moov', 'Prin'
    UInt8 reservedB[24];

    // The texts as strings. The setters fail the internal check (and leave
    // the record alone) for a text longer than the field holds.
    SString GetIterator() const;
    SString GetLayoutName() const;
    SString GetDiscriminator() const;
    SString GetIterationValue() const;
    SString GetGroupName() const;
    void SetIterator(const SString& text);
    void SetLayoutName(const SString& text);
    void SetDiscriminator(const SString& text);
    void SetIterationValue(const SString& text);
    void SetGroupName(const SString& text);

    // A discriminator's keyword names ("+" separates, "++" is a literal
    // plus); empty pieces are dropped.
    static void ConvertDiscriminatorToArray(const SString& discriminator, SStringArray& keywords);
    // The keywords joined by "+", their own "+" doubled, as many leading
    // ones as fit in 63 characters.
    static void ConvertArrayToDiscriminator(SStringArray& keywords, SString& discriminator);
};
static_assert(sizeof(LayoutInfoRec) == 692);
static_assert(offsetof(LayoutInfoRec, recordTag) == 0);
static_assert(offsetof(LayoutInfoRec, batchPanelsPerPage) == 4);
static_assert(offsetof(LayoutInfoRec, batchBodyHeight) == 8);
static_assert(offsetof(LayoutInfoRec, batchBodyWidth) == 12);
static_assert(offsetof(LayoutInfoRec, batchPanelArrangement) == 16);
static_assert(offsetof(LayoutInfoRec, batchPanelJustification) == 20);
static_assert(offsetof(LayoutInfoRec, singlePageBodyHeight) == 24);
static_assert(offsetof(LayoutInfoRec, singlePageBodyWidth) == 28);
static_assert(offsetof(LayoutInfoRec, singlePageHideHeader) == 32);
static_assert(offsetof(LayoutInfoRec, singlePageHideFooter) == 33);
static_assert(offsetof(LayoutInfoRec, reservedA) == 34);
static_assert(offsetof(LayoutInfoRec, printColumns) == 120);
static_assert(offsetof(LayoutInfoRec, layoutFlags) == 124);
static_assert(offsetof(LayoutInfoRec, defaultColumns) == 128);
static_assert(offsetof(LayoutInfoRec, pageBreaks) == 132);
static_assert(offsetof(LayoutInfoRec, magnification) == 136);
static_assert(offsetof(LayoutInfoRec, windowPosition) == 140);
static_assert(offsetof(LayoutInfoRec, iterator) == 148);
static_assert(offsetof(LayoutInfoRec, layoutName) == 276);
static_assert(offsetof(LayoutInfoRec, discriminator) == 340);
static_assert(offsetof(LayoutInfoRec, iterationValue) == 404);
static_assert(offsetof(LayoutInfoRec, groupName) == 532);
static_assert(offsetof(LayoutInfoRec, recordVersion) == 660);
static_assert(offsetof(LayoutInfoRec, reportType) == 664);
static_assert(offsetof(LayoutInfoRec, reservedB) == 668);
static_assert(sizeof(float) == 4 && sizeof(Rect) == 8);

// Converts the record in place between disk (big-endian) and host order; its
// own inverse, so it serves reading and writing.
void SwapLayoutBigToHost(LayoutInfoRec& info);
