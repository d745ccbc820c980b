#pragma once
// The file system in the toolbox's terms, over POSIX.
//
// FSSpec and FSRef hold a UTF-8 path. An FSSpec also carries the classic
// fields: a volume number (always kQyVolume), the directory number of the
// parent folder and the leaf name in Mac Roman (cut to 63 characters).
// Directory numbers are handed out per process (a folder path gets a number
// the first time it is seen; "/" is fsRtDirID), so FSMakeFSSpec(vRef, dirID,
// name) works as the design expects. When the name of a spec no longer
// agrees with its path (a caller renamed the FSSpec in place), the name wins:
// the path becomes the parent folder's path plus the name (a name that is
// not one path component makes the FSSpec invalid: bdNamErr).
//
// Stored forms (for streams; meaningful only within the writing process,
// as the design's own were):
//   FSSpec, 70 bytes: vRefNum (2, big-endian), parID (4, big-endian),
//     name (64: length byte, Mac Roman characters, zero padding). When the
//     leaf name does not survive Mac Roman and 63 characters, vRefNum is
//     kQyStoredNodeVolume, parID the node number of the whole path and the
//     name is the cut Mac Roman name (for show only). A cleared spec is 70
//     zero bytes.
//   FSRef, 80 bytes: 'QyFR' (4, big-endian), node number of the path
//     (4, big-endian, from the same per-process table as directory numbers),
//     72 zero bytes.
//
// Dates are seconds since 1904 (see DateTimeUtils.h). Offsets and counts
// are the design's 32-bit ones.
#include "Platform/Toolbox/MacTypes.h"
#include "Platform/Toolbox/MacErrors.h"

#include <functional>

#include <string>
#include <vector>

enum : OSErr {
    diffVolErr = -1303,
    permErr = -54,
    fsDataTooBigErr = -1310,
    errFSRefsDifferent = -1420,
};

// Longest path an FSSpec or FSRef can hold, in UTF-8 bytes with the NUL.
constexpr size_t kQyPathMax = 1024;
// The one volume: everything is on it.
constexpr SInt16 kQyVolume = -1;
constexpr SInt16 kQyStoredNodeVolume = -2;
constexpr SInt32 fsRtParID = 1;
constexpr SInt32 fsRtDirID = 2;

struct FSSpec {
    SInt16 vRefNum;
    SInt32 parID;
    Str63 name;            // Mac Roman leaf name
    char path[kQyPathMax]; // full UTF-8 path; empty for a cleared spec
};
typedef FSSpec* FSSpecPtr;

struct FSRef {
    char path[kQyPathMax]; // full UTF-8 path; empty = no reference
};
typedef FSRef* FSRefPtr;

constexpr size_t kFSSpecStoredSize = 70;
constexpr size_t kFSRefStoredSize = 80;
constexpr OSType kFSRefStoredTag = 'QyFR';

// Stored forms (layout above). The readers return paramErr for a stored
// form that this process did not hand out (unknown number or tag).
void FSSpecToStored(const FSSpec& spec, UInt8 out[kFSSpecStoredSize]);
OSErr FSSpecFromStored(const UInt8 in[kFSSpecStoredSize], FSSpec* spec);
void FSRefToStored(const FSRef& ref, UInt8 out[kFSRefStoredSize]);
OSErr FSRefFromStored(const UInt8 in[kFSRefStoredSize], FSRef* ref);

// ---- specifications -----------------------------------------------------------

// A cleared spec: volume 0, directory 0, empty name and path.
void FSClearSpec(FSSpec* spec);
bool FSSpecIsEmpty(const FSSpec& spec);
// Same file: the paths (after the name rule above) are equal.
bool FSSpecsEqual(const FSSpec& a, const FSSpec& b);

