/*
 * Runs the movie settings dialog over one set of settings kept in function-local statics, so a new
 * dialog starts from what was last confirmed. The constructor checks the sample, fills those
 * settings on first use and looks up the controls. DlogLoop then loads the controls, handles
 * dialog messages and, on 'MMov', writes the controls to the caller's settings and to the
 * remembered ones. The sample is held by plain pointer and must outlive the dialog.
 */
#include "Source/UI/GraphWindow/FMovieDefDialog.h"

#include "Platform/PowerPlant/LCommander.h"
#include "Platform/PowerPlant/LControl.h"
#include "Platform/PowerPlant/LEditField.h"
#include "Platform/PowerPlant/LWindow.h"
#include "SClass/FunctionLibraries/SDialogs.h"
#include "SClass/MenuRelated/SPopupMenu.h"
#include "SClass/Utilities/UFailedCheck.h"
#include "Source/UI/GraphWindow/GraphingPanes/GGraphPane.h"
#include "Source/Data/Sample/FSample.h"
#include "Source/Data/Parameters/GParameter.h"

#include <algorithm>
#include <string>

namespace {

constexpr const char* kMovieDefDialogSource = "Source/Data/GraphWindow/FMovieDefDialog";
constexpr SInt16 kMovieDefHelpPage = 34;

// A missing dialog, a missing pane and a pane of another type all give null, so the constructor
// needs just one check per control.
template <class T>
T* MovieDefDialogPane(LWindow* inDialog, PaneIDT inID)
{
    return inDialog != nullptr ? dynamic_cast<T*>(inDialog->FindPaneByID(inID)) : nullptr;
}

bool MovieDefDialogBoxOn(const LControl* inBox) { return inBox != nullptr && inBox->GetValue() == 1; }

}  // namespace

MovieSettings& FMovieDefDialog::RememberedSettings()
{
    static MovieSettings sRemembered;
    return sRemembered;
}

bool& FMovieDefDialog::RememberedSettingsInitialized()
{
    static bool sInitialized = false;
    return sInitialized;
}

bool FMovieDefDialog::CanMakeMovie(FSample* inSample)
{
    return inSample != nullptr && inSample->GetNParms() > 0 && inSample->GetParmNoLoad(0) != nullptr;
}

// A null pane becomes a null sample with no visible objects, which the check in the other
// constructor then reports.
FMovieDefDialog::FMovieDefDialog(GGraphPane* inPane)
    : FMovieDefDialog(inPane != nullptr ? inPane->GetSample() : nullptr,
                      inPane != nullptr ? inPane->VisibleItemCount() : 0)
{
}

FMovieDefDialog::FMovieDefDialog(FSample* inSample, SInt32 inVisibleObjects)
    : StDialogHandler(kMovieDefDialogLayout, LCommander::GetTopCommander()), fSample(inSample)
{
    // The movie command is disabled for such a sample; reaching here is a fault.
    if (!CanMakeMovie(fSample)) AssertionFailed("fSample", kMovieDefDialogSource, __LINE__);
    // The first parameter may not be available through GetParm; the fallback takes it without
    // loading, which is the same call CanMakeMovie tested.
    GParameter* first = fSample->GetParm(0, true);
    if (first == nullptr) first = fSample->GetParmNoLoad(0);

    MovieSettings& remembered = RememberedSettings();
    // Runs for the first dialog of the run only. Later dialogs, also for other samples, keep what
    // was confirmed before.
    if (!RememberedSettingsInitialized()) {
        remembered.frameCount = 20;
        first->GetDescriptor(remembered.parameter);
        remembered.accumulate = false;
        remembered.equalChannels = false;
        remembered.timeMovie = false;
        remembered.showGates = false;
        RememberedSettingsInitialized() = true;
    }

    LWindow* d = GetDialog();
    fMenu = MovieDefDialogPane<SPopupMenu>(d, 'PopM');
    if (fMenu == nullptr) AssertionFailed("fMenu", kMovieDefDialogSource, __LINE__);
    fSample->AttachToPopup(fMenu->GetMenuUtility(), false, 0);
    fMenu->SetValue(0);

    fTime = MovieDefDialogPane<LControl>(d, 'Time');
    if (fTime == nullptr) AssertionFailed("fTime", kMovieDefDialogSource, __LINE__);
    if (fSample->FindTimeParm(false) != nullptr) {
        fTime->Enable();
    } else {
        fTime->Disable();
        // Cleared as well as disabled, or DlogLoop would switch on a box that the person could not
        // switch off again.
        remembered.timeMovie = false;
    }

    fEqChn = MovieDefDialogPane<LControl>(d, 'EqCh');
    if (fEqChn == nullptr) AssertionFailed("fEqChn", kMovieDefDialogSource, __LINE__);
    fAccumulate = MovieDefDialogPane<LControl>(d, 'Accu');
    if (fAccumulate == nullptr) AssertionFailed("fAccumulate", kMovieDefDialogSource, __LINE__);
    fShowGates = MovieDefDialogPane<LControl>(d, 'Gate');
    if (fShowGates == nullptr) AssertionFailed("fShowGates", kMovieDefDialogSource, __LINE__);
    fNFrames = MovieDefDialogPane<LEditField>(d, 'Frms');
    if (fNFrames == nullptr) AssertionFailed("fNFrames", kMovieDefDialogSource, __LINE__);

    if (inVisibleObjects > 0) fShowGates->Enable(); else fShowGates->Disable();
}

