/*
 * Asks for a user name and password in a modal dialog and returns them as UTF-8. The panes work in
 * MacRoman, so text is converted on the way in and out. The loop refreshes the connect button
 * before each wait and ends on cancel or on a connect with both fields filled.
 */
#include "Source/UI/FTP/FURLLoginDialog.h"

#include "Platform/Framework/LException.h"
#include "Platform/PowerPlant/LEditField.h"
#include "Platform/PowerPlant/LWindow.h"
#include "Platform/PowerPlant/StDialogHandler.h"
#include "Platform/Toolbox/TextUtils.h"

#include <algorithm>
#include <cstring>

namespace {

template <class T>
T* LoginDialogPane(LWindow* dialog, PaneIDT id)
{
    // A pane of the wrong class gives null here too, so it throws just like a missing one.
    auto* pane = dynamic_cast<T*>(dialog->FindPaneByID(id));
    ThrowIfNil_(pane);
    return pane;
}

void SetLoginPaneText(LPane* pane, const std::string& macRoman)
{
    Str255 text;
    // A Str255 holds its length in byte 0 and at most 255 characters; a longer text, say 300, is
    // cut to 255.
    const size_t n = std::min<size_t>(macRoman.size(), 255);
    text[0] = static_cast<unsigned char>(n);
    std::memcpy(text + 1, macRoman.data(), n);
    pane->SetDescriptor(text);
}

}  // namespace

bool AskURLLogin(const std::string& host, bool keepAllowed, bool keepChecked, URLLoginAnswer& outAnswer)
{
    // Cleared first, so a cancelled dialog leaves an empty answer and no earlier login.
    outAnswer = URLLoginAnswer();
    LWindow* window = LWindow::CreateWindow(kURLLoginDialogLayout, nullptr);
    ThrowIfNil_(window);
    StDialogHandler handler(window, LCommander::GetTopCommander());
    LWindow* dialog = handler.GetDialog();
    auto* user = LoginDialogPane<LEditField>(dialog, 'user');
    auto* pass = LoginDialogPane<LEditField>(dialog, 'pass');
    LPane* keep = LoginDialogPane<LPane>(dialog, 'KeCh');
    LPane* connect = LoginDialogPane<LPane>(dialog, 'Conn');
    SetLoginPaneText(LoginDialogPane<LPane>(dialog, 'Host'), UTF8ToMacRoman(host));
    keep->SetValue(keepAllowed && keepChecked ? 1 : 0);
    if (keepAllowed)
        keep->Enable();
    else
        keep->Disable();
    dialog->Show();
    for (;;) {
        const bool complete = !user->GetText().empty() && !pass->GetText().empty();
        if (complete)
            connect->Enable();
        else
            connect->Disable();
        const MessageT hit = handler.DoDialog();
        if (hit == 'Canc') return false;
        // A disabled button broadcasts nothing; a prepared 'Conn' must not pass either.
        if (hit == 'Conn' && !user->GetText().empty() && !pass->GetText().empty()) {
            outAnswer.user = MacRomanToUTF8(user->GetText());
            outAnswer.password = MacRomanToUTF8(pass->GetText());
            // The box counts only where keeping is allowed, whatever value the pane reports.
            outAnswer.keep = keepAllowed && keep->GetValue() != 0;
            return true;
        }
    }
}
