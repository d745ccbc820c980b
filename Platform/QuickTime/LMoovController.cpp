/*
 * Shows a QuickTime movie with its controller bar in a pane and runs clipboard edits on it as
 * undoable actions. SetMovie builds the controller, fits the pane to it and installs a filter,
 * through which the controller's own actions come back to HandleAction. Playing or a jump in time
 * starts repeated calls of SpendTime, which idles the controller and ends the repeating once
 * nothing plays. The commander adds keys, menu state and commands on top; its edits are posted as
 * actions that hold the controller with a serial number, since SetMovie may delete that controller
 * while an action still waits to be undone.
 */
#include "Platform/QuickTime/LMoovController.h"

#include "Platform/Framework/LException.h"
#include "Platform/Framework/UEventPump.h"
#include "Platform/Framework/UScrap.h"
#include "Platform/Geometry/QDGeometry.h"
#include "Platform/PowerPlant/LLayout.h"
#include "Platform/Toolbox/MacMemory.h"

#include <algorithm>
#include <cstring>

namespace {

// Carries the number in the pointer value itself, not the address of a variable, so the receiver
// must cast it back and not dereference it.
void *QTFlagParam(UInt32 value)
{
    return reinterpret_cast<void*>(static_cast<uintptr_t>(value));
}

// The first byte holds the length and no terminator follows: "Undo" becomes 4 and then four bytes.
// Text beyond 255 bytes is cut, as the length must fit in one byte.
void QTCopyToStr255(const std::string& text, Str255 out)
{
    const size_t n = std::min<size_t>(text.size(), 255);
    out[0] = static_cast<UInt8>(n);
    std::memcpy(out + 1, text.data(), n);
}

}  // namespace

// ---- LMoovController ----

LMoovController::LMoovController(const SPaneInfo& inPaneInfo, UInt32 inCreationFlags, UInt32 inControllerFlags)
    : LPane(inPaneInfo), mCreationFlags(inCreationFlags), mControllerFlags(inControllerFlags)
{
    mClassID = class_ID;
}

LMoovController::LMoovController(LStream* inStream) : LPane(inStream)
{
    // A value the layout does not give counts as 0, so a pane without these entries has no flags
    // set and no alias.
    const LLayoutObject& obj = LayoutOf(inStream);
    mCreationFlags = static_cast<UInt32>(obj.GetNumber("ctlcreate", 0));
    mControllerFlags = static_cast<UInt32>(obj.GetNumber("ctlflags", 0));
    mAliasID = static_cast<SInt16>(obj.GetNumber("alias", 0));
    mMovieID = static_cast<SInt16>(obj.GetNumber("moovid", 0));
    mNewMovieFlags = static_cast<SInt16>(obj.GetNumber("moovflags", 0));
}

LMoovController::~LMoovController()
{
    CleanupMovieController();
}

void LMoovController::FinishCreateSelf()
{
    LPane::FinishCreateSelf();
    // A movie named by an alias resource: there are none on this system.
    if (mAliasID != 0) Throw_(resNotFound);
}

// The three SInt16 arguments are ignored. A missing or empty file spec and a folder are refused
// before the current movie is touched.
void LMoovController::FindAndSetMovie(const FSSpec* inFile, SInt16, SInt16, SInt16, Boolean inOwnsMovie)
{
    if (inFile == nullptr || FSSpecIsEmpty(*inFile)) Throw_(paramErr);
    Boolean isFolder = false;
    const OSErr err = FSpIsFolder(inFile, &isFolder);
    if (err != noErr) Throw_(err);
    if (isFolder) Throw_(paramErr);
    std::unique_ptr<QTMovie> movie = QTMovie::ReadFile(FSSpecPath(*inFile));
    QTMovie* raw = movie.release();
    try {
        SetMovie(raw, inOwnsMovie);
    } catch (...) {
        // If SetMovie threw before it stored raw in mMovie, the pane does not own the movie yet
        // and it is deleted here. Once stored, CleanupMovieController deletes it, and deleting it
        // here as well would free it twice.
        if (inOwnsMovie && mMovie != raw) delete raw;
        throw;
    }
}

