/*
 * Builds a movie from pictures or reads one from a file, shows it in a window and saves it. The
 * shared state is mMovie, which the playing and query methods test for null first, and mTempFile,
 * the file that DropMovie deletes together with the movie. When building, InitFromFile claims a
 * new file and makes an empty movie, a track takes the pictures, and WriteTempFile stores the
 * result. mOwnsMovie decides whether the destructor drops the movie, and DetachMovie clears it.
 */
#include "SClass/SMovie/SMovie.h"

#include "Platform/Framework/LException.h"
#include "Platform/Framework/UFileDialogService.h"
#include "Platform/PowerPlant/LWindow.h"
#include "Platform/PowerPlant/UFilesInUse.h"
#include "Platform/Toolbox/TextUtils.h"
#include "SClass/FunctionLibraries/SDialogs.h"
#include "SClass/FunctionLibraries/SFileNotices.h"
#include "SClass/FunctionLibraries/SStdLib.h"
#include "SClass/SMovie/SMoovCommander.h"
#include "SClass/SMovie/SMovieWindow.h"
#include "SClass/SMovie/STrack.h"
#include "SClass/Utilities/Pic.h"
#include "SClass/Utilities/SAnimationCursor.h"
#include "SClass/Utilities/UFailedCheck.h"

#include <cerrno>
#include <fcntl.h>
#include <memory>
#include <unistd.h>

const SString kUntitledMovie("Untitled movie");

namespace {

constexpr SInt16 kMovieWindowID = 575;
constexpr PaneIDT kMovieControllerPaneID = 'Moov';
// How many names are tried when others take the free one first.
constexpr int kMovieTempFileTries = 100;

OSErr MovieErrnoToOSErr(int e)
{
    switch (e) {
    // The constructor's retry loop depends on this code to tell a taken name from a real failure.
    case EEXIST: return dupFNErr;
    case ENOENT: return dirNFErr;
    case EACCES:
    case EPERM: return permErr;
    case ENOSPC: return dskFulErr;
    default: return ioErr;
    }
}

}  // namespace

SMovie::SMovie(SInt32 tempFolderID) : mTempFolder(tempFolderID), mDescriptor(kUntitledMovie)
{
    // DropMovie deletes a file only when this spec is not a dummy, so it has to be cleared before
    // anything can fail.
    ClearFSSpec(&mTempFile);
}

SMovie::SMovie(PicList& pictures, SInt32 tempFolderID) : SMovie(tempFolderID)
{
    FSSpec temp;
    if (GetTempFileSpec(temp) != noErr) return;
    ClearFSSpec(&mTempFile);
    if (!QuickTimeIsPresent()) return;
    // InitFromFile replaces this empty movie once it has created the file; if it fails before
    // that, the object keeps this one.
    mMovie = new QTMovie(0, 0, timeScale);
    mMovie->SetActive(true);

    Rect frame = pictures.LargestRect(1, 0x7FFFFFFF, false);
    frame.top = 0;
    frame.left = 0;
    const SInt32 width = frame.right, height = frame.bottom;
    const float n = static_cast<float>(pictures.GetCount());

    // The movie file: the first free name, taken exclusively.
    OSErr err = GetTempFileSpec(temp);
    for (int tries = 1; err == noErr; ++tries) {
        err = InitFromFile(temp, kMovieFileCreator);
        // dupFNErr means that someone created the file between the search for a name and the
        // exclusive open, so another name is looked for. Any other result ends the loop, and so
        // does the hundredth try.
        if (err != dupFNErr || tries >= kMovieTempFileTries) break;
        err = GetTempFileSpec(temp);
    }
    if (err != noErr) {
        GoToStart();
        return;
    }

    bool failed = false;
    try {
        SAnimationCursor cursor(128, 95, 10, 50, 0);
        // Each picture's share of the progress: with 4 pictures the step is 0.25 and the third
        // starts at 0.5. Without pictures the step is 1, which avoids dividing by zero.
        const float step = n > 0 ? 1.0f / n : 1.0f;
        // The track belongs to the try block, so it is gone before DropMovie deletes the movie it
        // was made on.
        std::unique_ptr<STrack> track(NewVideoTrack(height, width, timeScale));
        if (track == nullptr) {
            GoToStart();
            return;
        }
        for (SInt32 i = 1; i <= static_cast<SInt32>(pictures.GetCount()); ++i) {
            cursor.DoTick(static_cast<float>(i - 1) * step, step);
            if (track->AddVideoFrame(pictures.GetItem(i), frameDuration, kAnimationCodecType) != noErr) {
                failed = true;
                break;
            }
        }
        // The media must be inserted before the file is written, since WriteTempFile writes mMovie
        // as it stands. A failure in the first skips the second.
        if (!failed && (track->InsertMedia() != noErr || WriteTempFile() != noErr)) failed = true;
        if (!failed) SetMovieRate(QTFixRatio(30, 1));
    } catch (const LException&) {
        failed = true;   // a frame that could not be made or written
    } catch (...) {
        // The constructor delegates, so an exception leaving it also runs the destructor. A second
        // DropMovie does no harm, because the first leaves a null movie and a cleared spec.
        DropMovie();
        throw;
    }
    if (failed) {
        // No half movie: it goes with its file.
        DropMovie();
        Notify(kMovieCreationFailedNotice, "");
        return;
    }
    GoToStart();
}

