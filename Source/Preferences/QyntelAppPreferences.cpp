/*
 * Fills a preference record with defaults and answers single settings from it. gPrefsMgr is the
 * shared fallback for callers that have no preferences of their own. PrefObj makes that choice,
 * but its result can still be null, so IsKeptAsLinear and LogConversionFlags each have an answer
 * for that case.
 */
#include "Source/Preferences/QyntelAppPreferences.h"

#include "SClass/Strings/SString.h"
#include "Source/Tasks/TaskManager.h"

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

// Replaces the whole record with a default one, so values set earlier are lost; the argument has
// no effect.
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
    // A negative setting is passed on unclamped, so callers must be ready for it; only zero and
    // above is forced into sMinSigFigs to sMaxSigFigs.
    if (figures < 0) return figures;
    return std::clamp<SInt16>(figures, sMinSigFigs, sMaxSigFigs);
}

SInt32 QyntelAppPreferences::GetSequentialKey()
{
    // Increments before returning: after ResetSequentialKey(10) the next key is 11.
    return ++GetPreferenceSource(QY_SequentialKeyValue)->QY_SequentialKeyValue;
}

void QyntelAppPreferences::ResetSequentialKey(SInt32 value)
{
    GetPreferenceSource(QY_SequentialKeyValue)->QY_SequentialKeyValue = value;
}

void QyntelAppPreferences::SetShowTasks(bool show)
{
    // Stored inverted, and recorded even when there is no task manager yet to tell.
    fDontShowTaskWindow = !show;
    if (gTaskManager) gTaskManager->SetProgressWindowState(show);
}

GenericPreferences::~GenericPreferences()
{
    // Another preferences object may be the registered one; destroying this one must not
    // unregister it.
    if (gPrefsMgr == this) gPrefsMgr = nullptr;
}

GenericPreferences* PrefObj(GenericPreferences* p) { return p ? p : gPrefsMgr; }

bool IsKeptAsLinear(GenericPreferences* p, const SString& name)
{
    p = PrefObj(p);
    if (p == nullptr) return false;
    const SStringArray& names = p->GetPreferenceSource(DT_32BitKeepAsLinear)->DT_32BitKeepAsLinear;
    // Null entries are skipped, and upper and lower case count as equal.
    for (SInt32 i = 0; i < names.GetCount(); ++i)
        if (names[i] != nullptr && names[i]->IsEqualCaseless(name)) return true;
    return false;
}

UInt32 LogConversionFlags(GenericPreferences* p)
{
    p = PrefObj(p);
    PreferencesRecord defaults;
    // Reads one flag through a member pointer, from the preferences if there are any, else from a
    // default record.
    auto on = [p, &defaults](UInt32 id, bool PreferencesRecord::*field) {
        return p ? p->GetPreferenceSource(id)->*field : defaults.*field;
    };
    UInt32 flags = 0;
    // Each setting owns one bit, so they combine freely: FS and Fl alone give 1 | 4 = 5.
    if (on(DT_32BitConvertFSToLog, &PreferencesRecord::DT_32BitConvertFSToLog)) flags |= 1;
    if (on(DT_32BitConvertSSToLog, &PreferencesRecord::DT_32BitConvertSSToLog)) flags |= 2;
    if (on(DT_32BitConvertFlToLog, &PreferencesRecord::DT_32BitConvertFlToLog)) flags |= 4;
    if (on(DT_32BitConvertAllNonScToLog, &PreferencesRecord::DT_32BitConvertAllNonScToLog)) flags |= 8;
    return flags;
}
