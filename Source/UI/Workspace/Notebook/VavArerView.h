#pragma once
// The notebook's window: the entries listed by name, date and time beside a
// display of the selected one with its comments, buttons to copy, save,
// print or open it elsewhere, a magnification menu, and the frame controls
// of a tiled-picture entry. The window is built the first time it is needed
// (shown, or its list asked for); until then the controller keeps the
// window's bounds and list-pane size so that they are stored and read back.
// Closing the window hides it.
#include "Platform/Framework/LListener.h"
#include "Platform/PowerPlant/LCommander.h"
#include "Platform/Toolbox/MacTypes.h"
#include "SClass/Strings/SString.h"
#include "Source/Documents/Workspace/VavArer.h"

class FWorkspace;
class LBevelButton;
class LBroadcasterEditField;
class LPane;
class LScroller;
class LTextEditView;
class LView;
class LWindow;
class ListTableView;
class SCaption;
class SPaneSeparatorBar;
class SPicture;
class VavArer;
class VavArerEntry;

constexpr ResIDT kSBVResource = 200;

class VavArerView : public LCommander, public LListener, public INotebookView {
public:
    // Registers with the notebook, which owns the controller from then on.
    VavArerView(VavArer* notebook, FWorkspace* workspace);
    ~VavArerView() override;
    VavArerView(const VavArerView&) = delete;
    VavArerView& operator=(const VavArerView&) = delete;

    // The title becomes name + " VavArer".
    void SetWindowName(const SString& name);
    const SString& GetWindowTitle() const { return fTitle; }
    // Shows and selects the window (built when needed); the list is the target.
    void Show() override;
    bool IsVisible() const;
    // The window's global bounds and the size of its list pane.
    void GetWindowInfo(Rect& bounds, SInt32& paneSize) const override;
    // Marks the window placed; bounds wider than 0 whose title strip is on
    // a screen, and a positive pane size, are taken.
    void SetWindowInfo(Rect bounds, SInt32 paneSize) override;
    bool IsPlaced() const { return fPlaced; }

    // The notebook changed / an entry was added at index.
    void BookChanged() override;
    void BookItemAdded(SInt32 index) override;
    // Shows the selected entry with the magnification item given (null: the
    // menu's current one).
    void DisplaySelected(SInt32* magnification);
    SInt32 GetChangeCount() const { return fChanges; }
    // The selected row (the first one; -1 without).
    SInt32 GetSelectedRow() const;

    // The window, built on the first call (null without a layout).
    LWindow* MakeWindow();
    LWindow* GetWindow() const { return fWindow; }
    VavArerEntry* GetDisplayedEntry() const { return fDisplayed; }
    // The notebook's total size as the window shows it ("2Mb").
    static SString SizeText(SInt64 bytes);

    Boolean AllowSubRemoval(LCommander* sub) override;
    Boolean ObeyCommand(CommandT command, void* param) override;
    void FindCommandStatus(CommandT command, Boolean& enabled, Boolean& usesMark, UInt16& mark,
                           Str255 name) override;
    Boolean HandleKeyPress(const EventRecord& keyEvent) override;
    void ListenToMessage(MessageT message, void* param) override;

protected:
    void DontBeTarget() override;

private:
    void StoreComments();
    void Navigate(bool next);
    void DeleteSelected();
    void NewTextItem();
    void Paste();
    void EditEntry();
    void SetFrame(SInt32 n);
    void ChangeFrame(SInt32 delta);
    void OutputSelected(UInt32 command);
    VavArerEntry* SingleSelectedEntry(SInt32* row = nullptr) const;
    void MarkModified();
    // Forgets the window and its panes once something else deleted it
    // (all windows go when the program ends); answers whether it lives.
    bool WindowAlive() const;

    VavArer* fNotebook;
    FWorkspace* fWorkspace;
    LWindow* fWindow = nullptr;
    VavArerEntry* fDisplayed = nullptr;
    SString fTitle;
    Rect fBounds{60, 60, 460, 660};
    SInt32 fPaneSize = 195;
    bool fPlaced = false;
    bool fHasBounds = false;   // bounds read from a workspace
    bool fBuilding = false;
    SInt32 fChanges = 0;
    SInt32 fSelectedRow = -1;   // kept while there is no window

    ListTableView* fList = nullptr;
    SPicture* fRenderView = nullptr;
    LTextEditView* fCommentField = nullptr;
    LView* fControls = nullptr;
    LView* fFrameControl = nullptr;
    LBroadcasterEditField* fFrameNumber = nullptr;
    LPane* fViewButton = nullptr;
    LBevelButton* fPrintButton = nullptr;
    LBevelButton* fLaunchButton = nullptr;
    LBevelButton* fMagMenu = nullptr;
    LScroller* fPictScroll = nullptr;
    SCaption* fSizeInfo = nullptr;
    SPaneSeparatorBar* fListBar = nullptr;
};
