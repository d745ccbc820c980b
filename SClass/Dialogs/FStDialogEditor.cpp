/*
 * Turns control broadcasts into a first-in, first-out queue that a caller drains one message per
 * DoDialog call. ListenToMessage looks up the message in fParamKinds, which decides how its
 * parameter is copied into the queue entry. DoDialog then moves the front entry's bytes into
 * fCurrentParam, where GetParam finds them. A pass can queue several messages but removes at most
 * one, so the rest wait for later calls.
 */
#include "SClass/Dialogs/FStDialogEditor.h"

#include "Platform/Framework/LBroadcaster.h"
#include "SClass/PanesAndViews/RowTableView.h"
#include "SClass/PanesAndViews/SListBox.h"

#include <cstring>

FStDialogEditor::FStDialogEditor(ResIDT inDialogResID, LCommander* inSuper)
    : StDialogHandler(inDialogResID, inSuper)
{
    DeclareParam(msg_ListDragReceived, kParamRecord, sizeof(DropRowInfoRec));
    DeclareParam(msg_BroadcasterDied, kParamNone);
    DeclareParam(msg_RTVDoubleClickRow, kParamValue);
}

FStDialogEditor::FStDialogEditor(LWindow* inDialog, LCommander* inSuper) : StDialogHandler(inDialog, inSuper)
{
    DeclareParam(msg_ListDragReceived, kParamRecord, sizeof(DropRowInfoRec));
    DeclareParam(msg_BroadcasterDied, kParamNone);
    DeclareParam(msg_RTVDoubleClickRow, kParamValue);
}

void FStDialogEditor::DeclareParam(MessageT inMessage, EParamKind inKind, UInt32 inRecordSize)
{
    // A second declaration of the same message replaces the first; the size is kept for records
    // only.
    fParamKinds[inMessage] = {inKind, inKind == kParamRecord ? inRecordSize : 0};
}

void FStDialogEditor::ListenToMessage(MessageT inMessage, void* ioParam)
{
    SQueuedMessage queued{inMessage, false, {}};
    EParamKind kind = ioParam != nullptr ? kParamNumber : kParamNone;
    UInt32 size = sizeof(SInt32);
    if (auto it = fParamKinds.find(inMessage); it != fParamKinds.end()) {
        kind = it->second.first;
        size = kind == kParamRecord ? it->second.second : sizeof(SInt32);
    }
    if (kind == kParamValue) {
        // The pointer itself is the number and must not be dereferenced: row 7 arrives as pointer
        // value 7. Row 0 arrives as null, so this case sets hasParam without a null test.
        const auto value = static_cast<SInt32>(reinterpret_cast<intptr_t>(ioParam));
        queued.hasParam = true;
        queued.param.assign(reinterpret_cast<const char*>(&value), reinterpret_cast<const char*>(&value) + sizeof value);
    } else if (kind != kParamNone && ioParam != nullptr) {
        queued.hasParam = true;
        // An undeclared message with a non-null parameter must point at four readable bytes or
        // more.
        queued.param.assign(static_cast<const char*>(ioParam), static_cast<const char*>(ioParam) + size);
    }
    fQueue.push_back(std::move(queued));
}

MessageT FStDialogEditor::DoDialog()
{
    // The controls broadcast into the queue during the pass; a prepared
    // answer that names a message itself joins it after them.
    MessageT answered = StDialogHandler::DoDialog();
    if (answered != msg_Nothing)
        fQueue.push_back(SQueuedMessage{answered, false, {}});
    if (fQueue.empty())
        return msg_Nothing;
    SQueuedMessage front = std::move(fQueue.front());
    fQueue.pop_front();
    fCurrentHasParam = front.hasParam;
    fCurrentParam = std::move(front.param);
    return front.message;
}

void* FStDialogEditor::GetParam()
{
    return fCurrentHasParam && !fCurrentParam.empty() ? fCurrentParam.data() : nullptr;
}

void FStDialogEditor::ClearQueue()
{
    // The message already handed out keeps its parameter, so GetParam still answers for it.
    fQueue.clear();
}
