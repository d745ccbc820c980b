// The group dialog: one group made or edited, or one group per selected
// staining panel.
#include "Source/UI/Workspace/FCreateGroupDlog.h"

#include "Platform/Framework/UEventPump.h"
#include "Platform/PowerPlant/LEditField.h"
#include "Platform/PowerPlant/LStdControl.h"
#include "Platform/PowerPlant/LTextEditView.h"
#include "Platform/PowerPlant/LWindow.h"
#include "SClass/FunctionLibraries/SDialogs.h"
#include "SClass/FunctionLibraries/SStdLib.h"
#include "SClass/ListsAndIterators/SListData.h"
#include "SClass/MenuRelated/SMenuUtility.h"
#include "SClass/MenuRelated/SPopupMenu.h"
#include "SClass/PanesAndViews/SListBox.h"
#include "SClass/PanesAndViews/SPopUpPalette.h"
#include "SClass/Strings/SStringArray.h"
#include "SClass/Utilities/SFieldUtilities.h"
#include "SClass/Utilities/UFailedCheck.h"
#include "Source/Data/FCSAndRelated/FKeywordList.h"
#include "Source/Analysis/Groups/FGroup.h"
#include "Source/Analysis/Groups/FGroupFormula.h"
#include "Source/Analysis/Groups/FGroupMgr.h"
#include "Source/Data/Parser/Parser.h"
#include "Source/Data/Preferences/QyntelAppPreferences.h"
#include "Source/Data/Sample/FSampleMgr.h"
#include "Source/Documents/Workspace/FWorkspace.h"
#include "Source/Analysis/Workspace/Nodes/FGroupNode.h"

#include <algorithm>
#include <cstring>
#include <string>

namespace {

constexpr PaneIDT kCreateGroupStylePopup = 110;
constexpr SInt16 kCreateGroupNewStyle = 3;   // italic
const RGBColor kCreateGroupNewColor = {0, 0, 50000};
const char* const kCreateGroupNameTaken = "Group name is not unique!";
const char* const kCreateGroupNameEmpty = "Enter a group name";
const char* const kCreateGroupNoReference = "(No specified group)";
constexpr SInt32 kCreateGroupMaxName = 255;

// Packs the first three characters of the stem and one digit into a four-character pane ID: stem
// "Atr" with row 2 gives 'Atr2'. The row must stay within 0 to 9, because it is added to '0' as a
// single character. DlogLoop and ProcessDisclosureTriangle get the number back from the low byte
// of such an ID.
PaneIDT CreateGroupRowID(const char* stem, SInt32 row)
{
    return (PaneIDT(UInt8(stem[0])) << 24) | (PaneIDT(UInt8(stem[1])) << 16) | (PaneIDT(UInt8(stem[2])) << 8) |
           PaneIDT('0' + row);
}

// A null field reads as empty text, so callers need no test of their own.
SString CreateGroupFieldText(const LEditField* field)
{
    if (field == nullptr) return SString();
    const std::string text = field->GetText();
    return SString(text.data(), static_cast<SInt32>(text.size()));
}

void CreateGroupShow(LPane* pane, bool shown)
{
    if (pane == nullptr) return;
    if (shown) pane->Show();
    else pane->Hide();
}

void CreateGroupEnable(LPane* pane, bool enabled)
{
    if (pane == nullptr) return;
    if (enabled) pane->Enable();
    else pane->Disable();
}

// The first byte is the length and the characters follow it, so the text starts at p + 1 and needs
// no terminator.
SString CreateGroupPString(const unsigned char* p) { return SString(reinterpret_cast<const char*>(p + 1), p[0]); }

// Writes a length byte and the characters, cutting text that does not fit: a capacity of 64 leaves
// room for 63 characters. Bytes after the text keep their old content. The capacity must be at
// least 1, since capacity - 1 is unsigned and would wrap at zero.
void CreateGroupSetPString(unsigned char* p, size_t capacity, const SString& text)
{
    const size_t n = std::min<size_t>(static_cast<size_t>(text.Length()), capacity - 1);
    p[0] = static_cast<unsigned char>(n);
    if (n > 0) std::memcpy(p + 1, text.Data(), n);
}

}  // namespace

// These three outlive a dialog, so the next one opens as the last one was left. The row count is
// written when a dialog ends with criteria rows showing, the keep-open flag when a dialog for a
// new group ends, and the last flag once the user agrees in ConvertToFormula.
SInt32 FCreateGroupDlog::sNCriteria = 1;
bool FCreateGroupDlog::kKeepOpen = false;
bool FCreateGroupDlog::kWildCardNotified = false;

void FCreateGroupDlog::ResetRememberedState()
{
    sNCriteria = 1;
    kKeepOpen = false;
    kWildCardNotified = false;
}

// Finds a pane by ID and checks its type in one step, so a missing pane and one of the wrong class
// end in the same failed check. The constructor resolves its member panes through here, which is
// why the other methods use those pointers without testing them. fWindow must be set first.
template <class T>
T* FCreateGroupDlog::Pane(PaneIDT id, const char* check)
{
    auto* pane = dynamic_cast<T*>(fWindow->FindPaneByID(id));
    if (pane == nullptr) AssertionFailed(check, __FILE__, __LINE__);
    return pane;
}

// ---- construction ---------------------------------------------------------------------

