/*
 * Plays, shows and edits a movie owned by the caller, with a control bar below the picture. Clicks
 * and keys become actions sent through DoAction, where an installed filter may take them first;
 * Idle advances the movie's clock and handles its ends. Cut, Clear and Paste work on whole frames
 * of the selection, which the actions set and Draw shows, and save the frame list beforehand so
 * that Undo can swap it back. A shared table of live controllers lets holders of a pointer ask
 * whether it is still valid.
 */
#include "Platform/QuickTime/QTMovieController.h"

#include "Platform/Framework/LException.h"
#include "Platform/Framework/UEventPump.h"
#include "Platform/Framework/UScrap.h"
#include "Platform/Geometry/QDGeometry.h"
#include "Platform/Geometry/QDPolygon.h"
#include "Platform/QuickDraw/Quickdraw.h"

#include <algorithm>
#include <map>
#include <mutex>

namespace {

constexpr char kQTCharLeftArrow = 0x1C;
constexpr char kQTCharRightArrow = 0x1D;
// Click, TimeAtBarPoint and Draw all measure from this width, so what is drawn matches what is
// hit.
constexpr SInt16 kQTButtonWidth = 16;

const RGBColor kQTBarFace = {0xDDDD, 0xDDDD, 0xDDDD};
const RGBColor kQTBarEdge = {0x7777, 0x7777, 0x7777};
const RGBColor kQTBarMark = {0x2222, 0x2222, 0x2222};
const RGBColor kQTSelection = {0x5555, 0x7777, 0xBBBB};

// The value is the pointer itself and not what it points to. Going through intptr_t keeps the
// sign, which a backward rate needs.
SInt32 QTParamValue(void* params)
{
    return static_cast<SInt32>(reinterpret_cast<intptr_t>(params));
}

// Converts to the movie's units: 300 at scale 600 becomes 500 at scale 1000. A null record means
// time 0, and a record with no positive scale is taken to be in the movie's units already.
TimeValue QTTimeOfRecord(const TimeRecord* record, TimeScale scale)
{
    if (record == nullptr) return 0;
    if (record->scale <= 0 || record->scale == scale) return static_cast<TimeValue>(record->value);
    return static_cast<TimeValue>(record->value * scale / record->scale);
}

// The live controllers by address, with their serials.
std::mutex sQTLiveMutex;
// Callers must hold sQTLiveMutex while they use the map.
std::map<const QTMovieController*, UInt64>& QTLiveControllers()
{
    static std::map<const QTMovieController*, UInt64> live;
    return live;
}
// Guarded by the same mutex. Numbers are not reused, so a serial tells apart two controllers that
// had the same address one after the other.
UInt64 sQTNextSerial = 1;

}  // namespace

QTMovieController::QTMovieController(QTMovie* movie, const Rect& box, UInt32 creationFlags)
    : mMovie(movie), mFlags(creationFlags)
{
    if (movie == nullptr) Throw_(paramErr);
    mBounds = box;
    // The box passed in is the picture's area; mBounds also takes in the bar below it, and the
    // rectangle getters rely on that.
    mBounds.bottom = static_cast<SInt16>(mBounds.bottom + kQTControllerBarHeight);
    std::lock_guard<std::mutex> lock(sQTLiveMutex);
    mSerial = sQTNextSerial++;
    QTLiveControllers()[this] = mSerial;
}

// Leaves the table before anything is released, so IsLive stops answering true first. The movie is
// not deleted here.
QTMovieController::~QTMovieController()
{
    {
        std::lock_guard<std::mutex> lock(sQTLiveMutex);
        QTLiveControllers().erase(this);
    }
    if (mWorld != nullptr) DisposeGWorld(mWorld);
}

