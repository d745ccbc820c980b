#pragma once
// The batch output's window: every command goes to its controller, which
// is its super-commander. Listed in the Window menu while it exists.
#include "Platform/PowerPlant/LWindow.h"

class SPicListController;

class SPicListWindow : public LWindow {
public:
    enum { class_ID = 'PlWn' };
    explicit SPicListWindow(LStream* inStream);
    ~SPicListWindow() override;

    Boolean ObeyCommand(CommandT inCommand, void* ioParam) override;
    void FindCommandStatus(CommandT inCommand, Boolean& outEnabled, Boolean& outUsesMark, UInt16& outMark,
                           Str255 outName) override;
    virtual Boolean CalcStandardBounds(Rect& outStdBounds) const;
    // The close box asks the controller, as the Close command does.
    void AttemptClose() override;
    // Closes without asking again.
    void CloseConfirmed() { LWindow::AttemptClose(); }
    // Stores the controller and makes it the super-commander.
    virtual void SetController(SPicListController* controller);
    SPicListController* GetController() const { return controller; }

protected:
    void FinishCreateSelf() override;

private:
    SPicListController* controller = nullptr;
};
