/*
 * An edit field that can also offer a popup of values, complete what is typed and show a comment
 * in a caption pane. The attached SSmartEditor supplies the menu strings, predictions and
 * comments, looked up by this pane's ID. HandleKeyPress saves the selection start before a key
 * acts, and UserChangedText compares the new selection with it to decide whether to predict. A
 * finished value goes to listeners through BroadcastFieldValue. With fDirectEdit off, typing and
 * editing commands are absorbed and the menu remains usable.
 */
#include "SClass/TextClasses/SSmartEditField.h"

#include "Platform/Framework/UEventPump.h"
#include "Platform/Framework/UScrap.h"
#include "Platform/PowerPlant/LLayout.h"
#include "Platform/PowerPlant/LStdControl.h"
#include "Platform/PowerPlant/LWindow.h"
#include "SClass/MenuRelated/SPopupMenu.h"
#include "SClass/TextClasses/SSmartEditor.h"

#include <cstdint>
#include <cstdlib>
#include <memory>

#include <cstring>

namespace {

constexpr UInt8 kSmartFieldEnter = 3;
constexpr UInt8 kSmartFieldReturn = 13;

}  // namespace

SSmartEditField::SSmartEditField(LStream* inStream) : LBroadcasterEditField(inStream)
{
    mClassID = class_ID;
    const LLayoutObject& obj = LayoutOf(inStream);
    fCaptionID = obj.GetNumber("caption", 0);
    fMenuID = static_cast<SInt16>(obj.GetNumber("menu", 0));
    fAltTraitsID = static_cast<SInt16>(obj.GetNumber("alttraits", 0));
    // The pane ID doubles as the broadcast message, so a listener can tell which field changed;
    // the other constructor passes the ID to its base for this.
    mMessage = mPaneID;
}

SSmartEditField::SSmartEditField(const SPaneInfo& inPaneInfo, ConstStr255Param inText, SInt16 inMaxChars,
                                 TEKeyFilterFunc inKeyFilter, LCommander* inSuper, SInt16 inMenuID)
    : LBroadcasterEditField(inPaneInfo, inText, inMaxChars, inKeyFilter, inPaneInfo.paneID, inSuper), fMenuID(inMenuID)
{
    mClassID = class_ID;
}

void SSmartEditField::SetEditor(SSmartEditor* inEditor)
{
    fEditor = inEditor;
    CheckPopupStatus();
}

void SSmartEditField::CheckPopupStatus()
{
    // The popup needs a menu ID, an editor and at least one string from that editor. SetEditor
    // therefore runs this check again, since a field built without an editor cannot show one yet.
    bool shown = fMenuID != 0 && fEditor != nullptr;
    if (shown) {
        SStringArray values;
        fEditor->GetMenuStrings(static_cast<long>(mPaneID), values);
        shown = values.GetCount() > 0;
    }
    if (shown == fPopupShown) return;
    fPopupShown = shown;
    SetLeadingMarker(shown);
    Refresh();
}

void SSmartEditField::EnableShowCheck()
{
    CheckPopupStatus();
    Enable();
    Show();
}

void SSmartEditField::SetTextTraits(const TextTraitsRecord& inTraits)
{
    fOwnTraits = inTraits;
    fOwnTraitsSet = true;
    Refresh();
}

void SSmartEditField::AlignTextToImagePosition(long inH, long inV, bool inRefresh)
{
    // The frame is placed left of inH, by 12 when the popup marker shows and by 1 otherwise: inH
    // 100 puts it at 88 or 99.
    PlaceInSuperImageAt(static_cast<SInt32>(inH) - (fPopupShown ? 12 : 1), static_cast<SInt32>(inV), inRefresh);
}

void SSmartEditField::PopMenuNow()
{
    Rect frame;
    CalcLocalFrameRect(frame);
    // Acts as a click one pixel inside the frame's top left corner; Point takes the vertical value
    // first.
    DoMenuOperation(Point{static_cast<SInt16>(frame.top + 1), static_cast<SInt16>(frame.left + 1)});
}

void SSmartEditField::ClickSelf(const SMouseDownEvent& inMouseDown)
{
    Rect frame;
    CalcLocalFrameRect(frame);
    // The marker zone is tested before fDirectEdit, so the menu opens even in a field that cannot
    // be typed in.
    if (fPopupShown && inMouseDown.whereLocal.h < frame.left + kTriangleZone) {
        DoMenuOperation(inMouseDown.whereLocal);
        return;
    }
    if (fDirectEdit) LBroadcasterEditField::ClickSelf(inMouseDown);
}

