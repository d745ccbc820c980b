/*
 * Shows a batch of pictures in a window, either tiled into one picture or as a movie, and carries
 * out the window's buttons and commands. MakeWindow takes over the list, builds the window,
 * applies the layout record and tiles. Later changes to fLayoutInfo show only after
 * RemakeTiledPic. Control messages arrive in ListenToMessage, which hands most of them to
 * ObeyCommand. Controller and window end together: whichever goes first unhooks the other, and a
 * null fWindow marks the window as no longer this controller's to delete.
 */
#include "Source/UI/LayoutEditor/SLayout/SPicListController.h"

#include "Platform/Framework/LException.h"
#include "Platform/PowerPlant/LStdPopupMenu.h"
#include "Platform/PowerPlant/LTabsControl.h"
#include "Platform/PowerPlant/UWindowsUsher.h"
#include "Platform/QuickTime/QTMovie.h"
#include "Platform/Toolbox/Files.h"
#include "Platform/Toolbox/Resources.h"
#include "SClass/FunctionLibraries/SDialogs.h"
#include "SClass/FunctionLibraries/SStdLib.h"
#include "SClass/MemoryMgmt/SMemoryManager.h"
#include "SClass/PanesAndViews/SPicture.h"
#include "SClass/PanesAndViews/ScaledPictureView.h"
#include "SClass/SMovie/SMoovCommander.h"
#include "SClass/SMovie/SMovie.h"
#include "SClass/Utilities/Pic.h"
#include "SClass/Utilities/UFailedCheck.h"
#include "Source/UI/LayoutEditor/SLayout/FCustomLayoutDlog.h"
#include "Source/UI/LayoutEditor/SLayout/SPicListWindow.h"
#include "Source/Data/Preferences/QyntelAppPreferences.h"
#include "Source/Documents/Workspace/FWorkspace.h"

#include <algorithm>
#include <memory>

namespace {

constexpr SInt16 kAddMoreH = 18;
constexpr SInt16 kAddMoreV = 12;
constexpr SInt16 kAdjustH = -26;
constexpr SInt16 kAdjustV = -3;
constexpr SInt16 kMaxWindowWidth = 1000;
constexpr SInt16 kMaxWindowHeight = 750;
constexpr SInt16 kLayoutFramesTitle = 11;     // general message table
constexpr SInt16 kGeneralMessages = 139;
constexpr SInt16 kNoMemoryNotice = 36;
constexpr SInt16 kLayoutFailedNotice = 37;
constexpr SInt16 kNoQuickTimeNotice = 131;
constexpr SInt16 kTooLargeNotice = 148;
constexpr SInt16 kUnsavedConfirm = 22;
constexpr SInt16 kPicListHelpPage = 16;
constexpr SInt32 kMemoryPerPicture = 1000;
constexpr SInt16 kMovieControllerAction = 13;   // undoable copy
const char* const kPicListSource = "SPicListController";

std::vector<SPicListController*>& OpenPicListControllers()
{
    // The vector is allocated once and not deleted, so it still exists for a controller that is
    // destroyed while the program's statics go down.
    static auto* open = new std::vector<SPicListController*>;
    return *open;
}

}  // namespace

SPicListController* SPicListController::New(GenericPreferences* preferences)
{
    auto* controller = new SPicListController(preferences);
    // Listing happens here and not in the constructor. The destructor takes the entry out again,
    // and does nothing to the list for a controller that is not in it.
    OpenPicListControllers().push_back(controller);
    return controller;
}

SPicListController::SPicListController(GenericPreferences* preferences)
{
    if (preferences != nullptr) {
        // fPreferences points at a copy owned by this controller, not at the caller's object.
        fOwnPreferences = std::make_unique<GenericPreferences>(*preferences, true);
        fPreferences = fOwnPreferences.get();
    }
    SetSuperCommander(nullptr);
}

SPicListController::~SPicListController()
{
    auto& open = OpenPicListControllers();
    // Taken off the list first, so nobody walking the open controllers meets one that is half
    // destroyed.
    open.erase(std::remove(open.begin(), open.end(), this), open.end());
    if (fWindow != nullptr) {
        SPicListWindow* window = fWindow;
        fWindow = nullptr;   // its destructor must not delete this controller again
        if (fWorkspace != nullptr) fWorkspace->RemoveDependentWindow(window);
        // The panes let go of the picture and the movie before those go.
        if (fMovieController != nullptr) fMovieController->CleanupMovieController();
        if (fPicPane != nullptr) fPicPane->SetPicture(nullptr, false);
        delete window;
    }
    // These go after the window, whose panes were showing them. The list is deleted here too, so
    // whoever passed it to MakeWindow must not delete it.
    delete fMovie;
    delete fPicList;
    delete fTiledPic;
}

