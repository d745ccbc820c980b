#pragma once
// The 1024-byte header at the start of a binary workspace file. In memory the
// integer fields are in host order; in the file every one is big-endian and
// every byte not named is 0.
#include "Platform/Toolbox/MacTypes.h"
#include "SClass/SRecListWindow/SRecListDocument.h"
#include "SClass/Strings/SString.h"
#include "Source/Data/Parameters/SampleIDT.h"

#include <cstddef>

class LStream;

// The oldest binary workspace format read (the one written is
// kCurrentWorkspaceVersion, WorkspaceConstants.h).
constexpr SInt32 kOldestWorkspaceFileVersion = 22;
constexpr SInt32 kWorkspaceFileHeaderSize = 1024;
constexpr OSType kWorkspaceFileType = 'FWks';
constexpr OSType kQyntelCreator = 'QYNt';
// The oldest application that reads the version written.
constexpr const char* kWorkspaceMinimumAppVersion = "9.9.6";

// Codes with which reading a workspace file fails (kept in fReadError).
enum : SInt16 {
    kWSReadBadMagic = 39,
    kWSReadInUseCancelled = 88,
    kWSReadFailed = 201,
    kWSReadTooOld = 205,
    kWSReadTooNew = 206,
    kWSReadShortCancelled = 208
};

struct WorkspaceFileHeader {
    char magic[8];                            // "Qyntel" and two zero bytes
    UInt32 version;                           // format version
    UInt32 reserved1;
    UInt32 reserved2;
    Rect windowRect;                          // workspace window's content, global
    SampleIDT sampleID;                       // written empty
    SRecListPersistanceRec tableEditorRec;
    SRecListPersistanceRec layoutEditorRec;
    UInt32 desktopWidth;
    UInt32 desktopHeight;
    UInt32 fileLength;                        // stream length after the last section
    UInt32 creationDate;                      // seconds since 1904
    UInt32 saveDate;                          // seconds since 1904
    UInt32 inUseTime;                         // 0: not open anywhere
    char inUseUser[64];                       // zero-terminated, at most 63 characters
    char minimumAppVersion[8];                // text, zero-padded
    char filler[848];

    // All zero, then the magic, version and the minimum application
    // version.
    void Init(UInt32 formatVersion);
    bool HasValidMagic() const;
    // The minimum application version up to the first zero byte, without
    // leading and trailing blanks.
    SString MinimumAppVersionText() const;
    SString InUseUserText() const;
    // Keeps at most 63 characters and a zero byte.
    void SetInUseUser(const SString& user);
    // Reverses every integer field in place (on a little-endian host).
    void SwapBigToHost();
    void SwapHostToBig() { SwapBigToHost(); }
};
static_assert(sizeof(WorkspaceFileHeader) == kWorkspaceFileHeaderSize);
static_assert(offsetof(WorkspaceFileHeader, version) == 8);
static_assert(offsetof(WorkspaceFileHeader, windowRect) == 20);
static_assert(offsetof(WorkspaceFileHeader, sampleID) == 28);
static_assert(offsetof(WorkspaceFileHeader, tableEditorRec) == 40);
static_assert(offsetof(WorkspaceFileHeader, layoutEditorRec) == 60);
static_assert(offsetof(WorkspaceFileHeader, desktopWidth) == 80);
static_assert(offsetof(WorkspaceFileHeader, fileLength) == 88);
static_assert(offsetof(WorkspaceFileHeader, creationDate) == 92);
static_assert(offsetof(WorkspaceFileHeader, inUseTime) == 100);
static_assert(offsetof(WorkspaceFileHeader, inUseUser) == 104);
static_assert(offsetof(WorkspaceFileHeader, minimumAppVersion) == 168);

// The question asked before opening a workspace marked in use: the time since
// the mark (now and inUseTime in seconds since 1904) and the user named.
SString ElapsedSinceInUsePhrase(UInt32 inUseTime, UInt32 now);
SString MakeInUseQuestionText(const WorkspaceFileHeader& header, UInt32 now);

// The notification shown for a file too old to read (versions up to 20).
SInt16 TooOldWorkspaceNotification(SInt32 version);

// The record after the last section of a file: the tag, the length of the
// bytes before it and their CRC-32, big-endian. Readers stop after the
// layouts and never reach it, so files that carry it open in programs that
// do not know it, and files without it open as before. The in-use mark
// (bytes 100 to 167) is rewritten in place on every open and counts as
// zeros.
constexpr OSType kWorkspaceChecksumTag = 'QYsm';
constexpr SInt32 kWorkspaceChecksumRecordSize = 12;
constexpr SInt32 kWorkspaceInUseMarkStart = 100;
constexpr SInt32 kWorkspaceInUseMarkEnd = 168;

// The checksum of the stream's first length bytes; leaves the marker at length.
UInt32 WorkspaceChecksum(LStream& stream, SInt32 length);
