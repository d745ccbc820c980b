#pragma once
// The principal-component and discriminant tools. So far only what derived
// parameters need: recomputing a stored component from its specification.
#include "Platform/Toolbox/MacTypes.h"

class GParameter;
class SString;

class PCADialog {
public:
    // Recomputes every event of the parameter's sample from the
    // specification "1<TAB>count<TAB>offset<TAB>scale" followed by count
    // pairs "<TAB>name<TAB>coefficient": channel = (sum of coefficient x
    // 4096-channel of the named parameter - offset) x scale, limited to
    // 0..4095. A specification of another version, a short one or one
    // naming a parameter the sample lacks gives 0 for every event and
    // answers false.
    static bool ComputePCAParameter(GParameter* parameter, SString& specification);
};