FCreateGroupDlog::FCreateGroupDlog(FWorkspace* workspace, FGroup* group)
    : StDialogHandler(kCreateGroupDialog, LCommander::GetTopCommander()), fWorkspace(workspace), fGroup(group)
{
    fWindow = GetDialog();
    if (fWindow == nullptr) AssertionFailed("fWindow", __FILE__, __LINE__);
    // This flag limits the whole dialog to colour and style: it switches off the rule fields,
    // skips the name check in AdjustFields, takes the short path in DoIt and keeps the disclosure
    // state from being stored.
    fAllSamples = fGroup != nullptr && fGroup->GetID() == kAllSamplesGroupID;
    // Checked before anything is attached or allocated: the check throws.
    if (fGroup != nullptr && fGroup->GetAttributes()->nCriteria > kNCriteria)
        AssertionFailed("attr->nCriteria <= kNCriteria", __FILE__, __LINE__);

    fNamefld = Pane<LEditField>('GrNm', "fNamefld");
    fSwatch = Pane<SPopUpPalette>('Colr', "fSwatch");
    fStylePop = Pane<LPane>(kCreateGroupStylePopup, "fStylePop");
    fHint = Pane<LPane>('Hint', "fHint");
    fChangeWarning = Pane<LPane>('ChgW', "fChangeWarning");
    fCreateButton = Pane<LPane>('NewF', "create");
    fEditButton = Pane<LPane>('EdtF', "edit");
    fKeepWindow = Pane<LPane>('Keep', "fKeepWindow");
    fListBox = Pane<SListBox>('Reag', "listbox");
    fCreateMultipleButton = Pane<LPane>('Cr8a', "fCreateMultipleButton");
    for (SInt32 i = 0; i < kNCriteria; ++i) {
        fAttribute[i] = Pane<SPopupMenu>(CreateGroupRowID("Atr", i + 1), "fAttribute[i]");
        fComparator[i] = Pane<LPane>(CreateGroupRowID("Cmp", i + 1), "fComparator[i]");
        // The first row has nothing before it to connect to, so fBoolean[0] gets no pane. Code
        // that walks the connectors has to test i > 0.
        if (i > 0) fBoolean[i] = Pane<LPane>(CreateGroupRowID("And", i + 1), "fBoolean[i]");
        fFirstValue[i] = Pane<LEditField>(CreateGroupRowID("VL1", i + 1), "fFirstValue[i]");
        fAutoEnter[i] = Pane<SPopupMenu>(CreateGroupRowID("AVl", i + 1), "fAutoEnter[i]");
    }
    fMoreButton = Pane<LPane>('More', "fMoreButton");
    fFewerButton = Pane<LPane>('Fewr', "fFewerButton");
    fShowAllKeys = Pane<LPane>('AllK', "fShowAllKeys");
    fEditView = Pane<LTextEditView>('Edit', "fEditView");
    fFxnMenu = Pane<SPopupMenu>('FxnP', "fxnMenu");
    fKeyMenu = Pane<SPopupMenu>('KeyV', "keyMenu");
    fAlgHelp = Pane<LPane>('AHlp', "fAlgHelp");
    fGroupMenu = Pane<SPopupMenu>('Grp1', "fGroupMenu");
    fAlsoGroup = Pane<LPane>('GAls', "fAlsoGroup");
    fOnlyGroup = Pane<LPane>('GOnl', "fOnlyGroup");
    fLiveGroup = Pane<LPane>('Live', "fLiveGroup");
    fGateSynch = Pane<LPane>('GLiv', "fGateSynch");
    for (SInt32 k = 0; k < kSections; ++k) {
        fTriangle[k] = Pane<LPane>(CreateGroupRowID("Tri", k + 1), "Tri");
        fBox[k] = Pane<LPane>(CreateGroupRowID("Box", k + 1), "Box");
    }
    fBorder = Pane<LPane>('Brdr', "Brdr");
    fChangeWarning->Hide();

    // 2. The buttons of creating or of editing.
    const bool editing = fGroup != nullptr;
    CreateGroupShow(fCreateButton, !editing);
    CreateGroupShow(fKeepWindow, !editing);
    CreateGroupShow(fEditButton, editing);
    // AdjustFields enables or disables whichever button this points to, so the same validation
    // serves both creating and editing. It starts disabled until the fields have been checked.
    fDefaultButton = editing ? fEditButton : fCreateButton;
    if (auto* box = dynamic_cast<LDialogBox*>(fWindow)) box->SetDefaultButton(editing ? 'EdtF' : 'NewF');
    fDefaultButton->Disable();

    // 3. The staining panels, none selected.
    fListBox->InitListBox(this);
    // The dialog owns this list data and the list box merely points to it; the destructor detaches
    // it before deleting it.
    fListData = new SListData;
    fListBox->SetDataList(fListData);
    if (fWorkspace != nullptr) fWorkspace->PutReagentsIntoList(fListBox);
    fListData->SelectNone();
    fListBox->AdjustImageSize();

    // 4. The rows: keyword menus filled now and when they open, value menus
    // when they open.
    fShowAllKeys->SetValue(0);
    for (SInt32 i = 0; i < kNCriteria; ++i) {
        FillAttributeMenu(fAttribute[i]);
        // Item 1 of the keyword and value menus is a prompt, not a choice. A value above 1
        // therefore means something was picked, and the rest of the class tests for that.
        fAttribute[i]->SetValue(1);
        // From here on opening the menu calls LoadMenuItems, which finds out from the menu utility
        // which popup it has to fill.
        fAttribute[i]->SetValuesProvider(this);
        fAutoEnter[i]->RemoveAll();
        fAutoEnter[i]->AppendMenu(SString("Choose..."), true);
        fAutoEnter[i]->SetMaxValue(fAutoEnter[i]->CountMenuItems());
        fAutoEnter[i]->SetValue(1);
        fAutoEnter[i]->SetValuesProvider(this);
    }

    // 5. The reference groups, without this group and All Samples.
    fGroupMenu->RemoveAll();
    // Item 1 stands for no reference group, so a menu value above 1 means a group is named.
    fGroupMenu->AppendMenu(SString(kCreateGroupNoReference), true);
    if (fWorkspace != nullptr && fWorkspace->GetGroupMgr() != nullptr) {
        SStringArray names;
        fWorkspace->GetGroupMgr()->GetGroupList(names, true);
        names.SetCaseSensitive(false);
        names.SortComponents(true);
        for (SInt32 i = 0; i < names.GetCount(); ++i)
            if (fGroup == nullptr || !names[i]->IsEqual(fGroup->GetName())) fGroupMenu->AppendMenu(*names[i], true);
    }
    fGroupMenu->SetMaxValue(fGroupMenu->CountMenuItems());
    fGroupMenu->SetValue(1);

    // 6. What the formula may insert.
    Parser::FillMenuWithFunctions(fFxnMenu, true, true, false);
    fFxnMenu->SetMaxValue(fFxnMenu->CountMenuItems());
    fFxnMenu->SetValue(1);
    fKeyMenu->RemoveAll();
    fKeyMenu->AppendMenu(SString("Choose..."), true);
    if (fWorkspace != nullptr) {
        SStringArray keywords;
        fWorkspace->GetKeywordList().FillArray(keywords);
        for (SInt32 i = 0; i < keywords.GetCount(); ++i) fKeyMenu->AppendMenu(*keywords[i], true);
    }
    fKeyMenu->SetMaxValue(fKeyMenu->CountMenuItems());
    fKeyMenu->SetValue(1);

    // Starts from the remembered number of rows. An edited group overrides it below: its own
    // number of criteria, -1 for a formula, or 1 when it has neither.
    SInt32 rows = sNCriteria;
    SString name;
    if (editing) {
        // 7. The edited group as it is.
        fSwatch->SetColor(fGroup->GetColor());
        name = fGroup->GetName();
        fStylePop->SetValue(fGroup->GetStyle());
        const GroupAttributes* rules = fGroup->GetAttributes();
        fLiveGroup->SetValue(rules->live != 0);
        fGateSynch->SetValue(rules->synchronized != 0);
        // No pane shows this value. It is carried along so that MakeAttributeListFromFields writes
        // it back unchanged, and editing a group neither loses it nor shows the change warning
        // because of it.
        fStainMismatch = rules->stainMismatch;
        // Panels are matched by their text, since the rules store panel texts and not list
        // positions.
        for (SInt32 r = 0; r < fListData->CountVisibleElements(); ++r) {
            SString text;
            if (!fListBox->RowText(r, text)) continue;
            for (SInt32 p = 0; p < rules->matchPanels.GetCount(); ++p)
                if (text.IsEqual(*rules->matchPanels[p])) fListData->SetSelected(r);
        }
        // Takes the smaller of the stored count and the array's real length, so a record in which
        // the two disagree is not read past its end.
        const SInt32 n = std::min<SInt32>(rules->nCriteria, rules->criteria.GetCount());
        for (SInt32 i = 0; i < n && i < kNCriteria; ++i) {
            const ValCriteria& c = rules->criteria[i];
            if (i > 0) fBoolean[i]->SetValue(c.connector);
            fComparator[i]->SetValue(c.comparator);
            fFirstValue[i]->SetText(std::string(reinterpret_cast<const char*>(c.value + 1), c.value[0]));
            const SString keyword = CreateGroupPString(c.keyword);
            // The keyword may be one the menu does not offer at the moment. It is appended and the
            // maximum raised before SetStringValue, so that the row shows the stored keyword and
            // not the prompt.
            if (fAttribute[i]->Find(keyword) <= 0) {
                fAttribute[i]->AppendMenu(keyword, true);
                fAttribute[i]->SetMaxValue(fAttribute[i]->CountMenuItems());
            }
            fAttribute[i]->SetStringValue(keyword);
        }
        if (rules->refGroupOnly != 0) fOnlyGroup->SetValue(1);
        else fAlsoGroup->SetValue(1);
        const SInt32 item = rules->refGroupName.IsEmpty() ? 0 : fGroupMenu->Find(rules->refGroupName);
        // Both a failed search and the prompt itself end on item 1, so a reference group that is
        // no longer listed shows as no specified group.
        fGroupMenu->SetValue(item > 1 ? item : 1);
        // Stored rows take precedence over a stored formula; the formula is shown when the group
        // has no rows.
        if (n > 0) {
            rows = n;
        } else if (!rules->criteriaFormula.IsEmpty()) {
            rows = -1;
            fEditView->SetText(std::string(rules->criteriaFormula.Data(), size_t(rules->criteriaFormula.Length())));
        } else {
            rows = 1;
        }
    } else {
        // 8. A new group.
        fSwatch->SetColor(kCreateGroupNewColor);
        fStylePop->SetValue(kCreateGroupNewStyle);
        fLiveGroup->SetValue(1);
        fGateSynch->SetValue(0);
        fAlsoGroup->SetValue(1);
    }
    // Must come before RestoreDisclosureState. That call needs fShownRows to tell whether the
    // formula is showing, and it closes the criteria section by the box height that this call
    // sets. In the other order this call would also show the box of a closed section again.
    ShowHideCriteriaFields(rows);

    // 9. The name, selected; the sections as they were left.
    fNamefld->SetText(std::string(name.Data(), size_t(name.Length())));
    fNamefld->SelectAll();
    RestoreDisclosureState();

    // 10. All Samples: its colour and style only.
    CreateGroupShow(fWindow->FindPaneByID('AllH'), fAllSamples);
    if (fAllSamples) {
        fNamefld->Disable();
        fLiveGroup->Disable();
        // Its rules are never applied, so their boxes cannot promise otherwise.
        fGateSynch->Disable();
        // Both the criteria box and the formula box are disabled, because which of them is showing
        // depends on the rows set above.
        for (PaneIDT id : {PaneIDT('Box1'), PaneIDT('Box2'), PaneIDT('BoxF'), PaneIDT('Box3')})
            CreateGroupEnable(fWindow->FindPaneByID(id), false);
        for (LPane* triangle : fTriangle) triangle->Disable();
    }

    // 11.
    AdjustFields();
    // Typing goes to the name, which was selected above, so the first key replaces it.
    LCommander::SwitchTarget(fNamefld);
}

