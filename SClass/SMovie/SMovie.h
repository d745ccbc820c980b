#pragma once
// A movie made from a list of pictures: one video frame per picture, each
// drawn into an offscreen world and compressed with the Animation codec, in
// a temporary movie file ("Untitled movie - N", made exclusively in the
// folder given) that goes with the movie. It can be shown in a movie window
// and saved as a movie file of its own.
#include "Platform/QuickTime/QTMovie.h"
#include "Platform/Toolbox/Files.h"
#include "SClass/Strings/SString.h"

class PicList;
class SMovieWindow;
class STrack;

// Time units a second of the video media; units a frame (ten frames a second).
constexpr SInt32 timeScale = 600;
constexpr SInt32 frameDuration = 60;
// Every movie's first descriptor.
extern const SString kUntitledMovie;

constexpr OSType kMovieFileCreator = 'TVOD';
// Notification shown when the frames could not be made into a movie.
constexpr SInt16 kMovieCreationFailedNotice = 112;

class SMovie final {
public:
    // Builds the movie from the pictures; its temporary file is made in the
    // folder with directory number tempFolderID. When a frame or the
    // insertion fails, notification 112 is shown and there is no movie.
    SMovie(PicList& pictures, SInt32 tempFolderID);
    // No movie yet (InitFromFile makes or reads one).
    explicit SMovie(SInt32 tempFolderID);
    ~SMovie();
    SMovie(const SMovie&) = delete;
    SMovie& operator=(const SMovie&) = delete;

    // A missing file is created (exclusively; dupFNErr when it appeared
    // meanwhile) with a new empty movie and goes with the movie; an existing
    // file is read (its error returned) and never deleted.
    virtual OSErr InitFromFile(FSSpec& file, OSType creator);
    virtual Movie GetMovie() const { return mMovie; }
    // The movie and its temporary file outlive this object from now on.
    virtual SMovie* DetachMovie();
    virtual bool IsMovieDone() const;
    virtual void StartMovie();
    virtual void StopMovie();
    virtual void GoToStart();
    virtual void GoToEnd();
    // Asks for a file (the descriptor, with ".mov" unless it has it) and saves.
    virtual OSErr SaveAs();
    // Writes the movie as it stands to a temporary file beside file, which
    // then takes file's name. A failure is told (naming the file and why)
    // and returned; without a movie there is nothing to tell.
    virtual OSErr SaveAs(FSSpec& file);
    // The first free "Untitled movie - N" in the temporary folder.
    virtual OSErr GetTempFileSpec(FSSpec& outSpec);
    virtual STrack* NewVideoTrack(SInt32 height, SInt32 width, SInt32 mediaTimeScale);
    virtual STrack* NewTrack(OSType mediaType, SInt32 height, SInt32 width, SInt32 mediaTimeScale, SInt16 volume);
    virtual TimeScale GetTimeScale() const;
    virtual void SetTimeScale(TimeScale scale);
    virtual TimeBase GetTimeBase() const;
    virtual void SetTimeBase(TimeBase base);
    virtual TimeValue GetDuration() const;
    virtual TimeValue GetMovieTime(TimeRecord& outTime) const;
    virtual void SetMovieTime(TimeRecord& time);
    virtual void SetMovieRate(Fixed rate);
    virtual Fixed GetMovieRate() const;
    virtual Rect GetBounds() const;
    virtual SInt16 GetVolume() const;
    virtual void SetVolume(SInt16 volume);
    // Opens a movie window that from then on owns this object.
    virtual void Display(Rect frame, bool loop, bool palindrome);
    virtual void SetDescriptor(const SString& descriptor) { mDescriptor = descriptor; }
    virtual void GetDescriptor(SString& outDescriptor) const { outDescriptor = mDescriptor; }

    const FSSpec& GetTempFile() const { return mTempFile; }
    SMovieWindow* GetMovieWindow() const { return mMovieWindow; }

private:
    // SaveAs without the notice: the movie through a temporary file beside
    // file, which then takes its name.
    OSErr WriteMovieFile(FSSpec& file);
    void DropMovie();
    // Writes the movie into its temporary file.
    OSErr WriteTempFile();

    Movie mMovie = nullptr;
    SInt16 mMovieFileRef = 0;
    bool mFileOpen = false;
    FSSpec mTempFile;
    SInt32 mTempFolder;
    SString mDescriptor;
    SMovieWindow* mMovieWindow = nullptr;
    bool mOwnsMovie = true;
};
