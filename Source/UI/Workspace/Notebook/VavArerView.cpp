/*
 * Shows a notebook's entries as a list, with a picture and an editable comment for the one
 * selected. Row i of the list stands for item i of the notebook, so moves and deletions must reach
 * both. The window is made on demand and can disappear on its own; WindowAlive detects that and
 * clears the pane pointers. Messages from the panes pass through ListenToMessage to ObeyCommand,
 * which stores typed comments before it acts. BookChanged refills the list and DisplaySelected
 * draws the entry, both with listening stopped so that their own changes do not return as
 * commands.
 */
#include "Source/UI/Workspace/Notebook/VavArerView.h"

#include "Platform/Framework/LException.h"
#include "Platform/Framework/UScrap.h"
#include "Platform/PowerPlant/LBevelButton.h"
#include "Platform/PowerPlant/LEditField.h"
#include "Platform/PowerPlant/LScrollBar.h"
#include "Platform/PowerPlant/LTextEditView.h"
#include "Platform/PowerPlant/LWindow.h"
#include "Platform/PowerPlant/UTextTraits.h"
#include "Platform/QuickDraw/QDOffscreen.h"
#include "Platform/QuickDraw/Quickdraw.h"
#include "Platform/Toolbox/MacMemory.h"
#include "SClass/FunctionLibraries/ColorConstants.h"
#include "SClass/FunctionLibraries/SDialogs.h"
#include "SClass/PanesAndViews/RowTableView.h"
#include "SClass/PanesAndViews/SCaption.h"
#include "SClass/PanesAndViews/SPicture.h"
#include "SClass/PanesAndViews/SSeparatorBar.h"
#include "SClass/PanesAndViews/SWindowBounds.h"
#include "SClass/Strings/SStringTable.h"
#include "SClass/Strings/SStringTableByRow.h"
#include "SClass/Utilities/Pic.h"
#include "SClass/Utilities/SFieldUtilities.h"
#include "SClass/Utilities/UFailedCheck.h"
#include "Source/Documents/Workspace/FWorkspace.h"
#include "Source/Documents/Workspace/VavArer.h"

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <string>