FCreateGroupDlog::~FCreateGroupDlog()
{
    // The menus forget this provider before the dialog and its panes go.
    for (SInt32 i = 0; i < kNCriteria; ++i) {
        if (fAttribute[i] != nullptr && IsAttached(fAttribute[i]->GetMenuUtility()))
            fAttribute[i]->SetValuesProvider(nullptr);
        if (fAutoEnter[i] != nullptr && IsAttached(fAutoEnter[i]->GetMenuUtility()))
            fAutoEnter[i]->SetValuesProvider(nullptr);
    }
    // The list box is destroyed later, with the dialog in the base class, so it must let go of the
    // data before the data is deleted.
    if (fListBox != nullptr) fListBox->SetDataList(nullptr);
    delete fListData;
}

// ---- the loop -------------------------------------------------------------------------

bool FCreateGroupDlog::DlogLoop()
{
    for (;;) {
        AdjustFields();
        const MessageT message = DoDialog();
        switch (message) {
            case 'NewF':
                // The fields as they are when the button was hit.
                AdjustFields();
                // An edit may have made the fields invalid since the button was last enabled. In
                // that case the hit is dropped and the dialog stays open.
                if (!fDefaultButton->IsEnabled()) break;
                DoIt();
                // With the box on, the dialog stays for another group. DoIt has emptied the name
                // by then, so the next AdjustFields disables the button until a new name is typed.
                if (fKeepWindow->GetValue() == 0) {
                    Finish();
                    return true;
                }
                break;
            case 'EdtF':
                AdjustFields();
                if (!fDefaultButton->IsEnabled()) break;
                DoIt();
                Finish();
                return true;
            case 'Cr8a':
                if (fListData->AnySelected()) {
                    CreateMultiple();
                    Finish();
                    return true;
                }
                break;
            case 901:
            case 4:
            case 'Canc':
                Finish();
                return true;
            case 'More':
                // A count of -1 means the formula is showing, so the first test keeps this message
                // from bringing the rows back.
                if (fShownRows > 0 && fShownRows < kNCriteria) ShowHideCriteriaFields(fShownRows + 1);
                break;
            case 'Fewr':
                if (fShownRows > 1) {
                    // The last row is emptied before it is hidden. MakeAttributeListFromFields
                    // reads all kNCriteria rows whether they show or not, so a keyword left in a
                    // hidden row would still become a rule.
                    ClearCriterion(fShownRows);
                    ShowHideCriteriaFields(fShownRows - 1);
                }
                break;
            case 'AVl1':
            case 'AVl2':
            case 'AVl3':
            // The last character of the message is the row number: 'AVl3' gives '3' - '0', which
            // is 3.
            case 'AVl4': ChooseAutoEnterValue(SInt32(message & 0xFF) - '0'); break;
            case 'Form': ConvertToFormula(); break;
            case 'KeyV': InsertKeyword(); break;
            case 'FxnP': InsertFunction(); break;
            case 'Tri1':
            case 'Tri3': ProcessDisclosureTriangle(message); break;
            case 'Tri2':
                // Without criteria rows the section cannot be folded, so the triangle is put back
                // to the recorded state and no panes move.
                if (fShownRows > 0) ProcessDisclosureTriangle(message);
                else fTriangle[1]->SetValue(fSectionOpen[1] ? 1 : 0);
                break;
            case 'Help': LaunchHelpUrl(kCreateGroupHelpPage); break;
            case 'FHlp': LaunchHelpUrl(kCreateGroupFunctionsHelpPage); break;
            default: break;
        }
    }
}

