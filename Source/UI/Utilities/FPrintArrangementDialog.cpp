// The print-arrangement dialog: pictures per page, columns or rows, order,
// placement and spacing, orientation, bands and scale, with a live preview
// of the first page, on the arrangement Source/Data/Utilities/PrintArrangement.h
// works out.
#include "Source/UI/Utilities/FPrintArrangementDialog.h"
#include "Source/Data/Utilities/FPrinting.h"
#include "Source/Data/Utilities/PrintArrangement.h"

#include "Platform/Framework/LListener.h"
#include "Platform/PowerPlant/LEditField.h"
#include "Platform/PowerPlant/LStdControl.h"
#include "Platform/PowerPlant/LWindow.h"
#include "Platform/PowerPlant/StDialogHandler.h"
#include "SClass/FunctionLibraries/SDialogs.h"
#include "SClass/PanesAndViews/SMouseHelpers.h"
#include "SClass/PanesAndViews/SPaneUtilities.h"
#include "SClass/PanesAndViews/SPicture.h"
#include "SClass/Utilities/Pic.h"
#include "SClass/Utilities/UFailedCheck.h"
#include "Source/Data/Preferences/QyntelAppPreferences.h"

#include <algorithm>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

namespace {

constexpr ResIDT kArrangementDialogLayout = 4700;
// The failed checks of the dialog name its layout's source.
constexpr const char* kArrangementDlogSource = "Source/Data/Utilities/FPrintArrangement.dlog";
constexpr SInt16 kArrangementHelpIndex = 45;

// A pane of the window; a missing one is a failed check named by text.
template <class T>
T* ArrangementPane(LWindow* window, PaneIDT id, const char* text, SInt32 line)
{
    // A pane of the wrong class fails the same check as a missing one, since the cast gives null
    // for both.
    T* pane = window != nullptr ? dynamic_cast<T*>(window->FindPaneByID(id)) : nullptr;
    if (pane == nullptr) AssertionFailed(text, kArrangementDlogSource, line);
    return pane;
}

void ArrangementSetText(LPane* pane, const std::string& text)
{
    Str255 p;
    // A Pascal string keeps its length in one byte, so text beyond 255 bytes is cut: 300 bytes
    // give a length of 255.
    const size_t n = std::min<size_t>(text.size(), 255);
    p[0] = static_cast<unsigned char>(n);
    std::memcpy(p + 1, text.data(), n);
    pane->SetDescriptor(p);
}

// Little arrows broadcast 'Prev' (up) and 'Next' (down) without saying
// which arrows they are: one ear per stepper notes its steps.
class ArrangementStepperEar : public LListener {
public:
    ArrangementStepperEar(PaneIDT id, std::vector<std::pair<PaneIDT, int>>& steps) : fID(id), fSteps(steps) {}
    void ListenToMessage(MessageT message, void*) override
    {
        // Steps are just noted here, +1 for up and -1 for down; Pass applies them after it has
        // read the typed values and then empties the list.
        if (message == 'Prev') fSteps.emplace_back(fID, 1);
        else if (message == 'Next') fSteps.emplace_back(fID, -1);
    }

private:
    PaneIDT fID;
    std::vector<std::pair<PaneIDT, int>>& fSteps;
};

// Keeps the panes and the caller's arrangement state in step. Load fills the panes from the state,
// Pass(true) works everything out once, and Run then makes a Pass after each turn of the dialog
// loop that does not end it. Pass finds changes by comparing the panes with the state, so a turn
// that changed nothing neither lays out nor draws again.
class FPrintArrangementDialog : public StDialogHandler {
public:
    // The state is held by reference and Pass writes straight into it, so changes made before
    // Cancel stay in the caller's object; Run's result tells the two endings apart.
    FPrintArrangementDialog(FPrint& job, GenericPreferences* prefs, PrintArrangementState& state, PicList* list)
        : StDialogHandler(kArrangementDialogLayout, LCommander::GetTopCommander()), fJob(job), fPrefs(prefs),
          fState(state), fList(list)
    {
        LWindow* w = GetDialog();
        fPlacement = ArrangementPane<LControl>(w, 'Plac', "placement", __LINE__);
        fSpread = ArrangementPane<LControl>(w, 'Just', "spread", __LINE__);
        fPreview = ArrangementPane<SPicture>(w, 'Page', "preview", __LINE__);
        fPanelsField = ArrangementPane<LEditField>(w, 'Pppg', "panelsField", __LINE__);
        fColumnsField = ArrangementPane<LEditField>(w, 'ncol', "columnsField", __LINE__);
        fScaleField = ArrangementPane<LEditField>(w, 'perc', "scaleField", __LINE__);
        fAuto = ArrangementPane<LControl>(w, 'Auto', "automatic", __LINE__);
        fPortrait = ArrangementPane<LControl>(w, 'Port', "portrait", __LINE__);
        fLandscape = ArrangementPane<LControl>(w, 'Land', "landscape", __LINE__);
        fAcross = ArrangementPane<LControl>(w, 'Acro', "across", __LINE__);
        fColumnsCaption = ArrangementPane<LPane>(w, 'cols', "columnsCaption", __LINE__);
        fRowsCaption = ArrangementPane<LPane>(w, 'rows', "rowsCaption", __LINE__);
        fPagesCaption = ArrangementPane<LPane>(w, 'pags', "pagesCaption", __LINE__);
        fPicturesCaption = ArrangementPane<LPane>(w, 'pnls', "picturesCaption", __LINE__);
        fLayoutGroup = ArrangementPane<LPane>(w, 'Layo', "layoutGroup", __LINE__);
        fOrientationGroup = ArrangementPane<LPane>(w, 'Orie', "orientationGroup", __LINE__);
        fBandsGroup = ArrangementPane<LPane>(w, 'HdFt', "headerFooterGroup", __LINE__);
        fPanelsGroup = ArrangementPane<LPane>(w, 'PpPg', "panelsGroup", __LINE__);
        fFooter = ArrangementPane<LControl>(w, 'Foot', "hideFooter", __LINE__);
        fHeader = ArrangementPane<LControl>(w, 'Head', "hideHeader", __LINE__);
        fSave = ArrangementPane<LControl>(w, 'Save', "saveSettings", __LINE__);
        fDefault = ArrangementPane<LControl>(w, 'Defa', "saveAsDefault", __LINE__);
        fMulti = ArrangementPane<LControl>(w, 'Mult', "multiPage", __LINE__);
        fShow = ArrangementPane<LPane>(w, 'Show', "description", __LINE__);
        const std::pair<PaneIDT, const char*> steppers[] = {
            {'PpgC', "panelsStepper"}, {'ColC', "columnsStepper"}, {'ScaC', "scaleStepper"}};
        for (const auto& [id, name] : steppers) {
            auto* arrows = ArrangementPane<LControl>(w, id, name, __LINE__);
            fEars.push_back(std::make_unique<ArrangementStepperEar>(id, fSteps));
            arrows->AddListener(fEars.back().get());
        }
    }

