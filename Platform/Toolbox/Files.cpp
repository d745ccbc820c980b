/*
 * Carries the classic file manager calls on POSIX files. Most calls that take a spec first turn it
 * into an absolute path with SpecPath, then make system calls on that path and translate errno
 * with ErrnoToOSErr. Results go back through FillSpec, which stores the full path beside the
 * old-style directory number and name. Two mutex-guarded tables hold the process-wide state: node
 * numbers that stand for paths, and open forks indexed by refNum. FSpOpenDF must hand out a refNum
 * before the read, write, position and flush calls can use it, and FSClose frees it again.
 */
#include "Platform/Toolbox/Files.h"
#include "Platform/Toolbox/FileErrors.h"

#include "Platform/Toolbox/DateTimeUtils.h"
#include "Platform/Toolbox/TextUtils.h"

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <climits>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <dirent.h>
#include <fcntl.h>
#include <mutex>
#include <pwd.h>
#include <string_view>
#include <sys/stat.h>
#include <unistd.h>
#include <unordered_map>

// Thread-local, so the resource calls below set and report a result for the calling thread alone.
extern thread_local OSErr QyLastResError;   // Resources.cpp

namespace {

// ---- per-process node numbers (directory numbers and FSRef numbers) ----

std::mutex sNodeMutex;
// Maps a path to its number, while sNodePaths maps back. Both change together under sNodeMutex,
// and entries are never removed, so a number keeps its meaning until the process ends.
std::unordered_map<std::string, SInt32> sNodeIds;
std::vector<std::string> sNodePaths;   // index = node number

// Gives a path its node number, making one on first sight. Slots 0 to 2 are reserved, so the first
// ordinary path gets 3, the next new one 4, and asking again for the first returns 3. The path is
// compared as text, so callers should pass the normalized form; "/a" and "/a/" would get two
// numbers.
SInt32 InternPath(const std::string& path)
{
    if (path.empty())
        return 0;
    if (path == "/")
        return fsRtDirID;
    std::lock_guard<std::mutex> lock(sNodeMutex);
    // Seeded on first use rather than at start-up. Without the three reserved entries the first
    // path would get number 0, which means none.
    if (sNodePaths.empty())
        sNodePaths = {"", "", "/"};   // 0 none, 1 parent of the root, 2 the root
    auto it = sNodeIds.find(path);
    if (it != sNodeIds.end())
        return it->second;
    const SInt32 id = static_cast<SInt32>(sNodePaths.size());
    sNodePaths.push_back(path);
    sNodeIds.emplace(path, id);
    return id;
}

// The path of a node number, or empty.
std::string NodePath(SInt32 id)
{
    if (id == fsRtDirID)
        return "/";
    std::lock_guard<std::mutex> lock(sNodeMutex);
    // Negative numbers, the reserved ones and numbers not yet handed out all end here. The range
    // check needs the lock, since InternPath may be growing the vector.
    if (id <= fsRtDirID || static_cast<size_t>(id) >= sNodePaths.size())
        return std::string();
    return sNodePaths[static_cast<size_t>(id)];
}

// Whether id (not 0) is the node number handed out for this folder path.
// Numbers and paths are handed out in pairs, once: the table of paths says.
bool NodeIs(SInt32 id, std::string_view folder)
{
    if (folder == "/")
        return id == fsRtDirID;
    // Compares in place under the lock, which saves the string copy that NodePath would make.
    // SpecPath asks this for nearly every spec it resolves.
    std::lock_guard<std::mutex> lock(sNodeMutex);
    return id > fsRtDirID && static_cast<size_t>(id) < sNodePaths.size() &&
           sNodePaths[static_cast<size_t>(id)] == folder;
}

// ---- paths ----

std::string WorkingFolder()
{
    char buf[PATH_MAX];
    return getcwd(buf, sizeof buf) ? std::string(buf) : std::string("/");
}

// Absolute, without "." or ".." parts, doubled or trailing slashes.
std::string NormalizePath(const std::string& in)
{
    // A relative path starts from the working folder. If that is "/", the join gives "//name", and
    // the empty part between the slashes is dropped below.
    std::string full = !in.empty() && in[0] == '/' ? in : WorkingFolder() + "/" + in;
    std::vector<std::string> parts;
    size_t i = 0;
    // Splits at slashes and treats the parts as a stack. "/a/./b/../c/" pushes a, skips ".",
    // pushes b, pops it for "..", pushes c and skips the empty tail, giving "/a/c". This is done
    // on the text alone: links are not followed, so ".." after a link removes the link's name and
    // not a part of its target.
    while (i <= full.size()) {
        size_t j = full.find('/', i);
        if (j == std::string::npos)
            j = full.size();
        std::string part = full.substr(i, j - i);
        if (part == "..") {
            // At the root ".." has nothing to remove, so "/../a" becomes "/a".
            if (!parts.empty())
                parts.pop_back();
        } else if (!part.empty() && part != ".") {
            parts.push_back(std::move(part));
        }
        i = j + 1;
    }
    std::string out;
    for (const auto& p : parts)
        out += "/" + p;
    return out.empty() ? "/" : out;
}

// The folder part of a normalized path: "/a/b" gives "/a" and "/a" gives "/". The root has no
// parent and gives an empty string, which callers use to detect it.
std::string ParentOf(const std::string& path)
{
    const size_t slash = path.rfind('/');
    if (slash == std::string::npos || path == "/")
        return std::string();
    return slash == 0 ? "/" : path.substr(0, slash);
}

// The last component; the root is its own leaf, so the result is not empty for a normalized path.
std::string LeafOf(const std::string& path)
{
    if (path == "/")
        return "/";
    const size_t slash = path.rfind('/');
    return slash == std::string::npos ? path : path.substr(slash + 1);
}

// Treats the root apart, because "/" + "/" + leaf would start with a doubled slash and no longer
// match the normalized form used as a key by InternPath.
std::string JoinPath(const std::string& folder, const std::string& leaf)
{
    return folder == "/" ? "/" + leaf : folder + "/" + leaf;
}

// One path component: not empty, no '/', no NUL, not "." or "..".
bool IsLeafName(const std::string& name)
{
    // A NUL would cut the name short once it reaches a system call as a C string, and a slash or
    // ".." would let a name lead out of its folder.
    return !name.empty() && name != "." && name != ".." && name.find('/') == std::string::npos &&
           name.find('\0') == std::string::npos;
}

// The Mac Roman name of a leaf, cut to 63 characters.
void LeafToName(const std::string& leaf, Str63 name)
{
    const std::string mac = UTF8ToMacRoman(leaf);
    const size_t n = std::min<size_t>(mac.size(), 63);
    name[0] = static_cast<unsigned char>(n);
    std::memcpy(name + 1, mac.data(), n);
    // Clears the unused tail, so the whole 64 bytes are defined and specs of the same path hold
    // the same name bytes.
    std::memset(name + 1 + n, 0, 63 - n);
}

// Converts the leaf the same way FillSpec did and compares length byte and characters. A leaf
// longer than 63 characters therefore still matches its shortened name.
bool NameMatchesLeaf(const Str63 name, const std::string& leaf)
{
    Str63 fromLeaf;
    LeafToName(leaf, fromLeaf);
    return std::memcmp(fromLeaf, name, static_cast<size_t>(name[0]) + 1) == 0;
}

// Fills a spec from a normalized path; bdNamErr when too long.
OSErr FillSpec(const std::string& path, FSSpec* spec)
{
    // The limit leaves room for at least one 0 byte, which strnlen in SpecPath needs to find the
    // end.
    if (path.empty() || path.size() >= kQyPathMax)
        return bdNamErr;
    spec->vRefNum = kQyVolume;
    if (path == "/") {
        spec->parID = fsRtParID;
        spec->name[0] = 1;
        spec->name[1] = '/';
        std::memset(spec->name + 2, 0, 62);
    } else {
        // Registers the parent folder, so filling a spec can add a node number even when nothing
        // exists at the path.
        spec->parID = InternPath(ParentOf(path));
        LeafToName(LeafOf(path), spec->name);
    }
    // Clears the whole buffer first, which ends the path with a 0 byte and leaves nothing of a
    // longer earlier path behind it.
    std::memset(spec->path, 0, sizeof spec->path);
    std::memcpy(spec->path, path.data(), path.size());
    return noErr;
}

// Whether the Mac Roman name is the one LeafToName makes of a plain ASCII
// leaf (which converts to itself), without converting.
bool NameMatchesAsciiLeaf(const Str63 name, std::string_view leaf, bool& ascii)
{
    // Gathers the bits of all bytes by OR, eight at a time. An 11-byte leaf takes one word and
    // three single bytes. If any byte has its top bit set, the mask below finds it, wherever it
    // was.
    UInt64 high = 0;
    size_t i = 0;
    for (; i + 8 <= leaf.size(); i += 8) {
        UInt64 word;
        std::memcpy(&word, leaf.data() + i, 8);
        high |= word;
    }
    for (; i < leaf.size(); ++i)
        high |= static_cast<unsigned char>(leaf[i]);
    // When this is false the return value says nothing about the name, and the caller must fall
    // back to NameMatchesLeaf.
    ascii = (high & 0x8080808080808080ull) == 0;
    if (!ascii)
        return false;
    const size_t n = std::min<size_t>(leaf.size(), 63);
    return name[0] == n && std::memcmp(name + 1, leaf.data(), n) == 0;
}

// The path a spec stands for: its own, unless a caller changed the name or
// the directory number in place; then those win.
std::string SpecPath(const FSSpec& spec)
{
    const size_t length = strnlen(spec.path, kQyPathMax);
    // A spec without a path was put together by hand from a directory number and a name. Both must
    // be usable: a bad name or an unknown number gives an empty path, which callers report as an
    // error.
    if (length == 0) {
        const std::string nameUTF8 = MacRomanToUTF8(spec.name + 1, spec.name[0]);
        if (!IsLeafName(nameUTF8))
            return std::string();
        std::string folder = spec.parID == 0 ? WorkingFolder() : NodePath(spec.parID);
        if (folder.empty())
            return std::string();
        return NormalizePath(JoinPath(folder, nameUTF8));
    }
    std::string path(spec.path, length);
    if (path == "/")
        return path;
    // Parent and leaf as ParentOf and LeafOf cut them.
    const std::string_view whole(path);
    // Cuts with views rather than strings, as the usual case, an unchanged spec, then returns
    // without building parent and leaf copies.
    const void* last = ::memrchr(whole.data(), '/', whole.size());
    const size_t slash = last ? static_cast<size_t>(static_cast<const char*>(last) - whole.data()) : std::string_view::npos;
    const std::string_view parentView =
        slash == std::string_view::npos ? std::string_view() : slash == 0 ? std::string_view("/") : whole.substr(0, slash);
    const std::string_view leafView = slash == std::string_view::npos ? whole : whole.substr(slash + 1);
    bool ascii = false;
    // The cheap ASCII comparison goes first; the conversion to Mac Roman runs only for leaves with
    // other characters.
    bool nameSame = NameMatchesAsciiLeaf(spec.name, leafView, ascii);
    if (!ascii)
        nameSame = NameMatchesLeaf(spec.name, std::string(leafView));
    // A directory number of 0 means the caller left the folder open, so the folder in the path
    // stands.
    const bool folderSame = spec.parID == 0 || NodeIs(spec.parID, parentView);
    if (nameSame && folderSame)
        return path;
    const std::string nameUTF8 = MacRomanToUTF8(spec.name + 1, spec.name[0]);
    // The name is checked only if it was changed. An unchanged leaf comes from the path itself,
    // even if its Mac Roman form would not convert back.
    if (!nameSame && !IsLeafName(nameUTF8))
        return std::string();
    const std::string parent(parentView);
    // With path "/a/x.txt" and parID set to the number of "/b", the result is "/b/x.txt". If only
    // the name was changed to "y.txt", it is "/a/y.txt". A number that no path has falls back to
    // the spec's own parent.
    std::string folder = folderSame ? parent : NodePath(spec.parID);
    if (folder.empty())
        folder = parent;
    // Keeps the UTF-8 leaf when the name still matches. Going through the name would lose
    // characters beyond the 63rd and those Mac Roman lacks.
    return NormalizePath(JoinPath(folder, nameSame ? std::string(leafView) : nameUTF8));
}

// Follows links, so a link to a missing target fails here although Exists finds the link. st is
// filled only when the result is true.
bool StatPath(const std::string& path, struct stat& st)
{
    return !path.empty() && ::stat(path.c_str(), &st) == 0;
}

bool IsDir(const std::string& path)
{
    struct stat st;
    return StatPath(path, st) && S_ISDIR(st.st_mode);
}

// Looks at the entry itself with lstat. A link whose target is gone counts as existing, as its
// name is taken all the same.
bool Exists(const std::string& path)
{
    struct stat st;
    return !path.empty() && ::lstat(path.c_str(), &st) == 0;
}

// Asks the system to write the folder's entries to disk, so that a rename just made in it survives
// a crash. Failure is ignored: the rename has already taken effect, and some file systems cannot
// sync a folder.
void SyncFolder(const std::string& folder)
{
    const int fd = ::open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (fd >= 0) {
        ::fsync(fd);
        ::close(fd);
    }
}

// ---- open forks ----

struct Fork {
    // The table entry owns this descriptor until FSClose takes it. A negative value marks the
    // entry as free for FSpOpenDF.
    int fd = -1;
    bool writable = false;
    std::string path;
    SInt64 openedSize = 0;   // the length the opening saw
};

std::mutex sForkMutex;
// Starts with one entry that is never used, so 0 is not a valid refNum and can mean that no file
// is open.
std::vector<Fork> sForks(1);   // refNum = index; 0 unused

// Copies what the calls need and lets go of the lock, so a slow read or write on one file does not
// hold up the others. Returns false for 0, negative, unknown and closed numbers, which callers
// turn into rfNumErr.
bool ForkOf(SInt16 refNum, Fork& out)
{
    std::lock_guard<std::mutex> lock(sForkMutex);
    if (refNum <= 0 || static_cast<size_t>(refNum) >= sForks.size() || sForks[refNum].fd < 0)
        return false;
    // Not the path: reads and writes ask for this on every call.
    out.fd = sForks[refNum].fd;
    out.writable = sForks[refNum].writable;
    out.openedSize = sForks[refNum].openedSize;
    return true;
}

// The counterpart of ForkOf for the path, kept apart so that only callers who need the string pay
// for copying it. An empty result means the refNum is not open.
std::string ForkPath(SInt16 refNum)
{
    std::lock_guard<std::mutex> lock(sForkMutex);
    if (refNum <= 0 || static_cast<size_t>(refNum) >= sForks.size() || sForks[refNum].fd < 0)
        return std::string();
    return sForks[refNum].path;
}

// ---- counted write faults ----

std::atomic<bool> sFileFaultsArmed{false};
// Guards the plan, the step count and the fired flag. The atomic flag above lets the usual,
// unarmed case pass without taking this lock.
std::mutex sFileFaultMutex;
QyFileFaultPlan sFileFaultPlan;
SInt32 sFileFaultSteps = 0;
bool sFileFaultFired = false;

// One step of that kind: noErr to go on, else the error to return.
OSErr FileFaultStep(UInt32 kind)
{
    if (!sFileFaultsArmed.load(std::memory_order_relaxed))
        return noErr;
    std::function<void()> before;
    OSErr error = noErr;
    {
        std::lock_guard<std::mutex> lock(sFileFaultMutex);
        // Steps of other kinds are not counted, so failAt counts only the kinds in the plan.
        if ((sFileFaultPlan.kinds & kind) == 0)
            return noErr;
        // Equality makes the fault fire once. With failAt 3, matching steps 1 and 2 pass, step 3
        // fails and step 4 passes again. The count starts at 1, so failAt 0 never fires and merely
        // counts the steps.
        if (++sFileFaultSteps != sFileFaultPlan.failAt)
            return noErr;
        sFileFaultFired = true;
        // Copied out so it can run after the lock is released. It may then call file functions
        // that come back here, which would deadlock on a held mutex.
        before = sFileFaultPlan.before;
        error = sFileFaultPlan.error;
    }
    if (before)
        before();
    // A plan whose error is noErr runs its callback at the chosen step and lets the operation go
    // on.
    return error;
}

// ---- special folders ----

std::string HomeFolder()
{
    const char* home = std::getenv("HOME");
    // A relative HOME is ignored, as the result would change with the working folder. The user
    // database is asked next, and the root is the last resort.
    if (home && home[0] == '/')
        return NormalizePath(home);
    if (const struct passwd* pw = getpwuid(getuid()))
        if (pw->pw_dir && pw->pw_dir[0] == '/')
            return NormalizePath(pw->pw_dir);
    return "/";
}

std::string XdgBase(const char* variable, const char* fallback)
{
    const char* v = std::getenv(variable);
    // An unset, empty or relative value counts as missing, and the fallback below the home folder
    // is used.
    if (v && v[0] == '/')
        return NormalizePath(v);
    return JoinPath(HomeFolder(), fallback);
}

// Makes the folder and its missing parents (parents with mode 0755, the
// folder itself with mode).
bool MakeFolders(const std::string& path, mode_t mode)
{
    // An existing folder is accepted as it is; mode applies only to a folder made here.
    if (IsDir(path))
        return true;
    const std::string parent = ParentOf(path);
    // Works upwards until a folder exists, then creates on the way back. For "/a/b/c" with only
    // "/a" there, "/a/b" is made first and then "/a/b/c". The recursion stops at the root at the
    // latest.
    if (!parent.empty() && !IsDir(parent) && !MakeFolders(parent, 0755))
        return false;
    // EEXIST after the check above means another process or thread made the folder in between,
    // which serves just as well. A plain file of that name still fails.
    return ::mkdir(path.c_str(), mode) == 0 || (errno == EEXIST && IsDir(path));
}

// A folder only this user can use: a real folder, ours, no access for others.
bool MakePrivateFolder(const std::string& path)
{
    if (!MakeFolders(path, 0700))
        return false;
    struct stat st;
    // Uses lstat, so a link at this path is refused even if it leads to a folder of this user.
    if (::lstat(path.c_str(), &st) != 0 || !S_ISDIR(st.st_mode) || st.st_uid != geteuid())
        return false;
    // Tightens a folder that was there before with wider access: mode 0755 has 055 in the group
    // and other bits, so it is set to 0700.
    if ((st.st_mode & 077) != 0 && ::chmod(path.c_str(), 0700) != 0)
        return false;
    return true;
}

} // namespace

