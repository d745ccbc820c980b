// The kinetics window's threshold dialog (563), its copies, and the window
// service through which kinetics nodes open it.
#include "Source/UI/Platforms/Kinetics/GKineticsWindow.h"

#include "Platform/Framework/UScrap.h"
#include "Platform/PowerPlant/LStdPopupMenu.h"
#include "Platform/PowerPlant/StDialogHandler.h"
#include "SClass/FunctionLibraries/SDialogs.h"
#include "SClass/FunctionLibraries/SStdLib.h"
#include "SClass/Utilities/Pic.h"
#include "SClass/Utilities/SDecimalNumberField.h"
#include "SClass/PanesAndViews/SPaneUtilities.h"
#include "SClass/Utilities/UFailedCheck.h"
#include "Source/UI/Platforms/DNACellCycle/CCWindowSupport.h"
#include "Source/UI/Platforms/Kinetics/FKineticsTable.h"
#include "Source/UI/Platforms/Kinetics/GTimeSeriesPane.h"
#include "Source/Analysis/Platforms/Kinetics/OKineticsMarker.h"
#include "Source/Data/Preferences/Preferences.h"
#include "Source/Data/Parameters/GParameter.h"

#include <memory>

namespace {

// Accepts a null pane, in which case nothing happens.
void KTEnable(LPane* pane, bool on)
{
    if (pane != nullptr) on ? pane->Enable() : pane->Disable();
}

}  // namespace

// ---- the threshold ---------------------------------------------------------------------------------