// Compares the address without following it, so the pointer may be to a deleted controller. If one
// with serial 3 is deleted and a new one with serial 4 takes its address, asking for serial 3
// gives false.
bool QTMovieController::IsLive(const QTMovieController* controller, UInt64 serial)
{
    if (controller == nullptr) return false;
    std::lock_guard<std::mutex> lock(sQTLiveMutex);
    const auto it = QTLiveControllers().find(controller);
    return it != QTLiveControllers().end() && it->second == serial;
}

// A filter that answers true ends the action, and the controller then does nothing itself. What
// params holds depends on the action: a plain number for rates and switches, a TimeRecord for
// times, a place for the answer when asking about the cursor. Unknown actions give false.
bool QTMovieController::DoAction(SInt16 action, void* params)
{
    if (mFilter && mFilter(action, params)) return true;
    switch (action) {
    case mcActionPlay: {
        const Fixed rate = static_cast<Fixed>(QTParamValue(params));
        // Playing from the end starts over (from the start going back).
        if (rate > 0 && mMovie->GetTime() >= mMovie->GetDuration()) mMovie->SetTime(0);
        if (rate < 0 && mMovie->GetTime() <= 0) mMovie->SetTime(mMovie->GetDuration());
        mMovie->SetRate(rate);
        return true;
    }
    case mcActionGoToTime:
        mMovie->SetTime(QTTimeOfRecord(static_cast<const TimeRecord*>(params), mMovie->GetTimeScale()));
        return true;
    case mcActionSetLooping:
        mLooping = QTParamValue(params) != 0;
        return true;
    case mcActionSetLoopIsPalindrome:
        mPalindrome = QTParamValue(params) != 0;
        return true;
    case mcActionSetSelectionBegin:
        // The start is kept inside the movie, but the length below is just kept from being
        // negative. A selection may thus reach past the end; CopyRange finds no frames there and
        // Draw clamps it to the track.
        mSelStart = std::clamp<TimeValue>(QTTimeOfRecord(static_cast<const TimeRecord*>(params), mMovie->GetTimeScale()),
                                          0, mMovie->GetDuration());
        return true;
    case mcActionSetSelectionDuration:
        mSelDuration = std::max<TimeValue>(
            0, QTTimeOfRecord(static_cast<const TimeRecord*>(params), mMovie->GetTimeScale()));
        return true;
    case mcActionSetKeysEnabled:
    case mcActionSetKeyboardFocusEnabled:
        mKeysEnabled = QTParamValue(params) != 0;
        return true;
    case mcActionSetFlags:
        mFlags = static_cast<UInt32>(reinterpret_cast<uintptr_t>(params));
        return true;
    case mcActionGetCursorSettingEnabled:
        // The pane sets the cursor; the controller never does.
        if (params != nullptr) *static_cast<bool*>(params) = false;
        return true;
    default:
        return false;
    }
}

UInt32 QTMovieController::GetInfo() const
{
    UInt32 info = 0;
    if (mMovie->GetRate() != 0) info |= mcInfoIsPlaying;
    if (mEditing) {
        info |= mcInfoEditingEnabled;
        if (mHasUndo) info |= mcInfoUndoAvailable;
        // A selection lying between two frame starts holds no frame: with frames of 10, from 12
        // for 3 units there is nothing to cut. This matches when Copy returns null.
        if (mSelDuration > 0 && !mMovie->CopyRange(mSelStart, mSelDuration)->Frames().empty())
            info |= mcInfoCutAvailable | mcInfoCopyAvailable | mcInfoClearAvailable;
        if (ClipboardHasMovie()) info |= mcInfoPasteAvailable;
    }
    return info;
}

void QTMovieController::SetBounds(const Rect& bounds)
{
    mBounds = bounds;
}

Rect QTMovieController::GetWindowRect() const
{
    Rect r = mBounds;
    // A hidden bar gives up its height here although mBounds keeps it, so showing the bar again
    // needs no new bounds. The max avoids a negative height.
    if (!mBarVisible) r.bottom = static_cast<SInt16>(std::max<SInt32>(r.top, r.bottom - kQTControllerBarHeight));
    return r;
}

