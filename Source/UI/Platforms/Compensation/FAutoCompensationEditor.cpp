// The automatic-compensation script editor: dialog 176, one parameter row
// (caption, keyword pop-up, value and gate fields) per parameter of the
// current script. Edits reach the script table whenever the dialog is
// written into the current script.
#include "Source/UI/Platforms/Compensation/FAutoCompensation.h"

#include "Platform/PowerPlant/LEditField.h"
#include "Platform/PowerPlant/LStdControl.h"
#include "Platform/PowerPlant/LView.h"
#include "Platform/PowerPlant/LWindow.h"
#include "Platform/PowerPlant/StDialogHandler.h"
#include "SClass/FunctionLibraries/SDialogs.h"
#include "SClass/MenuRelated/SMenuUtility.h"
#include "SClass/MenuRelated/SPopupMenu.h"
#include "SClass/PanesAndViews/SCaption.h"
#include "SClass/Strings/SXMLElement.h"
#include "SClass/TextClasses/SSmartEditField.h"
#include "SClass/Utilities/UFailedCheck.h"
#include "Source/Analysis/Groups/FGroup.h"
#include "Source/Data/Parameters/UNameQuestionService.h"
#include "Source/Data/Sample/FSample.h"
#include "Source/Data/Sample/FSampleMgr.h"
#include "Source/Data/Parameters/GParameter.h"
#include "Source/Documents/Workspace/FWorkspace.h"
#include "Source/Analysis/Workspace/Nodes/FSampleNode.h"

#include <algorithm>
#include <cstring>
#include <memory>

namespace {

// This prompt is item 1 of the menus that use it, which is why the code below takes a value above
// 1 as a real choice.
const char* const kScriptEdChoose = "Choose...";
const char* const kScriptEdDiskFolder = "Disk Folder";
const char* const kScriptEdNewScript = "Create New Script...";
const char* const kScriptEdAddAll = "Add all parameters";
const char* const kScriptEdChooseSet = "Choose sample set...";
const char* const kScriptEdUncompensated = "Only uncompensated samples";
const char* const kScriptEdAllSamples = "All samples";
const char* const kScriptEdNamePrompt = "Enter name for the new script:";
constexpr SInt16 kScriptEdNotValidNotice = 92;
constexpr SInt16 kScriptEdDeleteConfirm = 54;
constexpr SInt16 kScriptEdFieldMenu = 176;
// Fills the event count when a script has a validation element whose minimum is missing or blank.
constexpr SInt32 kScriptEdDefaultMinEvents = 100;

// Pane slots of a parameter row.
enum : SInt32 { kScriptEdCaption = 1, kScriptEdKeyword, kScriptEdValue, kScriptEdPositive, kScriptEdNegative };

// Row 2, slot 3 (the value field) gives 100000 + 20 + 3 = 100023. Rows count from 0 and slots from
// 1.
PaneIDT ScriptEdRowID(SInt32 row, SInt32 slot) { return FAutoCompensation::kRowBase + 10 * row + slot; }

// Four-character pane IDs lie far above the rows' numbers.
constexpr PaneIDT kScriptEdRowLimit = FAutoCompensation::kRowBase + 10 * 100000;

// Also used on messages, since a row's panes send their own ID. 100023 passes, 100006 fails
// because its last digit is no slot, and a code such as 'Done' is over a billion, far past the
// limit of 1100000.
bool ScriptEdIsRowID(PaneIDT id)
{
    return id > FAutoCompensation::kRowBase && id < kScriptEdRowLimit && (id - FAutoCompensation::kRowBase) % 10 >= 1 &&
           (id - FAutoCompensation::kRowBase) % 10 <= 5;
}

// Undoes ScriptEdRowID for an ID that passed ScriptEdIsRowID. For 100023, (23 - 1) / 10 gives row
// 2 and 22 % 10 + 1 gives slot 3.
SInt32 ScriptEdRowOf(PaneIDT id) { return static_cast<SInt32>((id - FAutoCompensation::kRowBase - 1) / 10); }
SInt32 ScriptEdSlotOf(PaneIDT id) { return static_cast<SInt32>((id - FAutoCompensation::kRowBase - 1) % 10 + 1); }

// For panes the dialog must have: a missing pane, or one of another type, is reported through
// AssertionFailed under the name in check.
template <class T>
T* ScriptEdPane(LView* view, PaneIDT id, const char* check)
{
    auto* pane = view != nullptr ? dynamic_cast<T*>(view->FindPaneByID(id)) : nullptr;
    if (pane == nullptr) AssertionFailed(check, __FILE__, __LINE__);
    return pane;
}

// For panes that may rightly be absent, such as those past the last row or the positive gate of a
// "Universal Negative" row. It returns null without a report.
template <class T>
T* ScriptEdFind(LView* view, PaneIDT id)
{
    return view != nullptr ? dynamic_cast<T*>(view->FindPaneByID(id)) : nullptr;
}

void ScriptEdEnable(LPane* pane, bool on)
{
    if (pane == nullptr) return;
    if (on) pane->Enable();
    else pane->Disable();
}

// A value set by the program, not by the person: no message.
void ScriptEdSetQuietly(LControl* control, SInt32 value)
{
    if (control == nullptr) return;
    // Broadcasting is restored only if it was on, so a control already silenced by a caller stays
    // silent.
    const Boolean was = control->IsBroadcasting();
    control->StopBroadcasting();
    control->SetValue(value);
    if (was) control->StartBroadcasting();
}

SString ScriptEdFieldText(const LEditField* field)
{
    if (field == nullptr) return SString();
    const std::string text = field->GetText();
    return SString(text.data(), static_cast<SInt32>(text.size()));
}

void ScriptEdSetFieldText(LEditField* field, const SString& text)
{
    if (field != nullptr) field->SetText(std::string(text.Data(), static_cast<size_t>(text.Length())));
}

SString ScriptEdChosenText(SPopupMenu* popup)
{
    SString text;
    if (popup != nullptr) popup->GetStringValue(text);
    return text;
}

SString ScriptEdCaptionText(SCaption* caption)
{
    SString text;
    if (caption != nullptr) caption->GetDescriptor(text);
    return text;
}

// An exact comparison, unlike the caseless lookups used for the other names.
bool ScriptEdIsUniversalNegative(const SString& name) { return name.IsEqual(SString(XMLValue_AC_AS_UnivNeg)); }

// A menu text that names a keyword (not the prompt, a separator or blank).
bool ScriptEdIsKeywordText(const SString& text)
{
    return !text.IsBlank() && !text.IsEqual(SString(kScriptEdChoose)) && !text.StartsWith("-");
}

// "-" is a separator line; every other text is taken as it is.
void ScriptEdAppend(SPopupMenu* popup, const char* text)
{
    popup->AppendMenu(SString(text), std::strcmp(text, "-") != 0);
}

// Gives the first match or -1. Callers test for a negative result before they append, which keeps
// their lists free of names that differ only in case.
SInt32 ScriptEdIndexCaseless(const SStringArray& names, const SString& name)
{
    for (SInt32 i = 0; i < names.GetCount(); ++i)
        if (names[i]->IsEqualCaseless(name)) return i;
    return -1;
}

// Builds a Pascal string: the length goes into byte 0 and the characters follow, with no
// terminating zero. The length must fit one byte, so a text of 300 characters is cut to 255.
void ScriptEdPString(const SString& text, Str255 out)
{
    const size_t n = std::min<size_t>(static_cast<size_t>(text.Length()), 255);
    out[0] = static_cast<unsigned char>(n);
    if (n > 0) std::memcpy(out + 1, text.Data(), n);
}

// A missing attribute clears the output, so a string used for several attributes cannot carry an
// earlier value over.
void ScriptEdAttributeOrBlank(SXMLElement& element, const char* name, SString& out)
{
    if (!element.GetAttributeValue(name, out)) out.Clear();
}

// The panes the editor works with, each checked when the dialog opens.
struct ScriptEditorPanes {
    SPopupMenu* scripts;
    SPopupMenu* match1Key;
    SPopupMenu* match2Key;
    LEditField* match2Value;
    LPane* equalsCap;
    LControl* andValue;
    LControl* matching;
    LControl* overrideComp;
    LControl* validation;
    LEditField* valiEvents;
    LControl* stopScript;
    SPopupMenu* parameterMenu;
    SPopupMenu* removeMenu;
    LView* parmList;
    LView* controls;
    LPane* deleteButton;
    SPopupMenu* executeMenu;
    LPane* doneButton;

