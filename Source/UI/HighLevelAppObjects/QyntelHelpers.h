#pragma once
// The one-line mouse-over help of the program's windows and dialogs.
#include "SClass/PanesAndViews/SMouseHelpers.h"

constexpr int kQyntelHelperStringCount = 602;
// Help texts by number; slot 0 is the empty text.
extern const char* const kQyntelHelperStrings[kQyntelHelperStringCount];

// The caption pane: its own pane ID names the window, and each control of
// that window maps to one help text.
class QyntelHelper : public SMousingHelper {
public:
    enum { class_ID = 'Fhlp' };
    explicit QyntelHelper(LStream* inStream);
    QyntelHelper(const SPaneInfo& inPaneInfo, ResIDT inTextTraitsID);

    // Text number for a control of a window (0: none). A window ID the
    // table does not know is a failed check.
    static SInt16 FindHelpText(long inHelperID, long inPaneID);
    bool GetPaneText(long inHelperID, long inPaneID, SString& outText) override;
};