// Runs on each exit from the loop, cancelling too, so the layout of the dialog is remembered even
// when no group was changed.
void FCreateGroupDlog::Finish()
{
    LCommander::SetUpdateCommandStatus(true);
    RememberDisclosureState();
}

void FCreateGroupDlog::ListenToMessage(MessageT inMessage, void* ioParam)
{
    // A click below the last panel deselects them all.
    if (inMessage == msg_ListSelectionChanged && ioParam != nullptr && *static_cast<SInt32*>(ioParam) == -1) {
        fListData->SelectNone();
        fListBox->Refresh();
    }
    StDialogHandler::ListenToMessage(inMessage, ioParam);
}

// Command-C copies the text of the first selected panel, even when several are selected. The key
// counts as handled even if no panel is selected, so the base class does not see it.
Boolean FCreateGroupDlog::HandleKeyPress(const EventRecord& inKeyEvent)
{
    const char c = static_cast<char>(inKeyEvent.message & 0xFF);
    if ((inKeyEvent.modifiers & cmdKey) != 0 && (c == 'c' || c == 'C')) {
        const SInt32 row = fListData->FirstSelectedRow();
        SString text;
        if (row >= 0 && fListBox->RowText(row, text)) text.PutOnClipboard();
        return true;
    }
    return StDialogHandler::HandleKeyPress(inKeyEvent);
}

// ---- before every event ---------------------------------------------------------------

bool FCreateGroupDlog::NameAcceptable(SString* hint) const
{
    const SString name = CreateGroupFieldText(fNamefld);
    if (name.IsEmpty()) {
        if (hint != nullptr) hint->Assign(kCreateGroupNameEmpty);
        return false;
    }
    FGroupMgr* groups = fWorkspace != nullptr ? fWorkspace->GetGroupMgr() : nullptr;
    if (groups != nullptr && !groups->IsNameUnique(name, fGroup)) {
        if (hint != nullptr) hint->Assign(kCreateGroupNameTaken);
        return false;
    }
    return true;
}

SString FCreateGroupDlog::FormulaText() const
{
    const std::string text = fEditView->GetText();
    return SString(text.data(), static_cast<SInt32>(text.size()));
}

