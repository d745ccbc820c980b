/*
 * Supplies the fallback evaluator for QYML texts: one shared object that empties the result and
 * reports failure, so callers are left with no stale text.
 */
#include "Source/Data/Gates/UReferentialQYML.h"

#include "SClass/Strings/SString.h"

namespace {

// Without the QYML language no text is translated.
class HeadlessReferentialQYML final : public IReferentialQYML {
public:
    bool Evaluate(FSample*, SString&, SString& result, bool) override
    {
        result.Clear();
        return false;
    }
};

}  // namespace

template <>
IReferentialQYML& ServiceSlot<IReferentialQYML>::Default()
{
    static HeadlessReferentialQYML sDefault;
    return sDefault;
}
