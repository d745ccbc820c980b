/*
 * Asks for one grid dimension and works out the other from the number of reports. The constructor
 * fills the controls from the controller, and each pass of DlogLoop then re-reads the field,
 * refreshes the texts and OK, and waits for one message. Nothing reaches the controller during the
 * loop. The caller runs DoIt after a true result and while the dialog still exists, because DoIt
 * reads the controls again.
 */
#include "Source/UI/LayoutEditor/SLayout/FCustomLayoutDlog.h"

#include "Platform/PowerPlant/LEditField.h"
#include "Platform/PowerPlant/LStdControl.h"
#include "Platform/PowerPlant/LWindow.h"
#include "SClass/FunctionLibraries/SDialogs.h"
#include "SClass/Utilities/UFailedCheck.h"
#include "Source/UI/LayoutEditor/SLayout/SPicListController.h"

#include <algorithm>
#include <charconv>
#include <string>

namespace {

constexpr SInt16 kCustomLayoutHelpPage = 16;
const char* const kCustomLayoutSource = "FCustomLayoutDlog";

std::string CustomLayoutPlural(SInt32 n, const char* one, const char* many) { return n == 1 ? one : many; }

}  // namespace

FCustomLayoutDlog::FCustomLayoutDlog(SPicListController* controller, unsigned long reportCount)
    : StDialogHandler(kCustomLayoutDialog, LCommander::GetTopCommander()),
      fReportCount(reportCount),
      fController(controller)
{
    if (GetDialog() != nullptr) GetDialog()->SetContentColor(RGBColor{0xEEEE, 0xEEEE, 0xEEEE});
    SetUp();
}

template <class T>
T* FCustomLayoutDlog::Required(PaneIDT id, const char* member)
{
    // The cast makes a pane of the wrong class count as missing. Both cases are reported under the
    // name in member and give null, so users of the fields test them first.
    T* pane = GetDialog() != nullptr ? dynamic_cast<T*>(GetDialog()->FindPaneByID(id)) : nullptr;
    if (pane == nullptr) AssertionFailed(member, kCustomLayoutSource, __LINE__);
    return pane;
}

void FCustomLayoutDlog::SetUp()
{
    fAcross = Required<LControl>('OsAc', "oAcross");
    fDown = Required<LControl>('OsDn', "oDown");
    fCols = Required<LControl>('Cols', "oCols");
    fRows = Required<LControl>('Rows', "fRows");
    fDimension = Required<LBroadcasterEditField>('Dimn', "fDimension");
    fExplanation = Required<LCaption>('Expl', "fExplanation");
    fScalingInfo = Required<LCaption>('Scal', "fScalingInfo");
    fOkay = Required<LControl>('Okay', "btn1");
    auto* cancel = Required<LControl>('Cncl', "btn2");
    auto* help = Required<LControl>('Help', "btn3");
    // fDimension is held as a plain LEditField, so the field is fetched again as
    // LBroadcasterEditField to reach its broadcaster side.
    for (LBroadcaster* b : {static_cast<LBroadcaster*>(Required<LBroadcasterEditField>('Dimn', "fDimension")), static_cast<LBroadcaster*>(fOkay),
                            static_cast<LBroadcaster*>(cancel), static_cast<LBroadcaster*>(help)})
        if (b != nullptr) b->AddListener(this);
    // These values stand when there is no controller: one column, filled across.
    bool across = true, constant = true;
    unsigned long columns = 1;
    if (fController != nullptr) fController->GetCustomValues(across, constant, columns);
    if (fAcross != nullptr && fDown != nullptr) (across ? fAcross : fDown)->SetValue(1);
    if (fDimension != nullptr) fDimension->SetValue(SInt32(columns));
    if (fCols != nullptr && fRows != nullptr) (constant ? fCols : fRows)->SetValue(1);
}

SInt32 FCustomLayoutDlog::Dimension() const
{
    if (fDimension == nullptr) return 0;
    const std::string text = fDimension->GetText();
    SInt32 n = 0;
    const auto r = std::from_chars(text.data(), text.data() + text.size(), n);
    // The whole text must be the number. "12a" stops at the "a", " 3" and "+3" do not start as
    // from_chars requires, an empty or too large number sets an error, and "-2" is below 1, so all
    // of them give 0.
    if (r.ec != std::errc() || r.ptr != text.data() + text.size() || n < 1) return 0;
    return n;
}

