// The arrangement dialog's previews: a sheet of paper with its bands and
// the first page's numbered tiles, or the pages the first picture covers.
#include "Source/Data/Utilities/FPrinting.h"

#include "Platform/QuickDraw/Quickdraw.h"
#include "SClass/FunctionLibraries/ColorConstants.h"
#include "SClass/PanesAndViews/SPicture.h"
#include "SClass/Utilities/Pic.h"
#include "SClass/Utilities/SPicGraphics.h"
#include "Source/Data/Preferences/QyntelAppPreferences.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <string>

namespace {

constexpr RGBColor kTilePreviewBand{41704, 20852, 0};
constexpr float kTilePreviewFill = 0.9f;

// Rounds to the nearest integer, then pins to the 16-bit range, so an edge far outside the pane
// cannot wrap round to the other side.
SInt16 TilePreviewCoord(double v) { return static_cast<SInt16>(std::clamp(std::lround(v), -32768L, 32767L)); }

Rect TilePreviewRect(double left, double top, double width, double height)
{
    // The far edges are rounded from the sum, not from a rounded size, so neighbours that share an
    // edge meet: left 0.4 and width 10.3 end at 11, where 0 + 10 would leave a gap.
    return Rect{TilePreviewCoord(top), TilePreviewCoord(left), TilePreviewCoord(top + height),
                TilePreviewCoord(left + width)};
}

// One sheet drawn into inSheet: paper gray 2, the printable page (the paper
// scaled by the ratios, centred) with light-brown bands and a white body.
// Answers the body.
Rect TilePreviewSheet(const Rect& inSheet, float inWidthRatio, float inHeightRatio, double inHeaderShare,
                      double inFooterShare)
{
    sPicGraph.PaintRect(inSheet, kGray2);
    const double sheetW = inSheet.right - inSheet.left, sheetH = inSheet.bottom - inSheet.top;
    // A sheet 200 wide at ratio 0.9 gives a page 180 wide, with 10 left on either side.
    const double pageW = sheetW * inWidthRatio, pageH = sheetH * inHeightRatio;
    const double left = inSheet.left + (sheetW - pageW) / 2, top = inSheet.top + (sheetH - pageH) / 2;
    // The shares are fractions of the printable height, not of the paper, so header, body and
    // footer add up to pageH.
    const double header = pageH * inHeaderShare, footer = pageH * inFooterShare;
    if (header > 0) sPicGraph.PaintRect(TilePreviewRect(left, top, pageW, header), kTilePreviewBand);
    if (footer > 0) sPicGraph.PaintRect(TilePreviewRect(left, top + pageH - footer, pageW, footer), kTilePreviewBand);
    const Rect body = TilePreviewRect(left, top + header, pageW, pageH - header - footer);
    sPicGraph.PaintRect(body, kWhite);
    return body;
}

// The pane's size; a pane not yet laid out stands in as 1 x 1.
Rect TilePreviewFrame(SPicture* inPreview)
{
    // A null pane keeps the 1 x 1 frame too; the caller then records as usual and
    // TilePreviewFinish discards the picture.
    Rect frame{0, 0, 1, 1};
    if (inPreview != nullptr) {
        SDimension16 size{};
        inPreview->GetFrameSize(size);
        frame.right = std::max<SInt16>(size.width, 1);
        frame.bottom = std::max<SInt16>(size.height, 1);
    }
    return frame;
}

// Paper of width x height (page units) fitted into inArea at 0.9 of the
// fitting scale, centred; answers the scale.
double TilePreviewFit(const Rect& inArea, double inWidth, double inHeight, Rect& outSheet)
{
    const double areaW = inArea.right - inArea.left, areaH = inArea.bottom - inArea.top;
    // The tighter axis decides. Paper of 600 x 800 in an area of 300 x 200 gives min(0.5, 0.25) *
    // 0.9 = 0.225, hence a sheet of 135 x 180.
    const double scale = std::min(areaW / std::max(inWidth, 1.0), areaH / std::max(inHeight, 1.0)) * kTilePreviewFill;
    const double w = inWidth * scale, h = inHeight * scale;
    outSheet = TilePreviewRect(inArea.left + (areaW - w) / 2, inArea.top + (areaH - h) / 2, w, h);
    return scale;
}

// Ends the caller's use of the picture: the pane receives it, or it is deleted here when there is
// no pane.
void TilePreviewFinish(SPicture* inPreview, Pic* inPicture)
{
    if (inPreview == nullptr) {
        delete inPicture;
        return;
    }
    // The picture was recorded at the pane's own size, so it has to be shown unmagnified.
    inPreview->SetMagnification(1.0f);
    inPreview->SetPicture(inPicture, true);
}

}  // namespace

