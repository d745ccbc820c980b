#pragma once
// Services through which model code reaches a person or the screen. Model
// code calls these interfaces; the GUI layer installs Qt implementations at
// start-up and tests install doubles (Tests/Support). Without an installed
// implementation each service uses a headless default that asks nobody.
#include "Platform/Toolbox/MacTypes.h"

#include <string>

// A slot holding the current implementation of one service interface.
template <class Interface>
class ServiceSlot {
public:
    static Interface& Get()
    {
        Interface* p = Current();
        return p ? *p : Default();
    }
    // Installs impl (null restores the default); returns the previous one.
    static Interface* Install(Interface* impl)
    {
        Interface* old = Current();
        Current() = impl;
        return old;
    }
    // Whether a real implementation stands in the slot (not the default).
    static bool IsInstalled() { return Current() != nullptr; }

private:
    static Interface*& Current()
    {
        static Interface* sCurrent = nullptr;
        return sCurrent;
    }
    static Interface& Default();
};

// The failed internal check: shown to the person, who continues (the check
// then throws 9932), stops the program, or saves everything and stops.
class IFailedCheckService {
public:
    enum Choice { kContinue = 0, kQuit = 1, kSaveAndQuit = 2 };
    virtual ~IFailedCheckService() = default;
    // expression, source file name and line as the check saw them; texts are
    // Mac Roman.
    virtual Choice ReportFailedCheck(const std::string& expression, const std::string& file,
                                     int32_t line) = 0;
};
using FailedCheckService = ServiceSlot<IFailedCheckService>;