    // Looks each pane up by its four-character ID and expected type. The pointers are borrowed
    // from the dialog and hold only as long as it lives. Members are initialized in the order they
    // are declared above, so keep both lists in step.
    explicit ScriptEditorPanes(LWindow* d)
        : scripts(ScriptEdPane<SPopupMenu>(d, 'Scrp', "scriptMenu")),
          match1Key(ScriptEdPane<SPopupMenu>(d, 'M1Ky', "match1Key")),
          match2Key(ScriptEdPane<SPopupMenu>(d, 'M2Ky', "match2Key")),
          match2Value(ScriptEdPane<LEditField>(d, 'K2Vl', "match2Value")),
          equalsCap(ScriptEdPane<SCaption>(d, 'EqCp', "equalsCap")),
          andValue(ScriptEdPane<LControl>(d, 'MAnd', "andValue")),
          matching(ScriptEdPane<LControl>(d, 'Mtch', "matching")),
          overrideComp(ScriptEdPane<LControl>(d, 'OvrC', "overrideComp")),
          validation(ScriptEdPane<LControl>(d, 'Vali', "validation")),
          valiEvents(ScriptEdPane<LEditField>(d, 'C#ev', "valiEvents")),
          stopScript(ScriptEdPane<LControl>(d, 'SScr', "stopScript")),
          parameterMenu(ScriptEdPane<SPopupMenu>(d, 'AddC', "parameterMenu")),
          removeMenu(ScriptEdPane<SPopupMenu>(d, 'Remo', "removeMenu")),
          parmList(ScriptEdPane<LView>(d, 'Cmps', "parmList")),
          controls(ScriptEdPane<LView>(d, 'Ctrl', "controls")),
          deleteButton(ScriptEdPane<LControl>(d, 'DScr', "deleteButton")),
          executeMenu(ScriptEdPane<SPopupMenu>(d, 'Exec', "executeMenu")),
          doneButton(ScriptEdPane<LControl>(d, 'Done', "doneButton"))
    {
    }
};

// The editor's hold on its dialog, given up however the editor ends.
class StScriptEditorSession {
public:
    // Holds references to the owner's two members, not copies, so that the destructor can reset
    // them on a return or an exception alike.
    StScriptEditorSession(StDialogHandler*& handler, LWindow*& dialog, StDialogHandler* h)
        : fHandler(handler), fDialog(dialog)
    {
        fHandler = h;
        fDialog = h->GetDialog();
    }
    ~StScriptEditorSession()
    {
        fHandler = nullptr;
        fDialog = nullptr;
    }
    StScriptEditorSession(const StScriptEditorSession&) = delete;
    StScriptEditorSession& operator=(const StScriptEditorSession&) = delete;

private:
    StDialogHandler*& fHandler;
    LWindow*& fDialog;
};

}  // namespace

// ---- menus ---------------------------------------------------------------------------------

void FAutoCompensation::WorkspaceKeywords(SStringArray& out) const
{
    // Without a workspace the output stays as the caller passed it.
    if (fWorkspace != nullptr) fWorkspace->GetKeywordList().FillArray(out);
}

void FAutoCompensation::FillCompPopup(SPopupMenu* popup)
{
    if (popup == nullptr) return;
    // The choice is remembered by its text because its position can shift when the extra keywords
    // above it change.
    const SString chosen = ScriptEdChosenText(popup);
    // The old value is put back at the end, not plain false, so a caller that already ignores
    // messages goes on doing so.
    const bool wasIgnoring = fIgnoreMessages;
    fIgnoreMessages = true;
    const Boolean wasBroadcasting = popup->IsBroadcasting();
    popup->StopBroadcasting();
    popup->RemoveAll();
    ScriptEdAppend(popup, kScriptEdChoose);
    // The sort works on a copy, so fExtraKeywords itself keeps the order in which the keywords
    // were added.
    SStringArray extra(fExtraKeywords);
    extra.SetCaseSensitive(false);
    extra.SortComponents(true);
    popup->AppendMenu(extra, true);
    if (extra.GetCount() > 0) ScriptEdAppend(popup, "-");
    SStringArray keywords;
    WorkspaceKeywords(keywords);
    popup->AppendMenu(keywords, true);
    popup->SetMaxValue(popup->CountMenuItems());
    // A negative result means the old choice is no longer in the menu. The pop-up then falls back
    // to the prompt, which CheckScriptValidity counts as no keyword.
    if (popup->SetStringValue(chosen) < 0) popup->SetValue(1);
    if (wasBroadcasting) popup->StartBroadcasting();
    fIgnoreMessages = wasIgnoring;
}

void FAutoCompensation::RefillRowKeywordPopups(LView* rows)
{
    // Stops at the first missing caption, so it relies on rows being numbered from 0 without gaps,
    // which RemoveParameter keeps up.
    for (SInt32 k = 0; ScriptEdFind<LPane>(rows, ScriptEdRowID(k, kScriptEdCaption)) != nullptr; ++k)
        FillCompPopup(ScriptEdFind<SPopupMenu>(rows, ScriptEdRowID(k, kScriptEdKeyword)));
}

