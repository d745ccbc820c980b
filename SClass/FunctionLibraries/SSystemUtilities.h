#pragma once
// Folders, free space, file names and the names of the computer and its user.
#include "Platform/Toolbox/Files.h"
#include "Platform/Toolbox/MacTypes.h"
#include "SClass/Strings/SString.h"

// Free kilobytes on the file system of the cache folder (there is one volume;
// vRefNum is not used); 0 when it cannot be asked.
UInt32 GetVolumeFreeSpaceKB(short vRefNum);
// Free kilobytes on the file system holding path; 0 when it cannot be asked.
UInt32 GetFreeSpaceKBAt(const std::string& utf8Path);
// blockSize x freeBlocks / 1024 in 64 bits, saturated at 0xFFFFFFFF.
UInt32 FreeSpaceKB(UInt64 blockSize, UInt64 freeBlocks);

// Turns a Mac Roman text into one file name: '/' becomes '-', NUL and the
// other control characters become spaces, bytes 128-255 stay; at most 31
// characters. Never "", "." or "..": those become "-", "-" and "--".
void MakeIntoFilename(SString& text);

// The name of the folder that holds the item; the item's own name when the
// folder cannot be had.
SString GetParentFolder(FSSpec* item);
// The first folder inside (volume, directory) whose name equals name without
// regard to case: 0 with its volume and directory number, or fnfErr (-43).
OSErr LookForFolder(SString name, short& ioVolume, long& ioDirID);

// The computer's name (gethostname), empty when none.
void GetMachineName(SString& outName);
// The user's login name (shortName) or full name (the first field of the
// account's comment, the login name when that is empty); empty when none.
void GetUserName(SString& outName, bool shortName);
// Whether the program may do what only an administrator may: true only for
// root, whose files alone guard what this protects. Never asks and never
// throws.
bool AuthorizeUser();
