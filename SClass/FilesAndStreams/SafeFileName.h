#pragma once
// File names built from keyword values, sample names or population names
// come from outside: they are turned into one safe path component, checked
// to stay inside the folder chosen for them, and created exclusively, so a
// file is never written outside that folder nor over an existing one.
#include "Platform/Toolbox/Files.h"
#include "Platform/Toolbox/MacTypes.h"
#include "SClass/Strings/SString.h"

#include <string>

// The longest name most Linux file systems take, in bytes.
constexpr size_t kSafeFileNameMaxBytes = 255;
// How many numbered names SafeCreateFileInFolder tries after the name itself.
constexpr SInt32 kSafeFileNameMaxTries = 1000;

// Makes one path component of a UTF-8 name: "/", ":", NUL, control
// characters (below 0x20 and 0x7F) and malformed UTF-8 bytes become "-";
// the result is cut to maxBytes bytes without splitting a character. Returns
// false (out empty) when the result is "", "." or "..".
bool MakeSafeFileName(const std::string& utf8Name, std::string& out,
                      size_t maxBytes = kSafeFileNameMaxBytes);
// The same for a Mac Roman name; out is UTF-8.
bool MakeSafeFileNameMacRoman(const SString& macRomanName, std::string& out,
                              size_t maxBytes = kSafeFileNameMaxBytes);

// True when name is one safe component and folder/name lies directly inside
// folder (the folder's symbolic links resolved).
bool SafeNameStaysInFolder(const std::string& folderPath, const std::string& name);

// One exclusive attempt: creates folder/name (a safe component, checked to
// stay inside the folder) only when nothing of that name exists, not even a
// symbolic link. noErr and outFile set; dupFNErr (-48) when the name exists;
// bdNamErr when the name is refused; dirNFErr when the folder is missing;
// other file-system errors as they come.
OSErr SafeCreateFileExclusive(const FSSpec& folder, const std::string& safeName, FSSpec& outFile);

// The name with a number put before its extension: "data.fcs", 2 gives
// "data 2.fcs" (a name without extension, or starting with its only period,
// gets the number at the end), still at most maxBytes bytes.
std::string SafeNumberedName(const std::string& safeName, SInt32 number,
                             size_t maxBytes = kSafeFileNameMaxBytes);

// Makes the name safe and creates the file exclusively; when the name exists
// tries "name 2.ext", "name 3.ext"... instead of overwriting. noErr with
// outFile set, bdNamErr for a refused name, dupFNErr when every try exists,
// other errors as the file system gives them (no further tries).
OSErr SafeCreateFileInFolder(const FSSpec& folder, const std::string& utf8Name, FSSpec& outFile,
                             SInt32 maxTries = kSafeFileNameMaxTries);

// A new file written safely under a name already made for it (an empty file
// from SafeCreateFileExclusive): the bytes go to a temporary file beside it,
// which takes the name only once complete and on disk. Until Commit succeeds
// both go with this object, so a failed or cancelled write leaves nothing
// behind.
class StSafeNewFile {
public:
    // Raises the error of making the temporary file (the reserved file goes).
    // With replacing, reserved is an existing file the person chose to
    // replace: it stays as it was unless Commit succeeds.
    explicit StSafeNewFile(const FSSpec& reserved, bool replacing = false);
    ~StSafeNewFile();
    StSafeNewFile(const StSafeNewFile&) = delete;
    StSafeNewFile& operator=(const StSafeNewFile&) = delete;

    const FSSpec& Temporary() const { return fTemporary; }
    const FSSpec& Reserved() const { return fReserved; }
    bool IsCommitted() const { return fCommitted; }
    // The temporary file must be closed by its writer. Flushes it to disk and
    // renames it over the reserved name; raises the error of a failing step.
    void Commit();

private:
    FSSpec fReserved;
    FSSpec fTemporary;
    bool fCommitted = false;
    bool fReplacing = false;
};