void FCustomLayoutDlog::Explain(unsigned long count, SInt32 n, bool byRows, SString& explanation, SString& scaling)
{
    const unsigned long perLine = n > 0 ? static_cast<unsigned long>(n) : 1;
    // The division rounds up so that a partly filled last line counts: 10 reports with n = 4 give
    // (10 + 3) / 4 = 3 lines. That reads as 4 columns and 3 rows, or with byRows as 3 columns and
    // 4 rows.
    const SInt32 lines = n > 0 ? SInt32((count + perLine - 1) / perLine) : 0;
    const SInt32 rows = byRows ? n : lines;
    const SInt32 columns = byRows ? lines : n;
    std::string text = "The current layout has " + std::to_string(count) + " reports, and will be arranged as " +
                       std::to_string(columns) + " " + CustomLayoutPlural(columns, "column", "columns") + " and " +
                       std::to_string(rows) + " " + CustomLayoutPlural(rows, "row", "rows") + ".";
    explanation.Assign(text.c_str());
    text = std::string("If you choose \"Scale to Page\", the ") + (byRows ? "height" : "width") + " of each page will be " +
           std::to_string(n) + " " +
           (byRows ? CustomLayoutPlural(rows, "row", "rows") : CustomLayoutPlural(columns, "column", "columns")) + ".";
    scaling.Assign(text.c_str());
}

void FCustomLayoutDlog::RecomputeDimensions()
{
    const SInt32 n = Dimension();
    const bool rows = fRows != nullptr && fRows->GetValue() != 0;
    // No grid is computed for a number below 1: OK waits for a real one.
    if (fOkay != nullptr) n >= 1 ? fOkay->Enable() : fOkay->Disable();
    // OK is set before this return, so its state is renewed on each pass, while the captions are
    // rewritten only after a change. fLastDimension starts at -1, which Dimension cannot return,
    // so the first pass gets through.
    if (n == fLastDimension && rows == fLastRows) return;
    fLastDimension = n;
    fLastRows = rows;
    // With no usable number the captions keep their last text. The 0 just remembered makes the
    // next good number count as a change, even if it equals the earlier one.
    if (n < 1) return;
    SString explanation, scaling;
    Explain(fReportCount, n, rows, explanation, scaling);
    if (fExplanation != nullptr) fExplanation->SetDescriptor(explanation.PStr());
    if (fScalingInfo != nullptr) fScalingInfo->SetDescriptor(scaling.PStr());
}

void FCustomLayoutDlog::ListenToMessage(MessageT inMessage, void* ioParam)
{
    switch (inMessage) {
    case 'Okay':
        // A disabled OK is no answer (a prepared one may try it).
        if (Dimension() < 1) break;
        fConfirmed = true;
        // Cancel sets fDone alone, so the loop ends with fConfirmed still false.
        fDone = true;
        break;
    case 'Cncl': fDone = true; break;
    case 'Help': LaunchHelpUrl(kCustomLayoutHelpPage); break;
    default: StDialogHandler::ListenToMessage(inMessage, ioParam); break;
    }
}

bool FCustomLayoutDlog::DlogLoop()
{
    while (!fDone) {
        RecomputeDimensions();
        const MessageT message = DoDialog();
        if (message != msg_Nothing) ListenToMessage(message, nullptr);
    }
    return fConfirmed;
}

bool FCustomLayoutDlog::DoIt()
{
    const bool across = fAcross != nullptr && fAcross->GetValue() != 0;
    RecomputeDimensions();
    const bool rows = fRows != nullptr && fRows->GetValue() != 0;
    // The number goes over as it stands, and the flag tells whether it counts columns or rows. An
    // unreadable number is stored as 1.
    if (fController != nullptr) fController->SetCustomValues(across, !rows, (unsigned long)std::max<SInt32>(Dimension(), 1));
    return true;
}
