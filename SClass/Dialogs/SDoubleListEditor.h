#pragma once
// The two-list chooser: available items on one side, chosen ones on the
// other, with add, remove, remove-all, defaults and done buttons and drags
// between and within the lists. Subclasses fill the lists and say what the
// chosen rows mean.
#include "Platform/PowerPlant/StDialogHandler.h"

class LControl;
class SListBox;
class SListData;
struct DropRowInfoRec;

class SDoubleListEditor : public StDialogHandler {
public:
    // Where Add puts rows: after the last.
    static constexpr SInt32 kAddAtEnd = 100000;

    SDoubleListEditor(ResIDT inDialogResID, LCommander* inSuper, SInt16 inHelpIndex, SInt32 inExtra);
    SDoubleListEditor(LWindow* inDialog, LCommander* inSuper, SInt16 inHelpIndex, SInt32 inExtra);

    void ListenToMessage(MessageT inMessage, void* ioParam) override;
    // Runs the dialog until 'Done' or 'Canc'; true for 'Done'.
    virtual bool DlogLoop();
    virtual SListData* GetColumnListData();
    virtual void FillSourceBox() = 0;
    virtual void FillColumnBox() = 0;
    virtual void InitializeColumns() = 0;
    virtual void Add();
    // Copies the selected source rows into the destination from visible row
    // inRow on; names already there are refused with the alert sound.
    virtual void AddAt(SInt32 inRow);
    virtual void Remove();
    virtual void RemoveAll(bool inAll);
    virtual void DefaultColumns();
    virtual void HiliteButtons();
    virtual void HandleDrop(DropRowInfoRec* inInfo);
    virtual void SetType(SInt32 inRow, SInt32 inType);

    MessageT GetEndMessage() const { return fEndMessage; }
    void SetFirstRowFixed(bool inFixed) { fFirstRowFixed = inFixed; }
    void SetRowKind(SInt32 inKind) { fRowKind = inKind; }

protected:
    // The help page of the help index (the shell's help pages).
    virtual void OpenHelpPage(SInt16 inHelpIndex);
    SInt32 FirstMovableRow() const { return fFirstRowFixed ? 1 : 0; }
    // Focus, size to the rows and redraw.
    void RefreshDestination();
    void InitMembers(SInt16 inHelpIndex, SInt32 inExtra);

    SInt16 fHelpIndex = 0;
    SInt32 fExtra = 0;
    MessageT fEndMessage = 0;
    SInt32 fRowKind = 0;
    SListBox* fSourceList = nullptr;
    SListBox* fDestList = nullptr;
    LControl* fAddButton = nullptr;
    LControl* fRemoveButton = nullptr;
    LControl* fRemoveAllButton = nullptr;
    LControl* fDoneButton = nullptr;
    bool fFirstRowFixed = false;
};
