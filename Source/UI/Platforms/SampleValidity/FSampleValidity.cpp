/*
 * Shows the results of the sample consistency checks in a workspace's validity window and lets the
 * user set their thresholds. Reports enter through static methods that find or make the platform
 * with LivePlatform, then fill a row of fSampleList and append to fReportTable. Controls send
 * messages that ListenToMessage passes on as commands. The list's cells are the state other
 * methods read: the ID cell leads back to the sample, and empty checked, failed or report cells
 * show what remains to be done. Without a toolkit window the object is headless: its panes stay
 * unset, but detail rows are still collected.
 */
#include "Source/UI/Platforms/SampleValidity/FSampleValidity.h"

#include "Platform/Framework/LException.h"
#include "Platform/Framework/LPeriodical.h"
#include "Platform/Framework/UScrap.h"
#include "Platform/PowerPlant/LApplication.h"
#include "Platform/PowerPlant/LControl.h"
#include "Platform/PowerPlant/LTextEditView.h"
#include "Platform/PowerPlant/LWindow.h"
#include "SClass/FunctionLibraries/SDialogs.h"
#include "SClass/MenuRelated/SPopupMenu.h"
#include "SClass/PanesAndViews/RowTableView.h"
#include "SClass/Utilities/SDecimalNumberField.h"
#include "SClass/Utilities/SFieldUtilities.h"
#include "SClass/Utilities/UFailedCheck.h"
#include "Source/UI/GraphWindow/GParentGraphWindow.h"
#include "Source/Data/GraphWindow/GraphSpec.h"
#include "Source/UI/Platforms/MultigraphOverlay/FMGOView.h"
#include "Source/Analysis/Platforms/MultigraphOverlay/FOverlayNode.h"
#include "Source/Data/Sample/FSampleValidityCheck.h"
#include "Source/Data/Preferences/Preferences.h"
#include "Source/Data/Preferences/QyntelAppPreferences.h"
#include "Source/Data/Sample/FSample.h"
#include "Source/Data/Sample/FSampleMgr.h"
#include "Source/Data/Sample/GEvNumParameter.h"
#include "Source/Data/Parameters/GParameter.h"
#include "Source/Data/Tasks/TaskManager.h"
#include "Source/Documents/Workspace/FWorkspace.h"
#include "Source/Analysis/Workspace/Nodes/FSampleNode.h"

#include <algorithm>
#include <set>
#include <string>

namespace {

constexpr const char kValidityBullet[] = "\xA5";   // Mac Roman bullet
// Columns of fSampleList. FixSampleList gives the report, ID and flat report columns no width, so
// these hold data for a row without being visible; changing the order affects the code that reads
// rows back.
enum : SInt32 {
    kValColChecked = 0,
    kValColFailed = 1,
    kValColName = 2,
    kValColReport = 3,
    kValColID = 4,
    kValColFlatReport = 5,
};

// The ID is kept as text so that it can sit in a table cell, be searched by FindRowOfSample and be
// turned back into an ID by SampleOfRow.
SString ValidityIDText(FSample* sample)
{
    SString id;
    sample->GetSampleID().ConvertToString(id);
    return id;
}

// A missing workspace leads to a lookup with null; callers test the result and fall back to
// default values or do nothing.
GenericPreferences* ValidityPrefs(FWorkspace* ws) { return PrefObj(ws != nullptr ? ws->WorkspacePreferences() : nullptr); }

SString ValidityCell(const SStringTable& t, SInt32 row, SInt32 column)
{
    const SString* cell = t.GetCell(row, column);
    // A cell that does not exist reads as empty, so short rows need no special treatment and still
    // give the right number of tabs in copied text.
    return cell != nullptr ? *cell : SString();
}

// The row may be one past the last: new samples are added by writing to row GetNRows(), so the
// indexing has to extend the table.
void ValiditySetCell(SStringTable& t, SInt32 row, SInt32 column, const SString& text) { *(*t[row])[column] = text; }

// Tab between cells, carriage return between rows.
void ValidityTableText(const SStringTable& t, const std::vector<SInt32>& columns, std::string& out)
{
    // The last row gets its carriage return too. Two rows with the cells a, b and c, d become
    // "a\tb\rc\td\r". Columns appear in the order of the list passed in, not in table order.
    for (SInt32 r = 0; r < t.GetNRows(); ++r) {
        for (size_t i = 0; i < columns.size(); ++i) {
            if (i > 0) out.push_back('\t');
            const SString cell = ValidityCell(t, r, columns[i]);
            out.append(cell.Data(), size_t(cell.Length()));
        }
        out.push_back('\r');
    }
}

// Deletes a closed platform at the next idle pass, once the window's close
// has returned: the window must not be deleted under its own feet.
class ValidityPlatformCloser : public LPeriodical {
public:
    // Idling starts in the constructor, so creating the object with new is all a caller does; it
    // frees itself after its single run.
    explicit ValidityPlatformCloser(FSampleValidity* platform) : fPlatform(platform) { StartIdling(); }
    void SpendTime(const EventRecord&) override
    {
        // Idling stops first so that no further pass can reach the object. The platform goes next,
        // and "delete this" must stay last because the member is read before it.
        StopIdling();
        delete fPlatform;
        delete this;
    }

private:
    FSampleValidity* fPlatform;
};

}  // namespace

