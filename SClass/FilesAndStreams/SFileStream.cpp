#include "SClass/FilesAndStreams/SFileStream.h"

#include "Platform/Framework/LException.h"
#include "Platform/Framework/UFileDialogService.h"
#include "Platform/PowerPlant/UFilesInUse.h"
#include "Platform/Toolbox/DateTimeUtils.h"
#include "Platform/Toolbox/MacMemory.h"
#include "SClass/FilesAndStreams/SStreamBytes.h"
#include "SClass/FilesAndStreams/SStreamText.h"
#include "SClass/MemoryMgmt/SMemoryManager.h"
#include "SClass/Utilities/UFailedCheck.h"

#include <sys/stat.h>

#include <algorithm>
#include <cstdio>
#include <cstring>

namespace {

// Name stems of temporary files.
constexpr const char* kTempFileStem = "Qyntel-Temp-";
constexpr const char* kSafeSaveFallbackBase = "QyntelTempFile";
constexpr SInt32 kSafeSaveNameLength = 28;
constexpr int kSafeSaveCandidates = 14;
constexpr int kSafeSaveFallbackFrom = 9;   // the ninth candidate on

bool SafeSavePathExists(const std::string& path)
{
    struct stat st;
    return ::stat(path.c_str(), &st) == 0;
}

}  // namespace

SFileStream::SFileStream()
{
    ClearSafeSave();
    std::memset(fIdentity, 0, sizeof fIdentity);
    fWriteHandleLength = true;
}

SFileStream::SFileStream(const FSSpec& inFileSpec) : SBufferedFileStream(inFileSpec)
{
    ClearSafeSave();
    std::memset(fIdentity, 0, sizeof fIdentity);
    fWriteHandleLength = true;
}

SFileStream::SFileStream(const FSRef& inFileRef) : SBufferedFileStream(inFileRef)
{
    ClearSafeSave();
    std::memset(fIdentity, 0, sizeof fIdentity);
    fWriteHandleLength = true;
}

SFileStream::~SFileStream()
{
    try {
        Close();
    } catch (...) {
        // Destruction cannot report; owners that must know close first.
    }
    // A safe save that never completed: the file being saved was not
    // touched, so its temporary file goes.
    AbandonSafeSave();
}

void SFileStream::AbandonSafeSave()
{
    if (!IsSafeSavePending())
        return;
    try {
        CloseDataFork();
    } catch (...) {
        // Whatever the temporary file holds is dropped anyway.
    }
    FSSpec temp;
    GetSpecifier(temp);
    if (!FSSpecIsEmpty(temp) && !FSSpecsEqual(temp, fSafeSaveSpec))
        FSpDelete(&temp);
    const FSSpec document = fSafeSaveSpec;
    ClearSafeSave();
    SetSpecifier(document);
}

void SFileStream::ClearSafeSave()
{
    FSClearSpec(&fSafeSaveSpec);
}

// ---- forks ----------------------------------------------------------------------------

SInt16 SFileStream::OpenDataFork(SInt16 inPrivileges)
{
    if (GetDataForkRefNum() == 0) {
        SBufferedFileStream::OpenDataFork(inPrivileges);
        // A peek at the identity and version; a file shorter than 12 bytes
        // gives what is there, and its writer sets the version it writes.
        std::memset(fIdentity, 0, sizeof fIdentity);
        SInt32 count = sizeof fIdentity;
        GetBytes(fIdentity, count);
        unsigned char version[4];
        count = 4;
        if (GetBytes(version, count) == noErr && count == 4)
            fVersion = static_cast<SInt32>(BigEndianBytes::Get32(version));
    }
    SetMarker(0, streamFrom_Start);
    return GetDataForkRefNum();
}

SInt16 SFileStream::OpenResourceFork(SInt16 inPrivileges, OSType inCreator, OSType inFileType)
{
    try {
        return LFile::OpenResourceFork(inPrivileges);
    } catch (const LException& e) {
        if (e.GetErrorCode() == eofErr)
            return -1;   // the file has no resource fork yet
        if (e.GetErrorCode() != fnfErr)
            throw;
    }
    CreateNewFile(inCreator, inFileType, smSystemScript);
    try {
        return LFile::OpenResourceFork(inPrivileges);
    } catch (const LException& e) {
        if (e.GetErrorCode() != eofErr)
            throw;
    }
    return -1;
}

