#pragma once
// The custom arrangement of a batch's pages: a number of columns or of
// rows, filled across or down, explained in words while it is typed. The
// result goes to the output controller's tiling values.
#include "Platform/PowerPlant/StDialogHandler.h"
#include "SClass/Strings/SString.h"

class LCaption;
class LControl;
class LEditField;
class SPicListController;

constexpr ResIDT kCustomLayoutDialog = 4311;

class FCustomLayoutDlog : public StDialogHandler {
public:
    FCustomLayoutDlog(SPicListController* controller, unsigned long reportCount);

    void ListenToMessage(MessageT inMessage, void* ioParam) override;
    virtual void SetUp();
    // Runs the dialog; true when confirmed.
    virtual bool DlogLoop();
    // Stores the values into the controller; always true.
    virtual bool DoIt();
    virtual void RecomputeDimensions();

    // The number typed; 0 when it is no number of 1 or more.
    SInt32 Dimension() const;
    // The explanation and the scaling text for count pictures and n
    // rows (byRows) or columns.
    static void Explain(unsigned long count, SInt32 n, bool byRows, SString& explanation, SString& scaling);

private:
    template <class T>
    T* Required(PaneIDT id, const char* member);

    unsigned long fReportCount;
    SPicListController* fController;
    LEditField* fDimension = nullptr;
    LControl* fRows = nullptr;
    LControl* fCols = nullptr;
    LControl* fAcross = nullptr;
    LControl* fDown = nullptr;
    LCaption* fExplanation = nullptr;
    LCaption* fScalingInfo = nullptr;
    LControl* fOkay = nullptr;
    bool fConfirmed = false;
    bool fDone = false;
    bool fLastRows = false;
    SInt32 fLastDimension = -1;
};