// Shrinks the page to the pane and then runs CalculateLayout on the shrunken body, so the preview
// places its tiles by the rules of that function instead of a second set. The caller's arrangement
// is only read; changes go to a local copy.
void FPrint::DrawTileArrangement(SPicture* inPreview, SDimension32 inPage, SDimension32 inCell,
                                 TileArrangement& inArrangement, long inPictureCount, float inWidthRatio,
                                 float inHeightRatio, long inFooterHeight, long inHeaderHeight, PicList*)
{
    Rect frame = TilePreviewFrame(inPreview);
    auto* picture = new Pic("DTA");
    {
        // Recording lasts as long as this object, so its scope must close before TilePreviewFinish
        // passes the picture on.
        StPicOpen recording(picture, frame);
        sPicGraph.PaintRect(frame, kGray5);
        if (inWidthRatio <= 0) inWidthRatio = 1;
        if (inHeightRatio <= 0) inHeightRatio = 1;
        const double pageW = std::max<SInt32>(inPage.width, 1), pageH = std::max<SInt32>(inPage.height, 1);
        // inPage is the body alone. The bands are added to get the printable height, and dividing
        // by the ratio gives the paper: 700 + 20 + 20 = 740, and 740 / 0.925 = 800.
        const double printedH = pageH + std::max<long>(inHeaderHeight, 0) + std::max<long>(inFooterHeight, 0);
        Rect sheet{};
        TilePreviewFit(frame, pageW / inWidthRatio, printedH / inHeightRatio, sheet);
        const Rect body = TilePreviewSheet(sheet, inWidthRatio, inHeightRatio,
                                           std::max<long>(inHeaderHeight, 0) / printedH,
                                           std::max<long>(inFooterHeight, 0) / printedH);

        const SInt32 bodyW = body.right - body.left, bodyH = body.bottom - body.top;
        // Scales the cell by body pixels per page unit on either axis: 270 of a 540 page on a
        // 135-pixel body is 67.5, cut to 67. Cutting instead of rounding up keeps a row of cells
        // from outgrowing the body.
        const SDimension32 cell{SInt32(std::max<SInt32>(inCell.width, 1) * double(bodyW) / pageW),
                                SInt32(std::max<SInt32>(inCell.height, 1) * double(bodyH) / pageH)};
        TileArrangement grid = inArrangement;
        // TileGrid copes with a count below 1 by itself, but the loop limit below would drop to 0
        // and no tile would be drawn.
        grid.panels = std::max<SInt32>(grid.panels, 1);
        long hLeft = 0, vLeft = 0;
        // The gap has to start at 0, because CalculateLayout writes it only on an axis it spreads
        // and otherwise leaves the value passed in.
        SPoint32 origin{0, 0}, gap{0, 0};
        // With body.top passed in, origin.v is already a position in the frame, while origin.h
        // still counts from the body's left edge. That is why only body.left is added when the
        // boxes are placed.
        CalculateLayout(SDimension32{bodyW, bodyH}, cell, grid, hLeft, vLeft, origin, gap, body.top);
        const auto [columns, rows] = TileGrid(grid);

        // The numbers in the graphs' axis text style.
        GenericPreferences* prefs = PrefObj(preferences);
        const TextTraitsRecord traits =
            prefs != nullptr ? prefs->GetPreferenceSource(LE_GraphAxesTraits)->LE_GraphAxesTraits : TextTraitsRecord{};
        // The style is set twice: in sPicGraph for the drawing, and through the toolbox calls for
        // GetFontInfo and TextWidth, so that the numbers are measured in the font they are drawn
        // in.
        sPicGraph.TextFont(traits.fontNumber);
        sPicGraph.TextSize(traits.size);
        sPicGraph.TextFace(traits.style);
        ::TextFont(traits.fontNumber);
        ::TextSize(traits.size);
        ::TextFace(traits.style);
        FontInfo info{};
        ::GetFontInfo(&info);

        // One page's worth at most: 6 panels and 4 pictures draw 4 boxes, 10 pictures draw 6.
        const long cells = std::min<long>(grid.panels, std::max<long>(inPictureCount, 0));
        SInt32 c = 0, r = 0;
        for (long n = 1; n <= cells; ++n) {
            const Rect box = TilePreviewRect(body.left + origin.h + c * double(cell.width + gap.h),
                                         origin.v + r * double(cell.height + gap.v), cell.width, cell.height);
            sPicGraph.PenNormal();
            // Black must be set again for the frame, since the previous tile may have left the
            // number's colour behind.
            sPicGraph.RGBForeColor(&kBlack);
            sPicGraph.FrameRect(&box);
            // A text colour equal to gColorOfNoFill is not applied, so the number stays black like
            // the frame.
            if (std::memcmp(&traits.color, &gColorOfNoFill, sizeof(RGBColor)) != 0 && traits.size > 0)
                sPicGraph.RGBForeColor(&traits.color);
            const std::string number = std::to_string(n);
            const short count = static_cast<short>(number.size());
            const SInt32 w = ::TextWidth(number.data(), 0, count);
            // The baseline sits half of ascent minus descent below the middle. A box from 100 to
            // 140 with ascent 9 and descent 3 gives (240 + 6) / 2 = 123.
            sPicGraph.MoveTo(static_cast<short>((box.left + box.right - w) / 2),
                             static_cast<short>((box.top + box.bottom + info.ascent - info.descent) / 2));
            sPicGraph.DrawText(number.data(), 0, count);
            // With 3 columns filled across, tile 4 starts the second row; with 2 rows filled down,
            // tile 3 starts the second column.
            if (grid.fillAcross) {
                if (++c >= columns) c = 0, ++r;
            } else if (++r >= rows)
                r = 0, ++c;
        }
    }
    TilePreviewFinish(inPreview, picture);
}

