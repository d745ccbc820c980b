#pragma once
// The emergency save of every open workspace before an emergency stop.
#include "Platform/Framework/UServices.h"
#include "Platform/Toolbox/MacTypes.h"

// Saves every open workspace into the desktop folder "Qyntel Emergency
// Save" and tells the person where they went; the workspace installs it.
// The headless default saves nothing and says so on stderr. A hook set
// with SetEmergencySaveHook (FErrMgr.h) takes its place.
class IEmergencySaveService {
public:
    virtual ~IEmergencySaveService() = default;
    // Answers how many workspaces were saved.
    virtual SInt32 EmergencySave() = 0;
};
using EmergencySaveService = ServiceSlot<IEmergencySaveService>;
