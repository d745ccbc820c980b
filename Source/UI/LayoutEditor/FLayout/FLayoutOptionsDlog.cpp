/*
 * One dialog edits the iteration settings of either a layout or a table, and whichever of
 * fLayoutEditor and fTableEditor is set decides where the result goes. A SetUp overload reads the
 * present settings, then SetUpCommon finds the panes and fills them, DlogLoop runs until OK or
 * Cancel, and DoIt reads the panes and stores. The discriminator text has two meanings: the number
 * when iterating by Nth, otherwise the joined keywords. While the dialog runs those keywords live
 * as flags in fSelected, which runs parallel to fKeywords.
 */
#include "Source/UI/LayoutEditor/FLayout/FLayoutOptionsDlog.h"

#include "Platform/PowerPlant/LCommander.h"
#include "Platform/PowerPlant/LControl.h"
#include "Platform/PowerPlant/LEditField.h"
#include "Platform/PowerPlant/LWindow.h"
#include "SClass/FunctionLibraries/SDialogs.h"
#include "SClass/MenuRelated/SMenuUtility.h"
#include "SClass/MenuRelated/SPopupMenu.h"
#include "SClass/PanesAndViews/SPaneUtilities.h"
#include "SClass/Utilities/SFieldUtilities.h"
#include "SClass/Utilities/UFailedCheck.h"
#include "Source/Data/FCSAndRelated/FKeywordList.h"
#include "Source/Analysis/Groups/FGroup.h"
#include "Source/Analysis/Groups/FGroupMgr.h"
#include "Source/UI/LayoutEditor/FLayout/FLayoutEditor.h"
#include "Source/UI/Tables/FTableColumnDialogs.h"
#include "Source/UI/Tables/FTableEditor.h"
#include "Source/Analysis/Workspace/Nodes/IAnalysisHost.h"

#include <algorithm>
#include <cstring>
#include <string>

namespace {

// What older layouts iterate by when they step through every sample.
const char* const kLayoutIterateEverySample = "Sample";
const char* const kOptionsDialogSource = "FLayoutOptionsDlog";
const char* const kCurrentGroupItem = "Current Group";
// The bullet that marks a chosen discriminator keyword (Mac Roman).
constexpr short kChosenMark = 0xA5;

void OptionsSetCaption(LPane* pane, const SString& text)
{
    if (pane != nullptr)
        pane->SetDescriptor(text.PStr());
}

void OptionsAppend(SStringArray& array, const SString& text)
{
    *array[array.GetCount()] = text;
}

}  // namespace

// Doubling keeps a plus inside a keyword apart from the separator: the keywords "A+B" and "C"
// become "A++B+C". An empty array gives an empty text.
void JoinDiscriminator(const SStringArray& keywords, SString& text)
{
    text.Clear();
    for (SInt32 i = 0; i < keywords.GetCount(); ++i) {
        const SString& keyword = *keywords[i];
        if (i > 0)
            text.Append('+');
        for (SInt32 k = 0; k < keyword.Length(); ++k) {
            if (keyword.Data()[k] == '+')
                text.Append('+');
            text.Append(keyword.Data()[k]);
        }
    }
}

// Walks the text once, collecting characters in piece until a single plus or the end flushes it.
// "A++B+C" gives "A+B" and "C"; "A+" gives just "A", because the last flush finds an empty piece
// and drops it.
void SplitDiscriminator(const SString& text, SStringArray& keywords)
{
    keywords.Clear();
    SString piece;
    auto flush = [&] {
        if (!piece.IsEmpty())
            OptionsAppend(keywords, piece);
        piece.Clear();
    };
    for (SInt32 k = 0; k < text.Length(); ++k) {
        const char c = text.Data()[k];
        if (c != '+') {
            piece.Append(c);
        } else if (k + 1 < text.Length() && text.Data()[k + 1] == '+') {
            piece.Append('+');
            // Steps over the second plus of the pair, which would otherwise be read again as a
            // separator.
            ++k;
        } else {
            flush();
        }
    }
    flush();
}

FLayoutOptionsDlog::FLayoutOptionsDlog(FTableEditor* editor) : FLayoutOptionsDlog(editor, true) {}

FLayoutOptionsDlog::FLayoutOptionsDlog(FTableEditor* editor, bool run)
    : StDialogHandler(kTableOptionsLayout, LCommander::GetTopCommander())
{
    // Virtual calls made during construction reach this class's own SetUp, DlogLoop and DoIt, even
    // when a derived class overrides them. A derived dialog has to pass run as false and drive
    // these steps itself.
    SetUp(editor);
    if (run && DlogLoop())
        DoIt();
}

