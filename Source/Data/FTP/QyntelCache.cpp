/*
 * Keeps downloaded files in a private folder under numbered names, with a text index of URL, file
 * name, size in KB and time for each. The folder is opened and the index loaded on first use;
 * after that the list in memory leads and the index is rewritten whole from it. AccessFile gives
 * either the cached file or a new name to download into, and AddFile then lists the finished file.
 * Reserve evicts entries by age and size to make room. These calls hold gSemaphoreQyntelCache
 * while they work on the list, once the cache is initialized.
 */
#include "Source/Data/FTP/QyntelCache.h"

#include "Platform/Network/NetStreams.h"
#include "Platform/Toolbox/DateTimeUtils.h"
#include "Platform/Toolbox/FileErrors.h"
#include "Platform/Toolbox/TextUtils.h"
#include "SClass/FunctionLibraries/SDialogs.h"
#include "Source/Data/MultiProcessing/MPTaskController.h"
#include "Source/Data/Preferences/PreferenceLookup.h"

#include <algorithm>
#include <cerrno>
#include <climits>
#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <sys/statvfs.h>
#include <unistd.h>
#include <unordered_set>

QyntelCache* qyCacheMgr = nullptr;
const char kBullet = static_cast<char>(0xA5);
// The literal is split because C, a and c are hex digits too: written in one piece, the escape
// would run on into the name.
const char kCacheIndexFileName[] = "\xA5" "CacheInfo.Txt";
// InitializeCache tries again on each call after a failure; this flag keeps the folder notice to
// one showing.
bool gCacheErrorNotified = false;
SStringSt baseCacheFileName("cache");

namespace {

constexpr SInt16 kCacheFolderNotice = 152;
constexpr SInt16 kNoRoomNotice = 34;
constexpr char kCacheFolderName[] = "Qyntel Cache Folder";
// The free space the cache never uses, in KB.
constexpr SInt64 kFreeSpaceKept = 50;
// Longest number of a cache file name: the next number always fits.
constexpr size_t kMaxCacheNumberDigits = 18;

// The key of a URL: never with a user name or password.
SString CacheKey(const SString& url)
{
    // Lookups and new entries both go through this key, so the same address with another login
    // finds the same file.
    const std::string key = NetURLWithoutLogin(StdOfSString(url));
    return SString(key.data(), static_cast<SInt32>(key.size()));
}

std::string NameOf(const SString& s) { return std::string(s.Data(), static_cast<size_t>(s.Length())); }

// The index file's name on disk (the Mac Roman bullet in UTF-8).
std::string IndexFileName()
{
    return MacRomanToUTF8(kCacheIndexFileName);
}

std::string IndexTempName() { return IndexFileName() + ".new"; }

// Decimal numbers as the index holds them; no digits reads as 0, too many
// saturate.
SInt64 ParseSigned(std::string_view text)
{
    size_t i = 0;
    bool negative = false;
    if (i < text.size() && (text[i] == '-' || text[i] == '+')) negative = text[i++] == '-';
    SInt64 value = 0;
    for (; i < text.size() && text[i] >= '0' && text[i] <= '9'; ++i) {
        const int digit = text[i] - '0';
        // Tested before the multiplication, so value * 10 + digit cannot overflow. The saturated
        // INT64_MAX can also be negated without overflow.
        if (value > (INT64_MAX - digit) / 10) {
            value = INT64_MAX;
            break;
        }
        value = value * 10 + digit;
    }
    return negative ? -value : value;
}

// No sign is accepted, so "-5" reads as 0. The sum is held in 64 bits and checked after each
// digit: 4294967296 comes back as 4294967295.
UInt32 ParseUnsigned32(std::string_view text)
{
    UInt64 value = 0;
    for (size_t i = 0; i < text.size() && text[i] >= '0' && text[i] <= '9'; ++i) {
        value = value * 10 + static_cast<UInt64>(text[i] - '0');
        if (value > 0xFFFFFFFFull) return 0xFFFFFFFFu;
    }
    return static_cast<UInt32>(value);
}

// A URL that would split its index line stays in memory only.
bool FitsOnIndexLine(const SString& url)
{
    const std::string_view text(url.Data(), static_cast<size_t>(url.Length()));
    return text.find_first_of("\t\r\n") == std::string_view::npos;
}

// A write may take just part of the bytes, so the loop goes on from where it stopped. An
// interrupted call is repeated; a result of 0 counts as failure, which keeps the loop from
// spinning.
bool WriteAll(int fd, const std::string& bytes)
{
    size_t done = 0;
    while (done < bytes.size()) {
        const ssize_t n = ::write(fd, bytes.data() + done, bytes.size() - done);
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) return false;
        done += static_cast<size_t>(n);
    }
    return true;
}

