#pragma once
// The preferences store: one file per application domain in the preferences
// folder ($XDG_CONFIG_HOME/Qyntel, else ~/.config/Qyntel). Values are kept in
// memory and written, whole and atomically, by the synchronize calls.
#include "Platform/CoreFoundation/CFBase.h"
#include "Platform/CoreFoundation/CFString.h"

#include <string>

// Domain qualifiers. There is one user and one host here: every combination
// of user and host names the same domain file.
extern const CFStringRef kCFPreferencesCurrentApplication;
extern const CFStringRef kCFPreferencesAnyApplication;
extern const CFStringRef kCFPreferencesCurrentUser;
extern const CFStringRef kCFPreferencesAnyUser;
extern const CFStringRef kCFPreferencesCurrentHost;
extern const CFStringRef kCFPreferencesAnyHost;

// A new reference (the caller releases it), or null when absent.
CFTypeRef CFPreferencesCopyAppValue(CFStringRef key, CFStringRef applicationID);
// Null removes the key. The value is copied when it is mutable.
void CFPreferencesSetAppValue(CFStringRef key, CFTypeRef value, CFStringRef applicationID);
// Writes pending changes (or, without any, reads the file again). False when
// the file cannot be written.
Boolean CFPreferencesAppSynchronize(CFStringRef applicationID);
Boolean CFPreferencesGetAppBooleanValue(CFStringRef key, CFStringRef applicationID,
                                        Boolean* keyExistsAndHasValidFormat);
CFIndex CFPreferencesGetAppIntegerValue(CFStringRef key, CFStringRef applicationID,
                                        Boolean* keyExistsAndHasValidFormat);

CFTypeRef CFPreferencesCopyValue(CFStringRef key, CFStringRef applicationID, CFStringRef userName,
                                 CFStringRef hostName);
void CFPreferencesSetValue(CFStringRef key, CFTypeRef value, CFStringRef applicationID,
                           CFStringRef userName, CFStringRef hostName);
Boolean CFPreferencesSynchronize(CFStringRef applicationID, CFStringRef userName,
                                 CFStringRef hostName);

// A string setting as UTF-8, empty when absent or not a string; the key is
// UTF-8 too.
std::string QYCFPreferencesCopyAppString(const char* key, CFStringRef applicationID);

// The folder and the file of a domain (UTF-8 paths).
std::string QYCFPreferencesFolder();
std::string QYCFPreferencesFileFor(CFStringRef applicationID);
// Copies the domain's file to the first free "<file>.damaged[-N]" beside it
// (a file that is read only in part would otherwise be lost at the next
// write). False when there is no file or no copy could be made.
bool QYCFPreferencesKeepAside(CFStringRef applicationID);