// Shows how many sheets one picture needs and which part of it falls on which sheet. The sheet
// count comes from the picture and panel sizes alone; the list only supplies the image.
void FPrint::DrawTileArrangementMulti(SPicture* inPreview, SDimension32 inPage, SDimension32 inPicture,
                                      float inWidthRatio, float inHeightRatio, long inPanelWidth, long inPanelHeight,
                                      long inFooterHeight, long inHeaderHeight, PicList* inList)
{
    Rect frame = TilePreviewFrame(inPreview);
    auto* picture = new Pic("DTA");
    {
        StPicOpen recording(picture, frame);
        sPicGraph.PaintRect(frame, kGray5);
        if (inWidthRatio <= 0) inWidthRatio = 1;
        if (inHeightRatio <= 0) inHeightRatio = 1;
        const long panelW = std::max<long>(inPanelWidth, 1), panelH = std::max<long>(inPanelHeight, 1);
        // Division rounded up: a picture 1000 wide on panels of 400 takes 999 / 400 + 1 = 3
        // sheets, one of 800 takes exactly 2.
        const long across = (std::max<SInt32>(inPicture.width, 1) - 1) / panelW + 1;
        const long down = (std::max<SInt32>(inPicture.height, 1) - 1) / panelH + 1;
        const double pageW = std::max<SInt32>(inPage.width, 1), pageH = std::max<SInt32>(inPage.height, 1);
        const double header = std::max<long>(inHeaderHeight, 0), footer = std::max<long>(inFooterHeight, 0);
        const double printedH = pageH + header + footer;
        const double paperW = pageW / inWidthRatio, paperH = printedH / inHeightRatio;
        // The sheets side by side with a small margin between them.
        const double margin = std::max(paperW, paperH) * 0.05;
        Rect all{};
        // Sheets and margins are fitted as one block; the scale returned then converts page units
        // to pixels for the single sheets.
        const double scale =
            TilePreviewFit(frame, across * paperW + (across - 1) * margin, down * paperH + (down - 1) * margin, all);
        // List items count from 1. Without a first picture the sheets are drawn with an empty
        // body.
        PicItem* first = inList != nullptr && inList->GetCount() > 0 ? inList->GetItem(1) : nullptr;
        for (long r = 0; r < down; ++r)
            for (long c = 0; c < across; ++c) {
                // Placed from the block's corner, not from the neighbouring sheet, so rounding
                // errors do not add up along a row.
                const Rect sheet = TilePreviewRect(all.left + c * (paperW + margin) * scale,
                                               all.top + r * (paperH + margin) * scale, paperW * scale,
                                               paperH * scale);
                Rect body = TilePreviewSheet(sheet, inWidthRatio, inHeightRatio, header / printedH, footer / printedH);
                if (first != nullptr) {
                    // The picture's part on this page: the panel at (c, r) mapped onto the body.
                    const double k = double(body.right - body.left) / panelW;
                    const Rect bounds = first->BoundingRect(false);
                    const double w = (bounds.right - bounds.left) * k, h = (bounds.bottom - bounds.top) * k;
                    // The whole picture is moved so that panel (c, r) lands on the body, which is
                    // passed as the clip. A panel of 400 on a body 100 wide gives k = 0.25, so
                    // column 2 moves it 200 left. The same k serves both axes to keep the
                    // proportions.
                    Rect where = TilePreviewRect(body.left - c * panelW * k, body.top - r * panelH * k, w, h);
                    first->DrawClipped(where, body);
                }
                // The outline comes last so that the picture does not cover it.
                sPicGraph.PenNormal();
                sPicGraph.RGBForeColor(&kBlack);
                sPicGraph.FrameRect(&sheet);
            }
    }
    TilePreviewFinish(inPreview, picture);
}
