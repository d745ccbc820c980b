/*
 * Runs the remote file browser: it lists the directory in the address field through the lister,
 * shows the rows in a table and turns the choice into the caller's array. Run alternates between
 * UpdateControls, DoDialog and Respond until Respond gives an ending, which Finish converts into
 * the result. The listing, fCurrentPath and the address field belong together: ListFieldAddress
 * sets all three, and the actions on a listing are enabled only while the field still equals
 * fCurrentPath. Table row 0 is the header, so listing row n is table row n + 1.
 */
#include "Source/UI/FTP/FURLNavDialog.h"

#include "Platform/PowerPlant/LCommander.h"
#include "Platform/PowerPlant/LEditField.h"
#include "Platform/PowerPlant/LScrollBar.h"
#include "Platform/PowerPlant/LWindow.h"
#include "SClass/FunctionLibraries/SDialogs.h"
#include "SClass/PanesAndViews/RowTableView.h"
#include "SClass/PanesAndViews/SPaneUtilities.h"
#include "SClass/TextClasses/SSmartEditField.h"
#include "Source/Data/FTP/FURLBrowseText.h"
#include "Source/Data/FTP/FURLProcessing.h"
#include "Source/Data/FTP/URemoteFilesService.h"

#include <cstring>
#include <utility>

namespace {

constexpr SInt16 kURLAccessHelpPage = 59;
constexpr SInt16 kReplaceExistingConfirm = 39;
constexpr SInt32 kURLNavRowHeight = 16;
constexpr ResIDT kURLNavTextTraits = 129;
constexpr SInt16 kURLNavModeOpen = 0;
constexpr SInt16 kURLNavModeSave = 1;
constexpr SInt16 kURLNavModeAdd = 2;

// Displayed columns: the listing's name, size, date, time, permissions,
// owner and group.
constexpr SInt32 kShownListingColumns[] = {kListingName,        kListingSizeShown, kListingDate, kListingTime,
                                           kListingPermissions, kListingOwner,     kListingGroup};
// One title per entry of kShownListingColumns, in the same order; change both together.
const char* const kShownColumnTitles[] = {"Name", "Size", "Date", "Time", "Permissions", "Owner", "Group"};

SString WithoutLogin(const SString& inURL)
{
    SString url(inURL);
    StripURLCredentials(url);
    return url;
}

// Below the server's root: a "/" after the one that ends the server part.
bool IsBelowServerRoot(const SString& inPath)
{
    const SInt32 scheme = inPath.Find("://");
    if (scheme < 0) return false;
    const SInt32 root = inPath.Find('/', scheme + 3);
    return root >= 0 && root + 1 < inPath.Length() && inPath.Find('/', root + 1) >= 0;
}

void SetPaneShown(LPane* inPane, bool inShown)
{
    if (inPane == nullptr) return;
    if (inShown) {
        inPane->Show();
        inPane->Enable();
    } else {
        inPane->Hide();
        inPane->Disable();
    }
}

void SetPaneEnabled(LWindow* inDialog, PaneIDT inID, bool inEnabled)
{
    LPane* pane = inDialog->FindPaneByID(inID);
    if (pane == nullptr) return;
    if (inEnabled) pane->Enable();
    else pane->Disable();
}

bool PaneEnabled(LWindow* inDialog, PaneIDT inID)
{
    LPane* pane = inDialog->FindPaneByID(inID);
    // A missing pane counts as disabled.
    return pane != nullptr && pane->IsEnabled();
}

}  // namespace