// The FSSpec of a path (made absolute against the working folder and cleaned
// of "." and ".." parts). Returns fnfErr when the item does not exist (the
// spec is filled anyway), dirNFErr when its parent folder does not exist,
// bdNamErr when the path is empty or too long, noErr otherwise.
OSErr FSPathMakeFSSpec(const std::string& utf8Path, FSSpec* spec);
// The FSSpec's path in UTF-8 (empty for a cleared spec).
std::string FSSpecPath(const FSSpec& spec);
// The FSSpec's leaf name in UTF-8 (the full Linux name, not cut to 63).
std::string FSSpecLeafName(const FSSpec& spec);

// vRefNum 0, kQyVolume or kOnSystemDisk; dirID 0 means the working folder.
// fileName (Mac Roman, length byte) is empty (the folder itself) or one
// name: names with '/', "." and ".." are refused with bdNamErr, so a name
// read from outside never leaves the folder (paths: FSPathMakeFSSpec).
// Errors: nsvErr for another volume, dirNFErr for an unknown directory
// number or a missing parent, fnfErr when the item does not exist (spec
// filled).
OSErr FSMakeFSSpec(SInt16 vRefNum, SInt32 dirID, ConstStr255Param fileName, FSSpec* spec);

// The folder that holds the item (fnfErr for "/").
OSErr FSpGetParentFolder(const FSSpec* spec, FSSpec* parent);
// The directory number of a folder spec (dirNFErr when it is not a folder
// or does not exist).
OSErr FSpGetDirectoryID(const FSSpec* spec, SInt32* dirID, Boolean* isDirectory);
// Path of a directory number (empty when unknown).
std::string FSDirectoryPath(SInt32 dirID);

// ---- FSRef ------------------------------------------------------------------------

// fnfErr when the item does not exist.
OSErr FSpMakeFSRef(const FSSpec* spec, FSRef* ref);
// The FSSpec of a reference; fnfErr when the item no longer exists.
OSErr FSRefMakeFSSpec(const FSRef* ref, FSSpec* spec);
OSErr FSPathMakeRef(const UInt8* utf8Path, FSRef* ref, Boolean* isDirectory);
OSErr FSRefMakePath(const FSRef* ref, UInt8* path, UInt32 maxPathSize);
// True when the reference is set and the item exists.
bool FSRefIsValid(const FSRef& ref);
OSErr FSCompareFSRefs(const FSRef* a, const FSRef* b);   // noErr when the same

// ---- items --------------------------------------------------------------------------

enum : SInt16 { smSystemScript = -1, smRoman = 0 };

// Creator and type are accepted and ignored. dupFNErr when the name exists,
// dirNFErr when the folder does not. The new file is empty, mode 0666 & umask.
OSErr FSpCreate(const FSSpec* spec, OSType creator, OSType fileType, ScriptCode scriptTag);
OSErr FSpDirCreate(const FSSpec* spec, ScriptCode scriptTag, SInt32* createdDirID);
// Deletes a file or an empty folder (fBsyErr for a folder that is not empty,
// fnfErr when missing).
OSErr FSpDelete(const FSSpec* spec);
// Renames within the folder (dupFNErr when the new name exists).
OSErr FSpRename(const FSSpec* spec, ConstStr255Param newName);
OSErr FSpRenameUTF8(const FSSpec* spec, const std::string& newName);
// Exchanges the contents of two files; both keep their names (fnfErr when
// one is missing, diffVolErr across file systems).
OSErr FSpExchangeFiles(const FSSpec* source, const FSSpec* dest);
// Moves source over target with rename(2) (atomic; the target may exist),
// then syncs the folder. The source spec is left pointing at nothing.
OSErr FSpReplaceFile(const FSSpec* source, const FSSpec* target);
// A new empty file of mode 0600 from mkstemp: name = stem + 6 random
// characters, in folder (the private temporary folder when folder is null).
OSErr FSpMakeUniqueTempFile(const FSSpec* folder, const char* utf8Stem, FSSpec* outSpec);

// Whether the item exists; whether it is a folder.
bool FSpExists(const FSSpec* spec);
OSErr FSpIsFolder(const FSSpec* spec, Boolean* isFolder);

