#pragma once
// The grid's dialogs: the creation dialog that asks for the counts of a new
// empty grid, and the notice that tells the user a stored grid was mended.
// The grid's information dialog is ObTable::DoInfoDlogForTable.
#include "Platform/PowerPlant/StDialogHandler.h"

class LEditField;
class LPushButton;

enum : ResIDT { kObTableCreatorDialogID = 4312, kObTableInfoDialogID = 4306 };

class STableCreatorDialog : public StDialogHandler {
public:
    STableCreatorDialog();
    // Takes over a window already built from the layout.
    explicit STableCreatorDialog(LWindow* dialog);

    // Runs the dialog; true when OK ended it. rows and cols receive the
    // fields' values either way.
    virtual bool DlogLoop(long& rows, long& cols);
    // 'Okay' (while OK is enabled) ends with OK, 'Cncl' without.
    void ListenToMessage(MessageT message, void* param) override;
    // OK only while both fields hold a count of 1 or more.
    virtual void EnDisableButtons();

protected:
    void FindPanes();

    bool fDone = false;
    bool fOK = false;
    LEditField* fRows = nullptr;
    LEditField* fCols = nullptr;
    LPushButton* fOkay = nullptr;
};

// Open around a read of stored objects (a paste, a layout): grids mended
// while it is open are reported to the user in one notice when the
// outermost scope closes. A grid read opens one itself, so a grid read on
// its own, or with grids nested in it, gives one notice too. Nothing is
// reported when the read ends with an exception.
class StObTableRepairNotice {
public:
    StObTableRepairNotice();
    ~StObTableRepairNotice();
    StObTableRepairNotice(const StObTableRepairNotice&) = delete;
    StObTableRepairNotice& operator=(const StObTableRepairNotice&) = delete;

    // Counts one mended grid for the open read.
    static void GridRepaired();
    // The text of the notice.
    static const char* const kNoticeText;

private:
    int fUncaught;
    static SInt32 sDepth;
    static SInt32 sRepairedInRead;
};