FSampleValidity::FSampleValidity(FWorkspace* workspace)
    : LCommander(LApplication::GetApplication() != nullptr ? static_cast<LCommander*>(LApplication::GetApplication())
                                                           : nullptr),
      fWorkspace(workspace)
{
    try {
        // Passing this as the commander puts the window among the platform's subcommanders.
        // HasWindow relies on that to tell whether the window still exists, and AllowSubRemoval to
        // hear of its closing.
        fWindow = LWindow::CreateWindow(kSampleValidityWindowID, this);
    } catch (const LException&) {
        // No toolkit windows (a program without a screen): the platform still
        // keeps the detail tables, and the results stay with the samples.
        fWindow = nullptr;
    }
    if (fWindow == nullptr) {
        // The constructor stops before any pane is looked up. Methods that use the panes must
        // therefore test fHeadless first, or be called from one that did.
        fHeadless = true;
        return;
    }
    fSampleList = dynamic_cast<ListTableView*>(FindValidityPane('SLst', "fSampleList"));
    fReport = dynamic_cast<LTextEditView*>(FindValidityPane('Repo', "fReport"));
    fBannedParms = dynamic_cast<LTextEditView*>(FindValidityPane('Edit', "fBannedParms"));
    fAutoCheck = dynamic_cast<LControl*>(FindValidityPane('Auto', "fAutoCheck"));
    fCheckKin = dynamic_cast<LControl*>(FindValidityPane('KChk', "fCheckKin"));
    fCheckTrend = dynamic_cast<LControl*>(FindValidityPane('TChk', "fCheckTrend"));
    fCheckRate = dynamic_cast<LControl*>(FindValidityPane('Evrt', "fCheckRate"));
    fTrendScatter = dynamic_cast<LControl*>(FindValidityPane('TSct', "fTrendScatter"));
    fKinSD = dynamic_cast<SDecimalNumberField*>(FindValidityPane('KSds', "fKinSD"));
    fTrendVal = dynamic_cast<SDecimalNumberField*>(FindValidityPane('TPer', "fTrendVal"));
    fRateVal = dynamic_cast<SDecimalNumberField*>(FindValidityPane('RVal', "fRateVal"));
    fMinEvNum = dynamic_cast<SDecimalNumberField*>(FindValidityPane('Min#', "fMinEvNum"));
    fParmMenu = dynamic_cast<SPopupMenu*>(FindValidityPane('AddL', "fParmMenu"));
    fCheckNow = dynamic_cast<LControl*>(FindValidityPane('Chek', "fCheckNow"));
    fOpenPlots = dynamic_cast<LControl*>(FindValidityPane('Open', "fOpenPlots"));
    fCopyReport = dynamic_cast<LControl*>(FindValidityPane('Copy', "fCopyReport"));

    fSampleList->fAllowDeletion = false;
    fSampleList->SetSpacing(1, 1, 2, 4);
    const RGBColor gray = {0x8000, 0x8000, 0x8000};
    fSampleList->SetGrid(1, 1, gray);
    fSampleList->SetTableTextTraits(ResIDT(130));
    fSampleList->SetTableRowHeight(14);

    GenericPreferences* prefs = ValidityPrefs(fWorkspace);
    PreferencesRecord defaults;
    // Returns the record that holds the given preference, or the local defaults when there are no
    // preferences. The result is a reference, so defaults has to outlive its uses, including the
    // banned list below.
    auto rec = [&](UInt32 key) -> const PreferencesRecord& {
        return prefs != nullptr ? *prefs->GetPreferenceSource(key) : defaults;
    };
    fAutoCheck->SetValue(rec(DV_CheckConsistency).DV_CheckConsistency ? 1 : 0);
    fCheckKin->SetValue(rec(DV_CheckKineticConsistency).DV_CheckKineticConsistency ? 1 : 0);
    fCheckTrend->SetValue(rec(DV_CheckTrendConsistency).DV_CheckTrendConsistency ? 1 : 0);
    fCheckRate->SetValue(rec(DV_CheckRateConsistency).DV_CheckRateConsistency ? 1 : 0);
    fTrendScatter->SetValue(rec(DV_TrendsOnScatterOnly).DV_TrendsOnScatterOnly ? 1 : 0);
    fKinSD->SetValue(rec(DV_KineticSDTreshold).DV_KineticSDTreshold);
    fTrendVal->SetValue(rec(DV_TrendThreshold).DV_TrendThreshold);
    fRateVal->SetValue(rec(DV_RateThreshold).DV_RateThreshold);
    fMinEvNum->SetValue(rec(DV_MinimumEvents).DV_MinimumEvents);
    const SStringArray& banned = rec(DV_NoConsistencyParameters).DV_NoConsistencyParameters;
    std::string text;
    // One name per line, each ended by a carriage return, the form SaveValuesToPreferences splits
    // again.
    for (SInt32 i = 0; i < banned.GetCount(); ++i) {
        text.append(banned[i]->Data(), size_t(banned[i]->Length()));
        text.push_back('\r');
    }
    fBannedParms->SetText(text);
    FillParameterMenu();

    // Linked only after the controls have their starting values; otherwise filling them in could
    // arrive here as user changes and run ParameterChange on a half-filled window.
    LinkListenerToBroadcastersDeep(this, fWindow);
    // These two calls bring the enabled states and the report text in line with the values before
    // the window becomes visible.
    AdjustView();
    SelectionChanged();
    fWindow->Show();
}

