// Iteration values of the layout editor and the samples a batch page shows.
#include "Source/UI/LayoutEditor/FLayout/FLayoutEditor.h"

#include "Platform/PowerPlant/LControl.h"
#include "Platform/PowerPlant/LView.h"
#include "SClass/MenuRelated/SPopupMenu.h"
#include "SClass/SRecListWindow/SRecListWindow.h"
#include "SClass/Strings/SStringAVTable.h"
#include "SClass/Strings/SStringFormat.h"
#include "SClass/Utilities/UFailedCheck.h"
#include "Source/Analysis/Groups/FGroup.h"
#include "Source/Documents/LayoutEditor/FLayout/FLayoutStream.h"
#include "Source/UI/LayoutEditor/FLayout/FLayoutView.h"
#include "Source/Data/Sample/FSample.h"
#include "Source/Documents/Workspace/FValueList.h"
#include "Source/Analysis/Workspace/Nodes/IAnalysisHost.h"

#include <algorithm>

namespace {

// Edit state in which AttributeChanged and DiscriminatorChanged do their work. In other states the
// text still reaches the view, but the pop-up, its label and the value stay as they were.
constexpr UInt8 kEditing = 2;
// StepIterationValue treats this text like an empty value, so stepping from it starts at the first
// value of the list.
const char* const kIterationOff = "Off";
// Stands in for an empty attribute in AttributeChanged, and is the iterator text that
// CheckIteratorsForTemplate looks for.
const char* const kIterationSample = "Sample";

bool IsEveryNth(const SString& attribute) { return attribute.IsEqual(SString(kLayoutIterateByNth)); }

// The keys the view hands on and the commands of the arrows and buttons.
enum class IterationStep { kFirst, kLast, kNext, kPrevious, kNone };

// Two codes lead to each step, a plain number and a four-character constant. An unknown code gives
// kNone, which moves nothing.
IterationStep StepOf(SInt32 how)
{
    switch (how) {
    case 1:
    case 'Frst': return IterationStep::kFirst;
    case 4:
    case 'Last': return IterationStep::kLast;
    case 11:
    case 'Prev': return IterationStep::kPrevious;
    case 12:
    case 'Next': return IterationStep::kNext;
    default: return IterationStep::kNone;
    }
}

// The number at the front of an every-Nth value ("4: name").
SInt32 EveryNthPosition(const SString& value)
{
    // Reads digits up to the first other character, so "12: name" gives 12 and a text without a
    // leading digit gives 0.
    SInt32 k = 0;
    for (SInt32 i = 0; i < value.Length(); ++i) {
        const char c = value.Data()[i];
        if (c < '0' || c > '9') break;
        // Stops before the next multiplication could overflow. The largest k that passes is
        // 100000000, which can grow to 1000000009 at most and still fits 32 bits.
        if (k > 100000000) break;
        k = k * 10 + (c - '0');
    }
    return k;
}

}  // namespace

// Null when there is no window, or when the pane is missing or is not an SPopupMenu. Callers must
// test the result.
SPopupMenu* FLayoutEditor::GetValuePopup() const
{
    SRecListWindow* window = GetEditorWindow();
    return window != nullptr ? dynamic_cast<SPopupMenu*>(window->FindPaneByID(kValuePopupPane)) : nullptr;
}

void FLayoutEditor::ResetValuePopup()
{
    if (SPopupMenu* popup = GetValuePopup()) popup->SetValue(1);
}

// ---- forwarding to the view --------------------------------------------------------------------

void FLayoutEditor::SetIterationAttribute(const SString& text)
{
    // The view takes the text first because AttributeChanged reads it back from there instead of
    // taking a parameter.
    if (FLayoutView* view = GetLayoutView()) view->SetIterationAttribute(text);
    AttributeChanged();
}

void FLayoutEditor::SetDiscriminator(const SString& text)
{
    if (FLayoutView* view = GetLayoutView()) view->SetDiscriminator(text);
    DiscriminatorChanged();
}

void FLayoutEditor::GetIterationAttribute(SString& text)
{
    // Cleared first, so that without a view the caller gets an empty text and not what its string
    // held before. The two getters below do the same.
    text.Clear();
    if (FLayoutView* view = GetLayoutView()) view->GetIterationAttribute(text);
}

void FLayoutEditor::GetDiscriminator(SString& text)
{
    text.Clear();
    if (FLayoutView* view = GetLayoutView()) view->GetDiscriminator(text);
}

void FLayoutEditor::GetIterationValue(SString& text)
{
    text.Clear();
    if (FLayoutView* view = GetLayoutView()) view->GetIterationValue(text);
}