void FAutoCompensation::GetMenuStrings(long inPaneID, SStringArray& outValues)
{
    // Cleared first, so each early return below hands back an empty list.
    outValues.Clear();
    LView* rows = fDialog != nullptr ? ScriptEdFind<LView>(fDialog, 'Cmps') : nullptr;
    const PaneIDT id = static_cast<PaneIDT>(inPaneID);
    if (rows == nullptr || fWorkspace == nullptr || !ScriptEdIsRowID(id)) return;
    const SInt32 row = ScriptEdRowOf(id);
    const SInt32 slot = ScriptEdSlotOf(id);
    SPopupMenu* keywordMenu = ScriptEdFind<SPopupMenu>(rows, ScriptEdRowID(row, kScriptEdKeyword));
    // Item 1 is the prompt. Until a real keyword is chosen there is nothing to look up for the
    // value or for the gates.
    if (keywordMenu == nullptr || keywordMenu->GetValue() <= 1) return;
    const SString keyword = ScriptEdChosenText(keywordMenu);
    FSampleMgr* samples = fWorkspace->GetSampleMgr();
    if (samples == nullptr) return;
    outValues.SetCaseSensitive(false);
    if (slot == kScriptEdValue) {
        // Samples count from 1. Each value is added once whatever its case, in the spelling of the
        // first sample that has it.
        for (SInt32 i = 1; i <= samples->SampleCount(); ++i) {
            SString value;
            unsigned char numeric = 0;
            if (FSample* s = samples->GetSample(i); s != nullptr && FGroup::GetAttributeValue(s, keyword, value, numeric))
                if (ScriptEdIndexCaseless(outValues, value) < 0) *outValues[SStringArray::NextNewElement] = value;
        }
        outValues.SortAsNumbers(true);
    } else if (slot == kScriptEdPositive || slot == kScriptEdNegative) {
        // The gate choices depend on the value beside them: with keyword K and value "B2", only
        // samples whose K is exactly "B2" contribute their gate paths. A blank value gives no
        // choices.
        const SString wanted = ScriptEdFieldText(ScriptEdFind<LEditField>(rows, ScriptEdRowID(row, kScriptEdValue)));
        if (wanted.IsBlank()) return;
        for (SInt32 i = 1; i <= samples->SampleCount(); ++i) {
            FSample* s = samples->GetSample(i);
            SString value;
            unsigned char numeric = 0;
            if (s == nullptr || s->GetNode() == nullptr || !FGroup::GetAttributeValue(s, keyword, value, numeric) ||
                !value.IsEqual(wanted))
                continue;
            // Paths from all matching samples are merged, and a path that several of them share is
            // listed once.
            SStringArray paths;
            s->GetNode()->GetAllPaths(paths, true, false);
            for (SInt32 p = 0; p < paths.GetCount(); ++p)
                if (ScriptEdIndexCaseless(outValues, *paths[p]) < 0) *outValues[SStringArray::NextNewElement] = *paths[p];
        }
    }
}

void FAutoCompensation::LoadMenuItems(SMenuUtility* inMenu)
{
    if (inMenu == nullptr) return;
    inMenu->RemoveAllItemsAfter(0);
    SPopupMenu* scripts = fDialog != nullptr ? ScriptEdFind<SPopupMenu>(fDialog, 'Scrp') : nullptr;
    // Items 1 to 3 of the script menu are the prompt, the new-script command and a separator, so
    // item 4 is row 0 and item 6 is row 2. Returning here leaves the run menu empty, and
    // reloadRunMenu then puts the prompt in.
    if (scripts == nullptr || scripts->GetValue() < 4) return;
    SString name, text;
    if (!GetScript(scripts->GetValue() - 4, name, text)) return;
    SXMLElement script;
    // Only this local copy gets the closing carriage return, the stored row is not changed. An
    // empty text stays empty and is not parsed.
    if (text.Length() > 0 && text.Data()[text.Length() - 1] != '\r') text.Append('\r');
    const bool parsed = text.Length() > 0 && script.StreamFrom(text);

    SString primary, secondaryKey, secondaryValue;
    SStringArray parameters;
    if (parsed) {
        if (SXMLElement* match = script.GetFirstElement(XMLElem_AC_AS_Matching)) {
            ScriptEdAttributeOrBlank(*match, XMLAttr_AC_AS_MatchKey, primary);
            ScriptEdAttributeOrBlank(*match, XMLAttr_AC_AS_SecondaryKey, secondaryKey);
            ScriptEdAttributeOrBlank(*match, XMLAttr_AC_AS_SecondaryValue, secondaryValue);
        }
        SXMLElement* cursor = nullptr;
        while (script.GetNextElement(XMLElem_AC_AS_Parameter, cursor) != nullptr) {
            SString parm;
            ScriptEdAttributeOrBlank(*cursor, XMLAttr_AC_AS_ParmName, parm);
            // "Universal Negative" names a control and not a measured parameter. If it were kept
            // here, the parameter test below would look for it in each sample.
            if (!ScriptEdIsUniversalNegative(parm)) *parameters[SStringArray::NextNewElement] = parm;
        }
    }
    SStringArray sets;
    FSampleMgr* samples = fWorkspace != nullptr ? fWorkspace->GetSampleMgr() : nullptr;
    for (SInt32 i = 1; samples != nullptr && i <= samples->SampleCount(); ++i) {
        FSample* s = samples->GetSample(i);
        if (s == nullptr) continue;
        SString value;
        // The second condition counts only when it has a value, and the sample's value must then
        // match it exactly.
        if (!secondaryValue.IsBlank()) {
            s->GetKeywordValue(secondaryKey, value, false);
            if (!value.IsEqual(secondaryValue)) continue;
        }
        // Each parameter of the script must be present in the sample. With no parameters, as for
        // an empty or unparsed text, the test lets the sample through.
        bool hasAll = true;
        for (SInt32 p = 0; p < parameters.GetCount() && hasAll; ++p)
            hasAll = s->FindParmByName(*parameters[p], false) != nullptr;
        if (!hasAll) continue;
        // Without a primary keyword there is nothing to group by, so the menu ends up with its
        // fixed items alone.
        if (primary.IsBlank()) continue;
        s->GetKeywordValue(primary, value, false);
        // The sets are the distinct primary values: samples with "A", "A", "b" and "B" give the
        // two sets "A" and "b".
        if (ScriptEdIndexCaseless(sets, value) < 0) *sets[SStringArray::NextNewElement] = value;
    }
    // These positions matter, since EditScript passes the chosen item number to RunScript as its
    // mode: 2 is uncompensated samples only, 3 is all samples, 4 is the separator and the sets
    // start at 5.
    inMenu->AppendMenu(SString(kScriptEdChooseSet), true);
    inMenu->AppendMenu(SString(kScriptEdUncompensated), true);
    inMenu->AppendMenu(SString(kScriptEdAllSamples), true);
    inMenu->AppendMenu(SString("-"), false);
    for (SInt32 i = 0; i < sets.GetCount(); ++i) inMenu->AppendMenu(*sets[i], true);
    inMenu->SetMaxValue(inMenu->GetCount());
}

// ---- parameter rows ---------------------------------------------------------------------------

