#pragma once
// The disk cache of remote samples' data files: which URL's file lies in
// which local file, how large it is and when it was last used. Minimal form:
// the list lives for the run (the index file, the size limit and eviction
// come with the full cache); files are named by the prefix "cache" and a
// number in the cache folder.
#include "Platform/Toolbox/Files.h"
#include "SClass/Strings/SString.h"

#include <map>
#include <string>

class QyntelCache {
public:
    // folder: the cache folder (created when missing).
    explicit QyntelCache(const FSSpec& folder);

    // 0 and the cached copy in file when the URL's file is cached; fnfErr
    // when it is not, with file naming the place for a new cache file.
    SInt16 AccessFile(const SString& url, FSSpec& file);
    // The specification of a fresh cache file (an old file of that name that
    // no entry holds is removed): fnfErr when it is ready, any other code a
    // failure of the cache folder.
    OSErr CreateNewCacheEntry(FSSpec& outFile);
    // 0 when the cache can hold kb more kilobytes.
    SInt16 Reserve(SInt32 kb);
    // Records a downloaded file (its name in the cache folder).
    SInt16 AddFile(const SString& url, const SString& fileName, SInt32 kb);
    // Forgets the file and removes it from the folder.
    void RemoveFileFromCache(const SString& fileName);
    // The URL's file is in the cache.
    bool Resident(const SString& url);
    // While a file is read the cache keeps it (nesting counts).
    void Protect(const SString& url, bool on);
    bool IsProtected(const SString& url) const;

private:
    struct Entry {
        std::string fileName;   // UTF-8, in the cache folder
        SInt32 kb = 0;
    };
    std::string Key(const SString& url) const;
    std::string fFolder;
    std::map<std::string, Entry> fEntries;
    std::map<std::string, int> fProtected;
    SInt32 fNextNumber = 1;
};

// The application's cache; null until the application makes it.
extern QyntelCache* qyCacheMgr;

// Keeps the cache from evicting the URL's file for a scope.
class StIgnoreCacheMgrFile {
public:
    explicit StIgnoreCacheMgrFile(const SString& url);
    ~StIgnoreCacheMgrFile();
    StIgnoreCacheMgrFile(const StIgnoreCacheMgrFile&) = delete;
    StIgnoreCacheMgrFile& operator=(const StIgnoreCacheMgrFile&) = delete;

private:
    SString fURL;
};
