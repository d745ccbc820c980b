#pragma once
// Attachments: small objects that a host (an attachable) runs before it
// handles a message, and that may stop the host's own handling.
#include "Platform/PowerPlant/PP_Types.h"

#include <vector>

class LAttachable;

class LAttachment {
public:
    explicit LAttachment(MessageT inMessage = msg_AnyMessage, Boolean inExecuteHost = true);
    virtual ~LAttachment();

    // Runs ExecuteSelf when the message is the one attached to (or the
    // attachment takes any message); answers whether the host goes on.
    virtual Boolean Execute(MessageT inMessage, void* ioParam);

    MessageT GetMessage() const { return mMessage; }
    void SetMessage(MessageT inMessage) { mMessage = inMessage; }
    Boolean GetExecuteHost() const { return mExecuteHost; }
    void SetExecuteHost(Boolean inExecuteHost) { mExecuteHost = inExecuteHost; }
    LAttachable* GetOwnerHost() const { return mOwnerHost; }
    void SetOwnerHost(LAttachable* inHost) { mOwnerHost = inHost; }

protected:
    virtual void ExecuteSelf(MessageT inMessage, void* ioParam);

    MessageT mMessage;
    Boolean mExecuteHost;
    LAttachable* mOwnerHost = nullptr;
};

class LAttachable {
public:
    LAttachable();
    LAttachable(const LAttachable&) = delete;
    LAttachable& operator=(const LAttachable&) = delete;
    virtual ~LAttachable();  // deletes the attachments it owns

    // Adds before inBefore (at the end when null); an owned attachment dies
    // with its host.
    virtual void AddAttachment(LAttachment* inAttachment, LAttachment* inBefore = nullptr,
                               Boolean inOwnsAttachment = true);
    // Detaches without deleting.
    virtual void RemoveAttachment(LAttachment* inAttachment);
    void RemoveAllAttachments();  // deletes the owned ones
    // Every attachment sees the message in order; false when any of them
    // asks the host not to handle it.
    Boolean ExecuteAttachments(MessageT inMessage, void* ioParam);
    SInt32 CountAttachments() const { return static_cast<SInt32>(mAttachments.size()); }

    static LAttachable* GetDefaultAttachable() { return sDefaultAttachable; }
    static void SetDefaultAttachable(LAttachable* inAttachable) { sDefaultAttachable = inAttachable; }

private:
    struct Entry {
        LAttachment* attachment;
        Boolean owned;
    };
    std::vector<Entry> mAttachments;
    static LAttachable* sDefaultAttachable;
};
