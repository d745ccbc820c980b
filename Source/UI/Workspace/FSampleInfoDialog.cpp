/*
 * Runs a modal window that tabulates keyword values, samples across and keywords down. InfoDialog
 * makes the dialog on the stack, SetNode collects the samples and refills the table, and DlogLoop
 * turns each message into a call until 'Okay' arrives. Both menus lead back to SetNode by way of
 * SwitchSample, so a new sample, keyword choice or width rebuilds the whole table. fSamples keeps
 * the order of the sample menu, and copy and save read their text from the table itself, so they
 * give what is shown.
 */
#include "Source/UI/Workspace/FSampleInfoDialog.h"

#include "Platform/PowerPlant/LCommander.h"
#include "Platform/PowerPlant/LFileChooser.h"
#include "Platform/PowerPlant/LWindow.h"
#include "Platform/Toolbox/Files.h"
#include "SClass/FunctionLibraries/ColorConstants.h"
#include "SClass/FunctionLibraries/SDialogs.h"
#include "SClass/FunctionLibraries/SFileNotices.h"
#include "SClass/FunctionLibraries/SStdLib.h"
#include "SClass/MenuRelated/SPopupMenu.h"
#include "SClass/Strings/SStringArray.h"
#include "SClass/Strings/SStringTableByRow.h"
#include "SClass/Utilities/UFailedCheck.h"
#include "Source/Data/FCSAndRelated/FKeywordList.h"
#include "Source/Analysis/Groups/FGroup.h"
#include "Source/Analysis/Groups/FGroupMgr.h"
#include "Source/Data/Sample/FSample.h"
#include "Source/Data/Sample/FSampleList.h"
#include "Source/Data/Sample/USampleInfoService.h"
#include "Source/Analysis/Workspace/Nodes/IAnalysisHost.h"
#include "Source/Analysis/Workspace/Nodes/FAnalysisNode.h"
#include "Source/Analysis/Workspace/Nodes/FSampleNode.h"

#include <algorithm>

namespace {

constexpr const char* kSampleInfoSource = "Source/Documents/Workspace/FSampleInfoDialog";
constexpr ResIDT kSampleInfoTextTraits = 143;
constexpr SInt16 kSampleInfoHelpPage = 55;
constexpr SInt16 kSampleInfoCopiedSound = 132;
constexpr SInt16 kSampleInfoSaveFailed = 35;
constexpr SInt16 kSampleInfoBold = 1;
// 0xC9 is 201, more than a signed char can hold, hence the cast.
constexpr char kSampleInfoEllipsis = static_cast<char>(0xC9);   // Mac Roman

// In the order of KeyMode, whose values start at 1: the menu's item number is used directly as the
// mode. The width item follows as item 4, so another mode here would shift it and break the tests
// in KeyInfoChosen.
const char* const kSampleInfoKeyItems[] = {"Interesting", "Sample-varying values", "All"};
const char* const kSampleInfoFullWidth = "Full width";
const char* const kSampleInfoCompressed = "Compressed width";

}  // namespace

FSampleInfoDialog* FSampleInfoDialog::sInfoDialog = nullptr;

FSampleInfoDialog::FSampleInfoDialog()
    : StDialogHandler(kSampleInfoDialogLayout, LCommander::GetTopCommander())
{
    sInfoDialog = this;
    LWindow* d = GetDialog();
    LPane* printButton = d->FindPaneByID('Prin');
    if (printButton == nullptr) AssertionFailed("printButton", kSampleInfoSource, __LINE__);
    else printButton->Hide();
    fMatrix = dynamic_cast<RowTableView*>(d->FindPaneByID('FTab'));
    fSampleMenu = dynamic_cast<SPopupMenu*>(d->FindPaneByID('Samp'));
    fKeyInfo = dynamic_cast<SPopupMenu*>(d->FindPaneByID('KeyI'));
    // A missing pane leaves its pointer null and the dialog goes on without it, which is why the
    // methods below keep testing these three.
    if (fMatrix == nullptr) AssertionFailed("fMatrix", kSampleInfoSource, __LINE__);
    if (fSampleMenu == nullptr) AssertionFailed("fSampleMenu", kSampleInfoSource, __LINE__);
    if (fKeyInfo == nullptr) AssertionFailed("fKeyInfo", kSampleInfoSource, __LINE__);
    if (fMatrix != nullptr) {
        // From here on the table calls DrawRTVTable on this object; the destructor has to undo it.
        fMatrix->SetDrawer(this);
        fMatrix->SetSelectOnClick(false);
        fMatrix->SetFixedHeader(true);
    }
    if (fKeyInfo != nullptr) {
        fKeyInfo->RemoveAll();
        for (const char* item : kSampleInfoKeyItems) fKeyInfo->AppendMenu(SString(item), true);
        fKeyInfo->AppendMenu(SString(kSampleInfoFullWidth), true);
        // Agrees with the initial fKeyMode, which SetNode uses for the first table.
        fKeyInfo->PokeValue(kKeysInteresting);
    }
    d->Show();
    d->Select();
}

