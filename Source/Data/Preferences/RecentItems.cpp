// Recent workspaces and remembered dialog answers, kept in the application's
// preferences (both are application-wide).
#include "Source/Data/Preferences/QyntelAppPreferences.h"

#include "Platform/Framework/LException.h"
#include "Platform/PowerPlant/LCommander.h"
#include "Platform/Toolbox/MacMemory.h"
#include "SClass/Strings/SString.h"
#include "SClass/Utilities/UFailedCheck.h"

#include <cstring>
#include <string>

SStringArray QyntelAppPreferences::fRecentItems;

namespace {

// "scheme://user:password@host/path" without "user:password@": recent items
// are shown in menus and stored in plain text.
SString RecentAddressWithoutUserInfo(const SString& address)
{
    std::string text(address.Data(), static_cast<size_t>(address.Length()));
    const size_t scheme = text.find("://");
    if (scheme == std::string::npos) return address;
    const size_t start = scheme + 3;
    const size_t end = text.find_first_of("/?#", start);
    const std::string authority = text.substr(start, end == std::string::npos ? std::string::npos : end - start);
    const size_t at = authority.rfind('@');
    if (at == std::string::npos) return address;
    text.erase(start, at + 1);
    return SString(text.data(), static_cast<SInt32>(text.size()));
}

SInt32 RecentNameIndex(const SStringArray& names, const SString& name)
{
    for (SInt32 i = 0; i < names.GetCount(); ++i)
        if (names[i]->IsEqual(name)) return i;
    return -1;
}

// The alias's file name; an unreadable alias is a failed check, after which
// the work goes on with an empty name.
SString RecentAliasName(AliasHandle alias)
{
    SString name;
    const OSErr err = SafeGetAliasName(alias, name);
    if (err != noErr) {
        try {
            AssertMsg_(err == noErr, "!err");
        } catch (const LException&) {
        }
        name.Clear();
    }
    return name;
}

}  // namespace

void QyntelAppPreferences::TrimRecentList()
{
    PreferencesRecord* r = GetPreferenceSource(QY_RecentItemNumber);
    const SInt32 keep = r->QY_RecentItemNumber < 0 ? 0 : r->QY_RecentItemNumber;
    SetPreferenceSource(QY_RecentWorkspaces)->QY_RecentWorkspaces.RemoveItemsAfter(keep - 1);
    if (fRecentItems.GetCount() > keep) fRecentItems.RemoveItemsAfter(keep - 1);
}

namespace {
// Moves an existing item up, or adds block under name first. True when the
// list got a new item (the caller then writes it out).
bool PlaceRecentItem(QyntelAppPreferences& prefs, const SString& name, UInt32 type, Handle block)
{
    SHandleArray& list = prefs.SetPreferenceSource(QY_RecentWorkspaces)->QY_RecentWorkspaces;
    SStringArray& names = QyntelAppPreferences::fRecentItems;
    const SInt32 found = RecentNameIndex(names, name);
    if (found >= 0) {
        if (found > 0 && found < list.GetCount()) {
            list.MoveItem(found, 0);
            names.MoveItem(found, 0);
        }
        DisposeHandle(block);
        return false;
    }
    const SInt32 at = list.GetCount();
    list.Assign(at, block, type);
    // Names past the last item (left by an edited list) are dropped first.
    if (names.GetCount() > at) names.RemoveItemsAfter(at - 1);
    *names[at] = name;
    list.MoveItem(at, 0);
    names.MoveItem(at, 0);
    prefs.TrimRecentList();
    return true;
}
}  // namespace

void QyntelAppPreferences::AddToRecentItems(SString& address)
{
    if (address.Length() > 0) {
        const SString kept = RecentAddressWithoutUserInfo(address);
        Handle block = NewHandle(kept.Length());
        ThrowIfMemFail_(block);
        if (kept.Length() > 0) std::memcpy(*block, kept.Data(), static_cast<size_t>(kept.Length()));
        if (!PlaceRecentItem(*this, kept, kRecentRemoteItem, block)) return;
    }
    Synchronize(QY_RecentWorkspaces);
    LCommander::SetUpdateCommandStatus(true);
}

void QyntelAppPreferences::AddToRecentItems(AliasHandle alias)
{
    if (alias != nullptr) {
        const SString name = RecentAliasName(alias);
        Handle copy = alias;
        ThrowIfOSErr_(HandToHand(&copy));
        if (!PlaceRecentItem(*this, name, kRecentFileItem, copy)) return;
    }
    Synchronize(QY_RecentWorkspaces);
    LCommander::SetUpdateCommandStatus(true);
}

void QyntelAppPreferences::ReplaceRecentItems(AliasHandle oldAlias, AliasHandle newAlias)
{
    if (oldAlias == nullptr) return;
    const SInt32 found = RecentNameIndex(fRecentItems, RecentAliasName(oldAlias));
    if (found >= 0) {
        SetPreferenceSource(QY_RecentWorkspaces)->QY_RecentWorkspaces.Delete(found);
        fRecentItems.Delete(found);
    }
    AddToRecentItems(newAlias);
}

void QyntelAppPreferences::DeleteRecentItem(SInt32 index)
{
    SHandleArray& list = SetPreferenceSource(QY_RecentWorkspaces)->QY_RecentWorkspaces;
    if (index < 0 || index >= list.GetCount()) return;
    list.Delete(index);
    if (index < fRecentItems.GetCount()) fRecentItems.Delete(index);
    AddToRecentItems(static_cast<AliasHandle>(nullptr));
}

bool QyntelAppPreferences::GetRecentItem(SInt32 index, Handle& data, UInt32& type)
{
    data = nullptr;
    type = 0;
    SHandleArray& list = GetPreferenceSource(QY_RecentWorkspaces)->QY_RecentWorkspaces;
    if (index < 0 || index >= list.GetCount()) return false;
    data = list.GetHandle(index);
    type = list.GetType(index);
    return true;
}

void QyntelAppPreferences::ConvertRecentItemsToList()
{
    SHandleArray& list = GetPreferenceSource(QY_RecentWorkspaces)->QY_RecentWorkspaces;
    for (SInt32 i = 0; i < list.GetCount(); ++i) {
        Handle h = list.GetHandle(i);
        switch (list.GetType(i)) {
            case kRecentRemoteItem:
                *fRecentItems[i] = h ? SString(*h, static_cast<SInt32>(GetHandleSize(h))) : SString();
                break;
            case kRecentFileItem: {
                SString name;
                if (SafeGetAliasName(h, name) != noErr) name.Clear();
                *fRecentItems[i] = name;
                break;
            }
            case 0:
                try {
                    AssertMsg_(false, "false");
                } catch (const LException&) {
                }
                // The name still has to stand at its item's place.
                if (i >= fRecentItems.GetCount()) fRecentItems[i]->Clear();
                break;
            default:
                if (i >= fRecentItems.GetCount()) fRecentItems[i]->Clear();
                break;
        }
    }
    // Names are kept only for existing items.
    if (fRecentItems.GetCount() > list.GetCount()) fRecentItems.RemoveItemsAfter(list.GetCount() - 1);
}