void LMoovController::SetMovie(Movie inMovie, Boolean inOwnsMovie)
{
    // A null movie leaves the present movie and controller in place; it does not empty the pane.
    if (inMovie == nullptr) return;
    CleanupMovieController();
    Rect frame;
    CalcLocalFrameRect(frame);
    // The movie starts at its natural size from the frame's top left corner; Rect lists top, left,
    // bottom, right.
    Rect box = {frame.top, frame.left, static_cast<SInt16>(frame.top + inMovie->Height()),
                static_cast<SInt16>(frame.left + inMovie->Width())};
    inMovie->SetBox(box);
    mController = new QTMovieController(inMovie, box, mCreationFlags);
    mMovie = inMovie;
    mOwnsMovie = inOwnsMovie;
    mControllerSetsCursor = false;
    // The flags go in before the filter is installed, so HandleAction does not see the actions of
    // the set-up.
    mController->DoAction(mcActionSetFlags, QTFlagParam(mControllerFlags));
    bool setsCursor = false;
    mController->DoAction(mcActionGetCursorSettingEnabled, &setsCursor);
    mControllerSetsCursor = setsCursor;

    // How much the bar adds, measured with it shown and hidden.
    const bool wasVisible = mController->IsVisible();
    // If the window is 160 by 136 with the bar and 160 by 120 without it, the deltas are 16 high
    // and 0 wide. The visibility found at the start is put back afterwards.
    mController->SetVisible(true);
    const Rect shown = mController->GetWindowRect();
    mController->SetVisible(false);
    const Rect hidden = mController->GetWindowRect();
    mController->SetVisible(wasVisible);
    mBarHeightDelta = static_cast<SInt16>((shown.bottom - shown.top) - (hidden.bottom - hidden.top));
    mBarWidthDelta = static_cast<SInt16>((shown.right - shown.left) - (hidden.right - hidden.left));

    const Rect now = mController->GetWindowRect();
    // The base method is named outright because this class's ResizeFrameBy would also set the
    // controller's bounds; that is done once, below, when the frame is final. A frame of 100 by 80
    // around a window of 160 by 136 grows by 60 and 56.
    LPane::ResizeFrameBy(static_cast<SInt16>((now.right - now.left) - mFrameSize.width),
                         static_cast<SInt16>((now.bottom - now.top) - mFrameSize.height), false);
    SetControllerBoxFromPane();
    InstallActionFilter();
    Refresh();
}

void LMoovController::InstallActionFilter()
{
    if (mController == nullptr) return;
    // The filter captures this, so it must not outlive the pane; the destructor deletes the
    // controller, and the filter is of no use after that. An exception from HandleAction is turned
    // into false and does not pass through the controller's code.
    mController->SetActionFilter([this](SInt16 action, void* params) -> bool {
        try {
            return HandleAction(action, params);
        } catch (...) {
            return false;
        }
    });
}

void LMoovController::RemoveActionFilter()
{
    if (mController != nullptr) mController->SetActionFilter(nullptr);
}

// Fits the controller to the pane, the reverse of the mcActionControllerSizeChanged case.
// mControllerBox is kept in port coordinates, while the controller gets local ones.
void LMoovController::SetControllerBoxFromPane()
{
    if (mController == nullptr) return;
    CalcPortFrameRect(mControllerBox);
    Rect box;
    CalcLocalFrameRect(box);
    // The controller's bounds count the bar even when it is hidden: a pane 120 high with a bar of
    // 16 gives bounds 136 high.
    if (!mController->IsVisible()) {
        box.bottom = static_cast<SInt16>(box.bottom + mBarHeightDelta);
        box.right = static_cast<SInt16>(box.right + mBarWidthDelta);
    }
    // The filter is off during SetBounds so that a size action raised by it is not taken for a
    // resize by the user, which would change the pane again.
    RemoveActionFilter();
    mController->SetBounds(box);
    InstallActionFilter();
}