void FLayoutEditor::PokeIterationValue(const SString& text)
{
    // Writes the value without telling anybody: no broadcast, no refresh and no change to the
    // pop-up. SetIterationValue adds those when the text differs.
    FLayoutView* view = GetLayoutView();
    if (view == nullptr) return;
    // The view keeps its value for an empty text; the record takes the text
    // as it is, so that an empty value really ends iterating.
    LayoutInfoRec info;
    view->GetLayoutInfo(info);
    info.SetIterationValue(text);
    view->SetLayoutInfo(info);
    SString value(text);
    view->SetIterationValue(value);
}

void FLayoutEditor::SetIterationValue(const SString& text)
{
    // The old value has to be read before the poke overwrites it. Setting the same text again then
    // causes no broadcast or redraw.
    SString previous;
    GetIterationValue(previous);
    PokeIterationValue(text);
    if (!previous.IsEqual(text)) IterationValueChanged();
}

void FLayoutEditor::ResetIterationValue() { SetIterationValue(SString()); }

bool FLayoutEditor::GetBatchFlag()
{
    FLayoutView* view = GetLayoutView();
    return view != nullptr && view->GetBatchFlag();
}

void FLayoutEditor::SetBatchFlag(bool flag)
{
    if (FLayoutView* view = GetLayoutView()) view->SetBatchFlag(flag);
}

// ---- the iteration controls ---------------------------------------------------------------------

void FLayoutEditor::AttributeChanged()
{
    SPopupMenu* popup = GetValuePopup();
    if (GetEditState() != kEditing || popup == nullptr) return;
    SString attribute, discriminator;
    GetIterationAttribute(attribute);
    GetDiscriminator(discriminator);
    // Both the value list and the label use this default; the attribute held by the view stays
    // empty.
    if (attribute.IsEmpty()) attribute.Assign(kIterationSample);
    // Taken before the pop-up is filled again, since the last line needs to know whether a value
    // was chosen under the old attribute.
    const SInt32 previousItem = popup->GetValue();

    FValueList values;
    if (fWorkspace != nullptr) values.AddValueForCurrentGroup(fWorkspace, attribute, discriminator);
    values.FillPopup(popup);

    SString label;
    if (IsEveryNth(attribute)) {
        // For this attribute the discriminator carries the count. Below 2 every sample is its own
        // step, so the label speaks of a sample number and not of an interval.
        const SInt32 n = FValueList::EveryNthCount(discriminator);
        if (n < 2) {
            label.Assign("Sample #");
        } else {
            SString ordinal;
            NumToCardinalString(n, ordinal);
            label.Assign("Every ");
            label.Append(ordinal);
        }
    } else {
        label = attribute;
    }
    popup->SetDescriptor(label);
    // A value chosen from the old list may mean nothing in the new one, so iteration goes back to
    // the first item. If the pop-up already stood there, the view's value is not written.
    if (previousItem != 1) ChangeIterationValue('Frst');
}

void FLayoutEditor::DiscriminatorChanged()
{
    if (GetEditState() != kEditing) return;
    BroadcastMessage(msg_LayoutIterationChanged);
    if (FLayoutView* view = GetLayoutView()) view->Refresh();
    SString attribute;
    GetIterationAttribute(attribute);
    // The every-Nth count is part of the discriminator, so the list and the label must be built
    // again. For other attributes the pop-up just returns to its first item.
    if (IsEveryNth(attribute))
        AttributeChanged();
    else
        ChangeIterationValue('Frst');
}

// Moves the pop-up and then copies the text of its item to the view. Item 1 is "Off", and the
// values run from item 2 to the item count.
void FLayoutEditor::ChangeIterationValue(SInt32 how)
{
    SPopupMenu* popup = GetValuePopup();
    if (popup == nullptr) return;
    const SInt32 current = popup->GetValue();
    const SInt32 count = popup->GetMaxValue();
    switch (StepOf(how)) {
    case IterationStep::kFirst: popup->SetValue(1); break;
    case IterationStep::kLast: popup->SetValue(count); break;
    // Stepping wraps among the values; "Off" is reached only by 'Frst'.
    case IterationStep::kNext: popup->SetValue(current < count ? current + 1 : 2); break;
    // With five items, stepping back from item 4 gives 3, while item 2 wraps to 5. Item 1 also
    // goes to 5, so stepping back from "Off" starts at the last value.
    case IterationStep::kPrevious: popup->SetValue(current >= 3 ? current - 1 : count); break;
    case IterationStep::kNone: break;
    }
    // Runs for kNone too: an unknown code writes the text of the item already shown.
    SString text;
    popup->GetStringValue(text);
    PokeIterationValue(text);
}

