/*
 * Runs a dialog as a commander that also listens to the dialog's controls. Construction links the
 * controls, then shows and selects the window; the caller then calls DoDialog repeatedly. Each
 * call takes a prepared answer from a queue shared by all handlers or, with none queued, processes
 * one event, during which ListenToMessage may store a control's message.
 */
#include "Platform/PowerPlant/StDialogHandler.h"

#include "Platform/Framework/LException.h"
#include "Platform/Toolbox/MacErrors.h"
#include "Platform/PowerPlant/LControl.h"
#include "Platform/PowerPlant/LEventDispatcher.h"
#include "Platform/PowerPlant/LWindow.h"

#include <algorithm>

Boolean StDialogHandler::sRequireAnswers = false;

namespace {
std::deque<StDialogHandler::AnswerFunc>& Answers()
{
    static std::deque<StDialogHandler::AnswerFunc> answers;
    return answers;
}

// Walks the pane tree depth first, so controls nested in views are linked too. Controls added to
// the dialog later are not.
void LinkControls(LPane* inPane, LListener* inListener)
{
    if (auto* control = dynamic_cast<LControl*>(inPane)) control->AddListener(inListener);
    if (auto* view = dynamic_cast<LView*>(inPane))
        for (LPane* sub : view->GetSubPanes()) LinkControls(sub, inListener);
}

// Compares addresses without following the pointer, so it can be asked about a window already
// deleted.
bool IsLiveWindow(LWindow* inWindow)
{
    const auto& list = LWindow::WindowList();
    return std::find(list.begin(), list.end(), inWindow) != list.end();
}
}  // namespace

StDialogHandler::StDialogHandler(ResIDT inDialogResID, LCommander* inSuper) : LCommander(inSuper)
{
    mDialog = LWindow::CreateWindow(inDialogResID, this);
    Init();
}

StDialogHandler::StDialogHandler(LWindow* inDialog, LCommander* inSuper) : LCommander(inSuper), mDialog(inDialog)
{
    ThrowIfNil_(inDialog);
    inDialog->SetSuperCommander(this);
    Init();
}

void StDialogHandler::Init()
{
    LinkControls(mDialog, this);
    mDialog->Show();
    mDialog->Select();
}

StDialogHandler::~StDialogHandler()
{
    // The dialog may have closed itself already.
    const bool wasFront = IsLiveWindow(mDialog) && LWindow::FrontWindow() == mDialog;
    if (IsLiveWindow(mDialog)) delete mDialog;
    mDialog = nullptr;
    // The window beneath takes over again, so its commands and keys work.
    if (wasFront) {
        // Whether the dialog was in front had to be noted before the delete, since FrontWindow now
        // gives the window beneath.
        if (LWindow* next = LWindow::FrontWindow(); next != nullptr && !next->IsActive()) next->Select();
    }
}

MessageT StDialogHandler::DoDialog()
{
    // Cleared so that a message from an earlier call is not returned again.
    mMessage = msg_Nothing;
    if (!Answers().empty()) {
        // Taken off the queue before it runs, so an answer that opens another dialog leaves the
        // next entry for it.
        AnswerFunc answer = std::move(Answers().front());
        Answers().pop_front();
        MessageT result = answer(*mDialog);
        // A step that returns msg_Nothing can still answer through a control it clicked, whose
        // message is in mMessage.
        return result != msg_Nothing ? result : mMessage;
    }
    if (sRequireAnswers) throw LException(paramErr, "a dialog opened without a prepared answer");
    LEventDispatcher::ProcessNextEvent(mSleepTime);
    return mMessage;
}

void StDialogHandler::ListenToMessage(MessageT inMessage, void*)
{
    // A control that goes away is no answer.
    if (inMessage != msg_BroadcasterDied) mMessage = inMessage;
}

void StDialogHandler::PrepareAnswer(MessageT inMessage)
{
    Answers().push_back([inMessage](LWindow&) { return inMessage; });
}

void StDialogHandler::PrepareAnswer(AnswerFunc inAnswer) { Answers().push_back(std::move(inAnswer)); }

void StDialogHandler::ClearPreparedAnswers() { Answers().clear(); }

SInt32 StDialogHandler::CountPreparedAnswers() { return static_cast<SInt32>(Answers().size()); }
