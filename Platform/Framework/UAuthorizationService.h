#pragma once
// Whether the person running the program may change what applies to every
// user of the computer. Only root may: the files that hold such settings are
// root's. Tests install a double instead of running as someone else.
#include "Platform/Framework/UServices.h"

class IAuthorizationService {
public:
    virtual ~IAuthorizationService() = default;
    virtual bool IsAdministrator() = 0;
};
using AuthorizationService = ServiceSlot<IAuthorizationService>;