void SPicListController::WindowGone(SPicListWindow* window)
{
    // A null window or one that belongs to another controller is ignored.
    if (window == nullptr || window != fWindow) return;
    if (fWorkspace != nullptr) fWorkspace->RemoveDependentWindow(window);
    // The window goes with its panes, the batch with them: the panes let go
    // of the picture and the movie first, and the window is no longer this
    // controller's to delete.
    if (fMovieController != nullptr) fMovieController->CleanupMovieController();
    if (fPicPane != nullptr) fPicPane->SetPicture(nullptr, false);
    // The window lives on for a moment after this controller, so it must not keep a super
    // commander that is about to be deleted.
    window->SetSuperCommander(nullptr);
    fWindow = nullptr;
    fPicPane = nullptr;
    fView = nullptr;
    fMovieController = nullptr;
    fNColPopup = nullptr;
    // With fWindow null the destructor skips its window part and frees the movie, the list and the
    // tiled picture. The caller must not touch the controller after this call.
    delete this;
}

const std::vector<SPicListController*>& SPicListController::OpenControllers() { return OpenPicListControllers(); }

void SPicListController::CloseAll()
{
    // Works on a copy, because each destructor erases its controller from the real list and would
    // upset a loop running over it.
    std::vector<SPicListController*> open = OpenPicListControllers();
    for (SPicListController* c : open) delete c;
}

// ---- the window ---------------------------------------------------------------------------------

void SPicListController::MakeWindow(PicList* list, SLayoutEditor* editor, const SString& recordName,
                                    const LayoutInfoRec* info, FWorkspace* workspace, const SString& group)
{
    if (list == nullptr) return;
    fGroupName = group;
    fEditor = editor;
    fRecordName = recordName;
    // The output name of a batch; a batch job hands no editor over, yet its
    // windows, files and folders are still named after the output.
    if (info != nullptr) fLayoutName = info->GetLayoutName();
    fWorkspace = workspace;
    if (workspace != nullptr) workspace->GetDescriptor(fWorkspaceName);
    // Clamped before it is narrowed, so a huge column count cannot wrap round to a negative one.
    // Without a record the count is 4, filled across.
    fNColValue = SInt16(info != nullptr ? std::clamp<SInt32>(info->defaultColumns, -32768, 32767) : 4);
    if (info == nullptr) {
        fLayoutInfo.defaultColumns = 4;
        fLayoutInfo.layoutFlags = kLayoutTileAcross | kLayoutSizeByColumns;
    }
    fPanelSize = {0, 0};
    // From here the list belongs to this controller. It has to be set before the window is made,
    // because the window takes its size from the largest picture.
    fPicList = list;

    MakeMultiPanelledWindow();
    if (fWindow == nullptr) {
        // Even without a window the record is kept, so its flags and column count still hold for
        // work that needs none.
        if (info != nullptr) fLayoutInfo = *info;
        return;
    }
    if (info != nullptr) SetState(info);
    // SetState may have tiled already, through SwitchToPanel. RemakeTiledPic frees that picture
    // before it makes the new one, and it also covers a missing record, where nothing has been
    // tiled yet.
    RemakeTiledPic();
    if (auto* tile = dynamic_cast<ScaledPictureView*>(fWindow->FindPaneByID('Tile'))) tile->SetMagnification(-1);

    SString title(fWorkspaceName);
    title.Append(": ");
    title.Append(fLayoutName);
    // Replaces the general title from the string table with, for example, "Study: Overlays" for
    // workspace "Study" and layout "Overlays".
    fWindow->SetDescriptor(title.PStr());
    FitWindowToScreen();
    if (workspace != nullptr) workspace->AddDependentWindow(fWindow);
    UWindowsUsher::AddWindow(fWindow);
    fWindow->Show();
}

