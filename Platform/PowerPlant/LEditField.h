#pragma once
// Editable text fields. Keys reach a field down the commander chain (it is
// a commander and takes them while it is the target); a key filter decides
// for each key whether the field takes it, refuses it or passes it up.
#include "Platform/Framework/LBroadcaster.h"
#include "Platform/PowerPlant/PPTextPane.h"

#include <string>

enum EKeyStatus : UInt8 {
    keyStatus_Input = 0,     // a character for the text
    keyStatus_TEDelete,      // backspace
    keyStatus_TECursor,      // arrows, home, end
    keyStatus_ExtraEdit,     // forward delete
    keyStatus_Reject,        // refused (the alert sound)
    keyStatus_PassUp,        // for the super-commander (Return, Tab, Esc, Command keys)
};

typedef EKeyStatus (*TEKeyFilterFunc)(const EventRecord& inKeyEvent);

// The standard filters, by the layout's "filter" word.
class UKeyFilters {
public:
    static EKeyStatus PrintingCharField(const EventRecord& inKeyEvent);  // "printing" (default)
    static EKeyStatus IntegerField(const EventRecord& inKeyEvent);       // "integer": digits
    static EKeyStatus NegativeIntegerField(const EventRecord& inKeyEvent);  // "negint": digits, leading '-'
    static EKeyStatus AlphaNumericField(const EventRecord& inKeyEvent);  // "alphanum"
    static EKeyStatus PrintingCharAndCRField(const EventRecord& inKeyEvent);  // "printingcr"
    // What a key is before any filter: editing, cursor or pass-up keys.
    static EKeyStatus EditingKey(const EventRecord& inKeyEvent, Boolean& outIsEditing);
    static TEKeyFilterFunc FilterByName(const std::string& inWord);  // null for an unknown word
    // The filter of a type code: 1 integer, 2 alphanumeric, 3 printing,
    // 4 negative integer, 5 printing and Return; null for none (0) or an
    // unknown code.
    static TEKeyFilterFunc SelectTEKeyFilter(SInt8 inType);
    // Edits the text by one key as the filter judges it (null: printing
    // characters); false when the key is not for the text (pass it up).
    // outChanged tells whether the text changed.
    static Boolean ApplyKey(PPTextBuffer& ioText, const EventRecord& inKeyEvent, TEKeyFilterFunc inFilter,
                            SInt32 inMaxChars, Boolean& outChanged);
};

// Cut, copy, paste, clear and select all on a text pane's buffer, through
// the clipboard's 'TEXT' (Mac Roman, CR line ends).
class UTextCommands {
public:
    // False when inCommand is none of them; else outEnabled tells whether it
    // applies now (cut, paste and clear only to editable text).
    static Boolean FindStatus(const PPTextBuffer& inText, Boolean inEditable, CommandT inCommand,
                              Boolean& outEnabled);
    // Carries one out; false when inCommand is none of them. Pasted text gets
    // CR line ends; with a filter (a field) only the characters it takes as
    // typing stay, and text that would pass inMaxChars is refused whole.
    static Boolean Obey(PPTextBuffer& ioText, Boolean inEditable, SInt32 inMaxChars, TEKeyFilterFunc inFilter,
                        CommandT inCommand, Boolean& outChanged);
};

class LEditField : public PPTextPane {
public:
    enum { class_ID = 'edit' };
    LEditField(const SPaneInfo& inPaneInfo, ConstStr255Param inText, SInt16 inMaxChars,
               TEKeyFilterFunc inKeyFilter, LCommander* inSuper = nullptr);
    // Layout keys: text, maxchars (default 255), filter (see UKeyFilters),
    // hidden (1: a password field, its characters drawn as dots).
    explicit LEditField(LStream* inStream);
    ~LEditField() override;

    StringPtr GetDescriptor(Str255 outDescriptor) const override;
    void SetDescriptor(ConstStr255Param inDescriptor) override;
    std::string GetText() const { return mBuffer.text; }  // Mac Roman
    void SetText(const std::string& inText);
    // The text as a number (0 when it is none); SetValue writes the number.
    SInt32 GetValue() const override;
    void SetValue(SInt32 inValue) override;
    SInt16 GetMaxChars() const { return mMaxChars; }
    void SetKeyFilter(TEKeyFilterFunc inFilter) { mKeyFilter = inFilter; }
    TEKeyFilterFunc GetKeyFilter() const { return mKeyFilter; }

    Boolean HandleKeyPress(const EventRecord& inKeyEvent) override;
    Boolean ObeyCommand(CommandT inCommand, void* ioParam) override;
    void FindCommandStatus(CommandT inCommand, Boolean& outEnabled, Boolean& outUsesMark, UInt16& outMark,
                           Str255 outName) override;

    // A small downward triangle at the field's leading edge, kept out of the
    // text; a click on it calls LeadingMarkerClicked.
    void SetLeadingMarker(Boolean inShown);
    Boolean HasLeadingMarker() const { return mLeadingMarker; }

protected:
    void CreateWidgetSelf() override;
    // After the person changed the text (not after SetText).
    virtual void UserChangedText() {}
    virtual void LeadingMarkerClicked() {}
    void ApplyLeadingMarker();
    Boolean mLeadingMarker = false;
    void SyncWidget() override;

    SInt16 mMaxChars = 255;
    bool mHiddenText = false;
    TEKeyFilterFunc mKeyFilter = nullptr;
};

// The same field under its later class ID.
class LEditText : public LEditField {
public:
    enum { class_ID = 'etxt' };
    using LEditField::LEditField;
};

// A field that broadcasts its message (the pane ID unless the layout names
// one) with itself as parameter whenever the person changes its text.
class LBroadcasterEditField : public LEditField, public LBroadcaster {
public:
    enum { class_ID = 'bref' };
    LBroadcasterEditField(const SPaneInfo& inPaneInfo, ConstStr255Param inText, SInt16 inMaxChars,
                          TEKeyFilterFunc inKeyFilter, MessageT inMessage, LCommander* inSuper = nullptr);
    explicit LBroadcasterEditField(LStream* inStream);
    MessageT GetMessage() const { return mMessage; }
    // Fields renumbered after a row above them went away.
    void SetMessage(MessageT inMessage) { mMessage = inMessage; }

protected:
    void UserChangedText() override;
    MessageT mMessage = msg_Nothing;
};
