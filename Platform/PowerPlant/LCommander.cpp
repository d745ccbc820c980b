/*
 * Routes commands, key presses and menu status up a chain of objects and keeps track of which one
 * is first in line. A request enters through a Process function, which lets the attachments look
 * first and then calls the overridable handler; the default handlers pass it to the
 * super-commander's Process function, so attachments run at each level reached. All commanders
 * share the static target, and SwitchTarget moves it while keeping the on-duty flags and latent
 * subs in step.
 */
#include "Platform/PowerPlant/LCommander.h"

#include <algorithm>

LCommander* LCommander::sTarget = nullptr;
LCommander* LCommander::sDefaultCommander = nullptr;
LCommander* LCommander::sTopCommander = nullptr;
Boolean LCommander::sUpdateCommandStatus = false;

LCommander::LCommander() : LCommander(sDefaultCommander) {}

LCommander::LCommander(LCommander* inSuper)
{
    if (inSuper != nullptr) SetSuperCommander(inSuper);
}

LCommander::~LCommander()
{
    // The target must not be left pointing into a dead chain.
    for (LCommander* c = sTarget; c != nullptr; c = c->mSuperCommander) {
        // A match means this commander is the target or lies above it, so the target moves up to
        // the super-commander, which stays on duty.
        if (c == this) {
            LCommander* newTarget = mSuperCommander;
            // Off duty without asking: this one is going anyway.
            for (LCommander* d = sTarget; d != nullptr && d != newTarget; d = d->mSuperCommander)
                d->mOnDuty = triState_Off;
            sTarget = newTarget;
            if (newTarget != nullptr && newTarget->mLatentSub == this) newTarget->mLatentSub = nullptr;
            break;
        }
    }
    while (!mSubCommanders.empty()) delete mSubCommanders.back();
    // Each sub deleted above takes itself off this list through the same call in its own
    // destructor, which is what ends that loop.
    if (mSuperCommander != nullptr) mSuperCommander->RemoveSubCommander(this);
    if (sDefaultCommander == this) sDefaultCommander = nullptr;
    if (sTopCommander == this) sTopCommander = nullptr;
}

void LCommander::SetSuperCommander(LCommander* inSuper)
{
    if (inSuper == mSuperCommander) return;
    if (mSuperCommander != nullptr) mSuperCommander->RemoveSubCommander(this);
    mSuperCommander = inSuper;
    if (inSuper != nullptr) inSuper->AddSubCommander(this);
}

void LCommander::AddSubCommander(LCommander* inSub)
{
    // A sub is listed once, however often it is added.
    if (std::find(mSubCommanders.begin(), mSubCommanders.end(), inSub) == mSubCommanders.end())
        mSubCommanders.push_back(inSub);
}

void LCommander::RemoveSubCommander(LCommander* inSub)
{
    mSubCommanders.erase(std::remove(mSubCommanders.begin(), mSubCommanders.end(), inSub),
                         mSubCommanders.end());
    // A latent sub left behind here would send RestoreTarget to a commander no longer below this
    // one.
    if (mLatentSub == inSub) mLatentSub = nullptr;
}

void LCommander::SetLatentSub(LCommander* inSub)
{
    // Only null or a direct sub is taken; another commander is ignored and the old latent sub
    // stays.
    if (inSub == nullptr || inSub->mSuperCommander == this) mLatentSub = inSub;
}

Boolean LCommander::SwitchTarget(LCommander* inNewTarget)
{
    if (inNewTarget == sTarget) return true;
    // Both sides are asked before anything changes, so a refusal leaves target and duty as they
    // were.
    if (sTarget != nullptr && !sTarget->AllowDontBeTarget(inNewTarget)) return false;
    if (inNewTarget != nullptr && !inNewTarget->AllowBeTarget()) return false;

    LCommander* oldTarget = sTarget;
    // The lowest commander both chains share stays on duty.
    LCommander* common = nullptr;
    // With App > Window > A and B, going from A to B finds Window: A alone goes off duty and B
    // alone comes on. A null new target finds nothing in common, and the whole old chain goes off.
    for (LCommander* c = oldTarget; c != nullptr && common == nullptr; c = c->mSuperCommander)
        for (LCommander* n = inNewTarget; n != nullptr; n = n->mSuperCommander)
            if (n == c) {
                common = c;
                break;
            }
    if (oldTarget != nullptr) {
        oldTarget->DontBeTarget();
        oldTarget->TakeChainOffDuty(common, inNewTarget);
    }
    // The old chain's hooks have run with the old target still in place; those of the new chain
    // already see the new one.
    sTarget = inNewTarget;
    if (inNewTarget != nullptr) {
        inNewTarget->PutChainOnDuty(inNewTarget);
        inNewTarget->BeTarget();
    }
    return true;
}