Rect QTMovieController::GetMovieRect() const
{
    Rect r = mBounds;
    r.bottom = static_cast<SInt16>(std::max<SInt32>(r.top, r.bottom - kQTControllerBarHeight));
    return r;
}

Rect QTMovieController::GetBarRect() const
{
    // The empty rectangle is what turns off clicks and drawing for a hidden bar.
    if (!mBarVisible) return Rect{0, 0, 0, 0};
    Rect r = mBounds;
    r.top = static_cast<SInt16>(std::max<SInt32>(r.top, r.bottom - kQTControllerBarHeight));
    r.left = static_cast<SInt16>(r.left + mBarInsetLeft);
    r.right = static_cast<SInt16>(std::max<SInt32>(r.left, r.right - mBarInsetRight));
    return r;
}

void QTMovieController::SetVisible(bool visible)
{
    mBarVisible = visible;
}

void QTMovieController::InsetBar(SInt16 left, SInt16 right)
{
    mBarInsetLeft = left;
    mBarInsetRight = right;
}

void QTMovieController::PositionController(const Rect& movieRect, const Rect& controllerRect, UInt32)
{
    Rect r = movieRect;
    // The lower of the two bottoms is used so that the bounds include the bar: a movie ending at
    // 100 with a controller ending at 116 gives 116.
    r.bottom = static_cast<SInt16>(std::max<SInt32>(movieRect.bottom, controllerRect.bottom));
    mBounds = r;
}

// Stopping and looping set the movie directly and not through DoAction, so the filter does not see
// them. The answer is true when the frame or the time changed, which tells the caller to redraw.
bool QTMovieController::Idle(UInt32 nowTicks)
{
    const SInt32 before = mMovie->FrameIndexAt(mMovie->GetTime());
    const TimeValue beforeTime = mMovie->GetTime();
    mMovie->Task(nowTicks);
    const Fixed rate = mMovie->GetRate();
    if (rate != 0 && mMovie->IsDone()) {
        if (!mLooping) {
            mMovie->SetRate(0);
        } else if (mPalindrome) {
            // The time stays at the end it reached and runs the other way from there.
            mMovie->SetRate(-rate);
            mMovie->Task(nowTicks);   // the clock goes on from here
        } else {
            mMovie->SetTime(rate > 0 ? 0 : mMovie->GetDuration());
        }
    }
    return mMovie->FrameIndexAt(mMovie->GetTime()) != before || mMovie->GetTime() != beforeTime;
}

TimeValue QTMovieController::TimeAtBarPoint(SInt16 h) const
{
    const Rect bar = GetBarRect();
    const SInt32 left = bar.left + kQTButtonWidth + 4, right = bar.right - 4;
    if (right <= left) return 0;
    const SInt32 x = std::clamp<SInt32>(h, left, right);
    // The inverse of xOf in Draw. A bar from 0 to 124 has a track from 20 to 120, so with a
    // duration of 600 a click at 70 gives 50 x 600 / 100 = 300. Clicks beside the track give 0 or
    // the duration.
    return static_cast<TimeValue>(static_cast<SInt64>(x - left) * mMovie->GetDuration() / (right - left));
}