namespace {

constexpr const char* kVavArerViewSource = "Source/Documents/Workspace/Notebook/VavArerView";
// Menu items count from 1, so entry 0 only fills the place before them. Item 4 is 0.5 and item 8
// is 2.0; for item 1 DisplaySelected works out the factor itself.
constexpr double kVavMagValues[] = {0.0, 1.0, 0.12, 0.25, 0.5, 0.75, 1.0, 1.5, 2.0};   // by item, 1: fit
// The highest item DisplaySelected accepts; it must stay within the last index of the table above.
constexpr SInt16 kVavMagItems = 8;
constexpr CommandT kVavCmdDestroyed = 202;
constexpr SInt16 kVavHelpPage = 64;
constexpr SInt16 kVavDeleteQuestion = 49;

// A drawing port for recording pictures while no window draws.
class StVavRecordingPort {
public:
    // Remembers the current port and device, then makes an offscreen world of r's size the current
    // port. If the world cannot be made, drawing stays in the port that was current.
    explicit StVavRecordingPort(const Rect& r)
    {
        GetGWorld(&fSavedPort, &fSavedDevice);
        // Rect lists top, left, bottom, right, so the height comes before the width. Each side is
        // held between 1 and 2000: an empty r still gives a port of 1 by 1.
        Rect bounds{0, 0, static_cast<SInt16>(std::clamp(r.bottom - r.top, 1, 2000)),
                    static_cast<SInt16>(std::clamp(r.right - r.left, 1, 2000))};
        if (NewGWorld(&fWorld, 32, &bounds, nullptr, nullptr, 0) == noErr) SetGWorld(fWorld, nullptr);
    }
    ~StVavRecordingPort()
    {
        // The saved port goes back first, so the world is no longer current when it is disposed
        // of.
        SetGWorld(fSavedPort, fSavedDevice);
        if (fWorld != nullptr) DisposeGWorld(fWorld);
    }
    // A copy would restore the port and dispose of the same world a second time.
    StVavRecordingPort(const StVavRecordingPort&) = delete;
    StVavRecordingPort& operator=(const StVavRecordingPort&) = delete;

private:
    CGrafPtr fSavedPort = nullptr;
    GDHandle fSavedDevice = nullptr;
    GWorldPtr fWorld = nullptr;
};

// The entry drawn into r, as a picture.
Pic* VavRecordEntry(VavArerEntry& entry, Rect r)
{
    // Has to outlive the recording, which is made in this port; it is released only after the
    // picture is closed. The caller receives a new Pic to delete or hand on.
    StVavRecordingPort port(r);
    auto* pic = new Pic("SBV display");
    pic->OpenPicture(r);
    entry.Render(r);
    pic->Close();
    return pic;
}

// A one-line message as a picture, for the empty display.
Pic* VavMessagePicture(const char* text)
{
    Rect box{5, 5, 30, 200};
    StVavRecordingPort port(box);
    auto* pic = new Pic("SBV display");
    pic->OpenPicture(box);
    TextTraitsRecord traits{};
    SStringTableByRow::LoadTextTraits(4300, traits);
    UTextTraits::SetPortTextTraits(traits);
    FontInfo info{};
    GetFontInfo(&info);
    // Text is drawn from its baseline, one ascent below the top of the box: an ascent of 12 puts
    // it at 17.
    MoveTo(box.left, static_cast<SInt16>(box.top + info.ascent));
    DrawText(text, 0, static_cast<SInt16>(std::strlen(text)));
    pic->Close();
    return pic;
}

SString VavEntryValue(const VavArerEntry& entry, const char* key)
{
    SString value;
    entry.GetValue(SString(key), value);
    return value;
}

SInt32 VavEntryNumber(const VavArerEntry& entry, const char* key)
{
    // A value that does not start with a number gives 0. The temporary string lives until the full
    // expression ends, so strtol still has its characters to read.
    return static_cast<SInt32>(std::strtol(static_cast<const char*>(VavEntryValue(entry, key)), nullptr, 10));
}

// A pane that is missing or of another class gives null. The assertion reports the same line
// whichever pane failed, so the member text is what tells them apart.
template <class T> T* VavFindPane(LWindow* window, PaneIDT id, const char* member)
{
    T* pane = window != nullptr ? dynamic_cast<T*>(window->FindPaneByID(id)) : nullptr;
    if (pane == nullptr) AssertionFailed(member, kVavArerViewSource, __LINE__);
    return pane;
}

// Listening stopped for a scope, restored as it was.
class StVavQuiet {
public:
    // Remembering the earlier state lets scopes nest: DisplaySelected within BookChanged finds
    // listening off and leaves it off, and the outermost scope turns it on again.
    explicit StVavQuiet(LListener& l) : fListener(l), fWas(l.IsListening()) { l.StopListening(); }
    ~StVavQuiet()
    {
        if (fWas) fListener.StartListening();
    }
    StVavQuiet(const StVavQuiet&) = delete;
    StVavQuiet& operator=(const StVavQuiet&) = delete;

private:
    LListener& fListener;
    bool fWas;
};

}  // namespace

// Makes no window yet; MakeWindow does that when one is needed. The notebook learns of the view
// here and is told to forget it in the destructor.
VavArerView::VavArerView(VavArer* notebook, FWorkspace* workspace)
    : LCommander(static_cast<LCommander*>(workspace)), fNotebook(notebook), fWorkspace(workspace)
{
    if (fNotebook != nullptr) fNotebook->SetView(this);
}

// The window was created with this object as its commander, so it is among the sub-commanders for
// as long as it exists. Once it is missing there, its pointer and those of its panes lead nowhere
// and are cleared together with fDisplayed, so that the null tests elsewhere work. The const cast
// lets const getters do this too.
bool VavArerView::WindowAlive() const
{
    if (fWindow == nullptr) return false;
    const auto& subs = GetSubCommanders();
    if (std::find(subs.begin(), subs.end(), static_cast<LCommander*>(fWindow)) != subs.end()) return true;
    auto* self = const_cast<VavArerView*>(this);
    self->fWindow = nullptr;
    self->fDisplayed = nullptr;
    self->fList = nullptr;
    self->fRenderView = nullptr;
    self->fCommentField = nullptr;
    self->fControls = self->fFrameControl = nullptr;
    self->fFrameNumber = nullptr;
    self->fViewButton = nullptr;
    self->fPrintButton = self->fLaunchButton = self->fMagMenu = nullptr;
    self->fPictScroll = nullptr;
    self->fSizeInfo = nullptr;
    self->fListBar = nullptr;
    return false;
}

VavArerView::~VavArerView()
{
    StopListening();
    // A window that has already gone must not be deleted again, so this comes before fWindow is
    // read.
    WindowAlive();
    if (fNotebook != nullptr && fNotebook->GetView() == this) fNotebook->SetView(nullptr);
    LWindow* window = fWindow;
    // Cleared before the delete, so that AllowSubRemoval, if asked about this window, agrees
    // instead of hiding it and refusing.
    fWindow = nullptr;
    delete window;
}

