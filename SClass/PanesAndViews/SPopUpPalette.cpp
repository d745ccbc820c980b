/*
 * Turns palette indices into colours and colours into the nearest index, and lets the user pick an
 * index from a pop-up grid. A click on the swatch runs TrackMouseDown, which puts a temporary
 * window over the swatch with the current cell at its centre, follows the mouse in it and hands
 * back an index for SetValue to store. Colour lookups share one cache of parsed palettes, so the
 * grid, the swatch and the nearest-colour search work from the same entries. The grid and the
 * swatch both draw index 0 as a no-fill sign instead of a palette colour.
 */
#include "SClass/PanesAndViews/SPopUpPalette.h"

#include "Platform/Framework/LException.h"
#include "Platform/Framework/UEventPump.h"
#include "Platform/Geometry/QDGeometry.h"
#include "Platform/PowerPlant/LWindow.h"
#include "Platform/PowerPlant/UReanimator.h"
#include "Platform/PowerPlant/UScreens.h"
#include "Platform/Toolbox/EmbeddedResources.h"
#include "SClass/FunctionLibraries/ColorConstants.h"
#include "SClass/PanesAndViews/SCaption.h"
#include "SClass/PanesAndViews/SMouseHelpers.h"
#include "SClass/PanesAndViews/SPaneUtilities.h"
#include "SClass/Utilities/SPicGraphics.h"

#include <algorithm>
#include <cstdio>
#include <map>
#include <memory>
#include <string>
#include <vector>

namespace {

constexpr RGBColor kPaletteBlack = {0, 0, 0};

// Palettes from Resources/pltt/<id>.txt, read once; null when missing.
const std::vector<RGBColor>* SPaletteEntries(short inPaletteID)
{
    // The cache owns the vectors and drops none, so the returned pointers stay valid. A missing
    // palette is stored as null too, which saves searching for it again on the next call.
    static std::map<short, std::unique_ptr<std::vector<RGBColor>>> cache;
    auto found = cache.find(inPaletteID);
    if (found != cache.end()) return found->second.get();
    std::unique_ptr<std::vector<RGBColor>> entries;
    std::string name = "pltt/" + std::to_string(inPaletteID) + ".txt";
    if (const EmbeddedResource* res = FindEmbeddedResource(name.c_str())) {
        entries = std::make_unique<std::vector<RGBColor>>();
        std::string text(reinterpret_cast<const char*>(res->data), res->size);
        size_t start = 0;
        while (start < text.size()) {
            size_t end = text.find('\n', start);
            if (end == std::string::npos) end = text.size();
            unsigned r = 0, g = 0, b = 0;
            // A line without three hex numbers is skipped and takes no index, so an entry's index
            // counts the parsed lines before it, not the lines of the text.
            if (std::sscanf(text.substr(start, end - start).c_str(), "%x %x %x", &r, &g, &b) == 3)
                entries->push_back(RGBColor{static_cast<UInt16>(r), static_cast<UInt16>(g), static_cast<UInt16>(b)});
            // When the last line has no newline, end is the text size, so this steps past it and
            // ends the loop.
            start = end + 1;
        }
    }
    return (cache[inPaletteID] = std::move(entries)).get();
}

// On failure outColor is left as it was, so callers set their fallback colour before the call.
bool SPaletteEntry(short inPaletteID, long inIndex, RGBColor& outColor)
{
    const std::vector<RGBColor>* entries = SPaletteEntries(inPaletteID);
    if (entries == nullptr || inIndex < 0 || inIndex >= static_cast<long>(entries->size())) return false;
    outColor = (*entries)[static_cast<size_t>(inIndex)];
    return true;
}

bool SPaletteSameColor(const RGBColor& a, const RGBColor& b) { return a.red == b.red && a.green == b.green && a.blue == b.blue; }

bool SPaletteIsGrey(const RGBColor& c) { return c.red == c.green && c.green == c.blue; }

// The painted part of cell i of a grid at inRect.
Rect SPaletteCellRect(const Rect& inRect, long inIndex, short inCellSize, short inCols)
{
    // Cells run row by row, and the +1 leaves a one-pixel line free above and to the left of each.
    // With size 16 and 10 columns, index 11 is row 1, column 1: 17 to 32 both ways from the grid's
    // corner, 15 pixels square. inCols must not be 0.
    long row = inIndex / inCols, column = inIndex % inCols;
    Rect r;
    r.top = static_cast<SInt16>(inRect.top + row * inCellSize + 1);
    r.left = static_cast<SInt16>(inRect.left + column * inCellSize + 1);
    r.bottom = static_cast<SInt16>(inRect.top + (row + 1) * inCellSize);
    r.right = static_cast<SInt16>(inRect.left + (column + 1) * inCellSize);
    return r;
}

// The pane that fills the grid window: the grid and the hilited cell.
class SPaletteGridPane : public LPane {
public:
    SPaletteGridPane(LView* inSuper, short inCellSize, short inRows, short inCols)
        : LPane(SPaneInfo{'Grid', static_cast<SInt16>(inCellSize * inCols), static_cast<SInt16>(inCellSize * inRows),
                          true, true, {false, false, false, false}, 0, 0, 0, inSuper}),
          mCellSize(inCellSize), mRows(inRows), mCols(inCols)
    {
    }
    // Redraws the whole pane at once, which also removes the frame around the cell hilited before;
    // -1 leaves no cell framed.
    void SetHilited(long inIndex)
    {
        mHilited = inIndex;
        SDrawPaneNow(this);
    }

protected:
    void DrawSelf() override
    {
        Rect grid;
        CalcLocalFrameRect(grid);
        sPicGraph.PenNormal();
        Rect erase = grid;
        InsetRect(&erase, -3, -3);
        sPicGraph.EraseRect(&erase);
        DrawActive(grid, mCellSize, mRows, mCols);
        // The XOR frame inverts what lies under it, so it has to come after the erase and the
        // cells; drawn over an old frame it would cancel it. PenNormal then takes the pen out of
        // XOR mode.
        if (mHilited >= 0) {
            sPicGraph.PenSize(1, 1);
            sPicGraph.PenMode(patXor);
            Hilite(SPaletteCellRect(grid, mHilited, mCellSize, mCols));
            sPicGraph.PenNormal();
        }
    }

private:
    short mCellSize, mRows, mCols;
    long mHilited = -1;
};

}  // namespace

