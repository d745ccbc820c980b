#pragma once
// What the application preferences ask of the application around them: whether
// a failed internal check is on screen (live window drags stop while it is),
// and showing or hiding the task progress window when that setting changes.
// The application's objects answer in the default
// (Source/Data/HighLevelAppObjects/PreferencesApplication.cpp), which sits
// above this folder.
#include "Platform/Framework/UServices.h"

class IPreferencesApplication {
public:
    virtual ~IPreferencesApplication() = default;
    virtual bool FailedCheckOnScreen() = 0;
    virtual void ShowTaskWindow(bool show) = 0;
};
using PreferencesApplication = ServiceSlot<IPreferencesApplication>;
