/*
 * Ties a movie to its window and playing pane. Once the window is built it finds the pane and
 * makes itself known to it; SetMovie then hands a movie over, and the save commands act on
 * whichever movie is held. Because the pane may still be using that movie, it is told to clean up
 * before a deletion, both in SetMovie and in the destructor. Zooming works from the best size,
 * which has to be set from outside.
 */
#include "SClass/SMovie/SMovieWindow.h"

#include "Platform/PowerPlant/UScreens.h"
#include "SClass/FunctionLibraries/SDialogs.h"
#include "SClass/PanesAndViews/SPaneUtilities.h"
#include "SClass/SMovie/SMoovCommander.h"
#include "SClass/SMovie/SMovie.h"

#include <algorithm>
#include <vector>

SMovieWindow::SMovieWindow()
{
    mClassID = class_ID;
}

SMovieWindow::SMovieWindow(LStream* inStream) : LWindow(inStream)
{
    mClassID = class_ID;
}

SMovieWindow::~SMovieWindow()
{
    // The pane lets go of the movie before the movie goes.
    if (mMovieController != nullptr) mMovieController->CleanupMovieController();
    delete mMovie;
    mMovie = nullptr;
}

void SMovieWindow::FinishCreateSelf()
{
    LWindow::FinishCreateSelf();
    // The cast gives null when the pane is absent or of another class, so every later use of the
    // controller checks for null.
    mMovieController = dynamic_cast<SMoovCommander*>(FindPaneByID('Moov'));
    if (mMovieController != nullptr) mMovieController->SetMovieWindow(this);
}

void SMovieWindow::SetMovie(SMovie* inMovie)
{
    // Without this test, setting the movie already held would delete it and keep the dead pointer.
    if (inMovie == mMovie) return;
    if (mMovieController != nullptr) mMovieController->CleanupMovieController();
    delete mMovie;
    mMovie = inMovie;
    Refresh();
}

SDimension16 SMovieWindow::BestWindowSize(SInt32 inKind) const
{
    const double scale = inKind == 1 ? 2.0 : inKind == 2 ? 0.5 : 1.0;
    SDimension16 size;
    // The fraction is cut and the 36 is added after scaling: a best size of 321 x 240 with kind 2
    // gives 160 x 156.
    size.width = static_cast<SInt16>(mBestSize.width * scale);
    size.height = static_cast<SInt16>(static_cast<SInt16>(mBestSize.height * scale) + 36);
    return size;
}

void SMovieWindow::CloseAllMovies()
{
    std::vector<SMovieWindow*> movies;
    SWindowIterator windows;
    LWindow* window = nullptr;
    while (windows.Next(window))
        if (auto* movie = dynamic_cast<SMovieWindow*>(window)) movies.push_back(movie);
    // Deleted after the walk: each deletion shortens the list the iterator walks.
    for (SMovieWindow* movie : movies) delete movie;
}

Boolean SMovieWindow::ObeyCommand(CommandT inCommand, void* ioParam)
{
    switch (inCommand) {
    case cmd_Save:
    case cmd_SaveAs:
        if (mMovie != nullptr) {
            // A save that failed has said so.
            mMovie->SaveAs();
        }
        // The command counts as handled even when there was no movie to save, so it goes no
        // further.
        return true;
    case cmd_OpenOriginal:
        OpenOriginal();
        return true;
    default:
        return LWindow::ObeyCommand(inCommand, ioParam);
    }
}

void SMovieWindow::FindCommandStatus(CommandT inCommand, Boolean& outEnabled, Boolean& outUsesMark,
                                     UInt16& outMark, Str255 outName)
{
    switch (inCommand) {
    case cmd_Close:
    case cmd_Save:
    case cmd_SaveAs:
    case cmd_OpenOriginal:
        outEnabled = true;
        break;
    default:
        LCommander::FindCommandStatus(inCommand, outEnabled, outUsesMark, outMark, outName);
        break;
    }
}

Boolean SMovieWindow::CalcStandardBounds(Rect& outStdBounds) const
{
    Rect content;
    GetGlobalBounds(content);
    GDHandle device = FindDominantDevice(content);
    Rect standard = device != nullptr ? (*device)->gdRect : content;
    const SDimension16 best = BestWindowSize(0);
    // Both dimensions have to fit. On a 640 x 480 screen a best size of 600 x 460 becomes 600 x
    // 496 with the added height, so the whole screen rectangle is used.
    if (best.width <= standard.right - standard.left && best.height <= standard.bottom - standard.top) {
        outStdBounds = Rect{content.top, content.left, static_cast<SInt16>(content.top + best.height),
                            static_cast<SInt16>(content.left + best.width)};
    } else {
        outStdBounds = standard;
    }
    return outStdBounds.top == content.top && outStdBounds.left == content.left &&
           outStdBounds.bottom == content.bottom && outStdBounds.right == content.right;
}