// --- colours ----------------------------------------------------------------------------

RGBColor IndexToColor(long inIndex, short inPaletteID)
{
    // Undefined (-1) and other indices outside the palette have no colour of
    // their own: black, without a failed check.
    RGBColor c = kPaletteBlack;
    if (inIndex < 0 || inIndex > kPaletteMaxIndex) return c;
    // Palette 0 is not looked up and gives black. Unlike GetAppColor, index 0 here does read the
    // palette's first entry.
    if (inPaletteID != 0) SPaletteEntry(inPaletteID, inIndex, c);
    return c;
}

void GetAppColor(short inIndex, RGBColor* outColor, short inPaletteID)
{
    if (outColor == nullptr) return;
    *outColor = kPaletteBlack;
    if (inIndex == 0) return;
    SPaletteEntry(inPaletteID, inIndex, *outColor);
}

// Measures squared distance over red, green and blue and keeps two winners in one pass, one among
// all entries and one among the greys. A grey input takes the grey winner, so it can't pick up a
// tint from a closer coloured entry; if no entry in range is grey the result is 0.
long ColorToIndex(RGBColor inColor, short inRows, short inCols, short inPaletteID)
{
    if (SPaletteSameColor(inColor, gColorOfNoFill)) return 0;
    const std::vector<RGBColor>* entries = SPaletteEntries(inPaletteID);
    long count = static_cast<long>(inRows) * inCols;
    if (entries == nullptr || count <= 1) return 0;
    auto square = [](long d) { return static_cast<UInt64>(d * d); };
    long best = 0, bestGrey = 0;
    UInt64 bestDistance = ~UInt64{0}, bestGreyDistance = ~UInt64{0};
    // Starts at 1 because 0 stands for no fill. A grid of 13 x 10 searches at most indices 1 to
    // 129, and fewer if the palette is shorter.
    for (long i = 1; i < count && i < static_cast<long>(entries->size()); ++i) {
        const RGBColor& e = (*entries)[static_cast<size_t>(i)];
        UInt64 distance = square(long{e.red} - inColor.red) + square(long{e.green} - inColor.green) +
                          square(long{e.blue} - inColor.blue);
        // The strict comparison makes the lowest index win when two entries are equally near.
        if (distance < bestDistance) {
            bestDistance = distance;
            best = i;
        }
        if (SPaletteIsGrey(e) && distance < bestGreyDistance) {
            bestGreyDistance = distance;
            bestGrey = i;
        }
        // An exact match can't be beaten. Stopping is right for greys as well, since an entry
        // equal to a grey input is itself grey and has just been recorded.
        if (distance == 0) break;
    }
    return SPaletteIsGrey(inColor) ? bestGrey : best;
}