FURLNavDialog::FURLNavDialog(SStringArray& ioArray, SInt16 inMode, SSmartEditor* inFavorites, Lister inLister)
    : StDialogHandler(kURLNavDialogLayout, LCommander::GetTopCommander()),
      fArray(&ioArray),
      fMode(inMode),
      fLister(std::move(inLister))
{
    LWindow* d = GetDialog();
    // The bounds are empty until a browser has been closed through Finish; after that a new one
    // opens where the last one was.
    if (!EmptyRect(&urlNavLastWindowSize)) d->DoSetBounds(urlNavLastWindowSize);
    fTable = FindRequiredPane<RowTableView>(d, 'NavF', "NavF");
    fURLField = FindRequiredPane<SSmartEditField>(d, 'URLe', "URLe");
    fNameField = FindRequiredPane<LEditField>(d, 'SNam', "SNam");
    LoadFavoriteURLs(fFavorites);
    if (fTable != nullptr) {
        fTable->AddListener(this);
        // Only add mode takes several rows at once.
        fTable->AllowMultipleSelect(fMode == kURLNavModeAdd);
        fTable->SetFixedHeader(true);
        fTable->SetTableTextTraits(kURLNavTextTraits);
        fTable->SetTableRowHeight(kURLNavRowHeight);
        fTable->SetGrid(0, 1, RGBColor{0xD000, 0xD000, 0xD000});
        fTable->SetSpacing(1, 4, 12, 0);
    }
    if (fURLField != nullptr) {
        fURLField->AddListener(this);
        fURLField->SetEditor(inFavorites);
    }
    // In save mode the caller's first element is the proposed name; Finish later clears the array
    // and puts the result there.
    if (fNameField != nullptr && fMode == kURLNavModeSave && ioArray.GetCount() > 0)
        fNameField->SetText(StdOfSString(*ioArray[0]));
    SetPaneShown(d->FindPaneByID('DBox'), fMode == kURLNavModeAdd);
    SetPaneShown(d->FindPaneByID('SBox'), fMode == kURLNavModeSave);
    SetPaneShown(d->FindPaneByID('OBox'), fMode == kURLNavModeOpen);
    FillTable();
}

void FURLNavDialog::ListenToMessage(MessageT inMessage, void* ioParam)
{
    // The row arrives only in ioParam, while DoDialog returns just the message, so it is kept here
    // for Respond.
    if (inMessage == msg_RTVDoubleClickRow) fDoubleClickedRow = static_cast<SInt32>(reinterpret_cast<intptr_t>(ioParam));
    StDialogHandler::ListenToMessage(inMessage, ioParam);
}

bool FURLNavDialog::Run()
{
    if (fTable == nullptr || fURLField == nullptr || fNameField == nullptr) return false;
    for (;;) {
        UpdateControls();
        const Ending ending = Respond(DoDialog());
        if (ending != Ending::None) {
            Finish(ending);
            return ending != Ending::Cancel;
        }
    }
}

SString FURLNavDialog::FieldText() const
{
    SString text;
    fURLField->GetText(text);
    return text;
}

SString FURLNavDialog::SaveName() const
{
    return SStringOfStd(fNameField->GetText());
}

bool FURLNavDialog::ListingIsCurrent() const
{
    // No listing yet is none to choose from.
    return !fCurrentPath.IsEmpty() && FieldText().IsEqual(fCurrentPath);
}

std::vector<SInt32> FURLNavDialog::SelectedEntries() const
{
    std::vector<SInt32> rows;
    // Starts at 1 to pass over the header; selected table row 3 becomes entry 2. The second test
    // drops rows beyond the listing.
    for (SInt32 row = 1; row < fTable->GetNRows(); ++row)
        if (fTable->GetRowSelected(row) && row - 1 < fListing.GetNRows()) rows.push_back(row - 1);
    return rows;
}

bool FURLNavDialog::IsFavorite(const SString& inURL) const
{
    const SString url = WithoutLogin(inURL);
    for (SInt32 i = 0; i < fFavorites.GetCount(); ++i)
        if (fFavorites[i]->IsEqual(url)) return true;
    return false;
}

void FURLNavDialog::ListFieldAddress()
{
    GetDialog()->Refresh();
    SString url = FieldText();
    // The browser's paths end in "/", so that a name can be appended directly and moving up can
    // cut at a slash.
    if (url.Length() == 0 || url.Data()[url.Length() - 1] != '/') url.Append('/');
    // The lister gets the address with any login typed into it and may change it; the current path
    // is taken from what it leaves.
    fLister(url, fListing);
    // The path and the field never show a password.
    fCurrentPath = WithoutLogin(url);
    // Field and path are now the same text, so ListingIsCurrent holds until the address is edited.
    fURLField->SetDescriptor(fCurrentPath);
    FillTable();
}