// ENOENT becomes fnfErr here. Calls that create something replace that with dirNFErr themselves,
// since for a new item the missing part is its folder.
OSErr ErrnoToOSErr(int e)
{
    switch (e) {
    case 0: return noErr;
    case ENOENT: return fnfErr;
    case ENOTDIR: return dirNFErr;
    case EEXIST: return dupFNErr;
    case EACCES:
    case EPERM: return permErr;
    case ENOSPC:
    case EDQUOT:
    case EFBIG: return dskFulErr;   // a size limit leaves no room either
    case EMFILE:
    case ENFILE: return tmfoErr;
    case ENAMETOOLONG: return bdNamErr;
    case EISDIR: return notAFileErr;
    case ENOTEMPTY: return fBsyErr;
    case EBUSY: return fBsyErr;
    case EXDEV: return diffVolErr;
    case EROFS: return vLckdErr;
    case ENOMEM: return memFullErr;
    case EINVAL: return paramErr;
    default: return ioErr;
    }
}

// Several codes share one phrase. The phrases have no capital or full stop, so a caller can set
// them into a longer sentence.
std::string FileErrorReason(ExceptionCode code)
{
    switch (code) {
    case dskFulErr:
    case dirFulErr: return "the disk is full";
    case permErr:
    case wrPermErr:
    case afpAccessDenied: return "no permission to write there";
    case vLckdErr:
    case wPrErr: return "the disk or folder is read-only";
    case fLckdErr: return "the file is locked";
    case fBsyErr:
    case opWrErr: return "the file is in use";
    case fnfErr: return "the file was not found";
    case dirNFErr:
    case nsvErr: return "the folder was not found";
    case dupFNErr: return "a file of that name already exists";
    case bdNamErr: return "the name is not valid";
    case notAFileErr: return "a folder has that name";
    case tmfoErr: return "too many files are open";
    case memFullErr: return "not enough memory";
    case ioErr:
    case writErr: return "the disk could not be written";
    case userCanceledErr: return "it was cancelled";
    default: return "error " + std::to_string(code);
    }
}

