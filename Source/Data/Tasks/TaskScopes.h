#pragma once
// The scope guards of long work (important task, progress title, event
// interception, indeterminate bar): what most callers of the task manager
// need, without the manager's class. Their bodies are in TaskManager.cpp.
#include "Platform/Toolbox/MacTypes.h"

#include <string>

class SString;
class TaskManager;

// Pending work that closing a workspace or quitting would lose (drops
// waiting to be built): while one exists, both are refused.
class StImportantTask {
public:
    StImportantTask() { ++sCount; }
    virtual ~StImportantTask() { --sCount; }
    StImportantTask(const StImportantTask&) = delete;
    StImportantTask& operator=(const StImportantTask&) = delete;
    static SInt32 Count() { return sCount; }

private:
    static inline SInt32 sCount = 0;
};

// Shows a title in the progress window for its scope.
class StSetMonitorTitle {
public:
    explicit StSetMonitorTitle(SInt16 titleIndex);
    explicit StSetMonitorTitle(const std::string& title);
    explicit StSetMonitorTitle(const SString& title);
    ~StSetMonitorTitle();
    StSetMonitorTitle(const StSetMonitorTitle&) = delete;
    StSetMonitorTitle& operator=(const StSetMonitorTitle&) = delete;
    // Shows another text without saving.
    void SetTitle(const std::string& title);
    void SetTitle(const SString& title);

private:
    std::string mSavedTitle;
    bool mSaved = false;
};

// Type 0 forbids event processing in the tick, type 1 restricts it, for
// the guard's scope.
enum QYEventType : UInt8 { kQYEventsNone = 0, kQYEventsRestricted = 1 };

class StEventInterceptor {
public:
    explicit StEventInterceptor(UInt8 type);
    ~StEventInterceptor();
    StEventInterceptor(const StEventInterceptor&) = delete;
    StEventInterceptor& operator=(const StEventInterceptor&) = delete;

private:
    UInt8 mSaved = 0;
    UInt8 mType;
    TaskManager* mManager = nullptr;
};

// Shows the indeterminate bar for its scope.
class StBarberPole {
public:
    StBarberPole();
    ~StBarberPole();
    StBarberPole(const StBarberPole&) = delete;
    StBarberPole& operator=(const StBarberPole&) = delete;

private:
    bool mWasOn = false;
    bool mActive = false;
};