void SSmartEditField::DoMenuOperation(Point inLocal)
{
    LView* super = GetSuperView();
    if (super == nullptr) return;
    SPoint32 topLeft;
    SDimension16 size;
    GetFrameInSuperImage(topLeft, size);
    SPaneInfo info;
    info.paneID = 'TmpP';
    info.width = size.width;
    info.height = size.height;
    info.left = topLeft.h;
    info.top = topLeft.v;
    info.bindings = SBooleanRect{true, true, true, true};
    info.superView = super;
    // The popup lives only for this call and covers the field's own frame inside the same
    // superview.
    auto popup = std::make_unique<SPopupMenu>(info, msg_Nothing, fMenuID, 0, 0, 1);
    if (fEditor != nullptr) {
        SStringArray values;
        fEditor->GetMenuStrings(static_cast<long>(mPaneID), values);
        // The editor's strings replace the items from the menu resource and are fetched at each
        // opening, so the list follows the editor's current state.
        popup->RemoveAll();
        popup->AppendMenu(values, true);
    }
    // No item marked: a choice of any item, even the first, is a change.
    popup->SetMinValue(0);
    popup->PokeValue(0);

    SMouseDownEvent down{};
    Point port = inLocal;
    // The point is relative to this field, so it is converted to port coordinates before another
    // pane receives it.
    LocalToPortPoint(port);
    down.wherePort = port;
    popup->Click(down);
    const SInt32 chosen = popup->GetValue();
    // The value was set to 0 before the click, so 0 here means that nothing was chosen, while the
    // first item gives 1.
    if (chosen > 0) {
        SString text;
        popup->GetStringValue(text);
        SetDescriptor(text);
        BroadcastFieldValue();
    } else {
        // The pane ID itself travels in the pointer argument, so a listener must cast it back and
        // not dereference it, unlike the value sent by BroadcastFieldValue.
        BroadcastMessage('NoMn', reinterpret_cast<void*>(static_cast<intptr_t>(mPaneID)));
    }
    // The popup is destroyed first, so it is no longer in the superview when that is refreshed.
    popup.reset();
    super->Refresh();
}

void SSmartEditField::GetText(SString& outText) const
{
    const std::string text = LEditField::GetText();
    outText.Assign(text.data(), static_cast<SInt32>(text.size()));
}

void SSmartEditField::SetDescriptor(const SString& inText)
{
    const std::string text(inText.Data(), static_cast<size_t>(inText.Length()));
    // Setting the same text again leaves the selection alone and causes no redraw.
    if (text == LEditField::GetText()) return;
    SetText(text);
    if (fDirectEdit) SelectAll();
    Refresh();
}

// strtod reads the leading number and ignores the rest: "12.5 cm" gives 12.5, and text without a
// number gives 0.
double SSmartEditField::GetRealValue() const { return std::strtod(LEditField::GetText().c_str(), nullptr); }

void SSmartEditField::SetDescriptor(ConstStr255Param inText)
{
    if (inText != nullptr && std::string(reinterpret_cast<const char*>(inText + 1), inText[0]) == LEditField::GetText()) return;
    LBroadcasterEditField::SetDescriptor(inText);
}

// Must run before a key changes the text, or UserChangedText has no earlier position to compare
// with. Only the start is kept.
void SSmartEditField::RecordState()
{
    SInt32 end = 0;
    GetSelection(fSavedSelStart, end);
}

void SSmartEditField::UserChangedText()
{
    LCommander::SetUpdateCommandStatus(true);
    if (fEditor == nullptr) return;
    SString text;
    GetText(text);
    SInt32 start = 0, end = 0;
    GetSelection(start, end);
    // Predicts only after the caret has moved forward and stands at the end of the text. Typing
    // "c" after "ab" moves the start from 2 to 3 and qualifies; Backspace does not advance it, so
    // a suggestion just deleted does not come straight back.
    if (start > fSavedSelStart && end == text.Length()) {
        SString predicted;
        if (fEditor->PredictValue(static_cast<long>(mPaneID), text, predicted)) {
            SetText(std::string(predicted.Data(), static_cast<size_t>(predicted.Length())));
            // Further typing replaces the suggestion.
            SetSelection(text.Length(), predicted.Length());
            // Done after the selection is set, which needs the typed length: typed "ca" and
            // predicted "cat" select 2 to 3. From here on the caption check judges the completed
            // text.
            text.Assign(predicted);
            Refresh();
        }
    }
    SString comment;
    const bool alternative = fEditor->CheckCaptionValue(static_cast<long>(mPaneID), text, comment);
    if (alternative != fAlternative) {
        fAlternative = alternative;
        Refresh();
    }
    if (fCaptionID != 0) {
        LWindow* window = GetWindow();
        // A missing pane, or one that is not an LCaption, gives null and the comment is not shown.
        if (auto* caption = window != nullptr ? dynamic_cast<LCaption*>(window->FindPaneByID(fCaptionID)) : nullptr) {
            Str255 p;
            const SInt32 n = comment.Length() > 255 ? 255 : comment.Length();
            p[0] = static_cast<unsigned char>(n);
            std::memcpy(p + 1, comment.Data(), static_cast<size_t>(n));
            caption->SetDescriptor(p);
        }
    }
}

