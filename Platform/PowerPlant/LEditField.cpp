/*
 * Implements a one-line text field whose text and selection live in mBuffer, with a QLineEdit
 * showing them. Keys pass through a filter that classifies them, and ApplyKey or the edit commands
 * then change the buffer; SyncWidget copies the result to the widget. Mouse selections and edits
 * made inside the widget travel the other way through signals. Changes made by the user end in
 * UserChangedText, which the broadcasting variant turns into a message, while SetText stays
 * silent.
 */
#include "Platform/PowerPlant/LEditField.h"

#include "Platform/Framework/LException.h"
#include "Platform/Framework/UEventPump.h"
#include "Platform/Framework/UScrap.h"
#include "Platform/PowerPlant/LTextEditView.h"
#include "Platform/Toolbox/MacMemory.h"
#include "Platform/PowerPlant/LLayout.h"
#include "Platform/Toolbox/MacErrors.h"
#include "Platform/PowerPlant/LView.h"
#include "Platform/PowerPlant/PPQt.h"

#include <QAction>
#include <QIcon>
#include <QLineEdit>
#include <QPainter>
#include <QPixmap>
#include <QPolygon>
#include <QSignalBlocker>

#include <cctype>
#include <cstdlib>

// --- key filters -----------------------------------------------------------------------

namespace {
// The unsigned type matters to isdigit and isalnum, which must not be given a negative value for
// bytes of 0x80 and above.
UInt8 CharOf(const EventRecord& inKeyEvent) { return static_cast<UInt8>(inKeyEvent.message & charCodeMask); }
}  // namespace

// Sorts out the keys that mean the same in each filter. When outIsEditing comes back true the
// returned status is final, even if it is keyStatus_PassUp; when false, the key is an ordinary
// character that a filter may still reject.
EKeyStatus UKeyFilters::EditingKey(const EventRecord& inKeyEvent, Boolean& outIsEditing)
{
    outIsEditing = true;
    if (inKeyEvent.modifiers & cmdKey) return keyStatus_PassUp;
    // These codes must be matched before the test for control characters below, which would
    // otherwise pass Backspace and the arrow keys up the chain.
    switch (CharOf(inKeyEvent)) {
        case 0x08: return keyStatus_TEDelete;
        case 0x7F: return keyStatus_ExtraEdit;
        case 0x1C: case 0x1D: case 0x1E: case 0x1F: case 0x01: case 0x04: return keyStatus_TECursor;
        default: break;
    }
    if (CharOf(inKeyEvent) < 0x20) return keyStatus_PassUp;  // Return, Enter, Tab, Esc...
    outIsEditing = false;
    return keyStatus_Input;
}

EKeyStatus UKeyFilters::PrintingCharField(const EventRecord& inKeyEvent)
{
    Boolean editing;
    return EditingKey(inKeyEvent, editing);
}

namespace {
// Editing keys as always; other characters only those of the class.
EKeyStatus CharactersOf(const EventRecord& inKeyEvent, int (*inClass)(int))
{
    Boolean editing;
    EKeyStatus status = UKeyFilters::EditingKey(inKeyEvent, editing);
    // Returned before the class test, so Backspace and the cursor keys work in a digits-only
    // field.
    if (editing) return status;
    return inClass(CharOf(inKeyEvent)) ? keyStatus_Input : keyStatus_Reject;
}
}  // namespace

EKeyStatus UKeyFilters::IntegerField(const EventRecord& inKeyEvent) { return CharactersOf(inKeyEvent, isdigit); }

EKeyStatus UKeyFilters::NegativeIntegerField(const EventRecord& inKeyEvent)
{
    // The filter sees the key and not the text, so a minus is accepted at whatever position the
    // cursor has.
    if (CharOf(inKeyEvent) == '-' && !(inKeyEvent.modifiers & cmdKey)) return keyStatus_Input;
    return IntegerField(inKeyEvent);
}

EKeyStatus UKeyFilters::AlphaNumericField(const EventRecord& inKeyEvent)
{
    return CharactersOf(inKeyEvent, isalnum);
}