void SPicListController::MakeMultiPanelledWindow()
{
    LWindow* made = LWindow::CreateWindow(kPicListWindowLayout, LCommander::GetTopCommander());
    fWindow = dynamic_cast<SPicListWindow*>(made);
    if (fWindow == nullptr) {
        // A window of another class is deleted here, since the failed cast left fWindow null and
        // nothing else would hold it. MakeWindow tests fWindow to learn of the failure.
        delete made;
        AssertionFailed("controller", kPicListSource, __LINE__);
        return;
    }
    Str255 title;
    GetIndString(title, kGeneralMessages, kLayoutFramesTitle);
    fWindow->SetDescriptor(title);

    auto* tabs = dynamic_cast<LTabsControl*>(fWindow->FindPaneByID('Tabs'));
    if (tabs == nullptr) AssertionFailed("controller", kPicListSource, __LINE__);
    fView = dynamic_cast<LMultiPanelView*>(fWindow->FindPaneByID('PMVw'));
    if (fView == nullptr) AssertionFailed("fView", kPicListSource, __LINE__);
    fPicPane = dynamic_cast<SPicture*>(fWindow->FindPaneByID('Pict'));
    if (fPicPane == nullptr) AssertionFailed("fPicPane", kPicListSource, __LINE__);

    const Rect largest = LargestItemRect();
    // The largest picture starts at 0, 0, so its right and bottom are its width and height.
    // fPanelSize must be set before BestWindowSize, which reads it.
    fPanelSize = {SInt16(largest.right + kAddMoreH), SInt16(largest.bottom + kAddMoreV)};
    const SDimension16 best = BestWindowSize();
    Rect minMax;
    fWindow->GetMinMaxSize(minMax);
    // The window does not start below its own minimum, which GetMinMaxSize gives in left (width)
    // and top (height).
    const SInt16 width = std::max<SInt16>(best.width, minMax.left);
    const SInt16 height = std::max<SInt16>(best.height, minMax.top);
    Rect bounds;
    fWindow->GetGlobalBounds(bounds);
    bounds.right = SInt16(bounds.left + width);
    bounds.bottom = SInt16(bounds.top + height);
    fWindow->DoSetBounds(bounds);

    if (tabs != nullptr) tabs->AddListener(this);
    fWindow->SetController(this);

    fNColPopup = dynamic_cast<LStdPopupMenu*>(fWindow->FindPaneByID('NCol'));
    if (fNColPopup == nullptr) AssertionFailed("fNColPopup", kPicListSource, __LINE__);
    // Replaces the count MakeWindow put here by the one the popup really shows. SetState sets both
    // again when there is a record.
    if (fNColPopup != nullptr) fNColValue = SInt16(fNColPopup->GetValue());

    if (LPane* moviePane = fWindow->FindPaneByID(kPicListMoviePane))
        moviePane->ResizeFrameTo(fPanelSize.width, fPanelSize.height, false);
    for (PaneIDT id : {PaneIDT('NCol'), PaneIDT('Exec'), PaneIDT('Html'), PaneIDT('Save'), PaneIDT('SciB'),
                       PaneIDT('Prnt'), PaneIDT('Copy'), PaneIDT('Help')})
        if (auto* control = dynamic_cast<LBroadcaster*>(fWindow->FindPaneByID(id))) control->AddListener(this);

    // Never larger than the screen allows: both sides shrink by the same factor.
    SDimension16 standard{};
    fWindow->GetStandardSize(standard);
    // A standard size of zero is passed over, as it would shrink the window to nothing. For a
    // wanted 1000 by 1000 and a standard 800 by 500 the factor is the smaller of 0.8 and 0.5,
    // giving 500 by 500.
    if (standard.width > 0 && standard.height > 0 && (standard.width < width || standard.height < height)) {
        const double factor = std::min(double(standard.width) / width, double(standard.height) / height);
        bounds.right = SInt16(bounds.left + SInt32(width * factor));
        bounds.bottom = SInt16(bounds.top + SInt32(height * factor));
        fWindow->DoSetBounds(bounds);
    }
}

Rect SPicListController::LargestItemRect() const
{
    Rect r{0, 0, 0, 0};
    if (fPicList == nullptr || fPicList->GetCount() == 0) return r;
    // Items count from 1. The rectangle is then moved to 0, 0, so one reaching from 10 to 210
    // becomes 0 to 200.
    r = fPicList->LargestRect(1, SInt32(fPicList->GetCount()), false);
    ::OffsetRect(&r, SInt16(-r.left), SInt16(-r.top));
    return r;
}

