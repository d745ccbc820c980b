#pragma once
// Modal dialogs that take every message their controls broadcast, in order:
// each DoDialog pass hands out the oldest one, with its own copy of the
// parameter it came with (nothing, a number, or a record of a declared
// size), so that nothing read later points into a broadcaster's stack.
#include "Platform/PowerPlant/StDialogHandler.h"

#include <deque>
#include <map>
#include <vector>

class FStDialogEditor : public StDialogHandler {
public:
    enum EParamKind { kParamNone, kParamNumber, kParamRecord, kParamValue };

    FStDialogEditor(ResIDT inDialogResID, LCommander* inSuper);
    FStDialogEditor(LWindow* inDialog, LCommander* inSuper);

    // One pass of the dialog's events; then the oldest queued message (0
    // when none: the current parameter stays as it was).
    virtual MessageT DoDialog();
    // Queues the message with a copy of its parameter; nothing is passed on.
    void ListenToMessage(MessageT inMessage, void* ioParam) override;
    // The copy of the parameter of the message DoDialog last returned (a
    // 32-bit number or the record); null for none. Valid until the next
    // message is handed out.
    virtual void* GetParam();
    virtual void ClearQueue();

    // How the parameter of a message is kept. Unless declared: a null
    // parameter as none, any other as the 32-bit number it points at (what
    // controls broadcast); the list drop record (235) as a record. A value
    // parameter is a number carried in the pointer itself (a row table's
    // double-clicked row), kept as that 32-bit number.
    void DeclareParam(MessageT inMessage, EParamKind inKind, UInt32 inRecordSize = 0);
    size_t CountQueued() const { return fQueue.size(); }

protected:
    struct SQueuedMessage {
        MessageT message;
        bool hasParam;
        std::vector<char> param;
    };
    std::deque<SQueuedMessage> fQueue;
    bool fCurrentHasParam = false;
    std::vector<char> fCurrentParam;
    std::map<MessageT, std::pair<EParamKind, UInt32>> fParamKinds;
};