// Catalog information of an item.
enum : UInt16 { kFSNodeIsDirectoryMask = 0x0010 };
struct FSCatalogInfo {
    UInt16 nodeFlags;        // kFSNodeIsDirectoryMask for a folder
    UInt32 createDate;       // seconds since 1904 (birth time, else change time)
    UInt32 contentModDate;   // seconds since 1904
    UInt32 accessDate;
    SInt64 dataLogicalSize;  // bytes; 0 for a folder
    SInt64 dataPhysicalSize;
    SInt64 rsrcLogicalSize;  // always 0
    OSType fileType;         // always 0: no types on this file system
    OSType fileCreator;
    SInt32 parentDirID;
    SInt32 valence;          // items in a folder
};
OSErr FSpGetCatInfo(const FSSpec* spec, FSCatalogInfo* info);
// Sets the modification date only (the rest cannot be set here).
OSErr FSpSetModDate(const FSSpec* spec, UInt32 contentModDate);

// The items of a folder, sorted by UTF-8 name, without "." and "..".
// dirNFErr when it is not a folder.
OSErr FSpGetFolderItems(const FSSpec* folder, std::vector<FSSpec>& items);
// Item index (1-based) of a folder in the same order; fnfErr past the end.
OSErr FSpGetIndexedItem(const FSSpec* folder, SInt32 index, FSSpec* item);

// ---- open files --------------------------------------------------------------------

enum : SInt8 {
    fsCurPerm = 0,
    fsRdPerm = 1,
    fsWrPerm = 2,
    fsRdWrPerm = 3,
    fsRdWrShPerm = 4,
};

enum : SInt16 {
    fsAtMark = 0,
    fsFromStart = 1,
    fsFromLEOF = 2,
    fsFromMark = 3,
};

// Opens the data fork. fnfErr when missing, notAFileErr for a folder,
// permErr/afpAccessDenied when refused, tmfoErr when too many are open.
// fsCurPerm opens read-write when allowed, else read-only.
OSErr FSpOpenDF(const FSSpec* spec, SInt8 permission, SInt16* refNum);
OSErr FSClose(SInt16 refNum);
// Reads up to *count bytes at the mark; *count becomes the bytes read.
// eofErr when fewer than asked were read (the bytes read are kept).
OSErr FSRead(SInt16 refNum, SInt32* count, void* buffer);
// Writes *count bytes at the mark; *count becomes the bytes written.
// wrPermErr on a read-only fork, dskFulErr when the disk is full.
OSErr FSWrite(SInt16 refNum, SInt32* count, const void* buffer);
// posErr before the start; eofErr past the end (the mark goes to the end).
OSErr SetFPos(SInt16 refNum, SInt16 posMode, SInt32 posOff);
OSErr GetFPos(SInt16 refNum, SInt32* filePos);
OSErr GetEOF(SInt16 refNum, SInt32* logEOF);
// The length the fork had when it was opened (the opening looked already):
// GetEOF just after opening, without asking the system again.
OSErr GetEOFAsOpened(SInt16 refNum, SInt32* logEOF);
OSErr SetEOF(SInt16 refNum, SInt32 logEOF);
// 64-bit forms for files over 2 GB.
OSErr GetEOF64(SInt16 refNum, SInt64* logEOF);
OSErr SetFPos64(SInt16 refNum, SInt16 posMode, SInt64 posOff);
OSErr GetFPos64(SInt16 refNum, SInt64* filePos);
// Writes the fork to the disk (fsync).
OSErr FSFlushFork(SInt16 refNum);
OSErr FlushVol(ConstStr63Param volName, SInt16 vRefNum);   // no-op, noErr
// The FSSpec of an open fork (rfNumErr when not open).
OSErr FSGetForkSpec(SInt16 refNum, FSSpec* spec);
// The POSIX descriptor of an open fork, or -1.
int FSGetForkDescriptor(SInt16 refNum);

