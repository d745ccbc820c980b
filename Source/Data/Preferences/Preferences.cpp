/*
 * Finds the record that supplies or receives a preference along a chain of objects, and moves sets
 * of values between objects as XML text. Reads follow the sources until an object defines the id,
 * while writes stay in the object asked. Ids flagged application-wide bypass the chain both ways
 * while an application object is registered; those flags and that pointer are shared by all
 * objects. Subclasses supply the XML conversion, and may override the file access and change
 * notice that loading ends with.
 */
#include "Source/Data/Preferences/Preferences.h"

#include "SClass/Strings/SXMLElement.h"
#include "SClass/Utilities/UFailedCheck.h"

#include <algorithm>
#include <iterator>

Preferences* gApplicationPreferences = nullptr;

namespace {

bool gUseApplicationPref[kPID_NumberOfPreferences];
bool gAPPrefsDefined = false;

void CheckID(UInt32 prefID)
{
    AssertMsg_(prefID < kPID_NumberOfPreferences, "prefID < kPID_NumberOfPreferences");
}

}  // namespace

Preferences::Preferences() { Initialize(); }

Preferences::~Preferences()
{
    // Look-ups only compare the shared pointer with null, so it must not outlive the object it
    // names.
    if (gApplicationPreferences == this) gApplicationPreferences = nullptr;
}

void Preferences::Initialize()
{
    std::fill(std::begin(fDefined), std::end(fDefined), false);
    // The flags are shared, so only the first Initialize clears them; a later object would
    // otherwise wipe marks set in the meantime.
    if (!gAPPrefsDefined)
        std::fill(std::begin(gUseApplicationPref), std::end(gUseApplicationPref), false);
    fInStore = false;
    fSource = nullptr;
    gAPPrefsDefined = true;
}

PreferencesRecord* Preferences::GetPreferenceSource(UInt32 id)
{
    CheckID(id);
    if (gUseApplicationPref[id] && gApplicationPreferences != nullptr)
        return &gApplicationPreferences->fPrefs;
    Preferences* x = this;
    for (;;) {
        // The last object answers even for an id it does not define, which in an untouched record
        // gives the factory default.
        if (x->fSource == nullptr || x->fDefined[id]) return &x->fPrefs;
        // A source that loops back answers from the application's record.
        if (x->fSource == x || x->fSource->fSource == x)
            return gApplicationPreferences ? &gApplicationPreferences->fPrefs : &x->fPrefs;
        x = x->fSource;
    }
}

PreferencesRecord* Preferences::SetPreferenceSource(UInt32 id)
{
    CheckID(id);
    if (gUseApplicationPref[id] && gApplicationPreferences != nullptr)
        return &gApplicationPreferences->fPrefs;
    fDefined[id] = true;
    return &fPrefs;
}

PreferencesRecord* Preferences::MasterPreferenceSource()
{
    // There is no loop test here, so the chain must end in an object without a source.
    Preferences* x = this;
    while (x->fSource != nullptr) x = x->fSource;
    return &x->fPrefs;
}

bool Preferences::DefinesPreference(UInt32 id) const
{
    return id < kPID_NumberOfPreferences && fDefined[id];
}

void Preferences::UndefinePreference(UInt32 id)
{
    CheckID(id);
    fDefined[id] = false;
}

void Preferences::UndefineAllPreferences() { std::fill(std::begin(fDefined), std::end(fDefined), false); }

void Preferences::AllPreferencesDefined() { std::fill(std::begin(fDefined), std::end(fDefined), true); }

void Preferences::SetApplicationWidePreferences(Preferences* p) { gApplicationPreferences = p; }

bool Preferences::IsApplicationWide(UInt32 id)
{
    CheckID(id);
    return gUseApplicationPref[id];
}

void Preferences::SetPreferenceAsApplicationWide(UInt32 id, bool wide)
{
    CheckID(id);
    AssertMsg_(gApplicationPreferences != nullptr, "gApplicationPreferences");
    gUseApplicationPref[id] = wide;
}

// Only clears the defined flags; an override has to fill in the values and set the flags.
void Preferences::SetPreferencesFromXML(SXMLElement&, EPreferenceScope, SStringArray*) { UndefineAllPreferences(); }

void Preferences::Synchronize()
{
    if (fInStore) WritePreferencesToFile();
}

void Preferences::Synchronize(UInt32 id)
{
    if (IsApplicationWide(id) && gApplicationPreferences != nullptr)
        gApplicationPreferences->Synchronize();
    else
        Synchronize();
}

void Preferences::SynchronizeToFile()
{
    fInStore = true;
    ReadPreferencesFromFile();
}

namespace {
const char* const kPreferencesElementName = "Preferences";
}

void Preferences::StorePreferences(SString& text, bool all)
{
    SXMLElement element(SString(kPreferencesElementName), 0);
    GetPreferencesAsXML(element, all);
    element.StreamTo(text);
}

void Preferences::LoadPreferences(SString& text) { LoadPreferences(text, EPreferenceScope::kAll, nullptr); }

void Preferences::LoadPreferences(SString& text, EPreferenceScope scope, SStringArray* unreadKeys)
{
    SXMLElement element(SString(kPreferencesElementName), 0);
    // A fault ends the parse; the entries read before it still count.
    element.StreamFrom(text);
    // The values must be in place before the store is written and the change announced.
    SetPreferencesFromXML(element, scope, unreadKeys);
    Synchronize();
    PreferencesChanged();
}

void Preferences::CopyPreferencesFrom(Preferences& other, bool takeSource)
{
    SString text;
    // Passing false limits the text to ids other defines itself, so values it merely inherits are
    // not copied.
    other.StorePreferences(text, false);
    LoadPreferences(text);
    if (takeSource) fSource = other.fSource;
}