FLayoutOptionsDlog::FLayoutOptionsDlog(FLayoutEditor* editor, SString& groupName)
    : FLayoutOptionsDlog(editor, groupName, true)
{
}

// The address of groupName is kept and DoIt writes through it, so the caller's string must outlive
// the dialog, also when run is false.
FLayoutOptionsDlog::FLayoutOptionsDlog(FLayoutEditor* editor, SString& groupName, bool run)
    : StDialogHandler(kLayoutOptionsLayout, LCommander::GetTopCommander()), fGroupResult(&groupName)
{
    // Copied before SetUp, because SetUpCommon chooses the group pop-up's item from fGroupName.
    fGroupName = groupName;
    SetUp(editor);
    if (run && DlogLoop())
        DoIt();
}

FLayoutOptionsDlog::~FLayoutOptionsDlog()
{
    // Undoes the AttachProvider of SetUpCommon, so that the menu does not go on asking a destroyed
    // dialog for its items. The IsAttached test covers a dialog whose menu was not attached.
    if (fDiscriminator != nullptr && fDiscriminator->GetMenuUtility() != nullptr &&
        IsAttached(fDiscriminator->GetMenuUtility()))
        DetachMenu(fDiscriminator->GetMenuUtility());
}

template <class T>
T* FLayoutOptionsDlog::FindDialogPane(PaneIDT id, const char* member)
{
    return TableDialogPane<T>(GetDialog(), id, member, kOptionsDialogSource);
}

void FLayoutOptionsDlog::SetUp(FLayoutEditor* editor)
{
    fLayoutEditor = editor;
    fTableEditor = nullptr;
    fWorkspace = editor != nullptr ? editor->GetWorkspace() : nullptr;
    // Looked up without FindDialogPane and allowed to be missing; each later use tests for null.
    fBatch = GetDialog() != nullptr ? dynamic_cast<LControl*>(GetDialog()->FindPaneByID('Btch')) : nullptr;
    fIterationAttribute.Clear();
    fDiscriminatorText.Clear();
    if (editor != nullptr) {
        editor->GetIterationAttribute(fIterationAttribute);
        editor->GetDiscriminator(fDiscriminatorText);
        if (fBatch != nullptr)
            fBatch->SetValue(editor->GetBatchFlag() ? 1 : 0);
    }
    // The older form of every sample.
    if (fIterationAttribute.IsEqual(SString(kLayoutIterateEverySample))) {
        // Replaced by Nth with a step of 1, so the rest of the dialog has just two modes to
        // handle. Pressing OK with these values stores the newer form.
        fIterationAttribute.Assign(kText_IterateByNth);
        fDiscriminatorText.Assign("1");
    }
    SetUpCommon();
}

void FLayoutOptionsDlog::SetUp(FTableEditor* editor)
{
    fTableEditor = editor;
    fLayoutEditor = nullptr;
    fWorkspace = editor != nullptr ? editor->GetWorkspace() : nullptr;
    SString summary;
    // A table's group comes from the editor along with the other settings, while a layout's comes
    // from the constructor. The summary is fetched because the call returns it, and is then
    // dropped.
    if (editor != nullptr)
        editor->GetAdditionalTableInformation(fIterationAttribute, fDiscriminatorText, fGroupName, summary);
    SetUpCommon();
}