FSampleValidity::~FSampleValidity()
{
    LWindow* window = fWindow;
    // Cleared before the window is deleted, so that code called back during the deletion sees no
    // window to work with.
    fWindow = nullptr;
    // The window is deleted only if it is still a subcommander, because it may already have been
    // deleted elsewhere and the saved pointer would then be stale.
    if (window != nullptr && HasWindow(window)) delete window;
    // The workspace is told only while it still refers to this object. After a close by the user
    // fWorkspace is already null and nothing is reported twice.
    if (fWorkspace != nullptr && fWorkspace->GetSampleValidity() == this) fWorkspace->SampleValidityClosing();
}

bool FSampleValidity::HasWindow(LWindow* window) const
{
    // A window deleted elsewhere (all windows at quit) has left the list.
    const auto& subs = GetSubCommanders();
    // The pointer is only compared, not followed, so the test also works for a window that no
    // longer exists.
    return window != nullptr && std::find(subs.begin(), subs.end(), static_cast<LCommander*>(window)) != subs.end();
}

FSampleValidity* FSampleValidity::LivePlatform(FWorkspace* workspace, bool make)
{
    FSampleValidity* platform = workspace->GetSampleValidity();
    // A platform whose window has gone is replaced. The headless test is needed because such a
    // platform has no window at all and would otherwise be thrown away, with its detail rows, on
    // each call.
    if (platform != nullptr && !platform->fHeadless && !platform->HasWindow(platform->fWindow)) {
        delete platform;   // tells the workspace
        platform = nullptr;
    }
    // With make false the caller accepts null, so a look at the platform does not open a window.
    if (platform == nullptr && make) {
        // Without the toolkit's windows (a program with no screen) the
        // results stay with the samples and the report has no place to go.
        try {
            platform = workspace->MakeSampleValidity();
        } catch (const LException&) {
            platform = nullptr;
        }
    }
    return platform;
}

LPane* FSampleValidity::FindValidityPane(PaneIDT id, const char* role) const
{
    LPane* pane = fWindow != nullptr ? fWindow->FindPaneByID(id) : nullptr;
    // The role is used just for the failure message; the null pane is still returned to the
    // caller.
    if (pane == nullptr) AssertionFailed(role, __FILE__, __LINE__);
    return pane;
}

void FSampleValidity::FillParameterMenu()
{
    // The first item stays because it is not a parameter: AddExcludedFromMenu ignores it and
    // returns the menu to it.
    fParmMenu->RemoveAllItemsAfter(1);
    if (fWorkspace == nullptr || fWorkspace->GetSampleMgr() == nullptr) return;
    FSampleMgr* mgr = fWorkspace->GetSampleMgr();
    std::set<std::string> seen;
    for (SInt32 i = 1; i <= mgr->SampleCount(); ++i) {
        FSample* sample = mgr->GetSample(i);
        if (sample == nullptr) continue;
        for (SInt32 p = 1; p <= sample->GetNParms(); ++p) {
            // Builds the FCS keyword for a parameter's name, so parameter 3 is looked up as $P3N.
            // A missing or empty value is skipped.
            SString key("$P"), value;
            SString number;
            number.Assign(p, 0);
            key.Append(number);
            key.Append("N");
            if (!sample->GetKeywordValue(key, value, true) || value.IsEmpty()) continue;
            // The set lets a name into the menu once, however many samples share it, and the menu
            // keeps the order in which names were first met.
            if (seen.insert(std::string(value.Data(), size_t(value.Length()))).second) fParmMenu->Append(value);
        }
    }
}