void SSmartEditField::BeTarget()
{
    LBroadcasterEditField::BeTarget();
    LCommander::SetUpdateCommandStatus(true);
}

void SSmartEditField::DontBeTarget()
{
    LBroadcasterEditField::DontBeTarget();
    // The value is announced whenever the field stops being the target, even if it did not change.
    BroadcastFieldValue();
}

void SSmartEditField::BroadcastFieldValue()
{
    if (mMessage == msg_Nothing) return;
    SInt32 value = GetValue();
    // The listener gets the address of a local variable, so it must copy the number during the
    // broadcast.
    BroadcastMessage(mMessage, &value);
}

Boolean SSmartEditField::HandleKeyPress(const EventRecord& inKeyEvent)
{
    RecordState();
    const UInt8 key = static_cast<UInt8>(inKeyEvent.message & charCodeMask);
    if (fDirectEdit) {
        if (key == kSmartFieldReturn || key == kSmartFieldEnter) {
            // Finishes the value; the key goes on to whoever moves on from it.
            BroadcastFieldValue();
            // The result is dropped: the key counts as handled even if no commander above uses it.
            LCommander::HandleKeyPress(inKeyEvent);
            return true;
        }
        return LEditField::HandleKeyPress(inKeyEvent);
    }
    // Without direct editing, Command combinations, codes 28 to 31 and keys the filter marks as
    // pass-up still reach the commanders above.
    const bool passUp = (inKeyEvent.modifiers & cmdKey) != 0 || (key >= 28 && key <= 31) ||
                        (mKeyFilter != nullptr && mKeyFilter(inKeyEvent) == keyStatus_PassUp);
    if (passUp) return LCommander::HandleKeyPress(inKeyEvent);
    return true;  // swallowed
}

Boolean SSmartEditField::ObeyCommand(CommandT inCommand, void* ioParam)
{
    if (fDirectEdit) {
        // The field keeps no line ends or tabs from a paste; a pasted value
        // that had one is finished, as if Enter followed it.
        bool endsValue = false;
        if (inCommand == cmd_Paste) {
            std::string pasted;
            if (ClipboardService::Get().Fetch('TEXT', pasted))
                endsValue = pasted.find('\r') != std::string::npos || pasted.find('\n') != std::string::npos ||
                            pasted.find('\t') != std::string::npos;
        }
        // The paste runs before the broadcast, so listeners receive the value with the pasted text
        // in it.
        const Boolean handled = LEditField::ObeyCommand(inCommand, ioParam);
        if (endsValue) {
            BroadcastFieldValue();
            return true;
        }
        return handled;
    }
    // These commands are reported as handled without doing anything, which keeps them from
    // reaching a commander above that might act on them.
    if ((inCommand >= cmd_Cut && inCommand <= cmd_SelectAll) || inCommand == 20 || inCommand == 22 ||
        (inCommand >= 24 && inCommand <= 26))
        return true;
    return LCommander::ObeyCommand(inCommand, ioParam);
}

void SSmartEditField::FindCommandStatus(CommandT inCommand, Boolean& outEnabled, Boolean& outUsesMark, UInt16& outMark,
                                        Str255 outName)
{
    // Only the range from Cut to Select All is disabled here; other commands still get their
    // status from LEditField.
    if (!fDirectEdit && inCommand >= cmd_Cut && inCommand <= cmd_SelectAll) {
        outEnabled = false;
        return;
    }
    LEditField::FindCommandStatus(inCommand, outEnabled, outUsesMark, outMark, outName);
}
