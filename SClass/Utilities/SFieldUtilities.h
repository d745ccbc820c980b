#pragma once
// Small helpers of the application's dialogs: a token put into an edit field
// at its selection with the blanks around it managed, the number in a field,
// a listener linked to every broadcaster of a view, and a scratch port to
// measure text in when no window is at hand.
#include "Platform/QuickDraw/QDOffscreen.h"
#include "Platform/Toolbox/MacTypes.h"

#include <string>

class LEditField;
class LListener;
class LTextEditView;
class LView;
class PPTextPane;
class SString;

// Replaces the selection by the token and puts the caret inCaretOffset into
// it (negative: after it). With inSpacing one blank separates the token from
// a neighbouring word (none after "(" or before ")"); with inSkipComma a
// caret left at the token's end hops over a following "," or ")" and one
// blank.
void InsertIntoEditField(LEditField* inField, const SString& inToken, SInt32 inCaretOffset, bool inSpacing,
                         bool inSkipComma);
void InsertIntoEditField(LTextEditView* inView, const SString& inToken, SInt32 inCaretOffset, bool inSpacing,
                         bool inSkipComma);

// The rule itself on a text and selection: outText and outCaret are the
// result.
void InsertTokenIntoText(const std::string& inText, SInt32 inSelStart, SInt32 inSelEnd, const std::string& inToken,
                         SInt32 inCaretOffset, bool inSpacing, bool inSkipComma, std::string& outText,
                         SInt32& outCaret);

// The field's leading number (at most 255 characters read); 0 for null.
float GetFloatingValue(LEditField* inField);

// The listener hears every broadcaster inside the view, at any depth.
void LinkListenerToBroadcastersDeep(LListener* inListener, LView* inView);

// A 1 x 1 port current for its scope; the port before comes back.
class StGrafPortSwitch {
public:
    StGrafPortSwitch();
    ~StGrafPortSwitch();
    StGrafPortSwitch(const StGrafPortSwitch&) = delete;
    StGrafPortSwitch& operator=(const StGrafPortSwitch&) = delete;

private:
    CGrafPtr mSavedPort = nullptr;
    GDHandle mSavedDevice = nullptr;
    GWorldPtr mPort = nullptr;
};
