/*
 * Offers a fixed list of overlay styles as a menu and defines the legend item, a text box with a
 * type of its own. SetUpStyleMenu builds the menu and marks the current style;
 * SetValuesFromStyleMenu turns a chosen number back into pen width, fill and dash length. Both
 * read one table, whose order sets the numbering. The legend item leaves drawing, moving,
 * attributes and streaming to ObTextBox.
 */
#include "Source/LayoutEditor/FLayout/FLegendItem.h"

#include "SClass/ObjectDrawing/ObDrawFoundry.h"

#include <cstring>

namespace {

// A menu text and the values it stands for. A dash length of 0 goes with the plain lines, 4 with
// the dashed and 2 with the dotted, so the dash length tells apart styles of equal pen width.
struct LegendOverlayStyle {
    const char* name;
    short penWidth;
    bool fill;
    short dashLength;
};

// The row's place is the style's number less 1, so moving a row changes what a number selects. Two
// unfilled rows with equal values would both be marked in the menu.
const LegendOverlayStyle kLegendOverlayStyles[] = {
    {"Line, 1 point", 1, false, 0},   {"Line, 2 points", 2, false, 0},   {"Line, 3 points", 3, false, 0},
    {"Dashed, 1 point", 1, false, 4}, {"Dashed, 2 points", 2, false, 4}, {"Dotted, 1 point", 1, false, 2},
    {"Filled", 1, true, 0},
};
// Follows the table by itself when a row is added; the rows here make 7.
constexpr long kLegendOverlayStyleCount = sizeof kLegendOverlayStyles / sizeof kLegendOverlayStyles[0];

void AppendLegendStyleItem(MenuRef inMenu, const char* inText)
{
    Str255 text;
    const size_t n = std::strlen(inText);
    // A Str255 starts with its length and has no closing zero: "Filled" is stored as 6 and then
    // its six letters. Texts must stay within 255 characters.
    text[0] = static_cast<UInt8>(n);
    std::memcpy(text + 1, inText, n);
    AppendMenuItemText(inMenu, text);
}

}  // namespace

long FLegendItem::CountStyles() { return kLegendOverlayStyleCount; }

// Empties the menu before filling it, so it can be called again on the same menu to move the mark.
void FLegendItem::SetUpStyleMenu(MenuRef& ioMenu, short inPenWidth, bool inFill, short inDashLength, long)
{
    if (ioMenu == nullptr) return;
    while (CountMenuItems(ioMenu) > 0) DeleteMenuItem(ioMenu, CountMenuItems(ioMenu));
    // The heading takes item 1 and pushes the styles down to item 2 onwards.
    AppendLegendStyleItem(ioMenu, "Histogram Style");
    for (long i = 0; i < kLegendOverlayStyleCount; ++i) {
        const LegendOverlayStyle& s = kLegendOverlayStyles[i];
        AppendLegendStyleItem(ioMenu, s.name);
        // A filled histogram matches the fill style whatever its pen.
        const bool match = inFill ? s.fill : (!s.fill && s.penWidth == inPenWidth && s.dashLength == inDashLength);
        // Pen 2 without fill and dash 4 matches row 4, "Dashed, 2 points", and marks item 6. Pen 3
        // with dash 4 matches no row and leaves the menu without a mark.
        SetItemMark(ioMenu, static_cast<SInt16>(i + 2), match ? 0xA5 : 0);
    }
}

bool FLegendItem::SetValuesFromStyleMenu(long inIndex, short& outPenWidth, bool& outFill, short& outDashLength)
{
    // The index counts styles from 1 and leaves out the heading, so menu item 6 is style 5. An
    // index outside 1 to 7 returns false and leaves the outputs alone.
    if (inIndex < 1 || inIndex > kLegendOverlayStyleCount) return false;
    const LegendOverlayStyle& s = kLegendOverlayStyles[inIndex - 1];
    outPenWidth = s.penWidth;
    outFill = s.fill;
    outDashLength = s.dashLength;
    return true;
}

// ---- the legend item ----

