#pragma once
// Modal dialogs: the handler builds the dialog, listens to its controls and
// takes one event per DoDialog, answering the message of the control hit
// (msg_Nothing when none). In tests, prepared answers stand in for the
// person; a dialog that finds none fails at once.
#include "Platform/Framework/LListener.h"
#include "Platform/PowerPlant/LCommander.h"

#include <deque>
#include <functional>

class LWindow;

class StDialogHandler : public LCommander, public LListener {
public:
    StDialogHandler(ResIDT inDialogResID, LCommander* inSuper);
    // Takes over a dialog already built.
    StDialogHandler(LWindow* inDialog, LCommander* inSuper);
    ~StDialogHandler() override;  // deletes the dialog

    virtual MessageT DoDialog();
    LWindow* GetDialog() const { return mDialog; }
    void ListenToMessage(MessageT inMessage, void* ioParam) override;
    void SetSleepTime(UInt32 inTicks) { mSleepTime = inTicks; }
    UInt32 GetSleepTime() const { return mSleepTime; }

    // Prepared answers: each DoDialog takes the front one instead of an
    // event. An answer is a message, or a step that acts on the dialog (sets
    // a field, clicks a control) and returns the message.
    typedef std::function<MessageT(LWindow& inDialog)> AnswerFunc;
    static void PrepareAnswer(MessageT inMessage);
    static void PrepareAnswer(AnswerFunc inAnswer);
    static void ClearPreparedAnswers();
    // When on, a DoDialog without a prepared answer throws (tests).
    static void SetRequireAnswers(Boolean inRequire) { sRequireAnswers = inRequire; }
    static SInt32 CountPreparedAnswers();

private:
    void Init();
    LWindow* mDialog = nullptr;
    MessageT mMessage = msg_Nothing;
    UInt32 mSleepTime = 6;
    static Boolean sRequireAnswers;
};
