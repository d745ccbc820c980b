/*
 * Cleans a name into one path component, checks that it lands directly in the chosen folder and
 * creates the file there with an exclusive open, trying numbered names while the name is taken.
 * StSafeNewFile takes such a reserved file, or an existing one to be replaced, and gives its
 * writer a temporary file. Commit flushes that file, sets its mode and puts it in the reserved
 * file's place; until then the destructor deletes it, and the reserved file too unless replacing.
 * The functions report failure by their results, the class by raising.
 */
#include "SClass/FilesAndStreams/SafeFileName.h"

#include "Platform/Framework/LException.h"
#include "Platform/Toolbox/FileErrors.h"
#include "Platform/Toolbox/TextUtils.h"

#include <cerrno>
#include <climits>
#include <cstdlib>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {

bool Refused(const std::string& name)
{
    return name.empty() || name == "." || name == "..";
}

// The real path of a folder ("" when it cannot be had).
std::string RealFolder(const std::string& path)
{
    char* real = ::realpath(path.c_str(), nullptr);
    if (real == nullptr) return std::string();
    std::string out(real);
    std::free(real);
    return out;
}

}   // namespace

bool MakeSafeFileName(const std::string& utf8Name, std::string& out, size_t maxBytes)
{
    // out is cleared before utf8Name is read, so the two must not be the same string.
    out.clear();
    size_t i = 0;
    while (i < utf8Name.size()) {
        const unsigned char c = static_cast<unsigned char>(utf8Name[i]);
        std::string piece;
        if (c < 0x80) {
            // A slash separates components in POSIX paths and a colon does in classic Mac paths,
            // so either one could turn a single name into several.
            piece.assign(1, (c < 0x20 || c == 0x7F || c == '/' || c == ':') ? '-' : char(c));
            ++i;
        } else {
            UInt32 code = 0;
            const size_t n = DecodeUTF8(utf8Name, i, code);
            if (n == 0) {
                piece = "-";   // a malformed byte never reaches the file system
                ++i;
            } else {
                // C1 control characters are control characters too.
                piece = (code >= 0x80 && code < 0xA0) ? std::string("-") : utf8Name.substr(i, n);
                i += n;
            }
        }
        // With maxBytes 4, "abc" followed by a two-byte character stops at "abc", because 3 + 2
        // exceeds 4.
        if (out.size() + piece.size() > maxBytes) break;   // never half a character
        out += piece;
    }
    if (Refused(out)) {
        out.clear();
        return false;
    }
    return true;
}

bool MakeSafeFileNameMacRoman(const SString& macRomanName, std::string& out, size_t maxBytes)
{
    return MakeSafeFileName(
        MacRomanToUTF8(macRomanName.Data(), static_cast<size_t>(macRomanName.Length())), out,
        maxBytes);
}

bool SafeNameStaysInFolder(const std::string& folderPath, const std::string& name)
{
    std::string safe;
    // The limit is the name's own length, so nothing is cut for size in a name that is already
    // clean; any difference means a character was replaced.
    if (!MakeSafeFileName(name, safe, name.size()) || safe != name) return false;
    const std::string folder = RealFolder(folderPath);
    if (folder.empty()) return false;
    // The item itself may not exist yet: its parent must be the folder.
    const std::string full = folder == "/" ? "/" + name : folder + "/" + name;
    const size_t slash = full.rfind('/');
    const std::string parent = slash == 0 ? std::string("/") : full.substr(0, slash);
    return RealFolder(parent) == folder && full.substr(slash + 1) == name;
}

OSErr SafeCreateFileExclusive(const FSSpec& folder, const std::string& safeName, FSSpec& outFile)
{
    const std::string folderPath = FSSpecPath(folder);
    if (folderPath.empty()) return dirNFErr;
    if (RealFolder(folderPath).empty()) return dirNFErr;
    if (!SafeNameStaysInFolder(folderPath, safeName)) return bdNamErr;
    // The root folder already ends in a slash, so adding another is skipped: the result is
    // "/name", not "//name".
    const std::string path = RealFolder(folderPath) + (RealFolder(folderPath) == "/" ? "" : "/") + safeName;
    // O_EXCL also refuses a symbolic link of that name, dangling or not.
    const int fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC | O_NOFOLLOW, 0666);
    if (fd < 0) {
        switch (errno) {
        case EEXIST: return dupFNErr;
        case ENOENT:
        case ENOTDIR: return dirNFErr;
        case EACCES:
        case EPERM: return permErr;
        case ENAMETOOLONG: return bdNamErr;
        case ENOSPC: return dskFulErr;
        case EROFS: return wPrErr;
        default: return ioErr;
        }
    }
    ::close(fd);
    // The file exists by now; if no FSSpec can be made for it, it is removed again, since the
    // caller would have no handle on it.
    const OSErr err = FSPathMakeFSSpec(path, &outFile);
    if (err != noErr) {
        ::unlink(path.c_str());
        return err;
    }
    return noErr;
}