Boolean LMoovController::HandleAction(SInt16 inAction, void* ioParams)
{
    switch (inAction) {
    case mcActionGoToTime:
        // A stopped movie gets no idle time, so repeating is started to bring the new frame in.
        // SpendTime stops it again after its pass if the movie still does not play.
        if (!IsPlaying()) StartRepeating();   // the new frame is idled in
        return false;
    case mcActionControllerSizeChanged: {
        if (mController == nullptr) return false;
        Rect bounds = mController->GetBounds();
        SInt16 height = static_cast<SInt16>(bounds.bottom - bounds.top);
        SInt16 width = static_cast<SInt16>(bounds.right - bounds.left);
        // Takes off the hidden bar that SetControllerBoxFromPane added: bounds 136 high with a bar
        // of 16 make 120, and a pane 100 high then grows by 20.
        if (!mController->IsVisible()) {
            height = static_cast<SInt16>(height - mBarHeightDelta);
            width = static_cast<SInt16>(width - mBarWidthDelta);
        }
        UserResizedController(static_cast<SInt16>(width - mFrameSize.width),
                              static_cast<SInt16>(height - mFrameSize.height));
        return true;
    }
    case mcActionPlay: {
        // The parameter is the rate itself, carried as a pointer, so any rate but 0 counts as
        // playing, backwards too. Stopping needs no call here, as SpendTime ends the repeating.
        const Boolean playing = reinterpret_cast<intptr_t>(ioParams) != 0;
        UserChangedPlaying(playing);
        if (playing) StartRepeating();
        return false;
    }
    default:
        return false;
    }
}

void LMoovController::UserResizedController(SInt16 inWidthDelta, SInt16 inHeightDelta)
{
    // Uses the base method because the controller already has its new size; the override would
    // send the bounds back to it.
    LPane::ResizeFrameBy(inWidthDelta, inHeightDelta, true);
    CalcPortFrameRect(mControllerBox);
}

void LMoovController::UserChangedPlaying(Boolean) {}

void LMoovController::SpendTime(const EventRecord&)
{
    if (mController == nullptr) return;
    // Idling comes before the playing test, so a stopped movie still gets one pass after a jump in
    // time. A hidden pane is not idled.
    if (IsExposed() && mController->Idle(UEventPump::Ticks())) Refresh();
    if (!IsPlaying()) StopRepeating();
}

void LMoovController::SetCtlrValue(SInt16 inAction, const void* inParam)
{
    if (mController != nullptr) mController->DoAction(inAction, const_cast<void*>(inParam));
}

UInt32 LMoovController::GetInfo() const
{
    return mController == nullptr ? 0 : mController->GetInfo();
}

Boolean LMoovController::IsPlaying() const
{
    // An interactive movie does not count as playing even with the playing bit set. Without a
    // controller GetInfo gives 0, so true here also means that mController is not null.
    const UInt32 info = GetInfo();
    return (info & mcInfoIsPlaying) != 0 && (info & mcInfoMovieIsInteractive) == 0;
}

void LMoovController::StartPlaying(Boolean inStart)
{
    if (mController == nullptr || !IsExposed() || (GetInfo() & mcInfoMovieIsInteractive) != 0) return;
    // mMovie needs no test: SetMovie sets it with mController and CleanupMovieController clears
    // both. A preferred rate of 1.0 travels as 0x00010000, and 0 stops the movie.
    const Fixed rate = inStart ? mMovie->GetPreferredRate() : 0;
    mController->DoAction(mcActionPlay, reinterpret_cast<void*>(static_cast<intptr_t>(rate)));
    Refresh();
}

void LMoovController::StopPlaying()
{
    if (IsExposed() && IsPlaying()) StartPlaying(false);
}

void LMoovController::GoToTime(TimeValue inTime)
{
    if (mController == nullptr || mMovie == nullptr) return;
    // inTime counts in the movie's own time scale: at 600 units a second, 300 is half a second in.
    TimeRecord record{inTime, mMovie->GetTimeScale(), mMovie->GetTimeBase()};
    mController->DoAction(mcActionGoToTime, &record);
    Refresh();
}

void LMoovController::SetSelection(TimeValue inStart, TimeValue inDuration)
{
    if (mController == nullptr || mMovie == nullptr) return;
    TimeRecord start{inStart, mMovie->GetTimeScale(), mMovie->GetTimeBase()};
    // The second value is a length, not an end: to select 100 to 250, pass 100 and 150.
    TimeRecord length{inDuration, mMovie->GetTimeScale(), mMovie->GetTimeBase()};
    mController->DoAction(mcActionSetSelectionBegin, &start);
    mController->DoAction(mcActionSetSelectionDuration, &length);
    Refresh();
}

void LMoovController::SelectAll()
{
    if (mMovie != nullptr) SetSelection(0, mMovie->GetDuration());
}

Rect LMoovController::GetControllerRect() const
{
    return mController == nullptr ? Rect{0, 0, 0, 0} : mController->GetWindowRect();
}

