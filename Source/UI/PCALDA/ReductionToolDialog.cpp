// The window the PCA and LDA tools share: panes, the modal loop, the
// component table and its drawing, the magnification of the eigen plot, and
// the derived parameters made from a coefficient specification.
#include "Source/UI/PCALDA/PCADialog.h"

#include "Platform/PowerPlant/LEditField.h"
#include "Platform/PowerPlant/LStdControl.h"
#include "Platform/PowerPlant/LStdPopupMenu.h"
#include "Platform/PowerPlant/LView.h"
#include "Platform/PowerPlant/LWindow.h"
#include "Platform/PowerPlant/UTextTraits.h"
#include "SClass/FunctionLibraries/ColorConstants.h"
#include "SClass/FunctionLibraries/SDialogs.h"
#include "SClass/MenuRelated/SPopupMenu.h"
#include "SClass/PanesAndViews/SPaneUtilities.h"
#include "SClass/PanesAndViews/SPicture.h"
#include "SClass/PanesAndViews/SSeparatorBar.h"
#include "SClass/Utilities/Pic.h"
#include "SClass/Utilities/SPicGraphics.h"
#include "Source/UI/LayoutEditor/FLayout/FLayoutEditor.h"
#include "Source/Data/Parameters/DerivedParameterRecords.h"
#include "Source/Data/Platforms/DerivedParameters/DerivedParameterManager.h"
#include "Source/Data/Sample/FSample.h"
#include "Source/Data/Parameters/GParameter.h"
#include "Source/Data/Tasks/TaskManager.h"
#include "Source/Documents/Workspace/FWorkspace.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <memory>
#include <string>

namespace {

// Drives the window of both tools as a modal loop. Run finds the panes, then on each pass brings
// the buttons and table into line with the run's state and hands one message to HandleMessage,
// which calls the virtual steps the tool supplies. fComputed, fParametersExist and fRedisplay
// carry the results of one pass to the next. FillTable only stores the table in fRender; the table
// view later calls back DrawRTVTable to paint it. The remaining functions scale the plot, name the
// components, and add or delete the derived parameters.
constexpr ResIDT kReductionTableTraits = 143;

// Sets a control's value without its message reaching the dialog.
void ReductionSetQuietly(LControl* control, SInt32 value)
{
    // Broadcasting is turned on again only if it was on before, so a control that was already
    // silent stays silent.
    const bool was = control->IsBroadcasting();
    control->StopBroadcasting();
    control->SetValue(value);
    if (was) control->StartBroadcasting();
}

SString ReductionNumberText(double value)
{
    SString text;
    text.Assign(value, 2);
    return text;
}

// Whether a colour is dark by its perceived brightness (the weights of
// video luma): below half of white.
bool ReductionIsDarkColor(const RGBColor& color)
{
    // Green weighs most and blue least, so pure blue, at about 7,471 of 65,535, counts as dark.
    const double luma = 0.299 * color.red + 0.587 * color.green + 0.114 * color.blue;
    return luma < 0.5 * 65535.0;
}

}  // namespace

// ---- the window ------------------------------------------------------------------------------

ReductionToolDialog::ReductionToolDialog(const ReductionToolKind& kind)
    : FStDialogEditor(kind.layout, LCommander::GetTopCommander()), fKind(kind)
{
}

ReductionToolDialog::~ReductionToolDialog() = default;