SDimension16 SPicListController::BestWindowSize() const
{
    // A largest picture of 500 by 400 makes a panel of 518 by 412, and from that a window of 518 -
    // 26 = 492 by 412 - 3 + 36 = 445.
    return {SInt16(fPanelSize.width + kAdjustH), SInt16(fPanelSize.height + kAdjustV + 36)};
}

void SPicListController::FitWindowToScreen()
{
    if (fWindow == nullptr) return;
    Rect bounds;
    fWindow->GetGlobalBounds(bounds);
    SInt32 width = bounds.right - bounds.left;
    SInt32 height = bounds.bottom - bounds.top;
    // Both sides are halved together to keep the proportions, until both limits hold: 1500 by 600
    // becomes 750 by 300. The top left corner stays where it is.
    while (width > kMaxWindowWidth || height > kMaxWindowHeight) {
        width /= 2;
        height /= 2;
    }
    bounds.right = SInt16(bounds.left + width);
    bounds.bottom = SInt16(bounds.top + height);
    fWindow->DoSetBounds(bounds);
}

Boolean SPicListController::CalcStandardBounds(Rect& outStdBounds) const
{
    Rect content{};
    if (fWindow != nullptr) fWindow->GetGlobalBounds(content);
    SDimension16 standard{};
    if (fWindow != nullptr) fWindow->GetStandardSize(standard);
    const SDimension16 best = BestWindowSize();
    // The best size is offered only when both its sides fit the standard size. Otherwise the
    // present bounds stand, and the result is then true, as it is whenever the window already has
    // its standard bounds.
    outStdBounds = content;
    if (standard.width >= best.width && standard.height >= best.height)
        outStdBounds = Rect{content.top, content.left, SInt16(content.top + best.height),
                            SInt16(content.left + best.width)};
    return outStdBounds.top == content.top && outStdBounds.left == content.left &&
           outStdBounds.bottom == content.bottom && outStdBounds.right == content.right;
}

// ---- the record and the tiling values --------------------------------------------------------------

void SPicListController::SetState(const LayoutInfoRec* info)
{
    if (info == nullptr) return;
    // Copied before the panel is chosen, because SwitchToPanel may tile at once and reads
    // fLayoutInfo for it.
    fLayoutInfo = *info;
    SetViewType(fLayoutInfo.reportType == 'Moov');
    const Rect& r = fLayoutInfo.windowPosition;
    // An empty or inverted rectangle means no stored position. This comes after SetViewType, since
    // making the movie resizes the window and the stored bounds should win.
    if (fWindow != nullptr && r.right > r.left && r.bottom > r.top) fWindow->DoSetBounds(r);
    const bool constant = (fLayoutInfo.layoutFlags & kLayoutSizeByColumns) != 0;
    // A layout that fixes its rows has no item of its own in the popup, so it shows as the custom
    // one, as do column counts beyond the list.
    SetNColPopup(constant ? SInt16(std::clamp<SInt32>(fLayoutInfo.defaultColumns, 1, kPicListCustomColumns))
                          : kPicListCustomColumns);
}

void SPicListController::SetNColPopup(SInt16 value)
{
    // A cancelled custom arrangement goes back to what the popup showed.
    fNColValue = value;
    if (fNColPopup == nullptr) return;
    // Broadcasting is off while the value is set, or the popup would send 'NCol' and SetNCols
    // would run again from inside itself.
    fNColPopup->StopBroadcasting();
    fNColPopup->SetValue(value);
    fNColPopup->StartBroadcasting();
}

void SPicListController::GetCustomValues(bool& tileAcross, bool& constantColumns, unsigned long& columns) const
{
    tileAcross = (fLayoutInfo.layoutFlags & kLayoutTileAcross) != 0;
    constantColumns = (fLayoutInfo.layoutFlags & kLayoutSizeByColumns) != 0;
    // The number is a count of rows when constantColumns comes back false. It is at least 1, even
    // if the record holds 0.
    columns = (unsigned long)std::max<SInt32>(fLayoutInfo.defaultColumns, 1);
}

void SPicListController::SetCustomValues(bool tileAcross, bool constantColumns, unsigned long columns)
{
    // Both bits are cleared first so that a false argument takes effect too, and the record's
    // other flags stay as they were. Only the record changes here, so the caller has to tile
    // again.
    UInt32 flags = fLayoutInfo.layoutFlags & ~UInt32(kLayoutTileAcross | kLayoutSizeByColumns);
    if (tileAcross) flags |= kLayoutTileAcross;
    if (constantColumns) flags |= kLayoutSizeByColumns;
    fLayoutInfo.layoutFlags = flags;
    // The cap keeps the count within SInt16, the width in which it is later passed on for drawing.
    fLayoutInfo.defaultColumns = SInt32(std::min<unsigned long>(columns, 0x7FFF));
}