// Used by the destructor and before each new movie. The movie is stopped even when the pane does
// not own it, as it may live on elsewhere. The controller goes before the movie it was built on,
// and the members are cleared so that a second call finds nothing to delete.
void LMoovController::CleanupMovieController()
{
    if (mController != nullptr) {
        if (mMovie != nullptr && mMovie->GetRate() != 0) mMovie->SetRate(0);
        delete mController;
        mController = nullptr;
    }
    if (mOwnsMovie) delete mMovie;
    mMovie = nullptr;
    mOwnsMovie = false;
    StopRepeating();
}

void LMoovController::ResizeFrameBy(SInt16 inWidthDelta, SInt16 inHeightDelta, Boolean inRefresh)
{
    // The base call comes first because the controller's box is worked out from the new frame.
    LPane::ResizeFrameBy(inWidthDelta, inHeightDelta, inRefresh);
    if (inWidthDelta != 0 || inHeightDelta != 0) SetControllerBoxFromPane();
}

void LMoovController::MoveBy(SInt32 inHorizDelta, SInt32 inVertDelta, Boolean inRefresh)
{
    LPane::MoveBy(inHorizDelta, inVertDelta, inRefresh);
    if (inHorizDelta != 0 || inVertDelta != 0) SetControllerBoxFromPane();
}

Boolean LMoovController::PointIsInFrame(SInt32 inHorizPort, SInt32 inVertPort) const
{
    // Narrows the hit area to the controller's window, so a click in a part of the frame it does
    // not cover misses the pane. Without a controller the whole frame counts. Point takes v before
    // h.
    if (!LPane::PointIsInFrame(inHorizPort, inVertPort)) return false;
    if (mController == nullptr) return true;
    Point local = {static_cast<SInt16>(inVertPort), static_cast<SInt16>(inHorizPort)};
    PortToLocalPoint(local);
    const Rect area = mController->GetWindowRect();
    return PtInRect(local, &area);
}

void LMoovController::DrawSelf()
{
    if (mController != nullptr) mController->Draw();
}

void LMoovController::ClickSelf(const SMouseDownEvent& inMouseDown)
{
    if (mController == nullptr || !IsExposed()) return;
    if (mController->Click(inMouseDown.whereLocal, inMouseDown.macEvent.modifiers)) Refresh();
}

void LMoovController::HideSelf()
{
    if (IsPlaying()) {
        // Stopped whether or not the pane still counts as shown.
        mController->DoAction(mcActionPlay, nullptr);
    }
}

void LMoovController::ActivateSelf()
{
    if (mController != nullptr && IsExposed()) Refresh();
}

void LMoovController::DeactivateSelf()
{
    if (mController != nullptr && IsExposed()) Refresh();
}

Boolean LMoovController::IsExposed() const
{
    return IsVisible();
}

// ---- LMoovCommander ----

LMoovCommander::LMoovCommander(const SPaneInfo& inPaneInfo, Boolean inAllowEditing, Boolean inKeysEnabled,
                               Boolean inChainCommandStatus)
    : LMoovController(inPaneInfo), mAllowEditing(inAllowEditing), mKeysEnabled(inKeysEnabled),
      mChainCommandStatus(inChainCommandStatus)
{
    mClassID = class_ID;
}

LMoovCommander::LMoovCommander(LStream* inStream) : LMoovController(inStream)
{
    const LLayoutObject& obj = LayoutOf(inStream);
    mAllowEditing = obj.GetNumber("editing", 0) != 0;
    mKeysEnabled = obj.GetNumber("keys", 0) != 0;
    mChainCommandStatus = obj.GetNumber("chaincmds", 0) != 0;
}

void LMoovCommander::SetMovie(Movie inMovie, Boolean inOwnsMovie)
{
    // Each new controller starts without this pane's settings, so editing and keys are set again
    // after the base call. The null test covers a null movie given to a pane that had none.
    LMoovController::SetMovie(inMovie, inOwnsMovie);
    if (mController == nullptr) return;
    AllowEditing(mAllowEditing);
    SetCtlrValue(mcActionSetKeysEnabled, QTFlagParam(mKeysEnabled));
    SetCtlrValue(mcActionSetKeyboardFocusEnabled, QTFlagParam(mKeysEnabled));
}

void LMoovCommander::AllowEditing(Boolean inAllow)
{
    // inAllow is not kept in mAllowEditing: the next SetMovie goes back to the stored value.
    // Interactive movies are left alone.
    if (mController == nullptr || (GetInfo() & mcInfoMovieIsInteractive) != 0) return;
    mController->EnableEditing(inAllow);
}