bool GKineticsWindow::DefineNewThreshold()
{
    // Runs dialog 563 in three steps: the node's stored threshold fills the controls, a loop keeps
    // them consistent until OK or Cancel, and an accepted choice goes back into the node's spec.
    // Cancel, a missing control or a missing slice returns false with the spec unchanged.
    FKineticsNode* node = GetKNode();
    if (node == nullptr) {
        AssertionFailed("node", __FILE__, __LINE__);
        return false;
    }
    // The handler owns the dialog for as long as this method runs, so the controls can still be
    // read after the loop, and each return closes the window.
    StDialogHandler handler(kKineticsThresholdDialogID, this);
    LWindow* dialog = handler.GetDialog();
    if (dialog == nullptr) return false;
    auto* absolute = FindRequiredPane<LPane>(dialog, 'AbsR', "absVal");
    auto* percentileChoice = FindRequiredPane<LPane>(dialog, 'PrcR', "usePerc");
    auto* absoluteValue = FindRequiredPane<SDecimalNumberField>(dialog, 'AbsV', "aValNum");
    auto* percentile = FindRequiredPane<SDecimalNumberField>(dialog, 'Perc', "aPercNum");
    auto* caption = FindRequiredPane<LPane>(dialog, 'ThCp', "thrCap");
    auto* markers = FindRequiredPane<LStdPopupMenu>(dialog, 'Mrks', "markers");
    auto* okButton = FindRequiredPane<LPane>(dialog, 'Okay', "okButton");
    // Checked before the first use of a control and before the dialog is shown, so a layout
    // without one of them never appears half filled.
    if (absolute == nullptr || percentileChoice == nullptr || absoluteValue == nullptr || percentile == nullptr ||
        caption == nullptr || markers == nullptr || okButton == nullptr)
        return false;

    // Defaults: channel 0 of the y parameter on its scale, the 95th percentile.
    GParameter* y = node->GetYParameter();
    const float defaultValue = y != nullptr ? float(y->ChannelToScale(0, false, true, 0)) : 0.0f;
    const ThresholdInfo stored = node->GetThresholdInfo();
    float absoluteShown = defaultValue, percentileShown = 95.0f;
    SInt16 markerItem = 1;
    bool usePercentile = false;
    if (stored.type == 0) {
        // A negative stored value is not shown; the field then keeps the channel 0 default.
        if (stored.value >= 0) absoluteShown = stored.value;
    } else if (stored.type == 1) {
        usePercentile = true;
        percentileShown = stored.value;
        SInt32 index = 0;
        // Looks the stored name up among the present slices. If that slice has been renamed or
        // deleted, the menu falls back to item 1.
        if (node->FindMarkerByName(stored.sliceName, &index) != nullptr && index > 0) markerItem = SInt16(index);
    }
    // The slices by name, taken literally.
    markers->DeleteAllMenuItems();
    const SInt32 slices = node->CountTimeSlices();
    // Items are appended in slice order, so menu item n is NthTimeRange(n). Both the preset item
    // above and the lookup after OK depend on this; an item placed before the slices would shift
    // them.
    for (SInt32 n = 1; n <= slices; ++n) {
        SString name;
        node->NthTimeRange(n)->GetName(name);
        markers->AppendMenuItem(std::string(name.Data(), size_t(name.Length())));
    }
    // The placeholder takes item 1, though there is no slice behind it. A stored percentile still
    // switches its button on below, but the slices > 0 test then keeps OK disabled until the
    // absolute choice is made.
    if (slices == 0) {
        markers->AppendMenuItem("(No time ranges defined)");
        percentileChoice->Disable();
    }
    // The menu's value range has to follow the new items before the value is set, since a control
    // limits its value to its range.
    markers->SetPopupMinMaxValues();
    markers->SetValue(markerItem);
    absoluteValue->SetValue(absoluteShown);
    percentile->SetValue(percentileShown);
    (usePercentile ? percentileChoice : absolute)->SetValue(1);
    (usePercentile ? absolute : percentileChoice)->SetValue(0);
    dialog->Show();

    // The choice is judged before every pass and again at OK, since typing
    // sends no message.
    auto adjust = [&] {
        // Everything follows from this one button: by percentile, the slice menu, caption and
        // percentile field are enabled and the absolute field is not; otherwise the reverse.
        const bool byPercentile = percentileChoice->GetValue() != 0;
        KTEnable(absoluteValue, !byPercentile);
        KTEnable(markers, byPercentile);
        KTEnable(caption, byPercentile);
        KTEnable(percentile, byPercentile);
        const float p = percentile->GetFloatValue();
        // A percentile needs a slice to be taken in and a value within 0-100.
        const bool usable = !byPercentile || (p >= 0 && p <= 100 && slices > 0);
        KTEnable(okButton, usable);
        return usable;
    };
    bool accepted = false;
    for (;;) {
        adjust();
        const MessageT message = handler.DoDialog();
        if (message == 'Help') {
            LaunchHelpUrl(kKineticsThresholdHelpPage);
        } else if (message == 'Cncl') {
            // The test runs again here, so a value typed after the last pass, say 120 as a
            // percentile, does not get through. The loop goes round instead and OK is disabled.
            break;
        } else if (message == 'Okay' && adjust()) {
            accepted = true;
            break;
        }
    }
    if (!accepted) return false;

    // A copy of the whole spec is changed and handed back, so the settings other than the
    // threshold keep their values.
    KineticsSpec spec = node->GetKineticsSpec();
    if (percentileChoice->GetValue() != 0) {
        const SInt32 item = markers->GetValue();
        OKineticsMarker* slice = item > 0 ? node->NthTimeRange(item) : nullptr;
        if (slice == nullptr) {
            AssertionFailed("iMark > 0", __FILE__, __LINE__);
            return false;
        }
        spec.thresholdInfo.type = 1;
        spec.thresholdInfo.value = percentile->GetFloatValue();
        slice->GetName(spec.thresholdInfo.sliceName);
        // The name dialog cuts slice names to the same limit, so a name entered there is stored
        // whole and can be found again when this dialog next opens.
        if (spec.thresholdInfo.sliceName.Length() > kKineticsSliceNameMax)
            spec.thresholdInfo.sliceName.Truncate(kKineticsSliceNameMax);
    } else {
        // The slice name is left as it was; with type 0 the dialog does not look at it.
        spec.thresholdInfo.type = 0;
        spec.thresholdInfo.value = absoluteValue->GetFloatValue();
    }
    node->SetKineticsSpec(spec);
    return true;
}

