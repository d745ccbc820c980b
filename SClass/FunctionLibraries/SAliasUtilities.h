#pragma once
// Aliases of data files and the ways to find a moved file again.
//
// An alias is a handle: 'QyAl' (4 bytes, big-endian), the length of the
// file's full UTF-8 path (4 bytes, big-endian), the path bytes. It records
// where the file was; resolving it looks there, and the searches below
// re-root that path in other folders. Every candidate must be a regular file
// that lies inside the folder it was looked for in (symbolic links that lead
// out of it are refused).
#include "Platform/Toolbox/Files.h"
#include "Platform/Toolbox/MacTypes.h"
#include "SClass/Strings/SString.h"
#include "SClass/Strings/SStringArray.h"

typedef Handle AliasHandle;

constexpr OSType kAliasTag = 'QyAl';

// Resolution rules.
enum : UInt32 {
    kARMMountVol = 0x001,       // may mount a missing volume (nothing to mount here)
    kARMNoUI = 0x002,
    kARMMultVols = 0x008,
    kARMSearch = 0x100,
    kARMSearchMore = 0x200,     // look for the name below the nearest folder left
    kARMSearchRelFirst = 0x400,
};

// A new alias of the file; the file need not exist.
OSErr MakeNewAlias(const FSSpec* file, AliasHandle* outAlias);
// Points the alias at the file; changed tells whether it pointed elsewhere.
OSErr SafeUpdateAlias(const FSSpec* file, AliasHandle alias, Boolean* changed);
// The name of the file the alias records (Mac Roman); paramErr for a handle
// that is no alias (name left empty).
OSErr SafeGetAliasName(AliasHandle alias, SString& name);
// The recorded path in UTF-8; empty for a null or invalid alias.
std::string AliasPath(AliasHandle alias);
// The components of the recorded path (Mac Roman), the file's name last;
// nothing for a null alias.
void GetFullPath(AliasHandle alias, SStringArray& components, bool unused);
// The folders from the root down to the item, then the item's name.
OSErr GetFullPath(const FSSpec* item, SStringArray& components);
OSErr GetFullPath(const FSRef* item, SStringArray& components);
// Finds the alias's file: 0 and out when the recorded file is there (or,
// with kARMSearchMore, a file of its name below the nearest folder of the
// recorded path that still exists); nsvErr (-35) when even the top folder of
// the recorded path is gone (a missing volume), else fnfErr.
OSErr MatchAlias(const FSSpec* fromFile, UInt32 rules, AliasHandle alias, FSSpec* out);
// Re-roots the alias's path in folder (and, when extended, in its parent):
// 0 and out for the first candidate that is a regular file below the folder
// searched (its parent for the extended tries), else fnfErr. A recorded path
// with an empty, "." or ".." part or a NUL finds nothing.
OSErr MatchFileWithinDirectory(const FSSpec& folder, AliasHandle alias, FSSpec* out, bool extended);

// True when path names a regular file (after symbolic links) that lies inside
// folder (both made canonical).
bool IsRegularFileInside(const std::string& folder, const std::string& path);
// A base name taken from outside (a keyword value): not empty, not "." or
// "..", without "/" or NUL.
bool IsSafeBaseName(const SString& name);