SMovie::~SMovie()
{
    if (mFileOpen) {
        mFileOpen = false;
        mMovieFileRef = 0;
    }
    // After DetachMovie the movie and its temporary file outlive this object.
    if (mOwnsMovie) DropMovie();
}

void SMovie::DropMovie()
{
    delete mMovie;
    mMovie = nullptr;
    // Without a temporary file only the movie goes. Clearing the spec afterwards makes a repeated
    // call harmless.
    if (!IsDummyFSSpec(&mTempFile)) FSpDelete(&mTempFile);
    ClearFSSpec(&mTempFile);
}

OSErr SMovie::WriteTempFile()
{
    if (mMovie == nullptr || IsDummyFSSpec(&mTempFile)) return invalidMovie;
    try {
        mMovie->WriteFile(FSSpecPath(mTempFile));
    } catch (const LException& e) {
        return static_cast<OSErr>(e.GetErrorCode());
    }
    return noErr;
}

// A file that does not exist is created and becomes the temporary file of a new empty movie; an
// existing one is read. On an error the current movie stays in place, though mDescriptor may
// already carry the new name.
OSErr SMovie::InitFromFile(FSSpec& file, OSType)
{
    if (file.name[0] != 0) mDescriptor = SString(file.name);
    mMovieFileRef = 0;
    if (!FSpExists(&file)) {
        const std::string path = FSSpecPath(file);
        if (path.empty()) return bdNamErr;
        // O_EXCL makes the open fail with EEXIST if the file has appeared since the test above, so
        // a file made by someone else is not taken over. Mode 0600 limits access to the owner.
        const int fd = ::open(path.c_str(), O_CREAT | O_EXCL | O_WRONLY | O_CLOEXEC, 0600);
        if (fd < 0) return MovieErrnoToOSErr(errno);
        ::close(fd);
        delete mMovie;
        mMovie = new QTMovie(0, 0, timeScale);
        mMovie->SetActive(true);
        mFileOpen = true;
        FSSpec made;
        // The spec is made anew from the path now that the file exists; the caller's spec serves
        // if that fails.
        mTempFile = FSPathMakeFSSpec(path, &made) == noErr ? made : file;
        return noErr;
    }
    std::unique_ptr<QTMovie> read;
    try {
        // Reading goes into a local pointer first, so that a file that cannot be read leaves the
        // current movie alone.
        read = QTMovie::ReadFile(FSSpecPath(file));
    } catch (const LException& e) {
        return static_cast<OSErr>(e.GetErrorCode());
    }
    mFileOpen = true;
    // An owned movie goes with its temporary file. DropMovie also clears mTempFile, so the file
    // just read is not deleted later. A detached movie is not deleted, only replaced in mMovie.
    if (mOwnsMovie) DropMovie();
    mMovie = read.release();
    mMovie->SetActive(true);
    return noErr;
}

SMovie* SMovie::DetachMovie()
{
    mOwnsMovie = false;
    return this;
}

bool SMovie::IsMovieDone() const
{
    return mMovie != nullptr && mMovie->IsDone();
}

void SMovie::StartMovie()
{
    if (mMovie == nullptr) return;
    mMovie->SetRate(mMovie->GetPreferredRate());
    mMovie->SetActive(true);
}

void SMovie::StopMovie()
{
    if (mMovie != nullptr) mMovie->SetRate(0);
}

void SMovie::GoToStart()
{
    if (mMovie != nullptr) mMovie->SetTime(0);
}