void FSampleValidity::SetWindowName(SString& name)
{
    if (fWindow == nullptr) return;
    // The window is placed next to the workspace only the first time it is named; later title
    // changes leave it where the user has moved it.
    if (!fNamed && fWorkspace != nullptr) {
        fWorkspace->ShoulderToShoulder(fWindow, true);
        fNamed = true;
    }
    // The suffix is added to a copy, so the caller's string stays unchanged.
    SString title(name);
    title.Append(": Sample validity platform");
    fWindow->SetDescriptor(title.PStr());
}

void FSampleValidity::BringToFront()
{
    if (fHeadless || fWindow == nullptr) return;
    fWindow->Show();
    fWindow->Select();
}

void FSampleValidity::AdjustView()
{
    if (fHeadless) return;
    auto enable = [](LPane* pane, bool on) { on ? pane->Enable() : pane->Disable(); };
    const bool kin = fCheckKin->GetValue() != 0;
    const bool trend = fCheckTrend->GetValue() != 0;
    const bool rate = fCheckRate->GetValue() != 0;
    enable(fKinSD, kin);
    // The trend value stays editable for the rate check as well, so it is disabled only when both
    // checks are off. The scatter option belongs to the trend check alone.
    enable(fTrendVal, trend || rate);
    enable(fTrendScatter, trend);
    enable(fRateVal, rate);
}

void FSampleValidity::FixSampleList()
{
    if (fHeadless) return;
    // All widths are fitted to the text first and five of them are then overridden; in the reverse
    // order the hidden columns would become visible. The name column keeps its fitted width.
    fSampleList->SizeWidthsToText(0);
    fSampleList->SetColWidth(kValColChecked, 30);
    fSampleList->SetColWidth(kValColFailed, 30);
    fSampleList->SetColWidth(kValColReport, 0);
    fSampleList->SetColWidth(kValColID, 0);
    fSampleList->SetColWidth(kValColFlatReport, 0);
}

void FSampleValidity::Redraw()
{
    if (fHeadless) return;
    fSampleList->DimensionsChanged();
    fSampleList->Refresh();
}

SInt32 FSampleValidity::FindRowOfSample(FSample* sample) const
{
    // Uses the list directly, so a headless platform must not call it. Callers take a negative
    // result to mean that the sample has no row.
    return fSampleList->FindFirstInColumn(kValColID, ValidityIDText(sample));
}

FSample* FSampleValidity::SampleOfRow(SInt32 row) const
{
    // An invalid row, including the negative value of an empty selection, gives null, which lets
    // callers pass a selection without testing it.
    if (fWorkspace == nullptr || row < 0 || row >= fSampleList->GetNRows()) return nullptr;
    SString text = ValidityCell(*fSampleList, row, kValColID);
    SampleIDT id;
    if (!id.ConvertFromString(text)) return nullptr;
    // Rows store an ID instead of a pointer, so the sample is looked up anew on each use and
    // callers have to expect null.
    return fWorkspace->FindSampleByID(id);
}

void FSampleValidity::AddToList(FSample* sample)
{
    if (sample == nullptr || sample->GetWorkspace() == nullptr) return;
    // Adding a sample may create the platform, unlike a passing report, which does not.
    FSampleValidity* platform = LivePlatform(sample->GetWorkspace(), true);
    if (platform != nullptr) platform->AddSampleToList(sample);
}

void FSampleValidity::AddSampleToList(FSample* sample)
{
    if (fHeadless) return;
    // A sample already listed is left alone, so adding it twice neither duplicates its row nor
    // erases its report.
    if (sample == nullptr || FindRowOfSample(sample) >= 0) return;
    const SInt32 row = fSampleList->GetNRows();
    // One finished check is enough for "checked", and one invalid check for "failed". With
    // kinetics Invalid and the other two Pending, the row gets both bullets.
    const bool checked = sample->ConsKinChecked() != Pending || sample->ConsTrendChecked() != Pending ||
                         sample->ConsERateChecked() != Pending;
    const bool failed = sample->ConsKinChecked() == Invalid || sample->ConsTrendChecked() == Invalid ||
                        sample->ConsERateChecked() == Invalid;
    SString name;
    sample->GetDescriptor(name);
    ValiditySetCell(*fSampleList, row, kValColChecked, SString(checked ? kValidityBullet : ""));
    ValiditySetCell(*fSampleList, row, kValColFailed, SString(failed ? kValidityBullet : ""));
    ValiditySetCell(*fSampleList, row, kValColName, name);
    // The report stays empty even for a failed sample; SelectionChanged and CopySummary see the
    // failed mark without a text and ask for the check then.
    ValiditySetCell(*fSampleList, row, kValColReport, SString());
    ValiditySetCell(*fSampleList, row, kValColID, ValidityIDText(sample));
    ValiditySetCell(*fSampleList, row, kValColFlatReport, SString());
    FixSampleList();
    Redraw();
}

