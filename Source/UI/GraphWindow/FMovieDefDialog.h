#pragma once
// The dialog that defines a movie of a graph: a number of frames stepping
// through the acquisition time or along the range of one parameter. The last
// confirmed settings are remembered for the rest of the run and shown the
// next time, in any graph window.
#include "Platform/PowerPlant/StDialogHandler.h"
#include "SClass/Strings/SString.h"

class FSample;
class GGraphPane;
class LControl;
class LEditField;
class SPopupMenu;

constexpr ResIDT kMovieDefDialogLayout = 573;

// What the dialog fills; the caller owns it.
struct MovieSettings {
    SInt32 frameCount = 0;      // at least 2
    SString parameter;          // the parameter menu's item text (its descriptor)
    Boolean accumulate = false; // each frame also shows the events of the earlier ones
    Boolean equalChannels = false;  // parameter movie: equal channel spans, else equal event counts
    Boolean timeMovie = false;  // steps through time instead of along a parameter
    Boolean showGates = false;
};

class FMovieDefDialog : public StDialogHandler {
public:
    // The frame count the graph pane takes is a 16-bit number.
    static constexpr SInt32 kMinFrames = 2;
    static constexpr SInt32 kMaxFrames = 32767;

    // A movie of a graph of inSample, whose pane shows inVisibleObjects
    // objects (gates). The sample must have a parameter (CanMakeMovie);
    // otherwise, as for a missing control, an internal error is reported.
    FMovieDefDialog(FSample* inSample, SInt32 inVisibleObjects);
    ~FMovieDefDialog() override;

    // From a graph window: the sample of the pane's node, and show gates
    // offered when the pane shows any object.
    explicit FMovieDefDialog(GGraphPane* inPane);

    // Until the person confirms (true, ioSettings filled and remembered) or
    // cancels (false, nothing changed).
    virtual bool DlogLoop(MovieSettings& ioSettings);
    // A time movie has no parameter: the menu and equal channels follow the box.
    virtual void AdjustFields();

    // Whether a movie can be made of a graph of the sample: it needs a
    // parameter. The graph window's movie command is enabled by this.
    static bool CanMakeMovie(FSample* inSample);

    // The settings remembered for the run, and whether the first dialog has
    // set them yet.
    static MovieSettings& RememberedSettings();
    static bool& RememberedSettingsInitialized();

private:
    SPopupMenu* fMenu = nullptr;
    LControl* fTime = nullptr;
    LControl* fAccumulate = nullptr;
    LControl* fEqChn = nullptr;
    LControl* fShowGates = nullptr;
    LEditField* fNFrames = nullptr;
    FSample* fSample = nullptr;
};