// Derives the state of buttons, hints and warnings from the fields, without depending on which
// field changed. DlogLoop calls it before each wait and again when a create or edit button is hit,
// so it runs often and must tolerate half-entered input.
void FCreateGroupDlog::AdjustFields()
{
    bool anyKeyword = false;
    for (SInt32 i = 0; i < kNCriteria; ++i) {
        const bool chosen = fAttribute[i]->GetValue() > 1;
        // The value menu lists what the samples hold for the row's keyword, so it is of no use
        // until a keyword is chosen.
        CreateGroupEnable(fAutoEnter[i], chosen);
        anyKeyword = anyKeyword || chosen;
    }
    SString hint;
    // All Samples keeps its name: only colour and style change.
    const bool nameOkay = fAllSamples || NameAcceptable(&hint);
    if (nameOkay) {
        fHint->Hide();
    } else {
        fHint->SetDescriptor(hint.PStr());
        fHint->Show();
    }
    const bool panels = fListData->AnySelected();
    CreateGroupEnable(fCreateMultipleButton, panels);

    const SString formula = FormulaText();
    SString message;
    // The formula is evaluated just for its error text. An empty message means it is acceptable,
    // and an empty formula is not checked at all, so it never blocks the button.
    if (!formula.IsEmpty()) FGroup::ComputeCriterionFormula(formula, nullptr, &message);
    // The pane is written when the message differs from the last one shown, which spares it an
    // update on each pass through the loop.
    if (!message.IsEqual(fLastFormulaMessage)) {
        fAlgHelp->SetDescriptor(message.PStr());
        fLastFormulaMessage = message;
    }
    CreateGroupEnable(fDefaultButton, nameOkay && message.IsEmpty());
    // A group without any rule has nothing to be live about. The condition matches anyRule in
    // MakeAttributeListFromFields, and the two must change together, or the box could be offered
    // and then ignored. All Samples is left out because this would enable the box the constructor
    // disabled.
    if (!fAllSamples)
        CreateGroupEnable(fLiveGroup, !formula.IsEmpty() || panels || anyKeyword || fGroupMenu->GetValue() > 1);

    // Warns once per dialog, when all three colour components are at or below the limit and the
    // style popup is on item 1. One brighter component or another style is enough to avoid it.
    if (!fBlackWarned) {
        const RGBColor c = fSwatch->GetColor();
        if (c.red <= kGroupBlackComponentLimit && c.green <= kGroupBlackComponentLimit &&
            c.blue <= kGroupBlackComponentLimit && fStylePop->GetValue() == 1) {
            Notify(kPlainBlackGroupNotice, "");
            fBlackWarned = true;
        }
    }

    // Builds the rules the fields now describe and compares them with the stored ones, so the
    // warning disappears again when the user undoes a change.
    if (fGroup != nullptr && !fAllSamples) {
        GroupAttributes shown;
        FGroup::InitAttributes(shown);
        MakeAttributeListFromFields(shown, true);
        CreateGroupShow(fChangeWarning, FGroup::CompareAttributes(shown, *fGroup->GetAttributes()) != 0);
    }
}

// ---- the rules of the fields ----------------------------------------------------------

void FCreateGroupDlog::MakeAttributeListFromFields(GroupAttributes& attributes, bool withPanels)
{
    if (withPanels) {
        attributes.matchPanels.Clear();
        for (SInt32 r = fListData->FirstSelectedRow(); r >= 0; r = fListData->NextSelectedRow(r)) {
            SString text;
            if (fListBox->RowText(r, text)) attributes.matchPanels.InsertItemAt(attributes.matchPanels.GetCount(), text);
        }
    }
    attributes.criteria.Clear();
    attributes.nCriteria = 0;
    const SString formula = FormulaText();
    // The chosen rows are counted first because the formula and the rows exclude each other, and
    // the count helps decide which of them is stored.
    SInt32 keyed = 0;
    for (SInt32 i = 0; i < kNCriteria; ++i)
        if (fAttribute[i]->GetValue() > 1) ++keyed;
    // Formula text wins over any chosen rows, and nCriteria then stays 0. With no rows chosen the
    // formula is stored even when empty, which means no criterion at all.
    if (keyed == 0 || !formula.IsEmpty()) {
        attributes.criteriaFormula = formula;
    } else {
        attributes.criteriaFormula.Clear();
        for (SInt32 i = 0; i < kNCriteria; ++i) {
            // Rows without a keyword are skipped and the rest close up: with rows 1 and 3 chosen,
            // nCriteria becomes 2 and the third row is stored second.
            if (fAttribute[i]->GetValue() <= 1) continue;
            ValCriteria c{};
            // The first row has no connector pane to read, so a fixed value is stored for it.
            c.connector = i == 0 ? UInt8(kConnectorAnd) : static_cast<UInt8>(fBoolean[i]->GetValue());
            c.comparator = static_cast<UInt8>(fComparator[i]->GetValue());
            CreateGroupSetPString(c.value, sizeof c.value, CreateGroupFieldText(fFirstValue[i]));
            SString keyword;
            fAttribute[i]->GetStringValue(keyword);
            // The keyword is held to 64 bytes with its length byte, so at most 63 characters are
            // kept even if the field is larger.
            CreateGroupSetPString(c.keyword, std::min<size_t>(sizeof c.keyword, 64), keyword);
            attributes.criteria.InsertItem(attributes.criteria.GetCount(), c);
            ++attributes.nCriteria;
            FGroup::AddToGlobalAttributeFavorites(CreateGroupPString(c.keyword));
        }
    }
    const bool reference = fGroupMenu->GetValue() > 1;
    // A formula gathers samples as keyword rows do, so it may be live too.
    const bool anyRule = fListData->AnySelected() || attributes.nCriteria > 0 ||
                         !attributes.criteriaFormula.IsEmpty() || reference;
    // The live box counts only when there is a rule to gather samples by; without one the group is
    // stored as not live whatever the box shows.
    attributes.live = anyRule && fLiveGroup->GetValue() != 0 ? 1 : 0;
    attributes.synchronized = fGateSynch->GetValue() != 0 ? 1 : 0;
    attributes.stainMismatch = fStainMismatch;
    if (reference) {
        fGroupMenu->GetStringValue(attributes.refGroupName);
        attributes.refGroupOnly = fOnlyGroup->GetValue() != 0 ? 1 : 0;
    } else {
        // Both reference fields are reset together, so choosing no group leaves no trace of an
        // earlier one for CompareAttributes to find.
        attributes.refGroupName.Clear();
        attributes.refGroupOnly = 0;
    }
}

// ---- making groups --------------------------------------------------------------------

void FCreateGroupDlog::AddAttributes(FGroup* group, GroupAttributes& rules)
{
    group->SetColor(fSwatch->GetColor());
    group->SetStyle(static_cast<SInt16>(fStylePop->GetValue()));
    group->CopyAttributes(&rules);
}