SInt32 FAutoCompensation::CountParameterRows(LView* rows) const
{
    // The caption marks a row as present, because it is the one pane this code always looks for.
    // The count is also the index of the next free row.
    SInt32 k = 0;
    while (ScriptEdFind<LPane>(rows, ScriptEdRowID(k, kScriptEdCaption)) != nullptr) ++k;
    return k;
}

void FAutoCompensation::AddNewParameter(LView* rows, SString& name, SString* keyword, SString* value,
                                        SString* positiveGate, SString* negativeGate)
{
    if (rows == nullptr) return;
    // The new row goes after the last one. For k = 2 its top is 48 and its panes get the IDs
    // 100021 to 100025.
    const SInt32 k = CountParameterRows(rows);
    const SInt32 top = kRowHeight * k;
    auto info = [&](SInt32 slot, SInt32 left, SInt32 dy, SInt16 width, SInt16 height) {
        SPaneInfo p;
        p.paneID = ScriptEdRowID(k, slot);
        p.left = left;
        p.top = top + dy;
        p.width = width;
        p.height = height;
        p.superView = rows;
        return p;
    };
    Str255 text;
    // The caption is more than a label: RemoveParameter finds the row by it and StreamDialogToXML
    // writes it out as the parameter's name.
    ScriptEdPString(name, text);
    // The small face: the longest name, "Universal Negative", fits the row.
    constexpr ResIDT kScriptEdCaptionTraits = 128;
    // The panes are not kept in variables. Each joins rows as its superview, is found again by its
    // ID and is deleted in RemoveParameter.
    new SCaption(info(kScriptEdCaption, 5, 4, 113, 12), text, kScriptEdCaptionTraits);

    // The second argument is the message the pop-up sends. It equals the pane ID, so EditScript
    // can work out row and slot from the message alone.
    auto* popup = new SPopupMenu(info(kScriptEdKeyword, 113, 1, 102, 20), ScriptEdRowID(k, kScriptEdKeyword), 0, 0, 0, 1);
    // The script's keyword must be among the extra keywords before FillCompPopup runs. Otherwise
    // one that the workspace does not know would be missing from the menu and could not be
    // selected below.
    if (keyword != nullptr && ScriptEdIsKeywordText(*keyword) && ScriptEdIndexCaseless(fExtraKeywords, *keyword) < 0)
        *fExtraKeywords[SStringArray::NextNewElement] = *keyword;
    FillCompPopup(popup);
    if (keyword != nullptr && ScriptEdIsKeywordText(*keyword)) {
        popup->StopBroadcasting();
        popup->SetStringValue(*keyword);
        popup->StartBroadcasting();
    }
    // The listener is attached after the first selection, so building a row does not reach the
    // dialog handler as a choice by the person.
    if (fHandler != nullptr) popup->AddListener(fHandler);

    Str255 empty = {0};
    LCommander* super = fDialog;
    const bool universal = ScriptEdIsUniversalNegative(name);
    // typed says whether the person may type into the field. Values may be typed, while gates can
    // only be picked from the field's menu.
    struct FieldSpec {
        SInt32 slot, left;
        SInt16 width;
        SString* text;
        bool typed;
    } fields[] = {{kScriptEdValue, 235, 125, value, true},
                  {kScriptEdPositive, 365, 91, positiveGate, false},
                  {kScriptEdNegative, 461, 91, negativeGate, false}};
    for (const FieldSpec& f : fields) {
        // A "Universal Negative" row gets no positive gate field. Code that walks the slots must
        // therefore expect a null there.
        if (f.slot == kScriptEdPositive && universal) continue;
        auto* field = new SSmartEditField(info(f.slot, f.left, 3, f.width, 16), empty, 255, nullptr, super,
                                          kScriptEdFieldMenu);
        // Makes this object the source of the field's menu, which it answers in GetMenuStrings.
        field->SetEditor(this);
        field->AllowDirectEdit(f.typed);
        if (f.text != nullptr) field->SetDescriptor(*f.text);
        if (fHandler != nullptr) field->AddListener(fHandler);
    }
    SDimension32 image;
    rows->GetImageSize(image);
    // The image holds all rows plus a margin of 4. With k = 2 the height is 24 * 3 + 4 = 76.
    rows->ResizeImageTo(image.width, kRowHeight * (k + 1) + 4, false);
    // A second loop, because GetMenuStrings answers for a gate only by reading the keyword and
    // value panes of the same row, so the whole row has to exist first.
    for (SInt32 slot = kScriptEdValue; slot <= kScriptEdNegative; ++slot) {
        auto* field = ScriptEdFind<SSmartEditField>(rows, ScriptEdRowID(k, slot));
        SString t;
        if (field != nullptr) field->GetText(t);
        if (field != nullptr && !t.IsEmpty()) field->CheckPopupStatus();
    }
    rows->Show();
    rows->Enable();
    rows->Refresh();
}

void FAutoCompensation::RemoveParameter(LView* rows, SString& name)
{
    const SInt32 count = CountParameterRows(rows);
    SInt32 found = -1;
    // Takes the first row whose caption matches regardless of case. If there is none, the rows are
    // left alone.
    for (SInt32 k = 0; k < count && found < 0; ++k)
        if (ScriptEdCaptionText(ScriptEdFind<SCaption>(rows, ScriptEdRowID(k, kScriptEdCaption))).IsEqualCaseless(name))
            found = k;
    if (found < 0) return;
    // Deleting null does nothing, which covers a row without a positive gate field.
    for (SInt32 slot = kScriptEdCaption; slot <= kScriptEdNegative; ++slot)
        delete ScriptEdFind<LPane>(rows, ScriptEdRowID(found, slot));
    SDimension32 image;
    rows->GetImageSize(image);
    // Takes one row off the image, for example from 76 to 52, but never goes below the bare margin
    // of 4.
    rows->ResizeImageTo(image.width, std::max<SInt32>(4, image.height - kRowHeight), false);
    // Closes the gap by moving each later row up by one. Going upwards matters: the IDs a row
    // takes over were freed by the deletion or by the row moved just before it.
    for (SInt32 k = found + 1; k < count; ++k) {
        for (SInt32 slot = kScriptEdCaption; slot <= kScriptEdNegative; ++slot) {
            LPane* pane = ScriptEdFind<LPane>(rows, ScriptEdRowID(k, slot));
            if (pane == nullptr) continue;
            // The value field of row 3 changes from 100033 to 100023.
            const PaneIDT id = ScriptEdRowID(k - 1, slot);
            pane->MoveBy(0, -kRowHeight, false);
            pane->SetPaneID(id);
            // The message has to change together with the ID. With the old message, EditScript
            // would act on the wrong row.
            if (auto* control = dynamic_cast<LControl*>(pane)) control->SetValueMessage(id);
            if (auto* field = dynamic_cast<LBroadcasterEditField*>(pane)) field->SetMessage(id);
        }
    }
    rows->Refresh();
}

