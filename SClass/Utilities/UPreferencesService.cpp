#include "SClass/Utilities/UPreferencesService.h"

namespace {

// The factory value of the significant-figures preference.
constexpr SInt16 kFactorySignificantFigures = 3;

class NoPreferences : public IPreferencesService {
public:
    GenericPreferences* AppPreferences() override { return nullptr; }
    SInt16 SignificantFigures() override { return kFactorySignificantFigures; }
    bool MemoryUtilization(float&) override { return false; }
    GenericPreferences* NewViewPreferences() override { return nullptr; }
    void DeleteViewPreferences(GenericPreferences*) override {}
    bool PreferenceOn(GenericPreferences*, const char*) override { return false; }
    bool TextTraits(GenericPreferences*, const char*, TextTraitsRecord&) override { return false; }
};

}  // namespace

template <>
IPreferencesService& ServiceSlot<IPreferencesService>::Default()
{
    static NoPreferences sDefault;
    return sDefault;
}