// ---- counted write faults (for tests) -------------------------------------------------

// While a plan is armed, the calls that put a file's bytes on disk are
// counted as steps of their kind: FSWrite and SetEOF (writes), FSFlushFork and
// FSClose of a fork open for writing (flushes), FSpReplaceFile (the rename of
// a safe save), and, only when asked for by name, FSpCreate (creates: a
// folder that refuses new files). The plan's step number failAt (from 1)
// first runs `before` when set, then fails with `error` instead of doing its
// work (a failing close still closes; noErr lets the step run). Every save
// path goes through these calls, so a test can fail each of its steps in
// turn.
enum : UInt32 {
    kQyFileStepWrite = 1,
    kQyFileStepFlush = 2,
    kQyFileStepReplace = 4,
    kQyFileStepAny = 7,
    kQyFileStepCreate = 8,
};
struct QyFileFaultPlan {
    UInt32 kinds = kQyFileStepAny;
    SInt32 failAt = 0;   // 0: count only
    OSErr error = ioErr;
    std::function<void()> before;
};
void QyArmFileFaults(const QyFileFaultPlan& plan);
void QyDisarmFileFaults();
// Steps counted since the plan was armed; whether its failure happened.
SInt32 QyFileFaultSteps();
bool QyFileFaultFired();

// ---- resource forks: none on this file system --------------------------------------

// Harmless: opening returns -1 with ResError() = eofErr (no resource fork),
// creating and closing do nothing.
SInt16 FSpOpenResFile(const FSSpec* spec, SInt8 permission);
void FSpCreateResFile(const FSSpec* spec, OSType creator, OSType fileType, ScriptCode scriptTag);
void CloseResFile(SInt16 refNum);
void UseResFile(SInt16 refNum);
SInt16 CurResFile();
OSErr ResError();
OSErr FSpOpenRF(const FSSpec* spec, SInt8 permission, SInt16* refNum);   // eofErr

// ---- special folders -----------------------------------------------------------------

enum : SInt16 { kOnSystemDisk = -32768, kUserDomain = -32763 };
enum : Boolean { kDontCreateFolder = 0, kCreateFolder = 1 };
enum : OSType {
    kPreferencesFolderType = 'pref',      // $XDG_CONFIG_HOME/Qyntel, else ~/.config/Qyntel
    kCachedDataFolderType = 'cach',       // $XDG_CACHE_HOME/Qyntel, else ~/.cache/Qyntel (0700)
    kDesktopFolderType = 'desk',          // ~/Desktop when it exists, else home
    kTemporaryFolderType = 'temp',        // private per-user folder (0700)
    kChewableItemsFolderType = 'flnt',    // same as kTemporaryFolderType
    kTrashFolderType = 'trsh',            // same as kTemporaryFolderType
    kSystemFolderType = 'macs',           // same as kTemporaryFolderType: never the system's
    kDocumentsFolderType = 'docs',        // ~/Documents when it exists, else home
    kCurrentUserFolderType = 'cusr',      // home
};
// The folder's volume and directory number; created when asked (the
// Qyntel folders are made with their parents; the cache and temporary
// folders with mode 0700, tightened to it when they exist). fnfErr when it does not
// exist and was not to be created, or for an unknown type; afpAccessDenied
// when the private temporary folder belongs to someone else.
OSErr FindFolder(SInt16 vRefNum, OSType folderType, Boolean createFolder,
                 SInt16* foundVRefNum, SInt32* foundDirID);
// Same, as a spec of the folder.
OSErr FindFolderSpec(OSType folderType, Boolean createFolder, FSSpec* folder);
// Path of the private temporary folder (created mode 0700 when missing):
// $XDG_RUNTIME_DIR/Qyntel when that variable names a folder, else
// $TMPDIR (or /tmp)/Qyntel-<uid>. Empty when it cannot be made safely.
std::string QyPrivateTempFolder();
