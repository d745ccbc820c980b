// The application's preferences in the per-user store: one XML document under
// one key of the application's domain.
#include "Source/Preferences/QyntelAppPreferences.h"

#include "Platform/CoreFoundation/CFPreferences.h"
#include "SClass/Strings/SString.h"
#include "SClass/Strings/SXMLElement.h"
#include "Source/CoreFoundationInterface/CFConversion.h"

const CFStringRef kQYApp = CFSTR("Qyntel Preferences");
const CFStringRef kPreferenceName = CFSTR("QyntelPreferences");

void QyntelAppPreferences::WritePreferencesToFile()
{
    SString text;
    StorePreferences(text, true);
    CFStringRef value = MakeCFType(text);
    CFPreferencesSetAppValue(kPreferenceName, value, kQYApp);
    if (value != nullptr) CFRelease(value);
    // The store reports its own failures; the values stay in memory.
    CFPreferencesAppSynchronize(kQYApp);
}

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