void FAutoCompensation::RemoveAllParameters(LView* rows)
{
    while (CountParameterRows(rows) > 0) {
        SString name = ScriptEdCaptionText(ScriptEdFind<SCaption>(rows, ScriptEdRowID(0, kScriptEdCaption)));
        // The count is compared before and after, so that each turn removes a row and the loop
        // comes to an end. The fallback takes the last row, which leaves the numbering without a
        // gap.
        const SInt32 before = CountParameterRows(rows);
        RemoveParameter(rows, name);
        if (CountParameterRows(rows) == before) {
            // A caption that does not name its row: take the row out directly.
            for (SInt32 slot = kScriptEdCaption; slot <= kScriptEdNegative; ++slot)
                delete ScriptEdFind<LPane>(rows, ScriptEdRowID(before - 1, slot));
        }
    }
    SDimension32 image;
    rows->GetImageSize(image);
    // Rows deleted directly above do not shrink the image, so the height is set outright at the
    // end.
    rows->ResizeImageTo(image.width, 4, false);
}

// ---- validity and the script element ------------------------------------------------------

bool FAutoCompensation::CheckScriptValidity(LWindow* dialog)
{
    LView* rows = ScriptEdFind<LView>(dialog, 'Cmps');
    const SInt32 count = CountParameterRows(rows);
    bool universal = false;
    for (SInt32 k = 0; k < count; ++k)
        if (ScriptEdIsUniversalNegative(ScriptEdCaptionText(ScriptEdFind<SCaption>(rows, ScriptEdRowID(k, kScriptEdCaption)))))
            universal = true;
    // At least two real parameters are required. A "Universal Negative" row does not count as one,
    // so with it the minimum is three rows.
    if (count < (universal ? 3 : 2)) return false;
    auto given = [&](SInt32 k, SInt32 slot) {
        // A missing field reads as empty text and therefore counts as not given.
        return !ScriptEdFieldText(ScriptEdFind<LEditField>(rows, ScriptEdRowID(k, slot))).IsBlank();
    };
    for (SInt32 k = 0; k < count; ++k) {
        const bool rowIsUniversal =
            ScriptEdIsUniversalNegative(ScriptEdCaptionText(ScriptEdFind<SCaption>(rows, ScriptEdRowID(k, kScriptEdCaption))));
        SPopupMenu* keyword = ScriptEdFind<SPopupMenu>(rows, ScriptEdRowID(k, kScriptEdKeyword));
        // Item 1 is the prompt, so only a value above 1 is a keyword.
        const bool hasKeyword = keyword != nullptr && keyword->GetValue() > 1;
        // The universal row has no field for a positive gate, so none is asked of it.
        const bool hasPositive = rowIsUniversal || given(k, kScriptEdPositive);
        // One "Universal Negative" row, wherever it stands, takes the place of the negative gate
        // in every row.
        const bool hasNegative = universal || given(k, kScriptEdNegative);
        if (!hasKeyword || !given(k, kScriptEdValue) || !hasPositive || !hasNegative) return false;
    }
    return true;
}

void FAutoCompensation::StreamDialogToXML(LWindow* dialog, SXMLElement& script)
{
    ScriptEditorPanes p(dialog);
    // Everything below only adds to the element, so the caller should pass a fresh one, as
    // WriteDialogToCurrentScript does.
    script.SetName(SString(XMLElem_AC_Script));
    script.AddAttribute(XMLAttr_AC_AS_Name, fCurrentScript);
    script.AddAttribute(XMLAttr_AC_AS_OverrideComp, SString(p.overrideComp->GetValue() != 0 ? "1" : "0"));
    if (p.matching->GetValue() != 0) {
        auto* match = new SXMLElement(SString(XMLElem_AC_AS_Matching), 0);
        SString primary = ScriptEdChosenText(p.match1Key);
        // The menu shows a readable label, but the script stores the keyword behind it.
        // StreamXMLToDialog turns it back.
        if (primary.IsEqual(SString(kScriptEdDiskFolder))) primary = sQY_ParentDirectory;
        match->AddAttribute(XMLAttr_AC_AS_MatchKey, primary);
        // The second condition is written only while its box is on. When the script is loaded
        // again, a missing secondary keyword switches the box off.
        if (p.andValue->GetValue() != 0) {
            match->AddAttribute(XMLAttr_AC_AS_SecondaryKey, ScriptEdChosenText(p.match2Key));
            match->AddAttribute(XMLAttr_AC_AS_SecondaryValue, ScriptEdFieldText(p.match2Value));
        }
        script.AddElement(match);
    }
    if (p.validation->GetValue() != 0) {
        auto* validate = new SXMLElement(SString(XMLElem_AC_AS_ValidateComp), 0);
        const SString events = ScriptEdFieldText(p.valiEvents);
        SInt32 n = 0;
        // Reads the leading digits and stops at anything else: "250x" gives 250, and blank text
        // gives 0. The bound on n keeps the result at or below 999999999, which fits in 32 bits.
        for (SInt32 i = 0; i < events.Length() && events.Data()[i] >= '0' && events.Data()[i] <= '9' && n < 100000000; ++i)
            n = n * 10 + (events.Data()[i] - '0');
        validate->AddAttribute(XMLAttr_AC_VC_MinEvents, SString(std::to_string(n).c_str()));
        validate->AddAttribute(XMLAttr_AC_VC_HaltScript, SString(p.stopScript->GetValue() != 0 ? "1" : "0"));
        script.AddElement(validate);
    }
    const SInt32 count = CountParameterRows(p.parmList);
    for (SInt32 k = 0; k < count; ++k) {
        auto* parm = new SXMLElement(SString(XMLElem_AC_AS_Parameter), 0);
        parm->AddAttribute(XMLAttr_AC_AS_ParmName,
                           ScriptEdCaptionText(ScriptEdFind<SCaption>(p.parmList, ScriptEdRowID(k, kScriptEdCaption))));
        // A pop-up still on its prompt contributes the prompt text. AddNewParameter does not take
        // that text for a keyword when the script is loaded.
        parm->AddAttribute(XMLAttr_AC_AS_ParmKeyword,
                           ScriptEdChosenText(ScriptEdFind<SPopupMenu>(p.parmList, ScriptEdRowID(k, kScriptEdKeyword))));
        parm->AddAttribute(XMLAttr_AC_AS_ParmKeyValue,
                           ScriptEdFieldText(ScriptEdFind<LEditField>(p.parmList, ScriptEdRowID(k, kScriptEdValue))));
        const SString positive = ScriptEdFieldText(ScriptEdFind<LEditField>(p.parmList, ScriptEdRowID(k, kScriptEdPositive)));
        const SString negative = ScriptEdFieldText(ScriptEdFind<LEditField>(p.parmList, ScriptEdRowID(k, kScriptEdNegative)));
        // Blank gates are left out. This also covers the universal row, whose missing positive
        // field reads as blank.
        if (!positive.IsBlank()) parm->AddAttribute(XMLAttr_AC_AS_PosGate, positive);
        if (!negative.IsBlank()) parm->AddAttribute(XMLAttr_AC_AS_NegGate, negative);
        script.AddElement(parm);
    }
}

