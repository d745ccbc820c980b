#pragma once
// The text view of the QYML editor: the text with its commands shown in
// their source form, each command one unit. After a key, a click or an edit
// command the insertion point and the ends of the selection move out of any
// command they landed in: to its end when the user moved right, to its
// start otherwise. Populations and statistics dragged from the workspace
// outline insert their statistic commands.
#include "Platform/PowerPlant/LTextEditView.h"
#include "Platform/PowerPlant/UDragAndDrop.h"
#include "SClass/Strings/SString.h"

class FAnalysisNode;

class QYMLEditView : public LTextEditView, public LDragAndDrop {
public:
    enum { class_ID = 'QYEd' };
    explicit QYMLEditView(LStream* inStream);

    // The text broken into pieces, each shown in its source form.
    virtual void SetText(const SString& inText);
    using LTextEditView::SetText;
    virtual void GetText(SString& outText) const;
    using LTextEditView::GetText;
    // Off: the selection may stand inside a command.
    virtual void SetQYMLAware(bool inAware);
    bool IsQYMLAware() const { return fQYMLAware; }
    // At the selection, replacing it.
    virtual void InsertText(const SString& inText);
    using LTextEditView::InsertText;

    Boolean ItemIsAcceptable(DragReference inDragRef, ItemReference inItemRef) override;
    void DoDragReceive(DragReference inDragRef) override;
    Boolean PointInDropArea(Point inGlobalPt) override { return LDragAndDrop::PointInDropArea(inGlobalPt); }
    virtual FlavorType FindGoodFlavor(DragReference inDragRef, ItemReference inItemRef);
    // The statistic command the node stands for, at the selection.
    virtual void InsertTextForNode(FAnalysisNode* inNode);

    // Moves the selection's ends out of commands (see above).
    virtual void AdjustSelectionRange();
    // A position inside a command: its end when forward, else its start.
    static void AdjustPosition(const std::string& inText, SInt32& ioPos, bool inForward);
    // Remembers the selection before a user action.
    virtual void StoreCurrentValues();

    Boolean HandleKeyPress(const EventRecord& inKeyEvent) override;
    Boolean ObeyCommand(CommandT inCommand, void* ioParam) override;

protected:
    void TextClicked() override;
    void ShowSelf() override;
    void HideSelf() override;
    // After the user changed the text: shown again piece by piece.
    virtual void UserChangedText();

    bool fQYMLAware = true;
    SInt32 fLastSelStart = 0;
    SInt32 fLastSelEnd = 0;
};