void FSampleValidity::AddToSampleValidityReport(FSample* sample, SString& text, SStringTable& details)
{
    if (sample == nullptr || sample->GetWorkspace() == nullptr) return;
    FWorkspace* ws = sample->GetWorkspace();
    // Only a report with text may open the platform. A sample that passed is recorded if a
    // platform exists, but does not bring up a window.
    FSampleValidity* platform = LivePlatform(ws, !text.IsEmpty());
    if (platform != nullptr) platform->AddToReport(sample, text, details);
}

void FSampleValidity::AddToReport(FSample* sample, SString& text, SStringTable& details)
{
    if (!fHeadless) ShowReportRow(sample, text);
    // The first row of details serves as the heading and is taken only into an empty table. If the
    // first sample brings a heading and two rows and the second a heading and three, the table
    // ends with six rows.
    const SInt32 first = fReportTable.GetNRows() > 0 ? 1 : 0;
    for (SInt32 r = first; r < details.GetNRows(); ++r) {
        const SStringArray* from = details.GetRow(r);
        if (from == nullptr) continue;
        // Indexing one past the last row appends a row, which then receives a copy of the cells;
        // the count is read anew for each row.
        SStringArray& to = *fReportTable[fReportTable.GetNRows()];
        to.CopyArray(*from);
    }
}

void FSampleValidity::ShowReportRow(FSample* sample, SString& text)
{
    SInt32 row = FindRowOfSample(sample);
    // A sample that is not listed yet gets a new row at the end, and a listed one has its earlier
    // result overwritten.
    if (row < 0) row = fSampleList->GetNRows();
    SString name, flat(text);
    sample->GetDescriptor(name);
    // The flat copy has no line breaks, so a report of several lines stays within one row of the
    // copied summary.
    flat.Replace('\r', ' ');
    ValiditySetCell(*fSampleList, row, kValColChecked, SString(kValidityBullet));
    ValiditySetCell(*fSampleList, row, kValColFailed, SString(text.IsEmpty() ? "" : kValidityBullet));
    ValiditySetCell(*fSampleList, row, kValColReport, text);
    ValiditySetCell(*fSampleList, row, kValColName, name);
    ValiditySetCell(*fSampleList, row, kValColID, ValidityIDText(sample));
    ValiditySetCell(*fSampleList, row, kValColFlatReport, flat);
    FixSampleList();
    // The cells have to be complete before the row is selected, because SelectionChanged reads the
    // report and the marks from them.
    fSampleList->ClearAllSelections(false);
    fSampleList->SetRowSelected(row, true, true);
    SelectionChanged();
    Redraw();
}

void FSampleValidity::SelectionChanged()
{
    if (fHeadless) return;
    const SInt32 row = fSampleList->GetFirstSelected();
    // The upper bound is tested too, so a selection beyond the present rows counts as none.
    const bool selected = row >= 0 && row < fSampleList->GetNRows();
    selected ? fOpenPlots->Enable() : fOpenPlots->Disable();
    // Check Now is offered only for a selected row that has no checked mark yet.
    if (selected && ValidityCell(*fSampleList, row, kValColChecked).IsEmpty())
        fCheckNow->Enable();
    else
        fCheckNow->Disable();
    if (!selected) {
        fReport->SetText(std::string());
        return;
    }
    const SString report = ValidityCell(*fSampleList, row, kValColReport);
    fReport->SetText(std::string(report.Data(), size_t(report.Length())));
    // A failed row without a report gets its check run again to obtain the text. When the answer
    // comes through ShowReportRow, either the report is filled or the failed mark is cleared, so
    // the nested call does not start another check.
    if (!ValidityCell(*fSampleList, row, kValColFailed).IsEmpty() && report.IsEmpty()) {
        if (FSample* sample = SampleOfRow(row)) FSampleValidityCheck::CheckDataConsistency(sample);
    }
}

