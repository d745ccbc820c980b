#pragma once
// The alignment dialog: align, distribute or place the selected drawing
// objects on a grid. The choices are remembered for the next use while the
// program runs, also when the dialog is cancelled.
#include "Platform/PowerPlant/StDialogHandler.h"

class LWindow;

enum : ResIDT { kAlignmentDialogID = 4305 };

class SAlignmentDlog : public StDialogHandler {
public:
    SAlignmentDlog();
    // Takes over a window already built from the layout.
    explicit SAlignmentDlog(LWindow* dialog);
    ~SAlignmentDlog() override = default;

    // Runs the dialog: true for OK, false for Cancel. word is the
    // alignment word of ObDrawList::Align (flags of ObAlign.h), alternate
    // its flag.
    virtual bool DlogLoop(unsigned long& word, unsigned char& alternate);
    // Makes the controls consistent, computes the word and remembers the
    // choices.
    virtual void AdjustFields(unsigned long& word);

    // Forgets the remembered choices (a new program run).
    static void ResetRememberedChoices();

    static bool sLastAlternate;
    static PaneIDT sLastHAlignDist;
    static PaneIDT sLastVAlignDist;
    static PaneIDT sLastHAlignOption;
    static PaneIDT sLastVAlignOption;
    static PaneIDT sLastPositionType;
    static PaneIDT sLastGridOption;

protected:
    LWindow* fWindow = nullptr;
};

// Asks for an alignment; true with word and alternate when confirmed.
bool AskForAlignment(unsigned long& word, unsigned char& alternate);