// --- drawing ----------------------------------------------------------------------------

Rect GetPositionOnScreen(Point inGlobalCentre, long inIndex, short inCellSize, short inRows, short inCols,
                         const Rect& inScreen)
{
    long row = inCols > 0 ? inIndex / inCols : 0;
    long column = inCols > 0 ? inIndex % inCols : 0;
    long half = inCellSize / 2;
    // Puts the centre of the indexed cell on the given point. For v 300, h 400, index 37, size 16
    // and 13 x 10 cells: row 3, column 7, so top is 300 - 48 - 8 = 244 and left is 400 - 112 - 8 =
    // 280, with bottom 452 and right 440.
    long top = inGlobalCentre.v - inCellSize * row - half;
    long left = inGlobalCentre.h - inCellSize * column - half;
    long bottom = top + static_cast<long>(inCellSize) * inRows;
    long right = left + static_cast<long>(inCellSize) * inCols;
    auto moveV = [&](long d) { top += d, bottom += d; };
    auto moveH = [&](long d) { left += d, right += d; };
    // Each move shifts the grid without resizing it. The right and bottom limits are applied last,
    // so they win when the grid is larger than the screen. The top edge keeps 20 pixels clear of
    // the screen's top unless the bottom limit pushes it up.
    if (top < inScreen.top + 20) moveV(inScreen.top + 20 - top);
    if (left < inScreen.left) moveH(inScreen.left - left);
    if (right > inScreen.right) moveH(inScreen.right - right);
    if (bottom > inScreen.bottom) moveV(inScreen.bottom - bottom);
    return Rect{static_cast<SInt16>(top), static_cast<SInt16>(left), static_cast<SInt16>(bottom),
                static_cast<SInt16>(right)};
}

Rect GetPosition(Point inGlobalCentre, long inIndex, short inCellSize, short inRows, short inCols)
{
    // The first placement uses a huge rectangle so that no real screen edge shifts the grid. The
    // screen is chosen from that ideal spot, and the grid is then fitted to it.
    Rect unplaced = GetPositionOnScreen(inGlobalCentre, inIndex, inCellSize, inRows, inCols,
                                        Rect{-32000, -32000, 32000, 32000});
    GDHandle device = FindDominantDevice(unplaced);
    return GetPositionOnScreen(inGlobalCentre, inIndex, inCellSize, inRows, inCols, (**device).gdRect);
}

void DrawActive(const Rect& inRect, short inCellSize, short inRows, short inCols)
{
    RGBColor savedFore;
    GetForeColor(&savedFore);
    for (long i = 0; i < static_cast<long>(inRows) * inCols; ++i) {
        Rect cell = SPaletteCellRect(inRect, i, inCellSize, inCols);
        if (i == 0) {
            sPicGraph.PaintRect(cell, kWhite);
            DrawNoFill(cell, true);
        } else {
            RGBColor c;
            GetAppColor(static_cast<short>(i), &c, kSwatchPaletteID);
            sPicGraph.PaintRect(cell, c);
        }
    }
    sPicGraph.RGBForeColor(&savedFore);
}

// Draws an N in one stroke: up the left side, down the diagonal, up the right side. The port state
// is saved and comes back when the function ends, and inRect is a copy, so the inset doesn't reach
// the caller.
void DrawNoFill(Rect inRect, bool inEnabled)
{
    StColorPortState saved(QyCurrentPort());
    sPicGraph.PenNormal();
    sPicGraph.RGBForeColor(inEnabled ? &kBlack : &kGray5);
    sPicGraph.PenSize(1, 1);
    InsetRect(&inRect, 2, 2);
    // The pen paints below and to the right of its point, so the bottom and right ends are drawn
    // one pixel in to stay inside the rectangle.
    sPicGraph.MoveTo(inRect.left, static_cast<SInt16>(inRect.bottom - 1));
    sPicGraph.LineTo(inRect.left, inRect.top);
    sPicGraph.LineTo(static_cast<SInt16>(inRect.right - 1), static_cast<SInt16>(inRect.bottom - 1));
    sPicGraph.LineTo(static_cast<SInt16>(inRect.right - 1), inRect.top);
}