bool QTMovieController::Click(Point where, EventModifiers modifiers)
{
    const Rect bar = GetBarRect();
    if (!PtInRect(where, &bar)) return false;
    if (where.h < bar.left + kQTButtonWidth) {
        // The button toggles: a running movie gets rate 0, a stopped one its preferred rate.
        const Fixed rate = mMovie->GetRate() != 0 ? 0 : mMovie->GetPreferredRate();
        DoAction(mcActionPlay, reinterpret_cast<void*>(static_cast<intptr_t>(rate)));
        return true;
    }
    const TimeValue t = TimeAtBarPoint(where.h);
    // With a selection from 100 to 200, a shift click at 50 keeps the end and selects 50 to 200,
    // while one at 150 keeps the start and selects 100 to 150.
    if ((modifiers & shiftKey) != 0) {
        // From the current time (or the selection's far end) to the click.
        const TimeValue anchor = mSelDuration > 0 ? (t < mSelStart ? mSelStart + mSelDuration : mSelStart)
                                                  : mMovie->GetTime();
        // The records live on the stack, so a filter may use them just during the call.
        TimeRecord start{std::min(anchor, t), mMovie->GetTimeScale(), mMovie->GetTimeBase()};
        TimeRecord length{std::abs(t - anchor), mMovie->GetTimeScale(), mMovie->GetTimeBase()};
        DoAction(mcActionSetSelectionBegin, &start);
        DoAction(mcActionSetSelectionDuration, &length);
        return true;
    }
    TimeRecord record{t, mMovie->GetTimeScale(), mMovie->GetTimeBase()};
    DoAction(mcActionGoToTime, &record);
    return true;
}

bool QTMovieController::Key(char charCode, EventModifiers)
{
    if (!mKeysEnabled) return false;
    if (charCode == ' ') {
        const Fixed rate = mMovie->GetRate() != 0 ? 0 : mMovie->GetPreferredRate();
        DoAction(mcActionPlay, reinterpret_cast<void*>(static_cast<intptr_t>(rate)));
        return true;
    }
    if (charCode == kQTCharLeftArrow || charCode == kQTCharRightArrow) {
        SInt32 index = mMovie->FrameIndexAt(mMovie->GetTime());
        // An empty movie has no frame to step to, but the key still counts as handled.
        if (index < 0) return true;
        // At or past the end the right arrow stays there.
        if (mMovie->GetTime() >= mMovie->GetDuration()) index = mMovie->FrameCount();
        // FrameCount is allowed as an index and stands for the end of the movie. With three
        // frames, the left arrow at the end goes from 3 to 2, showing the last frame from its
        // start, and not to frame 1.
        index = std::clamp<SInt32>(index + (charCode == kQTCharRightArrow ? 1 : -1), 0, mMovie->FrameCount());
        TimeRecord record{mMovie->FrameStart(index), mMovie->GetTimeScale(), mMovie->GetTimeBase()};
        DoAction(mcActionGoToTime, &record);
        return true;
    }
    return false;
}

