/*
 * Supplies the default preferences service, which has fixed answers and no preference objects, and
 * keeps remembered dialog answers in a map shared by the whole process. The answers are held in
 * memory only and end with the process.
 */
#include "SClass/Utilities/UPreferencesService.h"

#include <map>
#include <utility>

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

// The map is created on the first call, so it is ready however early an answer is asked for.
std::map<std::pair<SInt16, SInt16>, SInt32>& DialogAnswersInMemory()
{
    static std::map<std::pair<SInt16, SInt16>, SInt32> sAnswers;
    return sAnswers;
}

}  // namespace

bool IPreferencesService::GetPreviousDialogAnswer(SInt16 table, SInt16 index, SInt32& outAnswer)
{
    auto found = DialogAnswersInMemory().find({table, index});
    // When nothing is remembered outAnswer keeps the caller's value.
    if (found == DialogAnswersInMemory().end()) return false;
    outAnswer = found->second;
    return true;
}

void IPreferencesService::AddDialogAnswer(SInt16 table, SInt16 index, SInt32 answer)
{
    // A second answer for the same table and index replaces the first.
    DialogAnswersInMemory()[{table, index}] = answer;
}

void IPreferencesService::ClearDialogAnswers() { DialogAnswersInMemory().clear(); }

template <>
IPreferencesService& ServiceSlot<IPreferencesService>::Default()
{
    static NoPreferences sDefault;
    return sDefault;
}