Boolean LMoovCommander::IsEditingAllowed() const
{
    return (GetInfo() & mcInfoEditingEnabled) != 0;
}

Boolean LMoovCommander::CommandToMenuItemCode(CommandT inCommand, SInt16& outItem, UInt32& outFlag)
{
    switch (inCommand) {
    case cmd_Undo: outItem = mcMenuUndo; outFlag = mcInfoUndoAvailable; return true;
    case cmd_Cut: outItem = mcMenuCut; outFlag = mcInfoCutAvailable; return true;
    case cmd_Copy: outItem = mcMenuCopy; outFlag = mcInfoCopyAvailable; return true;
    case cmd_Paste: outItem = mcMenuPaste; outFlag = mcInfoPasteAvailable; return true;
    case cmd_Clear: outItem = mcMenuClear; outFlag = mcInfoClearAvailable; return true;
    default: return false;
    }
}

void LMoovCommander::GetMenuString(CommandT inCommand, EventModifiers inModifiers, Boolean& outEnabled,
                                   Str255 outText) const
{
    SInt16 item = 0;
    UInt32 flag = 0;
    // Cleared first, so that a command without a menu item, or a pane without a controller, reads
    // as disabled; outText is then left as it was.
    outEnabled = false;
    if (!CommandToMenuItemCode(inCommand, item, flag) || mController == nullptr) return;
    outEnabled = (GetInfo() & flag) == flag;
    QTCopyToStr255(mController->GetMenuString(inModifiers, item), outText);
}

Boolean LMoovCommander::ObeyCommand(CommandT inCommand, void* ioParam)
{
    switch (inCommand) {
    case cmd_Cut:
    case cmd_Copy:
    case cmd_Paste:
    case cmd_Clear: {
        // The edit is not done here: false marks the action as not yet done, and its first
        // RedoSelf carries it out.
        auto* action = new (std::nothrow) LMoovControllerAction(inCommand, mController, false);
        ThrowIfNil_(action);
        PostAction(this, action);
        Refresh();
        return true;
    }
    case cmd_SelectAll:
        SelectAll();
        return true;
    default:
        return LCommander::ObeyCommand(inCommand, ioParam);
    }
}

void LMoovCommander::FindCommandStatus(CommandT inCommand, Boolean& outEnabled, Boolean& outUsesMark,
                                       UInt16& outMark, Str255 outName)
{
    // The range test relies on the edit commands being numbered together from cmd_Cut to
    // cmd_Clear. With mChainCommandStatus set, their state is left to LCommander.
    if (inCommand >= cmd_Cut && inCommand <= cmd_Clear && !mChainCommandStatus) {
        GetMenuString(inCommand, 0, outEnabled, outName);
        return;
    }
    if (inCommand == cmd_SelectAll) {
        outEnabled = IsEditingAllowed();
        return;
    }
    LCommander::FindCommandStatus(inCommand, outEnabled, outUsesMark, outMark, outName);
}

Boolean LMoovCommander::HandleKeyPress(const EventRecord& inKeyEvent)
{
    if (mController == nullptr) return false;
    // A key the controller refuses goes on to LCommander. One it takes may change what can be cut
    // or undone, so the command states are marked for update.
    if (mKeysEnabled && IsExposed() &&
        mController->Key(static_cast<char>(inKeyEvent.message & charCodeMask), inKeyEvent.modifiers)) {
        LCommander::SetUpdateCommandStatus(true);
        Refresh();
        return true;
    }
    return LCommander::HandleKeyPress(inKeyEvent);
}

void LMoovCommander::ClickSelf(const SMouseDownEvent& inMouseDown)
{
    // Becoming the target comes first, so that key presses and commands after the click reach this
    // pane.
    if (!IsTarget()) LCommander::SwitchTarget(this);
    LMoovController::ClickSelf(inMouseDown);
}

// ---- LMoovControllerAction ----

LMoovControllerAction::LMoovControllerAction(CommandT inActionCode, MovieController inController,
                                             Boolean inAlreadyDone)
    : LAction(150, 2, inAlreadyDone), mActionCode(inActionCode), mController(inController),
      mControllerSerial(inController == nullptr ? 0 : inController->GetSerial()), mFirstRedoPending(!inAlreadyDone)
{
}