void FLayoutOptionsDlog::SetUpCommon()
{
    fIterationVariable = FindDialogPane<SPopupMenu>('Keyw', "fIterationVariable");
    fDiscriminator = FindDialogPane<SPopupMenu>('Disc', "fDiscriminator");
    fCurDisc = FindDialogPane<LPane>('CurD', "fCurDisc");
    fGroupPopup = FindDialogPane<SPopupMenu>('Grop', "fGroupPopup");
    fNumber = FindDialogPane<LEditField>('Numb', "fNumber");
    fNumberIteration = FindDialogPane<LPane>('NGrp', "fNumberIteration");
    fKeywordIteration = FindDialogPane<LPane>('KGrp', "fKeywordIteration");
    fButtonNumb = FindDialogPane<LControl>('INth', "fButtonNumb");
    fButtonKey = FindDialogPane<LControl>('IKey', "fButtonKey");

    fKeywords.Clear();
    if (fWorkspace != nullptr)
        AnalysisHostOf(fWorkspace)->Keywords().FillArray(fKeywords);
    fKeywordCount = fKeywords.GetCount();
    // Filled before stored keywords unknown to the workspace are added to fKeywords further down,
    // so those can be discriminators here but are not offered for iteration.
    if (fIterationVariable != nullptr) {
        fIterationVariable->RemoveAll();
        fIterationVariable->Append(fKeywords);
    }

    if (fIterationAttribute.IsEqual(SStringSt(kText_IterateByNth))) {
        if (fButtonNumb != nullptr)
            fButtonNumb->SetValue(1);
        if (fButtonKey != nullptr)
            fButtonKey->SetValue(0);
        // In Nth mode the discriminator text is the number itself, which is why the keyword
        // splitting below is skipped for it.
        if (fNumber != nullptr)
            fNumber->SetText(StdOfSString(fDiscriminatorText));
    } else {
        if (fIterationVariable != nullptr)
            fIterationVariable->SetStringValue(fIterationAttribute, -1);
        if (fButtonNumb != nullptr)
            fButtonNumb->SetValue(0);
        if (fButtonKey != nullptr)
            fButtonKey->SetValue(1);
    }

    if (fGroupPopup != nullptr) {
        fGroupPopup->RemoveAll();
        // The current group is item 1, so an empty group name selects 1 and DoIt takes values
        // above 1 as named groups.
        fGroupPopup->Append(SString(kCurrentGroupItem));
        if (FGroupMgr* groups = fWorkspace != nullptr ? AnalysisHostOf(fWorkspace)->GroupManager() : nullptr)
            for (SInt32 i = 0; i < groups->GetCount(); ++i)
                if (FGroup* group = groups->GetGroup(i))
                    fGroupPopup->Append(group->GetName());
        if (fGroupName.IsEmpty())
            fGroupPopup->SetValue(1);
        else
            fGroupPopup->SetStringValue(fGroupName, -1);
    }

    // One flag per keyword, at the same index. Whatever lengthens fKeywords must lengthen
    // fSelected too, since LoadMenuItems indexes both with the same k.
    fSelected.assign(static_cast<size_t>(fKeywords.GetCount()), 0);
    if (!fIterationAttribute.IsEqual(SStringSt(kText_IterateByNth))) {
        SStringArray parts;
        SplitDiscriminator(fDiscriminatorText, parts);
        for (SInt32 i = 0; i < parts.GetCount(); ++i) {
            SInt32 at = -1;
            for (SInt32 k = 0; k < fKeywords.GetCount() && at < 0; ++k)
                if (fKeywords[k]->IsEqual(*parts[i]))
                    at = k;
            if (at < 0) {
                // A stored keyword the workspace does not list is added at the end, so that OK
                // does not silently lose it. With 5 listed keywords it gets index 5 and so menu
                // item 8.
                OptionsAppend(fKeywords, *parts[i]);
                fSelected.push_back(0);
                at = fKeywords.GetCount() - 1;
            }
            fSelected[static_cast<size_t>(at)] = 1;
        }
    }

    if (GetDialog() != nullptr)
        LinkListenerToBroadcastersDeep(this, GetDialog());
    if (fDiscriminator != nullptr && fDiscriminator->GetMenuUtility() != nullptr) {
        // Comes after fSelected is complete, because LoadMenuItems reads the flags to set the
        // marks.
        AttachProvider(fDiscriminator->GetMenuUtility());
        LoadMenuItems(fDiscriminator->GetMenuUtility());
        fDiscriminator->SetValue(1);
    }
    SetDiscCaption();
    EnDisableDlog();
}

// Each half of the dialog follows its own radio button. DlogLoop calls this before each wait, so a
// click on a radio button takes effect on the next pass.
void FLayoutOptionsDlog::EnDisableDlog()
{
    const bool nth = fButtonNumb != nullptr && fButtonNumb->GetValue() != 0;
    const bool key = fButtonKey != nullptr && fButtonKey->GetValue() != 0;
    EnDisable(fNumberIteration, nth);
    EnDisable(fKeywordIteration, key);
}

void FLayoutOptionsDlog::LoadMenuItems(SMenuUtility* menu)
{
    // A request for a menu other than the discriminator's is ignored.
    if (fDiscriminator == nullptr || menu != fDiscriminator->GetMenuUtility())
        return;
    SStringArray items;
    OptionsAppend(items, SString("Choose..."));
    OptionsAppend(items, SString("Select None"));
    items.Append(fKeywords);
    menu->Set(items);
    // Menu items count from 1 and two commands come first, so keyword k is item k + 3: the first
    // keyword is item 3. ChooseDiscriminatorItem undoes the same offset.
    for (SInt32 k = 0; k < fKeywords.GetCount(); ++k)
        menu->SetItemMark(static_cast<short>(k + 3), fSelected[static_cast<size_t>(k)] ? kChosenMark : 0);
    fDiscriminator->SetMinValue(1);
    fDiscriminator->SetMaxValue(menu->GetCount());
    // Back to the "Choose..." item, which ChooseDiscriminatorItem ignores.
    fDiscriminator->SetValue(1);
}

