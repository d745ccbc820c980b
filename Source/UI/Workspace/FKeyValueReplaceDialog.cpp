/*
 * Runs a modal dialog that tests one keyword in the samples of the current group and writes a
 * replacement value, either from the dialog's own fields or from a command file. The constructor
 * does the whole job: it finds the panes, fills the keyword menu and stays in Run until the dialog
 * closes. Both routes load fCommands first, and ExecuteCommands then applies it to one sample
 * after another and re-sorts the workspace. AdjustFields runs before each wait for a message, so
 * the enabled state follows the menus and the search text.
 */
#include "Source/UI/Workspace/FKeyValueReplaceDialog.h"

#include "Platform/PowerPlant/LControl.h"
#include "Platform/PowerPlant/LWindow.h"
#include "Platform/Toolbox/MacMemory.h"
#include "SClass/FunctionLibraries/SDialogs.h"
#include "SClass/FunctionLibraries/SStdLib.h"
#include "SClass/MenuRelated/SMenuUtility.h"
#include "SClass/MenuRelated/SPopupMenu.h"
#include "SClass/Utilities/SAnimationCursor.h"
#include "SClass/Utilities/UFailedCheck.h"
#include "Source/Data/FCSAndRelated/FKeywordList.h"
#include "Source/Analysis/Groups/FGroup.h"
#include "Source/Data/Sample/FSampleList.h"
#include "Source/Data/Sample/FSampleMgr.h"
#include "Source/Data/Tasks/TaskApplicationService.h"
#include "Source/Documents/Workspace/FWorkspace.h"

#include <algorithm>
#include <cstdlib>
#include <string>
#include <vector>

namespace {

constexpr const char* kKeyValueReplaceSource = "Source/Documents/Workspace/FKeyValueReplaceDialog";
constexpr SInt16 kKeywordCommandErrorNotice = 99;
constexpr SInt16 kEditingKeywordValuesTitle = 103;
constexpr SInt16 kKeyValueReplaceHelpPage = 73;
constexpr SInt32 kReplaceUsageCounter = 34;
constexpr SInt32 kCommandFileUsageCounter = 35;
// One-based position of the blank test in the 'SOpe' menu. AdjustFields compares the menu value
// with it, so reordering that menu means changing this number too.
constexpr SInt32 kBlankTestItem = 5;

std::string KvPaneText(LPane* pane)
{
    if (pane == nullptr) return {};
    Str255 text;
    pane->GetDescriptor(text);
    // A Str255 keeps its length in byte 0 and has no terminator, so the text starts at byte 1 and
    // the length is passed explicitly.
    return std::string(reinterpret_cast<const char*>(text + 1), text[0]);
}

void KvSetPaneText(LPane* pane, const std::string& text)
{
    if (pane == nullptr) return;
    SString s;
    s.Assign(text.data(), static_cast<SInt32>(text.size()));
    pane->SetDescriptor(s.PStr());
}

std::string KvItemText(SPopupMenu* menu)
{
    SString text;
    if (menu != nullptr) menu->GetMenuItemText(static_cast<short>(menu->GetValue()), text);
    return StdOfSString(text);
}

// True when strtod consumes the text up to optional trailing blanks: "12.5 " passes, "12a" stops
// at the "a" and fails, and empty text fails.
bool KvIsNumber(const SString& text)
{
    const std::string s = StdOfSString(text);
    if (s.empty()) return false;
    char* end = nullptr;
    std::strtod(s.c_str(), &end);
    while (end != nullptr && (*end == ' ' || *end == '\t')) ++end;
    return end != nullptr && *end == '\0';
}

double KvNumber(const SString& text) { return std::strtod(StdOfSString(text).c_str(), nullptr); }

// Gives null both for a missing pane and for one of another class. The line reported is the same
// for every pane, so only the text in what tells which lookup failed.
template <typename T>
T* KvFindPane(LWindow* window, PaneIDT id, const char* what)
{
    T* pane = window != nullptr ? dynamic_cast<T*>(window->FindPaneByID(id)) : nullptr;
    if (pane == nullptr) AssertionFailed(what, kKeyValueReplaceSource, __LINE__);
    return pane;
}

}  // namespace

// The dialog has already run and closed by the time the constructor returns; the local object is
// then destroyed at once.
void RunKeyValueReplaceDialog(FWorkspace* workspace)
{
    if (workspace == nullptr) return;
    FKeyValueReplaceDialog dialog(workspace);
}