// The edit-mark guard lives to the end of the method and so covers the broadcast and refresh made
// by IterationValueChanged.
void FLayoutEditor::ValueChanged()
{
    // The list calls this once it has shown another layout: the items that
    // make their contents again for the shown value are not edited by that.
    StKeepEditMarks showingOnly(this);
    IterationValueChanged();
}

void FLayoutEditor::IterationValueChanged()
{
    // The pop-up first, so that the buttons follow the value now shown.
    if (SPopupMenu* popup = GetValuePopup()) {
        SString value;
        GetIterationValue(value);
        // An empty value, or one that the pop-up cannot select, is shown as item 1. The view's
        // text is left alone.
        if (value.IsEmpty() || popup->SetStringValue(value) <= 0) popup->SetValue(1);
    }
    EnableLayoutButtons();
    BroadcastMessage(msg_LayoutIterationChanged);
    FLayoutView* view = GetLayoutView();
    AssertMsg_(view != nullptr, "view");
    if (view != nullptr) view->Refresh();
}

void FLayoutEditor::EnableLayoutButtons()
{
    SPopupMenu* popup = GetValuePopup();
    SRecListWindow* window = GetEditorWindow();
    LView* area = window != nullptr ? dynamic_cast<LView*>(window->FindPaneByID(kLayoutArea)) : nullptr;
    if (popup != nullptr && area != nullptr) {
        const SInt32 current = popup->GetValue();
        const SInt32 count = popup->GetMaxValue();
        const struct {
            PaneIDT id;
            // With four items, item 2 enables just Next, item 3 both buttons and item 4 just
            // Previous. Previous stays off at item 2 because the item before it is "Off".
            bool enabled;
        } buttons[] = {{kPrevPane, current > 2}, {kNextPane, current < count}};
        for (const auto& b : buttons) {
            LPane* button = area->FindPaneByID(b.id);
            // Buttons already in the right state are skipped, which spares them a redraw.
            if (button == nullptr || button->IsEnabled() == b.enabled) continue;
            if (b.enabled)
                button->Enable();
            else
                button->Disable();
            button->Refresh();
        }
    }
    // Done even when the pop-up or the button area is missing.
    if (FLayoutView* view = GetLayoutView()) view->HiliteListButtons();
}

// ---- stepping and the samples of a page ---------------------------------------------------------

bool FLayoutEditor::IncrementIterationValue(SString* groupName)
{
    SString attribute, discriminator;
    GetIterationAttribute(attribute);
    GetDiscriminator(discriminator);
    FValueList values;
    // The list is built for this one step. A caller taking many steps can hold one list and one
    // hint and call StepIterationValue directly.
    values.AddValueForSampleGroup(fWorkspace, attribute, discriminator,
                                  groupName != nullptr ? *groupName : SString());
    // No position in the list is known yet.
    SInt32 hint = -1;
    return StepIterationValue(values, hint);
}

// Moves the view to the value after the current one. The hint belongs to the caller and goes with
// the list, so both should be kept together between calls.
bool FLayoutEditor::StepIterationValue(FValueList& values, SInt32& hint)
{
    SString current;
    GetIterationValue(current);
    SString next;
    if (!current.IsEmpty() && !current.IsEqual(SString(kIterationOff))) {
        values.NextValue(current, next, hint);
    } else if (values.GetCount() > 0) {
        next = *values[0];
        // The value just taken is entry 0, and the next call gets that position.
        hint = 0;
    }
    // No value to go to: the view keeps its current one, and false tells the caller to stop.
    if (next.IsEmpty()) return false;
    // Poked and not set, so stepping does not run IterationValueChanged for each value.
    PokeIterationValue(next);
    return true;
}

void FLayoutEditor::GetIterationByNthInfo(FGroup*& group, SInt32& n)
{
    group = FValueList::FindIterationGroup(fWorkspace, fBatchGroupName);
    // The batch's own group comes first, then a second search with an empty name. The group can
    // still be null afterwards, so callers must check it.
    if (group == nullptr) group = FValueList::FindIterationGroup(fWorkspace, SString());
    // Attributes other than every-Nth count as steps of one sample.
    n = 1;
    SString attribute, discriminator;
    GetIterationAttribute(attribute);
    if (IsEveryNth(attribute)) {
        GetDiscriminator(discriminator);
        n = FValueList::EveryNthCount(discriminator);
    }
}