    // Puts the state into the panes.
    void Load()
    {
        SetOrientation(fState.orientation);
        fPanelsField->SetValue(fState.panels);
        fColumnsField->SetValue(fState.arrangement.dimension);
        fScaleField->SetValue(fState.scale);
        fAcross->SetValue(fState.arrangement.fillAcross ? 1 : 0);
        if (auto* down = dynamic_cast<LControl*>(GetDialog()->FindPaneByID('Down')))
            down->SetValue(fState.arrangement.fillAcross ? 0 : 1);
        // The boxes say hide: a band height of 0 in the state ticks them.
        fHeader->SetValue(fState.header == 0 ? 1 : 0);
        fFooter->SetValue(fState.footer == 0 ? 1 : 0);
        fMulti->SetValue(fState.multi ? 1 : 0);
        // Control values start at 1 and the state's at 0, so placement 0..8 is shown as 1..9 and
        // spread 0..4 as 1..5; Pass takes the 1 off again.
        fPlacement->SetValue(std::clamp<SInt32>(fState.arrangement.placement, 0, 8) + 1);
        fSpread->SetValue(std::clamp<SInt32>(fState.arrangement.spread, 0, 4) + 1);
        ArrangementSetText(fPicturesCaption, std::to_string(fState.count));
        // Without these, the first Pass could take the loaded column count for one the user typed.
        fShownColumns = fState.arrangement.dimension;
        fShownPanels = fState.panels;
        fShownScale = fState.scale;
        fShownAcross = fState.arrangement.fillAcross;
    }

