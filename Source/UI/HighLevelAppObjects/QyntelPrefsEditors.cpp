// The editors the preferences dialog reaches through buttons and pop-up
// menus: each works on the dialog's working copy, which OK commits.
#include "Source/UI/HighLevelAppObjects/QyntelPrefsDlog.h"

#include "Platform/PowerPlant/LCommander.h"
#include "Platform/PowerPlant/LControl.h"
#include "Platform/PowerPlant/LPicture.h"
#include "Platform/PowerPlant/LTextEditView.h"
#include "Platform/PowerPlant/LWindow.h"
#include "Platform/Toolbox/MacMemory.h"
#include "SClass/FunctionLibraries/SStdLib.h"
#include "SClass/FunctionLibraries/SAppLaunch.h"
#include "SClass/FunctionLibraries/SDialogs.h"
#include "SClass/MenuRelated/SMenuUtility.h"
#include "SClass/MenuRelated/SPopupMenu.h"
#include "SClass/PanesAndViews/SPopUpPalette.h"
#include "SClass/Utilities/Pic.h"
#include "SClass/Utilities/SDecimalNumberField.h"
#include "SClass/Utilities/SPicGraphics.h"
#include "SClass/Utilities/UFailedCheck.h"
#include "SClass/PanesAndViews/RowTableView.h"
#include "Source/Documents/LayoutEditor/FLayout/FLegendItem.h"
#include "Source/Data/Preferences/StatisticAttributeNames.h"
#include "Source/Data/Sample/FSample.h"
#include "Source/Data/Sample/FSampleMgr.h"
#include "Source/UI/Sample/FSamplePickKeywordDialog.h"
#include "Source/Data/Utilities/FPrinting.h"
#include "Source/Documents/Workspace/FWorkspace.h"
#include "Source/UI/Workspace/TwistWidgets/FSplitViewCMgr.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <set>
#include <string>

