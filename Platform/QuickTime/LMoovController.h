#pragma once
// Panes that show a movie with its controller: LMoovController forwards
// drawing, clicks and idle time to the controller and keeps the controller's
// bounds in step with the pane; LMoovCommander adds the keyboard and the Edit
// menu with undo (LMoovControllerAction).
//
// Layout keys (besides a pane's): ctlcreate (controller creation flags),
// ctlflags (controller flags, sent with action 38), alias, moovid, moovflags
// (a movie to load at creation; there are no alias resources here, so a
// non-zero alias fails creation with resNotFound); for LMoovCommander
// editing, keys and chaincmds (0 or 1: allow editing, take keys, leave the
// edit commands' status to the commander chain).
#include "Platform/Framework/LPeriodical.h"
#include "Platform/PowerPlant/LAction.h"
#include "Platform/PowerPlant/LCommander.h"
#include "Platform/PowerPlant/LPane.h"
#include "Platform/QuickTime/QTMovieController.h"
#include "Platform/Toolbox/Files.h"

class LMoovController : public LPane, public LPeriodical {
public:
    enum { class_ID = 'MCtl' };

    explicit LMoovController(const SPaneInfo& inPaneInfo, UInt32 inCreationFlags = 0, UInt32 inControllerFlags = 0);
    explicit LMoovController(LStream* inStream);
    ~LMoovController() override;

    // Reads the movie file and shows it (a folder is refused with paramErr);
    // every error is thrown with its code.
    virtual void FindAndSetMovie(const FSSpec* inFile, SInt16 inAliasID, SInt16 inMovieID, SInt16 inNewMovieFlags,
                                 Boolean inOwnsMovie);
    // Shows the movie (null does nothing); owned movies go with the pane.
    virtual void SetMovie(Movie inMovie, Boolean inOwnsMovie);
    Movie GetMovie() const { return mMovie; }
    MovieController GetController() const { return mController; }

    void SpendTime(const EventRecord& inMacEvent) override;
    // The controller's action filter; true when the pane handled the action.
    virtual Boolean HandleAction(SInt16 inAction, void* ioParams);
    virtual void UserResizedController(SInt16 inWidthDelta, SInt16 inHeightDelta);
    virtual void UserChangedPlaying(Boolean inPlaying);
    virtual void SetControllerBoxFromPane();

    void SetCtlrValue(SInt16 inAction, const void* inParam);
    UInt32 GetInfo() const;
    Boolean IsPlaying() const;
    void StartPlaying(Boolean inStart = true);
    void StopPlaying();
    void GoToTime(TimeValue inTime);
    void GoToStartTime() { GoToTime(0); }
    void SetSelection(TimeValue inStart, TimeValue inDuration);
    void SelectAll();
    // The controller's area in the pane's local coordinates (the movie and
    // the bar when it shows); the empty rectangle without a controller.
    Rect GetControllerRect() const;
    void CleanupMovieController();
    SInt16 GetBarHeightDelta() const { return mBarHeightDelta; }
    SInt16 GetBarWidthDelta() const { return mBarWidthDelta; }

    void ResizeFrameBy(SInt16 inWidthDelta, SInt16 inHeightDelta, Boolean inRefresh) override;
    void MoveBy(SInt32 inHorizDelta, SInt32 inVertDelta, Boolean inRefresh) override;
    Boolean PointIsInFrame(SInt32 inHorizPort, SInt32 inVertPort) const override;

protected:
    void FinishCreateSelf() override;
    void DrawSelf() override;
    void ClickSelf(const SMouseDownEvent& inMouseDown) override;
    void HideSelf() override;
    void ActivateSelf() override;
    void DeactivateSelf() override;
    Boolean IsExposed() const;
    void InstallActionFilter();
    void RemoveActionFilter();

    MovieController mController = nullptr;
    Movie mMovie = nullptr;
    Boolean mOwnsMovie = false;
    Rect mControllerBox = {0, 0, 0, 0};
    Boolean mControllerSetsCursor = false;
    SInt16 mBarHeightDelta = 0;
    SInt16 mBarWidthDelta = 0;
    SInt16 mAliasID = 0;
    SInt16 mMovieID = 0;
    SInt16 mNewMovieFlags = 0;
    UInt32 mCreationFlags = 0;
    UInt32 mControllerFlags = 0;
};

class LMoovCommander : public LMoovController, public LCommander {
public:
    enum { class_ID = 'MCmd' };

    LMoovCommander(const SPaneInfo& inPaneInfo, Boolean inAllowEditing, Boolean inKeysEnabled,
                   Boolean inChainCommandStatus = false);
    explicit LMoovCommander(LStream* inStream);

    void SetMovie(Movie inMovie, Boolean inOwnsMovie) override;
    void AllowEditing(Boolean inAllow);
    Boolean IsEditingAllowed() const;
    // Edit command 11 to 15 to the controller's menu item and info flag.
    static Boolean CommandToMenuItemCode(CommandT inCommand, SInt16& outItem, UInt32& outFlag);
    void GetMenuString(CommandT inCommand, EventModifiers inModifiers, Boolean& outEnabled, Str255 outText) const;

    Boolean ObeyCommand(CommandT inCommand, void* ioParam) override;
    void FindCommandStatus(CommandT inCommand, Boolean& outEnabled, Boolean& outUsesMark, UInt16& outMark,
                           Str255 outName) override;
    Boolean HandleKeyPress(const EventRecord& inKeyEvent) override;

protected:
    void ClickSelf(const SMouseDownEvent& inMouseDown) override;

    Boolean mAllowEditing = false;
    Boolean mKeysEnabled = false;
    Boolean mChainCommandStatus = false;
};

// One edit command (cut 12, copy 13, paste 14, clear 15) on a controller,
// undone and redone through the controller's own undo toggle. Cut and copy
// put a movie of the selection on the clipboard (video/quicktime).
class LMoovControllerAction : public LAction {
public:
    LMoovControllerAction(CommandT inActionCode, MovieController inController, Boolean inAlreadyDone);

    Boolean CanRedo() const override;
    Boolean CanUndo() const override;
    void GetDescription(Str255 outRedoString, Str255 outUndoString) const override;
    void DoSelf();

protected:
    virtual void CutSelf();
    virtual void CopySelf();
    virtual void PasteSelf();
    virtual void ClearSelf();
    void RedoSelf() override;
    void UndoSelf() override;

    // The controller while it lives (the pane may go before the undo does).
    MovieController LiveController() const;

    CommandT mActionCode;
    MovieController mController;
    UInt64 mControllerSerial;
    Boolean mFirstRedoPending;
};
