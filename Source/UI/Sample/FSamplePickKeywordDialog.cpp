/*
 * Lets the person choose keyword names from the header of one sample at a time. The constructor
 * fills the sample menu and the list, DlogLoop handles the messages and refills the list when the
 * menu changes, and RecordValues turns the selected rows into names at the end. The output and
 * sample arrays belong to the caller and are held by pointer, so both must outlive the dialog. The
 * answer travels back through them.
 */
#include "Source/UI/Sample/FSamplePickKeywordDialog.h"

#include "Platform/PowerPlant/LCommander.h"
#include "Platform/PowerPlant/LScrollBar.h"
#include "Platform/PowerPlant/LWindow.h"
#include "SClass/FunctionLibraries/SDialogs.h"
#include "SClass/MenuRelated/SPopupMenu.h"
#include "SClass/PanesAndViews/RowTableView.h"
#include "SClass/Utilities/UFailedCheck.h"
#include "Source/Data/FCSAndRelated/FCSKeywords.h"
#include "Source/Data/FCSAndRelated/FFCSHeader.h"
#include "Source/Data/FCSAndRelated/FKeywordList.h"
#include "Source/Data/Sample/FSample.h"

#include <cstring>

namespace {

constexpr const char* kPickKeywordSource = "Source/Data/Sample/FSamplePickKeywordDialog";
constexpr SInt16 kPickKeywordHelpPage = 54;

}  // namespace

FSamplePickKeywordDialog::FSamplePickKeywordDialog(TSArray<FSample*>& samples, SStringArray& output,
                                                   const SString& prompt, bool single)
    : StDialogHandler(kPickKeywordDialogLayout, LCommander::GetTopCommander()), fOutput(&output), fSamples(&samples)
{
    fOutput->Clear();
    LWindow* d = GetDialog();
    fListBox = dynamic_cast<RowTableView*>(d->FindPaneByID('Keys'));
    fSampleMenu = dynamic_cast<SPopupMenu*>(d->FindPaneByID('Samp'));
    LPane* instructions = d->FindPaneByID('Inst');
    if (fListBox == nullptr) AssertionFailed("fListBox", kPickKeywordSource, __LINE__);
    if (fSampleMenu == nullptr) AssertionFailed("fSampleMenu", kPickKeywordSource, __LINE__);
    if (instructions == nullptr) AssertionFailed("instr", kPickKeywordSource, __LINE__);
    // Past this line both panes exist and samples[0] is valid. Otherwise the list stays empty, and
    // no row can be selected.
    if (fListBox == nullptr || fSampleMenu == nullptr || samples.GetCount() == 0) return;
    fListBox->AllowMultipleSelect(!single);
    fListBox->SetTableTextTraits(129);
    fListBox->SetTableRowHeight(16);
    fListBox->SetGrid(1, 1, RGBColor{0x8000, 0x8000, 0x8000});
    fListBox->SetSpacing(2, 2, 5, 0);
    if (instructions != nullptr) {
        Str255 text;
        // A Str255 holds a length byte and at most 255 characters, so a prompt of 300 bytes is cut
        // to its first 255.
        const SInt32 n = std::min<SInt32>(prompt.Length(), 255);
        text[0] = static_cast<UInt8>(n);
        std::memcpy(text + 1, prompt.Data(), static_cast<size_t>(n));
        instructions->SetDescriptor(text);
    }
    // Items follow the order of the samples and count from 1: item 3 is samples[2]. DlogLoop and
    // RecordValues rely on this to get back from item to sample.
    fSampleMenu->RemoveAll();
    for (SInt32 i = 0; i < samples.GetCount(); ++i) {
        SString name;
        samples[i]->GetDescriptor(name);
        fSampleMenu->AppendMenu(name, true);
    }
    fSampleMenu->SetValue(1);
    FillKeywordValues(samples[0]);
}