// Draws into the current port, in the coordinates of mBounds, and changes its fore and back
// colours. The frame is scaled into an offscreen world first and then copied in one step.
void QTMovieController::Draw()
{
    const Rect movieRect = GetMovieRect();
    const SInt16 w = static_cast<SInt16>(movieRect.right - movieRect.left);
    const SInt16 h = static_cast<SInt16>(movieRect.bottom - movieRect.top);
    if (w > 0 && h > 0) {
        Rect worldRect = {0, 0, h, w};
        Rect have = {0, 0, 0, 0};
        if (mWorld != nullptr) GetPortBounds(mWorld, &have);
        // The world is kept between calls and made anew just when the picture's size changes.
        if (mWorld == nullptr || have.right != w || have.bottom != h) {
            if (mWorld != nullptr) DisposeGWorld(mWorld);
            // Cleared at once so that a failed NewGWorld cannot leave a pointer to the disposed
            // world.
            mWorld = nullptr;
            if (NewGWorld(&mWorld, 32, &worldRect, nullptr, nullptr, 0) != noErr) mWorld = nullptr;
        }
        const SInt32 index = mMovie->FrameIndexAt(mMovie->GetTime());
        if (mWorld != nullptr && index >= 0) {
            PixMapHandle pixels = GetGWorldPixMap(mWorld);
            LockPixels(pixels);
            QTDrawFrameInto(*mMovie, index, pixels, worldRect);
            UnlockPixels(pixels);
            // CopyBits tints what it copies with the port's colours; black on white leaves the
            // pixels as they are.
            const RGBColor black = {0, 0, 0}, white = {0xFFFF, 0xFFFF, 0xFFFF};
            RGBForeColor(&black);
            RGBBackColor(&white);
            CopyBits(GetPortBitMapForCopyBits(mWorld), GetPortBitMapForCopyBits(QyCurrentPort()), &worldRect,
                     &movieRect, srcCopy, nullptr);
        } else {
            const RGBColor black = {0, 0, 0};
            RGBForeColor(&black);
            PaintRect(&movieRect);
        }
    }
    const Rect bar = GetBarRect();
    if (bar.right <= bar.left || bar.bottom <= bar.top) return;
    RGBForeColor(&kQTBarFace);
    PaintRect(&bar);
    RGBForeColor(&kQTBarEdge);
    FrameRect(&bar);
    // The button: a triangle to play, two bars while playing.
    const SInt16 cx = static_cast<SInt16>(bar.left + 5), cy = static_cast<SInt16>(bar.top + 3);
    RGBForeColor(&kQTBarMark);
    if (mMovie->GetRate() != 0) {
        Rect a = {cy, cx, static_cast<SInt16>(cy + 10), static_cast<SInt16>(cx + 2)};
        Rect b = {cy, static_cast<SInt16>(cx + 5), static_cast<SInt16>(cy + 10), static_cast<SInt16>(cx + 7)};
        PaintRect(&a);
        PaintRect(&b);
    } else {
        // The lines up to ClosePoly are recorded as the polygon's outline and not drawn; KillPoly
        // releases it afterwards.
        PolyHandle triangle = OpenPoly();
        MoveTo(cx, cy);
        LineTo(static_cast<SInt16>(cx + 8), static_cast<SInt16>(cy + 5));
        LineTo(cx, static_cast<SInt16>(cy + 10));
        LineTo(cx, cy);
        ClosePoly();
        PaintPoly(triangle);
        KillPoly(triangle);
    }
    // The track, the selection on it and the thumb at the current time.
    const SInt16 left = static_cast<SInt16>(bar.left + kQTButtonWidth + 4), right = static_cast<SInt16>(bar.right - 4);
    if (right <= left) return;
    const SInt16 mid = static_cast<SInt16>(bar.top + kQTControllerBarHeight / 2);
    // At least 1, because xOf divides by it and an empty movie lasts 0.
    const TimeValue duration = std::max<TimeValue>(mMovie->GetDuration(), 1);
    auto xOf = [&](TimeValue t) {
        return static_cast<SInt16>(left + static_cast<SInt64>(std::clamp<TimeValue>(t, 0, duration)) * (right - left) / duration);
    };
    Rect track = {static_cast<SInt16>(mid - 2), left, static_cast<SInt16>(mid + 2), right};
    RGBForeColor(&kQTBarEdge);
    PaintRect(&track);
    if (mSelDuration > 0) {
        Rect sel = {static_cast<SInt16>(mid - 3), xOf(mSelStart), static_cast<SInt16>(mid + 3),
                    xOf(mSelStart + mSelDuration)};
        RGBForeColor(&kQTSelection);
        PaintRect(&sel);
    }
    const SInt16 x = xOf(mMovie->GetTime());
    Rect thumb = {static_cast<SInt16>(bar.top + 2), static_cast<SInt16>(x - 3), static_cast<SInt16>(bar.bottom - 2),
                  static_cast<SInt16>(x + 3)};
    RGBForeColor(&kQTBarMark);
    PaintRect(&thumb);
}

// Copy, and with it Cut and Clear, and Paste refuse to work while this is off, and GetInfo then
// reports no editing.
void QTMovieController::EnableEditing(bool enabled)
{
    mEditing = enabled;
}

// Must run before the frames are changed. Copying the list shares the pixel buffers, so it costs
// little memory. There is one level of undo: the new state replaces the last.
void QTMovieController::RememberForUndo(const char* what)
{
    mUndoFrames = mMovie->Frames();
    mUndoName = what;
    mHasUndo = true;
    mUndone = false;
}