// Units are decimal, the division drops the remainder, and each limit itself still belongs to the
// smaller unit: 999 gives 0Kb, 1000000 gives 1000Kb and 2500000 gives 2Mb.
SString VavArerView::SizeText(SInt64 bytes)
{
    SString text;
    if (bytes > 1000000000) {
        text.Assign(std::to_string(bytes / 1000000000).c_str());
        text.Append("Gb");
    } else if (bytes > 1000000) {
        text.Assign(std::to_string(bytes / 1000000).c_str());
        text.Append("Mb");
    } else {
        text.Assign(std::to_string(bytes / 1000).c_str());
        text.Append("Kb");
    }
    return text;
}

// Returns the existing window or builds one: first the panes, then the listeners, the stored title
// and bounds, and last the rows. The result is null when creation fails, or when this is called
// again while the first call is still creating it.
LWindow* VavArerView::MakeWindow()
{
    WindowAlive();
    // fBuilding stops a call that comes back here during CreateWindow from starting a second
    // window, as fWindow is still null at that time.
    if (fWindow != nullptr || fBuilding) return fWindow;
    fBuilding = true;
    LWindow* window = LWindow::CreateWindow(kSBVResource, this);
    fBuilding = false;
    if (window == nullptr) return nullptr;
    fWindow = window;

    fLaunchButton = VavFindPane<LBevelButton>(window, 'Exec', "fLaunchButton");
    fPrintButton = VavFindPane<LBevelButton>(window, 'Prin', "fPrintButton");
    fMagMenu = VavFindPane<LBevelButton>(window, 'Magn', "fMagMenu");
    fPictScroll = VavFindPane<LScroller>(window, 'PScr', "fPictScroll");
    fViewButton = VavFindPane<LPane>(window, 'View', "fViewButton");
    fControls = VavFindPane<LView>(window, 'Ctrl', "fControls");
    fFrameControl = VavFindPane<LView>(window, 'FrCt', "fFrameControl");
    fFrameNumber = VavFindPane<LBroadcasterEditField>(window, 'StFr', "fFrameNumber");
    fRenderView = VavFindPane<SPicture>(window, 'Rend', "fRenderView");
    fCommentField = VavFindPane<LTextEditView>(window, 'Comm', "fCommentField");
    fList = VavFindPane<ListTableView>(window, 'BLst', "fList");
    fListBar = VavFindPane<SPaneSeparatorBar>(window, 'LSep', "bar");
    LPane* info = VavFindPane<LPane>(window, 'Info', "info");
    LPane* picHolder = VavFindPane<LPane>(window, 'PicV', "picHolder");
    auto* anotherBar = VavFindPane<SPaneSeparatorBar>(window, 'PSep', "anotherBar");
    fSizeInfo = VavFindPane<SCaption>(window, 'Size', "sizeInfo");
    if (fMagMenu != nullptr) fMagMenu->SetCurrentMenuItem(1);

    if (fList != nullptr) {
        fList->SetAllowRowDrags(true);
        fList->AllowMultipleSelect(true);
        fList->fAllowDeletion = false;   // the window asks first
        fList->SetSpacing(1, 1, 4, 1);
        fList->SetGrid(1, 1, kGray2);
        fList->SetTableTextTraits(129);
        fList->SetTableRowHeight(14);
    }
    if (fListBar != nullptr) {
        fListBar->fFirstPane = info;
        fListBar->fSecondPane = picHolder;
        fListBar->fFirstMin = 195;
        fListBar->fSecondMin = 100;
    }
    if (anotherBar != nullptr) {
        anotherBar->fFirstPane = fCommentField;
        anotherBar->fSecondPane = fPictScroll;
        anotherBar->fFirstMin = 20;
        anotherBar->fSecondMin = 100;
    }
    LinkListenerToBroadcastersDeep(this, window);
    if (fList != nullptr) fList->AddListener(this);
    if (fRenderView != nullptr) fRenderView->AddListener(this);

    // SetWindowName and SetWindowInfo may have been called before there was a window; what they
    // kept is applied now.
    if (!fTitle.IsEmpty()) window->SetDescriptor(fTitle.PStr());
    if (fHasBounds && CheckIfRectOnscreen(fBounds)) window->DoSetBounds(fBounds);
    else if (fWorkspace != nullptr && fWorkspace->GetWindow() != nullptr) {
        // Beside the workspace's window, same top.
        Rect ws{}, own{};
        fWorkspace->GetWindow()->GetGlobalBounds(ws);
        window->GetGlobalBounds(own);
        // With the workspace's right edge at 600 and this window's left at 40, the shift is 568
        // and the new left edge 608, a gap of 8.
        OffsetRect(&own, static_cast<SInt16>(ws.right + 8 - own.left), static_cast<SInt16>(ws.top - own.top));
        if (CheckIfRectOnscreen(own)) window->DoSetBounds(own);
    }
    if (fListBar != nullptr && fPaneSize > 0) fListBar->SetPaneSize(fPaneSize);

    // BookChanged carries over only what the list had selected, and a new list has nothing, so the
    // remembered row is selected afterwards.
    const SInt32 selected = fSelectedRow;
    BookChanged();
    if (fList != nullptr && selected >= 0 && selected < fList->GetNRows()) {
        StVavQuiet quiet(*this);
        fList->SetRowSelected(selected, true, true);
    }
    // Needed a second time: BookChanged drew before the row was selected, and the quiet scope kept
    // that selection from being reported.
    DisplaySelected(nullptr);
    return fWindow;
}

