/*
 * Supplies the slot's default answer: one do-nothing object, made on the first call and shared by
 * later ones.
 */
#include "Source/Data/Sample/USampleInfoService.h"

namespace {
class HeadlessSampleInfo : public ISampleInfoService {
public:
    void InfoDialog(FSample*, FAnalysisNode*) override {}
};
}  // namespace

template <>
ISampleInfoService& ServiceSlot<ISampleInfoService>::Default()
{
    static HeadlessSampleInfo sDefault;
    return sDefault;
}
