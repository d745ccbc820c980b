/*
 * Answers questions about the system and its folders: free space, parent and child folders,
 * machine and user names, administrator rights. Names read from the system arrive as UTF-8 and
 * pass through SystemNameMacRoman, since the toolkit's strings are Mac Roman. Failures show as 0
 * or as an empty or substitute name rather than as an error code, except in LookForFolder.
 */
#include "SClass/FunctionLibraries/SSystemUtilities.h"

#include "Platform/Framework/UAuthorizationService.h"
#include "Platform/Toolbox/TextUtils.h"
#include "SClass/FunctionLibraries/SAliasUtilities.h"

#include <climits>
#include <cstring>
#include <pwd.h>
#include <sys/statvfs.h>
#include <unistd.h>

namespace {

SString SystemNameMacRoman(const std::string& utf8)
{
    const std::string mac = UTF8ToMacRoman(utf8);
    return SString(mac.data(), static_cast<SInt32>(mac.size()));
}

}  // namespace

UInt32 FreeSpaceKB(UInt64 blockSize, UInt64 freeBlocks)
{
    if (blockSize == 0 || freeBlocks == 0) return 0;
    // The product may pass 64 bits for absurd counts.
    const unsigned __int128 kb = static_cast<unsigned __int128>(blockSize) * freeBlocks / 1024;
    // Capped rather than wrapped, so a huge disk never looks nearly full. 1000000 blocks of 4096
    // bytes give 4000000.
    return kb > 0xFFFFFFFFull ? 0xFFFFFFFFu : static_cast<UInt32>(kb);
}

UInt32 GetFreeSpaceKBAt(const std::string& utf8Path)
{
    struct statvfs info;
    if (utf8Path.empty() || ::statvfs(utf8Path.c_str(), &info) != 0) return 0;
    const UInt64 blockSize = info.f_frsize != 0 ? info.f_frsize : info.f_bsize;
    return FreeSpaceKB(blockSize, static_cast<UInt64>(info.f_bavail));
}

UInt32 GetVolumeFreeSpaceKB(short)
{
    // The volume argument is ignored: the space is that of the file system holding the cache
    // folder, which is created if absent. 0 can mean a full disk or a failed lookup.
    FSSpec cache;
    if (FindFolderSpec(kCachedDataFolderType, kCreateFolder, &cache) != noErr) return 0;
    return GetFreeSpaceKBAt(FSSpecPath(cache));
}

void MakeIntoFilename(SString& text)
{
    const SInt32 n = text.Length();
    std::string name(text.Data(), static_cast<size_t>(n));
    // Each replacement is one character for one, so the length holds: "a/b" becomes "a-b".
    for (char& c : name) {
        const unsigned char u = static_cast<unsigned char>(c);
        if (c == '/')
            c = '-';
        else if (u < 32 || u == 0x7F)
            c = ' ';
    }
    text.Assign(name.data(), static_cast<SInt32>(name.size()));
    text.Truncate(31, static_cast<char>(0xC9));
    // A name the file system cannot take as one component (the check the
    // export names share).
    if (!IsSafeBaseName(text)) text.Assign(text.Length() == 2 ? "--" : "-");
}

SString GetParentFolder(FSSpec* item)
{
    if (item == nullptr) return SString();
    const SString own(item->name);
    FSSpec parent;
    if (FSpGetParentFolder(item, &parent) != noErr) return own;
    const std::string path = FSSpecPath(parent);
    if (path == "/") return SString("/");
    return SystemNameMacRoman(FSSpecLeafName(parent));
}

OSErr LookForFolder(SString name, short& ioVolume, long& ioDirID)
{
    const std::string folderPath = FSDirectoryPath(static_cast<SInt32>(ioDirID));
    if (folderPath.empty()) return fnfErr;
    FSSpec folder;
    if (FSPathMakeFSSpec(folderPath, &folder) != noErr) return fnfErr;
    // Indexes start at 1, and the failure past the last item ends the search. Only direct children
    // are looked at, the first caseless match wins, and ioVolume and ioDirID change only on
    // success.
    for (SInt32 index = 1;; ++index) {
        FSSpec item;
        if (FSpGetIndexedItem(&folder, index, &item) != noErr) return fnfErr;
        Boolean isFolder = false;
        if (FSpIsFolder(&item, &isFolder) != noErr || !isFolder) continue;
        if (!SystemNameMacRoman(FSSpecLeafName(item)).IsEqualCaseless(name)) continue;
        SInt32 dirID = 0;
        if (FSpGetDirectoryID(&item, &dirID, &isFolder) != noErr) return fnfErr;
        ioVolume = item.vRefNum;
        ioDirID = dirID;
        return noErr;
    }
}

void GetMachineName(SString& outName)
{
    char buf[HOST_NAME_MAX + 1] = {};
    if (::gethostname(buf, sizeof buf - 1) != 0) {
        outName.Clear();
        return;
    }
    outName = SystemNameMacRoman(std::string(buf, strnlen(buf, sizeof buf)));
}

void GetUserName(SString& outName, bool shortName)
{
    outName.Clear();
    struct passwd entry;
    struct passwd* found = nullptr;
    char buffer[4096];
    // A user without an entry gives status 0 with found null, hence both tests.
    if (::getpwuid_r(::getuid(), &entry, buffer, sizeof buffer, &found) != 0 || found == nullptr) return;
    std::string name;
    if (!shortName && found->pw_gecos != nullptr) {
        name = found->pw_gecos;
        // The field holds comma-separated parts: "Full Name,Room 5" gives "Full Name". Without a
        // comma find returns npos and the whole field is kept.
        name = name.substr(0, name.find(','));
    }
    if (name.empty() && found->pw_name != nullptr) name = found->pw_name;
    outName = SystemNameMacRoman(name);
}

bool AuthorizeUser()
{
    return AuthorizationService::Get().IsAdministrator();
}