void VavArerView::SetWindowName(const SString& name)
{
    WindowAlive();
    fPlaced = true;
    // Kept even without a window, so that MakeWindow can use it later.
    fTitle.Assign(name);
    fTitle.Append(" VavArer");
    if (fWindow != nullptr) fWindow->SetDescriptor(fTitle.PStr());
}

void VavArerView::Show()
{
    LWindow* window = MakeWindow();
    if (window == nullptr) return;
    window->Show();
    window->Select();
    // Makes the list the target, so that keys go to it and not to the comment field.
    if (fList != nullptr) SwitchTarget(fList);
}

bool VavArerView::IsVisible() const { return WindowAlive() && fWindow->IsVisible(); }

void VavArerView::GetWindowInfo(Rect& bounds, SInt32& paneSize) const
{
    WindowAlive();
    // The stored values come first and live ones replace them, so there is an answer without a
    // window too.
    bounds = fBounds;
    paneSize = fPaneSize;
    if (fWindow != nullptr) fWindow->GetGlobalBounds(bounds);
    if (fListBar != nullptr) paneSize = fListBar->GetPaneSize();
}

void VavArerView::SetWindowInfo(Rect bounds, SInt32 paneSize)
{
    WindowAlive();
    fPlaced = true;
    // Kept as read so that a save writes them back; the window takes them
    // only where its title bar can be reached.
    if (bounds.right - bounds.left > 0) {
        fBounds = bounds;
        fHasBounds = true;
        if (fWindow != nullptr && CheckIfRectOnscreen(bounds)) fWindow->DoSetBounds(bounds);
    }
    // A size of 0 or less is ignored and leaves the present one.
    if (paneSize > 0) {
        fPaneSize = paneSize;
        if (fListBar != nullptr) fListBar->SetPaneSize(paneSize);
    }
}

SInt32 VavArerView::GetSelectedRow() const
{
    WindowAlive();
    // Without a list the answer is the remembered row, the one MakeWindow will select.
    if (fList == nullptr) return fSelectedRow;
    SInt32 row = -1;
    // Starting from -1 makes row 0 the first candidate; with nothing selected the answer is -1.
    return fList->GetNextSelected(-1, row) ? row : -1;
}

void VavArerView::MarkModified()
{
    if (fWorkspace != nullptr) fWorkspace->SetModified(true);
}

// Discards all rows and builds them anew from the notebook. The selection is kept by row number
// and not by entry, so after an insertion or removal it may stand on a different entry;
// BookItemAdded therefore clears it first.
void VavArerView::BookChanged()
{
    WindowAlive();
    // Counted even when there is no list to refill.
    ++fChanges;
    if (fList == nullptr) return;
    StVavQuiet quiet(*this);
    std::vector<bool> wasSelected(static_cast<size_t>(fList->GetNRows()));
    for (SInt32 r = 0; r < fList->GetNRows(); ++r) wasSelected[static_cast<size_t>(r)] = fList->GetRowSelected(r);
    fList->ClearAllSelections(false);
    fList->Clear();
    SInt64 total = 0;
    VavArerEntry* entry = nullptr;
    // GetItem returning false ends the loop, so no count is needed, and a null notebook gives an
    // empty list.
    for (SInt32 i = 0; fNotebook != nullptr && fNotebook->GetItem(i, entry); ++i) {
        SStringArray& row = *(*fList)[i];
        row.ExpandTo(3);
        *row[0] = VavEntryValue(*entry, kSB_AttrName);
        *row[1] = VavEntryValue(*entry, kSB_AttrDate);
        *row[2] = VavEntryValue(*entry, kSB_AttrTime);
        total += entry->GetSize();
    }
    fList->SetTableTextTraits(129);
    fList->SetTableRowHeight(14);
    fList->SizeWidthsToText(0);
    // The notebook may have become shorter; marks for rows past the new end are dropped.
    for (SInt32 r = 0; r < fList->GetNRows() && r < static_cast<SInt32>(wasSelected.size()); ++r)
        if (wasSelected[static_cast<size_t>(r)]) fList->SetRowSelected(r, true, true);
    fList->RowsChanged();
    if (fSizeInfo != nullptr) fSizeInfo->SetDescriptor(SizeText(total));
    // Entries may have changed or gone, so fDisplayed is looked up afresh and the picture drawn
    // again.
    DisplaySelected(nullptr);
    if (fWindow != nullptr) fWindow->Refresh();
    MarkModified();
}

