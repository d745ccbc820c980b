#include "Source/Preferences/QyntelAppPreferences.h"

#include <algorithm>

GenericPreferences* gPrefsMgr = nullptr;

namespace {

// Application-wide ids: cache, multiprocessing, task window, keychain, launch
// and version checks, memory use, server messages, recent items, dialog
// answers, undo, preference sets, file buffer, graphics formats, standard
// gate names, group disclosure state.
constexpr UInt32 kApplicationWideIDs[] = {2,  3,  4,  5,  6,  7,  11, 12, 13, 14, 18, 23, 24, 28,
                                          29, 30, 31, 32, 33, 35, 38, 39, 55, 59, 60, 82, 140};

}  // namespace

QyntelPrefsObject::QyntelPrefsObject() { InitializePreferences(true); }

void QyntelPrefsObject::InitializePreferences(bool)
{
    fPrefs = PreferencesRecord();
}

void QyntelPrefsObject::DefineApplicationPreferences()
{
    for (UInt32 id : kApplicationWideIDs) SetPreferenceAsApplicationWide(id, true);
}

SInt32 QyntelAppPreferences::GetSigFigs()
{
    SInt16 figures = static_cast<SInt16>(GetPreferenceSource(QY_SignificantFigures)->QY_SignificantFigures);
    if (figures < 0) return figures;
    return std::clamp<SInt16>(figures, sMinSigFigs, sMaxSigFigs);
}

GenericPreferences::~GenericPreferences()
{
    if (gPrefsMgr == this) gPrefsMgr = nullptr;
}

GenericPreferences* PrefObj(GenericPreferences* p) { return p ? p : gPrefsMgr; }