void LCommander::TakeChainOffDuty(LCommander* inUpTo, LCommander* inNewTarget)
{
    for (LCommander* c = this; c != nullptr && c != inUpTo; c = c->mSuperCommander) {
        c->mOnDuty = triState_Off;
        c->TakeOffDuty();
    }
    (void)inNewTarget;
}

void LCommander::PutChainOnDuty(LCommander* inNewTarget)
{
    std::vector<LCommander*> chain;
    for (LCommander* c = this; c != nullptr; c = c->mSuperCommander) chain.push_back(c);
    // From the top down, each remembering the way to the target.
    for (size_t i = chain.size(); i-- > 0;) {
        LCommander* c = chain[i];
        // Set for commanders already on duty too, since the path below them may have changed. The
        // target itself, at index 0, keeps its own latent sub.
        if (i > 0) c->mLatentSub = chain[i - 1];
        if (c->mOnDuty != triState_On) {
            c->mOnDuty = triState_On;
            c->PutOnDuty(inNewTarget);
        }
    }
}

void LCommander::RestoreTarget()
{
    LCommander* c = this;
    while (c->mLatentSub != nullptr) c = c->mLatentSub;
    SwitchTarget(c);
}

Boolean LCommander::AllowDontBeTarget(LCommander*) { return true; }

Boolean LCommander::ObeyCommand(CommandT inCommand, void* ioParam)
{
    if (mSuperCommander != nullptr) return mSuperCommander->ProcessCommand(inCommand, ioParam);
    return false;
}

void LCommander::FindCommandStatus(CommandT inCommand, Boolean& outEnabled, Boolean& outUsesMark,
                                   UInt16& outMark, Str255 outName)
{
    if (mSuperCommander != nullptr) {
        mSuperCommander->ProcessCommandStatus(inCommand, outEnabled, outUsesMark, outMark, outName);
    } else {
        outEnabled = false;
    }
}

Boolean LCommander::HandleKeyPress(const EventRecord& inKeyEvent)
{
    if (mSuperCommander != nullptr) return mSuperCommander->ProcessKeyPress(inKeyEvent);
    return false;
}

Boolean LCommander::ProcessKeyPress(const EventRecord& inKeyEvent)
{
    // Attachments work on a copy; the handler below gets the key event as it came in.
    EventRecord event = inKeyEvent;
    if (!ExecuteAttachments(msg_KeyPress, &event)) return true;
    return HandleKeyPress(inKeyEvent);
}

Boolean LCommander::ProcessCommand(CommandT inCommand, void* ioParam)
{
    // An attachment that answers false has dealt with the command, so it counts as obeyed and goes
    // no further.
    if (!ExecuteAttachments(inCommand, ioParam)) return true;
    return ObeyCommand(inCommand, ioParam);
}

void LCommander::ProcessCommandStatus(CommandT inCommand, Boolean& outEnabled,
                                      Boolean& outUsesMark, UInt16& outMark, Str255 outName)
{
    SCommandStatus status{inCommand, &outEnabled, &outUsesMark, &outMark, outName};
    if (!ExecuteAttachments(msg_CommandStatus, &status)) return;
    FindCommandStatus(inCommand, outEnabled, outUsesMark, outMark, outName);
}

Boolean LCommander::AllowSubRemoval(LCommander*) { return true; }

Boolean LCommander::AttemptQuit(SInt32 inSaveOption)
{
    // A sub that closes while being asked removes itself from mSubCommanders, so the loop runs
    // over a copy.
    std::vector<LCommander*> subs = mSubCommanders;
    for (LCommander* sub : subs)
        if (!sub->AttemptQuit(inSaveOption)) return false;
    return true;
}
