#pragma once
// The application's preferences object and the look-ups through a chain of
// preferences, for files that read preferences without the object's class.
#include "Source/Data/Preferences/Preferences.h"

class GenericPreferences;
class SString;

// The application's preferences object; null until the application creates it.
extern GenericPreferences* gPrefsMgr;

// p, or the application's preferences when p is null.
GenericPreferences* PrefObj(GenericPreferences* p);
// The record holding id in p's chain (p null: the application's), or the
// factory values while there is no preferences object.
const PreferencesRecord& PreferenceOrFactory(GenericPreferences* p, UInt32 id);

// The name is in DT_32BitKeepAsLinear of p's chain (p null: the
// application's), compared without regard to case.
bool IsKeptAsLinear(GenericPreferences* p, const SString& name);
// That list itself (empty while there is no preferences object).
const SStringArray& KeptAsLinearNames(GenericPreferences* p);
// The name is an entry of the list, compared without regard to case.
bool IsNameInList(const SStringArray& names, const SString& name);
// Both lists hold the same names, whatever their order, case and blank entries.
bool SameNameLists(const SStringArray& a, const SStringArray& b);
// The convert-to-log flags of wide data from preferences 221-224: 1 forward
// scatter, 2 side scatter, 4 fluorescence, 8 every non-scatter parameter
// (p null: the application's; the factory values while there is none).
UInt32 LogConversionFlags(GenericPreferences* p);
// The same of p's chain.
UInt32 LogConversionFlags(Preferences& p);
