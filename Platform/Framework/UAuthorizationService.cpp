/*
 * Answers the administrator question from the effective user id, so a set-uid root start counts as
 * root.
 */
#include "Platform/Framework/UAuthorizationService.h"

#include <unistd.h>

namespace {

class RootAuthorization : public IAuthorizationService {
public:
    bool IsAdministrator() override { return ::geteuid() == 0; }
};

}  // namespace

template <>
IAuthorizationService& ServiceSlot<IAuthorizationService>::Default()
{
    static RootAuthorization sDefault;
    return sDefault;
}