void SPicListController::SetNCols(SInt16 n)
{
    // The same count is a change while the grid counts rows or fills down:
    // the items 1 to 4 are that many columns across.
    const UInt32 acrossColumns = kLayoutTileAcross | kLayoutSizeByColumns;
    if (n == fLayoutInfo.defaultColumns && n <= 4 && (fLayoutInfo.layoutFlags & acrossColumns) == acrossColumns)
        return;
    if (n >= kPicListCustomColumns) {
        if (!CustomLayoutOptions()) {
            // If the popup showed 3 and the custom dialog is cancelled, it goes back to 3 and the
            // tiled picture is left alone.
            SetNColPopup(fNColValue);
            return;
        }
    } else if (n >= 1) {
        // An item from the list also resets a custom arrangement to columns filled across, which
        // is what those items stand for.
        fLayoutInfo.layoutFlags |= kLayoutTileAcross | kLayoutSizeByColumns;
        fLayoutInfo.defaultColumns = n;
    }
    RemakeTiledPic();
    // Remembered only once the choice was accepted, because the cancelled case above depends on
    // the earlier value.
    fNColValue = n;
}

bool SPicListController::CustomLayoutOptions()
{
    const unsigned long count = fPicList != nullptr ? fPicList->GetCount() : 0;
    FCustomLayoutDlog dialog(this, count);
    if (!dialog.DlogLoop()) return false;
    // Writes the dialog's values into fLayoutInfo through SetCustomValues. Tiling is left to
    // SetNCols, which does it on true.
    dialog.DoIt();
    return true;
}

void SPicListController::TileGrid(SInt32 count, SInt32 n, bool constantColumns, SInt16& rows, SInt16& cols)
{
    n = std::max<SInt32>(n, 1);
    // Rounded up, so 10 pictures with n = 4 need 3 lines: 3 rows by 4 columns with constant
    // columns, otherwise 4 rows by 3 columns. No pictures give 0 lines, and both results stay
    // below PicList::kMaxTileLines.
    const SInt32 lines = count > 0 ? (count + n - 1) / n : 0;
    const SInt32 capped = PicList::kMaxTileLines - 1;
    rows = SInt16(std::min<SInt32>(constantColumns ? lines : n, capped));
    cols = SInt16(std::min<SInt32>(constantColumns ? n : lines, capped));
}

// ---- the tiled picture -------------------------------------------------------------------------

Pic* SPicListController::MakeTiledPicture(PicList& list, const LayoutInfoRec& info, bool& capped)
{
    capped = false;
    const SInt32 count = SInt32(list.GetCount());
    // An empty list gives null. Otherwise the caller owns the picture that is returned.
    if (count == 0) return nullptr;
    const Rect tileRect = list.TileSize();
    const SDimension16 tile{SInt16(tileRect.right - tileRect.left), SInt16(tileRect.bottom - tileRect.top)};
    const bool constant = (info.layoutFlags & kLayoutSizeByColumns) != 0;
    const SInt32 n = std::max<SInt32>(info.defaultColumns, 1);
    SInt16 rows = 0, cols = 0;
    TileGrid(count, n, constant, rows, cols);
    Rect output{};
    const SDimension16 none{0, 0};
    capped = PicList::TotalOutputSize(output, tile, false, none, none, rows, cols);
    // Held by a unique_ptr until the end, so an exception during the drawing does not leak it. The
    // inner block ends StPicOpen before the picture is handed out.
    auto tiled = std::make_unique<Pic>("TiledOutput");
    {
        StPicOpen open(tiled.get(), output);
        list.DrawTiled((info.layoutFlags & kLayoutTileAcross) != 0, constant, SInt16(std::min<SInt32>(n, 0x7FFF)),
                       &none, false, nullptr, nullptr, nullptr);
    }
    return tiled.release();
}

