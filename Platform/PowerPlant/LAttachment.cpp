/*
 * Keeps an ordered list of attachments for each host, runs them over a message and lets them veto
 * the host's own handling. The link runs both ways: the host's entry holds the attachment and
 * whether it is owned, and the attachment points back to its host. Adding, removing and destroying
 * keep both sides in step, so a deleted attachment leaves no entry behind.
 */
#include "Platform/PowerPlant/LAttachment.h"

#include <algorithm>

LAttachable* LAttachable::sDefaultAttachable = nullptr;

LAttachment::LAttachment(MessageT inMessage, Boolean inExecuteHost)
    : mMessage(inMessage), mExecuteHost(inExecuteHost) {}

LAttachment::~LAttachment()
{
    if (mOwnerHost != nullptr) {
        LAttachable* host = mOwnerHost;
        mOwnerHost = nullptr;
        // Taking the entry out keeps the host from running or deleting this attachment later.
        host->RemoveAttachment(this);
    }
}

Boolean LAttachment::Execute(MessageT inMessage, void* ioParam)
{
    if (mMessage == msg_AnyMessage || mMessage == inMessage) {
        ExecuteSelf(inMessage, ioParam);
        return mExecuteHost;
    }
    return true;
}

void LAttachment::ExecuteSelf(MessageT, void*) {}

LAttachable::LAttachable() = default;

LAttachable::~LAttachable() { RemoveAllAttachments(); }

void LAttachable::AddAttachment(LAttachment* inAttachment, LAttachment* inBefore, Boolean inOwns)
{
    if (inAttachment == nullptr) return;
    if (inAttachment->GetOwnerHost() != nullptr && inAttachment->GetOwnerHost() != this)
        inAttachment->GetOwnerHost()->RemoveAttachment(inAttachment);
    // Adding an attachment again moves it and replaces its owned flag; a second entry would have
    // it run twice per message.
    RemoveAttachment(inAttachment);
    auto pos = std::find_if(mAttachments.begin(), mAttachments.end(),
                            [&](const Entry& e) { return e.attachment == inBefore; });
    if (inBefore == nullptr) pos = mAttachments.end();
    mAttachments.insert(pos, Entry{inAttachment, inOwns});
    inAttachment->SetOwnerHost(this);
}

void LAttachable::RemoveAttachment(LAttachment* inAttachment)
{
    auto it = std::find_if(mAttachments.begin(), mAttachments.end(),
                           [&](const Entry& e) { return e.attachment == inAttachment; });
    if (it == mAttachments.end()) return;
    mAttachments.erase(it);
    if (inAttachment->GetOwnerHost() == this) inAttachment->SetOwnerHost(nullptr);
}

void LAttachable::RemoveAllAttachments()
{
    // The list is emptied first and each attachment unlinked before its delete, so its destructor
    // has no host to call back while the loop runs.
    std::vector<Entry> entries;
    entries.swap(mAttachments);
    for (const Entry& e : entries) {
        e.attachment->SetOwnerHost(nullptr);
        if (e.owned) delete e.attachment;
    }
}

Boolean LAttachable::ExecuteAttachments(MessageT inMessage, void* ioParam)
{
    Boolean executeHost = true;
    // A copy: an attachment may remove itself while it runs.
    std::vector<Entry> entries = mAttachments;
    for (const Entry& e : entries) {
        // Looked up by address in the live list, so an attachment removed by an earlier one is not
        // called. A veto does not stop the later ones from running.
        bool stillThere = std::any_of(mAttachments.begin(), mAttachments.end(),
                                      [&](const Entry& x) { return x.attachment == e.attachment; });
        if (stillThere && !e.attachment->Execute(inMessage, ioParam)) executeHost = false;
    }
    return executeHost;
}