void SMovie::GoToEnd()
{
    if (mMovie != nullptr) mMovie->SetTime(mMovie->GetDuration());
}

OSErr SMovie::SaveAs()
{
    if (mMovie == nullptr) return invalidMovie;
    std::string name(mDescriptor.Data(), static_cast<size_t>(mDescriptor.Length()));
    // "Trip" becomes "Trip.mov" and "Trip.mov" stays. The length test comes first because size() -
    // 4 would wrap around for shorter names.
    if (name.size() < 4 || name.compare(name.size() - 4, 4, ".mov") != 0) name += ".mov";
    FSSpec file;
    if (!FileDialogService::Get().AskSaveFile(name, file)) return userCanceledErr;
    // Refused and told: nothing more to say.
    if (RefuseFileInUse(file)) return userCanceledErr;
    return SaveAs(file);
}

OSErr SMovie::SaveAs(FSSpec& file)
{
    // A movie without frames is refused before any file is touched.
    if (mMovie == nullptr || mMovie->FrameCount() == 0) return invalidMovie;
    const OSErr err = WriteMovieFile(file);
    if (err != noErr) NotifyFileError(kMovieSaveFailedNotice, file, err);
    return err;
}

OSErr SMovie::WriteMovieFile(FSSpec& file)
{
    const std::string target = FSSpecPath(file);
    FSSpec folder;
    OSErr err = FSpGetParentFolder(&file, &folder);
    if (err != noErr) return err == fnfErr ? OSErr(dirNFErr) : err;
    FSSpec temp;
    // The movie is written to a temporary file in the target's folder, and the target is replaced
    // only after the whole write succeeded. A failed write thus leaves an existing file as it was.
    err = FSpMakeUniqueTempFile(&folder, ".qy-movie-", &temp);
    if (err != noErr) return err;
    try {
        mMovie->WriteFile(FSSpecPath(temp));
        err = FSpReplaceFile(&temp, &file);
    } catch (const LException& e) {
        err = static_cast<OSErr>(e.GetErrorCode());
    }
    if (err != noErr) {
        FSpDelete(&temp);
        return err;
    }
    FSSpec fresh;
    // The caller's spec is renewed from the path taken at the start; if that fails it stays as it
    // was, and the save still counts as done.
    if (FSPathMakeFSSpec(target, &fresh) == noErr) file = fresh;
    return noErr;
}

OSErr SMovie::GetTempFileSpec(FSSpec& outSpec)
{
    const std::string base(kUntitledMovie.Data(), static_cast<size_t>(kUntitledMovie.Length()));
    // Tries "Untitled movie - 1", then 2 and so on. The name is at most 27 characters long (14, 3
    // and 10 digits), so it fits the length byte.
    for (SInt32 n = 1; n < 0x7FFFFFFF; ++n) {
        const std::string name = base + " - " + std::to_string(n);
        Str255 pname;
        pname[0] = static_cast<UInt8>(name.size());
        std::memcpy(pname + 1, name.data(), name.size());
        FSSpec spec;
        const OSErr err = FSMakeFSSpec(0, mTempFolder, pname, &spec);
        if (err == noErr) continue;   // taken
        // Not found is the wanted answer: the folder is there and the name is free. Nothing is
        // reserved, so the caller must still create the file exclusively.
        if (err == fnfErr) {
            outSpec = spec;
            return noErr;
        }
        return err;
    }
    return dupFNErr;
}

STrack* SMovie::NewVideoTrack(SInt32 height, SInt32 width, SInt32 mediaTimeScale)
{
    return NewTrack(VideoMediaType, height, width, mediaTimeScale, 0);
}

STrack* SMovie::NewTrack(OSType mediaType, SInt32 height, SInt32 width, SInt32 mediaTimeScale, SInt16 volume)
{
    if (mMovie == nullptr) return nullptr;
    // STrack takes the width before the height, the reverse of this method's order. Both become
    // 16.16 fixed numbers: 320 turns into 0x01400000.
    auto* track = new STrack(mMovie, mediaType, mediaTimeScale, QTFixRatio(width, 1), QTFixRatio(height, 1), volume);
    // An STrack without a track inside is deleted here, so callers need only test for null. They
    // own what they get.
    if (track->GetTrack() == nullptr) {
        delete track;
        return nullptr;
    }
    return track;
}

TimeScale SMovie::GetTimeScale() const
{
    return mMovie == nullptr ? 0 : mMovie->GetTimeScale();
}

