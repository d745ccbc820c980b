#pragma once
// The list of layouts in the layout editor's window. A click that would
// change the page while its graphs still compute is held back: placeholders
// are forced (which cancels the computations) and the click is replayed by a
// task of the editor.
#include "SClass/SRecListWindow/SEditListView.h"

// A held-back click: the row under the pointer (-1 none), the click count
// and the modifier keys.
struct LayoutListClick {
    SInt32 row;
    SInt16 clickCount;
    UInt16 modifiers;
};
static_assert(sizeof(LayoutListClick) == 8);

class FLayoutListBox : public SEditListView {
public:
    enum { class_ID = 'FLst' };

    explicit FLayoutListBox(LStream* inStream);
    ~FLayoutListBox() override;
    FLayoutListBox(const FLayoutListBox&) = delete;
    FLayoutListBox& operator=(const FLayoutListBox&) = delete;

    void ClickSelf(const SMouseDownEvent& inMouseDown) override;
    // Handles a held-back click as a click on that row would have been.
    virtual void ReplayClick(const LayoutListClick& click);
    // The row, click count and modifiers of a mouse-down in the list.
    LayoutListClick DescribeClick(const SMouseDownEvent& inMouseDown);
};