void FURLNavDialog::FillTable()
{
    fTable->Clear();
    SStringArray& header = *(*fTable)[0];
    for (const char* title : kShownColumnTitles) *header[SStringArray::NextNewElement] = title;
    for (SInt32 row = 0; row < fListing.GetNRows(); ++row) {
        SStringArray& shown = *(*fTable)[row + 1];
        for (SInt32 column : kShownListingColumns) {
            // A missing cell becomes an empty string, which keeps the later columns in their
            // places.
            const SString* cell = fListing.GetCell(row, column);
            *shown[SStringArray::NextNewElement] = cell != nullptr ? *cell : SString();
        }
    }
    fTable->SetTableRowHeight(kURLNavRowHeight);
    fTable->SizeWidthsToText(0);
    fTable->DimensionsChanged();
    if (auto* scroller = dynamic_cast<LScroller*>(fTable->GetSuperView())) scroller->AdjustScrollBars();
    fTable->RowsChanged();
    fTable->ScrollPinnedImageTo(0, 0, true);
}

void FURLNavDialog::UpdateControls()
{
    LWindow* d = GetDialog();
    const bool current = ListingIsCurrent();
    const std::vector<SInt32> selected = SelectedEntries();
    SInt32 directories = 0;
    for (SInt32 row : selected)
        if (IsDirectoryRow(fListing, row)) ++directories;
    // Moving down needs exactly one selected row, and that a directory; opening needs at least one
    // row and no directory among them. One file plus one directory allows neither.
    const bool oneDirectory = selected.size() == 1 && directories == 1;
    const bool onlyFiles = !selected.empty() && directories == 0;
    const SString field = FieldText();

    SetPaneEnabled(d, 'UpDr', IsBelowServerRoot(fCurrentPath));
    SetPaneEnabled(d, 'DnDr', current && oneDirectory);
    // Takes a whole directory: the listed one when nothing is selected, or the single selected
    // subdirectory.
    SetPaneEnabled(d, 'Down', current && ((fListing.GetNRows() > 0 && selected.empty()) || oneDirectory));
    SetPaneEnabled(d, 'DnSl', current && onlyFiles);
    SetPaneEnabled(d, 'Open', current && onlyFiles);
    // An address can be added only after it was listed, but a favourite can be removed without
    // listing it.
    SetPaneEnabled(d, 'AddF', current && !IsFavorite(field));
    SetPaneEnabled(d, 'RemF', IsFavorite(field));
    SetPaneEnabled(d, 'Save', current && SaveName().Length() > 0);
    if (LPane* hint = d->FindPaneByID('Hint')) {
        if (current) hint->Hide();
        else hint->Show();
    }
}

void FURLNavDialog::EnterDirectory(SInt32 inListingRow)
{
    SString path(fCurrentPath);
    path.Append(*fListing.GetCell(inListingRow, kListingName));
    path.Append('/');
    fURLField->SetDescriptor(path);
    ListFieldAddress();
}

