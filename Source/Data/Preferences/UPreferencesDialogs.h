#pragma once
// The preferences' dialogs: the preferences dialog and the footer editor.
// The windows install them (Source/UI/HighLevelAppObjects/QyntelPrefsDlog.cpp);
// without them nothing is edited.
#include "Platform/Framework/UServices.h"
#include "Platform/Toolbox/MacTypes.h"

class QyntelAppPreferences;
class SString;
struct PreferencesRecord;

class IPreferencesDialogs {
public:
    virtual ~IPreferencesDialogs() = default;
    // The dialog titled title on edited, opened at page (locked unless
    // edited is the application's own); true when confirmed, edited then
    // holding the new values.
    virtual bool EditPreferences(QyntelAppPreferences& edited, const SString& title, SInt32 page) = 0;
    // The footer fields of the record.
    virtual void EditFooter(PreferencesRecord& record) = 0;
};
using PreferencesDialogs = ServiceSlot<IPreferencesDialogs>;