EKeyStatus UKeyFilters::PrintingCharAndCRField(const EventRecord& inKeyEvent)
{
    // Caught here because EditingKey would pass Return up as a control character.
    if (CharOf(inKeyEvent) == 0x0D && !(inKeyEvent.modifiers & cmdKey)) return keyStatus_Input;
    return PrintingCharField(inKeyEvent);
}

// An unknown word gives null, which the layout constructor of LEditField treats as an error.
TEKeyFilterFunc UKeyFilters::FilterByName(const std::string& inWord)
{
    if (inWord == "printing") return &PrintingCharField;
    if (inWord == "integer") return &IntegerField;
    if (inWord == "negint") return &NegativeIntegerField;
    if (inWord == "alphanum") return &AlphaNumericField;
    if (inWord == "printingcr") return &PrintingCharAndCRField;
    return nullptr;
}

TEKeyFilterFunc UKeyFilters::SelectTEKeyFilter(SInt8 inType)
{
    switch (inType) {
        case 1: return &IntegerField;
        case 2: return &AlphaNumericField;
        case 3: return &PrintingCharField;
        case 4: return &NegativeIntegerField;
        case 5: return &PrintingCharAndCRField;
        default: return nullptr;
    }
}

// Answers whether the key was used up, not whether it did something: rejected keys and characters
// that no longer fit also give true, so they don't travel on to the super-commander. outChanged
// tells whether the text itself is different.
Boolean UKeyFilters::ApplyKey(PPTextBuffer& ioText, const EventRecord& inKeyEvent, TEKeyFilterFunc inFilter,
                              SInt32 inMaxChars, Boolean& outChanged)
{
    outChanged = false;
    EKeyStatus status = (inFilter != nullptr ? inFilter : &PrintingCharField)(inKeyEvent);
    switch (status) {
        // With a limit of 5 and five characters of which two are selected, 5 - 2 = 3 leaves room
        // and the text becomes four long. With no selection, 5 is not below the limit and the key
        // is swallowed.
        case keyStatus_Input:
            // Typing over a selection may still fit.
            if (ioText.Size() - (ioText.selEnd - ioText.selStart) >= inMaxChars) return true;
            ioText.Replace(std::string(1, static_cast<char>(CharOf(inKeyEvent))));
            outChanged = true;
            return true;
        case keyStatus_TEDelete:
        case keyStatus_ExtraEdit: {
            // Backspace at the start or forward delete at the end may remove nothing, so the
            // change is found by comparing.
            std::string before = ioText.text;
            if (status == keyStatus_TEDelete) ioText.Backspace();
            else ioText.ForwardDelete();
            outChanged = ioText.text != before;
            return true;
        }
        case keyStatus_TECursor: ioText.MoveCursor(CharOf(inKeyEvent)); return true;
        case keyStatus_Reject: return true;
        case keyStatus_PassUp:
        default: return false;
    }
}

// --- edit commands -------------------------------------------------------------------

namespace {
bool IsTextCommand(CommandT inCommand)
{
    return inCommand == cmd_Cut || inCommand == cmd_Copy || inCommand == cmd_Paste || inCommand == cmd_Clear ||
           inCommand == cmd_SelectAll;
}

// What the clipboard offers for the text: CR line ends, and through a
// field's filter only what it takes as typing.
std::string PastedText(TEKeyFilterFunc inFilter)
{
    // An empty handle for the scrap to fill; a negative answer from GetData is treated as no text.
    StHandleBlock data(Size{0});
    if (UScrap::GetData('TEXT', data.Get()) < 0) return std::string();
    std::string text(*data.Get(), static_cast<size_t>(GetHandleSize(data.Get())));
    text = NormalizeLineEndsToCR(text);
    if (inFilter == nullptr) return text;
    std::string kept;
    // Each character is dressed up as a key press without modifiers, so the filter judges it as if
    // typed. Through IntegerField, "12a3" comes out as "123".
    EventRecord key{};
    key.what = keyDown;
    for (char c : text) {
        key.message = static_cast<UInt8>(c);
        // Codes that would act as editing keys, such as 0x08, get another status and are dropped
        // as well.
        if (inFilter(key) == keyStatus_Input) kept += c;
    }
    return kept;
}
}  // namespace