void SPicListController::MakeTiledPic()
{
    // Must be entered with fTiledPic null, since the pointer is overwritten without a delete.
    // RemakeTiledPic clears it first, and SwitchToPanel calls only when it is null.
    if (fPicList == nullptr || fPicList->GetCount() == 0) return;
    const SInt32 count = SInt32(fPicList->GetCount());
    try {
        // The estimate is the list's size plus 1000 for each picture, so 20 pictures add 20000.
        // When it is not available the user is told and nothing is drawn.
        const SInt32 need = fPicList->GetSize() + kMemoryPerPicture * count;
        if (!SMemoryManager::MemoryAvailable(need)) {
            Notify(kNoMemoryNotice, "");
            return;
        }
        bool capped = false;
        fTiledPic = MakeTiledPicture(*fPicList, fLayoutInfo, capped);
        // Told once, after the picture: it is still drawn, clipped.
        if (capped && !fSizeWarned && fLayoutInfo.reportType != 'Moov') {
            Notify(kTooLargeNotice, "");
            fSizeWarned = true;
        }
    } catch (const LException& e) {
        // After a failure fTiledPic is still null, so the pane below is not touched. Exceptions
        // other than LException pass on to the caller.
        Notify(e.GetErrorCode() == memFullErr ? kNoMemoryNotice : kLayoutFailedNotice, "");
    }
    if (fTiledPic != nullptr && fPicPane != nullptr) {
        fPicPane->SetPicture(fTiledPic, false);
        // fWindow needs no test of its own here, because fPicPane is found in that window and is
        // cleared along with it.
        if (auto* tile = dynamic_cast<ScaledPictureView*>(fWindow->FindPaneByID('Tile'))) {
            tile->SetMagnification(-1);
            tile->ListenToMessage(msg_ScaledPictureResized, nullptr);
        }
    }
}

void SPicListController::RemakeTiledPic()
{
    // The pane lets go first, or it would go on pointing at a deleted picture. If no new one can
    // be made, it stays empty.
    if (fPicPane != nullptr) fPicPane->SetPicture(nullptr, false);
    delete fTiledPic;
    fTiledPic = nullptr;
    MakeTiledPic();
}

// ---- panels and the movie ------------------------------------------------------------------------

bool SPicListController::IsMoviePanel() const { return fView != nullptr && fView->GetCurrentIndex() == 2; }

bool SPicListController::ShowsMovie() const { return IsMoviePanel(); }

void SPicListController::SetViewType(bool movie)
{
    SwitchToPanel(movie ? 2 : 1);
    // The tab is set from the panel really showing, so it goes back to the first one when no movie
    // could be made.
    ShowPanelTab();
}

void SPicListController::ShowPanelTab()
{
    if (fWindow == nullptr) return;
    if (auto* tabs = dynamic_cast<LTabsControl*>(fWindow->FindPaneByID('Tabs'))) {
        // Silenced so that setting the tab does not come back as 'Panl' and switch panels again.
        tabs->StopBroadcasting();
        tabs->SetValue(IsMoviePanel() ? 2 : 1);
        tabs->StartBroadcasting();
    }
}

void SPicListController::SwitchToPanel(SInt16 panel)
{
    if (fWindow == nullptr || fView == nullptr) return;
    LPane* launch = fWindow->FindPaneByID('Exec');
    if (launch == nullptr) {
        AssertionFailed("launchButton", kPicListSource, __LINE__);
        return;
    }
    if (panel == 1) {
        launch->Show();
        if (fNColPopup != nullptr) fNColPopup->Show();
        SwitchTarget(this);
        // The tiled picture is made on first need. One that exists is kept, and RemakeTiledPic
        // takes care of changed settings.
        if (fTiledPic == nullptr) MakeTiledPic();
        fView->SwitchToPanel(1);
        return;
    }
    // Each panel other than the first needs QuickTime. Without it the present panel stays.
    if (!QuickTimeIsPresent()) {
        Notify(kNoQuickTimeNotice, "");
        return;
    }
    if (panel == 2) {
        launch->Hide();
        if (fNColPopup != nullptr) fNColPopup->Hide();
        // The movie is made the first time its panel is asked for and then kept. The second test
        // is needed because making it can fail after the buttons were hidden.
        if (fMovie == nullptr) MakeMovieController();
        if (fMovie == nullptr) {
            // No movie: the picture panel stays as it was, buttons and tab too.
            launch->Show();
            if (fNColPopup != nullptr) fNColPopup->Show();
            ShowPanelTab();
            return;
        }
        fView->SwitchToPanel(2);
        // The movie's commander becomes the target, as the controller itself does for panel 1, so
        // commands go to what is on view.
        if (fMovieController != nullptr) SwitchTarget(fMovieController);
        return;
    }
    fView->SwitchToPanel(panel);
}