// Makes the new item the only selected one. Without a list its index is just remembered for
// MakeWindow.
void VavArerView::BookItemAdded(SInt32 index)
{
    WindowAlive();
    fSelectedRow = index;
    if (fList == nullptr) {
        ++fChanges;
        return;
    }
    {
        StVavQuiet quiet(*this);
        // Has to come before BookChanged, which would otherwise restore the old selection beside
        // the new row.
        fList->ClearAllSelections(false);
        BookChanged();
    }
    if (index >= 0 && index < fList->GetNRows()) {
        // Done outside the quiet scope, so that the report from SelectionChanged can reach this
        // view.
        fList->SetRowSelected(index, true, true);
        fList->SelectionChanged();
    }
}

// Null unless exactly one row is selected and the notebook has that item. The row is written only
// on success, so a caller gives its variable a default first.
VavArerEntry* VavArerView::SingleSelectedEntry(SInt32* row) const
{
    if (fList == nullptr || fList->SelectionCount() != 1) return nullptr;
    const SInt32 first = fList->GetFirstSelected();
    VavArerEntry* entry = nullptr;
    if (fNotebook == nullptr || !fNotebook->GetItem(first, entry)) return nullptr;
    if (row != nullptr) *row = first;
    return entry;
}

// Draws the selected entry, or a message when there is not exactly one, and sets the controls to
// suit its type. The magnification is a menu item number; null keeps the menu's present item. The
// comment field is overwritten here, so typed comments must be stored beforehand, as ObeyCommand
// does.
void VavArerView::DisplaySelected(SInt32* magnification)
{
    WindowAlive();
    // While this is null StoreComments has nowhere to write, so the emptied comment field cannot
    // replace an entry's comments.
    fDisplayed = nullptr;
    if (fList == nullptr || fRenderView == nullptr) return;
    StVavQuiet quiet(*this);
    SString comments;
    Pic* picture = nullptr;
    Rect imageSize{0, 0, 0, 0};
    if (VavArerEntry* entry = SingleSelectedEntry()) {
        fDisplayed = entry;
        const OSType type = entry->GetType();
        SInt32 item = magnification != nullptr ? *magnification : (fMagMenu != nullptr ? fMagMenu->GetCurrentMenuItem() : 1);
        // Keeps the index within kVavMagValues; any other number falls back to fit.
        if (item < 1 || item > kVavMagItems) item = 1;
        SDimension16 size{};
        fRenderView->GetFrameSize(size);
        Rect display{0, 0, size.height, size.width};
        // Text is drawn at its own size, so the magnification menu has no use and is hidden.
        if (type == 'Text') {
            item = 1;
            if (fMagMenu != nullptr) fMagMenu->Hide();
        }
        if (fMagMenu != nullptr) fMagMenu->SetCurrentMenuItem(static_cast<SInt16>(item));
        Rect render = display;
        if (type != 'Text') {
            const Rect natural = entry->GetEntryRect();
            const double w = natural.right - natural.left, h = natural.bottom - natural.top;
            double factor = kVavMagValues[item];
            // Fit only shrinks, by the tighter side: an entry 800 wide and 600 high in a frame of
            // 400 by 400 gives the least of 1, 0.5 and 0.67, shown as 50%. The factor feeds only
            // the menu's title, for the entry is still rendered into the whole frame. The tests
            // for 0 avoid a division by zero.
            if (item == 1) {
                factor = 1.0;
                if (w > 0) factor = std::min(factor, (display.right - display.left) / w);
                if (h > 0) factor = std::min(factor, (display.bottom - display.top) / h);
            } else {
                // Scales from the natural top left corner: 800 by 600 with item 4 becomes 400 by
                // 300, whatever the frame's size.
                render = Rect{natural.top, natural.left, static_cast<SInt16>(natural.top + static_cast<SInt32>(h * factor)),
                              static_cast<SInt16>(natural.left + static_cast<SInt32>(w * factor))};
            }
            if (fMagMenu != nullptr) {
                SString title;
                title.Assign(factor * 100.0, 0);
                title.Append("%");
                fMagMenu->SetDescriptor(title.PStr());
                fMagMenu->Show();
            }
        }
        picture = VavRecordEntry(*entry, render);
        comments = VavEntryValue(*entry, kSB_AttrComments);
        // Enabled as a whole first, so that the settings for print and launch below have the last
        // word.
        if (fControls != nullptr) fControls->Enable();
        if (type == 'TPic') {
            // Frames are stored from 0 and shown from 1: stored frame 0 reads 1. The 'StFr'
            // command takes the 1 off again.
            if (fFrameNumber != nullptr)
                fFrameNumber->SetText(std::to_string(VavEntryNumber(*entry, kSB_AttrFrame) + 1));
            if (fControls != nullptr) fControls->Hide();
            if (fViewButton != nullptr) fViewButton->Show();
            if (fFrameControl != nullptr) fFrameControl->Show();
        } else {
            if (fControls != nullptr) fControls->Show();
            if (fViewButton != nullptr) fViewButton->Hide();
            if (fFrameControl != nullptr) fFrameControl->Hide();
            // Printing is offered for 'PICT' alone, launching for whatever gets here except
            // 'Text'.
            if (fPrintButton != nullptr) type == 'PICT' ? fPrintButton->Enable() : fPrintButton->Disable();
            if (fLaunchButton != nullptr) type != 'Text' ? fLaunchButton->Enable() : fLaunchButton->Disable();
        }
        if (type == 'Text') {
            // Again at the text's own size, now known.
            delete picture;
            imageSize = entry->GetEntryRect();
            picture = VavRecordEntry(*entry, imageSize);
        } else {
            imageSize = render;
        }
    } else {
        if (fControls != nullptr) {
            fControls->Show();
            fControls->Disable();
        }
        if (fFrameControl != nullptr) fFrameControl->Hide();
        if (fViewButton != nullptr) fViewButton->Hide();
        picture = VavMessagePicture(fList->GetNRows() == 0 ? "VavArer is empty." : "Select item to be displayed.");
    }
    if (fCommentField != nullptr) fCommentField->SetText(StdOfSString(comments));
    // The lower limit of 0 keeps a rectangle with swapped edges from giving a negative size.
    fRenderView->ResizeImageTo(std::max(0, imageSize.right - imageSize.left), std::max(0, imageSize.bottom - imageSize.top),
                               false);
    fRenderView->SetPicture(picture);
    // Follows the resize, because the range of the bars depends on the image's new size.
    if (fPictScroll != nullptr) fPictScroll->AdjustScrollBars();
    fRenderView->Refresh();
}