// ---- stored forms ----

void FSSpecToStored(const FSSpec& spec, UInt8 out[kFSSpecStoredSize])
{
    std::memset(out, 0, kFSSpecStoredSize);
    // Resolves the spec first, so a name or directory number changed in place is what gets stored.
    // A spec that resolves to nothing is stored as all zeros, which FSSpecFromStored reads back as
    // an empty spec.
    const std::string path = SpecPath(spec);
    if (path.empty())
        return;
    Str63 name;
    SInt16 vRef = kQyVolume;
    SInt32 id;
    const std::string leaf = LeafOf(path);
    LeafToName(leaf, name);
    // Stores parent number and name if the name converts back to the exact leaf. Otherwise, for a
    // long leaf, one with characters outside Mac Roman, or the root, it stores the number of the
    // item itself, and the name is not needed to find it again.
    if (path != "/" && MacRomanToUTF8(name + 1, name[0]) == leaf) {
        id = InternPath(ParentOf(path));
    } else {
        vRef = kQyStoredNodeVolume;
        id = InternPath(path);
    }
    // The layout is two bytes of volume, four of node number and then the name with its length
    // byte at offset 6. Numbers are stored high byte first: node 261 is written as 0, 0, 1, 5.
    // Node numbers belong to this process, so the bytes have no lasting meaning outside it.
    out[0] = static_cast<UInt8>(static_cast<UInt16>(vRef) >> 8);
    out[1] = static_cast<UInt8>(vRef);
    for (int i = 0; i < 4; ++i)
        out[2 + i] = static_cast<UInt8>(static_cast<UInt32>(id) >> (24 - 8 * i));
    std::memcpy(out + 6, name, static_cast<size_t>(name[0]) + 1);
}