namespace {

// Passed with __LINE__ to AssertionFailed, so that a report about a pane the layout lacks points
// to this source.
constexpr const char* kPrefsEditorsSource = "Source/Data/HighLevelAppObjects/QyntelPrefsEditors";
constexpr ResIDT kFooterDialogLayout = 5005;
constexpr ResIDT kGraphSetLayout = 698;
constexpr ResIDT kLegendColorLayout = 5004;
constexpr ResIDT kFloatingPointLayout = 4602;
constexpr SInt16 kFooterHelpPage = 61;
constexpr SInt16 kNeedWorkspaceNotification = 204;
// The mark LoadMenuItems and its helpers put on the entries that are in effect in the statistic
// and legend menus.
constexpr short kMenuBullet = 0xA5;
// Six header and six footer fields. FooterFieldID and HeaderFieldID build pane IDs from the index,
// so the count has to agree with the panes of layout 5005 and must stay below ten, where the last
// digit of the ID would run out.
constexpr SInt32 kFooterFieldCount = 6;

// ---- small pane helpers (names kept specific: this file may share a unit) ----

std::string PrefsEdPaneText(LPane* inPane)
{
    // A null pane reads as empty text, so callers can pass the result of FindPaneByID straight in.
    if (inPane == nullptr) return std::string();
    if (auto* view = dynamic_cast<LTextEditView*>(inPane)) return view->GetText();
    Str255 text;
    inPane->GetDescriptor(text);
    // The descriptor is a Pascal string: byte 0 holds the length and the characters start at byte
    // 1, with no terminator to rely on. The length is therefore handed to the string explicitly.
    return std::string(reinterpret_cast<const char*>(text + 1), text[0]);
}

void PrefsEdSetPaneText(LPane* inPane, const std::string& inText)
{
    if (inPane == nullptr) return;
    // A text edit view takes the whole string; the other panes go through a Str255 below and keep
    // at most 255 bytes. The view has to be tested first, or long text would be cut.
    if (auto* view = dynamic_cast<LTextEditView*>(inPane)) {
        view->SetText(inText);
        return;
    }
    Str255 text;
    // The length must fit the single length byte, so text of 300 bytes is stored as its first 255.
    // That fills the 256-byte Str255 exactly.
    const size_t n = std::min<size_t>(inText.size(), 255);
    text[0] = static_cast<UInt8>(n);
    std::memcpy(text + 1, inText.data(), n);
    inPane->SetDescriptor(text);
}

void PrefsEdEnable(LPane* inPane, bool inEnable)
{
    if (inPane == nullptr) return;
    if (inEnable) inPane->Enable(); else inPane->Disable();
}

// A pane the layout must have; a missing one is reported by name.
LPane* PrefsEdRequiredPane(LWindow* inWindow, PaneIDT inID, const char* inName)
{
    LPane* pane = inWindow != nullptr ? inWindow->FindPaneByID(inID) : nullptr;
    // The report does not stop the caller: null is still returned, and each editor leaves before
    // its message loop when it gets one.
    if (pane == nullptr) AssertionFailed(inName, kPrefsEditorsSource, __LINE__);
    return pane;
}

SInt32 PrefsEdValue(LWindow* inWindow, PaneIDT inID)
{
    LPane* pane = inWindow != nullptr ? inWindow->FindPaneByID(inID) : nullptr;
    // A missing pane reads as 0, the same as an unchecked box. For a menu, whose items count from
    // 1, 0 is no item; DoFooterDialog checks its position menus first, since 0 would become the
    // place -1.
    return pane != nullptr ? pane->GetValue() : 0;
}

void PrefsEdSetValue(LWindow* inWindow, PaneIDT inID, SInt32 inValue)
{
    if (LPane* pane = inWindow != nullptr ? inWindow->FindPaneByID(inID) : nullptr) pane->SetValue(inValue);
}

double PrefsEdNumber(LWindow* inWindow, PaneIDT inID)
{
    LPane* pane = inWindow != nullptr ? inWindow->FindPaneByID(inID) : nullptr;
    if (pane == nullptr) return 0.0;
    // A decimal field gives its number directly. Other panes are parsed from their text, where
    // strtod gives 0.0 for text that does not start with a number.
    if (auto* decimal = dynamic_cast<SDecimalNumberField*>(pane)) return decimal->GetFloatValue();
    return std::strtod(PrefsEdPaneText(pane).c_str(), nullptr);
}

void PrefsEdSetNumber(LWindow* inWindow, PaneIDT inID, double inValue)
{
    LPane* pane = inWindow != nullptr ? inWindow->FindPaneByID(inID) : nullptr;
    if (pane == nullptr) return;
    // Mirrors the choice in PrefsEdNumber, so that a value is written through the same kind of
    // access by which it is read back.
    if (auto* decimal = dynamic_cast<SDecimalNumberField*>(pane)) {
        decimal->SetValue(inValue);
        return;
    }
    char buffer[64];
    std::snprintf(buffer, sizeof buffer, "%g", inValue);
    PrefsEdSetPaneText(pane, buffer);
}

SMenuUtility* PrefsEdMenuOf(LPane* inPane)
{
    // dynamic_cast gives null for a null pane as well as for a pane of another class, so the
    // result of PrefPane or FindPaneByID can be passed without a test. The callers must test what
    // comes back.
    auto* popup = dynamic_cast<SPopupMenu*>(inPane);
    return popup != nullptr ? popup->GetMenuUtility() : nullptr;
}

// Mark every item whose text is in the list (case as stored).
void PrefsEdMarkListed(SMenuUtility& ioMenu, const SStringArray& inList, SInt32 inFirstItem)
{
    // Menu items count from 1 while the list counts from 0. inFirstItem keeps the command items at
    // the top of the menu from being marked when a list entry happens to have the same text.
    for (SInt32 item = inFirstItem; item <= ioMenu.GetCount(); ++item) {
        SString text;
        ioMenu.GetItemText(item, text);
        for (SInt32 i = 0; i < inList.GetCount(); ++i) {
            if (inList[i]->IsEqual(text)) {
                ioMenu.SetItemMark(static_cast<short>(item), kMenuBullet);
                break;
            }
        }
    }
}

// Removes the text from the list when present, else adds it at the end.
void PrefsEdToggle(SStringArray& ioList, const SString& inText)
{
    // A negative index means the text is not in the list. Choosing the same menu entry twice thus
    // restores the membership, though a removed and re-added entry moves to the end.
    const SInt32 at = ioList.FindIndexOf(inText);
    if (at >= 0) ioList.Delete(at); else ioList.AddUnique(inText);
}

// ---- the header and footer dialog ----

PicHandle PrefsEdPict(PreferencesRecord& r, int band)
{
    // Bands are numbered 0 for the header, 1 for the body and 2 for the footer; a different number
    // also ends at the footer. PrefsEdPictSlot uses the same numbering and must stay in step.
    return band == 0 ? r.PR_HeaderPict.Get() : band == 1 ? r.PR_BodyPict.Get() : r.PR_FooterPict.Get();
}

PreferencePicture& PrefsEdPictSlot(PreferencesRecord& r, int band)
{
    return band == 0 ? r.PR_HeaderPict : band == 1 ? r.PR_BodyPict : r.PR_FooterPict;
}

// The panes of one band and, as pointers to members, the record fields they edit. With them the
// same loop serves header, body and footer by writing r.*b.place and the like.
struct FooterBandControls {
    PaneIDT choose, position, hide, fill;
    SInt32 PreferencesRecord::*place;
    SInt32 PreferencesRecord::*justification;
    bool PreferencesRecord::*hidden;
};

// The order is that of the band numbers used by PrefsEdPict, PrefsEdPictSlot and the rectangles in
// DrawFooterPreview. Reordering the rows would pair one band's controls with another band's
// picture.
const FooterBandControls kFooterBands[3] = {
    {'HPic', 'HPla', 'HHid', 'HFil', &PreferencesRecord::PR_HeaderPictPosition,
     &PreferencesRecord::PR_HeaderPictJustification, &PreferencesRecord::PR_HideHeaderPict},
    {'BPic', 'BPla', 'BHid', 'BFil', &PreferencesRecord::PR_BodyPictPosition,
     &PreferencesRecord::PR_BodyPictJustification, &PreferencesRecord::PR_HideBodyPict},
    {'FPic', 'FPla', 'FHid', 'FFil', &PreferencesRecord::PR_FooterPictPosition,
     &PreferencesRecord::PR_FooterPictJustification, &PreferencesRecord::PR_HideFooterPict},
};

// The index is added to the last character of the ID: 0 gives 'Fld1' and 5 gives 'Fld6'.
// HeaderFieldID works the same way from 'Tfl1'.
PaneIDT FooterFieldID(SInt32 i) { return static_cast<PaneIDT>('Fld1' + i); }
PaneIDT HeaderFieldID(SInt32 i) { return static_cast<PaneIDT>('Tfl1' + i); }

// A pane DoFooterDialog insists on, with the name used when it is reported missing. For the text
// fields the table holds just the first of each row; the helpers pass over a later one that is
// absent.
struct FooterRequiredPane {
    PaneIDT id;
    const char* name;
};
const FooterRequiredPane kFooterPaneNames[] = {
    {'Fld1', "footerField"}, {'Tfl1', "headerField"}, {'HPla', "headerPosition"}, {'BPla', "bodyPosition"},
    {'FPla', "footerPosition"}, {'HHid', "headerHide"}, {'BHid', "bodyHide"}, {'FHid', "footerHide"},
    {'HFil', "headerFill"}, {'BFil', "bodyFill"}, {'FFil', "footerFill"}, {'Page', "picture"}};

// Copies the record to the controls. It runs when the dialog opens and again after the defaults
// are restored, because DoFooterDialog reads the band controls back after each message.
void FillFooterControls(LWindow* inDialog, PreferencesRecord& r)
{
    // A record may hold fewer than six strings. The fields past its end are set to empty text,
    // which also wipes what they showed before a refill.
    for (SInt32 i = 0; i < kFooterFieldCount; ++i) {
        PrefsEdSetPaneText(inDialog->FindPaneByID(FooterFieldID(i)),
                           i < r.PR_FooterFields.GetCount() ? StdOfSString(*r.PR_FooterFields[i]) : std::string());
        PrefsEdSetPaneText(inDialog->FindPaneByID(HeaderFieldID(i)),
                           i < r.PR_HeaderFields.GetCount() ? StdOfSString(*r.PR_HeaderFields[i]) : std::string());
    }
    for (const FooterBandControls& b : kFooterBands) {
        // The record counts positions from 0 and the menu from 1: place 0 shows item 1.
        // DoFooterDialog subtracts the 1 again when it reads the menu.
        PrefsEdSetValue(inDialog, b.position, r.*b.place + 1);
        PrefsEdSetValue(inDialog, b.hide, r.*b.hidden ? 1 : 0);
        PrefsEdSetValue(inDialog, b.fill, r.*b.justification == kLayoutPictFill ? 1 : 0);
    }
}

// Records the preview: each band's picture that is present and not hidden
// in its band, and the two lines between the bands.
void DrawFooterPreview(LWindow* inDialog, PreferencesRecord& r)
{
    auto* page = dynamic_cast<LPicture*>(inDialog->FindPaneByID('Page'));
    if (page == nullptr) return;
    SDimension16 size;
    page->GetFrameSize(size);
    const SInt32 h = size.height;
    const SInt32 w = size.width;
    const SInt32 pageHeight = FPrinting::GetDefaultPageSize(true).second;
    // Scales the header height from the page to the preview. With a header size of 72, a page
    // height of 576 and a frame 160 high, 72 / 576 * 160 gives 20, so the bands run from 0 to 20,
    // 20 to 140 and 140 to 160. The cast to double keeps the division from being done in integers,
    // which would give 0.
    const SInt32 b = static_cast<SInt32>(std::floor(static_cast<double>(FPrinting::GetDefaultHeaderFooterSize()) /
                                                    pageHeight * h));
    // Rect lists top, left, bottom, right. The bands share their edges, and the two inner edges
    // are where the lines are drawn below.
    const Rect bands[3] = {{0, 0, static_cast<SInt16>(b), static_cast<SInt16>(w)},
                           {static_cast<SInt16>(b), 0, static_cast<SInt16>(h - b), static_cast<SInt16>(w)},
                           {static_cast<SInt16>(h - b), 0, static_cast<SInt16>(h), static_cast<SInt16>(w)}};
    Pic preview("prefDlog");
    Rect frame{0, 0, static_cast<SInt16>(h), static_cast<SInt16>(w)};
    {
        // The recorder lives only within these braces. It is gone before GetPicHandle is called,
        // so nothing may be drawn for the preview after the block.
        StPicOpen recording(&preview, frame);
        for (int band = 0; band < 3; ++band) {
            const FooterBandControls& c = kFooterBands[band];
            PicHandle picture = PrefsEdPict(r, band);
            if (picture != nullptr && !(r.*c.hidden))
                FPrint::DrawLayoutPict(picture, r.*c.justification, r.*c.place, bands[band]);
        }
        // The lines come after the pictures so that they stay visible over them, and the pen is
        // reset first because drawing a picture may leave it in another state.
        sPicGraph.PenNormal();
        sPicGraph.MoveTo(0, static_cast<short>(b));
        sPicGraph.LineTo(static_cast<short>(w), static_cast<short>(b));
        sPicGraph.MoveTo(0, static_cast<short>(h - b));
        sPicGraph.LineTo(static_cast<short>(w), static_cast<short>(h - b));
    }
    PicHandle handle = preview.GetPicHandle();
    std::string bytes;
    // The picture's bytes are copied into the string, so the view is given data that does not
    // depend on the local Pic. Without a handle the string stays empty and the page gets empty
    // data.
    if (handle != nullptr) bytes.assign(reinterpret_cast<const char*>(*handle), GetHandleSize(reinterpret_cast<Handle>(handle)));
    page->SetPictureData(bytes);
    page->Refresh();
}

// ---- the floating-point data options ----

struct FloatingPointValues {
    double firstChannel, topDecades, areaDecades, otherDecades, customDecades, customExtra, customWidth, scaling;
};

bool FloatingPointValuesValid(const FloatingPointValues& v)
{
    // The limits are inclusive except for the custom width, which must be below zero. The top
    // offset may be 0, whereas the area and other decades start at 1 and the custom decades at 3.
    // A width of 0 or custom decades of 2.5 therefore keeps OK disabled.
    return v.firstChannel >= 1 && v.firstChannel <= 16777216.0 && v.topDecades >= 0 && v.topDecades <= 8 &&
           v.areaDecades >= 1 && v.areaDecades <= 8 && v.otherDecades >= 1 && v.otherDecades <= 8 &&
           v.customWidth < 0 && v.customDecades >= 3 && v.customDecades <= 6;
}

// Ties a check box to its flag in the record. Edit32BitOptions runs over the table for loading and
// for storing, so a new flag needs one row here and its pane in the required list.
struct FloatingPointCheckBox {
    PaneIDT pane;
    bool PreferencesRecord::*field;
};

const FloatingPointCheckBox kFloatingPointBoxes[] = {
    {'Cuse', &PreferencesRecord::DT_32BitFPUseCustom},
    {'Hght', &PreferencesRecord::DT_TransformAllPararameters},
    {'FSlg', &PreferencesRecord::DT_32BitConvertFSToLog},
    {'SSlg', &PreferencesRecord::DT_32BitConvertSSToLog},
    {'FLlg', &PreferencesRecord::DT_32BitConvertFlToLog},
    {'ALlg', &PreferencesRecord::DT_32BitConvertAllNonScToLog},
    {'PnDs', &PreferencesRecord::DT_IgnoreFileScaling},
};

FloatingPointValues ReadFloatingPointValues(LWindow* d)
{
    FloatingPointValues v{};
    // The first channel is stored as an integer, so the fraction is dropped before the range
    // check: 1.9 counts as 1 and passes, 0.9 becomes 0 and is refused.
    v.firstChannel = std::trunc(PrefsEdNumber(d, 'Frst'));
    v.topDecades = PrefsEdNumber(d, 'TDec');
    v.areaDecades = PrefsEdNumber(d, 'ADec');
    v.otherDecades = PrefsEdNumber(d, 'ODec');
    v.customDecades = PrefsEdNumber(d, 'Cndc');
    v.customExtra = PrefsEdNumber(d, 'Cavs');
    v.customWidth = PrefsEdNumber(d, 'Cwid');
    v.scaling = PrefsEdNumber(d, 'CXPs');
    return v;
}

// ---- statistic menus ----

const char* const kCellCycleBasicStats[] = {"Model", "%G1", "%S", "%G2", "%<G1"};
// EditStatisticList takes its basic list as a reference to an array of exactly five, so adding or
// removing a name in one of these lists means changing that parameter too.
const char* const kProliferationBasicStats[] = {"%Divided", "Div. Index", "Prol. Index", "Exp. Index", "Rep. Index"};
// The position is the menu item less one. EditLegItems treats items 1 to 3 as commands and item 4
// as the separator, so the columns have to start at item 5; their texts are what is stored in
// LE_LegendColumns.
const char* const kLegendColumnItems[] = {"Choose...",  "Default", "Choose new keywords...", "-",
                                          "GateName",   "Path",    "SampleName",             "Comment",
                                          "Count",      "Freq. of Parent", "Freq. of Total"};
// Must equal the number of entries in kLegendColumnItems, since LoadMenuItems uses it as the last
// item to compare with.
constexpr SInt32 kLegendFixedItems = 11;
// Put before a keyword to form its stored column text. It keeps a keyword called Count, stored as
// "Keyword: Count", apart from the fixed column "Count".
const char kKeywordColumnPrefix[] = "Keyword: ";
const char kChooseKeywordsPrompt[] =
    "Choose one or more keywords from the list below.  The Include button adds the selected keywords to the Table.";

void EditStatisticList(SStringArray& ioList, SInt32 inItem, const char* const (&inBasic)[5], SInt32 inFirstName)
{
    // An empty list stands for "Any Applicable", which is the item LoadStatisticMenu marks for it.
    if (inItem == 2) {
        ioList.Clear();
    } else if (inItem == 3) {
        // "Basic Stats" replaces the selection rather than adding to it.
        ioList.Clear();
        for (const char* name : inBasic) ioList.AddUnique(SString(name));
    } else if (inItem >= 5) {
        // The names begin at item 5, after three commands and a separator. With inFirstName 0,
        // item 7 gives index 2, the third name. The bounds test keeps an item past the end of the
        // table from reading beyond it.
        const SInt32 index = inFirstName + inItem - 5;
        if (index < 0 || index >= kStatisticAttributeNameCount) return;
        PrefsEdToggle(ioList, SString(sAttributeNames[index]));
    }
}

void LoadStatisticMenu(SMenuUtility& ioMenu, const SStringArray& inList, SInt32 inFirst, SInt32 inLast)
{
    // The menu is rebuilt from nothing each time, so marks from an earlier selection cannot
    // remain. The order of the items built here is what EditStatisticList decodes.
    ioMenu.RemoveAllItemsAfter(0);
    for (const char* text : {"Choose...", "Any Applicable", "Basic Stats"}) ioMenu.AppendMenu(SString(text), true);
    ioMenu.AppendMenu(SString("-"), false);
    for (SInt32 i = inFirst; i <= inLast; ++i) ioMenu.AppendMenu(SString(sAttributeNames[i]), true);
    // The bullet goes either on "Any Applicable" or on the listed names, not on both. Marking
    // starts at 5 to leave out the commands and the separator.
    if (inList.GetCount() == 0) ioMenu.SetItemMark(2, kMenuBullet);
    else PrefsEdMarkListed(ioMenu, inList, 5);
    ioMenu.SetMenuMinMax();
}

// ---- gate annotation pieces ----

struct AnnotationPiece {
    SInt32 item;
    const char* word;
    const char* name;
};
const AnnotationPiece kAnnotationPieces[] = {
    {2, "Property", "GateName"},        {3, "Statistic", "Freq. of Parent"}, {4, "Statistic", "Count"},
    {6, "Property", "Path"},            {7, "Property", "Comment"},          {8, "Property", "GateCoordinates"},
    {9, "Property", "GateOffsetVector"}};

SVColumn PrefsEdSortColumn(UInt8 inType, const char* inName)
{
    // The braces zero the members that are not set below, so no column carries leftover memory
    // into the preferences.
    SVColumn column{};
    column.tabPosition = 0;
    column.columnWidth = 0;
    column.justification = static_cast<SInt8>(-2);  // flush left
    column.columnType = inType;
    // The heading is a Pascal string: the length goes in byte 0 and up to 63 characters follow it.
    const size_t n = std::min<size_t>(std::strlen(inName), 63);
    column.heading[0] = static_cast<UInt8>(n);
    std::memcpy(column.heading + 1, inName, n);
    return column;
}

// Every distinct parameter name ($PnN) of the samples of the workspace's
// sample manager, taken by index until none is returned.
void CollectWorkspaceParameterNames(FWorkspace* inWorkspace, SStringArray& outNames)
{
    // The output is emptied even without a workspace, so a caller's earlier names do not survive
    // the call.
    outNames.Clear();
    if (inWorkspace == nullptr || inWorkspace->GetSampleMgr() == nullptr) return;
    FSampleMgr* samples = inWorkspace->GetSampleMgr();
    // The set only answers whether a name was seen; the array keeps the order of first appearance.
    // Two samples that both have "FSC-A" give one entry, at the place where the first one put it.
    std::set<std::string> seen;
    for (SInt32 index = 1;; ++index) {
        FSample* sample = samples->GetSample(index);
        if (sample == nullptr) break;
        for (SInt32 n = 1; n <= sample->GetNParms(); ++n) {
            SString value;
            // Parameters are numbered from 1, so the third one is looked up as "$P3N". A sample
            // without that keyword is passed over and the search goes on with its next parameter.
            const std::string key = "$P" + std::to_string(n) + "N";
            if (!sample->GetKeywordValue(SString(key.c_str()), value, false)) continue;
            if (seen.insert(StdOfSString(value)).second) outNames.InsertItemAt(outNames.GetCount(), value);
        }
    }
}

}  // namespace