void SFileStream::Close()
{
    CloseDataFork();
    CloseResourceFork();
}

void SFileStream::GetIdentity(char* outIdentity)
{
    std::memcpy(outIdentity, fIdentity, sizeof fIdentity);
}

bool SFileStream::MoreData()
{
    return GetMarker() < GetLength();
}

// ---- making files ------------------------------------------------------------------------

OSErr SFileStream::MakeTempFile(FSSpec& inFolder, OSType /*inCreator*/, OSType /*inFileType*/,
                                FSSpec* outSpec)
{
    Boolean isFolder = false;
    OSErr err = FSpIsFolder(&inFolder, &isFolder);
    if (err != noErr)
        return err;
    if (!isFolder)
        return notAFileErr;
    // mkstemp makes the name unique and the file 0600; the tick count
    // stays in the name.
    char stem[48];
    std::snprintf(stem, sizeof stem, "%s%u-", kTempFileStem, static_cast<unsigned>(TickCount()));
    FSSpec made;
    err = FSpMakeUniqueTempFile(&inFolder, stem, &made);
    if (err == noErr && outSpec != nullptr) {
        *outSpec = made;
        SetSpecifier(made);
    }
    return err;
}

OSErr SFileStream::MakeTempFileOld(FSSpec& ioSpec, OSType inCreator, OSType inFileType)
{
    if (IsSafeSavePending()) {
        // An earlier save failed half-way: its temporary file is not the
        // document, even when the caller passes the stream's specification.
        FSSpec temp;
        GetSpecifier(temp);
        if (FSSpecsEqual(ioSpec, temp))
            ioSpec = fSafeSaveSpec;
        AbandonSafeSave();
    }
    GetSpecifier(fSafeSaveSpec);

    SString name(ioSpec.name);
    if (name.Length() > kSafeSaveNameLength)
        name.SetLength(kSafeSaveNameLength);
    name.IncrementName();
    for (int candidate = 1; candidate <= kSafeSaveCandidates; ++candidate) {
        if (candidate == kSafeSaveFallbackFrom)
            name.Assign(kSafeSaveFallbackBase);
        FSSpec spec;
        OSErr err = FSMakeFSSpec(ioSpec.vRefNum, ioSpec.parID, name.PStr(), &spec);
        if (err == noErr) {
            name.IncrementName();   // taken
            continue;
        }
        if (err != fnfErr)
            Throw_(kSafeSaveLookupErr);
        // Created exclusively: a name taken meanwhile is passed over too.
        err = FSpCreate(&spec, inCreator, inFileType, smSystemScript);
        if (err == dupFNErr) {
            name.IncrementName();
            continue;
        }
        if (err == noErr) {
            ioSpec = spec;
            SetSpecifier(spec);
        } else {
            ClearSafeSave();
        }
        return err;
    }
    ClearSafeSave();
    Throw_(kSafeSaveNoNameErr);
}

OSErr SFileStream::MakeTempFileInTrash()
{
    // Always the private per-user temporary folder: never a folder of the
    // system.
    FSSpec folder;
    OSErr err = FindFolderSpec(kTemporaryFolderType, kCreateFolder, &folder);
    if (err != noErr)
        return err;
    UInt32 now = 0;
    GetDateTime(&now);
    char stem[48];
    std::snprintf(stem, sizeof stem, "-Temp.%u.", static_cast<unsigned>(now));
    FSSpec made;
    err = FSpMakeUniqueTempFile(&folder, stem, &made);
    if (err != noErr)
        return err;
    GetSpecifier(fSafeSaveSpec);
    SetSpecifier(made);
    return noErr;
}

OSErr SFileStream::MakeUserFile(const unsigned char* inDefaultName, OSType inCreator,
                                OSType inFileType, FSSpec* outSpec)
{
    SString defaultName;
    if (inDefaultName != nullptr && inDefaultName[0] > 0)
        defaultName.Assign(inDefaultName);
    else
        defaultName.AssignIndString(143, 15);
    FSSpec chosen;
    if (!FileDialogService::Get().AskSaveFile(std::string(defaultName.Data(), defaultName.Length()), chosen))
        return noErr;
    if (RefuseFileInUse(chosen))
        return fBsyErr;
    if (outSpec != nullptr)
        *outSpec = chosen;
    OSErr err = FSpCreate(&chosen, inCreator, inFileType, smSystemScript);
    SetSpecifier(chosen);
    return err;
}