OSErr FSSpecFromStored(const UInt8 in[kFSSpecStoredSize], FSSpec* spec)
{
    const SInt16 vRef = static_cast<SInt16>((in[0] << 8) | in[1]);
    const SInt32 id = static_cast<SInt32>((static_cast<UInt32>(in[2]) << 24) | (static_cast<UInt32>(in[3]) << 16) |
                                          (static_cast<UInt32>(in[4]) << 8) | in[5]);
    const UInt8 nameLen = in[6];
    if (vRef == 0 && id == 0 && nameLen == 0) {
        FSClearSpec(spec);
        return noErr;
    }
    // The length comes from stored bytes, so it is checked before it is used to read the name.
    if (nameLen > 63)
        return paramErr;
    std::string path;
    // The volume value tells the two forms of FSSpecToStored apart. Any other volume, or a number
    // unknown to this process, leaves the path empty and gives paramErr.
    if (vRef == kQyStoredNodeVolume) {
        path = NodePath(id);
    } else if (vRef == kQyVolume) {
        const std::string folder = NodePath(id);
        if (!folder.empty())
            path = JoinPath(folder, MacRomanToUTF8(in + 7, nameLen));
    }
    if (path.empty())
        return paramErr;
    return FillSpec(path, spec);
}

void FSRefToStored(const FSRef& ref, UInt8 out[kFSRefStoredSize])
{
    // Eight bytes are used, the tag and then the node number, both high byte first; the rest stays
    // 0. An invalid reference stays all zeros.
    std::memset(out, 0, kFSRefStoredSize);
    const std::string path(ref.path, strnlen(ref.path, kQyPathMax));
    if (path.empty())
        return;
    const UInt32 tag = kFSRefStoredTag;
    const UInt32 id = static_cast<UInt32>(InternPath(path));
    for (int i = 0; i < 4; ++i) {
        out[i] = static_cast<UInt8>(tag >> (24 - 8 * i));
        out[4 + i] = static_cast<UInt8>(id >> (24 - 8 * i));
    }
}

OSErr FSRefFromStored(const UInt8 in[kFSRefStoredSize], FSRef* ref)
{
    // All zeros stand for an empty reference and succeed, leaving a ref that FSRefIsValid rejects.
    if (std::all_of(in, in + kFSRefStoredSize, [](UInt8 b) { return b == 0; })) {
        std::memset(ref->path, 0, sizeof ref->path);
        return noErr;
    }
    UInt32 tag = 0, id = 0;
    for (int i = 0; i < 4; ++i) {
        tag = (tag << 8) | in[i];
        id = (id << 8) | in[4 + i];
    }
    // The tag tells bytes written by FSRefToStored from other data before the number is looked up.
    if (tag != kFSRefStoredTag)
        return paramErr;
    const std::string path = NodePath(static_cast<SInt32>(id));
    if (path.empty() || path.size() >= kQyPathMax)
        return paramErr;
    std::memset(ref->path, 0, sizeof ref->path);
    std::memcpy(ref->path, path.data(), path.size());
    return noErr;
}

// ---- specifications ----

void FSClearSpec(FSSpec* spec)
{
    std::memset(spec, 0, sizeof *spec);
}

bool FSSpecIsEmpty(const FSSpec& spec)
{
    // Both must be empty, because a spec with a name and no path still resolves through its
    // directory number.
    return spec.path[0] == 0 && spec.name[0] == 0;
}

// Compares the resolved paths as text, so specs filled in different ways can be equal, while two
// links to one file are not. Two specs that resolve to nothing compare equal.
bool FSSpecsEqual(const FSSpec& a, const FSSpec& b)
{
    return SpecPath(a) == SpecPath(b);
}

OSErr FSPathMakeFSSpec(const std::string& utf8Path, FSSpec* spec)
{
    if (utf8Path.empty())
        return bdNamErr;
    const std::string path = NormalizePath(utf8Path);
    // The spec is filled before the item is looked for. With fnfErr or dirNFErr it is still
    // usable, for instance to create the file it names.
    if (OSErr err = FillSpec(path, spec))
        return err;
    if (Exists(path))
        return noErr;
    // For "/a/new" the result is fnfErr if "/a" is a folder and dirNFErr if it is not, so a caller
    // can tell whether the file could be created there.
    return IsDir(ParentOf(path)) || path == "/" ? fnfErr : dirNFErr;
}

std::string FSSpecPath(const FSSpec& spec)
{
    return SpecPath(spec);
}

std::string FSSpecLeafName(const FSSpec& spec)
{
    const std::string path = SpecPath(spec);
    return path.empty() ? std::string() : LeafOf(path);
}

OSErr FSMakeFSSpec(SInt16 vRefNum, SInt32 dirID, ConstStr255Param fileName, FSSpec* spec)
{
    if (vRefNum != 0 && vRefNum != kQyVolume && vRefNum != kOnSystemDisk)
        return nsvErr;
    const std::string name = fileName ? MacRomanToUTF8(fileName + 1, fileName[0]) : std::string();
    // A name is a single component here; a partial path with slashes is refused.
    if (!name.empty() && !IsLeafName(name))
        return bdNamErr;
    std::string folder;
    if (dirID == 0)
        folder = WorkingFolder();
    else if (dirID == fsRtParID)
        folder = "/";
    else
        folder = NodePath(dirID);
    if (folder.empty())
        return dirNFErr;
    // Without a name the spec stands for the folder itself.
    std::string path = name.empty() ? folder : JoinPath(folder, name);
    path = NormalizePath(path);
    if (OSErr err = FillSpec(path, spec))
        return err;
    if (Exists(path))
        return noErr;
    return IsDir(ParentOf(path)) ? fnfErr : dirNFErr;
}

OSErr FSpGetParentFolder(const FSSpec* spec, FSSpec* parent)
{
    // The path is copied out before parent is written, so both arguments may point to the same
    // spec.
    const std::string path = SpecPath(*spec);
    if (path.empty())
        return paramErr;
    const std::string folder = ParentOf(path);
    // Only the root has no parent.
    if (folder.empty())
        return fnfErr;
    if (OSErr err = FillSpec(folder, parent))
        return err;
    return IsDir(folder) ? noErr : OSErr(dirNFErr);
}

OSErr FSpGetDirectoryID(const FSSpec* spec, SInt32* dirID, Boolean* isDirectory)
{
    const std::string path = SpecPath(*spec);
    struct stat st;
    if (!StatPath(path, st))
        return path.empty() ? paramErr : fnfErr;
    // Set before the test below, so for a file the caller gets false together with dirNFErr.
    if (isDirectory)
        *isDirectory = S_ISDIR(st.st_mode);
    if (!S_ISDIR(st.st_mode))
        return dirNFErr;
    if (dirID)
        *dirID = InternPath(path);
    return noErr;
}

std::string FSDirectoryPath(SInt32 dirID)
{
    return NodePath(dirID);
}

// ---- FSRef ----

OSErr FSpMakeFSRef(const FSSpec* spec, FSRef* ref)
{
    const std::string path = SpecPath(*spec);
    if (path.empty())
        return paramErr;
    // Looks at the entry itself, so a link with a missing target can have a reference.
    // FSPathMakeRef follows links and refuses such a path.
    if (!Exists(path))
        return fnfErr;
    if (path.size() >= kQyPathMax)
        return bdNamErr;
    std::memset(ref->path, 0, sizeof ref->path);
    std::memcpy(ref->path, path.data(), path.size());
    return noErr;
}

OSErr FSRefMakeFSSpec(const FSRef* ref, FSSpec* spec)
{
    const std::string path(ref->path, strnlen(ref->path, kQyPathMax));
    if (path.empty())
        return errFSBadFSRef;
    if (!Exists(path))
        return fnfErr;
    return FillSpec(path, spec);
}

OSErr FSPathMakeRef(const UInt8* utf8Path, FSRef* ref, Boolean* isDirectory)
{
    if (!utf8Path || !utf8Path[0])
        return bdNamErr;
    const std::string path = NormalizePath(reinterpret_cast<const char*>(utf8Path));
    struct stat st;
    if (!StatPath(path, st))
        return fnfErr;
    if (path.size() >= kQyPathMax)
        return bdNamErr;
    std::memset(ref->path, 0, sizeof ref->path);
    std::memcpy(ref->path, path.data(), path.size());
    if (isDirectory)
        *isDirectory = S_ISDIR(st.st_mode);
    return noErr;
}