void FSampleValidity::ParameterChange()
{
    if (fHeadless) return;
    GenericPreferences* prefs = ValidityPrefs(fWorkspace);
    PreferencesRecord defaults;
    auto rec = [&](UInt32 key) -> const PreferencesRecord& {
        return prefs != nullptr ? *prefs->GetPreferenceSource(key) : defaults;
    };
    // Compares the controls with the stored preferences. The event minimum is cut to a whole
    // number before comparing, as it is when saved, so 500.5 equals a stored 500.
    const bool same = (fAutoCheck->GetValue() != 0) == rec(DV_CheckConsistency).DV_CheckConsistency &&
                      (fCheckKin->GetValue() != 0) == rec(DV_CheckKineticConsistency).DV_CheckKineticConsistency &&
                      (fCheckTrend->GetValue() != 0) == rec(DV_CheckTrendConsistency).DV_CheckTrendConsistency &&
                      (fCheckRate->GetValue() != 0) == rec(DV_CheckRateConsistency).DV_CheckRateConsistency &&
                      fKinSD->GetFloatValue() == rec(DV_KineticSDTreshold).DV_KineticSDTreshold &&
                      fTrendVal->GetFloatValue() == rec(DV_TrendThreshold).DV_TrendThreshold &&
                      fRateVal->GetFloatValue() == rec(DV_RateThreshold).DV_RateThreshold &&
                      SInt32(fMinEvNum->GetFloatValue()) == rec(DV_MinimumEvents).DV_MinimumEvents &&
                      (fTrendScatter->GetValue() != 0) == rec(DV_TrendsOnScatterOnly).DV_TrendsOnScatterOnly;
    // Leaving here protects existing results: a message that changes no value must not wipe the
    // list and the samples' checks.
    if (same) return;
    // Results obtained with the old settings no longer apply, so the marks and both report forms
    // are emptied. Name and ID remain, which keeps each row tied to its sample.
    for (SInt32 r = 0; r < fSampleList->GetNRows(); ++r)
        for (SInt32 c : {kValColChecked, kValColFailed, kValColReport, kValColFlatReport})
            ValiditySetCell(*fSampleList, r, c, SString());
    fSampleList->ClearAllSelections(false);
    FixSampleList();
    // The samples keep their own check states and must be cleared too; otherwise a row added later
    // would show marks from the old settings.
    if (fWorkspace != nullptr && fWorkspace->GetSampleMgr() != nullptr) {
        FSampleMgr* mgr = fWorkspace->GetSampleMgr();
        for (SInt32 i = 1; i <= mgr->SampleCount(); ++i)
            if (FSample* s = mgr->GetSample(i)) s->ClearAllConsistencyChecks();
    }
    AdjustView();
    // Saving has to follow the comparison above, since storing the values first would make every
    // change look like none.
    SaveValuesToPreferences();
    // No row is selected any more, so this empties the report pane and disables the buttons that
    // need a row.
    SelectionChanged();
    Redraw();
}

void FSampleValidity::SaveValuesToPreferences()
{
    if (fHeadless) return;
    GenericPreferences* prefs = ValidityPrefs(fWorkspace);
    if (prefs == nullptr) return;
    SStringArray names;
    const std::string text = fBannedParms->GetText();
    size_t start = 0;
    while (start <= text.size()) {
        // Either line-end character ends a name and empty pieces are skipped. "FSC\r\nSSC\r" gives
        // FSC, then an empty piece between the two line ends, then SSC and a final empty piece, so
        // two names are stored.
        size_t end = text.find_first_of("\r\n", start);
        if (end == std::string::npos) end = text.size();
        if (end > start) names.InsertItemAt(names.GetCount(), SString(text.data() + start, SInt32(end - start)));
        start = end + 1;
    }
    // All settings are written together, so a change of one control also stores the present text
    // of the excluded parameters.
    prefs->SetConsistencyValues(fAutoCheck->GetValue() != 0, fCheckKin->GetValue() != 0, fCheckTrend->GetValue() != 0,
                                fCheckRate->GetValue() != 0, fTrendScatter->GetValue() != 0, fKinSD->GetFloatValue(),
                                fTrendVal->GetFloatValue(), fRateVal->GetFloatValue(),
                                SInt32(fMinEvNum->GetFloatValue()), names);
}

void FSampleValidity::AddExcludedFromMenu()
{
    if (fHeadless) return;
    const long item = fParmMenu->GetValue();
    // The first item, or no item, adds nothing.
    if (item <= 1) return;
    SString name;
    fParmMenu->GetStringValue(item, name);
    std::string text = fBannedParms->GetText();
    const bool blank = text.find_first_not_of(" \t\r\n") == std::string::npos;
    // The name needs a line of its own, so a return is added when the text does not end with one.
    // Reading back() is allowed because a text that is not blank has at least one character.
    if (!blank && text.back() != '\r' && text.back() != '\n') text.push_back('\r');
    text.append(name.Data(), size_t(name.Length()));
    text.push_back('\r');
    fBannedParms->SetText(text);
    fParmMenu->PokeValue(1);
}

void FSampleValidity::VerifyRows(bool selectedOnly)
{
    if (fHeadless) return;
    // If nothing is selected the value is negative and the loop takes all rows, the same as with
    // selectedOnly false.
    SInt32 first = selectedOnly ? fSampleList->GetFirstSelected() : -1;
    for (SInt32 r = 0; r < fSampleList->GetNRows(); ++r) {
        if (first >= 0 && r != first) continue;
        if (FSample* s = SampleOfRow(r)) s->VerifyValidity(true);
    }
}

