// The disk cache: its folder and index on disk, new names, eviction, the
// guard over a file being read, and what survives the end of a run.
#include "Platform/Toolbox/DateTimeUtils.h"
#include "Source/Data/FTP/QyntelCache.h"
#include "Source/Data/MultiProcessing/MPTaskController.h"
#include "Tests/SClass/FilesAndStreams/StreamTestFiles.h"
#include "Tests/Source/HighLevelAppObjects/AppPreferencesFixture.h"
#include "Tests/Support/DataServiceDoubles.h"
#include "Tests/Support/TestHelpers.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <sys/stat.h>
#include <unistd.h>

namespace {

// The index file's name as the file system holds it: the Mac Roman bullet
// in UTF-8.
const std::string kCacheTestIndexName = "\xE2\x80\xA2" "CacheInfo.Txt";

struct CacheTestEntry {
    const char* name;
    SInt64 kb;
    UInt32 age;   // seconds before now
};

class QyntelCacheTest : public ::testing::Test {
protected:
    // The operations run under the cache's real binary semaphore, which is
    // not re-entrant: one that took it twice would hang, one that kept it
    // would leave it taken.
    void SetUp() override
    {
        TheNotificationDouble().Reset();
        gCacheErrorNotified = false;
        mSaved = qyCacheMgr;
        mSavedSemaphore = gSemaphoreQyntelCache;
        ASSERT_EQ(MPCreateSemaphore(1, 1, &gSemaphoreQyntelCache), noErr);
    }
    void TearDown() override
    {
        EXPECT_EQ(MPWaitOnSemaphore(gSemaphoreQyntelCache, kDurationImmediate), noErr);
        MPDeleteSemaphore(gSemaphoreQyntelCache);
        gSemaphoreQyntelCache = mSavedSemaphore;
        qyCacheMgr = mSaved;
        gCacheErrorNotified = false;
    }
    std::string Folder() const { return mScratch.Path() + "/Qyntel Cache Folder"; }
    std::string InFolder(const std::string& name) const { return Folder() + "/" + name; }
    std::string IndexText() const
    {
        const Bytes bytes = ReadFileBytes(InFolder(kCacheTestIndexName));
        return std::string(bytes.begin(), bytes.end());
    }
    bool Exists(const std::string& name) const { return std::filesystem::exists(InFolder(name)); }
    // A folder holding the files of the entries and an index listing them
    // with ages counted back from now.
    void WriteCacheFolder(const std::vector<CacheTestEntry>& entries, const std::string& extraLines = "")
    {
        std::filesystem::create_directories(Folder());
        std::string index;
        const UInt32 now = QyGetDateTime();
        for (const CacheTestEntry& e : entries) {
            WriteFileBytes(InFolder(e.name), BytesOf("data"));
            index += std::string("http://host/") + e.name + ".fcs\t" + e.name + "\t" + std::to_string(e.kb) + "\t" +
                     std::to_string(now - e.age) + "\r";
        }
        WriteFileBytes(InFolder(kCacheTestIndexName), BytesOf(index + extraLines));
    }
    static std::vector<std::string> NamesOf(const QyntelCache& cache)
    {
        std::vector<std::string> names;
        for (const QyntelCacheEntry& e : cache.Entries()) names.push_back(Str(e.fileName));
        return names;
    }
    static mode_t ModeOf(const std::string& path)
    {
        struct stat st {};
        ::lstat(path.c_str(), &st);
        return st.st_mode & 07777;
    }