void SFileStream::SafeSaveCompletion()
{
    if (!IsSafeSavePending())
        return;
    if (GetDataForkRefNum() != 0)
        CloseDataFork();
    FSSpec temp;
    GetSpecifier(temp);
    const FSSpec target = fSafeSaveSpec;
    const std::string tempPath = FSSpecPath(temp);
    const std::string targetPath = FSSpecPath(target);

    // The new contents reach the disk before they take the document's name,
    // and the document keeps its permissions.
    SInt16 refNum = 0;
    OSErr err = FSpOpenDF(&temp, fsRdPerm, &refNum);
    if (err == noErr) {
        err = FSFlushFork(refNum);
        OSErr closeErr = FSClose(refNum);
        if (err == noErr)
            err = closeErr;
    }
    struct stat st;
    if (err == noErr && ::stat(targetPath.c_str(), &st) == 0)
        ::chmod(tempPath.c_str(), st.st_mode & 07777);
    if (err == noErr)
        err = FSpReplaceFile(&temp, &target);

    if (err != noErr) {
        // The document was not touched; the temporary file holds nothing
        // anyone asked to keep.
        if (SafeSavePathExists(tempPath))
            FSpDelete(&temp);
    }
    ClearSafeSave();
    SetSpecifier(target);
    ThrowIfOSErr_(err);
}

OSErr SFileStream::DeleteFile()
{
    FSSpec spec;
    GetSpecifier(spec);
    OSErr err = FSpDelete(&spec);
    FSSpec cleared;
    FSClearSpec(&cleared);
    SetSpecifier(cleared);
    return err;
}

// ---- writing ------------------------------------------------------------------------------

SFileStream& SFileStream::operator<<(UInt16 inValue)
{
    PutNumber(inValue);
    return *this;
}

SFileStream& SFileStream::operator<<(SInt32 inValue)
{
    return *this << static_cast<UInt32>(inValue);
}

SFileStream& SFileStream::operator<<(UInt32 inValue)
{
    PutNumber(inValue);
    return *this;
}

SFileStream& SFileStream::operator<<(char inValue)
{
    WriteBlock(&inValue, 1);
    return *this;
}

SFileStream& SFileStream::operator<<(const char* inCString)
{
    WriteCStr(inCString);
    return *this;
}

SFileStream& SFileStream::operator<<(const unsigned char* inPString)
{
    WritePStr(inPString);
    return *this;
}

SFileStream& SFileStream::operator<<(Handle inHandle)
{
    if (inHandle == nullptr)
        return *this;
    if (fWriteHandleLength) {
        WriteHandle(inHandle);
    } else {
        StHandleLocker lock(inHandle);
        if (Size n = GetHandleSize(inHandle); n > 0)
            WriteBlock(*inHandle, n);
    }
    return *this;
}

void SFileStream::WriteAscii(SInt32 inValue)
{
    char text[16];
    int n = std::snprintf(text, sizeof text, "%d", static_cast<int>(inValue));
    WriteBlock(text, n);
}

void SFileStream::WriteCStr(const char* inCString)
{
    if (inCString != nullptr && *inCString != 0)
        WriteBlock(inCString, static_cast<SInt32>(std::strlen(inCString)));
}

void SFileStream::WritePStr(const unsigned char* inPString)
{
    if (inPString != nullptr && inPString[0] > 0)
        WriteBlock(inPString + 1, inPString[0]);
}

void SFileStream::WriteHandle(Handle inHandle)
{
    unsigned char b[4];
    if (inHandle == nullptr) {
        BigEndianBytes::Put32(b, 0xFFFFFFFFu);   // the stream form of an absent handle
        WriteBlock(b, 4);
        return;
    }
    StHandleLocker lock(inHandle);
    const Size n = GetHandleSize(inHandle);
    BigEndianBytes::Put32(b, static_cast<UInt32>(n));
    WriteBlock(b, 4);
    if (n > 0)
        WriteBlock(*inHandle, n);
}

// ---- reading -------------------------------------------------------------------------------

SFileStream& SFileStream::operator>>(UInt32& outValue)
{
    outValue = GetNumber<UInt32>();
    return *this;
}

