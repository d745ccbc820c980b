#include "SClass/FunctionLibraries/SAliasUtilities.h"

#include "Platform/Toolbox/MacMemory.h"
#include "Platform/Toolbox/TextUtils.h"

#include <climits>
#include <cstring>
#include <sys/stat.h>
#include <filesystem>
#include <system_error>
#include <unordered_map>

namespace fs = std::filesystem;

namespace {

constexpr Size kAliasHeaderSize = 8;
// Bounds of the wider search: folder levels below its start, items looked at.
constexpr int kSearchMoreDepth = 4;
constexpr int kSearchMoreItems = 20000;

void PutBig32(UInt8* p, UInt32 v)
{
    p[0] = static_cast<UInt8>(v >> 24);
    p[1] = static_cast<UInt8>(v >> 16);
    p[2] = static_cast<UInt8>(v >> 8);
    p[3] = static_cast<UInt8>(v);
}

UInt32 GetBig32(const UInt8* p)
{
    return (UInt32{p[0]} << 24) | (UInt32{p[1]} << 16) | (UInt32{p[2]} << 8) | p[3];
}

OSErr WriteAlias(AliasHandle alias, const std::string& path)
{
    const Size size = kAliasHeaderSize + static_cast<Size>(path.size());
    SetHandleSize(alias, size);
    if (GetHandleSize(alias) != size) return memFullErr;
    UInt8* p = reinterpret_cast<UInt8*>(*alias);
    PutBig32(p, kAliasTag);
    PutBig32(p + 4, static_cast<UInt32>(path.size()));
    if (!path.empty()) std::memcpy(p + kAliasHeaderSize, path.data(), path.size());
    return noErr;
}

// The components of a UTF-8 path, without empty ones.
std::vector<std::string> SplitPath(const std::string& path)
{
    std::vector<std::string> parts;
    size_t start = 0;
    while (start <= path.size()) {
        size_t slash = path.find('/', start);
        if (slash == std::string::npos) slash = path.size();
        if (slash > start) parts.push_back(path.substr(start, slash - start));
        start = slash + 1;
    }
    return parts;
}

std::string JoinPath(const std::vector<std::string>& parts, size_t from, size_t to)
{
    std::string path;
    for (size_t i = from; i < to; ++i) {
        path += '/';
        path += parts[i];
    }
    return path.empty() ? std::string("/") : path;
}

// The candidate is taken when it is a regular file inside folder.
bool Take(const std::string& folder, const std::string& candidate, FSSpec* out)
{
    if (!IsRegularFileInside(folder, candidate)) return false;
    FSSpec spec;
    if (FSPathMakeFSSpec(candidate, &spec) != noErr) return false;
    if (out != nullptr) *out = spec;
    return true;
}

// The system names nothing by a path this long (it refuses to look one up),
// so such a path is never tried.
bool TooLongToName(size_t length) { return length >= PATH_MAX; }

// Without copying the path: a walk up a long path asks this once a level.
bool IsDirectory(const char* path)
{
    struct stat info {};
    return ::stat(path, &info) == 0 && S_ISDIR(info.st_mode);
}

// The total length of "/" and each part from each index on (the last entry,
// past the parts, is 0): what a tail of the path adds to a folder.
std::vector<size_t> TailLengths(const std::vector<std::string>& parts)
{
    std::vector<size_t> tails(parts.size() + 1, 0);
    for (size_t i = parts.size(); i-- > 0;) tails[i] = tails[i + 1] + 1 + parts[i].size();
    return tails;
}

// A folder on another device than its parent: a mounted volume.
bool AliasIsMountPoint(const std::string& path)
{
    struct stat self {}, parent {};
    if (::stat(path.c_str(), &self) != 0 || !S_ISDIR(self.st_mode)) return false;
    const std::string up = path + "/..";
    if (::stat(up.c_str(), &parent) != 0) return false;
    return self.st_dev != parent.st_dev || self.st_ino == parent.st_ino;
}

// Whether the volume that held a recorded path is gone. Below the folders
// where removable media and network shares are mounted, the volume is the
// mount point one or two levels down (a per-user folder may come first);
// it is missing when neither is mounted now (an empty mount folder left
// behind counts as missing). Elsewhere the volume is missing only when not
// even the first folder of the path exists.
bool AliasVolumeMissing(const std::vector<std::string>& parts, size_t existingFolders)
{
    size_t root = 0;
    if (parts.size() > 2 && parts[0] == "run" && parts[1] == "media")
        root = 2;
    else if (parts.size() > 1 && (parts[0] == "media" || parts[0] == "mnt" || parts[0] == "Volumes"))
        root = 1;
    if (root == 0) return existingFolders == 0;
    for (size_t depth = root + 1; depth <= root + 2 && depth < parts.size(); ++depth)
        if (AliasIsMountPoint(JoinPath(parts, 0, depth))) return false;
    return true;
}

// Breadth-first through at most kSearchMoreDepth levels below folder.
bool FindNameBelow(const std::string& folder, const std::string& name, FSSpec* out)
{
    std::vector<std::string> level{folder};
    int seen = 0;
    for (int depth = 0; depth <= kSearchMoreDepth && !level.empty(); ++depth) {
        for (const std::string& dir : level)
            if (Take(folder, dir + "/" + name, out)) return true;
        std::vector<std::string> next;
        for (const std::string& dir : level) {
            std::error_code ec;
            fs::directory_iterator it(dir, fs::directory_options::skip_permission_denied, ec);
            for (; !ec && it != fs::directory_iterator(); it.increment(ec)) {
                if (++seen > kSearchMoreItems) return false;
                std::error_code sec;
                if (it->is_directory(sec) && !it->is_symlink(sec)) next.push_back(it->path().string());
            }
        }
        level.swap(next);
    }
    return false;
}

}  // namespace

