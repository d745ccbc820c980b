#pragma once
#include "Tests/Support/DataServiceDoubles.h"

// The hand of mouse tests: the headless event pump with its ticks fixed at
// 1000 and preferences with switches, installed while this lives; the
// services that stood before come back afterwards. Declare it before the
// views the test makes, so they go first.
class ScopedHandServices {
public:
    ScopedHandServices() : pump(&TheEventPumpDouble())
    {
        pump->Reset();
        mOldPump = EventPumpService::Install(pump);
        mOldPrefs = PreferencesService::Install(&prefs);
        pump->FixTicks(1000);
    }
    ~ScopedHandServices()
    {
        PreferencesService::Install(mOldPrefs);
        EventPumpService::Install(mOldPump);
        pump->Reset();
    }
    ScopedHandServices(const ScopedHandServices&) = delete;
    ScopedHandServices& operator=(const ScopedHandServices&) = delete;

    HeadlessEventPump* pump;
    SwitchPreferencesDouble prefs;

private:
    IEventPump* mOldPump = nullptr;
    IPreferencesService* mOldPrefs = nullptr;
};