// ---- header and footer ----

void QyntelPrefsDlog::DoFooterDialog(PreferencesRecord& r)
{
    // The function is static and has no dialog of its own to hang on, so the top commander becomes
    // the super commander. The other editors pass GetDialog() instead.
    StDialogHandler handler(kFooterDialogLayout, LCommander::GetTopCommander());
    LWindow* d = handler.GetDialog();
    // Stops before the first message if a pane is missing. The code below uses the window without
    // a test and turns control values straight into record values.
    for (const FooterRequiredPane& pane : kFooterPaneNames)
        if (PrefsEdRequiredPane(d, pane.id, pane.name) == nullptr) return;
    FillFooterControls(d, r);
    // Starts true so that the preview is drawn once before the first message. Afterwards it is set
    // only by messages that change what the preview shows, as text fields do not appear in it.
    bool redraw = true;
    for (;;) {
        if (redraw) DrawFooterPreview(d, r);
        redraw = false;
        // Done on each pass because a picture may have been chosen, cleared or replaced by the
        // defaults in the pass before. Position, hide and fill mean nothing for a band without a
        // picture.
        for (int band = 0; band < 3; ++band) {
            const bool present = PrefsEdPict(r, band) != nullptr;
            const FooterBandControls& c = kFooterBands[band];
            for (PaneIDT id : {c.position, c.hide, c.fill}) PrefsEdEnable(d->FindPaneByID(id), present);
        }
        const MessageT message = handler.DoDialog();
        bool done = false;
        switch (message) {
            case 'HPic':
            case 'BPic':
            case 'FPic': {
                // A cancelled question, or a file without a picture, leaves
                // the band's picture as it was.
                const int band = message == 'HPic' ? 0 : message == 'BPic' ? 1 : 2;
                PicHandle picture = nullptr;
                if (ReadPictFromFile(picture) && picture != nullptr) {
                    // The picture goes into the record at once. The controls of the band become
                    // enabled at the top of the next pass, which also draws the new preview.
                    PrefsEdPictSlot(r, band).Reset(picture);
                    redraw = true;
                }
                break;
            }
            case 'ClrA':
                // The texts are cleared on the screen alone and reach the record with 'Okay',
                // while the pictures leave the record right away.
                for (SInt32 i = 0; i < kFooterFieldCount; ++i) {
                    PrefsEdSetPaneText(d->FindPaneByID(FooterFieldID(i)), std::string());
                    PrefsEdSetPaneText(d->FindPaneByID(HeaderFieldID(i)), std::string());
                }
                for (int band = 0; band < 3; ++band) PrefsEdPictSlot(r, band).Reset();
                redraw = true;
                break;
            case 'Dflt':
                QyntelAppPreferences::InitDefaultPrintInfo(r, false);
                // The controls must be refilled before the loop at the bottom runs. It copies them
                // into the record, and old control values would overwrite the defaults just set.
                FillFooterControls(d, r);
                redraw = true;
                break;
            case 'HPla': case 'BPla': case 'FPla':
            case 'HHid': case 'BHid': case 'FHid':
            case 'HFil': case 'BFil': case 'FFil':
                // Nothing is stored here: the loop after the switch copies the controls to the
                // record, and the next pass then draws from it.
                redraw = true;
                break;
            case 'Help':
                LaunchHelpUrl(kFooterHelpPage);
                break;
            case 'Okay':
                // Only the footer list is emptied first: header entries past
                // the sixth stay.
                r.PR_FooterFields.Clear();
                r.PR_FooterFields.ExpandTo(kFooterFieldCount);
                r.PR_HeaderFields.ExpandTo(std::max<SInt32>(kFooterFieldCount, r.PR_HeaderFields.GetCount()));
                for (SInt32 i = 0; i < kFooterFieldCount; ++i) {
                    *r.PR_FooterFields[i] = SStringOfStd(PrefsEdPaneText(d->FindPaneByID(FooterFieldID(i))));
                    *r.PR_HeaderFields[i] = SStringOfStd(PrefsEdPaneText(d->FindPaneByID(HeaderFieldID(i))));
                }
                done = true;
                break;
            default:
                break;
        }
        // Runs after each message, 'Okay' included, and so stands before the return. It reads the
        // bands of disabled controls too, which keep the values they were filled with. The fill
        // box has two states and stores either kLayoutPictFill or 0.
        for (const FooterBandControls& c : kFooterBands) {
            r.*c.place = PrefsEdValue(d, c.position) - 1;
            r.*c.hidden = PrefsEdValue(d, c.hide) != 0;
            r.*c.justification = PrefsEdValue(d, c.fill) != 0 ? kLayoutPictFill : 0;
        }
        if (done) return;
    }
}

