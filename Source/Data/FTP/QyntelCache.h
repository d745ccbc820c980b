#pragma once
// The disk cache of remote samples' data files: which URL's file lies in
// which local file ("cache" + number), how large it is and when it was last
// used. The list lasts from run to run in the index file of the folder, and
// room for a new download is made by evicting the files of lowest priority
// (small and long unused first) within the size limit of the preferences and
// the free space of the file system.
//
// The folder is $XDG_CACHE_HOME/Qyntel/Qyntel Cache Folder (else under
// ~/.cache), private to the user: the folder 0700, the index and the cache
// files 0600. A folder that is a symbolic link or belongs to someone else is
// refused. Only files named "cache" + digits are ever deleted.
#include "Platform/Framework/LComparator.h"
#include "Platform/Toolbox/Files.h"
#include "SClass/Strings/SString.h"

#include <functional>
#include <string>
#include <vector>

// The first byte of the index file's name (Mac Roman bullet).
extern const char kBullet;
// The index file's name (Mac Roman: kBullet, then "CacheInfo.Txt").
extern const char kCacheIndexFileName[];
// Set once notification 152 was shown; the run never shows it twice.
extern bool gCacheErrorNotified;
// Stem of the cache's data files, followed by a number.
extern SStringSt baseCacheFileName;   // "cache"

// One element of the list.
struct QyntelCacheEntry {
    SString fileName;    // cache12
    SString url;         // without user and password
    SInt64 kb = 0;
    UInt32 accessTime = 0;   // seconds since 1904
};

class QyntelCache {
public:
    // The program's cache, in the user's caches folder.
    QyntelCache();
    // A cache whose folder is made inside cachesFolder (tests).
    explicit QyntelCache(const FSSpec& cachesFolder);
    virtual ~QyntelCache();
    QyntelCache(const QyntelCache&) = delete;
    QyntelCache& operator=(const QyntelCache&) = delete;

    // 0 once the folder and the index are loaded (at once when done before).
    OSErr InitializeCache();
    // 0 with file naming the URL's cached copy; fnfErr with file naming a
    // new, unused cache file; another code when the cache is not usable.
    OSErr AccessFile(const SString& url, FSSpec& file);
    // The name of a fresh cache file, as AccessFile gives for a missing URL:
    // fnfErr when file names it, another code when the cache is not usable.
    OSErr CreateNewCacheEntry(FSSpec& file);
    // Lists the downloaded file (a "cache" + number name in the folder) for
    // the URL with the current time, rewrites the index.
    OSErr AddFile(const SString& url, const SString& fileName, SInt64 kb);
    // Whether the list holds the URL (the file itself is not looked at).
    bool Resident(const SString& url);
    // Deletes the file and drops its entry; the index is rewritten later.
    void RemoveFileFromCache(const SString& fileName);
    OSErr RemoveFileFromCacheNoBlock(const SString& fileName);
    // Makes room for kb more kilobytes: 0, dskFulErr (notification 34, the
    // cache left as it is) or the cache's own error. kb < 0 empties the cache.
    OSErr Reserve(SInt64 kb);
    // The folder (an empty name when the cache is not usable) and its
    // directory number (0 then).
    FSSpec GetCacheSpec();
    SInt32 GetCacheFolderID();
    // Drops the entries whose files are gone; with deleteUnlisted, also
    // deletes the cache files that no entry names.
    void ReconstructCacheList(bool deleteUnlisted);
    // Rewrites the index from the list (deletes it when the list is empty).
    OSErr WriteCacheList();

    // Tests: the free kilobytes of the folder's file system, in place of
    // the file system's own answer.
    void SetFreeSpaceSource(std::function<SInt64()> source) { fFreeSpace = std::move(source); }
    // The list as it stands (tests, benchmarks).
    const std::vector<QyntelCacheEntry>& Entries() const { return fEntries; }

private:
    friend class StIgnoreCacheMgrFile;

    // 1-based index of the first entry whose file name (or URL) equals key;
    // 0 when none.
    SInt32 FindIndexOf(const SString& key, bool byURL) const;
    void RemoveFileFromList(SInt32 index);
    OSErr DeleteFile(const SString& fileName);
    // Makes the file private (0600) when it is a plain file of ours.
    void SetGeneralPrivs(const FSSpec& file);
    OSErr GetCacheDirectory();
    OSErr ReadCacheList();
    // A new name: the highest number + 1; an old file of that name goes.
    void NewCacheFileName(FSSpec& file, bool blocking);
    SInt64 FreeSpaceKB() const;
    // Highest priority first (QYCacheComparator's order).
    void SortByPriority();

    bool fInitialized = false;
    FSSpec fIndexSpec{};
    FSSpec fFolderSpec{};
    SInt32 fFolderID = 0;
    std::vector<QyntelCacheEntry> fEntries;
    UInt64 fHighestNumber = 0;

    bool fInUserCaches;
    std::string fCachesFolder;
    std::string fFolderPath;
    int fFolderFD = -1;          // the cache folder, held open
    std::function<SInt64()> fFreeSpace;
};

// The run's cache; null until the application makes it.
extern QyntelCache* qyCacheMgr;

// Whether name is "cache" + a decimal number without leading zeros (the
// only names the cache ever deletes); the number in *number.
bool IsCacheFileName(std::string_view name, UInt64* number = nullptr);

// Eviction order: priority = 0.1 x size in KB - seconds since the last use,
// so a large file stays longer than a small one of the same age. Sorting
// with Compare puts the highest priority first.
class QYCacheComparator : public LComparator {
public:
    QYCacheComparator();                       // now
    explicit QYCacheComparator(UInt32 now);
    ~QYCacheComparator() override;
    // Items are QyntelCacheEntry: < 0 when a has the higher priority.
    SInt32 Compare(const void* a, const void* b, UInt32 sizeA, UInt32 sizeB) const override;
    SInt64 CachePriority(UInt32 accessTime, SInt64 kb) const;

private:
    UInt32 fNow;
};

// While it lives, the URL's file is out of the list, so no eviction can
// delete it; at its end the entry comes back last, with a fresh time (the
// read counts as a use).
class StIgnoreCacheMgrFile : public LComparator {
public:
    explicit StIgnoreCacheMgrFile(const SString& url);
    ~StIgnoreCacheMgrFile() override;
    StIgnoreCacheMgrFile(const StIgnoreCacheMgrFile&) = delete;
    StIgnoreCacheMgrFile& operator=(const StIgnoreCacheMgrFile&) = delete;

private:
    SString fURL;
    SString fFileName;
    SInt64 fKB = -1;
    QyntelCache* fCache = nullptr;
};