bool ReductionToolDialog::SetUpPanes()
{
    // This work waits for the run instead of the constructor because BuildParameterMenu calls
    // MenuSample, a pure virtual that cannot be reached while the base is being constructed.
    LWindow* w = GetDialog();
    fSeparator = FindRequiredPane<SPaneSeparatorBar>(w, 'VSep', "anotherBar");
    fLeft = FindRequiredPane<LView>(w, 'Left', "leftSep");
    fRight = FindRequiredPane<LView>(w, 'Righ', "rightSep");
    fPicPane = FindRequiredPane<SPicture>(w, 'Pict', "picPane");
    fViewMatrix = FindRequiredPane<RowTableView>(w, 'FTab', "fViewMatrix");
    fShowPoints = FindRequiredPane<LStdCheckBox>(w, 'ShPt', "showPoints");
    fShowVectors = FindRequiredPane<LStdCheckBox>(w, 'ShEG', "showVectors");
    fShowNames = FindRequiredPane<LStdCheckBox>(w, 'ShNm', "showNames");
    fShowEV = FindRequiredPane<LStdCheckBox>(w, 'ShEV', "UI_showEV");
    fDeleteButton = FindRequiredPane<LPane>(w, 'Dele', "UI_deleteButton");
    fComputeButton = FindRequiredPane<LPane>(w, 'Comp', "UI_computeButton");
    fCreateButton = FindRequiredPane<LPane>(w, 'Cre8', "UI_createButton");
    fUI_parmBase = FindRequiredPane<LBroadcasterEditField>(w, 'PNam', "fUI_parmBase");
    fUI_nDim = FindRequiredPane<LBroadcasterEditField>(w, 'NDim', "fUI_nDim");
    fParmsMenu = FindRequiredPane<SPopupMenu>(w, 'Parm', "UI_parmsMenu");
    fMagMenu = FindRequiredPane<LStdPopupMenu>(w, 'PMag', "magMenu");
    // All lookups are done before this one test, so a layout that lacks several panes has each of
    // them reported.
    const void* panes[] = {fSeparator, fLeft,        fRight,        fPicPane,      fViewMatrix,    fShowPoints,
                           fShowVectors, fShowNames, fShowEV,       fDeleteButton, fComputeButton, fCreateButton,
                           fUI_parmBase, fUI_nDim,   fParmsMenu,    fMagMenu};
    // A layout without every pane was reported above; the tool then ends.
    if (std::find(std::begin(panes), std::end(panes), nullptr) != std::end(panes)) return false;

    fSeparator->fFirstPane = fLeft;
    fSeparator->fSecondPane = fRight;
    fSeparator->fFirstMin = fKind.leftMinimum;
    fSeparator->fSecondMin = fKind.rightMinimum;
    // From here on the table view calls DrawRTVTable of this object for its contents.
    fViewMatrix->SetDrawer(this);
    // These three start checked, while 'ShEV' keeps the layout's value, which is read into
    // fShowEigenvectors on the next line. ToggleCoefficients only flips that flag, so the two must
    // agree at the start.
    for (LStdCheckBox* box : {fShowPoints, fShowVectors, fShowNames}) ReductionSetQuietly(box, 1);
    fShowEigenvectors = fShowEV->GetValue() != 0;
    fUI_parmBase->AddListener(this);
    fUI_nDim->AddListener(this);
    BuildParameterMenu();
    // The starting count and base are noted so that a first message which changes neither of them
    // redraws nothing.
    fLastCount = ReadComponentCount();
    fLastBaseMessage = ReadBase();
    return true;
}