void VavArerView::StoreComments()
{
    if (fDisplayed == nullptr || fCommentField == nullptr) return;
    const std::string text = fCommentField->GetText();
    fDisplayed->SetValue(SString(kSB_AttrComments), SString(text.c_str(), static_cast<SInt32>(text.size())));
    MarkModified();
}

// Catches comments typed just before the view stops being the target, when no command has stored
// them.
void VavArerView::DontBeTarget() { StoreComments(); }

// Closing only hides the window and refuses its removal, so the list, its selection and the
// display are still there at the next Show.
Boolean VavArerView::AllowSubRemoval(LCommander* sub)
{
    if (fWindow != nullptr && sub == static_cast<LCommander*>(fWindow)) {
        fWindow->Hide();
        return false;
    }
    return true;
}

void VavArerView::OutputSelected(UInt32 command)
{
    // With no row or several selected nothing happens; otherwise the entry carries out the command
    // itself.
    if (VavArerEntry* entry = SingleSelectedEntry()) entry->DoOutput(command);
}

Boolean VavArerView::ObeyCommand(CommandT command, void* param)
{
    WindowAlive();
    // Returns before StoreComments, so this message never causes the comment field to be read.
    if (command == kVavCmdDestroyed) return true;
    // Comes before the switch, because commands such as 'SelD' lead to DisplaySelected, which
    // refills the comment field.
    StoreComments();
    switch (command) {
        case 5:
        case 6:
        case 'Save': OutputSelected('Save'); return true;
        case 'Exec': OutputSelected('Exec'); return true;
        case 9:
        case 'Prin': OutputSelected('Prin'); return true;
        case 'View':
        case 13:
        case 'Copy': OutputSelected('Copy'); return true;
        case 14: Paste(); return true;
        case 'NTxt': NewTextItem(); return true;
        case 'Help': LaunchHelpUrl(kVavHelpPage); return true;
        case 'Magn': {
            // The parameter points to the chosen menu item; without one the entry is shown to fit.
            SInt32 item = param != nullptr ? *static_cast<SInt32*>(param) : 1;
            DisplaySelected(&item);
            return true;
        }
        case 'SelD':
        case 'SPRs': DisplaySelected(nullptr); return true;
        case 'RChg': BookChanged(); return true;
        case 'RwDr': {
            if (param != nullptr && fNotebook != nullptr) {
                const auto* move = static_cast<const RTVRowMove*>(param);
                StVavQuiet quiet(*this);   // the list has moved the row already
                // Brings the notebook into step, so that row and item numbers match again.
                fNotebook->MoveItem(move->from, move->to);
                MarkModified();
            }
            return true;
        }
        case 'RTdb':
        case 'PDCl': EditEntry(); return true;
        case 'FrFr': SetFrame(0); return true;
        // -1 stands for the last frame; SetFrame works out its number from the frame count.
        case 'LsFr': SetFrame(-1); return true;
        case 'NxFr': ChangeFrame(1); return true;
        case 'PvFr': ChangeFrame(-1); return true;
        case 'StFr': {
            SInt32 value = 0;
            if (fFrameNumber != nullptr) value = static_cast<SInt32>(std::strtol(fFrameNumber->GetText().c_str(), nullptr, 10));
            // The field counts from 1 and SetFrame from 0: typing 3 asks for frame 2.
            SetFrame(value - 1);
            return true;
        }
        default: return LCommander::ObeyCommand(command, param);
    }
}