// A length of 0 is what means no selection; mSelStart keeps its old value.
void QTMovieController::SelectNothing()
{
    mSelDuration = 0;
}

// Null when editing is off, nothing is selected or no frame starts in the selection. The caller
// owns the result, and putting it on the clipboard is up to the caller.
std::unique_ptr<QTMovie> QTMovieController::Copy()
{
    if (!mEditing || mSelDuration <= 0) return nullptr;
    auto part = mMovie->CopyRange(mSelStart, mSelDuration);
    if (part->Frames().empty()) return nullptr;
    return part;
}

std::unique_ptr<QTMovie> QTMovieController::Cut()
{
    auto part = Copy();
    if (part == nullptr) return nullptr;
    RememberForUndo("Cut");
    // The range is still needed here and in the next line, so the selection is dropped last.
    mMovie->RemoveRange(mSelStart, mSelDuration);
    mMovie->SetTime(mSelStart);
    SelectNothing();
    return part;
}

OSErr QTMovieController::Clear()
{
    // The copy is made as a check and thrown away, so Clear is refused in exactly the cases where
    // Cut is.
    if (Copy() == nullptr) return paramErr;
    RememberForUndo("Clear");
    mMovie->RemoveRange(mSelStart, mSelDuration);
    mMovie->SetTime(mSelStart);
    SelectNothing();
    return noErr;
}

OSErr QTMovieController::Paste(const QTMovie& movie)
{
    if (!mEditing || movie.Frames().empty()) return paramErr;
    // Checked before anything changes: InsertMovie would throw on a size mismatch, and a refused
    // paste must leave the undo state alone.
    if (!mMovie->Frames().empty() && (movie.Width() != mMovie->Width() || movie.Height() != mMovie->Height()))
        return paramErr;
    RememberForUndo("Paste");
    TimeValue at = mMovie->GetTime();
    if (mSelDuration > 0) {
        mMovie->RemoveRange(mSelStart, mSelDuration);
        at = mSelStart;
    }
    // Measured after the selection is removed and before the insertion, so the difference below is
    // the pasted length in this movie's units, after conversion.
    const TimeValue before = mMovie->GetDuration();
    mMovie->InsertMovie(at, movie);
    // The pasted frames become the selection.
    mSelStart = mMovie->FrameStart(mMovie->FrameIndexAt(at));
    mSelDuration = mMovie->GetDuration() - before;
    return noErr;
}

OSErr QTMovieController::Undo()
{
    if (!mHasUndo) return paramErr;
    std::vector<QTMovie::Frame> now = mMovie->Frames();
    // The two lists change places, so a second call puts the edit back and mUndone tells which way
    // the next one goes.
    mMovie->SetFrames(std::move(mUndoFrames));
    mUndoFrames = std::move(now);
    mUndone = !mUndone;
    // SetFrames does not touch the clock, and the restored list may be shorter than the current
    // time.
    mMovie->SetTime(std::min(mMovie->GetTime(), mMovie->GetDuration()));
    SelectNothing();
    return noErr;
}

std::string QTMovieController::GetMenuString(EventModifiers, SInt16 item) const
{
    switch (item) {
    case mcMenuUndo:
        if (!mHasUndo) return "Can't Undo";
        // After a Cut this reads Undo Cut, and once that is undone, Redo Cut.
        return (mUndone ? "Redo " : "Undo ") + mUndoName;
    case mcMenuCut: return "Cut";
    case mcMenuCopy: return "Copy";
    case mcMenuPaste: return "Paste";
    case mcMenuClear: return "Clear";
    default: return std::string();
    }
}

// Asks just whether the movie flavor is there; the data is not read, so a later paste can still
// fail.
bool QTMovieController::ClipboardHasMovie()
{
    return UScrap::HasData(kQTMovieFlavor);
}