FKeyValueReplaceDialog::FKeyValueReplaceDialog(FWorkspace* workspace)
    : StDialogHandler(kKeyValueReplaceDialogID, workspace), fWorkspace(workspace), fWindow(GetDialog())
{
    if (fWindow == nullptr) AssertionFailed("fWindow", kKeyValueReplaceSource, __LINE__);
    fKeywords = KvFindPane<SPopupMenu>(fWindow, 'KeyW', "fKeywords");
    fSearchOperator = KvFindPane<SPopupMenu>(fWindow, 'SOpe', "fSearchOperator");
    fReplaceOperator = KvFindPane<SPopupMenu>(fWindow, 'ROpe', "fReplaceOperator");
    fAutoEnter = KvFindPane<SPopupMenu>(fWindow, 'Auto', "fAutoEnter");
    fSearchField = KvFindPane<LPane>(fWindow, 'Srch', "fSearchField");
    fReplaceField = KvFindPane<LPane>(fWindow, 'Edit', "fReplaceField");
    fReplace = KvFindPane<LControl>(fWindow, 'Repl', "fReplace");
    fKeepOpen = KvFindPane<LControl>(fWindow, 'Keep', "keepOpen");
    // Without these panes the dialog never reaches Run, so the methods below use them unchecked.
    // fKeepOpen is left out because Run copes with a null one.
    if (fKeywords == nullptr || fSearchOperator == nullptr || fReplaceOperator == nullptr || fAutoEnter == nullptr ||
        fSearchField == nullptr || fReplaceField == nullptr || fReplace == nullptr)
        return;
    FillKeywordMenu();
    fAutoEnter->SetValue(1);
    // Menu requests arrive while this constructor is still in Run. They reach this class's
    // LoadMenuItems, but an override in a derived class would not be called yet.
    fAutoEnter->SetValuesProvider(this);
    if (auto* target = dynamic_cast<LCommander*>(fSearchField)) SwitchTarget(target);
    Run();
}

FKeyValueReplaceDialog::~FKeyValueReplaceDialog()
{
    if (fWindow != nullptr) fWindow->Hide();
}

// Item 1 is the "Choose..." prompt, which KeywordChosen rejects, so it has to stay first.
// Favourites and their closing separator are added only when there are some, which avoids two
// separators in a row.
void FKeyValueReplaceDialog::FillKeywordMenu()
{
    SStringArray leading;
    leading.InsertItemAt(leading.GetCount(), SString("Choose..."));
    leading.InsertItemAt(leading.GetCount(), SString("*AnyKeyword*"));
    leading.InsertItemAt(leading.GetCount(), SString("-"));
    const SStringArray& favourites = FGroup::GetGlobalAttributeFavorites();
    if (favourites.GetCount() > 0) {
        for (SInt32 i = 0; i < favourites.GetCount(); ++i) leading.InsertItemAt(leading.GetCount(), *favourites[i]);
        leading.InsertItemAt(leading.GetCount(), SString("-"));
    }
    fWorkspace->GetKeywordList().FillPopup(fKeywords, leading);
    fKeywords->SetValue(1);
}

void FKeyValueReplaceDialog::Run()
{
    for (;;) {
        AdjustFields();
        const MessageT message = DoDialog();
        bool ran = false;
        switch (message) {
            case 'Auto':
                // Item 1 is the prompt, so values start at item 2. Going back to 1 after the copy
                // makes the menu show its prompt again.
                if (fAutoEnter->GetValue() >= 2) {
                    KvSetPaneText(fSearchField, KvItemText(fAutoEnter));
                    fAutoEnter->SetValue(1);
                }
                break;
            case 'Canc':
            case 'Cncl':
                return;
            case 'Help':
                LaunchHelpUrl(kKeyValueReplaceHelpPage);
                break;
            case 'Load':
                if (ReadCommandsFromFile()) {
                    ExecuteCommands();
                    TaskApplicationService::Get().AddUsage(kCommandFileUsageCounter, 1);
                }
                ran = true;
                break;
            case 'Repl':
                // This break leaves only the switch: ran stays false and the dialog waits for the
                // next message.
                if (!KeywordChosen()) break;
                BuildCommands();
                ExecuteCommands();
                TaskApplicationService::Get().AddUsage(kReplaceUsageCounter, 1);
                ran = true;
                break;
            default:
                break;
        }
        if (ran && (fKeepOpen == nullptr || fKeepOpen->GetValue() == 0)) return;
    }
}

bool FKeyValueReplaceDialog::KeywordChosen() const
{
    // "Choose..." is no keyword: a blank test on it would give every sample
    // a keyword of that name.
    return fKeywords->GetValue() >= 2;
}

void FKeyValueReplaceDialog::AdjustFields()
{
    // A blank test needs no search text, so the field is emptied and locked and a chosen keyword
    // is enough to enable the button. Other operators need both a keyword and some text.
    if (fSearchOperator->GetValue() == kBlankTestItem) {
        KvSetPaneText(fSearchField, "");
        fSearchField->Disable();
        fAutoEnter->Disable();
        if (KeywordChosen())
            fReplace->Enable();
        else
            fReplace->Disable();
    } else {
        fSearchField->Enable();
        fAutoEnter->Enable();
        if (KvPaneText(fSearchField).empty() || !KeywordChosen())
            fReplace->Disable();
        else
            fReplace->Enable();
    }
}