void FAutoCompensation::StreamXMLToDialog(LWindow* dialog, SXMLElement& script, SStringArray& names,
                                          TSArray<bool>& inScript)
{
    ScriptEditorPanes p(dialog);
    // inScript runs parallel to names and is rebuilt from the script here. Parameter rows are only
    // appended below, so the caller must have removed the old ones.
    for (SInt32 i = 0; i < inScript.GetCount(); ++i) inScript[i] = false;
    SString text;
    ScriptEdAttributeOrBlank(script, XMLAttr_AC_AS_Name, fCurrentScript);
    ScriptEdAttributeOrBlank(script, XMLAttr_AC_AS_OverrideComp, text);
    // Only the exact text "1" turns the box on; a missing attribute or any other text turns it
    // off.
    ScriptEdSetQuietly(p.overrideComp, text.IsEqual(SString("1")) ? 1 : 0);
    if (SXMLElement* match = script.GetFirstElement(XMLElem_AC_AS_Matching)) {
        ScriptEdSetQuietly(p.matching, 1);
        SString primary, secondary, value;
        ScriptEdAttributeOrBlank(*match, XMLAttr_AC_AS_MatchKey, primary);
        if (primary.IsEqualCaseless(sQY_ParentDirectory)) primary = SString(kScriptEdDiskFolder);
        // Broadcasting is off during the change, so loading a script does not come back as an edit
        // in the message loop.
        p.match1Key->StopBroadcasting();
        p.match1Key->SetStringValue(primary, -1);
        p.match1Key->StartBroadcasting();
        ScriptEdAttributeOrBlank(*match, XMLAttr_AC_AS_SecondaryKey, secondary);
        // Whether the second condition is in use is not stored by itself; a nonblank secondary
        // keyword stands for it.
        if (secondary.IsBlank()) {
            ScriptEdSetQuietly(p.andValue, 0);
        } else {
            ScriptEdSetQuietly(p.andValue, 1);
            p.match2Key->StopBroadcasting();
            p.match2Key->SetStringValue(secondary, -1);
            p.match2Key->StartBroadcasting();
            ScriptEdAttributeOrBlank(*match, XMLAttr_AC_AS_SecondaryValue, value);
            ScriptEdSetFieldText(p.match2Value, value);
            ScriptEdEnable(p.match2Key, true);
            ScriptEdEnable(p.match2Value, true);
            ScriptEdEnable(p.equalsCap, true);
        }
    } else {
        ScriptEdSetQuietly(p.matching, 0);
    }
    // The second condition's panes follow its box, whatever the script
    // shown before left there.
    const bool second = p.andValue->GetValue() != 0;
    ScriptEdEnable(p.match2Key, second);
    ScriptEdEnable(p.match2Value, second);
    ScriptEdEnable(p.equalsCap, second);
    if (SXMLElement* validate = script.GetFirstElement(XMLElem_AC_AS_ValidateComp)) {
        ScriptEdSetQuietly(p.validation, 1);
        SString events, halt;
        // A missing or blank minimum shows as 100, while an explicit "0" is kept.
        if (!validate->GetAttributeValue(XMLAttr_AC_VC_MinEvents, events) || events.IsBlank())
            events = SString(std::to_string(kScriptEdDefaultMinEvents).c_str());
        ScriptEdSetFieldText(p.valiEvents, events);
        ScriptEdAttributeOrBlank(*validate, XMLAttr_AC_VC_HaltScript, halt);
        ScriptEdSetQuietly(p.stopScript, halt.IsEqual(SString("1")) ? 1 : 0);
    } else {
        ScriptEdSetQuietly(p.validation, 0);
    }
    SXMLElement* cursor = nullptr;
    while (script.GetNextElement(XMLElem_AC_AS_Parameter, cursor) != nullptr) {
        SString name, keyword, value, positive, negative;
        ScriptEdAttributeOrBlank(*cursor, XMLAttr_AC_AS_ParmName, name);
        ScriptEdAttributeOrBlank(*cursor, XMLAttr_AC_AS_ParmKeyword, keyword);
        ScriptEdAttributeOrBlank(*cursor, XMLAttr_AC_AS_ParmKeyValue, value);
        ScriptEdAttributeOrBlank(*cursor, XMLAttr_AC_AS_PosGate, positive);
        ScriptEdAttributeOrBlank(*cursor, XMLAttr_AC_AS_NegGate, negative);
        SInt32 index = ScriptEdIndexCaseless(names, name);
        // A script may name a parameter that no loaded sample has. With five known names it is
        // added at index 5, and inScript[5] follows, so the two lists stay parallel and the
        // parameter can be removed and added like the rest.
        if (index < 0) {
            index = names.GetCount();
            *names[index] = name;
        }
        inScript[index] = true;
        AddNewParameter(p.parmList, name, &keyword, &value, &positive, &negative);
    }
}

void FAutoCompensation::WriteDialogToCurrentScript(LWindow* dialog)
{
    const SInt32 row = fCurrentRow;
    // fCurrentRow is -1 when no script is chosen, and then nothing is written.
    if (row < 0 || row >= GetScriptCount()) return;
    // A new element each time, so conditions and parameters taken out of the dialog also vanish
    // from the stored text.
    SXMLElement script(SString(XMLElem_AC_Script), 0);
    StreamDialogToXML(dialog, script);
    SString text;
    script.StreamTo(text);
    // The element's "name" is the current name StreamDialogToXML wrote.
    const SString name = fCurrentScript;
    // The row is reached by its index and not by name, so another script with the same name is not
    // overwritten.
    SStringArray* r = fScripts[row];
    r->operator[](0)->Assign(name);
    r->operator[](1)->Assign(text);
    fCurrentScript = name;
}

// ---- the dialog ---------------------------------------------------------------------------------