void ReductionToolDialog::Run()
{
    if (!SetUpPanes()) return;
    GetDialog()->Show();
    // What setting the panes up broadcast is no message of the person's.
    ClearQueue();
    fDone = false;
    while (!fDone) {
        // 1. The base name, and whether its series exists.
        const SString base = ReadBase();
        // The sample is searched only when the base differs from the last pass. Any step that
        // makes or deletes the series under an unchanged base must therefore set fParametersExist
        // itself, as 'Cre8' and 'Dele' do. Both strings start empty, so an empty field leaves the
        // flag false.
        if (StdOfSString(base) != StdOfSString(fLastBase)) {
            fLastBase = base;
            fParametersExist = SeriesExists(base);
        }
        // 2.
        if (fParametersExist)
            fDeleteButton->Show();
        else
            fDeleteButton->Hide();
        // 3. A parameter-menu action discards the analysis.
        if (fParmMenu->ActOnChoice()) {
            // The menu goes back to its choose item quietly, so that the reset does not come back
            // as a message.
            ReductionSetQuietly(fParmsMenu, kParmItemChoose);
            ClearAnalysis();
            fRedisplay = true;
            fComputed = false;
        }
        // 4.
        if (fRedisplay) {
            // The component count is left alone here. Without an analysis this fills in only the
            // header row, which is also how the table looks on the first pass.
            DisplayMatrix(false, fComputed);
            fRedisplay = false;
        }
        // 5.
        if (CanCompute())
            fComputeButton->Enable();
        else
            fComputeButton->Disable();
        // Creating is possible only while a computed analysis stands, and Create relies on that.
        if (fComputed)
            fCreateButton->Enable();
        else
            fCreateButton->Disable();
        UpdateOwnPanes();
        // 6. A close of the window asked for before this message ends the
        // loop unless the message is one the tool acts on.
        const bool closing = fCloseRequested;
        // The flag is sampled before the wait: a close asked for during this call takes effect on
        // the next pass at the earliest. If that pass brings a message such as 'Cre8', it is
        // carried out and the loop goes on, and the request stays set for the pass after.
        const MessageT message = DoDialog();
        // HandleMessage stands first in the condition so that it runs on every pass, closing or
        // not.
        if (!HandleMessage(message) && closing) fDone = true;
        // The modal loop holds up the caller, so queued tasks get one turn per pass here.
        if (gTaskManager != nullptr) gTaskManager->DoOneTask();
    }
}

Boolean ReductionToolDialog::AllowSubRemoval(LCommander*)
{
    // The removal is refused, as the loop still uses the window; the request is only noted, and
    // Run acts on it.
    fCloseRequested = true;
    return false;
}

bool ReductionToolDialog::HandleMessage(MessageT message)
{
    switch (message) {
        case 'Clos': fDone = true; break;
        case 'Comp':
            // A failed computation leaves this false, so 'Cre8' stays disabled.
            fComputed = Compute();
            // Compute may have written a new count into the field. Noting it here means that an
            // 'NDim' message caused by that change finds nothing new and does not draw the plot a
            // second time.
            fLastCount = LimitComponentCount(ReadComponentCount());
            break;
        case 'Copy': {
            const SString tab("\t"), cr("\r");
            fRender.PutOnClipboard(tab, cr);
            break;
        }
        // Without a picture in the pane the clipboard is left as it is.
        case 'CpGr':
            if (PicItem* picture = fPicPane->GetPicture()) picture->PutScrap(true);
            break;
        case 'Cre8': {
            const SString base = ReadBase();
            // The old series goes first because its names carry the count: remaking three
            // components as two would otherwise leave the names ending in 1/3, 2/3 and 3/3 beside
            // the new 1/2 and 2/2.
            DeleteParameters(base);
            const bool created = Create();
            // Success turns 'Cre8' off and lets the tool compute again; failure keeps the analysis
            // available for another try. The stored matrices are not cleared in either case.
            fComputed = !created;
            if (created) fParametersExist = true;
            break;
        }
        case 'Dele': {
            const SString base = ReadBase();
            std::string text = std::string("*This will delete all ") + std::string(ReductionPrefix(fKind.series), 3) +
                               " parameters with \"" + StdOfSString(base) +
                               "\" in their ID.  You cannot undo this and will have to re-create them.";
            // Cancelling changes neither the sample nor the flag, so the delete button stays
            // visible.
            if (ConfirmButtonNames(text.c_str(), "Delete", "Cancel")) {
                DeleteParameters(base);
                fParametersExist = false;
            }
            break;
        }
        case 'Help': LaunchUrl(fKind.helpPage); break;
        case 'NDim': {
            const SInt32 count = ReadComponentCount();
            // The stored count is the limited one. With four parameters selected in the PCA tool,
            // 9 is kept as 4; going from 9 to 4 then draws nothing, because the plot already shows
            // four components.
            if (count != fLastCount) {
                fLastCount = LimitComponentCount(count);
                CreateGraphic();
            }
            break;
        }
        // Each of these boxes is read while the plot is built, so a change means building the
        // picture again; the analysis itself is reused.
        case 'ShPt':
        case 'ShEG':
        case 'ShNm': CreateGraphic(); break;
        case 'PMag': AdjustToMagnification(); break;
        case 'PNam': {
            const SString base = ReadBase();
            // The base is part of the axis titles, hence the redraw. It has its own last value
            // because Run may already have moved fLastBase on by the time this message is handled.
            if (StdOfSString(base) != StdOfSString(fLastBaseMessage)) {
                fLastBaseMessage = base;
                CreateGraphic();
            }
            break;
        }
        case 'ShEV': ToggleCoefficients(); break;
        case 'bigr': ChangeMagnification(-1); break;
        case 'smlr': ChangeMagnification(1); break;
        default: return false;
    }
    return true;
}

