#pragma once
// The strip of headings above the table editor's column list: one cell per
// display text of the rows, as wide as the list's tab stops, moving sideways
// with the list when it scrolls.
#include "Platform/PowerPlant/LPane.h"

class FTableColumnListBox;
class LStream;

class FTableColTitleBar : public LPane {
public:
    enum { class_ID = 'FTCT' };
    // The pane ID of the column list it labels, in its own superview.
    static constexpr PaneIDT kColumnListPane = 2;
    // The width of the rows' icon area, added to the first cell.
    static constexpr SInt16 kIconAreaWidth = 23;

    explicit FTableColTitleBar(LStream* inStream);
    explicit FTableColTitleBar(const SPaneInfo& inPaneInfo);
    ~FTableColTitleBar() override = default;

    FTableColumnListBox* GetListBox() const { return fListBox; }

    // The cell of heading i (1 to 5) in local coordinates, as drawn.
    Rect HeadingCell(SInt16 i) const;

protected:
    void DrawSelf() override;
    void FinishCreateSelf() override;
    void ActivateSelf() override;
    void DeactivateSelf() override;

    FTableColumnListBox* fListBox = nullptr;  // not owned
};