// The stored pointer may outlast its controller, and a later controller may get the same address;
// the serial tells the two apart. Every method here must go through this call before using the
// controller.
MovieController LMoovControllerAction::LiveController() const
{
    return QTMovieController::IsLive(mController, mControllerSerial) ? mController : nullptr;
}

void LMoovControllerAction::DoSelf()
{
    switch (mActionCode) {
    case cmd_Cut: CutSelf(); break;
    case cmd_Copy: CopySelf(); break;
    case cmd_Paste: PasteSelf(); break;
    case cmd_Clear: ClearSelf(); break;
    default: break;
    }
}

namespace {

void PutQTMovieOnScrap(const QTMovie& movie)
{
    // The bytes are made before the scrap is touched, so a failure in WriteBytes leaves the
    // clipboard as it was.
    const std::string bytes = movie.WriteBytes();
    UScrap::SetData(kQTMovieFlavor, bytes.data(), static_cast<SInt32>(bytes.size()), true);
}

}  // namespace

void LMoovControllerAction::CutSelf()
{
    MovieController controller = LiveController();
    if (controller == nullptr) Throw_(paramErr);
    // Put on the clipboard first: a movie that cannot be written is not cut.
    std::unique_ptr<QTMovie> part = controller->Copy();
    // With nothing copied, neither the clipboard nor the movie changes.
    if (part == nullptr) return;
    PutQTMovieOnScrap(*part);
    controller->Cut();
}

void LMoovControllerAction::CopySelf()
{
    MovieController controller = LiveController();
    if (controller == nullptr) Throw_(paramErr);
    std::unique_ptr<QTMovie> part = controller->Copy();
    if (part != nullptr) PutQTMovieOnScrap(*part);
}

void LMoovControllerAction::PasteSelf()
{
    MovieController controller = LiveController();
    if (controller == nullptr) Throw_(paramErr);
    Handle data = NewHandle(0);
    ThrowIfNil_(data);
    const SInt32 size = UScrap::GetData(kQTMovieFlavor, data);
    // A negative size is an error code. The handle is freed before the throw, as nothing else
    // would dispose of it.
    if (size < 0) {
        DisposeHandle(data);
        Throw_(size);
    }
    // The bytes are copied out so that the handle can be freed before ReadBytes and Paste, either
    // of which may end in an exception.
    std::string bytes(*data, static_cast<size_t>(size));
    DisposeHandle(data);
    std::unique_ptr<QTMovie> movie = QTMovie::ReadBytes(bytes);
    ThrowIfOSErr_(controller->Paste(*movie));
}

void LMoovControllerAction::ClearSelf()
{
    MovieController controller = LiveController();
    if (controller == nullptr) Throw_(paramErr);
    ThrowIfOSErr_(controller->Clear());
}

void LMoovControllerAction::RedoSelf()
{
    // The first redo does the edit; later ones call the controller's Undo, which swaps between the
    // two states. The flag is cleared after DoSelf, so an edit that throws stays pending.
    if (mFirstRedoPending) {
        DoSelf();
        mFirstRedoPending = false;
    } else {
        UndoSelf();
    }
}

void LMoovControllerAction::UndoSelf()
{
    MovieController controller = LiveController();
    if (controller == nullptr) Throw_(paramErr);
    ThrowIfOSErr_(controller->Undo());
}

Boolean LMoovControllerAction::CanUndo() const
{
    MovieController controller = LiveController();
    // The controller is tested before GetInfo is called on it, so an action whose controller has
    // gone cannot be undone and does not touch it.
    return LAction::CanUndo() && controller != nullptr && (controller->GetInfo() & mcInfoUndoAvailable) != 0;
}

Boolean LMoovControllerAction::CanRedo() const
{
    MovieController controller = LiveController();
    return LAction::CanRedo() && controller != nullptr &&
           (mFirstRedoPending || (controller->GetInfo() & mcInfoUndoAvailable) != 0);
}

void LMoovControllerAction::GetDescription(Str255 outRedoString, Str255 outUndoString) const
{
    MovieController controller = LiveController();
    // Both names come from the controller's one Undo item, because the same call serves for undo
    // and redo.
    const std::string text = controller == nullptr ? std::string() : controller->GetMenuString(0, mcMenuUndo);
    QTCopyToStr255(text, outRedoString);
    QTCopyToStr255(text, outUndoString);
}
