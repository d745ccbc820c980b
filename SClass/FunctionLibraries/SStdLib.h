#pragma once
// Whole-file helpers and small system helpers of the toolkit. The folder,
// system and alias helpers live in SSystemUtilities.h and SAliasUtilities.h,
// opening documents in other programs in SAppLaunch.h; this header brings
// them all.
#include "Platform/Toolbox/Files.h"
#include "Platform/Toolbox/MacTypes.h"
#include "SClass/FunctionLibraries/SAliasUtilities.h"
#include "SClass/FunctionLibraries/SAppLaunch.h"
#include "SClass/FunctionLibraries/SSystemUtilities.h"

// Alert 4000: the feature is not available. Returns when dismissed.
void TBDAlert();

constexpr SInt16 kTBDAlertID = 4000;

// The characters the file helpers use.
constexpr char kSlash = '/';
constexpr char kDash = '-';
constexpr char kSpace = ' ';
constexpr char kColon = ':';
constexpr char kEllipses = static_cast<char>(0xC9);   // Mac Roman ellipsis

// The open dialog limited to four file types (0 entries are ignored; all 0
// means any file). True when a file was chosen.
Boolean GetFile(FSSpec& outFile, OSType type1, OSType type2, OSType type3, OSType type4);

// Replaces the file with length bytes of data. The bytes go to a temporary
// file beside it, which takes the file's name only once written and on disk,
// so a failed write leaves the old file as it was. Creator and type are
// accepted and ignored (this file system keeps none). Returns the error of
// the first failing step.
OSErr WriteFile(char* data, long length, FSSpec& file, long creator, long type);
OSErr WriteBlockToFile(char* data, long length, FSSpec& file, long creator, long type);

// The whole data fork in a new handle; null when the file cannot be opened or
// read. Throws 'nilP' (after closing the file) when no handle can be had.
Handle ReadHandleFromFile(FSSpec* file);
// GetFile with the four types, then the file's contents; null when
// cancelled. The chosen file goes to outFile when it is not null.
Handle ReadHandleFromFile(OSType type1, OSType type2, OSType type3, OSType type4, FSSpec* outFile);
// Any file, asked with the title "Read File" and "Select a text file.".
Handle ReadHandleFromTextFile(FSSpec* outFile);

// "No file": volume and directory 0, empty name.
void ClearFSSpec(FSSpec* spec);
// True when volume and directory are both set.
Boolean TestFSSpec(const FSSpec* spec);
Boolean IsDummyFSSpec(const FSSpec* spec);

// True when the item exists and is a folder.
Boolean IsDirectory(FSSpec* item);
// A folder's directory number; dirNFErr (-120) for anything else.
OSErr GetFolderDirID(FSSpec* folder, long* outDirID);
// The running program's own file (/proc/self/exe).
OSErr GetAppSpec(FSSpec* outSpec);