// Answers whether the command is a text command at all; outEnabled is written only then, so the
// caller can pass other commands on with it untouched.
Boolean UTextCommands::FindStatus(const PPTextBuffer& inText, Boolean inEditable, CommandT inCommand,
                                  Boolean& outEnabled)
{
    if (!IsTextCommand(inCommand)) return false;
    Boolean selection = inText.selStart != inText.selEnd;
    switch (inCommand) {
        // Copy works in a field that cannot be edited, since it leaves the text alone.
        case cmd_Copy: outEnabled = selection; break;
        case cmd_Cut:
        case cmd_Clear: outEnabled = inEditable && selection; break;
        case cmd_Paste: outEnabled = inEditable && UScrap::HasData('TEXT'); break;
        default: outEnabled = inText.Size() > 0; break;
    }
    return true;
}

Boolean UTextCommands::Obey(PPTextBuffer& ioText, Boolean inEditable, SInt32 inMaxChars, TEKeyFilterFunc inFilter,
                            CommandT inCommand, Boolean& outChanged)
{
    outChanged = false;
    Boolean enabled = false;
    if (!FindStatus(ioText, inEditable, inCommand, enabled)) return false;
    // A text command that is disabled now is still used up here and does not go up the chain.
    if (!enabled) return true;
    // Taken before the switch because Cut and Copy put it on the clipboard and Paste needs its
    // length and content.
    std::string selected = ioText.text.substr(static_cast<size_t>(ioText.selStart),
                                              static_cast<size_t>(ioText.selEnd - ioText.selStart));
    switch (inCommand) {
        case cmd_Cut:
        case cmd_Copy:
            UScrap::SetData('TEXT', selected.data(), static_cast<SInt32>(selected.size()));
            // Cut goes on into Clear, so the selection reaches the clipboard before it is removed.
            if (inCommand == cmd_Copy) break;
            [[fallthrough]];
        case cmd_Clear:
            ioText.Replace(std::string());
            outChanged = true;
            break;
        case cmd_Paste: {
            std::string pasted = PastedText(inFilter);
            // A paste goes in whole or not at all. With a limit of 10, eight characters and three
            // of them selected, five new ones make 10 and fit; six make 11 and the text stays as
            // it is.
            if (static_cast<int64_t>(ioText.Size()) - static_cast<int64_t>(selected.size()) +
                    static_cast<int64_t>(pasted.size()) > inMaxChars)
                break;
            ioText.Replace(pasted);
            // Pasting exactly what was selected is not reported as a change.
            outChanged = pasted != selected;
            break;
        }
        default: ioText.Select(0, ioText.Size()); break;
    }
    return true;
}

// --- the field -------------------------------------------------------------------------

LEditField::LEditField(const SPaneInfo& inPaneInfo, ConstStr255Param inText, SInt16 inMaxChars,
                       TEKeyFilterFunc inKeyFilter, LCommander* inSuper)
    : PPTextPane(inPaneInfo, inSuper), mMaxChars(inMaxChars), mKeyFilter(inKeyFilter)
{
    mClassID = class_ID;
    mBuffer.Set(PPFromPString(inText));
    RebuildWidget();
}

LEditField::LEditField(LStream* inStream) : PPTextPane(inStream)
{
    const LLayoutObject& obj = LayoutOf(inStream);
    mMaxChars = static_cast<SInt16>(obj.GetNumber("maxchars", 255));
    std::string filter = obj.GetWord("filter", "printing");
    mKeyFilter = UKeyFilters::FilterByName(filter);
    // A misspelt filter name in a layout fails at once instead of leaving the field with another
    // filter.
    if (mKeyFilter == nullptr) Throw_(paramErr);
    mHiddenText = obj.GetNumber("hidden", 0) != 0;
    std::string text = obj.GetText("text");
    if (static_cast<SInt32>(text.size()) > mMaxChars) text.resize(static_cast<size_t>(mMaxChars));
    mBuffer.Set(text);
    // Comes last because CreateWidgetSelf takes the length limit, the password mode and the text
    // from the members set above.
    RebuildWidget();
}

LEditField::~LEditField() = default;