OSErr FSRefMakePath(const FSRef* ref, UInt8* path, UInt32 maxPathSize)
{
    const size_t n = strnlen(ref->path, kQyPathMax);
    if (n == 0)
        return errFSBadFSRef;
    // Counts the closing 0 byte: a path of 10 bytes needs a buffer of 11. A shorter buffer is left
    // untouched.
    if (n + 1 > maxPathSize)
        return paramErr;
    std::memcpy(path, ref->path, n + 1);
    return noErr;
}

bool FSRefIsValid(const FSRef& ref)
{
    return ref.path[0] != 0 && Exists(std::string(ref.path, strnlen(ref.path, kQyPathMax)));
}

// Compares path text, so different links to the same file are reported as different.
OSErr FSCompareFSRefs(const FSRef* a, const FSRef* b)
{
    if (!a->path[0] || !b->path[0])
        return errFSBadFSRef;
    return std::strncmp(a->path, b->path, kQyPathMax) == 0 ? noErr : OSErr(errFSRefsDifferent);
}

// ---- items ----

OSErr FSpCreate(const FSSpec* spec, OSType, OSType, ScriptCode)
{
    const std::string path = SpecPath(*spec);
    if (path.empty())
        return bdNamErr;
    // Stands before the open, so a planned fault leaves no file behind.
    if (const OSErr injected = FileFaultStep(kQyFileStepCreate); injected != noErr)
        return injected;
    // O_EXCL makes an existing file fail with dupFNErr instead of being opened. The type and
    // creator arguments are not used.
    const int fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0666);
    if (fd < 0) {
        const int e = errno;
        return e == ENOENT ? OSErr(dirNFErr) : ErrnoToOSErr(e);
    }
    ::close(fd);
    return noErr;
}

OSErr FSpDirCreate(const FSSpec* spec, ScriptCode, SInt32* createdDirID)
{
    const std::string path = SpecPath(*spec);
    if (path.empty())
        return bdNamErr;
    // The mode is narrowed by the process's umask. Parents are not made, so a missing one gives
    // dirNFErr.
    if (::mkdir(path.c_str(), 0777) != 0) {
        const int e = errno;
        return e == ENOENT ? OSErr(dirNFErr) : ErrnoToOSErr(e);
    }
    if (createdDirID)
        *createdDirID = InternPath(path);
    return noErr;
}

OSErr FSpDelete(const FSSpec* spec)
{
    const std::string path = SpecPath(*spec);
    struct stat st;
    if (path.empty())
        return bdNamErr;
    // lstat makes sure that a link is removed itself and not judged by its target. A folder must
    // be empty; otherwise the error is fBsyErr.
    if (::lstat(path.c_str(), &st) != 0)
        return ErrnoToOSErr(errno);
    const int r = S_ISDIR(st.st_mode) ? ::rmdir(path.c_str()) : ::unlink(path.c_str());
    return r == 0 ? noErr : ErrnoToOSErr(errno);
}

OSErr FSpRenameUTF8(const FSSpec* spec, const std::string& newName)
{
    const std::string path = SpecPath(*spec);
    if (path.empty() || path == "/")
        return bdNamErr;
    if (!IsLeafName(newName))
        return bdNamErr;
    if (!Exists(path))
        return fnfErr;
    // The item stays in its folder. The spec is not updated and still names the old path
    // afterwards.
    const std::string target = JoinPath(ParentOf(path), newName);
    if (target == path)
        return noErr;
    // The check for an existing target and the rename are one step in the kernel, so another file
    // of that name is not overwritten.
    if (::renameat2(AT_FDCWD, path.c_str(), AT_FDCWD, target.c_str(), RENAME_NOREPLACE) == 0)
        return noErr;
    if (errno != EINVAL && errno != ENOSYS)
        return ErrnoToOSErr(errno);
    // File systems without the no-replace flag.
    if (Exists(target))
        return dupFNErr;
    return ::rename(path.c_str(), target.c_str()) == 0 ? noErr : ErrnoToOSErr(errno);
}

OSErr FSpRename(const FSSpec* spec, ConstStr255Param newName)
{
    if (!newName)
        return bdNamErr;
    return FSpRenameUTF8(spec, MacRomanToUTF8(newName + 1, newName[0]));
}

OSErr FSpExchangeFiles(const FSSpec* source, const FSSpec* dest)
{
    const std::string a = SpecPath(*source), b = SpecPath(*dest);
    struct stat sa, sb;
    // Follows links, and both files must exist, as there has to be something on each side to swap.
    if (!StatPath(a, sa) || !StatPath(b, sb))
        return fnfErr;
    if (S_ISDIR(sa.st_mode) || S_ISDIR(sb.st_mode))
        return notAFileErr;
    if (a == b)
        return noErr;
    // The exchange is a single step: at no moment is either name missing.
    if (::renameat2(AT_FDCWD, a.c_str(), AT_FDCWD, b.c_str(), RENAME_EXCHANGE) == 0)
        return noErr;
    if (errno != EINVAL && errno != ENOSYS)
        return ErrnoToOSErr(errno);
    // Without an atomic exchange: three renames through a free name.
    std::string temp = a + ".qyexchange";
    // Tries the plain suffix first, then the suffix with 0, 1 and so on until a name is free. The
    // name lies beside a, so the renames stay in that folder's file system.
    for (int i = 0; Exists(temp); ++i)
        temp = a + ".qyexchange" + std::to_string(i);
    if (::rename(a.c_str(), temp.c_str()) != 0)
        return ErrnoToOSErr(errno);
    if (::rename(b.c_str(), a.c_str()) != 0) {
        // errno is saved before the undo, because the renames that put the files back may change
        // it.
        const int e = errno;
        ::rename(temp.c_str(), a.c_str());
        return ErrnoToOSErr(e);
    }
    if (::rename(temp.c_str(), b.c_str()) != 0) {
        const int e = errno;
        ::rename(a.c_str(), b.c_str());
        ::rename(temp.c_str(), a.c_str());
        return ErrnoToOSErr(e);
    }
    return noErr;
}

OSErr FSpReplaceFile(const FSSpec* source, const FSSpec* target)
{
    const std::string from = SpecPath(*source), to = SpecPath(*target);
    if (from.empty() || to.empty())
        return bdNamErr;
    if (!Exists(from))
        return fnfErr;
    if (IsDir(to))
        return notAFileErr;
    if (const OSErr injected = FileFaultStep(kQyFileStepReplace); injected != noErr)
        return injected;
    // Replaces the target in one step, so a reader finds either the old file or the new one. Both
    // must be on one file system, else the result is diffVolErr. The contents are not flushed
    // here; a caller that needs them on disk uses FSFlushFork before this.
    if (::rename(from.c_str(), to.c_str()) != 0)
        return ErrnoToOSErr(errno);
    SyncFolder(ParentOf(to));
    return noErr;
}