void SPicListController::MakeMovie()
{
    if (fMovie != nullptr || fPicList == nullptr || fPicList->GetCount() == 0) return;
    SInt16 volume = 0;
    SInt32 folder = 0;
    if (FindFolder(0, kTemporaryFolderType, true, &volume, &folder) != noErr) {
        Notify(kLayoutFailedNotice, "");
        return;
    }
    // The unique_ptr frees an SMovie that got no movie, so fMovie is set only to one that can be
    // played and stays null otherwise.
    auto movie = std::make_unique<SMovie>(*fPicList, folder);
    if (movie->GetMovie() == nullptr) return;   // SMovie has told the user
    fMovie = movie.release();
}

void SPicListController::MakeMovieController()
{
    if (fMovieController != nullptr || fWindow == nullptr) return;
    MakeMovie();
    // SwitchToPanel sees the null fMovie as well and goes back to the picture panel.
    if (fMovie == nullptr) return;
    const Rect largest = LargestItemRect();
    LPane* pane = fWindow->FindPaneByID(kPicListMoviePane);
    auto* controller = pane != nullptr ? dynamic_cast<SMoovCommander*>(fWindow->FindPaneByID('Moov')) : nullptr;
    if (controller == nullptr) {
        AssertionFailed("fMovieController", kPicListSource, __LINE__);
        return;
    }
    SDimension16 frame{};
    pane->GetFrameSize(frame);
    Rect bounds;
    fWindow->GetGlobalBounds(bounds);
    // The window changes by the difference between picture and pane plus a margin. A 500 by 400
    // picture in a 518 by 412 pane gives 500 - 518 + 6 = -12 in width and 400 - 412 + 24 = +12 in
    // height.
    bounds.right = SInt16(bounds.right + largest.right - frame.width + 6);
    bounds.bottom = SInt16(bounds.bottom + largest.bottom - frame.height + 24);
    fWindow->DoSetBounds(bounds);
    controller->SetMovie(fMovie->GetMovie(), false);
    // Set only after the movie has been handed over, so the cleanup calls elsewhere meet a
    // controller that has one. It is a part of the window and is not deleted by this class.
    fMovieController = controller;
    // Read again, so the last margin is added to the bounds the window has by now and not to those
    // asked for above.
    fWindow->GetGlobalBounds(bounds);
    bounds.right = SInt16(bounds.right + 20);
    bounds.bottom = SInt16(bounds.bottom + 18);
    fWindow->DoSetBounds(bounds);
    FitWindowToScreen();
    fWindow->Refresh();

    controller->GoToTime(0);
    // The workspace's preferences win over the controller's own copy, which serves when there is
    // no workspace.
    const bool palindrome =
        PreferenceOrFactory(fWorkspace != nullptr ? fWorkspace->WorkspacePreferences() : fPreferences,
                            LE_MoviePalindromeLooping)
            .LE_MoviePalindromeLooping;
    controller->SetLoopingOptions(true, palindrome);
    controller->SetControllerBoxFromPane();
    fMovie->StartMovie();
    fMovie->StopMovie();
    SetLatentSub(controller);
}

// ---- commands ----------------------------------------------------------------------------------

void SPicListController::ConfirmationSound() const
{
    GenericPreferences* prefs = fWorkspace != nullptr ? fWorkspace->WorkspacePreferences() : fPreferences;
    if (!PreferenceOrFactory(prefs, QY_MuteSounds).QY_MuteSounds) PlaySound(true, 132);
}

Boolean SPicListController::ObeyCommand(CommandT inCommand, void* ioParam)
{
    switch (inCommand) {
    // TryClosing can delete this controller, so the case returns at once without touching a
    // member.
    case cmd_Close: TryClosing(); return true;
    case cmd_SaveAs:
    case 'Save': SaveAs(false); return true;
    case cmd_Print: Print(); return true;
    case cmd_Copy: Copy(); return true;
    case cmd_PicListSaveState:
    case cmd_PicListSaveDefault:
        // Only a window opened from a layout editor has settings to keep.
        if (fEditor == nullptr) return true;
        // Both commands store the state; the flag marks the one that also sets the default.
        SaveState(inCommand == cmd_PicListSaveDefault);
        ConfirmationSound();
        return true;
    case 'Exec':
        // Without a program chosen for layouts the desktop's default opens the file.
        SaveAs(true);
        return true;
    case 'Help': LaunchHelpUrl(kPicListHelpPage); return true;
    case 'Html': Html(); return true;
    case 'SciB': SaveToVavArer(); return true;
    case 'bigr':
    case 'smlr':
        if (fWindow != nullptr)
            if (auto* tile = dynamic_cast<ScaledPictureView*>(fWindow->FindPaneByID('Tile')))
                tile->ListenToMessage(inCommand, nullptr);
        return true;
    default: return LCommander::ObeyCommand(inCommand, ioParam);
    }
}