FMovieDefDialog::~FMovieDefDialog() = default;

// Reads the time box itself, so it has to run after that box is set: once when DlogLoop has loaded
// the controls, and again on each 'Time' message.
void FMovieDefDialog::AdjustFields()
{
    if (MovieDefDialogBoxOn(fTime)) {
        fEqChn->Disable();
        fMenu->Disable();
    } else {
        fEqChn->Enable();
        fMenu->Enable();
    }
}

bool FMovieDefDialog::DlogLoop(MovieSettings& ioSettings)
{
    MovieSettings& remembered = RememberedSettings();

    // The remembered parameter is a name; a sample without it shows its second parameter.
    SString shown;
    if (GParameter* p = fSample->FindParmByName(remembered.parameter, false)) p->GetDescriptor(shown);
    else if (GParameter* second = fSample->GetNParms() > 1 ? fSample->GetParm(1, false) : nullptr)
        second->GetDescriptor(shown);
    // The items must be in the menu before one of them can be chosen by its text.
    fMenu->LoadValues();
    fMenu->SetStringValue(shown, 1);

    fNFrames->SetValue(remembered.frameCount);
    fNFrames->SelectAll();
    LCommander::SwitchTarget(fNFrames);

    fAccumulate->SetValue(remembered.accumulate ? 1 : 0);
    fEqChn->SetValue(remembered.equalChannels ? 1 : 0);
    fTime->SetValue(remembered.timeMovie ? 1 : 0);
    fShowGates->SetValue(remembered.showGates ? 1 : 0);
    AdjustFields();

    for (;;) {
        switch (DoDialog()) {
            case 'Canc':
                // Leaves before ioSettings or the remembered settings are written.
                return false;
            case 'Help':
                LaunchHelpUrl(kMovieDefHelpPage);
                break;
            case 'Time':
                AdjustFields();
                break;
            case 'MMov': {
                // Typed numbers are forced into range without a message: 1 becomes 2, 40000
                // becomes 32767, and 20 stays 20.
                ioSettings.frameCount = std::clamp<SInt32>(fNFrames->GetValue(), kMinFrames, kMaxFrames);
                ioSettings.accumulate = MovieDefDialogBoxOn(fAccumulate);
                ioSettings.equalChannels = MovieDefDialogBoxOn(fEqChn);
                fMenu->GetStringValue(ioSettings.parameter);
                ioSettings.timeMovie = MovieDefDialogBoxOn(fTime);
                ioSettings.showGates = MovieDefDialogBoxOn(fShowGates);
                // Copied before the name is translated, so the caller keeps the menu's item text
                // while only the remembered copy is changed to the plain name.
                remembered = ioSettings;
                // Remembered by name, so that another sample's parameter of
                // that name is chosen whatever its stain there.
                fSample->TranslateParameterName(remembered.parameter);
                return true;
            }
            default:
                break;
        }
    }
}
