/*
 * Inserts a token at the selection of an edit field or text view, and adds helpers for reading
 * numbers, linking listeners and switching the drawing port. Both InsertIntoEditField overloads
 * pass their text, a length limit and a setter to InsertIntoTextPane, which reads the selection,
 * lets InsertTokenIntoText work out the new text and caret, then writes both back.
 * InsertTokenIntoText touches no pane, so its spacing and caret rules can be followed on plain
 * strings.
 */
#include "SClass/Utilities/SFieldUtilities.h"

#include "Platform/Framework/LBroadcaster.h"
#include "Platform/Framework/LListener.h"
#include "Platform/PowerPlant/LEditField.h"
#include "Platform/PowerPlant/LTextEditView.h"
#include "Platform/PowerPlant/LView.h"
#include "SClass/Strings/SString.h"
#include "SClass/Utilities/SDecimalNumberField.h"

#include <algorithm>

namespace {
bool IsBlankOrOpening(char c) { return c == ' ' || c == '('; }
bool IsBlankOrClosing(char c) { return c == ' ' || c == ')'; }

std::string FieldTokenText(const SString& inToken)
{
    std::string token(inToken.Data(), static_cast<size_t>(inToken.Length()));
    if (token.size() > 255) token.resize(255);
    return token;
}

void InsertIntoTextPane(PPTextPane* inPane, const std::string& inText, size_t inLimit, const SString& inToken,
                        SInt32 inCaretOffset, bool inSpacing, bool inSkipComma,
                        void (*inSetText)(PPTextPane*, const std::string&))
{
    SInt32 start = 0, end = 0;
    inPane->GetSelection(start, end);
    std::string result;
    SInt32 caret = 0;
    InsertTokenIntoText(inText, start, end, FieldTokenText(inToken), inCaretOffset, inSpacing, inSkipComma, result,
                        caret);
    // An overlong result loses its end, so text behind the selection goes first; the caret is then
    // pulled back to fit.
    if (result.size() > inLimit) result.resize(inLimit);
    inSetText(inPane, result);
    caret = std::min<SInt32>(caret, static_cast<SInt32>(result.size()));
    inPane->SetSelection(caret, caret);
    inPane->Refresh();
}
}  // namespace

void InsertTokenIntoText(const std::string& inText, SInt32 inSelStart, SInt32 inSelEnd, const std::string& inToken,
                         SInt32 inCaretOffset, bool inSpacing, bool inSkipComma, std::string& outText,
                         SInt32& outCaret)
{
    std::string token = inToken.size() > 255 ? inToken.substr(0, 255) : inToken;
    SInt32 offset = inCaretOffset < 0 ? static_cast<SInt32>(token.size()) : inCaretOffset;
    const SInt32 length = static_cast<SInt32>(inText.size());
    // Offsets outside the text, negative ones included, become its end.
    if (inSelStart < 0 || inSelStart > length) inSelStart = length;
    if (inSelEnd < 0 || inSelEnd > length) inSelEnd = length;
    if (inSelEnd < inSelStart) std::swap(inSelStart, inSelEnd);

    if (inSpacing) {
        // Both flags mean that a blank is needed on that side; at the start of the text, or after
        // a blank or "(", none is needed before the token.
        const bool blankBefore = !(inSelStart == 0 || IsBlankOrOpening(inText[inSelStart - 1]));
        // A plain caret before a blank or ")" still wants one.
        const bool blankAfter =
            !(inSelEnd == length || (IsBlankOrClosing(inText[inSelEnd]) && inSelEnd != inSelStart));
        if (!blankBefore && !token.empty() && token.front() == ' ') {
            token.erase(0, 1);
            // The offset counts from the token's start, so it follows the removed blank.
            offset = std::max<SInt32>(offset - 1, 0);
        }
        if (!blankAfter && !token.empty() && token.back() == ' ') token.pop_back();
        if (blankBefore && (token.empty() || token.front() != ' ')) {
            token.insert(0, 1, ' ');
            ++offset;
        }
        if (blankAfter && (token.empty() || token.back() != ' ')) {
            // A caret at the token's end moves past the added blank. With "ab", a caret at 1,
            // token "+" and offset -1, the text becomes "a + b" and the caret 4.
            if (offset == static_cast<SInt32>(token.size())) ++offset;
            token.push_back(' ');
        }
    }
    // Needed after the pop_back above, and for a caller's offset beyond the token.
    offset = std::min<SInt32>(offset, static_cast<SInt32>(token.size()));

    outText = inText.substr(0, static_cast<size_t>(inSelStart)) + token + inText.substr(static_cast<size_t>(inSelEnd));
    outCaret = inSelStart + offset;
    // Only a caret at the token's end skips on. Without spacing, "x" put at 2 in "f(, b)" gives
    // "f(x, b)", and the caret goes from 3 past the comma and the blank to 5.
    if (inSkipComma && offset >= static_cast<SInt32>(token.size()) &&
        outCaret < static_cast<SInt32>(outText.size()) && (outText[outCaret] == ',' || outText[outCaret] == ')')) {
        ++outCaret;
        if (outCaret < static_cast<SInt32>(outText.size()) && outText[outCaret] == ' ') ++outCaret;
    }
}

void InsertIntoEditField(LEditField* inField, const SString& inToken, SInt32 inCaretOffset, bool inSpacing,
                         bool inSkipComma)
{
    if (inField == nullptr) return;
    std::string text = inField->GetText();
    if (text.size() > 255) text.resize(255);
    InsertIntoTextPane(inField, text, 255, inToken, inCaretOffset, inSpacing, inSkipComma,
                       [](PPTextPane* pane, const std::string& s) { static_cast<LEditField*>(pane)->SetText(s); });
}

void InsertIntoEditField(LTextEditView* inView, const SString& inToken, SInt32 inCaretOffset, bool inSpacing,
                         bool inSkipComma)
{
    if (inView == nullptr) return;
    InsertIntoTextPane(inView, inView->GetText(), std::string::npos, inToken, inCaretOffset, inSpacing, inSkipComma,
                       [](PPTextPane* pane, const std::string& s) { static_cast<LTextEditView*>(pane)->SetText(s); });
}

float GetFloatingValue(LEditField* inField)
{
    if (inField == nullptr) return 0.0f;
    std::string text = inField->GetText();
    if (text.size() > 255) text.resize(255);
    return LeadingNumberOfText(text);
}

void LinkListenerToBroadcastersDeep(LListener* inListener, LView* inView)
{
    if (inListener == nullptr || inView == nullptr) return;
    // inView itself is not linked, only what lies below it; a pane that is both broadcaster and
    // view is linked and then searched.
    for (LPane* sub : inView->GetSubPanes()) {
        if (auto* broadcaster = dynamic_cast<LBroadcaster*>(sub)) broadcaster->AddListener(inListener);
        if (auto* view = dynamic_cast<LView*>(sub)) LinkListenerToBroadcastersDeep(inListener, view);
    }
}

StGrafPortSwitch::StGrafPortSwitch()
{
    GetGWorld(&mSavedPort, &mSavedDevice);
    Rect one = {0, 0, 1, 1};
    // If the offscreen world cannot be made, the current port stays in use.
    if (NewGWorld(&mPort, 32, &one, nullptr, nullptr, 0) == noErr && mPort != nullptr) SetGWorld(mPort, nullptr);
}

StGrafPortSwitch::~StGrafPortSwitch()
{
    // The saved port comes back first, so that the world being disposed of is no longer the
    // current one.
    if (mSavedPort != nullptr) SetGWorld(mSavedPort, mSavedDevice);
    if (mPort != nullptr) DisposeGWorld(mPort);
}