OSErr FSpMakeUniqueTempFile(const FSSpec* folder, const char* utf8Stem, FSSpec* outSpec)
{
    // A null folder selects the private temporary folder. Failure to get that one is a matter of
    // permission, while a spec that resolves to nothing is a bad name.
    std::string dir = folder ? SpecPath(*folder) : QyPrivateTempFolder();
    if (dir.empty())
        return folder ? OSErr(bdNamErr) : OSErr(permErr);
    if (!IsDir(dir))
        return Exists(dir) ? notAFileErr : dirNFErr;
    const std::string stem = utf8Stem ? utf8Stem : "";
    if (stem.find('/') != std::string::npos)
        return bdNamErr;
    std::string pattern = JoinPath(dir, stem + "XXXXXX");
    if (pattern.size() >= kQyPathMax)
        return bdNamErr;
    // mkostemp writes the chosen letters over the six X at the end, so it needs a writable buffer
    // with a closing 0.
    std::vector<char> buf(pattern.begin(), pattern.end());
    buf.push_back('\0');
    // Creates the file as well as choosing the name, so no other caller can take the name. The
    // empty file remains, and the caller has to delete or replace it.
    const int fd = ::mkostemp(buf.data(), O_CLOEXEC);   // mode 0600
    if (fd < 0)
        return ErrnoToOSErr(errno);
    ::close(fd);
    return FillSpec(std::string(buf.data()), outSpec);
}

bool FSpExists(const FSSpec* spec)
{
    return Exists(SpecPath(*spec));
}

OSErr FSpIsFolder(const FSSpec* spec, Boolean* isFolder)
{
    struct stat st;
    const std::string path = SpecPath(*spec);
    // errno is read only for a path that is not empty, since StatPath makes no system call for an
    // empty one.
    if (!StatPath(path, st))
        return path.empty() ? OSErr(paramErr) : ErrnoToOSErr(errno);
    *isFolder = S_ISDIR(st.st_mode);
    return noErr;
}

OSErr FSpGetCatInfo(const FSSpec* spec, FSCatalogInfo* info)
{
    const std::string path = SpecPath(*spec);
    if (path.empty())
        return paramErr;
    struct statx sx;
    if (::statx(AT_FDCWD, path.c_str(), 0, STATX_BASIC_STATS | STATX_BTIME, &sx) != 0)
        return ErrnoToOSErr(errno);
    std::memset(info, 0, sizeof *info);
    const bool dir = S_ISDIR(sx.stx_mode);
    info->nodeFlags = dir ? kFSNodeIsDirectoryMask : 0;
    // Not every file system records a creation time. The mask says whether it was supplied, and
    // the time of the last status change stands in when it was not.
    const time_t created = (sx.stx_mask & STATX_BTIME) ? sx.stx_btime.tv_sec : sx.stx_ctime.tv_sec;
    info->createDate = QyMacSecondsFromTimeT(created);
    info->contentModDate = QyMacSecondsFromTimeT(sx.stx_mtime.tv_sec);
    info->accessDate = QyMacSecondsFromTimeT(sx.stx_atime.tv_sec);
    if (!dir) {
        info->dataLogicalSize = static_cast<SInt64>(sx.stx_size);
        // The block count is in units of 512 bytes whatever the file system's own block size: 8
        // blocks are 4096 bytes. A sparse file can therefore have a smaller physical than logical
        // size.
        info->dataPhysicalSize = static_cast<SInt64>(sx.stx_blocks) * 512;
    } else if (DIR* d = ::opendir(path.c_str())) {
        SInt32 n = 0;
        while (const dirent* e = ::readdir(d))
            if (std::strcmp(e->d_name, ".") != 0 && std::strcmp(e->d_name, ".."))
                ++n;
        ::closedir(d);
        info->valence = n;
    }
    info->parentDirID = path == "/" ? fsRtParID : InternPath(ParentOf(path));
    return noErr;
}

OSErr FSpSetModDate(const FSSpec* spec, UInt32 contentModDate)
{
    const std::string path = SpecPath(*spec);
    if (path.empty())
        return paramErr;
    struct timespec times[2];
    times[0].tv_sec = 0;
    // Leaves the access time as it is, so only the modification time changes.
    times[0].tv_nsec = UTIME_OMIT;
    times[1].tv_sec = QyTimeTFromMacSeconds(contentModDate);
    times[1].tv_nsec = 0;
    return ::utimensat(AT_FDCWD, path.c_str(), times, 0) == 0 ? noErr : ErrnoToOSErr(errno);
}

OSErr FSpGetFolderItems(const FSSpec* folder, std::vector<FSSpec>& items)
{
    items.clear();
    const std::string path = SpecPath(*folder);
    if (!IsDir(path))
        return Exists(path) || path.empty() ? dirNFErr : fnfErr;
    DIR* d = ::opendir(path.c_str());
    if (!d)
        return ErrnoToOSErr(errno);
    std::vector<std::string> names;
    while (const dirent* e = ::readdir(d))
        if (std::strcmp(e->d_name, ".") != 0 && std::strcmp(e->d_name, "..") != 0)
            names.emplace_back(e->d_name);
    ::closedir(d);
    // The order in which readdir gives names is not defined, so sorting makes indexes repeatable.
    // It goes by bytes: "B" comes before "a".
    std::sort(names.begin(), names.end());
    items.reserve(names.size());
    for (const auto& n : names) {
        FSSpec s;
        // An entry whose full path is too long for a spec is left out, so the list can be shorter
        // than the folder.
        if (FillSpec(JoinPath(path, n), &s) == noErr)
            items.push_back(s);
    }
    return noErr;
}

OSErr FSpGetIndexedItem(const FSSpec* folder, SInt32 index, FSSpec* item)
{
    // Reads and sorts the whole folder on each call, and a change in the folder can shift the
    // indexes. FSpGetFolderItems is better for a full walk.
    std::vector<FSSpec> items;
    if (OSErr err = FSpGetFolderItems(folder, items))
        return err;
    // Indexes start at 1. The fnfErr past the last item is what ends a caller's loop.
    if (index < 1 || static_cast<size_t>(index) > items.size())
        return fnfErr;
    *item = items[static_cast<size_t>(index) - 1];
    return noErr;
}

// ---- open files ----

OSErr FSpOpenDF(const FSSpec* spec, SInt8 permission, SInt16* refNum)
{
    if (refNum)
        *refNum = 0;
    std::string path = SpecPath(*spec);
    if (path.empty())
        return bdNamErr;
    if (permission < fsCurPerm || permission > fsRdWrShPerm)
        return paramErr;
    // Opened first and looked at through the descriptor: the path is walked
    // once. A failure is told apart as a look at the path first would have.
    int fd = -1;
    bool writable = false;
    if (permission == fsRdPerm) {
        fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
    } else {
        fd = ::open(path.c_str(), O_RDWR | O_CLOEXEC);
        writable = fd >= 0;
        // Falls back only when access was refused. fsCurPerm accepts read-only access, fsWrPerm
        // accepts write-only access, and the other modes that ask for writing fail.
        if (fd < 0 && (errno == EACCES || errno == EROFS)) {
            if (permission == fsCurPerm) {
                fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
            } else if (permission == fsWrPerm) {
                fd = ::open(path.c_str(), O_WRONLY | O_CLOEXEC);
                writable = fd >= 0;
            }
        }
    }
    struct stat st;
    if (fd < 0) {
        // Kept because StatPath may change errno. If the path cannot be looked at, that error is
        // reported; otherwise the one from open is.
        const int openErrno = errno;
        if (!StatPath(path, st))
            return ErrnoToOSErr(errno);
        return S_ISDIR(st.st_mode) ? OSErr(notAFileErr) : ErrnoToOSErr(openErrno);
    }
    const bool statted = ::fstat(fd, &st) == 0;
    // A folder can be opened for reading without an error, so it has to be turned away here.
    if (!statted || S_ISDIR(st.st_mode)) {
        const OSErr err = statted ? OSErr(notAFileErr) : ErrnoToOSErr(errno);
        ::close(fd);
        return err;
    }
    std::lock_guard<std::mutex> lock(sForkMutex);
    size_t slot = 1;
    // Takes the lowest free number, so a refNum is used again after FSClose. With 1 and 3 open,
    // the next file gets 2.
    while (slot < sForks.size() && sForks[slot].fd >= 0)
        ++slot;
    // A refNum is a signed 16-bit number, so 32767 is the highest that fits.
    if (slot > 32767) {
        ::close(fd);
        return tmfoErr;
    }
    if (slot == sForks.size())
        sForks.emplace_back();
    sForks[slot] = Fork{fd, writable, std::move(path), static_cast<SInt64>(st.st_size)};
    if (refNum)
        *refNum = static_cast<SInt16>(slot);
    return noErr;
}

