/*
 * Shows a failed check in a modal dialog and turns the button pressed into the answer continue,
 * quit or save and quit. ReportFailedCheck saves the drawing port and pen, fills the captions,
 * then loops until a deciding button is pressed; the bug-report button only assembles a text and
 * leaves the dialog up. One static dialog object is installed as the service, so the last report
 * outlives the call that made it.
 */
#include "Source/UI/HighLevelAppObjects/AssertionDialog.h"

#include "Platform/PowerPlant/LStdControl.h"
#include "Platform/PowerPlant/LWindow.h"
#include "Platform/PowerPlant/StDialogHandler.h"
#include "Platform/QuickDraw/Quickdraw.h"
#include "SClass/Strings/SString.h"
#include "SClass/Strings/SStringFormat.h"
#include "Source/Data/HighLevelAppObjects/FErrMgr.h"

#include <cstring>

namespace {

void SetCaption(LWindow* inDialog, PaneIDT inID, const std::string& inText)
{
    auto* caption = dynamic_cast<LCaption*>(inDialog->FindPaneByID(inID));
    if (caption == nullptr) return;
    Str255 text;
    // A Str255 holds its length in byte 0 and at most 255 bytes after it, so an expression of 300
    // bytes is cut to its first 255.
    size_t n = inText.size() > 255 ? 255 : inText.size();
    text[0] = static_cast<unsigned char>(n);
    std::memcpy(text + 1, inText.data(), n);
    caption->SetDescriptor(text);
}

// The drawing state of whoever was drawing when the check failed comes
// back after the dialog.
class StNormalPortState {
public:
    StNormalPortState()
    {
        GetPort(&mPort);
        if (mPort != nullptr) {
            GetPenState(&mPen);
            PenNormal();
        }
    }
    ~StNormalPortState()
    {
        if (mPort != nullptr) {
            // The port goes first, because SetPenState acts on the current port, which the dialog
            // may have changed.
            SetPort(mPort);
            SetPenState(&mPen);
        }
    }
    StNormalPortState(const StNormalPortState&) = delete;
    StNormalPortState& operator=(const StNormalPortState&) = delete;

private:
    GrafPtr mPort = nullptr;
    PenState mPen{};
};

}  // namespace

IFailedCheckService::Choice AssertionDialog::ReportFailedCheck(const std::string& expression,
                                                               const std::string& file, int32_t line)
{
    // Declared outside the handler's block, so the dialog is gone before the port and pen come
    // back.
    StNormalPortState portState;
    MessageT message = msg_Nothing;
    {
        StDialogHandler handler(kLayoutID, LCommander::GetTarget());
        LWindow* dialog = handler.GetDialog();
        SString version = GetAppVersionString();
        SetCaption(dialog, 'Asrt', expression);
        SetCaption(dialog, 'File', file);
        SetCaption(dialog, 'Line', std::to_string(line));
        SetCaption(dialog, 'Vers', std::string(version.Data(), static_cast<size_t>(version.Length())));
        for (;;) {
            message = handler.DoDialog();
            if (message == msg_Continue || message == msg_Quit || message == msg_SaveAndQuit ||
                message == msg_SaveAndQuitToo)
                break;
            if (message == msg_BugReport) {
                const std::string& path = FErrMgr::CurrentSourcePath();
                mLastBugReport = FErrMgr::EmailBugReport(expression.c_str(),
                                                         path.empty() ? file.c_str() : path.c_str(), line);
                // Disabled after one report, while the loop keeps the dialog up for a real choice.
                if (LPane* button = dialog->FindPaneByID('Rprt')) button->Disable();
            }
        }
    }
    switch (message) {
        case msg_Quit: return kQuit;
        case msg_SaveAndQuit:
        case msg_SaveAndQuitToo: return kSaveAndQuit;
        default: return kContinue;
    }
}

AssertionDialog& InstallAssertionDialog()
{
    static AssertionDialog sDialog;
    FailedCheckService::Install(&sDialog);
    return sDialog;
}
