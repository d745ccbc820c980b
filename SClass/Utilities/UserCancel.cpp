/*
 * Turns a queued user cancel into state that running loops can poll. StCancelFlag objects keep
 * pointers to caller-owned bytes in one shared list. UserCancelEvent finds the cancel, asks when
 * told to, then sets those bytes and calls the task service.
 */
#include "SClass/Utilities/UserCancel.h"

#include "Platform/Framework/UEventPump.h"

#include <algorithm>
#include <vector>

namespace {

class HeadlessCancelConfirm : public ICancelConfirmService {
public:
    bool ConfirmStopCalculating() override { return true; }
};

class NoTaskCancel : public ITaskCancelService {
public:
    void CancelTasks() override {}
};

std::vector<UInt8*>& CancelFlagList()
{
    static std::vector<UInt8*> sList;
    return sList;
}

// Mouse-down, mouse-up, key-down, key-up and auto-key.
constexpr EventMask kInputEventsMask = 62;

}  // namespace

template <>
ITaskCancelService& ServiceSlot<ITaskCancelService>::Default()
{
    static NoTaskCancel sDefault;
    return sDefault;
}

template <>
ICancelConfirmService& ServiceSlot<ICancelConfirmService>::Default()
{
    static HeadlessCancelConfirm sDefault;
    return sDefault;
}

StCancelFlag::StCancelFlag(UInt8& ioFlag) : mFlag(&ioFlag)
{
    ioFlag = 0;
    CancelFlagList().push_back(mFlag);
}

StCancelFlag::~StCancelFlag()
{
    // Searching from the back takes out the newest entry when one byte is registered twice, so the
    // outer registration stays; next(it).base() is the forward iterator to the element found.
    auto& list = CancelFlagList();
    auto it = std::find(list.rbegin(), list.rend(), mFlag);
    if (it != list.rend())
        list.erase(std::next(it).base());
}

void SetCancelFlags()
{
    for (UInt8* flag : CancelFlagList())
        *flag = 1;
}

bool UserCancelEvent(UInt8 confirm)
{
    if (!CheckEventQueueForUserCancel())
        return false;
    if (confirm) {
        // Input already queued is dropped first, so it cannot answer the question.
        FlushEvents(kInputEventsMask, 0);
        if (!CancelConfirmService::Get().ConfirmStopCalculating())
            return false;
    }
    SetCancelFlags();
    TaskCancelService::Get().CancelTasks();
    return true;
}