void ReductionToolDialog::ToggleCoefficients()
{
    fShowEigenvectors = !fShowEigenvectors;
    // The table is filled again from the stored results, with or without the coefficient columns,
    // and the component count stays as typed.
    DisplayMatrix(false, fComputed);
    // The side that shows more follows the window; the other keeps its width.
    const SBooleanRect all{true, true, true, true}, noLeft{false, true, true, true}, noRight{true, true, false, true};
    // A pane bound on all four sides stretches with the window. One not bound on the left keeps
    // its width and moves with the right edge, and one not bound on the right stays at the left
    // edge. The separator gets the same binding as the pane that keeps its width, so it stays
    // beside that pane.
    if (fShowEigenvectors) {
        fLeft->SetFrameBinding(all);
        fRight->SetFrameBinding(noLeft);
        fSeparator->SetFrameBinding(noLeft);
    } else {
        fRight->SetFrameBinding(all);
        fLeft->SetFrameBinding(noRight);
        fSeparator->SetFrameBinding(noRight);
    }
}

// ---- the parameter menu ----------------------------------------------------------------------

void ReductionToolDialog::BuildParameterMenu()
{
    fParmMenu = std::make_unique<ReductionParameterMenu>(*fParmsMenu->GetMenuUtility(), MenuSample(), fSelectedParms,
                                                         fKind.menuTool);
    fParmMenu->Build();
}

bool ReductionToolDialog::SeriesExists(const SString& base)
{
    FSample* sample = MenuSample();
    // Without a sample the answer is no, which keeps the delete button hidden.
    return sample != nullptr && SampleHasReductionSeries(*sample, fKind.series, base);
}

// ---- magnification and the picture -----------------------------------------------------------

void ReductionToolDialog::AdjustToMagnification()
{
    if (fMagMenu == nullptr || fPicPane == nullptr) return;
    std::string text = fMagMenu->GetMenuItemText(fMagMenu->GetCurrentMenuItem());
    // The last character is the percent sign: "150%" becomes "150" and then 1.5.
    if (!text.empty()) text.pop_back();
    const float magnification = float(std::strtod(text.c_str(), nullptr) * 0.01);
    // Text that is empty or does not start with a number gives 0 and ends here, with the picture
    // and the old magnification unchanged.
    if (!(magnification > 0.0f)) return;
    const float old = fMagnification > 0.0f ? fMagnification : 1.0f;
    SPoint32 scroll{};
    // The position is read before the new magnification is set, since it is measured in the old
    // scale.
    fPicPane->GetScrollPosition(scroll);
    fPicPane->SetMagnification(magnification);
    fPicPane->InitPicture();
    // The scroll offset grows with the picture, so the same part stays in view: an offset of 200
    // at 1.0 becomes 300 at 1.5.
    fPicPane->ScrollImageTo(SInt32(float(scroll.h) * magnification / old),
                            SInt32(float(scroll.v) * magnification / old), false);
    fMagnification = magnification;
    Refresh();
}