SInt64 MaximumCacheKB()
{
    // Widened before the multiplication, so a large preference cannot overflow: 500 MB gives
    // 512000 KB.
    return static_cast<SInt64>(PreferenceOrFactory(nullptr, QY_MaximumCacheSizeMB).QY_MaximumCacheSizeMB) * 1024;
}

}  // namespace

// Decides which names the cache may list or delete. "cache7" passes and gives 7; "cache",
// "cache07" and "cache7a" do not. The number is written only on success.
bool IsCacheFileName(std::string_view name, UInt64* number)
{
    const std::string_view stem(baseCacheFileName.Data(), static_cast<size_t>(baseCacheFileName.Length()));
    // A name no longer than the stem is refused here, so digits[0] below exists.
    if (name.size() <= stem.size() || name.substr(0, stem.size()) != stem) return false;
    const std::string_view digits = name.substr(stem.size());
    if (digits.size() > kMaxCacheNumberDigits || digits[0] == '0') return false;
    UInt64 value = 0;
    for (char c : digits) {
        if (c < '0' || c > '9') return false;
        value = value * 10 + static_cast<UInt64>(c - '0');
    }
    if (number != nullptr) *number = value;
    return true;
}

// ---- the cache ----------------------------------------------------------------------------------

QyntelCache::QyntelCache() : fInUserCaches(true) {}

QyntelCache::QyntelCache(const FSSpec& cachesFolder) : fInUserCaches(false), fCachesFolder(FSSpecPath(cachesFolder)) {}

QyntelCache::~QyntelCache()
{
    // Cache files nobody lists (left by a run that ended early) go now.
    if (fInitialized) ReconstructCacheList(true);
    // Closed last, since the clean-up above works through this descriptor.
    if (fFolderFD >= 0) ::close(fFolderFD);
}

// Returns at once when already initialized, so the other methods call it first without cost.
OSErr QyntelCache::InitializeCache()
{
    if (fInitialized) return noErr;
    OSErr err = GetCacheDirectory();
    if (err == noErr) err = ReadCacheList();
    // A half-opened cache is undone completely, so the next call starts again from the folder.
    if (err != noErr) {
        if (fFolderFD >= 0) ::close(fFolderFD);
        fFolderFD = -1;
        fEntries.clear();
        if (!gCacheErrorNotified) {
            gCacheErrorNotified = true;
            Notify(kCacheFolderNotice, nullptr);
        }
        return err;
    }
    fInitialized = true;
    // Entries whose file is gone are dropped now; unlisted files stay until the destructor.
    ReconstructCacheList(false);
    return noErr;
}