void SMovie::SetTimeScale(TimeScale scale)
{
    if (mMovie != nullptr) mMovie->SetTimeScale(scale);
}

TimeBase SMovie::GetTimeBase() const
{
    return mMovie == nullptr ? nullptr : mMovie->GetTimeBase();
}

void SMovie::SetTimeBase(TimeBase base)
{
    if (mMovie != nullptr) mMovie->SetTimeBase(base);
}

TimeValue SMovie::GetDuration() const
{
    return mMovie == nullptr ? 0 : mMovie->GetDuration();
}

TimeValue SMovie::GetMovieTime(TimeRecord& outTime) const
{
    // Without a movie outTime is left untouched.
    if (mMovie == nullptr) return 0;
    outTime = TimeRecord{mMovie->GetTime(), mMovie->GetTimeScale(), mMovie->GetTimeBase()};
    return mMovie->GetTime();
}

void SMovie::SetMovieTime(TimeRecord& time)
{
    if (mMovie == nullptr) return;
    const TimeScale scale = mMovie->GetTimeScale();
    // A time in another scale is converted: 300 at scale 600 becomes 500 in a movie of scale 1000.
    // A scale of 0 or less is ignored and the value used as it is.
    mMovie->SetTime(static_cast<TimeValue>(time.scale > 0 && time.scale != scale ? time.value * scale / time.scale
                                                                                  : time.value));
}

void SMovie::SetMovieRate(Fixed rate)
{
    if (mMovie != nullptr) mMovie->SetRate(rate);
}

Fixed SMovie::GetMovieRate() const
{
    return mMovie == nullptr ? 0 : mMovie->GetRate();
}

Rect SMovie::GetBounds() const
{
    return mMovie == nullptr ? Rect{0, 0, 0, 0} : mMovie->GetBox();
}

SInt16 SMovie::GetVolume() const
{
    return mMovie == nullptr ? 0 : mMovie->GetVolume();
}

void SMovie::SetVolume(SInt16 volume)
{
    if (mMovie != nullptr) mMovie->SetVolume(volume);
}

void SMovie::Display(Rect frame, bool loop, bool palindrome)
{
    LWindow* made = LWindow::CreateWindow(kMovieWindowID, LCommander::GetTopCommander());
    auto* window = dynamic_cast<SMovieWindow*>(made);
    if (window == nullptr) {
        // A window of another class is deleted before the throw; deleting null does nothing.
        delete made;
        Throw_('nilP');
    }
    mMovieWindow = window;
    window->SetMovie(this);
    auto* controller = dynamic_cast<SMoovCommander*>(window->FindPaneByID(kMovieControllerPaneID));
    AssertMsg_(controller != nullptr, "movieController");

    // The pane gets the frame and the bar; the window follows.
    SDimension16 paneSize;
    controller->GetFrameSize(paneSize);
    const SInt16 wantWidth = static_cast<SInt16>(frame.right - frame.left);
    const SInt16 wantHeight = static_cast<SInt16>(frame.bottom - frame.top + kQTControllerBarHeight);
    Rect bounds;
    window->GetGlobalBounds(bounds);
    // The window changes by what the pane lacks: for a frame 320 wide and a pane of 200 the right
    // edge moves by 120. The top left corner stays.
    bounds.right = static_cast<SInt16>(bounds.right + wantWidth - paneSize.width);
    bounds.bottom = static_cast<SInt16>(bounds.bottom + wantHeight - paneSize.height);
    window->DoSetBounds(bounds);

    // The movie is set before the resize, because SMoovCommander detaches and insets the bar
    // during a resize only if it has a controller.
    controller->SetMovie(mMovie, false);
    SDimension16 windowSize;
    window->GetFrameSize(windowSize);
    // The pane takes the window's size as read back, not the size that was asked for.
    controller->ResizeFrameTo(windowSize.width, windowSize.height, true);
    window->SetBestSize(windowSize);

    controller->GoToTime(0);
    // StartMovie also makes the movie active and StopMovie only sets the rate to 0, so the window
    // opens on an active movie that stands still.
    StartMovie();
    StopMovie();
    if (loop) {
        controller->SetCtlrValue(mcActionSetLooping, reinterpret_cast<void*>(intptr_t{1}));
        // Palindrome is set only together with looping; without loop the argument has no effect.
        if (palindrome) controller->SetCtlrValue(mcActionSetLoopIsPalindrome, reinterpret_cast<void*>(intptr_t{1}));
    }
    window->SetLatentSub(controller);
    window->Show();
}