// Applies the fields to the edited group or makes a new one. It does not check the name itself:
// DlogLoop calls it only after AdjustFields has left the default button enabled.
void FCreateGroupDlog::DoIt()
{
    if (fWorkspace == nullptr) return;
    fWorkspace->SetModified(true);
    if (fAllSamples) {
        // Its rules are not the dialog's to change: colour and style only.
        fGroup->SetColor(fSwatch->GetColor());
        fGroup->SetStyle(static_cast<SInt16>(fStylePop->GetValue()));
        fWorkspace->SetGroup(fGroup->GetID(), true);
        PlaySound(true, kGroupMadeSound);
        return;
    }
    GroupAttributes rules;
    FGroup::InitAttributes(rules);
    MakeAttributeListFromFields(rules, true);
    SString name = CreateGroupFieldText(fNamefld);
    if (fGroup != nullptr) {
        // The rename goes through the group's node, and is skipped when the name is unchanged.
        if (!name.IsEqual(fGroup->GetName())) {
            if (FGroupNode* node = fGroup->GetNode()) node->SetName(name);
        }
        AddAttributes(fGroup, rules);
        // Must follow AddAttributes, so that the samples are judged by the new rules and not by
        // the old ones.
        fGroup->RemoveNonMatchingSamples();
        fWorkspace->SetGroup(fGroup->GetID(), true);
    } else {
        FGroup* group = fWorkspace->CreateNewGroup(name);
        // If no group could be made, the typed name is kept and no sound is played.
        if (group == nullptr) return;
        AddAttributes(group, rules);
        fWorkspace->SetGroup(group->GetID(), true);
        fWorkspace->Refresh();
        // Clearing the name keeps the button from making a second group of the same name while the
        // dialog stays open.
        fNamefld->SetText(std::string());
    }
    PlaySound(true, kGroupMadeSound);
}

// Makes one group for each selected panel, named after the panel; the name field is not used. The
// other rules are built once and shared by all the groups.
void FCreateGroupDlog::CreateMultiple()
{
    if (fWorkspace == nullptr || !fListData->AnySelected()) return;
    fWorkspace->SetModified(true);
    GroupAttributes rules;
    FGroup::InitAttributes(rules);
    MakeAttributeListFromFields(rules, false);
    // A panel row selected makes the group live as the box says.
    rules.live = fLiveGroup->GetValue() != 0 ? 1 : 0;
    for (SInt32 r = fListData->FirstSelectedRow(); r >= 0; r = fListData->NextSelectedRow(r)) {
        SString panel;
        if (!fListBox->RowText(r, panel)) continue;
        // The panel of the previous pass is removed first, so each group matches exactly one
        // panel.
        rules.matchPanels.Clear();
        rules.matchPanels.InsertItemAt(rules.matchPanels.GetCount(), panel);
        std::string name(panel.Data(), size_t(panel.Length()));
        // Only the group's name is shortened and freed of tabs. The rule keeps the panel text as
        // listed, so a panel of 300 characters gets a name of 255 and still matches by its full
        // text.
        if (name.size() > size_t(kCreateGroupMaxName)) name.resize(size_t(kCreateGroupMaxName));
        std::replace(name.begin(), name.end(), '\t', ' ');
        SString groupName(name.data(), static_cast<SInt32>(name.size()));
        FGroup* group = fWorkspace->CreateNewGroup(groupName);
        // A group that could not be made does not stop the remaining panels.
        if (group == nullptr) continue;
        AddAttributes(group, rules);
    }
    fWorkspace->Refresh();
    PlaySound(true, kGroupMadeSound);
    PlaySound(true, kGroupMadeSound);
}

// ---- rows and formula -----------------------------------------------------------------

void FCreateGroupDlog::ClearCriterion(long row)
{
    if (row < 1 || row > kNCriteria) return;
    const SInt32 i = static_cast<SInt32>(row) - 1;
    fAttribute[i]->SetValue(1);
    fComparator[i]->SetValue(1);
    if (i > 0) fBoolean[i]->SetValue(1);
    fFirstValue[i]->SetText(std::string());
}

// Moves each pane whose top is at or below y by dv, then changes the border and the window by the
// same amount. With y 200 and dv 24, a pane at 200 goes to 224, one at 199 stays, and the window
// grows by 24; a negative dv closes the gap. The excepted pane is the one the caller resizes,
// shows or hides itself.
void FCreateGroupDlog::ShiftPanesBelow(SInt32 y, SInt32 dv, const LPane* except)
{
    if (dv == 0) return;
    // Copy: moving does not reorder, but stay safe against it.
    const std::vector<LPane*> panes = fWindow->GetSubPanes();
    for (LPane* pane : panes) {
        // The border encloses the moved panes, so it is stretched below and not moved.
        if (pane == except || pane == fBorder) continue;
        SPoint32 at{};
        pane->GetFrameLocation(at);
        if (at.v >= y) pane->MoveBy(0, dv, true);
    }
    fBorder->ResizeFrameBy(0, static_cast<SInt16>(dv), true);
    Rect bounds{};
    fWindow->GetGlobalBounds(bounds);
    bounds.bottom = static_cast<SInt16>(bounds.bottom + dv);
    fWindow->DoSetBounds(bounds);
}

// Shows n criteria rows, or the formula when n is negative, and fits the dialog to them. The
// formula takes the room of all kNCriteria rows, so going from the full set of rows to the formula
// moves nothing. fShownRows records the result, with -1 for the formula.
void FCreateGroupDlog::ShowHideCriteriaFields(long n)
{
    const SInt32 rows = n < 0 ? kNCriteria : static_cast<SInt32>(std::min<long>(n, kNCriteria));
    // The two buttons are set before the early return, so they are right even when the number of
    // rows does not change.
    CreateGroupEnable(fMoreButton, rows <= 3);
    CreateGroupEnable(fFewerButton, rows > 1);
    if (n == fShownRows) return;
    const bool formula = n < 0;
    LPane* criteriaBox = fBox[1];
    LPane* formulaBox = fWindow->FindPaneByID('BoxF');
    CreateGroupShow(formulaBox, formula);
    CreateGroupShow(fWindow->FindPaneByID('CapF'), formula);
    CreateGroupShow(criteriaBox, !formula);
    CreateGroupShow(fTriangle[1], !formula);
    CreateGroupShow(fWindow->FindPaneByID('Cap2'), !formula);
    // Translates the formula's -1 into the rows whose room it takes, so the difference below is a
    // true number of rows.
    const SInt32 before = fShownRows < 0 ? kNCriteria : fShownRows;
    for (SInt32 i = 0; i < kNCriteria; ++i) {
        const bool shown = i < rows;
        CreateGroupShow(fAttribute[i], shown);
        CreateGroupShow(fComparator[i], shown);
        if (i > 0) CreateGroupShow(fBoolean[i], shown);
        CreateGroupShow(fAutoEnter[i], shown);
        CreateGroupShow(fFirstValue[i], shown);
    }
    // The height of a row is measured as the distance between the tops of the first two. At 24
    // apart, going from 1 row to 3 gives (3 - 1) * 24 = 48. The shift starts at the bottom edge
    // the criteria box had before it is resized.
    if (rows != before) {
        SPoint32 first{}, second{};
        fAttribute[0]->GetFrameLocation(first);
        fAttribute[1]->GetFrameLocation(second);
        const SInt32 dv = (rows - before) * (second.v - first.v);
        SPoint32 at{};
        SDimension16 size{};
        criteriaBox->GetFrameLocation(at);
        criteriaBox->GetFrameSize(size);
        ShiftPanesBelow(at.v + size.height, dv, criteriaBox);
        criteriaBox->ResizeFrameBy(0, static_cast<SInt16>(dv), true);
    }
    fShownRows = static_cast<SInt32>(n < 0 ? -1 : rows);
    fWindow->Refresh();
}

