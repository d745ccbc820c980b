#pragma once
// Multi-line text. The text is Mac Roman with CR line ends, as the system
// stores it; the widget shows it with Unicode line breaks. It takes keys as
// a commander while it is the target (layout key editable=0 makes it
// read-only; selectable text stays selectable).
#include "Platform/PowerPlant/PPTextPane.h"

#include <string>

class LTextEditView : public PPTextPane {
public:
    enum { class_ID = 'txtv' };
    LTextEditView(const SPaneInfo& inPaneInfo, const std::string& inText, Boolean inEditable,
                  LCommander* inSuper = nullptr);
    // Layout keys: text, editable (default 1).
    explicit LTextEditView(LStream* inStream);
    ~LTextEditView() override;

    // Mac Roman with CR line ends; LF and CRLF given are stored as CR.
    std::string GetText() const { return mBuffer.text; }
    void SetText(const std::string& inText);
    void InsertText(const std::string& inText);  // at the selection, replacing it
    Boolean IsEditable() const { return mEditable; }
    void SetEditable(Boolean inEditable);
    // Scrolls the shown text by inPixels (down when positive), pinned to the
    // text; answers the scroll position after.
    SInt32 ScrollTextBy(SInt32 inPixels);

    Boolean HandleKeyPress(const EventRecord& inKeyEvent) override;
    Boolean ObeyCommand(CommandT inCommand, void* ioParam) override;
    void FindCommandStatus(CommandT inCommand, Boolean& outEnabled, Boolean& outUsesMark, UInt16& outMark,
                           Str255 outName) override;

protected:
    // After a click in the text has placed the insertion point or selected
    // (the widget handles the click itself).
    virtual void TextClicked() {}
    void CreateWidgetSelf() override;
    void SyncWidget() override;  // the buffer holds CR line ends
    Boolean mEditable = true;
};

// CR, LF and CRLF line ends to CR (Mac Roman text).
std::string NormalizeLineEndsToCR(const std::string& inText);