void QyntelPrefsDlog::EditFooter()
{
    // The footer dialog writes into this record while it is up, so it is given the working copy.
    // The edited preferences stay as they are until the preferences dialog itself is accepted.
    DoFooterDialog(mWorking.OwnRecord());
}

// ---- legend colours ----

void QyntelPrefsDlog::EditLegendPalette()
{
    StDialogHandler handler(kLegendColorLayout, GetDialog());
    LWindow* d = handler.GetDialog();
    // The swatch IDs run from 'CBP1' to 'CBP9', then from digit 0 in each following row. Index 8
    // gives 'CBP9', 9 gives 'CBQ0', 20 gives 'CBR1' and 29 gives 'CBS0'. The first row has nine
    // swatches because it starts at 1, hence the limits 9, 19 and 29.
    auto swatchID = [](SInt32 i) -> PaneIDT {
        if (i < 9) return static_cast<PaneIDT>('CBP1' + i);
        if (i < 19) return static_cast<PaneIDT>('CBQ0' + (i - 9));
        if (i < 29) return static_cast<PaneIDT>('CBR0' + (i - 19));
        return static_cast<PaneIDT>('CBS0' + (i - 29));
    };
    SPopUpPalette* swatches[kNumberOfLegendColors] = {};
    PreferencesRecord& r = mWorking.OwnRecord();
    for (SInt32 i = 0; i < kNumberOfLegendColors; ++i) {
        // A pane that is missing is reported by the helper; one of another class gives null from
        // the cast. Either way the editor ends with the record untouched.
        swatches[i] = dynamic_cast<SPopUpPalette*>(PrefsEdRequiredPane(d, swatchID(i), "colorPopup"));
        if (swatches[i] == nullptr) return;
        swatches[i]->SetColor(r.LE_LegendColors[i]);
    }
    for (;;) {
        const MessageT message = handler.DoDialog();
        if (message == 'Cncl') return;
        if (message == 'Okay') {
            // The record is written only here, so 'Cncl' needs nothing undone. The swatches hold
            // the chosen colours in the meantime.
            for (SInt32 i = 0; i < kNumberOfLegendColors; ++i) r.LE_LegendColors[i] = swatches[i]->GetColor();
            return;
        }
    }
}

// ---- floating-point data options ----

