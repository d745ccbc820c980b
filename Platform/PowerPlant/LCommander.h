#pragma once
// Commanders: the chain along which commands and keystrokes travel. The
// target is the commander that gets them first; each one it does not handle
// goes to its super-commander. The target and its super-commanders are "on
// duty".
#include "Platform/PowerPlant/LAttachment.h"

#include <vector>

class LCommander : public virtual LAttachable {
public:
    // Under the default commander (none when that is null).
    LCommander();
    explicit LCommander(LCommander* inSuper);
    ~LCommander() override;

    LCommander* GetSuperCommander() const { return mSuperCommander; }
    virtual void SetSuperCommander(LCommander* inSuper);
    const std::vector<LCommander*>& GetSubCommanders() const { return mSubCommanders; }
    // The sub-commander that becomes target when this one is put on duty.
    LCommander* GetLatentSub() const { return mLatentSub; }
    void SetLatentSub(LCommander* inSub);

    static LCommander* GetTarget() { return sTarget; }
    // Makes inNewTarget the target when the old one lets go and the new one
    // accepts; answers whether the switch took place.
    static Boolean SwitchTarget(LCommander* inNewTarget);
    static LCommander* GetDefaultCommander() { return sDefaultCommander; }
    static void SetDefaultCommander(LCommander* inCommander) { sDefaultCommander = inCommander; }
    // The top of the chain (usually the application).
    static LCommander* GetTopCommander() { return sTopCommander; }
    static void SetTopCommander(LCommander* inCommander) { sTopCommander = inCommander; }
    // Set when menus must be refreshed from the chain.
    static void SetUpdateCommandStatus(Boolean inUpdate) { sUpdateCommandStatus = inUpdate; }
    static Boolean GetUpdateCommandStatus() { return sUpdateCommandStatus; }

    Boolean IsTarget() const { return sTarget == this; }
    Boolean IsOnDuty() const { return mOnDuty == triState_On; }
    // Makes this commander the target again (its latent sub if it has one).
    virtual void RestoreTarget();

    virtual Boolean AllowBeTarget() { return true; }
    virtual Boolean AllowDontBeTarget(LCommander* inNewTarget);

    // Commands: what a commander does not handle goes up the chain.
    virtual Boolean ObeyCommand(CommandT inCommand, void* ioParam);
    virtual void FindCommandStatus(CommandT inCommand, Boolean& outEnabled, Boolean& outUsesMark,
                                   UInt16& outMark, Str255 outName);
    virtual Boolean HandleKeyPress(const EventRecord& inKeyEvent);

    // Through the attachments (msg_KeyPress, the command number,
    // msg_CommandStatus) and then to the handler above.
    Boolean ProcessKeyPress(const EventRecord& inKeyEvent);
    Boolean ProcessCommand(CommandT inCommand, void* ioParam = nullptr);
    void ProcessCommandStatus(CommandT inCommand, Boolean& outEnabled, Boolean& outUsesMark,
                              UInt16& outMark, Str255 outName);

    // Whether the sub-commander may go (a document asks to save first...).
    virtual Boolean AllowSubRemoval(LCommander* inSub);
    virtual Boolean AttemptQuit(SInt32 inSaveOption);

protected:
    virtual void BeTarget() {}
    virtual void DontBeTarget() {}
    virtual void PutOnDuty(LCommander* /*inNewTarget*/) {}
    virtual void TakeOffDuty() {}
    void AddSubCommander(LCommander* inSub);
    void RemoveSubCommander(LCommander* inSub);

private:
    void TakeChainOffDuty(LCommander* inUpTo, LCommander* inNewTarget);
    void PutChainOnDuty(LCommander* inNewTarget);

    LCommander* mSuperCommander = nullptr;
    std::vector<LCommander*> mSubCommanders;
    LCommander* mLatentSub = nullptr;
    ETriState mOnDuty = triState_Off;

    static LCommander* sTarget;
    static LCommander* sDefaultCommander;
    static LCommander* sTopCommander;
    static Boolean sUpdateCommandStatus;
};