    ScratchFolder mScratch;
    QyntelCache* mSaved = nullptr;
    MPSemaphoreID mSavedSemaphore = nullptr;
};

// Added files reach the index in list order, one line each: URL without
// its login, TAB, name, TAB, KB, TAB, seconds since 1904, CR. The folder and
// every file in it are the user's alone, and the index is replaced whole.
TEST_F(QyntelCacheTest, TheIndexHoldsOneLinePerEntryAndEverythingIsPrivate)
{
    std::filesystem::create_directories(Folder());
    ::chmod(Folder().c_str(), 0755);
    QyntelCache cache(mScratch.FolderSpec());
    const UInt32 before = QyGetDateTime();
    FSSpec first{}, second{};
    ASSERT_EQ(cache.AccessFile(SString("ftp://user:secret@host/a.fcs"), first), fnfErr);
    ASSERT_EQ(cache.AccessFile(SString("http://host/b.fcs"), second), fnfErr);
    EXPECT_EQ(FSSpecPath(first), InFolder("cache1"));
    EXPECT_EQ(FSSpecPath(second), InFolder("cache2"));
    for (const char* name : {"cache1", "cache2"}) {
        WriteFileBytes(InFolder(name), BytesOf("x"));
        ::chmod(InFolder(name).c_str(), 0644);
    }
    ASSERT_EQ(cache.AddFile(SString("ftp://user:secret@host/a.fcs"), SString("cache1"), 5), noErr);
    ASSERT_EQ(cache.AddFile(SString("http://host/b.fcs"), SString("cache2"), 3000000000LL), noErr);
    const UInt32 after = QyGetDateTime();

    ASSERT_EQ(cache.Entries().size(), 2u);
    const UInt32 t1 = cache.Entries()[0].accessTime, t2 = cache.Entries()[1].accessTime;
    EXPECT_GE(t1, before);
    EXPECT_LE(t2, after);
    EXPECT_EQ(IndexText(), "ftp://host/a.fcs\tcache1\t5\t" + std::to_string(t1) +
                               "\rhttp://host/b.fcs\tcache2\t3000000000\t" + std::to_string(t2) + "\r");
    EXPECT_EQ(IndexText().find("secret"), std::string::npos);
    EXPECT_TRUE(cache.Resident(SString("ftp://other:pw@host/a.fcs")));

    EXPECT_EQ(ModeOf(Folder()), 0700u);
    EXPECT_EQ(ModeOf(InFolder(kCacheTestIndexName)), 0600u);
    EXPECT_EQ(ModeOf(InFolder("cache1")), 0600u);
    EXPECT_EQ(ModeOf(InFolder("cache2")), 0600u);
    // No temporary index stays behind.
    EXPECT_EQ(mScratch.Names().size(), 1u);
    EXPECT_EQ(std::distance(std::filesystem::directory_iterator(Folder()), std::filesystem::directory_iterator()), 3);

    EXPECT_EQ(FSSpecPath(cache.GetCacheSpec()), Folder());
    EXPECT_NE(cache.GetCacheFolderID(), 0);
}

// A URL that would split its line (TAB, CR, LF) stays in memory only; the
// other lines are written as usual.
TEST_F(QyntelCacheTest, AURLThatWouldBreakItsLineStaysOutOfTheIndex)
{
    QyntelCache cache(mScratch.FolderSpec());
    ASSERT_EQ(cache.InitializeCache(), noErr);
    for (const char* name : {"cache1", "cache2"}) WriteFileBytes(InFolder(name), BytesOf("x"));
    ASSERT_EQ(cache.AddFile(SString("http://host/a\r\tcache2\t1\t1.fcs"), SString("cache1"), 1), noErr);
    ASSERT_EQ(cache.AddFile(SString("http://host/b.fcs"), SString("cache2"), 2), noErr);
    EXPECT_TRUE(cache.Resident(SString("http://host/a\r\tcache2\t1\t1.fcs")));
    const std::string text = IndexText();
    EXPECT_EQ(text.find("cache1"), std::string::npos) << text;
    EXPECT_EQ(text.rfind("http://host/b.fcs\tcache2\t2\t", 0), 0u) << text;
}

// The list comes back in the next run. Lines that do not name a cache file
// are ignored, entries whose file is gone are dropped, and new names go on
// above the highest number the index held, even a dropped one. At the end
// of the run only unlisted cache files are deleted.
TEST_F(QyntelCacheTest, ARestartKeepsTheListAndItsNumbersAndIgnoresForeignLines)
{
    WriteCacheFolder({{"cache3", 40, 10}, {"cache12", 7, 5}},
                     "no tabs at all\r"
                     "http://host/evil\t../outside\t1\t1\r"
                     "http://host/zero\tcache05\t1\t1\r"
                     "http://host/big\tcache1234567890123456789\t1\t1\r"
                     "http://host/word\tcachex\t1\t1\r"
                     "\t\t\t\r"
                     "http://host/short\tcache4\r");
    WriteFileBytes(InFolder("cache4"), BytesOf("x"));
    ::chmod(InFolder(kCacheTestIndexName).c_str(), 0644);
    std::filesystem::remove(InFolder("cache12"));
    // Files the index does not list: a cache file, others, one outside.
    for (const char* name : {"cache99", "cache05", "notes.txt", "cachex"}) WriteFileBytes(InFolder(name), BytesOf("x"));
    WriteFileBytes(mScratch.File("outside"), BytesOf("x"));
    std::filesystem::create_directories(InFolder("cache50"));

    {
        QyntelCache cache(mScratch.FolderSpec());
        ASSERT_EQ(cache.InitializeCache(), noErr);
        EXPECT_EQ(NamesOf(cache), (std::vector<std::string>{"cache3", "cache4"}));
        EXPECT_EQ(ModeOf(InFolder(kCacheTestIndexName)), 0600u);
        EXPECT_EQ(cache.Entries()[0].kb, 40);
        EXPECT_EQ(cache.Entries()[1].kb, 0);
        EXPECT_EQ(cache.Entries()[1].accessTime, 0u);
        // The dropped entry was written away.
        EXPECT_EQ(IndexText().find("cache12"), std::string::npos);
        FSSpec next{};
        EXPECT_EQ(cache.AccessFile(SString("http://host/new.fcs"), next), fnfErr);
        EXPECT_EQ(FSSpecPath(next), InFolder("cache13"));
        EXPECT_TRUE(Exists("cache99"));
    }
    EXPECT_FALSE(Exists("cache99"));
    for (const char* name : {"cache3", "cache4", "cache05", "notes.txt", "cachex", "cache50"})
        EXPECT_TRUE(Exists(name)) << name;
    EXPECT_TRUE(std::filesystem::exists(mScratch.File("outside")));
}

// Finding a URL's file: present, deleted by hand, or missing with a file
// of the next new name left behind by an earlier run.
TEST_F(QyntelCacheTest, AccessFileGivesTheCopyOrANewNameClearedOfLeftovers)
{
    WriteCacheFolder({{"cache2", 1, 0}, {"cache6", 1, 0}});
    QyntelCache cache(mScratch.FolderSpec());
    FSSpec file{};
    EXPECT_EQ(cache.AccessFile(SString("http://host/cache2.fcs"), file), noErr);
    EXPECT_EQ(FSSpecPath(file), InFolder("cache2"));

    std::filesystem::remove(InFolder("cache2"));
    WriteFileBytes(InFolder("cache7"), BytesOf("left over"));
    EXPECT_EQ(cache.AccessFile(SString("http://host/cache2.fcs"), file), fnfErr);
    EXPECT_EQ(FSSpecPath(file), InFolder("cache7"));
    EXPECT_FALSE(Exists("cache7"));
    EXPECT_EQ(NamesOf(cache), (std::vector<std::string>{"cache6"}));
    EXPECT_FALSE(cache.Resident(SString("http://host/cache2.fcs")));

    // A fresh name for a scratch copy works the same way.
    WriteFileBytes(InFolder("cache8"), BytesOf("left over"));
    EXPECT_EQ(cache.CreateNewCacheEntry(file), fnfErr);
    EXPECT_EQ(FSSpecPath(file), InFolder("cache8"));
    EXPECT_FALSE(Exists("cache8"));

    // Only cache names are listed or deleted.
    EXPECT_EQ(cache.AddFile(SString("http://host/x"), SString("../outside"), 1), paramErr);
    WriteFileBytes(mScratch.File("outside"), BytesOf("x"));
    cache.RemoveFileFromCache(SString("../outside"));
    EXPECT_TRUE(std::filesystem::exists(mScratch.File("outside")));
    cache.RemoveFileFromCache(SString("cache6"));
    EXPECT_FALSE(Exists("cache6"));
    EXPECT_TRUE(cache.Entries().empty());
}

// Eviction: need = max(n + total - limit, n - free space beyond 50 KB);
// the lowest priority (0.1 s per KB minus age) goes first.
TEST_F(QyntelCacheTest, ReserveEvictsTheLowestPriorityUntilTheLimitAndTheDiskAllow)
{
    struct Row {
        const char* what;
        std::vector<CacheTestEntry> entries;
        SInt32 limitMB;
        SInt64 freeKB;
        SInt64 n;
        OSErr result;
        std::vector<std::string> kept;
        bool noticed;
    } rows[] = {
        {"a large old file outranks a small new one",
         {{"cache1", 10240, 1000}, {"cache2", 10, 0}}, 10, 1 << 30, 0, noErr, {"cache1"}, false},
        {"of two of the same age the larger stays",
         {{"cache1", 100, 50}, {"cache2", 200, 50}, {"cache3", 4900, 0}}, 5, 1 << 30, 0, noErr,
         {"cache3", "cache2"}, false},
        {"within the limit nothing goes", {{"cache1", 100, 5}, {"cache2", 100, 0}}, 1, 1 << 30, 800, noErr,
         {"cache1", "cache2"}, false},
        {"room on the disk is made even within the limit",
         {{"cache1", 300, 100}, {"cache2", 300, 10}, {"cache3", 300, 0}}, 2000, 250, 600, noErr,
         {"cache3"}, false},
        {"no room even when empty: nothing goes", {{"cache1", 300, 100}}, 2000, 250, 600, dskFulErr,
         {"cache1"}, true},
        {"a negative request empties the cache", {{"cache1", 1, 0}, {"cache2", 1, 0}}, 2000, 1 << 30, -1, noErr, {},
         false},
        {"an empty cache emptied", {}, 2000, 1 << 30, -1, noErr, {}, false},
    };
    for (const Row& r : rows) {
        SCOPED_TRACE(r.what);
        std::filesystem::remove_all(Folder());
        TheNotificationDouble().Reset();
        WriteCacheFolder(r.entries);
        ScopedAppPreferences prefs;
        prefs.Set(QY_MaximumCacheSizeMB)->QY_MaximumCacheSizeMB = r.limitMB;
        QyntelCache cache(mScratch.FolderSpec());
        cache.SetFreeSpaceSource([&r] { return r.freeKB; });
        EXPECT_EQ(cache.Reserve(r.n), r.result);
        EXPECT_EQ(NamesOf(cache), r.kept);
        for (const CacheTestEntry& e : r.entries)
            EXPECT_EQ(Exists(e.name), std::find(r.kept.begin(), r.kept.end(), e.name) != r.kept.end()) << e.name;
        EXPECT_EQ(Exists(kCacheTestIndexName), !r.kept.empty());
        ASSERT_EQ(TheNotificationDouble().notices.size(), r.noticed ? 1u : 0u);
        if (r.noticed) {
            const std::string& text = TheNotificationDouble().notices[0].message;
            EXPECT_NE(text.find("at least " + std::to_string(r.n) + "K bytes available"), std::string::npos) << text;
        }
    }
}

TEST(QYCacheComparatorTest, PriorityIsATenthOfTheSizeLessTheAgeAndSortsHighestFirst)
{
    const auto order = std::make_unique<QYCacheComparator>(100000);
    EXPECT_EQ(order->CachePriority(99000, 10240), 24);
    EXPECT_EQ(order->CachePriority(100000, 10), 1);
    EXPECT_EQ(order->CachePriority(100000, 15), 1);      // truncated
    EXPECT_EQ(order->CachePriority(99999, 5), 0);        // -0.5 toward zero
    EXPECT_EQ(order->CachePriority(90000, 0), -10000);
    // 40 TB of an hour ago outranks what 32 bits of kilobytes could say.
    EXPECT_EQ(order->CachePriority(96400, 40LL << 30), (40LL << 30) / 10 - 3600);
    QyntelCacheEntry big, small;
    big.kb = 10240;
    big.accessTime = 99000;
    small.kb = 10;
    small.accessTime = 100000;
    EXPECT_LT(order->Compare(&big, &small, sizeof big, sizeof small), 0);
    EXPECT_GT(order->Compare(&small, &big, sizeof small, sizeof big), 0);
    EXPECT_EQ(order->Compare(&big, &big, sizeof big, sizeof big), 0);
}

// A file being read is out of the list, so emptying the cache meanwhile
// cannot delete it; afterwards it is the last entry, with a fresh time.
TEST_F(QyntelCacheTest, AFileReadUnderTheGuardSurvivesEvictionAndComesBackLast)
{
    WriteCacheFolder({{"cache1", 10, 500}, {"cache2", 10, 400}, {"cache3", 10, 300}});
    QyntelCache cache(mScratch.FolderSpec());
    qyCacheMgr = &cache;
    ASSERT_EQ(cache.InitializeCache(), noErr);
    const UInt32 before = QyGetDateTime();
    {
        StIgnoreCacheMgrFile reading(SString("http://user:pw@host/cache1.fcs"));
        EXPECT_FALSE(cache.Resident(SString("http://host/cache1.fcs")));
        {
            // Nested over the same URL: nothing to hold, nothing to give back.
            StIgnoreCacheMgrFile again(SString("http://host/cache1.fcs"));
        }
        EXPECT_EQ(NamesOf(cache), (std::vector<std::string>{"cache2", "cache3"}));
        EXPECT_EQ(cache.Reserve(-1), noErr);
        EXPECT_TRUE(Exists("cache1"));
        EXPECT_FALSE(Exists("cache2"));
    }
    ASSERT_EQ(NamesOf(cache), (std::vector<std::string>{"cache1"}));
    EXPECT_GE(cache.Entries()[0].accessTime, before);
    EXPECT_EQ(cache.Entries()[0].kb, 10);
    EXPECT_EQ(IndexText().rfind("http://host/cache1.fcs\tcache1\t10\t", 0), 0u);

    // A URL the cache does not hold gives nothing back.
    { StIgnoreCacheMgrFile other(SString("http://host/none.fcs")); }
    EXPECT_EQ(NamesOf(cache), (std::vector<std::string>{"cache1"}));
}

// A folder that is a symbolic link, or something else than a folder, is
// refused: notification 152 once in the run, the cache answers as unusable
// and nothing is written through the link.
TEST_F(QyntelCacheTest, AFolderThatIsALinkOrAFileIsRefusedWithOneNotice)
{
    const std::string target = mScratch.File("elsewhere");
    std::filesystem::create_directories(target);
    for (bool link : {true, false}) {
        SCOPED_TRACE(link);
        std::filesystem::remove_all(Folder());
        if (link)
            std::filesystem::create_directory_symlink(target, Folder());
        else
            WriteFileBytes(Folder(), BytesOf("not a folder"));
        QyntelCache cache(mScratch.FolderSpec());
        FSSpec file{};
        EXPECT_NE(cache.AccessFile(SString("http://host/a.fcs"), file), noErr);
        EXPECT_NE(cache.AccessFile(SString("http://host/a.fcs"), file), fnfErr);
        EXPECT_NE(cache.CreateNewCacheEntry(file), fnfErr);
        EXPECT_NE(cache.Reserve(10), noErr);
        EXPECT_FALSE(cache.Resident(SString("http://host/a.fcs")));
        EXPECT_EQ(cache.GetCacheFolderID(), 0);
        EXPECT_EQ(cache.GetCacheSpec().name[0], 0);
    }
    EXPECT_TRUE(std::filesystem::is_empty(target));
    ASSERT_EQ(TheNotificationDouble().notices.size(), 1u);
    EXPECT_NE(TheNotificationDouble().notices[0].message.find("could not initialize its cache folder"),
              std::string::npos);
}

}  // namespace