void QyntelPrefsDlog::Edit32BitOptions()
{
    StDialogHandler handler(kFloatingPointLayout, GetDialog());
    LWindow* d = handler.GetDialog();
    // The panes that have to exist before anything is filled in, each with the name for its
    // report. Finding them all first means that the editor either runs in full or changes nothing.
    const struct {
        PaneIDT id;
        const char* name;
    } required[] = {{'Frst', "firstChan"}, {'TDec', "topDecades"}, {'SLGh', "logHigh"}, {'SLGl', "logLow"},
                    {'ADec', "areaDecades"}, {'ODec', "otherDecades"}, {'Cndc', "customDecades"},
                    {'Cavs', "customExtra"}, {'Cwid', "customWidth"}, {'Cuse', "useCustom"}, {'Hght', "allParameters"},
                    {'FSlg', "fsLog"}, {'SSlg', "ssLog"}, {'FLlg', "flLog"}, {'ALlg', "allLog"},
                    {'PnDs', "ignoreScaling"}, {'CXPs', "scalingFactor"}, {'Edit', "textView"},
                    {'AddL', "addMenu"}, {'Okay', "okay"}};
    for (const auto& p : required)
        if (PrefsEdRequiredPane(d, p.id, p.name) == nullptr) return;
    auto* text = dynamic_cast<LTextEditView*>(d->FindPaneByID('Edit'));
    if (text == nullptr) {
        AssertionFailed("textView", kPrefsEditorsSource, __LINE__);
        return;
    }
    const PreferencesRecord& r = mWorking.OwnRecord();
    PrefsEdSetNumber(d, 'Frst', r.DT_32BitFirstChannel);
    PrefsEdSetNumber(d, 'TDec', r.DT_32BitTopDecadeOffset);
    PrefsEdSetValue(d, 'SLGh', r.DT_32BitLogScaleTopEnd ? 1 : 0);
    // The two panes show one flag as opposites. On OK just 'SLGh' is read, so they have to stay
    // exclusive in the layout.
    PrefsEdSetValue(d, 'SLGl', r.DT_32BitLogScaleTopEnd ? 0 : 1);
    PrefsEdSetNumber(d, 'ADec', r.DT_32BitAreaDecades);
    PrefsEdSetNumber(d, 'ODec', r.DT_32BitOtherDecades);
    PrefsEdSetNumber(d, 'Cndc', r.DT_32BitCustomDecades);
    PrefsEdSetNumber(d, 'Cavs', r.DT_32BitCustomExtra);
    PrefsEdSetNumber(d, 'Cwid', r.DT_32BitCustomWidth);
    PrefsEdSetNumber(d, 'CXPs', r.DT_DXPScalingFactor);
    for (const FloatingPointCheckBox& b : kFloatingPointBoxes) PrefsEdSetValue(d, b.pane, r.*b.field ? 1 : 0);
    std::string lines;
    // Each name is followed by a carriage return, the same character at which the text is split
    // again on OK.
    for (SInt32 i = 0; i < r.DT_32BitKeepAsLinear.GetCount(); ++i) lines += StdOfSString(*r.DT_32BitKeepAsLinear[i]) + '\r';
    text->SetText(lines);
    LCommander::SwitchTarget(text);
    // While 'ALlg' is on, 'FLlg' is disabled but keeps its value, which is still stored on OK. The
    // state is remembered so that the pane is touched only when the box changes.
    bool allLog = PrefsEdValue(d, 'ALlg') != 0;
    PrefsEdEnable(d->FindPaneByID('FLlg'), !allLog);

    // The parameter names of every sample of the open workspace.
    if (FWorkspace* workspace = FWorkspace::GetTopWorkspace()) {
        if (SMenuUtility* menu = PrefsEdMenuOf(d->FindPaneByID('AddL'))) {
            SStringArray names;
            CollectWorkspaceParameterNames(workspace, names);
            // Item 1 is kept as the menu's title; the names start at item 2, which is why 'AddL'
            // is acted on below only for values above 1.
            menu->RemoveAllItemsAfter(1);
            for (SInt32 i = 0; i < names.GetCount(); ++i) menu->AppendMenu(*names[i], true);
        }
    }

    // OK must have the right state before the first message, since the record may already hold
    // values out of range. In the loop it is switched only when the verdict changes.
    bool valid = FloatingPointValuesValid(ReadFloatingPointValues(d));
    PrefsEdEnable(d->FindPaneByID('Okay'), valid);
    for (;;) {
        const MessageT message = handler.DoDialog();
        // The numbers are read after each message, before it is looked at, so an 'Okay' is judged
        // by what the fields hold now and the same set is then stored.
        const FloatingPointValues v = ReadFloatingPointValues(d);
        const bool allLogNow = PrefsEdValue(d, 'ALlg') != 0;
        if (allLogNow != allLog) {
            PrefsEdEnable(d->FindPaneByID('FLlg'), !allLogNow);
            allLog = allLogNow;
        }
        const bool validNow = FloatingPointValuesValid(v);
        if (validNow != valid) {
            PrefsEdEnable(d->FindPaneByID('Okay'), validNow);
            valid = validNow;
        }
        if (message == 'Cncl') return;
        // A disabled OK cannot be pressed; a scripted one is refused the same way.
        if (message == 'Okay' && valid) {
            PreferencesRecord& w = mWorking.OwnRecord();
            w.DT_32BitFirstChannel = static_cast<SInt32>(v.firstChannel);
            w.DT_32BitTopDecadeOffset = static_cast<float>(v.topDecades);
            // The flag follows 'SLGh' alone; 'SLGl' was only its opposite on the screen.
            w.DT_32BitLogScaleTopEnd = PrefsEdValue(d, 'SLGh') != 0;
            w.DT_32BitAreaDecades = static_cast<float>(v.areaDecades);
            w.DT_32BitOtherDecades = static_cast<float>(v.otherDecades);
            w.DT_32BitCustomDecades = static_cast<float>(v.customDecades);
            w.DT_32BitCustomExtra = static_cast<float>(v.customExtra);
            w.DT_32BitCustomWidth = static_cast<float>(v.customWidth);
            w.DT_DXPScalingFactor = static_cast<float>(v.scaling);
            for (const FloatingPointCheckBox& b : kFloatingPointBoxes) w.*b.field = PrefsEdValue(d, b.pane) != 0;
            // The list is built anew from the text, so a line deleted in the editor also leaves
            // the preferences.
            w.DT_32BitKeepAsLinear.Clear();
            const std::string all = text->GetText();
            size_t start = 0;
            for (;;) {
                // Splits at carriage returns and trims blanks and tabs from both ends. "FSC-A \r
                // Time" gives "FSC-A" and then "Time"; the second piece finds no further return
                // and ends the loop. AddUnique lets a repeated name in once.
                const size_t end = all.find('\r', start);
                std::string line = all.substr(start, end == std::string::npos ? std::string::npos : end - start);
                const size_t first = line.find_first_not_of(" \t");
                line = first == std::string::npos ? std::string()
                                                  : line.substr(first, line.find_last_not_of(" \t") - first + 1);
                w.DT_32BitKeepAsLinear.AddUnique(SStringOfStd(line));
                if (end == std::string::npos) break;
                start = end + 1;
            }
            return;
        }
        if (message == 'AddL' && PrefsEdValue(d, 'AddL') > 1) {
            SMenuUtility* menu = PrefsEdMenuOf(d->FindPaneByID('AddL'));
            std::string name;
            // The pop-up may be of either class: a menu utility gives the item text if there is
            // one, else the standard pop-up is asked.
            if (menu != nullptr) {
                SString item;
                menu->GetItemText(PrefsEdValue(d, 'AddL'), item);
                name = StdOfSString(item);
            } else if (auto* plain = dynamic_cast<LStdPopupMenu*>(d->FindPaneByID('AddL'))) {
                name = plain->GetMenuItemText(static_cast<SInt16>(plain->GetValue()));
            }
            std::string all = text->GetText();
            // A last line typed without a return gets one first, or the new name would be joined
            // to it: "Time" and "FSC-A" would become "TimeFSC-A".
            if (!all.empty() && all.back() != '\r') all += '\r';
            text->SetText(all + name + '\r');
            // Back to the title item, so that the same name can be chosen again and the value
            // above 1 is not taken for a new choice.
            PrefsEdSetValue(d, 'AddL', 1);
        }
    }
}