OSErr FSClose(SInt16 refNum)
{
    int fd;
    bool writable;
    {
        std::lock_guard<std::mutex> lock(sForkMutex);
        if (refNum <= 0 || static_cast<size_t>(refNum) >= sForks.size() || sForks[refNum].fd < 0)
            return rfNumErr;
        fd = sForks[refNum].fd;
        writable = sForks[refNum].writable;
        // The entry is freed under the lock before the descriptor is closed. The system may hand
        // out the same descriptor number at once, and a stale entry would then point to another
        // file.
        sForks[refNum] = Fork{};
    }
    // Closing a writable file counts as a flush step. The descriptor is closed even when a fault
    // is planned, and the refNum is free whatever this function returns.
    const OSErr injected = writable ? FileFaultStep(kQyFileStepFlush) : noErr;
    // A failed close can report a lost write (network file systems).
    const OSErr err = ::close(fd) == 0 || errno == EINTR ? noErr : ErrnoToOSErr(errno);
    return injected != noErr ? injected : err;
}

// Reads until count bytes have arrived or the file ends, as one read may deliver less. On return
// count holds the bytes read. Asking for 100 with 60 left gives 60 and eofErr; asking for 0 gives
// noErr even at the end.
OSErr FSRead(SInt16 refNum, SInt32* count, void* buffer)
{
    Fork f;
    if (!ForkOf(refNum, f)) {
        *count = 0;
        return rfNumErr;
    }
    if (*count < 0) {
        *count = 0;
        return paramErr;
    }
    const SInt32 wanted = *count;
    SInt32 done = 0;
    char* p = static_cast<char*>(buffer);
    while (done < wanted) {
        const ssize_t r = ::read(f.fd, p + done, static_cast<size_t>(wanted - done));
        if (r < 0) {
            if (errno == EINTR)
                continue;
            *count = done;
            // For an open descriptor, EBADF means it was opened for writing only, so it is
            // reported as a matter of permission.
            return errno == EBADF ? OSErr(permErr) : ErrnoToOSErr(errno);
        }
        if (r == 0)
            break;
        done += static_cast<SInt32>(r);
    }
    *count = done;
    return done < wanted ? OSErr(eofErr) : noErr;
}

OSErr FSWrite(SInt16 refNum, SInt32* count, const void* buffer)
{
    Fork f;
    if (!ForkOf(refNum, f)) {
        *count = 0;
        return rfNumErr;
    }
    if (*count < 0) {
        *count = 0;
        return paramErr;
    }
    if (!f.writable) {
        *count = 0;
        return wrPermErr;
    }
    // One step for each call, however many passes the loop needs. A planned fault leaves the file
    // as it was.
    if (const OSErr injected = FileFaultStep(kQyFileStepWrite); injected != noErr) {
        *count = 0;
        return injected;
    }
    const SInt32 wanted = *count;
    SInt32 done = 0;
    const char* p = static_cast<const char*>(buffer);
    // Continues after a partial write. If a later pass fails, count tells how many bytes did get
    // written, and the mark has moved by that many.
    while (done < wanted) {
        const ssize_t r = ::write(f.fd, p + done, static_cast<size_t>(wanted - done));
        if (r < 0) {
            if (errno == EINTR)
                continue;
            *count = done;
            return ErrnoToOSErr(errno);
        }
        // A write that takes nothing without an error would repeat forever, so it ends as a full
        // disk.
        if (r == 0) {
            *count = done;
            return dskFulErr;
        }
        done += static_cast<SInt32>(r);
    }
    *count = done;
    return noErr;
}

OSErr GetEOF64(SInt16 refNum, SInt64* logEOF)
{
    Fork f;
    if (!ForkOf(refNum, f))
        return rfNumErr;
    struct stat st;
    if (::fstat(f.fd, &st) != 0)
        return ErrnoToOSErr(errno);
    *logEOF = static_cast<SInt64>(st.st_size);
    return noErr;
}

OSErr GetFPos64(SInt16 refNum, SInt64* filePos)
{
    Fork f;
    if (!ForkOf(refNum, f))
        return rfNumErr;
    // Moving by 0 from the current position reports the mark without changing it. The mark is the
    // descriptor's own offset, which FSRead and FSWrite move.
    const off_t pos = ::lseek(f.fd, 0, SEEK_CUR);
    if (pos < 0)
        return ErrnoToOSErr(errno);
    *filePos = static_cast<SInt64>(pos);
    return noErr;
}

OSErr SetFPos64(SInt16 refNum, SInt16 posMode, SInt64 posOff)
{
    Fork f;
    if (!ForkOf(refNum, f))
        return rfNumErr;
    SInt64 eof = 0, mark = 0;
    if (OSErr err = GetEOF64(refNum, &eof))
        return err;
    if (OSErr err = GetFPos64(refNum, &mark))
        return err;
    SInt64 target;
    switch (posMode) {
    case fsAtMark: return noErr;
    case fsFromStart: target = posOff; break;
    case fsFromLEOF: target = eof + posOff; break;
    case fsFromMark: target = mark + posOff; break;
    default: return paramErr;
    }
    // Refused before anything moves. With the mark at 40, moving by -50 from the mark gives -10,
    // and the mark stays at 40.
    if (target < 0)
        return posErr;
    OSErr result = noErr;
    // A target past the end moves the mark to the end and also reports eofErr. With 100 bytes and
    // the mark at 40, moving by 80 gives 120, so the mark lands on 100.
    if (target > eof) {
        target = eof;
        result = eofErr;
    }
    if (::lseek(f.fd, static_cast<off_t>(target), SEEK_SET) < 0)
        return ErrnoToOSErr(errno);
    return result;
}

OSErr SetFPos(SInt16 refNum, SInt16 posMode, SInt32 posOff)
{
    return SetFPos64(refNum, posMode, posOff);
}

OSErr GetFPos(SInt16 refNum, SInt32* filePos)
{
    SInt64 pos = 0;
    if (OSErr err = GetFPos64(refNum, &pos))
        return err;
    // Callers with a 32-bit result get an error for a position past 2 GB instead of a wrapped
    // number.
    if (pos > INT32_MAX)
        return fsDataTooBigErr;
    *filePos = static_cast<SInt32>(pos);
    return noErr;
}

// Gives the length FSpOpenDF recorded, without a system call. Later writes and SetEOF do not
// change it; GetEOF asks for the present length.
OSErr GetEOFAsOpened(SInt16 refNum, SInt32* logEOF)
{
    Fork f;
    if (!ForkOf(refNum, f))
        return rfNumErr;
    if (f.openedSize > INT32_MAX)
        return fsDataTooBigErr;
    *logEOF = static_cast<SInt32>(f.openedSize);
    return noErr;
}

OSErr GetEOF(SInt16 refNum, SInt32* logEOF)
{
    SInt64 eof = 0;
    if (OSErr err = GetEOF64(refNum, &eof))
        return err;
    if (eof > INT32_MAX)
        return fsDataTooBigErr;
    *logEOF = static_cast<SInt32>(eof);
    return noErr;
}