SFileStream& SFileStream::operator>>(SInt32& outValue)
{
    UInt32 v;
    *this >> v;
    outValue = static_cast<SInt32>(v);
    return *this;
}

SFileStream& SFileStream::operator>>(SInt16& outValue)
{
    outValue = static_cast<SInt16>(GetNumber<UInt16>());
    return *this;
}

SFileStream& SFileStream::operator>>(char& outValue)
{
    ReadBlock(&outValue, 1);
    return *this;
}

SFileStream& SFileStream::operator>>(Rect& outRect)
{
    unsigned char b[8];
    ReadBlock(b, 8);
    outRect.top = static_cast<SInt16>(BigEndianBytes::Get16(b));
    outRect.left = static_cast<SInt16>(BigEndianBytes::Get16(b + 2));
    outRect.bottom = static_cast<SInt16>(BigEndianBytes::Get16(b + 4));
    outRect.right = static_cast<SInt16>(BigEndianBytes::Get16(b + 6));
    return *this;
}

Handle SFileStream::ReadAll()
{
    // The bytes from the marker to the end (the whole file from offset 0).
    const SInt32 n = std::max<SInt32>(GetLength() - GetMarker(), 0);
    if (n == 0)
        return nullptr;
    Handle h = SMemoryManager::MyNewHandle(n, __FILE__, __LINE__, kStreamValueUntagged);
    if (h == nullptr)
        Throw_(memFullErr);
    try {
        StHandleLocker lock(h);
        ReadBlock(*h, n);
    } catch (...) {
        SMemoryManager::MyDisposeHandle(h, __FILE__, __LINE__, kStreamValueUntagged);
        throw;
    }
    return h;
}

SInt32 SFileStream::GetBlock(char* outCString, char inStart, char inEnd, SInt16 inMaxLen)
{
    return StreamText::GetBlock(*this, outCString, inStart, inEnd, inMaxLen);
}

SInt32 SFileStream::GetBlock(unsigned char* outPString, char inStart, char inEnd, SInt16 inMaxLen)
{
    AssertMsg_(inMaxLen < 256, "maxLen < 256");
    char text[257];
    SInt32 result = GetBlock(text, inStart, inEnd, inMaxLen);
    const size_t n = std::min<size_t>(std::strlen(text), 255);
    std::memcpy(outPString + 1, text, n);
    outPString[0] = static_cast<unsigned char>(n);
    return result;
}

SString SFileStream::Get(const char* inDelimiters, SInt16 inMaxLen)
{
    AssertMsg_(inMaxLen < 256, "maxLen < 256");
    char w[256];
    const SInt32 m = GetMarker();
    const SInt32 n = inMaxLen > 0 ? ReadData(w, inMaxLen) : 0;
    SInt32 i = 0;
    while (i < n && (inDelimiters == nullptr || w[i] == 0 || std::strchr(inDelimiters, w[i]) == nullptr))
        ++i;
    SetMarker(m + i + 1, streamFrom_Start);
    return SString(w, i);
}

// ---- whole file ---------------------------------------------------------------------------

void SFileStream::GetInfo(SInt32& outLength, SInt32& outModificationDate)
{
    FSSpec spec;
    GetSpecifier(spec);
    FSCatalogInfo info;
    if (FSpGetCatInfo(&spec, &info) == noErr) {
        outModificationDate = static_cast<SInt32>(info.contentModDate);
        outLength = static_cast<SInt32>(std::min<SInt64>(info.dataLogicalSize, 0x7FFFFFFF));
    }
    if (GetDataForkRefNum() != 0)
        outLength = GetLength();
}

OSErr SFileStream::SetModifyDate(SInt32 inDate)
{
    FSSpec spec;
    GetSpecifier(spec);
    return FSpSetModDate(&spec, static_cast<UInt32>(inDate));
}

OSErr GetFileInfo(const FSSpec* inSpec, SInt32& outCreated, SInt32& outModified, SInt32& outLength)
{
    FSCatalogInfo info;
    OSErr err = FSpGetCatInfo(inSpec, &info);
    if (err == noErr) {
        outCreated = static_cast<SInt32>(info.createDate);
        outModified = static_cast<SInt32>(info.contentModDate);
        outLength = static_cast<SInt32>(std::min<SInt64>(info.dataLogicalSize, 0x7FFFFFFF));
    }
    return err;
}