void FKeyValueReplaceDialog::BuildCommands()
{
    const std::string keyword = KvItemText(fKeywords);
    FGroup::AddToGlobalAttributeFavorites(SString(keyword.c_str()));
    fCommands.SetSearch(keyword, KvItemText(fSearchOperator), KvPaneText(fSearchField), KvItemText(fReplaceOperator),
                        KvPaneText(fReplaceField));
}

bool FKeyValueReplaceDialog::ReadCommandsFromFile()
{
    Handle h = ReadHandleFromTextFile(nullptr);
    if (h == nullptr) return false;
    // The text is copied by size, since a handle's block has no terminator, and the copy must be
    // made before the handle is disposed of.
    const std::string text(*h, static_cast<size_t>(GetHandleSize(h)));
    DisposeHandle(h);
    fCommands.ReadText(text);
    std::string failure;
    // The check comes before any command is executed, so a file that fails it changes no sample;
    // the user gets the failure text instead.
    if (fCommands.Check(failure)) return true;
    Notify(kKeywordCommandErrorNotice, failure.c_str());
    return false;
}

void FKeyValueReplaceDialog::ExecuteCommands()
{
    FGroup* group = fWorkspace->GetCurrentGroup();
    TSArray<FSample*> samples;
    if (group != nullptr && group->GetSampleList() != nullptr) group->GetSampleList()->Convert(samples);
    // Collected once before the first sample is edited, so every sample is processed with the same
    // list of keywords.
    std::vector<SString> interesting;
    FKeywordList& keywords = fWorkspace->GetKeywordList();
    for (SInt32 i = 0; i < keywords.GetCount(); ++i) {
        SString name;
        unsigned char numeric = 0, isInteresting = 0;
        if (keywords.GetKeyword(i, name, numeric, &isInteresting) && isInteresting) interesting.push_back(name);
    }
    {
        SAnimationCursor progress(0, 0, 0, kEditingKeywordValuesTitle);
        const SInt32 count = samples.GetCount();
        for (SInt32 i = 0; i < count; ++i) {
            fCommands.Execute(samples[i], interesting);
            progress.DoTick(static_cast<float>(i + 1) / static_cast<float>(count));
        }
    }
    fWorkspace->SortSamples(false, nullptr);
}

bool FKeyValueReplaceDialog::MatchSearchOperator(const SString& value, const SString& searchOperator,
                                                 const SString& searchText)
{
    return FKeywordCommands::MatchSearchOperator(StdOfSString(value), StdOfSString(searchOperator),
                                                 StdOfSString(searchText));
}

void FKeyValueReplaceDialog::DoKeywordReplace(FSample* sample, const SString& keyword, SInt32 row)
{
    const auto& rows = fCommands.Rows();
    // Rows count from 0. The negative test comes before the cast, and an index out of range leaves
    // the sample untouched.
    if (row < 0 || row >= static_cast<SInt32>(rows.size())) return;
    FKeywordCommands::DoKeywordReplace(sample, keyword, rows[static_cast<size_t>(row)]);
}

// Rebuilds the value menu from the keyword selected at that moment, looking through all samples of
// the workspace and not just the current group.
void FKeyValueReplaceDialog::LoadMenuItems(SMenuUtility* menu)
{
    if (menu == nullptr || menu->GetPaneID() != 'Auto') return;
    menu->RemoveAllItemsAfter(0);
    menu->AppendMenu(SString("Choose..."), true);
    const SString keyword(KvItemText(fKeywords).c_str());
    std::vector<SString> values;
    FSampleMgr* samples = fWorkspace->GetSampleMgr();
    for (SInt32 s = 1; samples != nullptr && s <= samples->SampleCount(); ++s) {
        FSample* sample = samples->GetSample(s);
        SString value;
        unsigned char numeric = 0;
        if (sample == nullptr || !FGroup::GetAttributeValue(sample, keyword, value, numeric)) continue;
        // Values differing only in case count as one, and the spelling met first is kept: "cd4"
        // after "CD4" adds nothing.
        const bool seen = std::any_of(values.begin(), values.end(),
                                      [&value](const SString& v) { return v.IsEqualCaseless(value); });
        if (!seen) values.push_back(value);
    }
    // Numeric order applies only if every value is a number: 2, 10 sorts that way, but adding "x"
    // makes the whole list sort as text, giving 10, 2, x. Deciding once keeps the comparison
    // consistent for the sort.
    const bool numbers = !values.empty() && std::all_of(values.begin(), values.end(), KvIsNumber);
    std::stable_sort(values.begin(), values.end(), [numbers](const SString& a, const SString& b) {
        if (numbers) return KvNumber(a) < KvNumber(b);
        return StdOfSString(a) < StdOfSString(b);
    });
    for (const SString& v : values) menu->AppendMenu(v, true);
}