void VavArerView::FindCommandStatus(CommandT command, Boolean& enabled, Boolean& usesMark, UInt16& mark, Str255 name)
{
    usesMark = false;
    switch (command) {
        case 5:
        case 6:
        case 9:
        case 15: enabled = true; break;
        case 13:
            enabled = true;
            if (name != nullptr) {
                // A Pascal string: the length byte comes first, and no zero ends the text.
                name[0] = 4;
                std::memcpy(name + 1, "Copy", 4);
            }
            break;
        // Tests the same two kinds of data that Paste accepts.
        case 14: enabled = UScrap::HasData('TEXT') || UScrap::HasData('PICT'); break;
        default: LCommander::FindCommandStatus(command, enabled, usesMark, mark, name); break;
    }
}

Boolean VavArerView::HandleKeyPress(const EventRecord& keyEvent)
{
    WindowAlive();
    const UInt8 key = static_cast<UInt8>(keyEvent.message & charCodeMask);
    switch (key) {
        case 8:
        case 127: DeleteSelected(); return true;
        // 28 and 30 are the left and up arrows, 29 and 31 right and down. They return false even
        // after moving the selection, so the caller treats the key as unused.
        case 28:
        case 30: Navigate(false); return false;
        case 29:
        case 31: Navigate(true); return false;
        default: return false;
    }
}

void VavArerView::ListenToMessage(MessageT message, void* param)
{
    if (message == kVavCmdDestroyed) return;
    ObeyCommand(message, param);
}

// Moves a single selection by one row and stops at both ends without wrapping. A returned entry
// also proves that fList is not null.
void VavArerView::Navigate(bool next)
{
    SInt32 k = -1;
    if (SingleSelectedEntry(&k) == nullptr) return;
    const SInt32 to = next ? k + 1 : k - 1;
    if (to < 0 || to >= fList->GetNRows()) return;
    fList->SetRowSelected(k, false, true);
    fList->SetRowSelected(to, true, true);
    fList->SelectionChanged();
    fList->Refresh();
}

// Deletes row by row in list and notebook together, so that their numbers stay equal. With rows 1
// and 3 of 5 selected, row 1 goes first, old row 3 becomes row 2 and goes next, and position ends
// at 2, where old row 4 now stands and is selected.
void VavArerView::DeleteSelected()
{
    if (fList == nullptr || fNotebook == nullptr || !fList->AnySelected()) return;
    if (!ConfirmButtonNames(kVavDeleteQuestion, "Delete", "Cancel", 'Canc')) return;
    SInt32 position = 0;
    {
        StVavQuiet quiet(*this);
        SInt32 row = -1;
        // The search resumes at position, since the row after a deleted one moves into its place.
        // The second test ends the loop should the search return an earlier row.
        while (fList->GetNextSelected(position - 1, row) && row >= position) {
            fList->SetRowSelected(row, false, true);
            // The qualified name calls the table's own DeleteRow directly, passing over any
            // override in the list's class.
            fList->SStringTableByRow::DeleteRow(static_cast<UInt32>(row));
            fNotebook->DeleteItem(row);
            position = row;
        }
    }
    fList->ClearAllSelections(false);
    // After deleting the last row there is nothing at this position, and no row is selected.
    if (position < fList->GetNRows()) fList->SetRowSelected(position, true, true);
    fList->SelectionChanged();
    MarkModified();
}