void SPicListController::FindCommandStatus(CommandT inCommand, Boolean& outEnabled, Boolean& outUsesMark,
                                           UInt16& outMark, Str255 outName)
{
    switch (inCommand) {
    case cmd_Close:
    case cmd_SaveAs:
    case 'Save':
    case cmd_Print:
    case cmd_Copy:
    case 'bigr':
    case 'smlr': outEnabled = true; break;
    // Settings are kept in the layout editor the window came from: without
    // one, saving them would confirm what was never kept.
    case cmd_PicListSaveState:
    case cmd_PicListSaveDefault: outEnabled = fEditor != nullptr; break;
    // Refused here and not passed up, so no commander above can enable Paste for this window.
    case cmd_Paste: outEnabled = false; break;
    default: LCommander::FindCommandStatus(inCommand, outEnabled, outUsesMark, outMark, outName); break;
    }
}

void SPicListController::ListenToMessage(MessageT inMessage, void* ioParam)
{
    // Read before the message is looked at, so each sender must pass null or a pointer to an
    // SInt32, even for messages that use no value.
    const SInt32 value = ioParam != nullptr ? *static_cast<SInt32*>(ioParam) : 0;
    switch (inMessage) {
    case cmd_SaveAs:
    case cmd_Print:
    case cmd_Copy:
    case 'Exec':
    case 'Html':
    case 'Save':
    case 'SciB':
    // These messages are commands as well, so buttons and menu items run the same code. 'Prnt' and
    // 'Copy' are first turned into their menu commands.
    case 'Help': ObeyCommand(inMessage, nullptr); break;
    case 'Prnt': ObeyCommand(cmd_Print, nullptr); break;
    case 'Copy': ObeyCommand(cmd_Copy, nullptr); break;
    case 'NCol': SetNCols(SInt16(value)); break;
    case 'Panl': SwitchToPanel(SInt16(value)); break;
    default: break;
    }
}

void SPicListController::TryClosing()
{
    if (!fSaved && !ConfirmButtonNames(kUnsavedConfirm, "Close", "Keep Open", 0)) {
        // Kept open while its workspace closes: the window outlives the workspace.
        if (fWorkspace != nullptr && fWindow != nullptr) {
            // A window no longer among the workspace's dependents shows that the workspace is
            // letting go of it. Dropping the pointer keeps later calls from reaching a workspace
            // that is gone.
            const auto& dependents = fWorkspace->GetDependentWindows();
            if (std::find(dependents.begin(), dependents.end(), fWindow) == dependents.end()) fWorkspace = nullptr;
        }
        return;
    }
    // A window is left to close itself. Without one nothing else would end the controller, so it
    // deletes itself, and callers must not use it afterwards.
    if (fWindow != nullptr)
        fWindow->CloseConfirmed();
    else
        delete this;
}

Boolean SPicListController::AllowSubRemoval(LCommander* inSub)
{
    if (fWindow == nullptr || inSub != fWindow) return LCommander::AllowSubRemoval(inSub);
    // The destructor deletes the window too. The false result tells the caller that there is
    // nothing left for it to remove.
    delete this;
    return false;
}

void SPicListController::FromVavArer(const SString& title)
{
    if (fWindow != nullptr) {
        fWindow->SetDescriptor(title.PStr());
        // Hides the button that leads to SaveToVavArer.
        if (LPane* notebook = fWindow->FindPaneByID('SciB'))
            notebook->Hide();
        else
            AssertionFailed("sciButton", kPicListSource, __LINE__);
    }
    // Counts the batch as saved, so TryClosing closes it without a question.
    fSaved = true;
}

void SPicListController::FromBivCompMapDialog(const SString& title)
{
    // Unlike FromVavArer, this leaves the 'SciB' button in place; the batch likewise counts as
    // saved.
    if (fWindow != nullptr) fWindow->SetDescriptor(title.PStr());
    fSaved = true;
}