FSampleInfoDialog::~FSampleInfoDialog()
{
    // This object's own part is gone before its base class is torn down, so the table must stop
    // pointing at it here.
    if (fMatrix != nullptr) fMatrix->SetDrawer(nullptr);
    if (sInfoDialog == this) sInfoDialog = nullptr;
}

void FSampleInfoDialog::InfoDialog(FAnalysisNode* node)
{
    if (node == nullptr) return;
    // Modal: a second request while one runs shows its sample in the open one.
    if (sInfoDialog != nullptr) {
        sInfoDialog->SetNode(node);
        return;
    }
    FSampleInfoDialog dialog;
    dialog.SetNode(node);
    dialog.DlogLoop();
}

// Renews fSamples from the workspace, finds the sample's position in it, then refills menu and
// table. A position of -1 shows all samples; that covers a null node and also a sample that is not
// in the list.
void FSampleInfoDialog::SetNode(FAnalysisNode* node)
{
    FSample* sample = node != nullptr ? node->ParentSample() : nullptr;
    if (sample != nullptr && sample->GetWorkspace() != nullptr) {
        fWorkspace = sample->GetWorkspace();
        fSamples.Clear();
        IAnalysisHost* host = AnalysisHostOf(fWorkspace);
        FGroup* group = host->CurrentGroup();
        FSampleList* list = group != nullptr ? group->GetSampleList() : nullptr;
        if (list != nullptr) list->Convert(fSamples);
        // With a single sample the menu would offer nothing to switch to, so the group of all
        // samples takes its place.
        if (fSamples.GetCount() == 1 && host->GroupManager() != nullptr) {
            FGroup* all = host->GroupManager()->AllSamplesGroup();
            if (all != nullptr && all->GetSampleList() != nullptr) {
                fSamples.Clear();
                all->GetSampleList()->Convert(fSamples);
            }
        }
    }
    SInt32 position = -1;
    if (sample != nullptr)
        for (SInt32 i = 0; i < fSamples.GetCount(); ++i)
            if (fSamples[i] == sample) {
                position = i;
                break;
            }
    // Without a node the samples stay as they were, and so does the menu.
    const bool samplesChanged = sample != nullptr || fSampleMenu == nullptr ||
                                fSampleMenu->GetMaxValue() != fSamples.GetCount() + 1;
    // The menu has one item more than there are samples: 5 samples mean a maximum of 6. While that
    // holds, only the choice goes back to item 1.
    if (fSampleMenu != nullptr && !samplesChanged) fSampleMenu->PokeValue(1);
    if (fSampleMenu != nullptr && samplesChanged) {
        // One rebuild of the menu for all items: item by item costs a
        // rebuild each.
        SStringArray items;
        items.InsertItemAt(0, SString("All in group"));
        for (SInt32 i = 0; i < fSamples.GetCount(); ++i) {
            SString name;
            fSamples[i]->GetDescriptor(name);
            items.InsertItemAt(items.GetCount(), name);
        }
        fSampleMenu->RemoveAll();
        fSampleMenu->AppendMenu(items, true);
        // Item 1 is all samples, so index 0 is item 2 and index 3 is item 5. SwitchSample
        // subtracts the same 2.
        fSampleMenu->PokeValue(position >= 0 ? position + 2 : 1);
    }

    if (fMatrix == nullptr) return;
    TSArray<FSample*> shown;
    if (position >= 0) shown.InsertItem(0, sample);
    else shown = fSamples;
    if (fWorkspace != nullptr) {
        // Covers both the filling and the formatting and ends at the brace, so RowsChanged runs
        // with resizing allowed again.
        StRTV_BlockImageResizes block(fMatrix);
        BuildKeywordTable(AnalysisHostOf(fWorkspace)->Keywords(), shown, fKeyMode, position >= 0, *fMatrix);
        FormatTable();
    }
    fMatrix->RowsChanged();
    fMatrix->Refresh();
}