// Copies the picked value into the row's field, replacing what was there. The menu then returns to
// its prompt, so it acts as a command and the same value can be picked again.
void FCreateGroupDlog::ChooseAutoEnterValue(SInt32 row)
{
    if (row < 1 || row > kNCriteria) return;
    SPopupMenu* menu = fAutoEnter[row - 1];
    if (menu->GetValue() <= 1) return;
    SString value;
    menu->GetStringValue(value);
    fFirstValue[row - 1]->SetText(std::string(value.Data(), size_t(value.Length())));
    menu->SetValue(1);
}

// Writes the chosen rows as formula text and switches to the formula. If the formula already has
// text, MakeAttributeListFromFields reports no rows and only the view changes. When the conversion
// is turned down, the rows stay as they were.
void FCreateGroupDlog::ConvertToFormula()
{
    if (!ConfirmButtonNames(kConvertCriteriaConfirm, "Convert", "Cancel", 0)) return;
    GroupAttributes rules;
    FGroup::InitAttributes(rules);
    MakeAttributeListFromFields(rules, true);
    if (rules.nCriteria > 0) {
        SString text;
        const bool converted =
            ConvertCriteriaToFormula(rules, fWorkspace->GetKeywordList(), text, [] {
                // Asks once: after the user agrees, later conversions go ahead without a question.
                // Cancelling leaves the flag off, so the question comes again next time.
                if (!kWildCardNotified)
                    kWildCardNotified =
                        ConfirmButtonNames(kDropAnyKeywordCriterionConfirm, "Remove Criterion", "Cancel", 0);
                return kWildCardNotified;
            });
        if (!converted) return;
        // The rows keep their settings, but as soon as the formula holds text
        // MakeAttributeListFromFields ignores them, so the criteria are not applied twice.
        fEditView->InsertText(std::string(text.Data(), size_t(text.Length())));
    }
    ShowHideCriteriaFields(-1);
}

void FCreateGroupDlog::InsertKeyword()
{
    if (fKeyMenu->GetValue() <= 1) return;
    SString keyword;
    fKeyMenu->GetStringValue(keyword);
    // The spaces before and after keep the keyword term from running into text already next to the
    // insertion point.
    SString text(" ");
    AppendFormulaKeywordTerm(text, keyword);
    text.Append(' ');
    fEditView->InsertText(std::string(text.Data(), size_t(text.Length())));
    fKeyMenu->SetValue(1);
}

void FCreateGroupDlog::InsertFunction()
{
    if (fFxnMenu->GetValue() <= 1) return;
    SString item;
    fFxnMenu->GetStringValue(item);
    long caret = 0;
    // Turns the menu item into the text to insert and sets the caret position that
    // InsertIntoEditField is given with it.
    Parser::ConvertFunctionPopup(item, caret);
    InsertIntoEditField(fEditView, item, static_cast<SInt32>(caret), false, false);
    fFxnMenu->SetValue(1);
}

// ---- menus filled on demand -----------------------------------------------------------

SPopupMenu* FCreateGroupDlog::AttributeFor(SMenuUtility* menu) const
{
    for (SPopupMenu* m : fAttribute)
        if (m != nullptr && m->GetMenuUtility() == menu) return m;
    return nullptr;
}

// Also reports the row, counted from 0. When nothing matches, row is left at kNCriteria and must
// not be used as an index.
SPopupMenu* FCreateGroupDlog::AutoEnterFor(SMenuUtility* menu, SInt32& row) const
{
    for (row = 0; row < kNCriteria; ++row)
        if (fAutoEnter[row] != nullptr && fAutoEnter[row]->GetMenuUtility() == menu) return fAutoEnter[row];
    return nullptr;
}

// Rebuilds a keyword menu without losing the row's choice. The choice is kept as text, because a
// keyword can stand at another position once the list is refilled.
void FCreateGroupDlog::FillAttributeMenu(SPopupMenu* menu)
{
    SString current;
    const bool chosen = menu->GetValue() > 1;
    if (chosen) menu->GetStringValue(current);
    SStringArray names;
    if (fWorkspace != nullptr) FGroup::GetAllAttributeNames(fWorkspace, names, fShowAllKeys->GetValue() != 0, true);
    menu->RemoveAll();
    menu->AppendMenu(SString("Select..."), true);
    for (SInt32 i = 0; i < names.GetCount(); ++i)
        if (!(*names[i]).IsEmpty()) menu->AppendMenu(*names[i], true);
    // The chosen keyword stays, even when the list no longer offers it.
    if (chosen && menu->Find(current) <= 0) menu->AppendMenu(current, true);
    menu->SetMaxValue(menu->CountMenuItems());
    if (chosen) menu->SetStringValue(current);
    else menu->SetValue(1);
}