void VavArerView::NewTextItem()
{
    if (fNotebook == nullptr) return;
    SString name("Text");
    // An empty string gives a text entry without content. The list is not touched here; its rows
    // come from BookChanged.
    fNotebook->AddItem(SString(), name);
    MarkModified();
}

void VavArerView::Paste()
{
    if (fNotebook == nullptr) return;
    bool added = false;
    // Text is preferred when the clipboard holds both kinds. The block starts empty and receives
    // the data; its handle is dereferenced only afterwards, because a handle's memory can move
    // when it grows.
    if (UScrap::HasData('TEXT')) {
        StHandleBlock data(Size(0));
        const SInt32 n = UScrap::GetData('TEXT', data.Get());
        SString text;
        if (n > 0) text.Assign(*data.Get(), n);
        SString name("Text");
        added = fNotebook->AddItem(text, name) != nullptr;
    } else if (UScrap::HasData('PICT')) {
        StHandleBlock data(Size(0));
        if (UScrap::GetData('PICT', data.Get()) > 0) {
            SString name("Picture");
            added = fNotebook->AddItem(reinterpret_cast<Picture**>(data.Get()), name) != nullptr;
        }
    }
    if (added) MarkModified();
}

void VavArerView::EditEntry()
{
    if (fList == nullptr || fNotebook == nullptr || fList->SelectionCount() != 1) return;
    VavArerEntry* entry = fDisplayed;
    const SInt32 clicked = fList->GetLastDoubleClickedRow();
    // A double-clicked row takes precedence over the displayed entry; without one, the displayed
    // entry is edited.
    if (clicked >= 0) {
        entry = nullptr;
        if (!fNotebook->GetItem(clicked, entry)) return;
    }
    if (entry == nullptr) return;
    // The dialog works on copies of name, comments and text, so a false result from GetName leaves
    // the entry as it was.
    SString name = VavEntryValue(*entry, kSB_AttrName);
    SString comments = VavEntryValue(*entry, kSB_AttrComments);
    const bool isText = entry->GetType() == 'Text';
    SString text;
    if (isText && entry->GetData() != nullptr)
        text.Assign(*entry->GetData(), static_cast<SInt32>(GetHandleSize(entry->GetData())));
    if (!fNotebook->GetName(name, comments, true, isText ? &text : nullptr)) return;
    if (isText) {
        // Allocated and checked before the entry is changed, so running out of memory leaves the
        // old text and name in place. Empty text gives a handle of size 0 and skips the copy.
        Handle data = NewHandle(text.Length());
        ThrowIfMemFail_(data);
        if (text.Length() > 0) std::memcpy(*data, text.Data(), static_cast<size_t>(text.Length()));
        entry->SetData(data);
        // The old rectangle measured the old text. DisplaySelected asks for the size again after
        // its first drawing.
        entry->SetEntryRect(Rect{0, 0, 0, 0});
    }
    entry->SetValue(SString(kSB_AttrName), name);
    entry->SetValue(SString(kSB_AttrComments), comments);
    // Refreshes the row, the picture and the size total, and marks the workspace modified.
    BookChanged();
}

// Wraps at both ends. With 5 frames, stepping on from frame 4 asks for 5 and gets 0; stepping back
// from 0 asks for -1 and gets 4. Entries other than 'TPic' are left alone.
void VavArerView::SetFrame(SInt32 n)
{
    VavArerEntry* entry = SingleSelectedEntry();
    if (entry == nullptr || entry->GetType() != 'TPic') return;
    const SInt32 count = VavEntryNumber(*entry, kSB_AttrNFrames);
    const SInt32 current = VavEntryNumber(*entry, kSB_AttrFrame);
    SInt32 target = n == -1 ? count - 1 : n;
    if (target == current) return;
    // Anything below -1 counts as one step back from the current frame: -5 at frame 2 gives frame
    // 1.
    if (target < -1) target = current - 1;
    if (target >= count) target = 0;
    if (target < 0) target = count - 1;   // stepping back from the first frame
    entry->SetValue(SString(kSB_AttrFrame), SString(std::to_string(target).c_str()));
    // The rectangle belonged to the previous frame, so it is cleared before the new one is drawn.
    entry->SetEntryRect(Rect{0, 0, 0, 0});
    DisplaySelected(nullptr);
}

void VavArerView::ChangeFrame(SInt32 delta)
{
    VavArerEntry* entry = SingleSelectedEntry();
    if (entry == nullptr || entry->GetType() != 'TPic') return;
    // No range check here: SetFrame wraps a number that falls off either end.
    SetFrame(VavEntryNumber(*entry, kSB_AttrFrame) + delta);
}