// Column 0 holds the keyword, so sample i sits in column i + 1. A row is added only once its
// keyword has passed the filters, which leaves no gaps in the table.
void FSampleInfoDialog::BuildKeywordTable(FKeywordList& keywords, TSArray<FSample*>& shown, long mode,
                                          bool oneSample, SStringTableByRow& outTable)
{
    outTable.Clear();
    // With several samples, varying also keeps to the interesting keywords. A single sample has
    // nothing to be compared with, so in that mode both flags are false and the whole keyword list
    // appears.
    const bool interestingOnly = mode == kKeysInteresting || (!oneSample && mode == kKeysVarying);
    const bool varyingOnly = !oneSample && mode == kKeysVarying;
    const SInt32 columns = shown.GetCount() + 1;
    outTable.ExpandTo(1, columns);
    SStringArray& header = *outTable[0];
    header[0]->Assign("Keyword");
    for (SInt32 i = 0; i < shown.GetCount(); ++i) shown[i]->GetDescriptor(*header[i + 1]);

    SStringArray values;
    for (SInt32 k = 0, n = keywords.GetCount(); k < n; ++k) {
        SString key;
        unsigned char numeric = 0, interesting = 0;
        if (!keywords.GetKeyword(k, key, numeric, &interesting)) continue;
        if (interestingOnly && !interesting) continue;
        values.Clear();
        bool varies = false;
        for (SInt32 i = 0; i < shown.GetCount(); ++i) {
            SString value;
            // A missing value becomes an empty string, so a keyword that only some samples have
            // counts as varying, unless the others' value is empty too.
            if (!shown[i]->GetKeywordValue(key, value, false)) value.Clear();
            // Cutting comes before the comparison, so varying is judged on the text the table
            // shows. A value of 70 characters becomes its first 64 and the ellipsis.
            if (value.Length() > kMaxShownValue) {
                value.Truncate(kMaxShownValue);
                value.Append(kSampleInfoEllipsis);
            }
            // A keyword varies when any shown value differs from the first.
            if (i > 0 && !varies &&
                SString::Compare(value.Data(), values[0]->Data(), value.Length(), values[0]->Length()) != 0)
                varies = true;
            values.InsertItemAt(values.GetCount(), value);
        }
        if (varyingOnly && !varies) continue;
        // The row count before growing is the index of the new row.
        const SInt32 row = outTable.GetNRows();
        outTable.ExpandTo(row + 1, columns);
        SStringArray& cells = *outTable[row];
        cells[0]->Assign(key);
        for (SInt32 i = 0; i < values.GetCount(); ++i) cells[i + 1]->Assign(*values[i]);
    }
}

void FSampleInfoDialog::FormatTable()
{
    if (fMatrix == nullptr) return;
    TextTraitsRecord traits{};
    SStringTableByRow::LoadTextTraits(kSampleInfoTextTraits, traits);
    fMatrix->SetTableTextTraits(traits);
    // The height follows the font: size 10 gives rows of 16.
    fMatrix->SetTableRowHeight(traits.size + 6);
    fMatrix->SetGrid(1, 1, kGray2);
    fMatrix->SetSpacing(3, 5, 10, 0);
    if (fMatrix->GetNRows() > 0) {
        TextTraitsRecord bold = traits;
        bold.style = kSampleInfoBold;
        fMatrix->SetRowTextTraits(0, bold);
    }
    // Every column first fits its text. Full width then overrides the sample columns, starting at
    // 1 so that the keyword column keeps its fitted width.
    fMatrix->SizeWidthsToText(0);
    if (fFullWidth != 0)
        for (SInt32 c = 1; c < fMatrix->GetNCols(); ++c) fMatrix->SetColWidth(c, kFullColumnWidth);
}

void FSampleInfoDialog::SwitchSample()
{
    const SInt32 item = fSampleMenu != nullptr ? fSampleMenu->GetValue() : 1;
    // Item 3 is fSamples[1]. Item 1, or an item past the end of the list, shows all samples.
    if (item > 1 && item - 2 < fSamples.GetCount()) {
        FSample* sample = fSamples[item - 2];
        SetNode(sample->GetNode());
    } else {
        SetNode(nullptr);
    }
}