    // One pass of the loop: the panes into the state, the captions and the
    // preview out again. inFirst recomputes everything.
    void Pass(bool inFirst)
    {
        bool layoutChanged = inFirst;
        bool previewChanged = inFirst;
        PrintArrangementState& s = fState;

        // Typed values first, then the steppers' steps on top.
        SInt32 panels = std::clamp<SInt32>(fPanelsField->GetValue(), 1, kArrangementMaxPanels);
        SInt32 columns = fColumnsField->GetValue();
        // A count differing from the one last written to the field was typed. Counts worked out in
        // Pass are remembered at its end and so do not set the flag.
        if (columns != fShownColumns) s.columnsTyped = true;
        SInt32 scale = fScaleField->GetValue();
        // A changed scale above 10 is capped at 100, so 250 gives 100; one of 10 or less is
        // dropped for the last shown value.
        if (scale != fShownScale) scale = scale > 10 ? std::min<SInt32>(scale, 100) : fShownScale;
        // Steps are applied in the order they came. A scale step moves to the next multiple of
        // ten: from 75, up gives (7 + 1) * 10 = 80 and down gives 74 / 10 * 10 = 70, while down
        // from 70 gives 60. Overshoot such as 110 or 0 is brought back to 10..100 after the loop.
        for (const auto& [id, step] : fSteps) {
            if (id == 'PpgC') panels = std::clamp<SInt32>(panels + step, 1, kArrangementMaxPanels);
            else if (id == 'ColC') {
                columns += step;
                s.columnsTyped = true;
            } else if (id == 'ScaC')
                scale = step > 0 ? (scale / 10 + 1) * 10 : ((scale - 1) / 10) * 10;
        }
        // Left in place, the steps would be applied again on the next turn.
        fSteps.clear();
        columns = std::clamp<SInt32>(columns, 1, kArrangementMaxColumns);
        scale = std::clamp<SInt32>(scale, 10, 100);

        const bool multi = fMulti->GetValue() != 0;
        if (multi != s.multi) layoutChanged = true;
        s.multi = multi;
        if (panels != s.panels) layoutChanged = true;
        s.panels = panels;
        if (columns != s.arrangement.dimension) layoutChanged = true;
        s.arrangement.dimension = columns;

        // With neither Portrait nor Landscape on, the choice counts as Auto.
        const PaneIDT orientation = fPortrait->GetValue() != 0 ? 'Port' : fLandscape->GetValue() != 0 ? 'Land' : 'Auto';
        if (orientation != s.orientation) layoutChanged = true;
        s.orientation = orientation;

        const long header = fHeader->GetValue() != 0 ? 0 : kArrangementBand;
        const long footer = fFooter->GetValue() != 0 ? 0 : kArrangementBand;
        // Both heights are stored before Bodies() runs, and this comes before the layout block so
        // that the best dimension and the caption are worked out with the new bands in the state.
        if (header != s.header || footer != s.footer) {
            s.header = header;
            s.footer = footer;
            s.Bodies();
            layoutChanged = true;
        }

        if (layoutChanged) {
            if (!s.multi) {
                // Without multi, the panel count goes into the arrangement before BestDimension()
                // runs; with multi it is set to -1, and the multi drawing below is not given the
                // arrangement at all.
                s.arrangement.panels = s.panels;
                s.BestDimension();
                // A fixed orientation is shown as portraitChosen has it, while Auto keeps its own
                // button on. If the buttons move here, the next Pass reads that as a changed
                // orientation.
                if (s.orientation != 'Auto') SetOrientation(s.portraitChosen ? 'Port' : 'Land');
            } else
                s.arrangement.panels = -1;
            long pages = 0;
            ArrangementSetText(fShow, s.Caption(pages));
            ArrangementSetText(fPagesCaption, std::to_string(pages));
            previewChanged = true;
        }

        // The order switched: the same page in the other count.
        const bool across = fAcross->GetValue() != 0;
        if (across != fShownAcross) {
            // The dimension counts columns when filling across and rows otherwise, so it is turned
            // into the other count, rounded up: 7 pictures in 3 columns give 6 / 3 + 1 = 3 rows.
            // Switching back need not restore it: 5 columns give 2 rows, and 2 rows give 4
            // columns. The max keeps a dimension of 0 from dividing by zero.
            s.arrangement.dimension = (s.panels - 1) / std::max<SInt32>(s.arrangement.dimension, 1) + 1;
            s.arrangement.fillAcross = across;
            s.arrangement.fillAcrossShown = across;
            fShownAcross = across;
            previewChanged = true;
        }

        const SInt32 placement = fPlacement->GetValue() - 1;
        const UInt8 spread = UInt8(std::clamp<SInt32>(fSpread->GetValue() - 1, 0, 4));
        if (placement != s.arrangement.placement || spread != s.arrangement.spread) previewChanged = true;
        s.arrangement.placement = placement;
        s.arrangement.spread = spread;
        if (scale != s.scale) previewChanged = true;
        s.scale = scale;

        // The panes show what the state holds now.
        fPanelsField->SetValue(s.panels);
        fColumnsField->SetValue(s.arrangement.dimension);
        fScaleField->SetValue(s.scale);
        // The next Pass compares the column count and scale fields with the values kept here to
        // tell typing from its own writing.
        fShownPanels = s.panels;
        fShownColumns = s.arrangement.dimension;
        fShownScale = s.scale;
        ShowHide(fColumnsCaption, s.arrangement.fillAcross);
        ShowHide(fRowsCaption, !s.arrangement.fillAcross);
        EnDisable(fPanelsGroup, !s.multi);
        EnDisable(fOrientationGroup, !s.multi);
        EnDisable(fBandsGroup, !s.multi);
        EnDisable(fLayoutGroup, !s.multi && s.panels > 1);
        EnDisable(fDefault, fSave->GetValue() != 0);

        if (previewChanged) {
            // Both drawings take the page size from the state, so it is worked out first.
            s.ComputePageSize();
            if (s.multi)
                fJob.DrawTileArrangementMulti(fPreview, s.pageSize, s.cell, s.widthRatio, s.heightRatio,
                                              s.panel.width, s.panel.height, s.footer, s.header, fList);
            else
                fJob.DrawTileArrangement(fPreview, s.pageSize, s.cell, s.arrangement, s.count, s.widthRatio,
                                         s.heightRatio, s.footer, s.header, fList);
        }
    }