void ReductionToolDialog::ChangeMagnification(SInt32 delta)
{
    if (fMagMenu == nullptr) return;
    // The delta counts menu items, not percent. At either end the item stays put: item 1 with
    // delta -1 remains 1. The inner maximum keeps the upper bound from falling below 1 for an
    // empty menu, a case std::clamp does not allow.
    const SInt32 item =
        std::clamp<SInt32>(fMagMenu->GetCurrentMenuItem() + delta, 1, std::max<SInt32>(1, fMagMenu->CountMenuItems()));
    // Set quietly because the next line applies the change; a 'PMag' message would apply it twice.
    ReductionSetQuietly(fMagMenu, item);
    AdjustToMagnification();
}

void ReductionToolDialog::ClearGraphic()
{
    if (fPicPane != nullptr) fPicPane->SetPicture(nullptr, true);
    Refresh();
}

void ReductionToolDialog::ShowGraphic(PicItem* picture)
{
    if (fPicPane == nullptr) {
        // This method takes over the picture in every case, so with no pane to receive it the
        // picture is deleted here. Deleting null is harmless.
        delete picture;
        return;
    }
    fPicPane->SetPicture(picture, true);
    // The new picture gets the magnification currently chosen in the menu.
    AdjustToMagnification();
}

void ReductionToolDialog::Refresh()
{
    if (GetDialog() != nullptr) GetDialog()->Refresh();
}

// ---- the table -------------------------------------------------------------------------------

void ReductionToolDialog::FillTable(const std::vector<const char*>& headers,
                                    const std::vector<std::vector<double>>& summary,
                                    const T2DSArray<double>* coefficients, bool withValues)
{
    // The table is rebuilt from nothing each time, so no coefficient columns are left over from a
    // wider one.
    fRender.Clear();
    for (size_t c = 0; c < headers.size(); ++c) *(*fRender[0])[SInt32(c)] = SString(headers[c]);

    TextTraitsRecord traits;
    UTextTraits::LoadTextTraits(kReductionTableTraits, traits);
    TextTraitsRecord bold = traits;
    bold.style = 1;
    fRender.SetTableTextTraits(traits);
    fRender.SetTableOuterBorderWidth(2);
    fRender.SetTableOuterBorderColor(kBlack);
    fRender.SetTableBackgroundColor(kWhite);
    fRender.SetTableBorderColor(kGray2);
    fRender.SetTableBorderPenWidth(1);
    fRender.SetTableJustificationHorizontal(0);
    fRender.SetTableJustificationVertical(1);
    fRender.SetRowFormatDefault(0);
    fRender.SetColFormatDefault(0);
    STCF_4ValueF margins{{3, 5, 3, 5}};
    fRender.SetTableTextMargins(margins);
    fRender.SetRowTextTraits(0, &bold);

    // Without values the table ends up as its header row alone, whatever the summary holds.
    if (withValues) {
        // Coefficients start right after the headers: with the three PCA headers, parameter i
        // stands in column 3 + i. Column 0 holds the component number, so each summary row must
        // have one value fewer than there are headers, or the values and coefficients would
        // overlap or leave a gap.
        const SInt32 first = SInt32(headers.size());
        SStringArray labels;
        if (fShowEigenvectors) {
            ParameterLabels(MenuSample(), labels);
            for (SInt32 i = 0; i < labels.GetCount(); ++i) *(*fRender[0])[first + i] = *labels[i];
        }
        for (size_t k = 0; k < summary.size(); ++k) {
            const SInt32 row = SInt32(k) + 1;
            *(*fRender[row])[0] = SString();
            (*fRender[row])[0]->Assign(row);
            for (size_t c = 0; c < summary[k].size(); ++c)
                *(*fRender[row])[SInt32(c) + 1] = ReductionNumberText(summary[k][c]);
            if (!fShowEigenvectors || coefficients == nullptr) continue;
            // Both limits are needed: the label comes from the selection and the value from the
            // matrix, and the two need not have the same length.
            for (SInt32 i = 0; i < fSelectedParms.GetCount() && i < coefficients->GetRows(); ++i) {
                const double value = coefficients->At(i, SInt32(k));
                *(*fRender[row])[first + i] = ReductionNumberText(value);
                // Deeper blue for larger coefficients.
                const SInt32 lower = std::min<SInt32>(65535, 2048 * SInt32(32.0 * std::fabs(value)));
                // Red and green are lowered in steps of 1/32 of the coefficient's size while blue
                // stays full. A value of 0.5 lowers them by 32,768 to 32,767; a value of 1 gives
                // 65,536, which is capped at 65,535 and leaves pure blue. The sign does not
                // matter, as the absolute value is used.
                RGBColor tint = kWhite;
                tint.red = UInt16(std::max<SInt32>(0, SInt32(tint.red) - lower));
                tint.green = UInt16(std::max<SInt32>(0, SInt32(tint.green) - lower));
                fRender.SetCellBackgroundColor(row, first + i, &tint);
                // Light numbers on the dark cells, dark ones on the light.
                TextTraitsRecord readable = traits;
                // At 0.5 the tint's brightness is about 36,500 of 65,535 and the number stays
                // black; at 0.6 it falls to about 31,060, below half, and the number turns white.
                readable.color = ReductionIsDarkColor(tint) ? kWhite : kBlack;
                fRender.SetCellTextTraits(row, first + i, &readable);
            }
        }
        // The test for headers keeps the column index from becoming -1.
        if (fShowEigenvectors && !headers.empty())
            fRender.SetColBorderColor(SInt32(headers.size()) - 1, SStringTableRender::kSideRight, &kBlack);
    }
    STCF_4ValueF header{{-1, -1, 2, -1}};
    fRender.SetRowBorderPenWidth(0, header);
    fRender.SetRowBorderColor(0, SStringTableRender::kSideBottom, &kGray8);
    // Nothing is painted here; the refresh leads to a later draw, which reads the stored cells.
    if (fViewMatrix != nullptr) fViewMatrix->Refresh();
    Refresh();
}