// Fills a menu just as it opens. Keyword menus are passed on to FillAttributeMenu; a value menu
// gets the distinct values the samples hold for its row's keyword. A menu that is neither fails
// the check.
void FCreateGroupDlog::LoadMenuItems(SMenuUtility* menu)
{
    if (SPopupMenu* keywords = AttributeFor(menu)) {
        FillAttributeMenu(keywords);
        return;
    }
    SInt32 row = 0;
    SPopupMenu* values = AutoEnterFor(menu, row);
    if (values == nullptr) {
        AssertionFailed("false", __FILE__, __LINE__);
        return;
    }
    SStringArray found;
    bool numeric = true;
    // Without a keyword in the row nothing is collected, and the menu ends up with its prompt
    // alone.
    if (fWorkspace != nullptr && fWorkspace->GetSampleMgr() != nullptr && fAttribute[row]->GetValue() > 1) {
        SString keyword;
        fAttribute[row]->GetStringValue(keyword);
        FSampleMgr* samples = fWorkspace->GetSampleMgr();
        std::vector<std::string> seen;   // upper case, for caseless uniqueness
        // Samples are numbered from 1, so the count itself is a valid index.
        for (SInt32 i = 1; i <= samples->SampleCount(); ++i) {
            FSample* sample = samples->GetSample(i);
            if (sample == nullptr) continue;
            SString value;
            unsigned char isNumeric = 0;
            if (!FGroup::GetAttributeValue(sample, keyword, value, isNumeric)) continue;
            std::string upper(value.Data(), size_t(value.Length()));
            for (char& ch : upper) ch = static_cast<char>(std::toupper(static_cast<unsigned char>(ch)));
            // Values that differ only in case count as one, and the first spelling met is offered:
            // "Day1" followed by "DAY1" leaves "Day1".
            if (std::find(seen.begin(), seen.end(), upper) != seen.end()) continue;
            seen.push_back(upper);
            found.InsertItemAt(found.GetCount(), value);
            // One value that is not a number switches the whole list to text order. With 9 and 10
            // alone, 9 comes first as a number should.
            numeric = numeric && value.IsNumericString();
        }
    }
    if (numeric) found.SortAsNumbers(true);
    else found.Sort(true);
    const SInt32 value = values->GetValue();
    values->RemoveAll();
    values->AppendMenu(SString("Choose..."), true);
    for (SInt32 i = 0; i < found.GetCount(); ++i) values->AppendMenu(*found[i], true);
    values->SetMaxValue(values->CountMenuItems());
    // The old position is limited to the new number of items, since the refilled menu may be
    // shorter.
    values->SetValue(std::min<SInt32>(value, values->CountMenuItems()));
}

// ---- sections -------------------------------------------------------------------------

bool FCreateGroupDlog::IsSectionOpen(SInt32 section) const
{
    if (section < 1 || section > kSections) return false;
    return fSectionOpen[section - 1];
}

// Folds or unfolds a section and moves what lies below it. The section number must be within 1 to
// kSections, which callers ensure. The triangle is set even if nothing changes, but panes move
// only on a real change; otherwise a repeated call would shift them twice.
void FCreateGroupDlog::SetSectionOpen(SInt32 section, bool open)
{
    LPane* box = fBox[section - 1];
    fTriangle[section - 1]->SetValue(open ? 1 : 0);
    if (fSectionOpen[section - 1] == open) return;
    fSectionOpen[section - 1] = open;
    // A hidden box keeps its frame, so the same height serves both ways. With top 100 and height
    // 60, closing takes a pane from 168 to 108; opening moves everything from 101 down, which
    // brings it back to 168.
    SPoint32 at{};
    SDimension16 size{};
    box->GetFrameLocation(at);
    box->GetFrameSize(size);
    // The formula box shares the criteria box's top: neither threshold
    // moves it along with the criteria box.
    if (open) {
        box->Show();
        ShiftPanesBelow(at.v + 1, size.height, box);
    } else {
        box->Hide();
        ShiftPanesBelow(at.v + size.height, -SInt32(size.height), box);
    }
    fWindow->Refresh();
}

void FCreateGroupDlog::ProcessDisclosureTriangle(long message)
{
    const SInt32 section = SInt32(message & 0xFF) - '0';
    if (section < 1 || section > kSections) return;
    // The triangle already holds its new value when the message arrives, so the section just
    // follows it.
    SetSectionOpen(section, fTriangle[section - 1]->GetValue() != 0);
}

// Stores one bit per closed section, the lowest for section 1: sections 1 and 3 closed give 0x5.
// All Samples is skipped because its sections are closed by force, and storing that would
// overwrite the user's own layout.
void FCreateGroupDlog::RememberDisclosureState()
{
    if (fAllSamples) return;
    UInt8 closed = 0;
    for (SInt32 k = 0; k < kSections; ++k)
        if (!IsSectionOpen(k + 1)) closed = static_cast<UInt8>(closed | (1u << k));
    if (GenericPreferences* prefs = PrefObj(fWorkspace != nullptr ? fWorkspace->WorkspacePreferences() : nullptr))
        prefs->SetGroupDisclosureState(closed);
    // While the formula shows there is no row count to keep, so the earlier one stays for the next
    // new group.
    if (fShownRows > 0) sNCriteria = fShownRows;
    if (fGroup == nullptr) kKeepOpen = fKeepWindow->GetValue() != 0;
}

void FCreateGroupDlog::RestoreDisclosureState()
{
    // The starting value closes the first three sections, which is what All Samples gets; other
    // groups take the stored bits instead.
    UInt8 closed = 0x7;
    if (!fAllSamples) {
        const PreferencesRecord& prefs = PreferenceOrFactory(
            fWorkspace != nullptr ? fWorkspace->WorkspacePreferences() : nullptr, WS_GroupDisclosureState);
        closed = static_cast<UInt8>(prefs.WS_GroupDisclosureState);
    }
    for (SInt32 k = 0; k < kSections; ++k) {
        // Sections are only closed here. A clear bit leaves the section as it is, with no panes
        // moved.
        if ((closed & (1u << k)) == 0) continue;
        // The criteria section stays while the formula replaces it.
        if (k == 1 && fShownRows < 0) continue;
        SetSectionOpen(k + 1, false);
    }
    if (fGroup == nullptr) fKeepWindow->SetValue(kKeepOpen ? 1 : 0);
}