void FSampleValidity::CopySummary()
{
    if (fHeadless) return;
    // Brings the rows up to date before copying: unchecked samples are verified, and failed ones
    // without a text are checked again for their report.
    for (SInt32 r = 0; r < fSampleList->GetNRows(); ++r) {
        FSample* s = SampleOfRow(r);
        if (s == nullptr) continue;
        if (ValidityCell(*fSampleList, r, kValColChecked).IsEmpty())
            s->VerifyValidity(false);
        else if (!ValidityCell(*fSampleList, r, kValColFailed).IsEmpty() &&
                 ValidityCell(*fSampleList, r, kValColReport).IsEmpty())
            FSampleValidityCheck::CheckDataConsistency(s);
    }
    SStringTable summary;
    ValiditySetCell(summary, 0, 0, SString("Sample"));
    ValiditySetCell(summary, 0, 1, SString("Checked?"));
    ValiditySetCell(summary, 0, 2, SString("Failed?"));
    ValiditySetCell(summary, 0, 3, SString("Failure information"));
    // Table rows are shifted by one to leave row 0 to the headings. The flat report is used
    // because a line break inside a cell would split the row when pasted.
    for (SInt32 r = 0; r < fSampleList->GetNRows(); ++r) {
        ValiditySetCell(summary, r + 1, 0, ValidityCell(*fSampleList, r, kValColName));
        ValiditySetCell(summary, r + 1, 1, ValidityCell(*fSampleList, r, kValColChecked));
        ValiditySetCell(summary, r + 1, 2, ValidityCell(*fSampleList, r, kValColFailed));
        ValiditySetCell(summary, r + 1, 3, ValidityCell(*fSampleList, r, kValColFlatReport));
    }
    std::string text;
    ValidityTableText(summary, {0, 1, 2, 3}, text);
    UScrap::SetData('TEXT', text.data(), SInt32(text.size()), true);
}

void FSampleValidity::CopyDetails()
{
    if (fHeadless) return;
    // Verification runs only while there are no detail rows. Once some have been collected, they
    // are copied as they stand.
    if (fReportTable.GetNRows() == 0) {
        for (SInt32 r = 0; r < fSampleList->GetNRows(); ++r)
            if (FSample* s = SampleOfRow(r)) s->VerifyValidity(true);
        // One task at a time until the queue is empty; a task that never
        // leaves the queue must not hold the copy for ever.
        for (SInt32 guard = 0; gTaskManager != nullptr && gTaskManager->TaskCount() > 0 && guard < 100000; ++guard)
            gTaskManager->DoOneTask();
    }
    std::vector<SInt32> columns;
    // All columns are copied in order; a row shorter than the widest gives empty cells, so the
    // columns stay aligned.
    for (SInt32 c = 0; c < fReportTable.GetNCols(); ++c) columns.push_back(c);
    std::string text;
    ValidityTableText(fReportTable, columns, text);
    UScrap::SetData('TEXT', text.data(), SInt32(text.size()), true);
}

void FSampleValidity::OpenTimeGraph(SInt32 row)
{
    if (fHeadless) return;
    FSample* sample = SampleOfRow(row);
    if (sample == nullptr || sample->GetNode() == nullptr) return;
    // The event number parameter has to be there before it is looked up below for the X axis.
    sample->AddEventNumParm(true);
    FSampleNode* node = sample->GetNode();
    node->Open();
    GraphSpec* spec = node->GetGraphSpec(1);
    if (spec == nullptr) return;
    GParameter* first = sample->GetParmNoLoad(0);
    // Event number goes on X and time on Y; each falls back to the sample's first parameter. If
    // even that is missing, the open graph keeps its axes.
    GParameter* x = sample->GetEventNumParm() != nullptr ? sample->GetEventNumParm() : first;
    GParameter* y = sample->FindTimeParm(false) != nullptr ? sample->FindTimeParm(false) : first;
    if (x == nullptr || y == nullptr) return;
    spec->SetXAxisName(x->Name());
    spec->SetYAxisName(y->Name());
    // The new axis names are already in the spec, and the window, if there is one, is told
    // afterwards.
    if (auto* window = dynamic_cast<GParentGraphWindow*>(node->GetGraphWindow(1))) window->GraphSpecChanged(false);
}

