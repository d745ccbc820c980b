#pragma once
// A purgeable object for the memory manager's tests: it holds a handle of a
// given size (or only declares a size) and records its purges in a log.
#include "Platform/Toolbox/DateTimeUtils.h"
#include "SClass/MemoryMgmt/SMemoryManager.h"
#include "SClass/MemoryMgmt/SPurgeableObject.h"

#include <string>
#include <vector>

class TestPurgeable : public SPurgeableObject {
public:
    TestPurgeable(std::string name, SInt64 size, std::vector<std::string>* log = nullptr)
        : fName(std::move(name)), fSize(size), fLog(log)
    {
    }
    ~TestPurgeable() override { SMemoryManager::MyDisposeHandle(fData); }

    // Loads the data: a real block when allocate, else only the declared size.
    void Load(bool allocate = false)
    {
        if (allocate) fData = SMemoryManager::MyNewHandle(static_cast<SInt32>(fSize));
        SetPurged(false);
        Touch();
    }
    // Makes the data look untouched for that many seconds.
    void Age(SInt64 seconds) { fTouchDate = static_cast<UInt32>(QyGetDateTime() - seconds); }

    void Purge(SInt32) override
    {
        SMemoryManager::MyDisposeHandle(fData);
        SetPurged(true);
        ++purges;
        if (fLog) fLog->push_back(fName);
    }
    SInt64 GetSize() const override { return fSize; }

    Handle Data() const { return fData; }
    int purges = 0;

private:
    std::string fName;
    SInt64 fSize;
    std::vector<std::string>* fLog;
    Handle fData = nullptr;
};
