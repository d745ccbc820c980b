// The application's preferences in the per-user store: one XML document under
// one key of the application's domain.
#include "Source/Preferences/QyntelAppPreferences.h"

#include "Platform/CoreFoundation/CFPreferences.h"
#include "SClass/Strings/SString.h"
#include "SClass/Strings/SXMLElement.h"
#include "Source/CoreFoundationInterface/CFConversion.h"

// CFSTR constants are never released, unlike the strings made by MakeCFType below.
const CFStringRef kQYApp = CFSTR("Qyntel Preferences");
const CFStringRef kPreferenceName = CFSTR("QyntelPreferences");

void QyntelAppPreferences::WritePreferencesToFile()
{
    SString text;
    StorePreferences(text, true);
    CFStringRef value = MakeCFType(text);
    // Setting changes only the cached value; the synchronize call below writes it out. The store
    // keeps its own hold on the value, so it can be released at once.
    CFPreferencesSetAppValue(kPreferenceName, value, kQYApp);
    if (value != nullptr) CFRelease(value);
    // The store reports its own failures; the values stay in memory.
    CFPreferencesAppSynchronize(kQYApp);
}

// Returns true on every path, so the result does not tell whether stored preferences were found. A
// missing value and one that does not convert to text both take the ConvertOldPrefs branch.
bool QyntelAppPreferences::ReadPreferencesFromFile()
{
    CFTypeRef value = CFPreferencesCopyAppValue(kPreferenceName, kQYApp);
    SString text;
    if (value != nullptr && ConvertCFValue(value, text)) {
        // Loading writes the document straight back: keep what could not be
        // read before it is replaced.
        SXMLElement probe(SString("Preferences"), 0);
        if (!probe.StreamFrom(text)) QYCFPreferencesKeepAside(kQYApp);
        LoadPreferences(text);
    } else {
        ConvertOldPrefs();
    }
    ConvertRecentItemsToList();
    if (value != nullptr) CFRelease(value);
    return true;
}

void QyntelAppPreferences::ConvertOldPrefs() {}

namespace {
// Saving, deleting and switching all build the key here, so a set is found under the key it was
// saved with.
SString PreferenceSetKey(const SString& name)
{
    SString key(kPrefSetPrefix);
    key.Append(name);
    return key;
}

// Gives the first match, or -1 when the name is not listed.
SInt32 PreferenceSetIndex(const SStringArray& names, const SString& name)
{
    for (SInt32 i = 0; i < names.GetCount(); ++i)
        if (names[i]->IsEqual(name)) return i;
    return -1;
}
}  // namespace

void QyntelAppPreferences::SavePreferenceSet(const SString& name, Preferences& from)
{
    SString text;
    from.StorePreferences(text, true);
    const SString key = PreferenceSetKey(name);
    CFStringRef cfKey = MakeCFType(key);
    CFStringRef value = MakeCFType(text);
    CFPreferencesSetAppValue(cfKey, value, kQYApp);
    if (value != nullptr) CFRelease(value);
    if (cfKey != nullptr) CFRelease(cfKey);
    SStringArray& names = SetPreferenceSource(QY_PreferenceSets)->QY_PreferenceSets;
    // Saving again under a listed name replaces the stored document but adds no second entry.
    if (PreferenceSetIndex(names, name) < 0) *names[SStringArray::NextNewElement] = name;
    // Writes the application's document and flushes the set with it.
    Synchronize(QY_PreferenceSets);
}

void QyntelAppPreferences::DeletePreferenceSet(const SString& name)
{
    SStringArray& names = SetPreferenceSource(QY_PreferenceSets)->QY_PreferenceSets;
    // Searches afresh after each deletion because later entries move down: removing A from A, B, A
    // deletes index 0, then index 1, then gets -1 and stops.
    for (SInt32 i = PreferenceSetIndex(names, name); i >= 0; i = PreferenceSetIndex(names, name)) names.Delete(i);
    Synchronize(QY_PreferenceSets);
    CFStringRef cfKey = MakeCFType(PreferenceSetKey(name));
    // A null value removes the key from the domain.
    CFPreferencesSetAppValue(cfKey, nullptr, kQYApp);
    if (cfKey != nullptr) CFRelease(cfKey);
    CFPreferencesAppSynchronize(kQYApp);
}

bool QyntelAppPreferences::SwitchToPreferenceSet(CommandT command)
{
    const SStringArray& names = GetPreferenceSource(QY_PreferenceSets)->QY_PreferenceSets;
    // Menu commands map to list positions: kFirstPreferenceSetCommand + 2 picks the third set.
    // Commands outside the list return false with nothing switched.
    const SInt32 index = command - kFirstPreferenceSetCommand;
    if (index < 0 || index >= names.GetCount()) return false;
    SString key = PreferenceSetKey(*names[index]);
    SwitchToPreferences(key);
    // Sent after the switch, so listeners that read preferences in response get the new set's
    // values.
    BroadcastMessage(msg_PreferencesChanged);
    return true;
}