// Draws a bar two pixels thick at half height. It leaves its pen size and colour set, so the
// caller has to restore them.
void DrawUndefined(Rect inRect, bool inEnabled)
{
    sPicGraph.RGBForeColor(inEnabled ? &kBlack : &kGray5);
    sPicGraph.PenSize(2, 2);
    SInt16 y = static_cast<SInt16>((inRect.top + inRect.bottom) / 2);
    sPicGraph.MoveTo(inRect.left, y);
    sPicGraph.LineTo(inRect.right, y);
}

// Frames one pixel outside the cell, in the free lines between cells. A cell from 17 to 32 gets
// frame lines at 16 and 32, so its own colour is not covered. The pen mode is the caller's choice.
void Hilite(const Rect& inRect)
{
    Rect r = inRect;
    InsetRect(&r, -1, -1);
    sPicGraph.FrameRect(&r);
}

// --- the grid ---------------------------------------------------------------------------

long TrackMouseDown(Point inGlobalCentre, long inCurrentIndex, short inCellSize, short inRows, short inCols)
{
    // Sizes of zero or less would lead to divisions by zero below, so the current index is
    // returned before a window is made.
    if (inRows <= 0 || inCols <= 0 || inCellSize <= 0) return inCurrentIndex;
    StFocusState savedFocus;
    LWindow* window = nullptr;
    long result = inCurrentIndex;
    try {
        Rect bounds = GetPosition(inGlobalCentre, inCurrentIndex, inCellSize, inRows, inCols);
        window = dynamic_cast<LWindow*>(UReanimator::ReadObjects('PPob', 150));
        ThrowIfNil_(window);
        // The window is the pane's superview and deletes it along with itself, so grid needs no
        // delete of its own.
        auto* grid = new SPaletteGridPane(window, inCellSize, inRows, inCols);
        window->DoSetBounds(bounds);
        window->Show();
        SFocus::FocusView(window);

        const short cellHeight = static_cast<short>((bounds.bottom - bounds.top) / inRows);
        const short cellWidth = static_cast<short>((bounds.right - bounds.left) / inCols);
        SMouseMonitor monitor(true, true);
        long shown = -1;
        for (;;) {
            // A key press cancels: the loop ends with result still at inCurrentIndex.
            if (monitor.KeyEvent()) break;
            bool ends = false;
            if (monitor.ButtonChanged()) {
                if (monitor.IsDown())
                    ends = true;  // a second press
                else {
                    // A release ends the tracking only after a drag or a hold of more than 30
                    // ticks. A quick click without movement leaves the grid open, and the next
                    // press then makes the choice.
                    ends = monitor.EverMoved() || monitor.ElapsedTicks() > 30;
                    // The release is the grid's: a later press must not see it pending.
                    EventRecord up;
                    EventPumpService::Get().FindEvent(mUpMask, up, true);
                }
            }
            Point where;
            GetGlobalMouse(&where);
            window->GlobalToPortPoint(where);
            long index = -1;
            bool inside = where.h >= 0 && where.v >= 0 && where.h < bounds.right - bounds.left &&
                          where.v < bounds.bottom - bounds.top;
            if (inside) {
                // With 16-pixel cells and 10 columns, a mouse at h 75, v 50 gives row 3, column 4,
                // index 34. The min keeps the row and column inside the grid.
                long row = std::min<long>(inRows - 1, where.v / cellHeight);
                long column = std::min<long>(inCols - 1, where.h / cellWidth);
                index = static_cast<long>(inCols) * row + column;
            }
            // Draws only when the mouse enters another cell or leaves the grid, not on every round
            // of the loop.
            if (index != shown) {
                grid->SetHilited(index);
                shown = index;
            }
            if (ends) {
                // Ending outside the grid counts as no choice and keeps the current index.
                if (inside) result = index;
                break;
            }
            EventPumpService::Get().Wait(UEventPump::CurrentLevel(), 1);
        }
    } catch (...) {
        // A failure while opening or tracking counts as a cancel, so no exception from there
        // reaches the control. The window is declared outside the try so that the delete below
        // covers this path too.
        result = inCurrentIndex;
    }
    delete window;
    return result;
}

