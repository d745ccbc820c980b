#pragma once
// The window that shows one movie (layout 575, with the movie pane 'Moov').
// It owns the SMovie it shows; zooming toggles between the movie's best
// size and the person's size.
#include "Platform/PowerPlant/LWindow.h"

class SMovie;
class SMoovCommander;

constexpr CommandT cmd_OpenOriginal = 'OpOr';
// "Error during save.  Save was not executed."
constexpr SInt16 kMovieSaveFailedNotice = 24;

class SMovieWindow : public LWindow {
public:
    enum { class_ID = 'MvWn' };

    SMovieWindow();
    explicit SMovieWindow(LStream* inStream);
    ~SMovieWindow() override;

    // Deletes the movie held before and takes this one.
    virtual void SetMovie(SMovie* inMovie);
    virtual void SetBestSize(SDimension16 inSize) { mBestSize = inSize; }
    // The best size scaled (kind 1: x2, kind 2: x0.5, else x1) with 36
    // added to the height.
    virtual SDimension16 BestWindowSize(SInt32 inKind) const;
    virtual void OpenOriginal() {}
    SMovie* GetMovie() const { return mMovie; }
    SMoovCommander* GetMovieController() const { return mMovieController; }
    SDimension16 GetBestSize() const { return mBestSize; }

    // Deletes every movie window.
    static void CloseAllMovies();

    Boolean ObeyCommand(CommandT inCommand, void* ioParam) override;
    void FindCommandStatus(CommandT inCommand, Boolean& outEnabled, Boolean& outUsesMark, UInt16& outMark,
                           Str255 outName) override;
    // The zoomed bounds: the best size at the window's place when it fits
    // the screen's, else the screen's. True when the window already has them.
    virtual Boolean CalcStandardBounds(Rect& outStdBounds) const;

protected:
    void FinishCreateSelf() override;

private:
    SMovie* mMovie = nullptr;
    SDimension16 mBestSize = {0, 0};
    SMoovCommander* mMovieController = nullptr;
};
