/*
 * Runs two modal dialogs of the analysis tree. RunDupActionDialog is one call that loops until an
 * answer is hit, whereas the group naming dialog is an object its caller drives step by step:
 * Setup comes first, because it picks the default button that ShowHint and RunOnce then use, and
 * the getters read the panes while the object lives. Both hand the current target to the dialog
 * handler.
 */
#include "App/AppNodeDialogs.h"

#include "Platform/PowerPlant/LCommander.h"
#include "Platform/PowerPlant/LEditField.h"
#include "Platform/PowerPlant/LWindow.h"
#include "Platform/PowerPlant/StDialogHandler.h"
#include "SClass/FunctionLibraries/SDialogs.h"
#include "SClass/PanesAndViews/SPopUpPalette.h"
#include "SClass/Utilities/UFailedCheck.h"

#include <string>

namespace {

constexpr ResIDT kDupActionLayout = 1002;
constexpr SInt16 kDupActionHelpPage = 3;
constexpr ResIDT kGroupNamingLayout = 136;
constexpr PaneIDT kGroupNamingStylePopup = 110;

// A missing pane and one of the wrong class both end in AssertionFailed, with check as the
// reported text. The methods below rely on this and use the pointers untested.
template <class T>
T* NodeDialogPane(LWindow* window, PaneIDT id, const char* check)
{
    auto* pane = dynamic_cast<T*>(window->FindPaneByID(id));
    if (pane == nullptr) AssertionFailed(check, __FILE__, __LINE__);
    return pane;
}

class AppGroupNamingDialog : public IGroupNamingDialog {
public:
    AppGroupNamingDialog() : fHandler(kGroupNamingLayout, LCommander::GetTarget())
    {
        LWindow* d = fHandler.GetDialog();
        if (d == nullptr) AssertionFailed("window", __FILE__, __LINE__);
        fName = NodeDialogPane<LEditField>(d, 'GrNm', "edit");
        fOkay = NodeDialogPane<LPane>(d, 'Okay', "okButton");
        fCreate = NodeDialogPane<LPane>(d, 'Cre8', "cr8Button");
        fHint = NodeDialogPane<LPane>(d, 'Hint', "hint");
        fSwatch = NodeDialogPane<SPopUpPalette>(d, 'Colr', "colorSwatch");
        fStyle = NodeDialogPane<LPane>(d, kGroupNamingStylePopup, "stylePop");
    }
    void Setup(bool creating, const SString& name, const RGBColor& color, SInt16 style) override
    {
        LWindow* d = fHandler.GetDialog();
        fDefault = creating ? fCreate : fOkay;
        if (creating) {
            fOkay->Hide();
            fCreate->Show();
        } else {
            fCreate->Hide();
            fOkay->Show();
        }
        // The default has to move along with the visible button, or the box could be left with the
        // hidden one. A window that is not an LDialogBox skips this.
        if (auto* box = dynamic_cast<LDialogBox*>(d)) box->SetDefaultButton(creating ? PaneIDT('Cre8') : PaneIDT('Okay'));
        fName->SetText(std::string(name.Data(), size_t(name.Length())));
        fName->SelectAll();
        fSwatch->SetColor(color);
        fStyle->SetValue(style);
        LCommander::SwitchTarget(fName);
    }
    void GetName(SString& out) override
    {
        const std::string text = fName->GetText();
        out.Assign(text.data(), static_cast<SInt32>(text.size()));
    }
    RGBColor GetColor() override { return fSwatch->GetColor(); }
    SInt16 GetStyle() override { return static_cast<SInt16>(fStyle->GetValue()); }
    void ShowHint(bool shown) override
    {
        if (shown) {
            fHint->Show();
            // Disabling the button along with showing the hint makes RunOnce drop the confirmation
            // until ShowHint(false) enables it again.
            fDefault->Disable();
        } else {
            fHint->Hide();
            fDefault->Enable();
        }
    }
    // Handles a single message; 0 means nothing was decided and the caller should call again.
    MessageT RunOnce() override
    {
        const MessageT hit = fHandler.DoDialog();
        // The default button's click only counts while it is enabled.
        if (hit == kGroupNameOkay && !fDefault->IsEnabled()) return 0;
        if (hit == kGroupNameOkay || hit == kGroupNameCancel || hit == kGroupNameHelp) return hit;
        return 0;
    }

private:
    StDialogHandler fHandler;
    LEditField* fName = nullptr;
    LPane* fOkay = nullptr;
    LPane* fCreate = nullptr;
    // Points to fOkay or fCreate, as Setup chooses; null before that.
    LPane* fDefault = nullptr;
    LPane* fHint = nullptr;
    SPopUpPalette* fSwatch = nullptr;
    LPane* fStyle = nullptr;
};

}  // namespace

OSType RunDupActionDialog()
{
    StDialogHandler handler(kDupActionLayout, LCommander::GetTarget());
    if (handler.GetDialog() == nullptr) AssertionFailed("window", __FILE__, __LINE__);
    for (;;) {
        const MessageT hit = handler.DoDialog();
        switch (hit) {
            // 'Canc' is returned like the other answers, so the caller has to tell it apart.
            case 'Canc':
            case 'Repl':
            case 'Reta':
            case 'Rena': return hit;
            case 'Help': LaunchHelpUrl(kDupActionHelpPage); break;
            default: break;
        }
    }
}

std::unique_ptr<IGroupNamingDialog> OpenAppGroupNamingDialog(FWorkspace*)
{
    return std::make_unique<AppGroupNamingDialog>();
}