OSErr SetEOF(SInt16 refNum, SInt32 logEOF)
{
    Fork f;
    if (!ForkOf(refNum, f))
        return rfNumErr;
    if (logEOF < 0)
        return paramErr;
    if (!f.writable)
        return wrPermErr;
    if (const OSErr injected = FileFaultStep(kQyFileStepWrite); injected != noErr)
        return injected;
    // Cuts the file or extends it; an extension reads as zeros.
    if (::ftruncate(f.fd, logEOF) != 0)
        return ErrnoToOSErr(errno);
    // The mark never lies past the end.
    const off_t mark = ::lseek(f.fd, 0, SEEK_CUR);
    // ftruncate does not move the offset. Cutting to 200 bytes with the mark at 500 would make the
    // next write start at 500 and leave a gap of zeros, so the mark is set to 200.
    if (mark > logEOF)
        ::lseek(f.fd, logEOF, SEEK_SET);
    return noErr;
}

OSErr FSFlushFork(SInt16 refNum)
{
    Fork f;
    if (!ForkOf(refNum, f))
        return rfNumErr;
    if (const OSErr injected = FileFaultStep(kQyFileStepFlush); injected != noErr)
        return injected;
    // EINVAL and EROFS mean that this kind of file cannot be synced, so there is nothing to wait
    // for and the call succeeds.
    if (::fsync(f.fd) != 0 && errno != EINVAL && errno != EROFS)
        return ErrnoToOSErr(errno);
    return noErr;
}

// Flushes nothing. Callers that need data on disk use FSFlushFork on each file.
OSErr FlushVol(ConstStr63Param, SInt16)
{
    return noErr;
}

OSErr FSGetForkSpec(SInt16 refNum, FSSpec* spec)
{
    // This is the path as resolved at opening; a rename since then is not reflected.
    const std::string path = ForkPath(refNum);
    if (path.empty())
        return rfNumErr;
    return FillSpec(path, spec);
}

// The table keeps ownership: the caller must not close the descriptor and may use it only until
// FSClose.
int FSGetForkDescriptor(SInt16 refNum)
{
    Fork f;
    return ForkOf(refNum, f) ? f.fd : -1;
}

// ---- resource forks ----

SInt16 FSpOpenResFile(const FSSpec*, SInt8)
{
    // No resource fork can be opened, so the call reports eofErr through ResError and returns -1.
    QyLastResError = eofErr;
    return -1;
}

void FSpCreateResFile(const FSSpec*, OSType, OSType, ScriptCode)
{
    QyLastResError = noErr;
}

void CloseResFile(SInt16) {}
void UseResFile(SInt16) {}
SInt16 CurResFile() { return 0; }
OSErr ResError() { return QyLastResError; }

OSErr FSpOpenRF(const FSSpec* spec, SInt8, SInt16* refNum)
{
    if (refNum)
        *refNum = -1;
    // An existing file gives eofErr, as if its resource fork were empty, and a missing one fnfErr.
    return FSpExists(spec) ? eofErr : fnfErr;
}

// ---- special folders ----

std::string QyPrivateTempFolder()
{
    const char* runtime = std::getenv("XDG_RUNTIME_DIR");
    // The runtime folder is preferred. If it is unset, relative, missing or cannot hold a private
    // folder, the search goes on with TMPDIR and then /tmp.
    if (runtime && runtime[0] == '/' && IsDir(runtime)) {
        const std::string path = JoinPath(NormalizePath(runtime), "Qyntel");
        if (MakePrivateFolder(path))
            return path;
    }
    const char* tmp = std::getenv("TMPDIR");
    const std::string base = tmp && tmp[0] == '/' && IsDir(tmp) ? NormalizePath(tmp) : "/tmp";
    // These bases can be shared between users, so the user number is part of the name: user 1000
    // gets a folder ending in "-1000".
    const std::string path = JoinPath(base, "Qyntel-" + std::to_string(static_cast<unsigned long>(geteuid())));
    return MakePrivateFolder(path) ? path : std::string();
}

OSErr FindFolderSpec(OSType folderType, Boolean createFolder, FSSpec* folder)
{
    std::string path;
    switch (folderType) {
    case kPreferencesFolderType:
    case kCachedDataFolderType: {
        path = folderType == kPreferencesFolderType ? JoinPath(XdgBase("XDG_CONFIG_HOME", ".config"), "Qyntel")
                                                    : JoinPath(XdgBase("XDG_CACHE_HOME", ".cache"), "Qyntel");
        if (createFolder) {
            // The cache is private to the user; preferences get the usual mode.
            const bool made = folderType == kCachedDataFolderType ? MakePrivateFolder(path) : MakeFolders(path, 0777);
            // The path can be a folder and still be refused, when MakePrivateFolder finds that it
            // is a link, belongs to another user or cannot be restricted. That is reported as
            // denied access.
            if (!made)
                return IsDir(path) ? OSErr(afpAccessDenied) : ErrnoToOSErr(errno ? errno : EACCES);
        } else if (!IsDir(path)) {
            return fnfErr;
        }
        break;
    }
    case kDesktopFolderType:
    case kDocumentsFolderType: {
        const std::string home = HomeFolder();
        path = JoinPath(home, folderType == kDesktopFolderType ? "Desktop" : "Documents");
        // A home without such a folder serves in its place; the folder is not made, whatever
        // createFolder says.
        if (!IsDir(path))
            path = home;
        break;
    }
    case kCurrentUserFolderType:
        path = HomeFolder();
        break;
    case kTemporaryFolderType:
    case kChewableItemsFolderType:
    case kTrashFolderType:
    case kSystemFolderType:
        // Always made: callers put private temporary files here.
        path = QyPrivateTempFolder();
        if (path.empty())
            return afpAccessDenied;
        break;
    default:
        return fnfErr;
    }
    return FillSpec(path, folder);
}

OSErr FindFolder(SInt16 vRefNum, OSType folderType, Boolean createFolder, SInt16* foundVRefNum,
                 SInt32* foundDirID)
{
    if (vRefNum != 0 && vRefNum != kQyVolume && vRefNum != kOnSystemDisk && vRefNum != kUserDomain)
        return nsvErr;
    // Lets FindFolderSpec do the search and turns the result into a directory number, which
    // FSMakeFSSpec accepts as dirID in this process.
    FSSpec spec;
    if (OSErr err = FindFolderSpec(folderType, createFolder, &spec))
        return err;
    if (foundVRefNum)
        *foundVRefNum = kQyVolume;
    if (foundDirID)
        *foundDirID = InternPath(FSSpecPath(spec));
    return noErr;
}

// ---- counted write faults ----

void QyArmFileFaults(const QyFileFaultPlan& plan)
{
    std::lock_guard<std::mutex> lock(sFileFaultMutex);
    sFileFaultPlan = plan;
    // Each arming starts a new count, so failAt is relative to this call.
    sFileFaultSteps = 0;
    sFileFaultFired = false;
    sFileFaultsArmed.store(true);
}

void QyDisarmFileFaults()
{
    std::lock_guard<std::mutex> lock(sFileFaultMutex);
    // The count and the fired flag are kept, so they can still be read after disarming. Only the
    // next arming resets them.
    sFileFaultsArmed.store(false);
    sFileFaultPlan = QyFileFaultPlan{};
}

// The number of steps of the planned kinds since the last arming, including those after the fault
// fired.
SInt32 QyFileFaultSteps()
{
    std::lock_guard<std::mutex> lock(sFileFaultMutex);
    return sFileFaultSteps;
}

// Tells an operation that met the planned fault from one that ended before reaching that step.
bool QyFileFaultFired()
{
    std::lock_guard<std::mutex> lock(sFileFaultMutex);
    return sFileFaultFired;
}