StringPtr LEditField::GetDescriptor(Str255 outDescriptor) const { return PPToPString(mBuffer.text, outDescriptor); }

void LEditField::SetDescriptor(ConstStr255Param inDescriptor) { SetText(PPFromPString(inDescriptor)); }

// Text set by the program is cut to the limit but does not go through the key filter, and
// UserChangedText is not called.
void LEditField::SetText(const std::string& inText)
{
    mBuffer.Set(static_cast<SInt32>(inText.size()) > mMaxChars ? inText.substr(0, static_cast<size_t>(mMaxChars))
                                                                : inText);
    SyncWidget();
}

// Reads the leading number and ignores the rest: "12ab" gives 12, and empty text gives 0.
SInt32 LEditField::GetValue() const { return static_cast<SInt32>(std::strtol(mBuffer.text.c_str(), nullptr, 10)); }

void LEditField::SetValue(SInt32 inValue) { SetText(std::to_string(inValue)); }

Boolean LEditField::HandleKeyPress(const EventRecord& inKeyEvent)
{
    Boolean changed = false;
    // A disabled field passes its keys up the chain, as it does those the filter does not want.
    if (!IsEnabled() || !UKeyFilters::ApplyKey(mBuffer, inKeyEvent, mKeyFilter, mMaxChars, changed))
        return LCommander::HandleKeyPress(inKeyEvent);
    SyncWidget();
    if (changed) UserChangedText();
    return true;
}

Boolean LEditField::ObeyCommand(CommandT inCommand, void* ioParam)
{
    Boolean changed = false;
    // ApplyKey falls back to this filter by itself, but PastedText takes a null filter to mean no
    // filtering. Choosing it here holds pasted text to the same rule as typing.
    TEKeyFilterFunc filter = mKeyFilter != nullptr ? mKeyFilter : &UKeyFilters::PrintingCharField;
    if (!UTextCommands::Obey(mBuffer, IsEnabled(), mMaxChars, filter, inCommand, changed))
        return PPTextPane::ObeyCommand(inCommand, ioParam);
    SyncWidget();
    if (changed) UserChangedText();
    return true;
}

void LEditField::FindCommandStatus(CommandT inCommand, Boolean& outEnabled, Boolean& outUsesMark, UInt16& outMark,
                                   Str255 outName)
{
    // For text commands only the enabled flag is set; mark and name stay as the caller had them.
    if (!UTextCommands::FindStatus(mBuffer, IsEnabled(), inCommand, outEnabled))
        PPTextPane::FindCommandStatus(inCommand, outEnabled, outUsesMark, outMark, outName);
}

void LEditField::SyncWidget()
{
    if (mWidget == nullptr || !mWidget->widget) return;
    auto* edit = static_cast<QLineEdit*>(mWidget->widget.data());
    // setText moves the widget's cursor to the end. Without the block, the signal handlers would
    // write that position back into mBuffer before the real selection is restored below.
    QSignalBlocker block(edit);
    edit->setText(PPQStringFromMacRoman(mBuffer.text));
    // Mac Roman bytes and the widget's characters correspond one to one.
    if (mBuffer.selStart == mBuffer.selEnd) edit->setCursorPosition(mBuffer.selEnd);
    else edit->setSelection(mBuffer.selStart, mBuffer.selEnd - mBuffer.selStart);
}

void LEditField::CreateWidgetSelf()
{
    auto* edit = new QLineEdit(GetSuperView()->GetWidget()->widget);
    edit->setMaxLength(mMaxChars);
    if (mHiddenText) edit->setEchoMode(QLineEdit::Password);
    // Selections made with the mouse become the field's.
    auto takeSelection = [this, edit]() {
        if (edit->hasSelectedText()) {
            int start = edit->selectionStart();
            // A selection starting at 2 with three characters selected becomes 2 to 5; the end
            // lies just past the last character.
            mBuffer.Select(start, start + static_cast<SInt32>(edit->selectedText().size()));
        } else {
            mBuffer.Select(edit->cursorPosition(), edit->cursorPosition());
        }
    };
    QObject::connect(edit, &QLineEdit::selectionChanged, edit, takeSelection);
    // Moving the cursor with nothing selected need not change the selection, so both signals are
    // watched.
    QObject::connect(edit, &QLineEdit::cursorPositionChanged, edit, [takeSelection](int, int) { takeSelection(); });
    // Text that reaches the widget past the keys (its context menu's paste).
    QObject::connect(edit, &QLineEdit::textEdited, edit, [this, edit](const QString& text) {
        mBuffer.text = PPMacRomanFromQString(text);
        // The selection follows the new text, so that it is not set against the old length.
        mBuffer.Select(edit->cursorPosition(), edit->cursorPosition());
        UserChangedText();
    });
    mWidget = new PPWidget;
    mWidget->widget = edit;
    WatchWidgetFocus();
    // The new widget starts empty and without a marker; these two calls bring it to the state held
    // in the members.
    SyncWidget();
    ApplyLeadingMarker();
}