// --- the swatch -------------------------------------------------------------------------

SPopUpPalette::SPopUpPalette(LStream* inStream) : LControl(inStream)
{
    // Replaces the range and value read from the stream. The row and column defaults are already
    // set at this point, so the maximum is 13 x 10 = 130.
    mMinValue = 0;
    mMaxValue = fRows * fCols;
    mValue = 1;
}

// The maximum is written as a number because fRows and fCols are not yet initialised while the
// base class is being built.
SPopUpPalette::SPopUpPalette(const SPaneInfo& inPaneInfo) : LControl(inPaneInfo, msg_Nothing, 1, 0, 130) {}

void SPopUpPalette::SetValue(SInt32 inValue)
{
    SInt32 old = mValue;
    LControl::SetValue(inValue);
    // Compares the stored value before and after, not inValue, so the swatch is redrawn only if
    // the base class really changed it.
    if (mValue != old) Refresh();
}

RGBColor SPopUpPalette::GetColor()
{
    // ColorToIndex maps this same colour back to 0, so no fill survives a GetColor and SetColor
    // round trip.
    if (mValue == 0) return gColorOfNoFill;
    return IndexToColor(mValue, kSwatchPaletteID);
}

// Stores only an index, so a colour that is not in the palette comes back from GetColor as its
// nearest entry.
void SPopUpPalette::SetColor(RGBColor inColor) { SetValue(ColorToIndex(inColor, fRows, fCols, kSwatchPaletteID)); }

void SPopUpPalette::EnableSelf()
{
    LControl::EnableSelf();
    SDrawPaneNow(this);
}

void SPopUpPalette::DisableSelf()
{
    LControl::DisableSelf();
    SDrawPaneNow(this);
}

void SPopUpPalette::ClickSelf(const SMouseDownEvent&)
{
    Rect frame;
    CalcPortFrameRect(frame);
    // TrackMouseDown works in global coordinates, so the centre of the frame is converted from
    // port coordinates before the call.
    Point centre = {static_cast<SInt16>((frame.top + frame.bottom) / 2), static_cast<SInt16>((frame.left + frame.right) / 2)};
    PortToGlobalPoint(centre);
    long chosen = TrackMouseDown(centre, mValue, fCellSize, fRows, fCols);
    // A cancel and a pick of the current cell both return mValue, and neither calls SetValue.
    if (chosen != mValue) SetValue(static_cast<SInt32>(chosen));
}

void SPopUpColorPalette::DrawSelf()
{
    Rect frame;
    CalcLocalFrameRect(frame);
    Rect inner = frame;
    InsetRect(&inner, 2, 2);
    RGBColor savedFore;
    GetForeColor(&savedFore);
    // Indices outside -1 to rows x cols draw as black, without a failed check.
    RGBColor color;
    // The clamp keeps the value within what the cast to short can hold; -1 becomes 0, which gives
    // black.
    GetAppColor(static_cast<short>(std::clamp<SInt32>(mValue, 0, kPaletteMaxIndex)), &color, kSwatchPaletteID);
    sPicGraph.RGBForeColor(&color);
    const bool enabled = IsEnabled();
    Pattern white, solid, grey;
    GetQDGlobalsWhite(&white);
    GetQDGlobalsBlack(&solid);
    GetQDGlobalsGray(&grey);
    if (mValue == 0) {
        sPicGraph.FillRect(&inner, &white);
        DrawNoFill(inner, enabled);
    } else if (mValue == -1) {
        sPicGraph.FillRect(&inner, &white);
        InsetRect(&inner, 3, 3);
        DrawUndefined(inner, enabled);
    } else {
        // The pattern is painted in the foreground colour set above: solid when enabled, with only
        // part of the pixels coloured when disabled.
        sPicGraph.FillRect(&inner, enabled ? &solid : &grey);
    }
    sPicGraph.RGBForeColor(&kBlack);
    // Resets the pen before the border, since DrawUndefined leaves it two pixels thick.
    sPicGraph.PenNormal();
    sPicGraph.FrameRect(&frame);
    sPicGraph.RGBForeColor(&savedFore);
}