    // Runs until Print or Cancel.
    bool Run()
    {
        for (;;) {
            // Print and Cancel return without a Pass, so the state is as the turn before left it;
            // other messages, unknown ones too, lead to a Pass.
            const MessageT message = DoDialog();
            switch (message) {
                case 'Prin': return true;
                case 'Cncl': return false;
                case 'EdFt': if (GenericPreferences* prefs = PrefObj(fPrefs)) prefs->EditFooter();
                    break;
                case 'Help': LaunchHelpUrl(kArrangementHelpIndex); break;
                default: break;
            }
            Pass(false);
        }
    }

    bool SaveChecked() const { return fSave->GetValue() != 0; }
    bool DefaultChecked() const { return fDefault->GetValue() != 0; }

private:
    void SetOrientation(PaneIDT id)
    {
        fAuto->SetValue(id == 'Auto' ? 1 : 0);
        fPortrait->SetValue(id == 'Port' ? 1 : 0);
        fLandscape->SetValue(id == 'Land' ? 1 : 0);
    }

    FPrint& fJob;
    GenericPreferences* fPrefs;
    PrintArrangementState& fState;
    PicList* fList;
    // Declared before the ears, which hold a reference to it, so that it is destroyed after them.
    std::vector<std::pair<PaneIDT, int>> fSteps;
    std::vector<std::unique_ptr<ArrangementStepperEar>> fEars;
    SInt32 fShownColumns = 0, fShownPanels = 0, fShownScale = 100;
    bool fShownAcross = true;
    LControl *fPlacement, *fSpread, *fAuto, *fPortrait, *fLandscape, *fAcross, *fFooter, *fHeader, *fSave,
        *fDefault, *fMulti;
    SPicture* fPreview;
    LEditField *fPanelsField, *fColumnsField, *fScaleField;
    LPane *fColumnsCaption, *fRowsCaption, *fPagesCaption, *fPicturesCaption, *fLayoutGroup, *fOrientationGroup,
        *fBandsGroup, *fPanelsGroup, *fShow;
};

class WindowPrintArrangementDialog final : public IPrintArrangementDialog {
public:
    bool Run(FPrint& job, GenericPreferences* preferences, PrintArrangementState& state, PicList* list, bool& save,
             bool& saveAsDefault) override
    {
        FPrintArrangementDialog dialog(job, preferences, state, list);
        // Load has to come first: Pass reads the panes back into the state, and unfilled panes
        // would overwrite the caller's settings.
        dialog.Load();
        dialog.Pass(true);
        const bool printed = dialog.Run();
        // The boxes are read while the dialog still exists, after Cancel as after Print. The
        // default box can stay ticked while disabled, hence the test of save.
        save = dialog.SaveChecked();
        saveAsDefault = dialog.DefaultChecked() && save;
        return printed;
    }
};

}  // namespace

void InstallPrintArrangementDialog()
{
    // Install gets the object's address, so it is static and lives on after this call; a second
    // call passes the same object.
    static WindowPrintArrangementDialog sDialog;
    PrintArrangementDialog::Install(&sDialog);
}