bool IsRegularFileInside(const std::string& folder, const std::string& path)
{
    // Asked of many candidates that are not there: the path is not parsed
    // into parts before one is.
    struct stat info {};
    if (::stat(path.c_str(), &info) != 0 || !S_ISREG(info.st_mode)) return false;
    std::error_code ec;
    const fs::path base = fs::canonical(folder, ec);
    if (ec) return false;
    const fs::path real = fs::canonical(path, ec);
    if (ec) return false;
    const std::string b = base.string(), r = real.string();
    if (b == "/") return r.size() > 1;
    return r.size() > b.size() + 1 && r.compare(0, b.size(), b) == 0 && r[b.size()] == '/';
}

bool IsSafeBaseName(const SString& name)
{
    if (name.IsEmpty() || name.IsEqual(SString(".")) || name.IsEqual(SString(".."))) return false;
    for (SInt32 i = 0; i < name.Length(); ++i)
        if (name.Data()[i] == '/' || name.Data()[i] == '\0') return false;
    return true;
}

OSErr MakeNewAlias(const FSSpec* file, AliasHandle* outAlias)
{
    if (outAlias == nullptr) return paramErr;
    *outAlias = nullptr;
    if (file == nullptr || FSSpecIsEmpty(*file)) return paramErr;
    const std::string path = FSSpecPath(*file);
    // Made at its size: growing an empty handle costs a reallocation.
    Handle h = NewHandle(kAliasHeaderSize + static_cast<Size>(path.size()));
    if (h == nullptr) return memFullErr;
    const OSErr err = WriteAlias(h, path);
    if (err != noErr) {
        DisposeHandle(h);
        return err;
    }
    *outAlias = h;
    return noErr;
}

OSErr SafeUpdateAlias(const FSSpec* file, AliasHandle alias, Boolean* changed)
{
    if (changed != nullptr) *changed = false;
    if (file == nullptr || alias == nullptr || FSSpecIsEmpty(*file)) return paramErr;
    const std::string path = FSSpecPath(*file);
    if (AliasPath(alias) == path) return noErr;
    if (changed != nullptr) *changed = true;
    return WriteAlias(alias, path);
}

std::string AliasPath(AliasHandle alias)
{
    if (alias == nullptr || *alias == nullptr) return std::string();
    const Size size = GetHandleSize(alias);
    if (size < kAliasHeaderSize) return std::string();
    const UInt8* p = reinterpret_cast<const UInt8*>(*alias);
    if (GetBig32(p) != kAliasTag) return std::string();
    const UInt32 n = GetBig32(p + 4);
    if (n > static_cast<UInt32>(size - kAliasHeaderSize)) return std::string();
    return std::string(reinterpret_cast<const char*>(p + kAliasHeaderSize), n);
}

OSErr SafeGetAliasName(AliasHandle alias, SString& name)
{
    name.Clear();
    const std::string path = AliasPath(alias);
    if (path.empty()) return paramErr;
    const std::vector<std::string> parts = SplitPath(path);
    if (parts.empty()) return paramErr;
    name.Assign(UTF8ToMacRoman(parts.back()).c_str());
    return noErr;
}

