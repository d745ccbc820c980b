#pragma once
// The notebook's window controller. The window itself comes with the
// workspace window; until then the controller keeps the window's bounds and
// the size of its list pane so that they are stored and read back.
#include "Platform/Toolbox/MacTypes.h"
#include "SClass/Strings/SString.h"

class FWorkspace;
class VavArer;

class VavArerView {
public:
    // Registers with the notebook, which owns the controller from then on.
    VavArerView(VavArer* notebook, FWorkspace* workspace);
    virtual ~VavArerView();
    VavArerView(const VavArerView&) = delete;
    VavArerView& operator=(const VavArerView&) = delete;

    // The title becomes name + " VavArer".
    void SetWindowName(const SString& name);
    const SString& GetWindowTitle() const { return fTitle; }
    void Show() { fVisible = true; }
    bool IsVisible() const { return fVisible; }
    // The window's global bounds and the size of its list pane.
    void GetWindowInfo(Rect& bounds, SInt32& paneSize) const;
    // Marks the window placed; bounds wider than 0 and a positive pane size
    // are taken.
    void SetWindowInfo(Rect bounds, SInt32 paneSize);
    bool IsPlaced() const { return fPlaced; }

    // The notebook changed / an entry was added at index.
    void BookChanged() { ++fChanges; }
    void BookItemAdded(SInt32 index);
    SInt32 GetChangeCount() const { return fChanges; }
    SInt32 GetSelectedRow() const { return fSelectedRow; }

private:
    VavArer* fNotebook;
    FWorkspace* fWorkspace;
    SString fTitle;
    Rect fBounds{60, 60, 460, 660};
    SInt32 fPaneSize = 195;
    bool fPlaced = false;
    bool fVisible = false;
    SInt32 fChanges = 0;
    SInt32 fSelectedRow = -1;
};
