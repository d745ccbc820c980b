// The preferences' members that ask a person, through the installed dialogs.
#include "Source/Data/Preferences/UPreferencesDialogs.h"

#include "Source/Data/Preferences/PreferenceLookup.h"
#include "Source/Data/Preferences/QyntelAppPreferences.h"

namespace {

// Passes preference edits to the installed dialogs and spreads an accepted change. The fallback
// here answers EditPreferences with false, so ModifyPreferences leaves at once, without storing,
// copying or broadcasting.
class NoPreferencesDialogs final : public IPreferencesDialogs {
public:
    bool EditPreferences(QyntelAppPreferences&, const SString&, SInt32) override { return false; }
    void EditFooter(PreferencesRecord&) override {}
};

}  // namespace

template <>
IPreferencesDialogs& ServiceSlot<IPreferencesDialogs>::Default()
{
    static NoPreferencesDialogs sNone;
    return sNone;
}

bool QyntelAppPreferences::ModifyPreferences(const SString& inTitle, Preferences* inAlsoUpdate, SInt32 inPage)
{
    if (!PreferencesDialogs::Get().EditPreferences(*this, inTitle, inPage)) return false;
    Synchronize();
    ConvertRecentItemsToList();
    // Copied only after the recent items are converted, so the second object gets the settled
    // values.
    if (inAlsoUpdate != nullptr) inAlsoUpdate->CopyPreferencesFrom(*this, false);
    if (gPrefsMgr != nullptr) gPrefsMgr->BroadcastMessage(msg_PreferencesChanged, nullptr);
    return true;
}

void QyntelAppPreferences::EditFooter()
{
    PreferencesDialogs::Get().EditFooter(OwnRecord());
    // Runs whatever happened in the dialog, since EditFooter returns no result to test.
    Synchronize(PR_FooterFields);
}
