/*
 * Clicks on the list go straight to the base list while the page is idle or already forced to
 * placeholders; otherwise they are packed into a handle and posted to the editor as a task.
 * ClickSelf decides which, DescribeClick reduces the mouse-down to a small record, and ReplayClick
 * acts on that record later. The row is found at press time, so the replay checks it against the
 * row count of that later moment.
 */
#include "Source/UI/LayoutEditor/FLayout/FLayoutListBox.h"

#include "Platform/Framework/LException.h"
#include "Platform/PowerPlant/UMouseTracking.h"
#include "Platform/Toolbox/MacMemory.h"
#include "SClass/Utilities/UFailedCheck.h"
#include "Source/UI/LayoutEditor/FLayout/FLayoutEditor.h"

#include <cstring>

FLayoutListBox::FLayoutListBox(LStream* inStream) : SEditListView(inStream) {}

FLayoutListBox::~FLayoutListBox() = default;

LayoutListClick FLayoutListBox::DescribeClick(const SMouseDownEvent& inMouseDown)
{
    LayoutListClick click{-1, 0, inMouseDown.macEvent.modifiers};
    SInt32 row = -1;
    const SInt16 state = GetClickState(inMouseDown, row);
    click.row = row;
    // State 4 becomes one click, 5 two, 0 none and other states 3. On a valid row ReplayClick acts
    // on counts 1 and 2 and drops the rest.
    click.clickCount = state == 4 ? 1 : state == 5 ? 2 : state == 0 ? 0 : 3;
    return click;
}

void FLayoutListBox::ClickSelf(const SMouseDownEvent& inMouseDown)
{
    auto* editor = dynamic_cast<FLayoutEditor*>(GetDocument());
    if (editor == nullptr) {
        AssertionFailed("editor", __FILE__, __LINE__);
        return;
    }
    FLayoutView* view = editor->GetLayoutView();
    if (view == nullptr) {
        AssertionFailed("view", __FILE__, __LINE__);
        return;
    }
    if (editor->GetForcePlaceholders() || !view->AnyObjectsComputing()) {
        SEditListView::ClickSelf(inMouseDown);
        return;
    }
    // Forcing placeholders cancels the page's computations; the click runs
    // once the task manager gets to it.
    editor->ForcePlaceHolders(true);
    const LayoutListClick click = DescribeClick(inMouseDown);
    Handle data = NewHandle(sizeof click);
    ThrowIfMemFail_(data);
    // The master pointer is used for this one copy and not kept, as the block may move later.
    std::memcpy(*data, &click, sizeof click);
    editor->PostEditorTask(kLayoutTaskViewClick, data);
}

void FLayoutListBox::ReplayClick(const LayoutListClick& click)
{
    if (!fNeverTarget && !IsTarget()) LCommander::SwitchTarget(this);
    // Rows can have gone since the press. Listeners get -1 through a pointer to a local, so they
    // must read it during the broadcast.
    if (click.row < 0 || click.row >= RowCount()) {
        SInt32 none = -1;
        BroadcastMessage(msg_ListSelectionChanged, &none);
        return;
    }
    if (click.clickCount == 2) {
        if (fDblClickMsg != msg_Nothing) BroadcastMessage(fDblClickMsg, this);
        return;
    }
    if (click.clickCount != 1) return;
    EventRecord event{};
    event.what = mouseDown;
    event.modifiers = click.modifiers;
    // Released long ago: selecting, never dragging.
    event.message = 'NoMv';
    SelectOrDragCell(click.row, event);
}