void ReductionToolDialog::DrawRTVTable(RowTableView* inView, Rect& inFrame)
{
    if (inView == nullptr) return;
    Rect size{};
    // Measuring has to come before rendering: the size frames the recording, and Render is told
    // not to measure again.
    fRender.PrepareForRendering(&size);
    const SInt32 width = size.right - size.left, height = size.bottom - size.top;
    // An empty table draws nothing, and no picture is allocated for it.
    if (width == 0 || height == 0) return;
    Rect placed{0, 0, SInt16(height), SInt16(width)};
    std::unique_ptr<Pic> table(new Pic("Reduction table"));
    {
        // The block closes the recording before the picture is drawn below.
        StPicOpen open(table.get(), placed);
        fRender.Render(false);   // measured just above
    }
    Rect where = placed;
    // The recording starts at 0, 0, so it is moved to the top left corner of the frame.
    OffsetRect(&where, inFrame.left, inFrame.top);
    sPicGraph.DrawPicture(table.get(), where);
    // The view's image takes the table's size so that scrolling reaches all of it. No refresh is
    // asked for, because this runs inside a draw and would set off another one.
    inView->ResizeImageTo(width, height, false);
}

// ---- shared pieces of the tools' steps -------------------------------------------------------

void ReductionToolDialog::ParameterLabels(FSample* sample, SStringArray& labels)
{
    labels.Clear();
    // A sample outside a workspace has no preferences, and the labels are then asked for with
    // null.
    GenericPreferences* prefs =
        sample != nullptr && sample->GetWorkspace() != nullptr ? sample->GetWorkspace()->WorkspacePreferences() : nullptr;
    // Every selected parameter gets a label at its own index, found or not. FillTable pairs label
    // i with coefficient row i, so skipping one would shift all the columns after it.
    for (SInt32 i = 0; i < fSelectedParms.GetCount(); ++i) {
        GParameter* p = sample != nullptr ? sample->FindParmByName(*fSelectedParms[i], false) : nullptr;
        SString label;
        if (p != nullptr)
            p->GetAxisLabel(label, prefs);
        else
            label = *fSelectedParms[i];
        *labels[i] = label;
    }
}