// ---- copies ---------------------------------------------------------------------------------------

void GKineticsWindow::CopyTable()
{
    // A window without a table has nothing to copy and returns quietly, while a missing node or
    // sample is reported as a failed check.
    if (fTable == nullptr) return;
    FKineticsNode* node = GetKNode();
    if (node == nullptr) {
        AssertionFailed("node", __FILE__, __LINE__);
        return;
    }
    FSample* sample = fObjPane != nullptr ? fObjPane->GetSample() : nullptr;
    if (sample == nullptr) {
        AssertionFailed("sample", __FILE__, __LINE__);
        return;
    }
    CCCopyTableText(*fTable, *node, *sample, GetWorkspace(), kKineticsCopySound);
}

void GKineticsWindow::CopyText()
{
    FKineticsNode* node = GetKNode();
    GTimeSeries* series = node != nullptr ? node->GetTimeSeries() : nullptr;
    // Returning here, ahead of ClearData, keeps the present clipboard when there is no series. For
    // the same reason the text is exported before the clipboard is cleared.
    if (series == nullptr) return;
    SString text;
    series->Export(text);
    UScrap::ClearData();
    text.PutOnClipboard('TEXT', true);
}

SInt16 GKineticsWindow::CopyPictureKind(bool alternate)
{
    const bool withGates = CCWorkspaceFlag(GetWorkspace(), GW_IncludeGatesWhenCopy);
    // The comparison works as an exclusive or. With the preference on, a plain copy gives -2 and
    // an alternate one -1; with it off, the two change places. Alternate and the Option key
    // together still invert once.
    return withGates != (alternate || OptionKeyIsDown()) ? -2 : -1;
}

void GKineticsWindow::DoCopy(bool alternate)
{
    std::unique_ptr<Pic> picture(fObjPane != nullptr ? fObjPane->GetPicture(CopyPictureKind(alternate)) : nullptr);
    if (picture != nullptr) picture->PutScrap(true);
    // The picture is freed before the base class does its own copy, which runs even when there was
    // no picture.
    picture.reset();
    GParentGraphWindow::DoCopy(alternate);
}

void GKineticsWindow::CopyToVavArer(bool alternate)
{
    std::unique_ptr<Pic> picture(fObjPane != nullptr ? fObjPane->GetPicture(CopyPictureKind(alternate)) : nullptr);
    // The notebook call borrows the picture; it stays owned here and is freed on the next line,
    // before the base class runs.
    CCAddToNotebook(GetWorkspace(), picture.get(), SString(GetTitleUTF8().c_str()));
    picture.reset();
    GParentGraphWindow::CopyToVavArer(alternate);
}

// ---- the window service -----------------------------------------------------------------------------

namespace {

// Holds no state, so one object can serve every kinetics node.
class KineticsWindows : public IKineticsWindowService {
public:
    LWindow* CreateKineticsWindow(FSample* sample, FWorkspace* workspace, FKineticsNode* node,
                                  bool offscreen) override
    {
        try {
            // An exception during creation ends here and becomes a null window, so callers have to
            // test the result.
            return GKineticsWindow::CreateGKineticsWindow(sample, workspace, node, offscreen);
        } catch (...) {
            return nullptr;
        }
    }
    // A null window, or one of another class, gives a null view.
    IKineticsView* ViewOf(LWindow* window) override { return dynamic_cast<GKineticsWindow*>(window); }
};

}  // namespace

void InstallKineticsWindowService()
{
    // Static, so the address handed to Install stays valid until the program ends, and a second
    // call installs the same object again.
    static KineticsWindows sService;
    KineticsWindowService::Install(&sService);
}