const char* const XMLElem_LE_Layer = "Layer";

void LegendSpec::PutSelf(SHandleStream*, bool) const {}
void LegendSpec::GetSelf(SHandleStream*, bool) {}
void LegendSpec::StreamToXML(SXMLElement*) const {}
void LegendSpec::StreamFromXML(SXMLElement*) {}

FLegendItem::FLegendItem(ObDrawView* view) : ObTextBox(view) { Init(nullptr); }
FLegendItem::FLegendItem(SHandleStream& stream, ObDrawView* view) : ObTextBox(stream, view) { Init(nullptr); }
FLegendItem::~FLegendItem() = default;
// Both constructors call this once ObTextBox is built, so the legend type replaces whatever type
// the base has set by then.
void FLegendItem::Init(GenericPreferences*) { SetType(SInt32(kObLegendType)); }
void FLegendItem::SetParentItem(FChartItem* parent) { fParent = parent; }
// Keeps the pointer without copying the array, so the layers must live as long as the legend uses
// them.
void FLegendItem::SetLegendData(LArray* layers) { fLayers = layers; }
SInt32 FLegendItem::NRows() const { return 0; }
void FLegendItem::ItemAdded(SInt32) {}
void FLegendItem::DeleteRow(SInt32) {}
void FLegendItem::FillSubTable() {}
void FLegendItem::EnsureColumns() {}
void FLegendItem::AddStatsToSubsets() {}
void FLegendItem::CopyTableFromLegendItem(FLegendItem*) {}
void FLegendItem::AddColumnAt(SInt32, const FLegendColumn&) {}
void FLegendItem::SetShowLineStyle(bool on) { fShowLineStyle = on ? 1 : 0; }
void FLegendItem::SetRowHeight() {}
// Returned without scaling, in step with MagnifiedTextSize and the ViewMagnification of 1.
SInt16 FLegendItem::ScaledRowHeight() const { return fRowHeight; }
SInt16 FLegendItem::MagnifiedTextSize(SInt16 size) const { return size; }
Rect FLegendItem::GetRowRect(SInt32) const { return Rect{}; }
Rect FLegendItem::GetHeaderTextRect() const { return Rect{}; }
Rect FLegendItem::GetRowTextRect(SInt32) const { return Rect{}; }
Rect FLegendItem::GetColorBoxRect(SInt32) const { return Rect{}; }
Rect FLegendItem::GetLineBoxRect(SInt32) const { return Rect{}; }
SInt32 FLegendItem::Point2Row(Point) { return -1; }
void FLegendItem::Move(SInt16 dh, SInt16 dv) { ObTextBox::Move(dh, dv); }
void FLegendItem::AddUnselectedDependentsToList(LArray*) {}
void FLegendItem::AssignDependentsFrom(LArray*) {}
ObDraw* FLegendItem::GetDependentsController() { return nullptr; }
void FLegendItem::StreamSelfToXML(SXMLElement* element) { ObTextBox::StreamSelfToXML(element); }
void FLegendItem::StreamSelfFromXML(SXMLElement* element) { ObTextBox::StreamSelfFromXML(element); }
void FLegendItem::DrawSelf(RGBColor* color, SInt16 penSize, SInt16 dh, SInt16 dv)
{
    ObTextBox::DrawSelf(color, penSize, dh, dv);
}
void FLegendItem::SetTextTraits(TextTraitsRecord traits) { ObTextBox::SetTextTraits(traits); }
void FLegendItem::PutSelf(SHandleStream* stream, Handle milestones) { ObTextBox::PutSelf(stream, milestones); }
SInt16 FLegendItem::GetAttribute(ObAttribute attribute, void* value, bool compare)
{
    return ObTextBox::GetAttribute(attribute, value, compare);
}
bool FLegendItem::SetAttribute(ObAttribute attribute, void* value) { return ObTextBox::SetAttribute(attribute, value); }
SInt32 FLegendItem::OwnerStreamIdentifier() { return fParentStreamID; }
float FLegendItem::ViewMagnification() const { return 1.0f; }