// ---- layout-table statistics and legend columns ----

void QyntelPrefsDlog::LoadMenuItems(SMenuUtility* inMenu)
{
    // Called when an attached menu opens, and also by EditLegItems to rebuild the items before it
    // reads a text. The content comes from the working copy, so choices not yet accepted are shown
    // as well.
    if (inMenu == nullptr) return;
    const PreferencesRecord& r = mWorking.OwnRecord();
    switch (inMenu->GetPaneID()) {
        case 'CCLT':
            // Cell cycle names fill the table up to the first proliferation name, and 'PrLT' takes
            // the rest. The first indices used here must match those EditCCLEItems and
            // EditPrLEItems pass on.
            LoadStatisticMenu(*inMenu, r.CC_LayoutTableStatistics, 0, kFirstProliferationAttributeName - 1);
            break;
        case 'PrLT':
            LoadStatisticMenu(*inMenu, r.PP_LayoutTableStatistics, kFirstProliferationAttributeName,
                              kStatisticAttributeNameCount - 1);
            break;
        case 'LgIt': {
            inMenu->RemoveAllItemsAfter(0);
            for (const char* text : kLegendColumnItems) inMenu->AppendMenu(SString(text), std::strcmp(text, "-") != 0);
            // Makes sure that the separator before the extra columns is added once, and only if
            // there are extra columns.
            bool separated = false;
            for (SInt32 i = 0; i < r.LE_LegendColumns.GetCount(); ++i) {
                const SString& entry = *r.LE_LegendColumns[i];
                SInt32 item = 0;
                // Compares with the column items alone, from 5 on, so a stored text cannot mark a
                // command.
                for (SInt32 k = 5; k <= kLegendFixedItems; ++k)
                    if (entry.IsEqual(SString(kLegendColumnItems[k - 1]))) item = k;
                // A column that is not in the fixed table is appended, so it can be seen and
                // switched off. With "Count" and "Keyword: Stain" stored, "Count" marks item 9,
                // the separator becomes item 12 and the keyword column is item 13.
                if (item == 0) {
                    if (!separated) inMenu->AppendMenu(SString("-"), false);
                    separated = true;
                    inMenu->AppendMenu(entry, true);
                    item = inMenu->GetCount();
                }
                inMenu->SetItemMark(static_cast<short>(item), kMenuBullet);
            }
            // No columns means the default set, so "Default" is marked.
            if (r.LE_LegendColumns.GetCount() == 0) inMenu->SetItemMark(2, kMenuBullet);
            inMenu->SetMenuMinMax();
            break;
        }
        default:
            break;
    }
}

void QyntelPrefsDlog::EditCCLEItems(SInt32 inItem)
{
    // Items 1 and 4 are the title and the separator. Passing over 1 also makes the reset to item 1
    // below harmless if it comes back as a message.
    if (inItem != 1 && inItem != 4)
        EditStatisticList(mWorking.OwnRecord().CC_LayoutTableStatistics, inItem,
                          kCellCycleBasicStats, 0);
    SetPaneValue('CCLT', 1);
}

void QyntelPrefsDlog::EditPrLEItems(SInt32 inItem)
{
    // Same course as EditCCLEItems, but item 5 here is the first proliferation name, so the table
    // offset goes along.
    if (inItem != 1 && inItem != 4)
        EditStatisticList(mWorking.OwnRecord().PP_LayoutTableStatistics, inItem,
                          kProliferationBasicStats, kFirstProliferationAttributeName);
    SetPaneValue('PrLT', 1);
}

void QyntelPrefsDlog::EditLegItems(SInt32 inItem)
{
    SStringArray& columns = mWorking.OwnRecord().LE_LegendColumns;
    // "Default" is stored as an empty list, matching the mark LoadMenuItems sets.
    if (inItem == 2) {
        columns.Clear();
    } else if (inItem == 3) {
        FWorkspace* workspace = FWorkspace::GetTopWorkspace();
        // The keywords to choose from come from the samples, so without an open workspace the
        // person is told and the columns stay.
        if (workspace == nullptr) {
            Notify(kNeedWorkspaceNotification, nullptr);
        } else if (workspace->GetSampleMgr() != nullptr) {
            // Every sample of the workspace, as its all-samples group holds them.
            TSArray<FSample*> samples;
            for (SInt32 index = 1;; ++index) {
                FSample* sample = workspace->GetSampleMgr()->GetSample(index);
                if (sample == nullptr) break;
                samples.InsertItem(samples.GetCount(), sample);
            }
            if (samples.GetCount() > 0) {
                SStringArray chosen;
                {
                    FSamplePickKeywordDialog picker(samples, chosen, SString(kChooseKeywordsPrompt), false);
                    picker.DlogLoop();
                }
                // Chosen keywords are added to the present columns, not put in their place, and
                // one that is already listed is not added twice. With nothing chosen the columns
                // are left alone.
                for (SInt32 i = 0; i < chosen.GetCount(); ++i) {
                    SString entry(kKeywordColumnPrefix);
                    entry.Append(*chosen[i]);
                    columns.AddUnique(entry);
                }
            }
        }
    } else if (inItem > 3) {
        SString text;
        if (SMenuUtility* menu = PrefsEdMenuOf(PrefPane('LgIt'))) {
            // The items depend on the stored columns, so the menu is built again before the text
            // is fetched. The list has not changed since the menu was opened, which keeps inItem
            // pointing at the same entry. The toggle has to come after this.
            LoadMenuItems(menu);
            menu->GetItemText(inItem, text);
        }
        // Separators are no columns.
        if (text.Length() > 0 && !text.IsEqual(SString("-"))) PrefsEdToggle(columns, text);
    }
    SetPaneValue('LgIt', 1);
}

// ---- gate annotation text ----

void QyntelPrefsDlog::HandleGateAnnotationQYML()
{
    const SInt32 item = PaneValue('GQYM');
    // Item 1 is the title. The test also ends the call if setting the menu back to 1 leads here
    // again.
    if (item <= 1) return;
    // The old state is restored rather than simply true, so that a caller who already switched
    // listening off does not find it on afterwards.
    const bool wasListening = mListening;
    mListening = false;
    SetPaneValue('GQYM', 1);
    mListening = wasListening;
    for (const AnnotationPiece& p : kAnnotationPieces) {
        // The item was read before the menu was reset. Item 3, for example, inserts "<Statistic
        // :Freq. of Parent>" into the annotation text.
        if (p.item != item) continue;
        if (auto* view = dynamic_cast<LTextEditView*>(PrefPane('GAQY')))
            view->InsertText(std::string("<") + p.word + " :" + p.name + ">");
        return;
    }
}

// ---- default applications ----

void QyntelPrefsDlog::SetAppName(OSType inCreator, PaneIDT inCaption)
{
    SString name;
    // A creator of 0 means that no application is set; the name stays empty and the caption is
    // blanked rather than left showing the earlier one.
    if (inCreator != 0) FindAppNameFromSig(inCreator, name);
    if (LPane* caption = PrefPane(inCaption)) PrefsEdSetPaneText(caption, StdOfSString(name));
}

void QyntelPrefsDlog::ChooseApplication(OSType& ioCreator, PaneIDT inCaption)
{
    // A cancel (or a file that is no program) keeps the application chosen before.
    const OSType creator = AskForAppCreator();
    if (creator == 0) return;
    // The reference is to a field of the working copy, so this assignment is the edit itself. The
    // caption is updated after it to show the new choice.
    ioCreator = creator;
    SetAppName(ioCreator, inCaption);
}

// ---- sort and column defaults ----