FURLNavDialog::Ending FURLNavDialog::Respond(MessageT inMessage)
{
    LWindow* d = GetDialog();
    // A control that is off does nothing, whoever sent its message.
    UpdateControls();
    // The address field, Cancel, Help and double clicks skip this check. For 'DnDr' it matters
    // most: its pane is on only with one directory selected, which is what makes selected.front()
    // valid below.
    if (inMessage != 'URLe' && inMessage != 'Canc' && inMessage != 'Help' && inMessage != msg_RTVDoubleClickRow &&
        d->FindPaneByID(static_cast<PaneIDT>(inMessage)) != nullptr && !PaneEnabled(d, static_cast<PaneIDT>(inMessage)))
        return Ending::None;
    const std::vector<SInt32> selected = SelectedEntries();
    switch (inMessage) {
        case 'URLe':
            // Leaving the address unchanged does not list it again.
            if (!FieldText().IsEqual(fCurrentPath)) ListFieldAddress();
            return Ending::None;
        case 'DnDr':
            EnterDirectory(selected.front());
            return Ending::None;
        case 'UpDr': {
            const SInt32 last = fCurrentPath.FindReverse('/', fCurrentPath.Length() - 2);
            SString up;
            fCurrentPath.Substring(up, 0, last + 1);
            fURLField->SetDescriptor(up);
            ListFieldAddress();
            return Ending::None;
        }
        case msg_RTVDoubleClickRow: {
            const SInt32 row = fDoubleClickedRow - 1;
            // A double click in the header gives row -1 and is ignored, as is one on a row that
            // did not end up selected.
            if (row < 0 || row >= fListing.GetNRows() || !fTable->GetRowSelected(fDoubleClickedRow))
                return Ending::None;
            if (IsDirectoryRow(fListing, row)) {
                EnterDirectory(row);
                return Ending::None;
            }
            // In save mode a file cannot be chosen by double click; the name field decides.
            return fMode == kURLNavModeSave ? Ending::None : Ending::Selected;
        }
        case 'Down':
            // A selected directory is listed first, so that Finish collects the files and the path
            // of that directory and not of its parent.
            if (!selected.empty()) EnterDirectory(selected.front());
            return Ending::AllFiles;
        case 'DnSl':
        case 'Open':
            return Ending::Selected;
        case 'Save': {
            const SString name = SaveName();
            for (SInt32 row = 0; row < fListing.GetNRows(); ++row)
                if (fListing.GetCell(row, kListingName)->IsEqual(name)) {
                    // Declining the replacement keeps the browser open, so another name can be
                    // typed.
                    if (!ConfirmButtonNames(kReplaceExistingConfirm, "Replace", "Cancel", 0)) return Ending::None;
                    break;
                }
            return Ending::Save;
        }
        case 'AddF': {
            const SString url = WithoutLogin(FieldText());
            // The list is searched first so that an address is not entered twice.
            if (!IsFavorite(url)) fFavorites.InsertItemAt(fFavorites.GetCount(), url);
            StoreFavoriteURLs(fFavorites);
            fURLField->CheckPopupStatus();
            return Ending::None;
        }
        case 'RemF': {
            const SString url = WithoutLogin(FieldText());
            // Runs backwards because a deletion shifts the later entries down; going forwards
            // would skip the one after it.
            for (SInt32 i = fFavorites.GetCount() - 1; i >= 0; --i)
                if (fFavorites[i]->IsEqual(url)) fFavorites.Delete(i);
            StoreFavoriteURLs(fFavorites);
            fURLField->CheckPopupStatus();
            return Ending::None;
        }
        case 'Help':
            LaunchHelpUrl(kURLAccessHelpPage);
            return Ending::None;
        case 'Canc':
            return Ending::Cancel;
        default:
            return Ending::None;
    }
}

void FURLNavDialog::Finish(Ending inEnding)
{
    // The window bounds are kept after a cancel as well.
    GetDialog()->GetGlobalBounds(urlNavLastWindowSize);
    // Cleared before the cancel test, so a cancelled browser hands back an empty array and not the
    // proposed name.
    fArray->Clear();
    if (inEnding == Ending::Cancel) return;
    SString path(fCurrentPath);
    if (inEnding == Ending::Save) {
        path.Append(SaveName());
        fTable->ClearAllSelections(false);
    }
    fArray->InsertItemAt(0, path);
    if (inEnding == Ending::Save) return;
    for (SInt32 row = 0; row < fListing.GetNRows(); ++row) {
        if (IsDirectoryRow(fListing, row)) continue;
        // Only Ending::Selected looks at the selection; AllFiles takes each file of the listing.
        // Directories are left out of both.
        if (inEnding == Ending::Selected && !fTable->GetRowSelected(row + 1)) continue;
        fArray->InsertItemAt(fArray->GetCount(), *fListing.GetCell(row, kListingName));
        // Names and byte sizes alternate after the address, so two files give 1 + 2 * 2 = 5
        // elements.
        fArray->InsertItemAt(fArray->GetCount(), *fListing.GetCell(row, kListingSizeBytes));
    }
}