std::string SafeNumberedName(const std::string& safeName, SInt32 number, size_t maxBytes)
{
    const std::string suffix = " " + std::to_string(number);
    const size_t dot = safeName.rfind('.');
    const bool hasExtension = dot != std::string::npos && dot > 0;
    std::string stem = hasExtension ? safeName.substr(0, dot) : safeName;
    const std::string extension = hasExtension ? safeName.substr(dot) : std::string();
    // The sizes are unsigned, so they are compared before subtracting to keep the result from
    // wrapping. For "data.fcs", number 2 and maxBytes 9, the suffix takes 2 bytes and the
    // extension 4, which leaves room for 3: "dat 2.fcs".
    const size_t room = maxBytes > suffix.size() + extension.size()
                            ? maxBytes - suffix.size() - extension.size()
                            : 0;
    if (stem.size() > room) {
        // Cut on a character boundary: drop UTF-8 continuation bytes too.
        size_t cut = room;
        while (cut > 0 && (static_cast<unsigned char>(stem[cut]) & 0xC0) == 0x80) --cut;
        stem.resize(cut);
    }
    return stem + suffix + extension;
}

OSErr SafeCreateFileInFolder(const FSSpec& folder, const std::string& utf8Name, FSSpec& outFile,
                             SInt32 maxTries)
{
    std::string safe;
    if (!MakeSafeFileName(utf8Name, safe)) return bdNamErr;
    OSErr err = SafeCreateFileExclusive(folder, safe, outFile);
    // Numbers run from 2 to maxTries + 1, so a maxTries of 3 tries 2, 3 and 4 after the plain
    // name.
    for (SInt32 n = 2; err == dupFNErr && n <= maxTries + 1; ++n)
        err = SafeCreateFileExclusive(folder, SafeNumberedName(safe, n), outFile);
    return err;
}

// ---- a new file written through a temporary file ------------------------------------------

StSafeNewFile::StSafeNewFile(const FSSpec& reserved, bool replacing)
    : fReserved(reserved), fTemporary{}, fReplacing(replacing)
{
    FSSpec folder;
    OSErr err = FSpGetParentFolder(&reserved, &folder);
    if (err == noErr) err = FSpMakeUniqueTempFile(&folder, ".qyntel-save-", &fTemporary);
    if (err != noErr) {
        // A constructor that throws never gets its destructor run, so the reserved file has to be
        // deleted here.
        if (!fReplacing) FSpDelete(&fReserved);
        Throw_(err);
    }
}

StSafeNewFile::~StSafeNewFile()
{
    if (fCommitted) return;
    FSpDelete(&fTemporary);
    if (!fReplacing) FSpDelete(&fReserved);
}

void StSafeNewFile::Commit()
{
    SInt16 refNum = 0;
    OSErr err = FSpOpenDF(&fTemporary, fsRdPerm, &refNum);
    if (err == noErr) {
        err = FSFlushFork(refNum);
        const OSErr closeErr = FSClose(refNum);
        // The fork is closed even when the flush failed, and the earlier of the two errors is the
        // one kept.
        if (err == noErr) err = closeErr;
    }
    // The temporary file is private; the file it becomes gets the mode of the
    // name it takes: a new file's (made through the umask) or the mode of the
    // file being replaced.
    if (err == noErr) {
        struct stat st;
        mode_t mode = 0;
        if (::stat(FSSpecPath(fReserved).c_str(), &st) == 0) {
            mode = st.st_mode & 07777;
        } else {
            // The umask can be read only by setting it, so it is set to 0 and put back at once. A
            // mask of 022 gives mode 0644.
            const mode_t mask = ::umask(0);
            ::umask(mask);
            mode = 0666 & ~mask;
        }
        if (::chmod(FSSpecPath(fTemporary).c_str(), mode) != 0) err = ErrnoToOSErr(errno);
    }
    // The replacement comes after the flush and the mode change, so the reserved name never refers
    // to a file that still lacks either.
    if (err == noErr) err = FSpReplaceFile(&fTemporary, &fReserved);
    ThrowIfOSErr_(err);
    // Set last: an error raised above leaves it false, and the destructor then cleans up.
    fCommitted = true;
}