// The order is that of the list and not that in which keywords were chosen: a stored "B+A" comes
// back as "A+B" when A is listed first.
void FLayoutOptionsDlog::SelectedDiscriminator(SString& text) const
{
    SStringArray chosen;
    for (SInt32 k = 0; k < fKeywords.GetCount() && k < static_cast<SInt32>(fSelected.size()); ++k)
        if (fSelected[static_cast<size_t>(k)])
            OptionsAppend(chosen, *fKeywords[k]);
    JoinDiscriminator(chosen, text);
}

void FLayoutOptionsDlog::SetDiscCaption()
{
    SString text;
    SelectedDiscriminator(text);
    OptionsSetCaption(fCurDisc, text);
}

void FLayoutOptionsDlog::ChooseDiscriminatorItem(SInt32 item)
{
    if (item < 2)
        return;
    if (item == 2) {
        std::fill(fSelected.begin(), fSelected.end(), 0);
    } else if (item - 3 < static_cast<SInt32>(fSelected.size())) {
        UInt8& chosen = fSelected[static_cast<size_t>(item - 3)];
        chosen = chosen ? 0 : 1;
    }
    // The menu is rebuilt to show the new marks, which also puts its value back to 1.
    if (fDiscriminator != nullptr && fDiscriminator->GetMenuUtility() != nullptr)
        LoadMenuItems(fDiscriminator->GetMenuUtility());
    SetDiscCaption();
}

bool FLayoutOptionsDlog::DlogLoop()
{
    for (;;) {
        EnDisableDlog();
        const MessageT message = DoDialog();
        switch (message) {
        case 'Okay': return true;
        case 'Cncl': return false;
        case 'Help': LaunchHelpUrl(kIterationHelpPage); break;
        case 'Disc':
            if (fDiscriminator != nullptr)
                ChooseDiscriminatorItem(fDiscriminator->GetValue());
            break;
        default: break;
        }
    }
}

// Collects the settings from the panes, leaves early when a keyword iteration is unchanged, and
// otherwise stores them in the one editor that is set.
bool FLayoutOptionsDlog::DoIt()
{
    if (fTableEditor == nullptr && fLayoutEditor == nullptr)
        return false;
    bool batchChanged = false;
    if (fLayoutEditor != nullptr && fBatch != nullptr) {
        const bool batch = fBatch->GetValue() != 0;
        // Compared before the flag is written, because afterwards the old value is gone. A changed
        // batch flag alone is enough to get past the early return below.
        batchChanged = batch != fLayoutEditor->GetBatchFlag();
        fLayoutEditor->SetBatchFlag(batch);
    }
    SString group;
    if (fGroupPopup != nullptr && fGroupPopup->GetValue() > 1)
        fGroupPopup->GetStringValue(group);
    SString attribute;
    SString discriminator;
    if (fButtonNumb != nullptr && fButtonNumb->GetValue() != 0) {
        attribute.Assign(kText_IterateByNth);
        if (fNumber != nullptr) {
            const std::string text = fNumber->GetText();
            discriminator.Assign(text.data(), static_cast<SInt32>(text.size()));
        }
    } else {
        if (fIterationVariable != nullptr)
            fIterationVariable->GetStringValue(attribute);
        SelectedDiscriminator(discriminator);
        // This comparison is made for keyword iteration alone; an Nth iteration is stored again
        // even when nothing differs. Letter case does not count as a change.
        if (!batchChanged && group.IsEqualCaseless(fGroupName) && attribute.IsEqualCaseless(fIterationAttribute) &&
            discriminator.IsEqualCaseless(fDiscriminatorText))
            return false;
    }
    if (fLayoutEditor != nullptr) {
        // The discriminator goes first, since FLayoutView::SetIterationAttribute works from the
        // discriminator it already holds when the attribute is Nth.
        fLayoutEditor->SetDiscriminator(discriminator);
        fLayoutEditor->SetIterationAttribute(attribute);
        fGroupName = group;
        if (fGroupResult != nullptr)
            *fGroupResult = group;
    } else {
        fTableEditor->SetAdditionalTableInformation(attribute, discriminator, group);
    }
    return true;
}