FOverlayNode* FSampleValidity::OpenValidationGraphs(SInt32 row)
{
    if (fHeadless) return nullptr;
    FSample* sample = SampleOfRow(row);
    FSampleNode* sampleNode = sample != nullptr ? sample->GetNode() : nullptr;
    if (sampleNode == nullptr) return nullptr;
    // The overlay starts with the sample itself as its single population and is also created under
    // that sample's node.
    FPopulationNode* populations[] = {sampleNode};
    FOverlayNode* overlay = FOverlayNode::OpenNewOverlayNode(populations, 1, sampleNode);
    if (overlay == nullptr) return nullptr;
    sample->AddEventNumParm(true);
    SString name("Validation Graphs");
    // Tests a name against the other children of the sample without regard to case. The new
    // overlay is skipped, as it would otherwise clash with itself. Each clash increments the name
    // until it is free.
    auto taken = [sampleNode, overlay](const SString& candidate) {
        for (FAnalysisNode* child = sampleNode->Child(); child != nullptr; child = child->Next()) {
            if (child == overlay) continue;
            SString other;
            child->GetName(other);
            if (other.IsEqualCaseless(candidate)) return true;
        }
        return false;
    };
    while (taken(name)) name.IncrementName();
    overlay->SetName(name);
    GParameter* time = sample->FindTimeParm(true);
    // Time is preferred for X and the event number takes its place when the sample has no time
    // parameter. Without either, the overlay is returned with no graphs added here.
    GParameter* x = time != nullptr ? time : static_cast<GParameter*>(sample->GetEventNumParm());
    if (x != nullptr) overlay->CreateXbyAll(x->Name(), true);
    if (overlay->GetView() != nullptr) overlay->GetView()->SetupMenuAction(3, 0);
    return overlay;
}

namespace {

// Adapts the reporting interface to the static method of the platform, so that the code which
// reports results needs no knowledge of this window class.
class PlatformValidityReports : public ISampleValidityReports {
public:
    void AddToSampleValidityReport(FSample* sample, SString& text, SStringTable& details) override
    {
        FSampleValidity::AddToSampleValidityReport(sample, text, details);
    }
};

}  // namespace

void InstallSampleValidityReports()
{
    // A static object, because Install receives its address and the reports may be used long after
    // this function has returned.
    static PlatformValidityReports sReports;
    SampleValidityReports::Install(&sReports);
}

Boolean FSampleValidity::AllowSubRemoval(LCommander* inSub)
{
    // Closing the window ends the platform, but in two steps: it is hidden now and deleted at a
    // later idle pass.
    if (fWindow != nullptr && inSub == static_cast<LCommander*>(fWindow)) {
        fWindow->Hide();
        // The workspace lets go at once, so a new platform can be made before the old one is
        // deleted. Clearing fWorkspace keeps the destructor from reporting the closing a second
        // time.
        if (fWorkspace != nullptr && fWorkspace->GetSampleValidity() == this) fWorkspace->SampleValidityClosing();
        fWorkspace = nullptr;
        new ValidityPlatformCloser(this);
        // Refusing the removal leaves the window in place for the destructor, which finds it among
        // the subcommanders and deletes it.
        return false;
    }
    return LCommander::AllowSubRemoval(inSub);
}

Boolean FSampleValidity::ObeyCommand(CommandT inCommand, void* ioParam)
{
    // Without panes none of the commands below has anything to work on, so they all go to the base
    // class.
    if (fHeadless) return LCommander::ObeyCommand(inCommand, ioParam);
    switch (inCommand) {
    case 'AddL':
        AddExcludedFromMenu();
        return true;
    case 'Auto':
        // Switching automatic checking does not alter any result, so the value is just saved,
        // whereas the settings below go through ParameterChange and may discard results.
        SaveValuesToPreferences();
        return true;
    case 'KChk':
    case 'TChk':
    case 'Evrt':
    case 'TSct':
    case 'KSds':
    case 'TPer':
    case 'RVal':
        ParameterChange();
        return true;
    case 'Chek':
        // With a selection only that row is verified, without one the whole list.
        VerifyRows(fSampleList->GetFirstSelected() >= 0);
        return true;
    case 'CAll':
        VerifyRows(false);
        return true;
    case 'Copy':
        CopySummary();
        return true;
    case 'CpDt':
        CopyDetails();
        return true;
    case 'SelD':
        SelectionChanged();
        return true;
    case 'RTdb':
        // The row comes from the double-click record and not from the selection.
        if (ioParam != nullptr) OpenTimeGraph(static_cast<RTVDoubleClickRecord*>(ioParam)->row);
        return true;
    case 'Open':
        OpenValidationGraphs(fSampleList->GetFirstSelected());
        return true;
    case 'Help':
        LaunchHelpUrl(kSampleValidityHelpPage);
        return true;
    default:
        return LCommander::ObeyCommand(inCommand, ioParam);
    }
}

void FSampleValidity::FindCommandStatus(CommandT inCommand, Boolean& outEnabled, Boolean& outUsesMark,
                                        UInt16& outMark, Str255 outName)
{
    LCommander::FindCommandStatus(inCommand, outEnabled, outUsesMark, outMark, outName);
}

void FSampleValidity::ListenToMessage(MessageT inMessage, void* ioParam)
{
    if (inMessage == 202) return;
    // Messages carry the same codes as commands, so a control's message needs no translation
    // before ObeyCommand handles it.
    ObeyCommand(CommandT(inMessage), ioParam);
}