void FAutoCompensation::EditScript()
{
    LCommander* super = fWorkspace != nullptr ? static_cast<LCommander*>(fWorkspace) : LCommander::GetTopCommander();
    StDialogHandler handler(kEditorDialog, super);
    LWindow* dialog = handler.GetDialog();
    if (dialog == nullptr) AssertionFailed("dialog", __FILE__, __LINE__);
    ScriptEditorPanes p(dialog);
    // Declared after handler and therefore destroyed before it: fHandler and fDialog are null
    // again by the time the dialog goes away. Keep this order.
    StScriptEditorSession session(fHandler, fDialog, &handler);

    // 1. The menus, the parameter names and no script.
    p.executeMenu->SetValuesProvider(this);
    p.executeMenu->RemoveAll();
    ScriptEdAppend(p.executeMenu, kScriptEdChooseSet);
    p.executeMenu->SetMaxValue(p.executeMenu->CountMenuItems());
    SStringArray keywords;
    WorkspaceKeywords(keywords);
    // Fills a menu with its fixed items followed by the workspace keywords and selects the prompt.
    // It stays silent meanwhile, so the filling does not arrive as a message.
    auto fillKeywords = [&](SPopupMenu* menu, std::initializer_list<const char*> leading) {
        menu->StopBroadcasting();
        menu->RemoveAll();
        for (const char* t : leading) ScriptEdAppend(menu, t);
        menu->AppendMenu(keywords, true);
        menu->SetMaxValue(menu->CountMenuItems());
        menu->SetValue(1);
        menu->StartBroadcasting();
    };
    fillKeywords(p.match2Key, {kScriptEdChoose});
    fillKeywords(p.match1Key, {kScriptEdChoose, kScriptEdDiskFolder, "-"});
    SStringArray names;
    FSampleMgr* samples = fWorkspace != nullptr ? fWorkspace->GetSampleMgr() : nullptr;
    // Collects each parameter name found in the samples once, ignoring case.
    for (SInt32 i = 1; samples != nullptr && i <= samples->SampleCount(); ++i) {
        FSample* s = samples->GetSample(i);
        for (SInt16 j = 0; s != nullptr && j < s->GetNParms(); ++j)
            if (GParameter* parm = s->GetParm(j, false); parm != nullptr && ScriptEdIndexCaseless(names, parm->Name()) < 0)
                *names[SStringArray::NextNewElement] = parm->Name();
    }
    // Offered for every script, even though no sample needs to have a parameter of this name.
    if (ScriptEdIndexCaseless(names, SString(XMLValue_AC_AS_UnivNeg)) < 0)
        *names[SStringArray::NextNewElement] = SString(XMLValue_AC_AS_UnivNeg);
    // One flag per entry of names, true while the parameter has a row in the dialog. Both lists
    // must grow together.
    TSArray<bool> inScript;
    for (SInt32 i = 0; i < names.GetCount(); ++i) inScript[i] = false;
    ScriptEdEnable(p.match2Value, false);
    ScriptEdEnable(p.match2Key, false);
    ScriptEdEnable(p.equalsCap, false);
    // These members outlive the dialog, so whatever an earlier editing session left in them is
    // reset.
    fCurrentScript.Clear();
    fCurrentRow = -1;
    fExtraKeywords.Clear();
    // current, currentItem and fCurrentRow describe the same choice. With a script, current is
    // true and currentItem is fCurrentRow + 4; without one they are false, 1 and -1.
    bool current = false;
    SInt32 currentItem = 1;

    auto clearRows = [&] {
        RemoveAllParameters(p.parmList);
        for (SInt32 i = 0; i < inScript.GetCount(); ++i) inScript[i] = false;
    };
    // Splits names between two menus: parameters with a row can be removed, the others can be
    // added. A menu left with no parameter to offer is disabled.
    auto refillParameterMenus = [&] {
        p.parameterMenu->StopBroadcasting();
        p.parameterMenu->RemoveAll();
        ScriptEdAppend(p.parameterMenu, kScriptEdChoose);
        ScriptEdAppend(p.parameterMenu, kScriptEdAddAll);
        p.removeMenu->StopBroadcasting();
        p.removeMenu->RemoveAll();
        ScriptEdAppend(p.removeMenu, kScriptEdChoose);
        bool anyToAdd = false, anyToRemove = false;
        for (SInt32 i = 0; i < names.GetCount(); ++i) {
            if (inScript[i]) {
                p.removeMenu->AppendMenu(*names[i], true);
                anyToRemove = true;
            } else {
                p.parameterMenu->AppendMenu(*names[i], true);
                anyToAdd = true;
            }
        }
        for (SPopupMenu* m : {p.parameterMenu, p.removeMenu}) {
            m->SetMaxValue(m->CountMenuItems());
            m->SetValue(1);
            m->StartBroadcasting();
        }
        ScriptEdEnable(p.parameterMenu, anyToAdd);
        ScriptEdEnable(p.removeMenu, anyToRemove);
    };
    // The three fixed items put script row i at item 4 + i. Rebuilding selects the prompt, so
    // currentItem goes back to 1 with it.
    auto refillScripts = [&] {
        p.scripts->StopBroadcasting();
        p.scripts->RemoveAll();
        ScriptEdAppend(p.scripts, kScriptEdChoose);
        ScriptEdAppend(p.scripts, kScriptEdNewScript);
        ScriptEdAppend(p.scripts, "-");
        for (SInt32 i = 0; i < GetScriptCount(); ++i) {
            SString name, text;
            GetScript(i, name, text);
            p.scripts->AppendMenu(name, true);
        }
        p.scripts->SetMaxValue(p.scripts->CountMenuItems());
        p.scripts->SetValue(1);
        p.scripts->StartBroadcasting();
        currentItem = 1;
    };
    auto reloadRunMenu = [&] {
        p.executeMenu->StopBroadcasting();
        LoadMenuItems(p.executeMenu->GetMenuUtility());
        // LoadMenuItems adds nothing when no script is chosen, and this keeps the prompt in the
        // menu even then.
        if (p.executeMenu->CountMenuItems() == 0) ScriptEdAppend(p.executeMenu, kScriptEdChooseSet);
        p.executeMenu->SetMaxValue(p.executeMenu->CountMenuItems());
        p.executeMenu->SetValue(1);
        p.executeMenu->StartBroadcasting();
    };

    // All start true or unequal, so that the first turn fills both the parameter menus and the
    // script menu.
    bool rowsChanged = true, scriptsChanged = true, lastValid = false, first = true;
    for (;;) {
        // 2. The state of the panes for this turn.
        const bool valid = CheckScriptValidity(dialog);
        // Besides bringing the lists up to date, the refill sets both menus back to their prompt
        // after a command.
        if (first || rowsChanged || valid != lastValid) refillParameterMenus();
        if (scriptsChanged) refillScripts();
        rowsChanged = scriptsChanged = first = false;
        lastValid = valid;
        ScriptEdEnable(p.deleteButton, current);
        ScriptEdEnable(p.controls, current);
        ScriptEdEnable(p.executeMenu, valid);
        // With no script chosen the person may always finish; with one, it has to be valid first.
        ScriptEdEnable(p.doneButton, valid || !current);

        const MessageT message = handler.DoDialog();
        // fIgnoreMessages is set while FillCompPopup rebuilds a menu, so messages from that time
        // are dropped.
        if (message == msg_Nothing || fIgnoreMessages) continue;

        // 3. The message.
        if (message == 'Canc') return;
        if (message == 'Done') {
            // Refused while the script is not valid (the button is disabled).
            if (current && !valid) continue;
            // The last write must come before the rows are removed, because StreamDialogToXML
            // reads the parameters from them.
            if (current) WriteDialogToCurrentScript(dialog);
            RemoveAllParameters(p.parmList);
            return;
        }
        if (message == 'Help') {
            LaunchHelpUrl(kEditorHelpPage);
            continue;
        }
        if (message == 'Scrp') {
            const SInt32 item = p.scripts->GetValue();
            if (item == currentItem) continue;
            // An incomplete script may not be left for another one. The menu has already moved to
            // the new item, so it is quietly put back.
            if (current && !valid) {
                Notify(kScriptEdNotValidNotice, "");
                ScriptEdSetQuietly(p.scripts, currentItem);
                continue;
            }
            // Written while the rows and fCurrentRow still belong to the old script. After
            // clearRows its parameters would be gone.
            if (current) WriteDialogToCurrentScript(dialog);
            clearRows();
            rowsChanged = true;
            // Starts from no script at all, so a cancelled name question or a row that cannot be
            // read ends in a consistent state.
            current = false;
            currentItem = 1;
            fCurrentRow = -1;
            fCurrentScript.Clear();
            if (item == 2) {
                SString answer;
                if (NameQuestionService::Get().Ask(SString(kScriptEdNamePrompt), SString(), answer) && !answer.IsBlank()) {
                    // The new row has a name and no text yet. Its text is filled once the dialog
                    // holds a valid script.
                    SStringArray* r = fScripts[SStringArray::NextNewElement];
                    r->operator[](0)->Assign(answer);
                    r->operator[](1)->Clear();
                    fCurrentScript = answer;
                    fCurrentRow = GetScriptCount() - 1;
                    current = true;
                    // Only one item is added instead of raising scriptsChanged, because a full
                    // refill would put the menu back on its prompt.
                    p.scripts->AppendMenu(answer, true);
                    p.scripts->SetMaxValue(p.scripts->CountMenuItems());
                    // With three scripts including the new one, 4 + 3 - 1 = 6 is the item of row
                    // 2.
                    currentItem = 4 + GetScriptCount() - 1;
                }
                ScriptEdSetQuietly(p.scripts, currentItem);
            } else if (item >= 4) {
                SString name, text;
                if (GetScript(item - 4, name, text)) {
                    current = true;
                    currentItem = item;
                    fCurrentRow = item - 4;
                    fCurrentScript = name;
                    SXMLElement script;
                    if (text.Length() > 0 && text.Data()[text.Length() - 1] != '\r') text.Append('\r');
                    // A script with empty or unreadable text is still made the current one, only
                    // without parameter rows.
                    if (text.Length() > 0 && script.StreamFrom(text)) {
                        StreamXMLToDialog(dialog, script, names, inScript);
                        fCurrentScript = name;   // the table's name rules
                    }
                }
                ScriptEdSetQuietly(p.scripts, currentItem);
            }
            // Comes after the script menu has been set, since LoadMenuItems finds the script
            // through that menu's value.
            reloadRunMenu();
            continue;
        }
        if (message == 'DScr') {
            if (!current) continue;
            if (!ConfirmButtonNames(kScriptEdDeleteConfirm, "Delete Script", "Cancel", 0)) continue;
            // The rows after the deleted one move up, so their menu items change too.
            // scriptsChanged below has the menu rebuilt for that reason.
            DeleteScript(fCurrentRow);
            clearRows();
            rowsChanged = scriptsChanged = true;
            current = false;
            fCurrentRow = -1;
            fCurrentScript.Clear();
            reloadRunMenu();
            continue;
        }

        bool handled = true;
        if (ScriptEdIsRowID(message)) {
            const SInt32 row = ScriptEdRowOf(message);
            const SInt32 slot = ScriptEdSlotOf(message);
            if (slot == kScriptEdKeyword) {
                const SString text = ScriptEdChosenText(ScriptEdFind<SPopupMenu>(p.parmList, message));
                if (ScriptEdIsKeywordText(text)) {
                    // A keyword picked in one row joins the extra list at the top of each row's
                    // menu. The refill keeps every row's own choice, as FillCompPopup restores it
                    // by text.
                    if (ScriptEdIndexCaseless(fExtraKeywords, text) < 0) *fExtraKeywords[SStringArray::NextNewElement] = text;
                    RefillRowKeywordPopups(p.parmList);
                }
            }
            // The lists behind the value and gate fields depend on the keyword, and those of the
            // gates on the value too, so the row's fields are checked again after either changes.
            if (slot == kScriptEdKeyword || slot == kScriptEdValue)
                for (SInt32 s = kScriptEdValue; s <= kScriptEdNegative; ++s)
                    if (auto* f = ScriptEdFind<SSmartEditField>(p.parmList, ScriptEdRowID(row, s))) f->CheckPopupStatus();
        } else if (message == 'AddC') {
            const SInt32 item = p.parameterMenu->GetValue();
            SString chosen = ScriptEdChosenText(p.parameterMenu);
            // Item 1 adds nothing, item 2 adds every parameter that has no row yet, and a later
            // item adds the one with the chosen name.
            for (SInt32 i = 0; item > 1 && i < names.GetCount(); ++i) {
                if (inScript[i] || (item != 2 && !names[i]->IsEqual(chosen))) continue;
                AddNewParameter(p.parmList, *names[i], nullptr, nullptr, nullptr, nullptr);
                inScript[i] = true;
            }
            rowsChanged = true;
        } else if (message == 'Remo') {
            if (p.removeMenu->GetValue() > 1) {
                SString chosen = ScriptEdChosenText(p.removeMenu);
                RemoveParameter(p.parmList, chosen);
                // Clearing the flag moves the parameter back to the menu of those that can be
                // added on the next turn.
                const SInt32 i = ScriptEdIndexCaseless(names, chosen);
                if (i >= 0) inScript[i] = false;
            }
            rowsChanged = true;
        } else if (message == 'Mtch' || message == 'MAnd') {
            // Both boxes lead here, but the second condition's panes follow the 'MAnd' box alone.
            const bool on = p.andValue->GetValue() != 0;
            ScriptEdEnable(p.match2Key, on);
            ScriptEdEnable(p.match2Value, on);
            ScriptEdEnable(p.equalsCap, on);
        } else if (message == 'Exec') {
            const SInt32 item = p.executeMenu->GetValue();
            if (item != 1 && current) {
                SString setName = ScriptEdChosenText(p.executeMenu);
                SString name = fCurrentScript;
                // The item number is the mode: for example 3 runs on all samples, and from 5 on
                // setName is the chosen primary value.
                RunScript(name, setName, item);
            }
            // Back to the prompt, so that the same command can be chosen again.
            ScriptEdSetQuietly(p.executeMenu, 1);
        } else if (message != 'OvrC' && message != 'Vali' && message != 'SScr' && message != 'C#ev' &&
                   message != 'K2Vl' && message != 'M1Ky' && message != 'M2Ky') {
            // A message the editor does not know has changed nothing in the script, so nothing is
            // written for it.
            handled = false;
        }
        // 4. A valid script keeps up with the dialog.
        if (handled && valid && current) {
            // valid was worked out at the top of the turn, before this message was handled; the
            // next turn works it out anew.
            WriteDialogToCurrentScript(dialog);
            // The run menu is built from the stored text and not from the panes, so the write has
            // to come first.
            reloadRunMenu();
        }
    }
}