void QyntelPrefsDlog::SetSortMenu()
{
    const bool wasListening = mListening;
    mListening = false;
    const TSArray<SVColumn>& criteria = mWorking.OwnRecord().WS_SortCriteria;
    // Item 3 stands for criteria the other two cannot express: none, several, or one on another
    // column or tab position. ExtractSortMenu leaves the record alone for it.
    SInt32 item = 3;
    if (criteria.GetCount() == 1) {
        const SVColumn& c = criteria[0];
        if (c.tabPosition == 0 && c.columnType == 1) item = 1;
        else if (c.tabPosition == 0 && c.columnType == 9) item = 2;
    }
    SetPaneValue('SrtO', item);
    mListening = wasListening;
}

void QyntelPrefsDlog::ExtractSortMenu()
{
    if (PrefPane('SrtO') == nullptr) return;
    const SInt32 item = PaneValue('SrtO');
    // Anything but 1 or 2 keeps the stored criteria, which is how a sort order taken from a
    // workspace survives reading the controls.
    if (item != 1 && item != 2) return;
    TSArray<SVColumn>& criteria = mWorking.OwnRecord().WS_SortCriteria;
    criteria.Clear();
    // The column types 1 and 9 are the ones SetSortMenu recognises, and PrefsEdSortColumn sets the
    // tab position 0 it also asks for. Change them together, or the menu would show item 3 after a
    // choice of 1 or 2.
    criteria.InsertItem(0, item == 1 ? PrefsEdSortColumn(1, "Name") : PrefsEdSortColumn(9, "Collection Time"));
}

void QyntelPrefsDlog::SaveWorkspaceColumnInfo()
{
    FWorkspace* workspace = FWorkspace::GetTopWorkspace();
    if (workspace == nullptr) return;
    PreferencesRecord& r = mWorking.OwnRecord();
    r.WS_ColumnInformation.Reset();
    // Without a column manager only the old columns go.
    if (FSplitViewCMgr* columns = workspace->GetColumnManager()) {
        r.WS_ColumnInformation.Reset(reinterpret_cast<Handle>(columns->GetColumnInfo()));
        SInt32 groupHeight = 0, sampleHeight = 0, windowWidth = 0;
        columns->GetSizes(groupHeight, sampleHeight, windowWidth);
        r.WS_GroupPaneHeight = groupHeight;
        r.WS_SamplePaneHeight = sampleHeight;
        r.WS_WindowWidth = windowWidth;
        // Whether sounds are muted is taken from the application's preferences when they exist,
        // not from the working copy, whose setting may not have been accepted yet.
        const PreferencesRecord& app = gPrefsMgr != nullptr ? gPrefsMgr->OwnRecord() : r;
        if (!app.QY_MuteSounds) PlaySound(true, 132);
    }
    TSArray<SVColumn>* criteria = nullptr;
    workspace->GetSampleComparisonCriteria(criteria, false);
    // A workspace without sort criteria does not erase those in the working copy.
    if (criteria != nullptr && criteria->GetCount() > 0) {
        mWorking.OwnRecord().WS_SortCriteria = *criteria;
        // The menu must follow the new criteria. If it still showed item 1 or 2, ExtractSortMenu
        // would later replace them with that simple sort.
        SetSortMenu();
    }
}

// ---- graph sets ----

void QyntelPrefsDlog::SetupGraphSetsMenu()
{
    SMenuUtility* menu = PrefsEdMenuOf(PrefPane('EdSt'));
    if (menu == nullptr) return;
    const bool wasListening = mListening;
    mListening = false;
    // The menu is silenced while it is rebuilt, since setting its value to 1 could otherwise send
    // 'EdSt' and bring EditGraphSets back here. Both earlier states are restored at the end.
    const bool wasBroadcasting = menu->SetBroadcasting(false);
    menu->RemoveAllItemsAfter(0);
    menu->AppendMenu(SString("Choose..."), true);
    menu->AppendMenu(SString("Create New Set..."), true);
    menu->AppendMenu(SString("-"), false);
    SStringTable& sets = mWorking.OwnRecord().GW_GraphSetDefinition;
    // The sets follow two commands and a separator, so table row 0 is item 4. EditGraphSets turns
    // an item back into a row by subtracting 4.
    for (SInt32 row = 0; row < sets.GetNRows(); ++row) {
        const SString* name = sets.GetCell(row, 0);
        menu->AppendMenu(name != nullptr ? *name : SString(), true);
    }
    menu->SetMenuMinMax();
    menu->SetValue(1);
    menu->SetBroadcasting(wasBroadcasting);
    mListening = wasListening;
}

namespace {

bool GraphSetCellBlank(const SString* inCell)
{
    // A cell that is absent, empty or holds just spaces and tabs counts as blank. New rows are
    // filled with a single space, so testing for empty text would not be enough.
    if (inCell == nullptr) return true;
    const std::string text = StdOfSString(*inCell);
    return text.find_first_not_of(" \t") == std::string::npos;
}

void AppendGraphSetRow(EditRowTableView& ioTable, const SString& inX, const SString& inY)
{
    // The row count is the index of the new row; the code relies on indexing the table there to
    // create it.
    const SInt32 row = ioTable.GetNRows();
    SStringArray& cells = *ioTable[row];
    cells.ExpandTo(2);
    *cells[0] = inX;
    *cells[1] = inY;
    ioTable.SetRowTextTraits(row, 129);
}

}  // namespace