void FSampleInfoDialog::KeyInfoChosen()
{
    if (fKeyInfo == nullptr) return;
    const SInt32 item = fKeyInfo->GetValue();
    if (item >= kKeysInteresting && item <= kKeysAll) {
        fKeyMode = item;
    } else if (item == 4) {
        // Item 4 is a switch and not a keyword mode. Its text takes the new state, and the menu's
        // value goes back to the mode so that it still tells which keywords are listed.
        fFullWidth = fFullWidth != 0 ? 0 : 1;
        fKeyInfo->SetMenuItemText(4, SString(fFullWidth != 0 ? kSampleInfoFullWidth : kSampleInfoCompressed));
        fKeyInfo->PokeValue(fKeyMode);
    }
    // Keeps the chosen sample and rebuilds its table, since mode and width take effect only in
    // SetNode.
    SwitchSample();
}

void FSampleInfoDialog::TableAsText(const SStringTableByRow& table, SString& outText)
{
    outText.Clear();
    for (SInt32 r = 0; r < table.GetNRows(); ++r) {
        if (r > 0) outText.Append('\r');
        // A missing cell still gets its tab, so the columns stay aligned. Nothing follows the last
        // cell or row: two rows of two cells give a, tab, b, return, c, tab, d.
        for (SInt32 c = 0; c < table.GetNCols(); ++c) {
            if (c > 0) outText.Append('\t');
            if (const SString* cell = table.GetCell(r, c)) outText.Append(*cell);
        }
    }
}

void FSampleInfoDialog::GetTableText(SString& outText) const
{
    if (fMatrix == nullptr) {
        outText.Clear();
        return;
    }
    TableAsText(*fMatrix, outText);
}

void FSampleInfoDialog::CopyTable()
{
    SString text;
    GetTableText(text);
    text.PutOnClipboard();
    PlaySound(true, kSampleInfoCopiedSound);   // silent while QY_MuteSounds is on
}

bool FSampleInfoDialog::SaveTable(FSSpec& file)
{
    SString text;
    GetTableText(text);
    // The bytes go to a temporary file that takes the name only once
    // written, so a failure leaves the old file whole.
    if (const OSErr err = WriteFile(const_cast<char*>(text.Data()), text.Length(), file, 0, 'TEXT')) {
        NotifyFileError(kSampleInfoSaveFailed, file, err);
        return false;
    }
    return true;
}

void FSampleInfoDialog::AskSaveTable()
{
    LFileDesignator designator;
    // False when the person cancels; nothing is written then.
    if (!designator.AskDesignateFile("Keywords.txt")) return;
    FSSpec file{};
    designator.GetFileSpec(file);
    SaveTable(file);
}

void FSampleInfoDialog::DlogLoop()
{
    // Only 'Okay' leaves the loop; a message without a case is dropped and the next one awaited.
    for (;;) {
        const MessageT message = DoDialog();
        switch (message) {
            case 'KeyI': KeyInfoChosen(); break;
            case 'Samp': SwitchSample(); break;
            case 'Copy': CopyTable(); break;
            case 'Help': LaunchHelpUrl(kSampleInfoHelpPage); break;
            case 'Save': AskSaveTable(); break;
            case 'Okay': return;
            default: break;
        }
    }
}

void FSampleInfoDialog::DrawRTVTable(RowTableView* inView, Rect& inFrame)
{
    if (inView == nullptr || inFrame.right <= inFrame.left || inFrame.bottom <= inFrame.top) return;
    inView->DrawSelfNatural(inFrame);
}

namespace {

class SampleInfoDialogService : public ISampleInfoService {
public:
    void InfoDialog(FSample* sample, FAnalysisNode* node) override
    {
        // The node wins when both are given. With neither, InfoDialog gets null and opens no
        // window.
        if (node == nullptr && sample != nullptr) node = sample->GetNode();
        FSampleInfoDialog::InfoDialog(node);
    }
};

}  // namespace

void InstallSampleInfoDialog()
{
    // Static, so the pointer handed over stays valid after this function returns and a second call
    // installs the same object.
    static SampleInfoDialogService sService;
    SampleInfoService::Install(&sService);
}