OSErr QyntelCache::GetCacheDirectory()
{
    std::string caches = fCachesFolder;
    // QY_CacheInUserFolder off makes no machine-wide folder: the cache is the
    // user's either way.
    if (fInUserCaches) {
        FSSpec spec;
        if (OSErr err = FindFolderSpec(kCachedDataFolderType, kCreateFolder, &spec)) return err;
        caches = FSSpecPath(spec);
    }
    if (caches.empty()) return fnfErr;
    const std::string path = caches + "/" + kCacheFolderName;
    // A folder that already exists is fine here; the open and the checks after it decide whether
    // it can be used.
    if (::mkdir(path.c_str(), 0700) != 0 && errno != EEXIST) return ErrnoToOSErr(errno);
    // Never through a symbolic link, never someone else's folder.
    const int fd = ::open(path.c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
    // With O_NOFOLLOW and O_DIRECTORY, a link or a plain file at this path fails with one of these
    // two codes and is reported as access denied.
    if (fd < 0) return errno == ELOOP || errno == ENOTDIR ? OSErr(afpAccessDenied) : ErrnoToOSErr(errno);
    struct stat st;
    // The checks run on the open descriptor, so they concern the very folder used later. Rights
    // for group or others are taken away: mode 0755 has 055 left under the mask and becomes 0700.
    if (::fstat(fd, &st) != 0 || st.st_uid != ::geteuid() ||
        ((st.st_mode & 077) != 0 && ::fchmod(fd, 0700) != 0)) {
        ::close(fd);
        return afpAccessDenied;
    }
    OSErr err = FSPathMakeFSSpec(path, &fFolderSpec);
    Boolean isFolder = false;
    if (err == noErr) err = FSpGetDirectoryID(&fFolderSpec, &fFolderID, &isFolder);
    if (err == noErr) {
        const OSErr made = FSPathMakeFSSpec(path + "/" + IndexFileName(), &fIndexSpec);
        // fnfErr is no failure: on a first run the index does not exist until ReadCacheList
        // creates it.
        if (made != noErr && made != fnfErr) err = made;
    }
    if (err != noErr) {
        ::close(fd);
        return err;
    }
    // Stored after the last check, so a failed attempt does not hand a closed descriptor to the
    // other methods.
    fFolderPath = path;
    fFolderFD = fd;
    return noErr;
}

OSErr QyntelCache::ReadCacheList()
{
    // O_CREAT makes a first run read an empty index, which gives an empty list and no error.
    const int fd = ::openat(fFolderFD, IndexFileName().c_str(), O_RDONLY | O_CREAT | O_NOFOLLOW | O_CLOEXEC, 0600);
    if (fd < 0) return ErrnoToOSErr(errno);
    struct stat st;
    if (::fstat(fd, &st) != 0 || !S_ISREG(st.st_mode)) {
        ::close(fd);
        return afpAccessDenied;
    }
    // The mask keeps the owner's bits alone, so 0644 becomes 0600.
    if ((st.st_mode & 077) != 0 && st.st_uid == ::geteuid()) ::fchmod(fd, st.st_mode & 0700);
    std::string text;
    char buffer[65536];
    for (;;) {
        const ssize_t n = ::read(fd, buffer, sizeof buffer);
        if (n < 0 && errno == EINTR) continue;
        if (n < 0) {
            const OSErr err = ErrnoToOSErr(errno);
            ::close(fd);
            return err;
        }
        if (n == 0) break;
        text.append(buffer, static_cast<size_t>(n));
    }
    ::close(fd);

    fEntries.clear();
    size_t start = 0;
    // Lines end in a carriage return; a last line without one is read as well.
    while (start < text.size()) {
        size_t end = text.find('\r', start);
        if (end == std::string::npos) end = text.size();
        const std::string_view line(text.data() + start, end - start);
        start = end + 1;
        // Three fields up to a TAB, the last up to the line's end.
        std::string_view rest = line, fields[4];
        // A line of "u", "cache12", "340" and "9000" parted by TABs gives number 12, 340 KB and
        // time 9000. Missing fields stay empty, and an empty size or time reads as 0.
        for (int i = 0; i < 4; ++i) {
            const size_t tab = i < 3 ? rest.find('\t') : std::string_view::npos;
            fields[i] = rest.substr(0, tab);
            rest = tab == std::string_view::npos ? std::string_view() : rest.substr(tab + 1);
        }
        // Only lines naming a cache file count: nothing else is ever
        // looked at or deleted through the index.
        UInt64 number = 0;
        if (!IsCacheFileName(fields[1], &number)) continue;
        // Raised for each valid line, even if its file turns out to be gone, so new names start
        // above the numbers in the index.
        fHighestNumber = std::max(fHighestNumber, number);
        QyntelCacheEntry entry;
        entry.url.Assign(fields[0].data(), static_cast<SInt32>(fields[0].size()));
        entry.fileName.Assign(fields[1].data(), static_cast<SInt32>(fields[1].size()));
        entry.kb = ParseSigned(fields[2]);
        entry.accessTime = ParseUnsigned32(fields[3]);
        fEntries.push_back(std::move(entry));
    }
    return noErr;
}

// Brings list and folder into line. Entries without a file are dropped; with deleteUnlisted, cache
// files without an entry are deleted too. If the folder cannot be opened for reading, the list
// stays as it is.
void QyntelCache::ReconstructCacheList(bool deleteUnlisted)
{
    if (fFolderFD < 0) return;
    // A second descriptor is opened because closedir closes the one it was given; fFolderFD has to
    // outlive this scan.
    const int dirFD = ::openat(fFolderFD, ".", O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (dirFD < 0) return;
    DIR* dir = ::fdopendir(dirFD);
    if (dir == nullptr) {
        ::close(dirFD);
        return;
    }
    std::unordered_set<std::string> listed;
    if (deleteUnlisted)
        for (const QyntelCacheEntry& entry : fEntries) listed.insert(NameOf(entry.fileName));
    std::unordered_set<std::string> present;
    while (const dirent* item = ::readdir(dir)) {
        const std::string_view name(item->d_name);
        if (!IsCacheFileName(name)) continue;
        unsigned char type = item->d_type;
        // Some file systems do not report the type in the directory entry, so it is looked up,
        // without following a link.
        if (type == DT_UNKNOWN) {
            struct stat st;
            if (::fstatat(dirFD, item->d_name, &st, AT_SYMLINK_NOFOLLOW) != 0) continue;
            type = S_ISDIR(st.st_mode) ? DT_DIR : DT_REG;
        }
        // A directory with a cache name does not count as present, so an entry pointing to it is
        // dropped below.
        if (type == DT_DIR) continue;
        if (deleteUnlisted && listed.count(std::string(name)) == 0) {
            ::unlinkat(dirFD, item->d_name, 0);
            continue;
        }
        present.emplace(name);
    }
    ::closedir(dir);

    bool dropped = false;
    // Runs from the end down, because each removal shifts the entries behind it. Indexes are
    // 1-based, hence the i - 1.
    for (SInt32 i = static_cast<SInt32>(fEntries.size()); i >= 1; --i) {
        if (present.count(NameOf(fEntries[static_cast<size_t>(i - 1)].fileName)) != 0) continue;
        RemoveFileFromList(i);
        dropped = true;
    }
    if (dropped) WriteCacheList();
}

OSErr QyntelCache::WriteCacheList()
{
    if (fFolderFD < 0) return fnfErr;
    const std::string indexName = IndexFileName();
    // An empty list is stored as no index at all, and an index that is already missing counts as
    // success.
    if (fEntries.empty()) {
        if (::unlinkat(fFolderFD, indexName.c_str(), 0) != 0 && errno != ENOENT) return ErrnoToOSErr(errno);
        return noErr;
    }
    std::string text;
    text.reserve(fEntries.size() * 64);
    for (const QyntelCacheEntry& entry : fEntries) {
        // Such an entry is good for this run only. A later run finds its file unlisted and deletes
        // it when its cache object is destroyed.
        if (!FitsOnIndexLine(entry.url)) continue;
        text.append(entry.url.Data(), static_cast<size_t>(entry.url.Length()));
        text += '\t';
        text.append(entry.fileName.Data(), static_cast<size_t>(entry.fileName.Length()));
        text += '\t';
        text += std::to_string(entry.kb);
        text += '\t';
        text += std::to_string(entry.accessTime);
        text += '\r';
    }
    // Written aside and renamed over the index: a cut write never leaves a
    // half index.
    const std::string tempName = IndexTempName();
    const int fd = ::openat(fFolderFD, tempName.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_NOFOLLOW | O_CLOEXEC, 0600);
    if (fd < 0) return ErrnoToOSErr(errno);
    const bool written = WriteAll(fd, text);
    // Saved before close, which may change errno.
    const int writeErrno = errno;
    // close stands first in the test so that it runs even after a failed write. If only close
    // failed, the error becomes EIO.
    if (::close(fd) != 0 || !written) {
        ::unlinkat(fFolderFD, tempName.c_str(), 0);
        return ErrnoToOSErr(written ? EIO : (writeErrno != 0 ? writeErrno : EIO));
    }
    if (::renameat(fFolderFD, tempName.c_str(), fFolderFD, indexName.c_str()) != 0) {
        const OSErr err = ErrnoToOSErr(errno);
        ::unlinkat(fFolderFD, tempName.c_str(), 0);
        return err;
    }
    return noErr;
}

// Returns a 1-based index, 0 for not found, so callers can test the result directly. With equal
// keys the first entry wins.
SInt32 QyntelCache::FindIndexOf(const SString& key, bool byURL) const
{
    for (size_t i = 0; i < fEntries.size(); ++i)
        if ((byURL ? fEntries[i].url : fEntries[i].fileName).IsEqual(key)) return static_cast<SInt32>(i + 1);
    return 0;
}

// Touches the list alone: the file stays on disk and the index is not rewritten. An index out of
// range is ignored.
void QyntelCache::RemoveFileFromList(SInt32 index)
{
    if (index < 1 || static_cast<size_t>(index) > fEntries.size()) return;
    fEntries.erase(fEntries.begin() + (index - 1));
}

OSErr QyntelCache::DeleteFile(const SString& fileName)
{
    const std::string name = NameOf(fileName);
    if (fFolderFD < 0) return fnfErr;
    // A name that passes is the stem and digits, with no path in it, so the unlink stays inside
    // the cache folder.
    if (!IsCacheFileName(name)) return paramErr;
    return ::unlinkat(fFolderFD, name.c_str(), 0) == 0 ? OSErr(noErr) : ErrnoToOSErr(errno);
}

void QyntelCache::SetGeneralPrivs(const FSSpec& file)
{
    const std::string path = FSSpecPath(file);
    // O_NONBLOCK keeps the open from waiting on a pipe of that name; the check below then accepts
    // regular files alone.
    const int fd = ::open(path.c_str(), O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC);
    if (fd < 0) return;
    struct stat st;
    if (::fstat(fd, &st) == 0 && S_ISREG(st.st_mode) && st.st_uid == ::geteuid() && (st.st_mode & 077) != 0)
        ::fchmod(fd, st.st_mode & 0700);
    ::close(fd);
}

// Gives out the next number and does not create the file: after 41 comes "cache42". blocking says
// whether the semaphore still has to be taken; a caller that holds it passes false.
void QyntelCache::NewCacheFileName(FSSpec& file, bool blocking)
{
    ++fHighestNumber;
    const std::string name = NameOf(baseCacheFileName) + std::to_string(fHighestNumber);
    struct stat st;
    // A file of that name left by an earlier run goes first.
    if (::fstatat(fFolderFD, name.c_str(), &st, AT_SYMLINK_NOFOLLOW) == 0) {
        const SString macName(name.c_str());
        if (blocking)
            RemoveFileFromCache(macName);
        else
            RemoveFileFromCacheNoBlock(macName);
    }
    FSPathMakeFSSpec(fFolderPath + "/" + name, &file);
}

// noErr means file names the cached copy. fnfErr is the normal miss: file then holds a new name to
// download into, to be listed afterwards with AddFile. Other errors come from initialization and
// leave file unset.
OSErr QyntelCache::AccessFile(const SString& url, FSSpec& file)
{
    // Done before the semaphore is taken, so a folder notice is not shown while the cache is held.
    if (OSErr err = InitializeCache()) return err;
    const SString key = CacheKey(url);
    StBlockTasks block(gSemaphoreQyntelCache);
    if (const SInt32 index = FindIndexOf(key, true)) {
        const std::string name = NameOf(fEntries[static_cast<size_t>(index - 1)].fileName);
        struct stat st;
        if (::fstatat(fFolderFD, name.c_str(), &st, AT_SYMLINK_NOFOLLOW) == 0 && S_ISREG(st.st_mode)) {
            FSPathMakeFSSpec(fFolderPath + "/" + name, &file);
            SetGeneralPrivs(file);
            return noErr;
        }
        // Deleted by hand: the entry goes.
        ReconstructCacheList(false);
    }
    NewCacheFileName(file, false);
    return fnfErr;
}

OSErr QyntelCache::CreateNewCacheEntry(FSSpec& file)
{
    if (OSErr err = InitializeCache()) return err;
    NewCacheFileName(file, true);
    // As in AccessFile, fnfErr is the expected result and comes with file filled in.
    return fnfErr;
}

// Takes the plain name of a file in the cache folder, not a path; any other name gives paramErr
// and lists nothing.
OSErr QyntelCache::AddFile(const SString& url, const SString& fileName, SInt64 kb)
{
    if (OSErr err = InitializeCache()) return err;
    UInt64 number = 0;
    if (!IsCacheFileName(NameOf(fileName), &number)) return paramErr;
    StBlockTasks block(gSemaphoreQyntelCache);
    // A name given from outside never comes back as a new one.
    fHighestNumber = std::max(fHighestNumber, number);
    QyntelCacheEntry entry;
    entry.url = CacheKey(url);
    entry.fileName = fileName;
    entry.kb = kb;
    // The age for eviction counts from here. An entry put back by StIgnoreCacheMgrFile passes
    // through this line too and so becomes fresh again.
    entry.accessTime = QyGetDateTime();
    fEntries.push_back(std::move(entry));
    // The entry stands in memory even when the index cannot be written; the
    // next rewrite carries it.
    WriteCacheList();
    FSSpec file;
    if (FSPathMakeFSSpec(fFolderPath + "/" + NameOf(fileName), &file) == noErr) SetGeneralPrivs(file);
    return noErr;
}

// Answers from the list alone, without looking for the file on disk.
bool QyntelCache::Resident(const SString& url)
{
    if (InitializeCache() != noErr) return false;
    const SString key = CacheKey(url);
    StBlockTasks block(gSemaphoreQyntelCache);
    return FindIndexOf(key, true) != 0;
}

void QyntelCache::RemoveFileFromCache(const SString& fileName)
{
    if (InitializeCache() != noErr) return;
    StBlockTasks block(gSemaphoreQyntelCache);
    RemoveFileFromCacheNoBlock(fileName);
}

// The caller must hold the semaphore. The entries go even when the file could not be deleted,
// whose error is returned, and the index is left for a later rewrite.
OSErr QyntelCache::RemoveFileFromCacheNoBlock(const SString& fileName)
{
    if (OSErr err = InitializeCache()) return err;
    const OSErr err = DeleteFile(fileName);
    while (const SInt32 index = FindIndexOf(fileName, false)) RemoveFileFromList(index);
    return err;
}

// An fFreeSpace function, when set, replaces the disk query. A failed query gives 0, as for a full
// disk.
SInt64 QyntelCache::FreeSpaceKB() const
{
    if (fFreeSpace) return fFreeSpace();
    struct statvfs info;
    if (fFolderFD < 0 || ::fstatvfs(fFolderFD, &info) != 0) return 0;
    const unsigned __int128 blockSize = info.f_frsize != 0 ? info.f_frsize : info.f_bsize;
    // The product is formed in 128 bits so it cannot overflow, and the cap at a quarter of
    // INT64_MAX leaves Reserve headroom to add to it.
    const unsigned __int128 kb = blockSize * info.f_bavail / 1024;
    return kb > static_cast<unsigned __int128>(INT64_MAX / 4) ? INT64_MAX / 4 : static_cast<SInt64>(kb);
}

// Makes room for kb more. A negative kb empties the cache, 0 just trims it to the maximum size,
// and a request beyond free space plus the whole cache gives dskFulErr.
OSErr QyntelCache::Reserve(SInt64 kb)
{
    if (OSErr err = InitializeCache()) return err;
    bool noRoom = false;
    {
        StBlockTasks block(gSemaphoreQyntelCache);
        // Entries of vanished files go first, or their sizes would count as space that eviction
        // could win back.
        ReconstructCacheList(false);
        SInt64 total = 0;
        for (const QyntelCacheEntry& entry : fEntries) total += entry.kb;
        const SInt64 free = FreeSpaceKB() - kFreeSpaceKept;
        SInt64 need = 0;
        if (kb < 0) {
            // One more than the total, so the loop below runs until no entry is left.
            need = total + 1;
        } else if (kb > 0 && kb > free + total) {
            // Not even an empty cache would leave room: nothing is evicted.
            noRoom = true;
        } else {
            // With a maximum of 1024, 1000 in the cache and 100 wanted, need is 76. If just 10 KB
            // are free, 76 more would not hold the file, so need rises to 90.
            need = kb + total - MaximumCacheKB();
            if (free + need < kb) need = kb - free;
        }
        if (need > 0) {
            // Sorting puts the lowest priority at the back, where the loop takes entries off. The
            // index is written once, after the last eviction.
            SortByPriority();
            while (need > 0 && !fEntries.empty()) {
                need -= fEntries.back().kb;
                DeleteFile(fEntries.back().fileName);
                fEntries.pop_back();
            }
            WriteCacheList();
        }
    }
    if (!noRoom) return noErr;
    // Shown once the cache is free again: the dialog may let others in.
    Notify(kNoRoomNotice, std::to_string(kb).c_str());
    return dskFulErr;
}

void QyntelCache::SortByPriority()
{
    // Each priority once, and each entry moved once: the strings are copied
    // whole.
    const QYCacheComparator order;
    std::vector<std::pair<SInt64, size_t>> ranked;
    ranked.reserve(fEntries.size());
    for (size_t i = 0; i < fEntries.size(); ++i)
        ranked.emplace_back(order.CachePriority(fEntries[i].accessTime, fEntries[i].kb), i);
    // Highest priority first; entries of equal priority keep their order.
    std::stable_sort(ranked.begin(), ranked.end(), [](const auto& a, const auto& b) { return a.first > b.first; });
    std::vector<QyntelCacheEntry> sorted;
    sorted.reserve(fEntries.size());
    for (const auto& r : ranked) sorted.push_back(std::move(fEntries[r.second]));
    fEntries.swap(sorted);
}

// On failure the caller gets a cleared spec and no error code.
FSSpec QyntelCache::GetCacheSpec()
{
    if (InitializeCache() != noErr) {
        FSSpec none;
        FSClearSpec(&none);
        return none;
    }
    return fFolderSpec;
}

SInt32 QyntelCache::GetCacheFolderID() { return InitializeCache() == noErr ? fFolderID : 0; }

// ---- eviction order -----------------------------------------------------------------------------

QYCacheComparator::QYCacheComparator() : fNow(QyGetDateTime()) {}

QYCacheComparator::QYCacheComparator(UInt32 now) : fNow(now) {}

QYCacheComparator::~QYCacheComparator() = default;

// Size raises the priority and age lowers it, ten KB weighing as much as one unit of time. At age
// 100, a file of 500 KB gets 50 - 100 = -50 and one of 10 KB gets 1 - 100 = -99, so the small one
// is evicted first.
SInt64 QYCacheComparator::CachePriority(UInt32 accessTime, SInt64 kb) const
{
    // Both times are widened to signed values first, so an access time later than fNow gives a
    // negative age and does not wrap round.
    const double age = static_cast<double>(static_cast<SInt64>(fNow) - static_cast<SInt64>(accessTime));
    return static_cast<SInt64>(0.1 * static_cast<double>(kb) - age);
}

// Sorts the higher priority to the front, hence 1 when b ranks above a. Both pointers must be to
// QyntelCacheEntry; the two sizes are not used.
SInt32 QYCacheComparator::Compare(const void* a, const void* b, UInt32, UInt32) const
{
    const auto* one = static_cast<const QyntelCacheEntry*>(a);
    const auto* two = static_cast<const QyntelCacheEntry*>(b);
    const SInt64 pa = CachePriority(one->accessTime, one->kb);
    const SInt64 pb = CachePriority(two->accessTime, two->kb);
    return pb > pa ? 1 : (pb < pa ? -1 : 0);
}

// ---- a file in use ------------------------------------------------------------------------------

StIgnoreCacheMgrFile::StIgnoreCacheMgrFile(const SString& url) : fURL(CacheKey(url))
{
    QyntelCache* cache = qyCacheMgr;
    // Without an initialized cache the object does nothing, and its destructor then has no cache
    // to return to.
    if (cache == nullptr || !cache->fInitialized) return;
    const SInt32 index = cache->FindIndexOf(fURL, true);
    if (index == 0) return;
    const QyntelCacheEntry& entry = cache->fEntries[static_cast<size_t>(index - 1)];
    fFileName = entry.fileName;
    fKB = entry.kb;
    fCache = cache;
    // Off the list, the entry cannot be picked by Reserve while this object lives. The file itself
    // stays on disk, and name and size are kept here for the destructor to list it again.
    cache->RemoveFileFromList(index);
}

StIgnoreCacheMgrFile::~StIgnoreCacheMgrFile()
{
    // Only into the cache it came from: a test may have put another in place.
    if (fKB >= 0 && fCache != nullptr && fCache == qyCacheMgr) fCache->AddFile(fURL, fFileName, fKB);
}