SInt32 FLayoutEditor::GetBatchSamples(SampleIDT& id, bool useSample, SString& nodePath, SStringArray& parameters,
                                      SampleArray& out, SInt32 index)
{
    // Emptied before any return, so that no samples of an earlier call remain in the array.
    out.Clear();
    IAnalysisHost* host = AnalysisHostOf(fWorkspace);
    FSample* sample = host != nullptr ? host->SampleByID(id) : nullptr;
    const bool alive = sample != nullptr && !sample->WasDeleted();
    FLayoutView* view = GetLayoutView();
    const bool iterating = view != nullptr && view->IsIterating();
    // A living sample answers the request by itself when the caller insists on it or when nothing
    // iterates. Otherwise the group is searched for samples matching the current value.
    if (alive && (useSample || !iterating)) {
        out.InsertItem(0, sample);
        return out.GetCount();
    }

    FGroup* group = FValueList::FindIterationGroup(fWorkspace, fBatchGroupName);
    if (group == nullptr) group = FValueList::FindIterationGroup(fWorkspace, SString());
    if (group == nullptr) return 0;

    SString attribute, discriminator, value;
    GetIterationAttribute(attribute);
    GetDiscriminator(discriminator);
    GetIterationValue(value);
    SStringArray keywords;
    // Without discriminating the keyword list stays empty, and the every-Nth count below then
    // stays 1.
    if (view != nullptr && view->IsDiscriminating()) LayoutInfoRec::ConvertDiscriminatorToArray(discriminator, keywords);
    SStringAVTable table;
    if (iterating) table.AddItem(attribute, value);

    if (IsEveryNth(attribute)) {
        SInt32 n = 1;
        if (keywords.GetCount() > 0) n = FValueList::EveryNthCount(*keywords[0]);
        // Positions count from 1 and pages from 0. With n 4, the value "5: name" gives (5 - 1) /
        // 4, page 1; a value without a number is held at page 0.
        const SInt32 page = iterating ? std::max<SInt32>(EveryNthPosition(value) - 1, 0) / n : 0;
        // The batch ID is the item's place in its block, from 1.
        const SInt32 inBlock = (SInt32(id.batchID % UInt32(n)) + n - 1) % n;
        SString position;
        // With n 4 and page 1, batch ID 3 has place 2 in its block and gets position 1 * 4 + 2 + 1
        // = 7. Adding n - 1 before the second modulo keeps the place from going negative: batch ID
        // 4 gets place 3 and position 8.
        position.Append(page * n + inBlock + 1);
        // The row holding the page's value gives way to one with this item's own position.
        table.Clear();
        table.AddItem(attribute, position);
    }

    if (useSample && sample != nullptr && sample->WasDeleted()) {
        // A replacement shares the deleted sample's values of the table.
        for (SInt32 row = 0; row < table.GetNRows(); ++row)
            keywords.InsertItemAt(keywords.GetCount(), *table.GetCell(row, 0));
        // The rows have just been turned into keywords, so the old value must not be passed on as
        // a condition as well.
        table.Clear();
    }
    return group->GetMatchingSamples(nodePath, table, keywords, parameters, true, sample, out, index);
}

bool FLayoutEditor::CheckIteratorsForTemplate()
{
    // A record iterating by sample without matching keywords cannot find
    // the other samples of a template that holds items.
    const SInt32 count = GetNRecords();
    for (SInt32 row = 0; row < count; ++row) {
        DataListElement record{};
        GetRecord(row, record);
        // Records without a payload or with at most 700 bytes are passed over and cannot fail the
        // check.
        if (record.payload == nullptr || record.payloadLength <= 700) continue;
        LayoutInfoRec info;
        FLayoutStream::LayoutInfoPeek(record.payload, info);
        if (info.GetIterator().IsEqualCaseless(SString(kIterationSample)) && info.GetDiscriminator().IsEmpty())
            return false;
    }
    return true;
}

bool FLayoutEditor::ResetIteratorsForTemplate() { return true; }

// ---- the saved iteration texts ------------------------------------------------------------------

StIterationInfoSaver::StIterationInfoSaver(FLayoutEditor* editor) : fEditor(editor)
{
    // The saver holds a plain pointer, so the editor must outlive it. The three texts are copied
    // here and written back by the destructor.
    AssertMsg_(fEditor != nullptr, "fEditor");
    fEditor->GetIterationAttribute(fAttribute);
    fEditor->GetIterationValue(fValue);
    fEditor->GetDiscriminator(fDiscriminator);
}

StIterationInfoSaver::~StIterationInfoSaver()
{
    // Never throws: a failure to restore leaves the texts as the batch did.
    try {
        fEditor->SetIterationAttribute(fAttribute);
        fEditor->SetIterationValue(fValue);
        fEditor->SetDiscriminator(fDiscriminator);
        // Brings the pop-up, the buttons and the view in line with the value the view now holds,
        // without marking items as edited.
        fEditor->ValueChanged();
    } catch (...) {
    }
}