void LEditField::SetLeadingMarker(Boolean inShown)
{
    if (inShown == mLeadingMarker) return;
    // Remembered even when there is no widget yet; CreateWidgetSelf applies it later.
    mLeadingMarker = inShown;
    ApplyLeadingMarker();
}

// Brings the widget in line with mLeadingMarker and can be called repeatedly: the marker is looked
// up by its object name, so a second one is not added and a missing one is not removed.
void LEditField::ApplyLeadingMarker()
{
    if (mWidget == nullptr || !mWidget->widget) return;
    auto* edit = static_cast<QLineEdit*>(mWidget->widget.data());
    const char* const kMarkerName = "qyLeadingMarker";
    QAction* marker = edit->findChild<QAction*>(QLatin1String(kMarkerName));
    if (!mLeadingMarker) {
        if (marker != nullptr) {
            edit->removeAction(marker);
            delete marker;
        }
        return;
    }
    if (marker != nullptr) return;
    // The triangle: 9 pixels wide, 5 high, grey with a black outline.
    QPixmap pixmap(11, 11);
    pixmap.fill(Qt::transparent);
    {
        // The inner block ends the painter before the pixmap is copied into the icon.
        QPainter painter(&pixmap);
        // Integer division gives 7 / 2 = 3, so the flat top lies at y 3 and the tip at y 7, with x
        // running from 1 to 9.
        const int c = (11 - 4) / 2;
        QPolygon triangle;
        triangle << QPoint(5, c + 4) << QPoint(1, c) << QPoint(9, c);
        painter.setBrush(QColor(0x88, 0x88, 0x88));
        painter.setPen(Qt::black);
        painter.drawPolygon(triangle);
    }
    // The line edit is the parent, which lets findChild find the marker and deletes it along with
    // the widget.
    marker = new QAction(QIcon(pixmap), QString(), edit);
    marker->setObjectName(QLatin1String(kMarkerName));
    QObject::connect(marker, &QAction::triggered, edit, [this]() {
        // Tested at the moment of the click, so enabling or disabling the field needs no change to
        // the marker.
        if (IsEnabled()) LeadingMarkerClicked();
    });
    edit->addAction(marker, QLineEdit::LeadingPosition);
}

// --- broadcaster -----------------------------------------------------------------------

LBroadcasterEditField::LBroadcasterEditField(const SPaneInfo& inPaneInfo, ConstStr255Param inText, SInt16 inMaxChars,
                                             TEKeyFilterFunc inKeyFilter, MessageT inMessage, LCommander* inSuper)
    : LEditField(inPaneInfo, inText, inMaxChars, inKeyFilter, inSuper), mMessage(inMessage)
{
    // Replaces the class ID that the LEditField constructor has just set.
    mClassID = class_ID;
}

LBroadcasterEditField::LBroadcasterEditField(LStream* inStream) : LEditField(inStream)
{
    // As with controls, the pane ID serves as the message when the layout names none.
    mMessage = LayoutOf(inStream).GetNumber("message", mPaneID);
}

void LBroadcasterEditField::UserChangedText()
{
    // The parameter is the field itself, not its value as in LControl. A listener that gets it as
    // an untyped pointer must cast it back to LBroadcasterEditField, since a base class may lie at
    // another address.
    if (mMessage != msg_Nothing) BroadcastMessage(mMessage, this);
}