void GetFullPath(AliasHandle alias, SStringArray& components, bool)
{
    const std::string path = AliasPath(alias);
    if (path.empty()) return;
    for (const std::string& part : SplitPath(path))
        components[SStringArray::NextNewElement]->Assign(UTF8ToMacRoman(part).c_str());
}

OSErr GetFullPath(const FSSpec* item, SStringArray& components)
{
    if (item == nullptr || FSSpecIsEmpty(*item)) return paramErr;
    for (const std::string& part : SplitPath(FSSpecPath(*item)))
        components[SStringArray::NextNewElement]->Assign(UTF8ToMacRoman(part).c_str());
    return noErr;
}

OSErr GetFullPath(const FSRef* item, SStringArray& components)
{
    if (item == nullptr || item->path[0] == '\0') return paramErr;
    FSSpec spec;
    const OSErr err = FSRefMakeFSSpec(item, &spec);
    if (err != noErr) return err;
    return GetFullPath(&spec, components);
}

OSErr MatchAlias(const FSSpec*, UInt32 rules, AliasHandle alias, FSSpec* out)
{
    const std::string path = AliasPath(alias);
    if (path.empty()) return paramErr;
    const std::vector<std::string> parts = SplitPath(path);
    if (parts.empty()) return paramErr;
    // The recorded folders, the first k of them making the text's first
    // ends[k] characters: a walk up cuts the one text shorter.
    std::string folders;
    std::vector<size_t> ends(parts.size(), 0);
    for (size_t k = 0; k + 1 < parts.size(); ++k) {
        folders += '/';
        folders += parts[k];
        ends[k + 1] = folders.size();
    }
    if (Take(folders.empty() ? std::string("/") : folders, path, out)) return noErr;
    // The nearest folder of the recorded path that is still there.
    size_t keep = parts.size() - 1;
    for (; keep > 0; --keep) {
        folders.resize(ends[keep]);
        if (!TooLongToName(folders.size()) && IsDirectory(folders.c_str())) break;
    }
    if ((rules & kARMSearchMore) != 0 && keep > 0 && FindNameBelow(folders, parts.back(), out)) return noErr;
    return AliasVolumeMissing(parts, keep) ? nsvErr : fnfErr;
}

OSErr MatchFileWithinDirectory(const FSSpec& folder, AliasHandle alias, FSSpec* out, bool extended)
{
    const std::string recorded = AliasPath(alias);
    const std::vector<std::string> a = SplitPath(recorded);
    if (a.empty() || FSSpecIsEmpty(folder)) return fnfErr;
    // The recorded path comes from a file: a "." or ".." part could lead the
    // candidate out of the folder once the path is made, and an empty part
    // ("a//b") is no name at all.
    for (const std::string& part : a)
        if (part == "." || part == ".." || part.find('\0') != std::string::npos) return fnfErr;
    if (recorded.find("//") != std::string::npos) return fnfErr;
    const std::vector<std::string> d = SplitPath(FSSpecPath(folder));
    const std::string searched = JoinPath(d, 0, d.size());
    // Each tail of the recorded path is tried after a folder; one too long
    // to name anything is not made at all, so that a path of many parts
    // costs no more than its length.
    const std::vector<size_t> tails = TailLengths(a);
    auto tail = [&a](std::string candidate, size_t from) {
        for (size_t j = from; j < a.size(); ++j) candidate += "/" + a[j];
        return candidate;
    };
    // Where each name first stands on the folder's path.
    std::unordered_map<std::string, size_t> firstAt;
    for (size_t k = d.size(); k-- > 0;) firstAt[d[k]] = k;
    // A component of the recorded path that also names a folder on the
    // folder's path: that folder followed by the rest of the recorded path.
    for (size_t i = 0; i + 1 < a.size(); ++i) {
        const auto at = firstAt.find(a[i]);
        if (at == firstAt.end()) continue;
        // The candidate must lie below the folder searched, not merely
        // below the folder of that name higher up its path.
        const std::string base = JoinPath(d, 0, at->second + 1);
        if (!TooLongToName(base.size() + tails[i + 1]) && Take(searched, tail(base, i + 1), out)) return noErr;
    }
    if (extended && !d.empty()) {
        const std::string parent = JoinPath(d, 0, d.size() - 1);
        const std::string base = parent == "/" ? std::string() : parent;
        for (size_t j = 0; j < a.size(); ++j)
            if (!TooLongToName(base.size() + tails[j]) && Take(parent, tail(base, j), out)) return noErr;
    }
    return fnfErr;
}