void QyntelPrefsDlog::EditGraphSets()
{
    const SInt32 item = PaneValue('EdSt');
    SStringTable& sets = mWorking.OwnRecord().GW_GraphSetDefinition;
    // The title, the separator and an item past the last set edit nothing; the menu is only put
    // back to its title. Item 2 makes a new set.
    if (item <= 1 || item == 3 || (item >= 4 && item - 4 >= sets.GetNRows())) {
        SetupGraphSetsMenu();
        return;
    }
    const bool isNew = item == 2;
    // A new set gets the row after the last one, but the table is not touched until 'Save', so
    // cancelling leaves no empty set behind.
    const SInt32 setRow = isNew ? sets.GetNRows() : item - 4;
    {
        StDialogHandler handler(kGraphSetLayout, GetDialog());
        LWindow* d = handler.GetDialog();
        auto* table = dynamic_cast<EditRowTableView*>(PrefsEdRequiredPane(d, 'GSet', "theTable"));
        LPane* nameField = PrefsEdRequiredPane(d, 'GNam', "nameField");
        LPane* editField = PrefsEdRequiredPane(d, 'Edit', "editField");
        LPane* deleteButton = PrefsEdRequiredPane(d, 'Dele', "deleteButton");
        if (table == nullptr || nameField == nullptr || editField == nullptr || deleteButton == nullptr) {
            SetupGraphSetsMenu();
            return;
        }
        table->Clear();
        table->fFirstRowFixed = true;
        table->fSingleColumn = false;
        table->SetTableTextTraits(129);
        table->SetTableRowHeight(12);
        table->SetSpacing(4, 4, 20, 2);
        table->SetGrid(1, 1, RGBColor{0x8000, 0x8000, 0x8000});
        // Row 0 holds the headings and stays fixed, so the parameter pairs start at row 1 in the
        // loops below.
        AppendGraphSetRow(*table, SString("X Parameter"), SString("Y Parameter"));
        table->SetRowTextTraits(0, 133);
        for (SInt32 c = 0; c < 2; ++c) table->SetColWidth(c, 120);
        if (FWorkspace* workspace = FWorkspace::GetTopWorkspace())
            CollectWorkspaceParameterNames(workspace, table->GetMenuStringsArray());
        if (isNew) {
            // A set that is not stored yet cannot be deleted. The button is disabled as well as
            // hidden, and 'Dele' is checked against isNew again below.
            deleteButton->Hide();
            deleteButton->Disable();
            // The proposed name counts on from the present sets: with two sets it is "Set 3".
            PrefsEdSetPaneText(nameField, "Set " + std::to_string(sets.GetNRows() + 1));
            AppendGraphSetRow(*table, SString(" "), SString(" "));
        } else {
            const SString* name = sets.GetCell(setRow, 0);
            PrefsEdSetPaneText(nameField, name != nullptr ? StdOfSString(*name) : std::string());
            const SStringArray* cells = sets.GetRow(setRow);
            const SInt32 count = cells != nullptr ? cells->GetCount() : 0;
            // A stored row holds the name in cell 0 and then X and Y by turns. With a name and
            // three further cells, c is 1 for the first pair and 3 for the second, whose missing Y
            // is shown as a space.
            for (SInt32 c = 1; c < count; c += 2)
                AppendGraphSetRow(*table, *(*cells)[c], c + 1 < count ? *(*cells)[c + 1] : SString(" "));
        }
        SInt32 firstEmpty = -1;
        // Looks for the first row below the headings with both cells blank, to place the cursor
        // there. If there is none, a row is added, so there is somewhere to type.
        for (SInt32 row = 1; row < table->GetNRows() && firstEmpty < 0; ++row)
            if (GraphSetCellBlank(table->GetCell(row, 0)) && GraphSetCellBlank(table->GetCell(row, 1))) firstEmpty = row;
        if (firstEmpty < 0) {
            AppendGraphSetRow(*table, SString(" "), SString(" "));
            firstEmpty = table->GetNRows() - 1;
        }
        table->RowsChanged();
        table->TargetCell(firstEmpty, 0);
        for (;;) {
            const MessageT message = handler.DoDialog();
            const SInt32 last = table->GetNRows() - 1;
            // Keeps a blank row at the bottom: as soon as either cell of the last one is filled,
            // another follows. The count on saving depends on this.
            if (last >= 1 && (!GraphSetCellBlank(table->GetCell(last, 0)) || !GraphSetCellBlank(table->GetCell(last, 1)))) {
                AppendGraphSetRow(*table, SString(" "), SString(" "));
                table->RowsChanged();
            }
            if (message == 'Canc') break;
            if (message == 'Dele') {
                if (!isNew) sets.DeleteRow(static_cast<UInt32>(setRow));
                break;
            }
            if (message == 'Save') {
                // Ends the cell edit before the cells are read, so that text still in the edit
                // field gets into the table.
                table->FinishEditing();
                SStringArray& row = *sets[setRow];
                row.Clear();
                // Leaves out the heading row and the last row. A table of 4 rows gives 2 pairs,
                // stored as 1 + 2 * 2 = 5 cells; pair 0 goes to cells 1 and 2, pair 1 to cells 3
                // and 4.
                const SInt32 pairs = std::max<SInt32>(0, table->GetNRows() - 2);
                row.ExpandTo(1 + 2 * pairs);
                *row[0] = SStringOfStd(PrefsEdPaneText(nameField));
                for (SInt32 p = 0; p < pairs; ++p) {
                    const SString* x = table->GetCell(p + 1, 0);
                    const SString* y = table->GetCell(p + 1, 1);
                    *row[1 + 2 * p] = x != nullptr ? *x : SString();
                    *row[2 + 2 * p] = y != nullptr ? *y : SString();
                }
                break;
            }
        }
    }
    // Runs after the set dialog is gone, whether it was saved, deleted or cancelled, so the menu
    // shows the present sets and returns to its title.
    SetupGraphSetsMenu();
}

// ---- histogram style ----

void QyntelPrefsDlog::SetHistogramStyleMenu()
{
    auto* popup = dynamic_cast<LStdPopupMenu*>(PrefPane('LnSt'));
    if (popup == nullptr) return;
    const PreferencesRecord& r = mWorking.OwnRecord();
    MenuRef menu = popup->GetMacMenuH();
    // The menu items are made from the pen width, fill and dash length in the working copy, so
    // this has to be called again after one of them changes.
    FLegendItem::SetUpStyleMenu(menu, r.LE_DefaultOverlayPenWidth, r.LE_FillHistograms, r.LE_DefaultOverlayDashLength, 1);
    const bool wasListening = mListening;
    mListening = false;
    popup->SetPopupMinMaxValues();
    popup->SetValue(1);
    mListening = wasListening;
}

void QyntelPrefsDlog::EditHistogramStyle(SInt32 inItem)
{
    // Item 1 is the title and no style. The others are passed on less one, because the style
    // values count from the item after it.
    if (inItem <= 1) return;
    PreferencesRecord& r = mWorking.OwnRecord();
    FLegendItem::SetValuesFromStyleMenu(inItem - 1, r.LE_DefaultOverlayPenWidth, r.LE_FillHistograms,
                                        r.LE_DefaultOverlayDashLength);
    // Rebuilds the menu from the changed values and selects the title again, ready for the next
    // choice.
    SetHistogramStyleMenu();
}

// ---- wiring into the dialog ----

void QyntelPrefsDlog::SetEditorControls()
{
    const PreferencesRecord& r = mWorking.OwnRecord();
    // The panes are tested one by one because the dialog need not hold them all at the time; an
    // absent one is left out.
    if (PrefPane('EdSt') != nullptr) SetupGraphSetsMenu();
    if (PrefPane('SrtO') != nullptr) SetSortMenu();
    if (PrefPane('LNam') != nullptr) SetAppName(r.LE_DefaultApplication, 'LNam');
    if (PrefPane('TNam') != nullptr) SetAppName(r.TE_DefaultApplication, 'TNam');
    if (PrefPane('LnSt') != nullptr) SetHistogramStyleMenu();
    const bool haveWorkspace = FWorkspace::GetTopWorkspace() != nullptr;
    if (LPane* button = PrefPane('Dflt')) PrefsEdEnable(button, haveWorkspace);
    // One of the two captions is hidden according to whether a workspace is open. Nothing here
    // shows it again, so the choice holds from the first call on.
    if (LPane* caption = PrefPane(haveWorkspace ? 'NoWS' : 'CpWS')) caption->Hide();
}

void QyntelPrefsDlog::AttachEditorMenus()
{
    // Makes this dialog the provider of the three menus whose items LoadMenuItems builds. A pane
    // that is missing or has no menu utility is passed over.
    for (PaneIDT id : {'CCLT', 'PrLT', 'LgIt'})
        if (SMenuUtility* menu = PrefsEdMenuOf(PrefPane(id))) AttachProvider(menu);
}

bool QyntelPrefsDlog::HandleEditorMessage(MessageT inMessage)
{
    PreferencesRecord& r = mWorking.OwnRecord();
    // For the menus, the message says only which one was used; the chosen item is read from the
    // pane here, before the editor sets it back to 1.
    switch (inMessage) {
        case 'Foos': EditFooter(); return true;
        case 'EdSt': EditGraphSets(); return true;
        case 'LgdP': EditLegendPalette(); return true;
        case '32Bt': Edit32BitOptions(); return true;
        case 'CCLT': EditCCLEItems(PaneValue('CCLT')); return true;
        case 'PrLT': EditPrLEItems(PaneValue('PrLT')); return true;
        case 'LgIt': EditLegItems(PaneValue('LgIt')); return true;
        case 'GQYM': HandleGateAnnotationQYML(); return true;
        case 'LnSt': EditHistogramStyle(PaneValue('LnSt')); return true;
        case 'LApp':
            // The field is passed by reference, so a choice lands directly in the working copy;
            // 'LNam' is the caption that shows it.
            ChooseApplication(r.LE_DefaultApplication, 'LNam');
            return true;
        case 'TApp':
            ChooseApplication(r.TE_DefaultApplication, 'TNam');
            return true;
        // In this dialog 'Dflt' takes over the open workspace's columns and sizes; in the footer
        // dialog, which has its own loop, the same code restores the print defaults.
        case 'Dflt': SaveWorkspaceColumnInfo(); return true;
        // False tells the caller that the message is not one of the editors' and is still to be
        // dealt with.
        default: return false;
    }
}