void FSamplePickKeywordDialog::FillKeywordValues(FSample* sample)
{
    if (fListBox == nullptr) return;
    fListBox->Clear();
    FFCSHeader* header = sample != nullptr ? sample->GetFCSHeader() : nullptr;
    if (header != nullptr) {
        for (SInt32 i = 1; i <= static_cast<SInt32>(header->GetCount()); ++i) {
            SString key, value;
            header->GetKeywordValueByIndex(i, key, value);
            if (!KeywordInterestingToUsers(key, true)) continue;
            // Addressing the row at index GetNRows() appends it; column 0 takes the name and
            // column 1 the value.
            SStringArray& row = *(*fListBox)[fListBox->GetNRows()];
            row.ExpandTo(2);
            *row[0] = key;
            *row[1] = value;
        }
    }
    // The keyword-list order: an exchange sort over every pair.
    const SInt32 rows = fListBox->GetNRows();
    // Whole rows are exchanged, so each value stays beside its key. With three rows the pairs
    // compared are 0-1, 0-2 and 1-2.
    for (SInt32 i = 0; i < rows; ++i)
        for (SInt32 j = i + 1; j < rows; ++j) {
            SString a = *(*fListBox)[i]->operator[](0);
            SString b = *(*fListBox)[j]->operator[](0);
            if (FKeywordList::KeywordSwap(a, b)) {
                SStringArray rowI = *(*fListBox)[i];
                *(*fListBox)[i] = *(*fListBox)[j];
                *(*fListBox)[j] = rowI;
            }
        }
    fListBox->SizeWidthsToText(0);
    // The scroller follows the rows.
    fListBox->DimensionsChanged();
    if (auto* scroller = dynamic_cast<LScroller*>(fListBox->GetSuperView())) scroller->AdjustScrollBars();
    fListBox->RowsChanged();
}

void FSamplePickKeywordDialog::RecordValues()
{
    if (fListBox != nullptr) {
        // Rows are taken from the last to the first, so with rows 1 and 4 selected the output gets
        // row 4's name, then row 1's.
        for (SInt32 row = fListBox->GetNRows() - 1; row >= 0; --row) {
            if (!fListBox->GetRowSelected(row)) continue;
            const SString* key = fListBox->GetCell(row, 0);
            if (key != nullptr && key->Length() > 0) fOutput->InsertItemAt(fOutput->GetCount(), *key);
        }
    }
    // Callers take the keyword values from element 0.
    if (fSampleMenu != nullptr && fSamples->GetCount() > 0) {
        // Element 0 is overwritten, not exchanged: samples A, B, C with C shown become C, B, C.
        const SInt32 chosen = fSampleMenu->GetValue() - 1;
        if (chosen >= 0 && chosen < fSamples->GetCount()) (*fSamples)[0] = (*fSamples)[chosen];
    }
}

void FSamplePickKeywordDialog::DlogLoop()
{
    LWindow* d = GetDialog();
    for (;;) {
        // Selection may have changed with the last message, so the button is set again before each
        // wait.
        if (LPane* okay = d->FindPaneByID('Okay')) {
            SInt32 any = -1;
            const bool selected = fListBox != nullptr && fListBox->GetNextSelected(-1, any) && any >= 0;
            if (selected) okay->Enable(); else okay->Disable();
        }
        const MessageT message = DoDialog();
        switch (message) {
            case 'Cncl':
                fOutput->Clear();
                return;
            case 'Okay':
            case 'DoIt':
                RecordValues();
                return;
            case 'Help':
                LaunchHelpUrl(kPickKeywordHelpPage);
                break;
            case 'Samp':
                if (fSampleMenu != nullptr) {
                    // RecordValues reads just the rows now in the list, so names selected under
                    // the previous sample are not collected.
                    const SInt32 chosen = fSampleMenu->GetValue() - 1;
                    if (chosen >= 0 && chosen < fSamples->GetCount()) FillKeywordValues((*fSamples)[chosen]);
                }
                break;
            default:
                break;
        }
    }
}
