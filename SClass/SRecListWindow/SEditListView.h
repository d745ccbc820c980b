#pragma once
// The record list of a record-list window: a list box over the document's
// rows that keeps the window's record buttons enabled or disabled, loads a
// clicked record into the editor, drags rows, and renames the selected row
// while the linked name field is typed in.
#include "Platform/Framework/LListener.h"
#include "SClass/PanesAndViews/SListBox.h"

class LPane;
class SEditField;
class SRecListDocument;
class SRecListWindow;

class SEditListView : public SListBox, public LListener {
public:
    enum { class_ID = 'ELst' };

    explicit SEditListView(LStream* inStream);
    ~SEditListView() override;

    virtual void EditMode();
    virtual void BrowseMode();
    // After every change the person makes in a linked field.
    virtual void TextChanged(PaneIDT inPaneID);
    virtual void SetDirty(bool inDirty);
    virtual bool IsDirty() const { return fDirty; }
    virtual void HiliteListButtons();
    virtual void FourButtonStates(bool& outNameGiven, bool& outNameExists, bool& outDirty, bool& outAnySelected);
    virtual void SetDescriptor(const SString& inText);
    virtual void GetDescriptor(SString& outText) const;
    virtual void SetSelectAliasField(const SString& inText);
    virtual void GetAliasName(SString& outText) const { GetDescriptor(outText); }
    virtual void SetParentObjects(SRecListDocument* inDocument, SRecListWindow* inWindow);
    virtual void SetAlias(SEditField* inField);
    void ListenToMessage(MessageT inMessage, void* ioParam) override;
    // When a linked field stops being the target: it shows the name stored.
    virtual void FinalizeText(PaneIDT inPaneID);
    virtual bool AllowMultipleSelect() { return false; }

    bool CreateDragEvent(SInt32 inRow, const EventRecord& inEvent) override;
    Boolean ItemIsAcceptable(DragReference inDragRef, ItemReference inItemRef) override;
    void DoDragReceive(DragReference inDragRef) override;
    void AddSelectionToDrag(DragReference inDragRef) override;
    void DoNavigationKey(const EventRecord& inKeyEvent) override;
    bool SelectOrDragCell(SInt32 inRow, const EventRecord& inEvent) override;

    SEditField* GetAlias() const { return fNameField; }
    SRecListDocument* GetDocument() const { return fDocument; }

protected:
    void FinishCreateSelf() override;
    // Deselects every visible selected row (redrawn), then every row; the
    // last of those visible rows, -1 when none.
    SInt32 DeselectAllRows();
    void ShowRecord(SInt32 inRow);

    bool fDirty = false;
    SRecListDocument* fDocument = nullptr;
    SRecListWindow* fWindow = nullptr;
    LPane* fAddButton = nullptr;
    LPane* fEditButton = nullptr;
    LPane* fDuplicateButton = nullptr;
    LPane* fRemoveButton = nullptr;
    LPane* fDoItButton = nullptr;
    SEditField* fNameField = nullptr;
    LPane* fPrintButton = nullptr;
    LPane* fCopyButton = nullptr;
    LPane* fSaveButton = nullptr;
    LPane* fViewButton = nullptr;
    LPane* fLatch = nullptr;
    LPane* fModeButton = nullptr;
};