SString ReductionToolDialog::SeriesName(const SString& base, SInt32 k, SInt32 m) const
{
    return ReductionSeriesName(fKind.series, base, k, m);
}

void ReductionToolDialog::AxisTitles(const SString& base, SInt32 m, SStringArray& titles) const
{
    titles.Clear();
    // Components count from 1 and the array from 0. The titles come from SeriesName, as the names
    // of created parameters do, so for the same base and m an axis reads like the parameter it
    // stands for.
    for (SInt32 k = 1; k <= m; ++k) *titles[k - 1] = SeriesName(base, k, m);
}

bool ReductionToolDialog::PointsRule(SInt32 events)
{
    // The flag records that the box has been off once, whoever turned it off. With 600,000 events
    // the first plot unchecks the box; if the person checks it again, the flag is already set and
    // the points are drawn. Exactly 500,000 events do not trigger the rule.
    if (fShowPoints->GetValue() == 0) {
        fPointsSuppressed = true;
    } else if (!fPointsSuppressed && events > 500000) {
        fPointsSuppressed = true;
        ReductionSetQuietly(fShowPoints, 0);
    }
    return fShowPoints->GetValue() != 0;
}

SString ReductionToolDialog::ReadBase() const
{
    return fUI_parmBase != nullptr ? SString(fUI_parmBase->GetText().c_str()) : SString();
}

// Without the field the count is 0, which the PCA tool's Create refuses.
SInt32 ReductionToolDialog::ReadComponentCount() const { return fUI_nDim != nullptr ? fUI_nDim->GetValue() : 0; }

void ReductionToolDialog::SetComponentCount(SInt32 count)
{
    if (fUI_nDim != nullptr) fUI_nDim->SetValue(count);
}

bool ReductionToolDialog::AddSpecParameter(FSample* sample, const SString& spec, const SString& name)
{
    if (sample == nullptr) return false;
    DerivedParameterManager derived(*sample);
    // Copies are handed over, so the caller's strings stay as they are.
    SString text(spec), parameterName(name), blank;
    char* record = derived.CreatePCAParameterSpec(text, parameterName, blank, false, 4096, 0.0, 0.0f, 1.0f);
    const UInt8 result = derived.AddNewDerivedParm(record);
    // The record is disposed of here whether or not the parameter was added; the result is kept
    // first for the return value.
    DisposeDPRecord(record);
    return result != kDPNotAdded;
}

// ---- deleting a series -----------------------------------------------------------------------

bool DeleteReductionParameters(EReductionKind kind, const SString& base, FSample* sample, SPopupMenu* parmMenu,
                               SStringArray& selected, TSArray<GParameter*>& outParms)
{
    outParms.Clear();
    bool deleted = false;
    if (sample != nullptr) {
        DerivedParameterManager derived(*sample);
        // Only the series of this base: an empty base field must not take every series of the kind.
        deleted = derived.DeleteReductionSeries(kind, base);
        // The layout editor is told only when parameters really went, and only if the sample
        // belongs to a workspace that has one.
        if (deleted && sample->GetWorkspace() != nullptr && sample->GetWorkspace()->GetLayoutEditor() != nullptr)
            sample->GetWorkspace()->GetLayoutEditor()->CompensationChanged(sample);
    }
    // The menu and the selection are cleaned even when the sample is null or had nothing to
    // delete, so no name of the series lingers there.
    if (parmMenu != nullptr && parmMenu->GetMenuUtility() != nullptr)
        RemoveReductionSeriesFromMenu(*parmMenu->GetMenuUtility(), kind, base);
    RemoveReductionSeriesFromList(selected, kind, base);
    // The result speaks only for the sample's parameters; names removed from the menu or the
    // selection do not count.
    return deleted;
}

bool DeletePCAParameters(const SString& base, FSample* sample, SPopupMenu* parmMenu, SStringArray& selected,
                         TSArray<GParameter*>& outParms)
{
    return DeleteReductionParameters(EReductionKind::kPCA, base, sample, parmMenu, selected, outParms);
}
