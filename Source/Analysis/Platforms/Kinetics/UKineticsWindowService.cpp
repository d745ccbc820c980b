/*
 * Supplies the default kinetics window service, one shared object that answers null to both
 * requests, so callers must be ready to work without a window or view.
 */
#include "Source/Analysis/Platforms/Kinetics/UKineticsWindowService.h"

namespace {

// Without the shell there are no kinetics windows.
class HeadlessKineticsWindowService final : public IKineticsWindowService {
public:
    LWindow* CreateKineticsWindow(FSample*, FWorkspace*, FKineticsNode*, bool) override { return nullptr; }
    IKineticsView* ViewOf(LWindow*) override { return nullptr; }
};

}  // namespace

template <>
IKineticsWindowService& ServiceSlot<IKineticsWindowService>::Default()
{
    static HeadlessKineticsWindowService service;
    return service;
}
