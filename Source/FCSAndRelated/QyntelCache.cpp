/*
 * Maps URLs to files in one folder, with the map held in memory. AccessFile either finds a URL's
 * file or names a free place for it; the caller must then record the file with AddFile, or the
 * next lookup misses again. AccessFile and CreateNewCacheEntry draw names from one rising counter.
 * A separate count per URL marks files in use.
 */
#include "Source/FCSAndRelated/QyntelCache.h"

#include "Platform/Toolbox/TextUtils.h"

#include <filesystem>
#include <system_error>

QyntelCache* qyCacheMgr = nullptr;

QyntelCache::QyntelCache(const FSSpec& folder) : fFolder(FSSpecPath(folder))
{
    std::error_code ec;
    std::filesystem::create_directories(fFolder, ec);
}

std::string QyntelCache::Key(const SString& url) const
{
    return std::string(url.Data(), static_cast<size_t>(url.Length()));
}

SInt16 QyntelCache::AccessFile(const SString& url, FSSpec& file)
{
    auto it = fEntries.find(Key(url));
    // An entry counts only while its file can still be found; otherwise it is dropped below and
    // the URL is handled as not cached.
    if (it != fEntries.end() && FSPathMakeFSSpec(fFolder + "/" + it->second.fileName, &file) == noErr)
        return noErr;
    if (it != fEntries.end()) fEntries.erase(it);
    // A new name: "cache" and the next number not in use.
    std::string name;
    do {
        name = "cache" + std::to_string(fNextNumber++);
    } while (FSPathMakeFSSpec(fFolder + "/" + name, &file) != fnfErr);
    return fnfErr;
}

OSErr QyntelCache::CreateNewCacheEntry(FSSpec& outFile)
{
    for (int tries = 0; tries < 100000; ++tries) {
        const std::string name = "cache" + std::to_string(fNextNumber++);
        bool held = false;
        for (const auto& entry : fEntries)
            if (entry.second.fileName == name) held = true;
        if (held) continue;
        const std::string path = fFolder + "/" + name;
        OSErr err = FSPathMakeFSSpec(path, &outFile);
        // No entry holds this name, so the file is a leftover: it is removed and the specification
        // made again. If removal fails, the next number is tried.
        if (err == noErr) {
            std::error_code ec;
            if (!std::filesystem::remove(path, ec)) continue;
            err = FSPathMakeFSSpec(path, &outFile);
        }
        return err;
    }
    return dupFNErr;
}

SInt16 QyntelCache::Reserve(SInt32 kb) { return kb < 0 ? SInt16{paramErr} : SInt16{noErr}; }

SInt16 QyntelCache::AddFile(const SString& url, const SString& fileName, SInt32 kb)
{
    const std::string name = MacRomanToUTF8(std::string_view(fileName.Data(), static_cast<size_t>(fileName.Length())));
    if (name.empty() || name.find('/') != std::string::npos || name == "." || name == "..") return paramErr;
    // A second call for the same URL replaces its entry but leaves the earlier file on disk.
    fEntries[Key(url)] = Entry{name, kb};
    return noErr;
}

void QyntelCache::RemoveFileFromCache(const SString& fileName)
{
    const std::string name = MacRomanToUTF8(std::string_view(fileName.Data(), static_cast<size_t>(fileName.Length())));
    // Several URLs may share one file name, so the walk goes on after a match.
    for (auto it = fEntries.begin(); it != fEntries.end();) {
        if (it->second.fileName == name)
            it = fEntries.erase(it);
        else
            ++it;
    }
    if (name.empty() || name.find('/') != std::string::npos || name == "." || name == "..") return;
    std::error_code ec;
    std::filesystem::remove(fFolder + "/" + name, ec);
}

bool QyntelCache::Resident(const SString& url)
{
    auto it = fEntries.find(Key(url));
    std::error_code ec;
    return it != fEntries.end() && std::filesystem::is_regular_file(fFolder + "/" + it->second.fileName, ec);
}

void QyntelCache::Protect(const SString& url, bool on)
{
    int& n = fProtected[Key(url)];
    n += on ? 1 : -1;
    // Two protects and one release leave 1, still protected; the second release gives 0 and drops
    // the key, whose presence is what IsProtected tests. An unmatched release gives -1 and is
    // dropped too.
    if (n <= 0) fProtected.erase(Key(url));
}

bool QyntelCache::IsProtected(const SString& url) const { return fProtected.count(Key(url)) != 0; }

StIgnoreCacheMgrFile::StIgnoreCacheMgrFile(const SString& url) : fURL(url)
{
    if (qyCacheMgr != nullptr && !fURL.IsEmpty()) qyCacheMgr->Protect(fURL, true);
}

StIgnoreCacheMgrFile::~StIgnoreCacheMgrFile()
{
    if (qyCacheMgr != nullptr && !fURL.IsEmpty()) qyCacheMgr->Protect(fURL, false);
}
