#include "SClass/FilesAndStreams/SBufferedFileStream.h"

#include "Platform/Framework/LException.h"
#include "Platform/Toolbox/MacMemory.h"
#include "SClass/MemoryMgmt/SMemoryManager.h"
#include "SClass/Utilities/UFailedCheck.h"

#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <memory>

// A negative length read from the file system.
constexpr ExceptionCode kNegativeFileLengthErr = 12889;

bool ReadWholeAtDescriptor(int descriptor, SInt64 position, SInt64 count, void* buffer)
{
    if (descriptor < 0 || count < 0 || position < 0) return false;
    auto* to = static_cast<char*>(buffer);
    SInt64 done = 0;
    while (done < count) {
        const ssize_t got = ::pread(descriptor, to + done, static_cast<size_t>(count - done),
                                    static_cast<off_t>(position + done));
        if (got < 0 && errno == EINTR) continue;
        if (got <= 0) return false;
        done += got;
    }
    return true;
}

namespace {

// Reads count bytes at position without moving the fork's mark (setting
// the mark first costs three system calls). False when that gave less than
// all of them: the caller then goes the long way, which reports the file
// system's own codes.
bool ReadWholeAt(SInt16 refNum, SInt32 position, SInt32 count, void* buffer)
{
    return count > 0 && ReadWholeAtDescriptor(FSGetForkDescriptor(refNum), position, count, buffer);
}

// Reads count bytes at position: in one call when that gives them all, else
// from the position set through the file system, which reports its own
// codes. count becomes the bytes read, -1 when the position could not be set.
OSErr ReadAt(SInt16 refNum, SInt32 position, SInt32& count, void* buffer)
{
    if (ReadWholeAt(refNum, position, count, buffer))
        return noErr;
    const OSErr err = ::SetFPos(refNum, fsFromStart, position);
    if (err != noErr) {
        count = -1;
        return err;
    }
    return count > 0 ? ::FSRead(refNum, &count, buffer) : noErr;
}

}  // namespace

// Every operation that changes the buffer's state leaves the window
// current, also when it ends with an exception.
class SBufferedFileStream::StWindowRefresh {
public:
    explicit StWindowRefresh(SBufferedFileStream& s) : fStream(s) {}
    ~StWindowRefresh() { fStream.RefreshWindow(); }
    StWindowRefresh(const StWindowRefresh&) = delete;
    StWindowRefresh& operator=(const StWindowRefresh&) = delete;

private:
    SBufferedFileStream& fStream;
};

void SBufferedFileStream::RefreshWindow()
{
    const bool open = fBuffer != nullptr && fMirrorStream == nullptr;
    if (open && fReadMode) {
        fWindow.fGetEnd = *fBuffer + fBufferSize;
        fWindow.fGetLimit = std::min<SInt32>(0, fFileLength - fBufferPositionInFile);
    } else {
        fWindow.fGetEnd = nullptr;
        fWindow.fGetLimit = kClosedWindow;
    }
    if (open && !fReadMode) {
        fWindow.fPut = *fBuffer;
        fWindow.fPutLimit = fBufferSize - 1;   // a full buffer is flushed by PutBytes
    } else {
        fWindow.fPut = nullptr;
        fWindow.fPutLimit = kClosedWindow;
    }
}

void SBufferedFileStream::SetMirrorStream(SString* inMirror)
{
    SCommonStreamIO::SetMirrorStream(inMirror);
    RefreshWindow();
}

SBufferedFileStream::SBufferedFileStream()
{
    InitSBFS();
}

SBufferedFileStream::SBufferedFileStream(const FSSpec& inFileSpec) : LFile(inFileSpec)
{
    InitSBFS();
    fFSRefFromSpec = true;
}

SBufferedFileStream::SBufferedFileStream(const FSRef& inFileRef)
{
    InitSBFS();
    SetFSRef(&inFileRef);
}

SBufferedFileStream::~SBufferedFileStream()
{
    // A flush that fails here cannot be reported: owners that must know
    // close the data fork first, which raises the error.
    DeleteBuffer();
    ClearFSRef();
}

void SBufferedFileStream::InitSBFS()
{
    fBufferSize = kStreamBufferSize;
    fBufferOffset = 0;
    fBufferPositionInFile = 0;
    fReadMode = false;
    fBuffer = nullptr;
    fFileLength = -1;
    fFSRef = nullptr;
    fFSRefFromSpec = false;
    SetDuplicateFileStatus(kDuplicateFileRefuse);
    RefreshWindow();
}

// ---- files and forks ------------------------------------------------------------

void SBufferedFileStream::SetSpecifier(const FSSpec& inFileSpec)
{
    LFile::SetSpecifier(inFileSpec);
    SetFSRef(nullptr);
}

void SBufferedFileStream::PrepareCreate()
{
    FSSpec spec;
    GetSpecifier(spec);
    if (!FSpExists(&spec))
        return;
    if (fDuplicateFileStatus == kDuplicateFileReplace) {
        ThrowIfOSErr_(FSpDelete(&spec));
    } else if (fDuplicateFileStatus == kDuplicateFileRefuse) {
        Throw_(dupFNErr);
    }
    // Status 1 goes on; the file system refuses the existing name.
}

void SBufferedFileStream::CreateNewFile(OSType inCreator, OSType inFileType, ScriptCode inScriptCode)
{
    PrepareCreate();
    LFile::CreateNewFile(inCreator, inFileType, inScriptCode);
    SetFSRef(nullptr);
}

void SBufferedFileStream::CreateNewDataFile(OSType inCreator, OSType inFileType, ScriptCode inScriptCode)
{
    PrepareCreate();
    LFile::CreateNewDataFile(inCreator, inFileType, inScriptCode);
    SetFSRef(nullptr);
}

SInt16 SBufferedFileStream::OpenDataFork(SInt16 inPrivileges)
{
    StWindowRefresh refresh(*this);
    // Opening an open fork again starts at 0; bytes still waiting are
    // stored first, never dropped.
    const bool wasOpen = GetDataForkRefNum() != 0;
    if (wasOpen)
        ThrowIfOSErr_(FlushBuffer());
    fBufferPositionInFile = 0;
    fBufferOffset = 0;
    fReadMode = false;
    fFileLength = -1;
    SInt16 refNum = LFile::OpenDataFork(inPrivileges);
    // A fork opened here: the length its opening saw, without asking again
    // (one open before may have written since).
    SInt32 length = 0;
    if (!wasOpen && ::GetEOFAsOpened(refNum, &length) == noErr) {
        fFileLength = length;
        mLength = length;
    } else {
        InitFileInfo();
    }
    return refNum;
}

void SBufferedFileStream::InitFileInfo()
{
    StWindowRefresh refresh(*this);
    SInt32 length = 0;
    ThrowIfOSErr_(::GetEOF(GetDataForkRefNum(), &length));
    if (length < 0)
        Throw_(kNegativeFileLengthErr);
    fFileLength = length;
    mLength = length;
}

void SBufferedFileStream::CloseDataFork()
{
    StWindowRefresh refresh(*this);
    OSErr flushErr = DeleteBuffer();
    LFile::CloseDataFork();
    ThrowIfOSErr_(flushErr);
}

// ---- the file-system reference ------------------------------------------------------

void SBufferedFileStream::ClearFSRef()
{
    delete fFSRef;
    fFSRef = nullptr;
    fFSRefFromSpec = false;
}

void SBufferedFileStream::SetFSRef(const FSRef* inRef)
{
    ClearFSRef();
    if (inRef == nullptr) {
        fFSRefFromSpec = true;
        return;
    }
    fFSRef = new FSRef{*inRef};
    FSSpec spec;
    if (FSRefMakeFSSpec(fFSRef, &spec) == noErr)
        LFile::SetSpecifier(spec);
    else
        ClearFSRef();
}

void SBufferedFileStream::MakeFSRefFromSpec() const
{
    fFSRefFromSpec = false;
    FSSpec spec;
    GetSpecifier(spec);
    if (FSSpecIsEmpty(spec))
        return;
    auto ref = std::make_unique<FSRef>();
    // Making the reference checks that the file exists.
    if (FSpMakeFSRef(&spec, ref.get()) == noErr)
        fFSRef = ref.release();
}

bool SBufferedFileStream::GetFSRef(FSRef& outRef) const
{
    if (fFSRefFromSpec)
        MakeFSRefFromSpec();
    if (fFSRef == nullptr)
        return false;
    outRef = *fFSRef;
    return true;
}

bool SBufferedFileStream::IsValidFSRef(const FSRef& inRef)
{
    return FSRefIsValid(inRef);
}

bool SBufferedFileStream::SpecifierExists() const
{
    if (fFSRef != nullptr)
        return FSRefIsValid(*fFSRef);
    FSSpec spec;
    GetSpecifier(spec);
    return !FSSpecIsEmpty(spec) && FSpExists(&spec);
}

// ---- buffer -------------------------------------------------------------------------------

void SBufferedFileStream::SetBufferSize(SInt32 inSize)
{
    StWindowRefresh refresh(*this);
    Assert_(inSize > 0);
    if (inSize == fBufferSize)
        return;
    OSErr err = DeleteBuffer();
    fBufferSize = inSize;
    ThrowIfOSErr_(err);
}

void SBufferedFileStream::AssertBuffer()
{
    StWindowRefresh refresh(*this);
    if (fBuffer != nullptr)
        return;
    if (fFileLength < 0)
        InitFileInfo();
    fBuffer = SMemoryManager::MyNewHandle(fBufferSize, __FILE__, __LINE__, kStreamValueUntagged);
    if (fBuffer == nullptr)
        Throw_(memFullErr);
}

void SBufferedFileStream::DropReadBlock()
{
    // The marker stays where it is; the next transfer starts afresh there.
    fBufferPositionInFile = GetMarker();
    fBufferOffset = 0;
    fReadMode = false;
}

OSErr SBufferedFileStream::DeleteBuffer()
{
    StWindowRefresh refresh(*this);
    OSErr err = FlushBuffer();
    if (fBuffer != nullptr)
        SMemoryManager::MyDisposeHandle(fBuffer, __FILE__, __LINE__, kStreamValueUntagged);
    if (fReadMode || err == noErr)
        DropReadBlock();
    else
        fBufferOffset = 0;   // unwritten bytes are lost; the error was returned
    return err;
}

OSErr SBufferedFileStream::PositionFork(SInt32 inPosition)
{
    const SInt16 refNum = GetDataForkRefNum();
    OSErr err = ::SetFPos(refNum, fsFromStart, inPosition);
    if (err == eofErr) {
        // Past the end: the gap becomes zero bytes, as the file system would
        // make them for a write there.
        err = ::SetEOF(refNum, inPosition);
        if (err == noErr)
            err = ::SetFPos(refNum, fsFromStart, inPosition);
    }
    return err;
}

OSErr SBufferedFileStream::LoadBuffer()
{
    StWindowRefresh refresh(*this);
    AssertMsg_(fBufferPositionInFile >= 0, "fBufferPositionInFile >= 0");
    const SInt16 refNum = GetDataForkRefNum();
    SInt32 count = std::clamp<SInt32>(fFileLength - fBufferPositionInFile, 0, fBufferSize);
    const OSErr err = ReadAt(refNum, fBufferPositionInFile, count, *fBuffer);
    if (count < 0)
        return err;
    if (err != noErr) {
        // A failed read holds no block: nothing of it may be served later.
        fReadMode = false;
        fBufferOffset = 0;
        return err;
    }
    if (count < fBufferSize)
        std::memset(*fBuffer + count, 0, static_cast<size_t>(fBufferSize - count));
    fBufferPositionInFile += fBufferSize;
    fBufferOffset = -fBufferSize;
    fReadMode = true;
    return err;
}

OSErr SBufferedFileStream::FlushBuffer()
{
    StWindowRefresh refresh(*this);
    if (fBufferOffset == 0 || fReadMode)
        return noErr;
    AssertMsg_(fBufferPositionInFile >= 0, "fBufferPositionInFile >= 0");
    OSErr err = PositionFork(fBufferPositionInFile);
    SInt32 written = 0;
    if (err == noErr) {
        written = fBufferOffset;
        err = ::FSWrite(GetDataForkRefNum(), &written, *fBuffer);
        if (err == noErr && written != fBufferOffset)
            err = ioErr;
    }
    written = std::clamp<SInt32>(written, 0, fBufferOffset);
    fBufferPositionInFile += written;
    if (written < fBufferOffset) {
        // Keep what was not written, so that the marker stays right.
        std::memmove(*fBuffer, *fBuffer + written, static_cast<size_t>(fBufferOffset - written));
    }
    fBufferOffset -= written;
    if (fBufferPositionInFile > fFileLength) {
        fFileLength = fBufferPositionInFile;
        mLength = fFileLength;
    }
    return err;
}

// ---- stream operations ----------------------------------------------------------------------

SInt32 SBufferedFileStream::GetMarker() const
{
    return fBufferPositionInFile + fBufferOffset;
}

SInt32 SBufferedFileStream::GetLength() const
{
    return fFileLength;
}

void SBufferedFileStream::SetLength(SInt32 inLength)
{
    StWindowRefresh refresh(*this);
    ThrowIfOSErr_(::SetEOF(GetDataForkRefNum(), inLength));
    fFileLength = inLength;
    mLength = inLength;
}

void SBufferedFileStream::SetEOF()
{
    StWindowRefresh refresh(*this);
    ThrowIfOSErr_(FlushBuffer());
    SetLength(fFileLength);
}

void SBufferedFileStream::MirrorBytes(const void* inBytes, SInt32 inCount)
{
    if (fMirrorStream != nullptr && inCount > 0)
        fMirrorStream->Append(static_cast<const char*>(inBytes), inCount);
}

void SBufferedFileStream::MirrorMarkerMoved(SInt32 inNewMarker)
{
    if (fMirrorStream == nullptr)
        return;
    const SInt32 d = inNewMarker - fMirrorStart;
    if (d >= 0 && d <= fMirrorStream->Length()) {
        fMirrorStream->SetLength(d);
    } else {
        fMirrorStream->Clear();
        SetMirrorStream(nullptr);
    }
}

void SBufferedFileStream::SetMarker(SInt32 inOffset, EStreamFrom inFromWhere)
{
    StWindowRefresh refresh(*this);
    if (fFileLength < 0)
        InitFileInfo();
    SInt32 target;
    switch (static_cast<int>(inFromWhere)) {
        case 0:
            return;
        case streamFrom_Start:
            target = inOffset;
            break;
        case streamFrom_End:
            target = inOffset + GetLength();
            break;
        default:
            target = inOffset + GetMarker();
            break;
    }
    MirrorMarkerMoved(target);
    if (fReadMode && fBufferPositionInFile - fBufferSize <= target && target < fBufferPositionInFile) {
        fBufferOffset = target - fBufferPositionInFile;
        return;
    }
    ThrowIfOSErr_(FlushBuffer());
    if (target < 0)
        Throw_(posErr);
    fReadMode = false;
    fBufferOffset = 0;
    fBufferPositionInFile = target;
}

ExceptionCode SBufferedFileStream::GetBytes(void* outBuffer, SInt32& ioByteCount)
{
    // Small reads inside the loaded block: a copy and nothing else. The
    // window's offset is named directly: through the reference member every
    // use would load its address first.
    SInt32& offset = fWindow.fOffset;
    if (fReadMode && fMirrorStream == nullptr && ioByteCount > 0 && ioByteCount <= -offset &&
        ioByteCount <= fFileLength - (fBufferPositionInFile + offset)) {
        const char* from = *fBuffer + fBufferSize + offset;
        // Lengths and numbers: copies the compiler makes inline.
        if (ioByteCount == 4)
            std::memcpy(outBuffer, from, 4);
        else if (ioByteCount == 1)
            *static_cast<char*>(outBuffer) = *from;
        else
            std::memcpy(outBuffer, from, static_cast<size_t>(ioByteCount));
        offset += ioByteCount;
        return noErr;
    }
    return GetBytesFromFile(outBuffer, ioByteCount);
}

// Apart from the copy above, so that the copy saves and restores no registers.
[[gnu::noinline]] ExceptionCode SBufferedFileStream::GetBytesFromFile(void* outBuffer, SInt32& ioByteCount)
{
    StWindowRefresh refresh(*this);
    // Bytes written just before count as data: they are stored first.
    if (OSErr err = FlushBuffer(); err != noErr) {
        ioByteCount = 0;
        return err;
    }
    const SInt32 available = GetLength() - GetMarker();
    if (ioByteCount > available)
        ioByteCount = available;
    if (ioByteCount < 0) {
        ioByteCount = 0;
        return eofErr;
    }
    if (ioByteCount == 0)
        return noErr;

    AssertBuffer();
    if (!fReadMode)
        fBufferOffset = 0;

    char* out = static_cast<char*>(outBuffer);
    SInt32 remaining = ioByteCount;
    OSErr err = noErr;
    while (remaining > 0) {
        if (fBufferOffset == 0) {
            if (remaining >= fBufferSize) {
                // Whole blocks go straight to the caller.
                SInt32 direct = remaining - remaining % fBufferSize;
                const SInt16 refNum = GetDataForkRefNum();
                SInt32 got = direct;
                err = ReadAt(refNum, fBufferPositionInFile, got, out);
                if (err == noErr && got != direct)
                    err = eofErr;
                got = std::clamp<SInt32>(got, 0, direct);
                MirrorBytes(out, got);
                // No block is held afterwards: the next read loads one.
                fBufferPositionInFile += got;
                fReadMode = false;
                out += got;
                remaining -= got;
                if (err != noErr)
                    break;
                continue;
            }
            err = LoadBuffer();
            if (err != noErr)
                break;
        }
        SInt32 n = std::min(-fBufferOffset, remaining);
        const char* from = *fBuffer + fBufferSize + fBufferOffset;
        std::memcpy(out, from, static_cast<size_t>(n));
        MirrorBytes(from, n);
        fBufferOffset += n;
        out += n;
        remaining -= n;
    }
    ioByteCount -= remaining;
    return err;
}

ExceptionCode SBufferedFileStream::PutBytes(const void* inBuffer, SInt32& ioByteCount)
{
    // Small writes that leave room in the buffer: a copy and nothing else.
    if (!fReadMode && fBuffer != nullptr && fMirrorStream == nullptr && ioByteCount > 0 &&
        ioByteCount < fBufferSize - fBufferOffset) {
        std::memcpy(*fBuffer + fBufferOffset, inBuffer, static_cast<size_t>(ioByteCount));
        fBufferOffset += ioByteCount;
        return noErr;
    }
    StWindowRefresh refresh(*this);
    if (ioByteCount <= 0) {
        ioByteCount = 0;
        return noErr;
    }
    AssertBuffer();
    MirrorBytes(inBuffer, ioByteCount);
    if (fReadMode)
        DropReadBlock();

    const char* in = static_cast<const char*>(inBuffer);
    SInt32 remaining = ioByteCount;
    OSErr err = noErr;
    while (remaining > 0) {
        if (fBufferOffset == 0 && remaining >= fBufferSize) {
            // Whole blocks go straight to the file.
            SInt32 direct = remaining - remaining % fBufferSize;
            err = PositionFork(fBufferPositionInFile);
            SInt32 written = 0;
            if (err == noErr) {
                written = direct;
                err = ::FSWrite(GetDataForkRefNum(), &written, in);
                if (err == noErr && written != direct)
                    err = ioErr;
            }
            written = std::clamp<SInt32>(written, 0, direct);
            fBufferPositionInFile += written;
            if (fBufferPositionInFile > fFileLength) {
                fFileLength = fBufferPositionInFile;
                mLength = fFileLength;
            }
            in += written;
            remaining -= written;
            if (err != noErr)
                break;
            continue;
        }
        SInt32 n = std::min(fBufferSize - fBufferOffset, remaining);
        std::memcpy(*fBuffer + fBufferOffset, in, static_cast<size_t>(n));
        fBufferOffset += n;
        in += n;
        remaining -= n;
        if (fBufferOffset == fBufferSize) {
            err = FlushBuffer();
            if (err != noErr)
                break;
        }
    }
    ioByteCount -= remaining;
    return err;
}

OSErr SBufferedFileStream::ReadBytes(void* outBuffer, SInt32 inCount)
{
    return static_cast<OSErr>(GetBytes(outBuffer, inCount));
}

OSErr SBufferedFileStream::WriteBytes(const void* inBuffer, SInt32 inCount)
{
    return static_cast<OSErr>(PutBytes(inBuffer, inCount));
}

void SBufferedFileStream::InvalidateBuffering()
{
    StWindowRefresh refresh(*this);
    // Bytes written and not yet stored are stored first, never dropped.
    if (!fReadMode)
        ThrowIfOSErr_(FlushBuffer());
    DropReadBlock();
}

bool SBufferedFileStream::BlockHolds(SInt32 marker, SInt32 count) const
{
    const SInt32 blockStart = fBufferPositionInFile - fBufferSize;
    const SInt32 blockEnd = std::min(fBufferPositionInFile, fFileLength);
    return fReadMode && fBuffer != nullptr && marker >= blockStart && count <= blockEnd - marker;
}

const char* SBufferedFileStream::TakeHeldBytes(SInt32 count)
{
    const SInt32 marker = GetMarker();
    if (count <= 0 || !BlockHolds(marker, count)) return nullptr;
    StWindowRefresh refresh(*this);
    const char* held = *fBuffer + (marker - (fBufferPositionInFile - fBufferSize));
    DropReadBlock();
    fBufferPositionInFile += count;
    return held;
}

bool SBufferedFileStream::PlanExternalRead(SInt32& ioByteCount, int& descriptor, SInt32& position)
{
    if (!fReadMode && fBufferOffset != 0) return false;
    const SInt32 marker = GetMarker();
    const SInt32 requested = ioByteCount;
    // Bytes the loaded block holds are copied from it (LoadExternalBuffer).
    if (BlockHolds(marker, std::clamp<SInt32>(fFileLength - marker, 0, std::max<SInt32>(requested, 0)))) return false;
    const int fd = FSGetForkDescriptor(GetDataForkRefNum());
    if (fd < 0) return false;
    StWindowRefresh refresh(*this);
    DropReadBlock();
    position = fBufferPositionInFile;
    ioByteCount = std::clamp<SInt32>(fFileLength - fBufferPositionInFile, 0, std::max<SInt32>(requested, 0));
    descriptor = fd;
    fBufferPositionInFile += requested;
    return true;
}

OSErr SBufferedFileStream::LoadExternalBuffer(char* outBuffer, SInt32& ioByteCount)
{
    StWindowRefresh refresh(*this);
    if (!fReadMode) {
        if (OSErr err = FlushBuffer(); err != noErr) {
            ioByteCount = 0;
            return err;
        }
    }
    // Bytes the loaded block holds already (all of a small file) are copied
    // from it: the file is not read a second time.
    const SInt32 blockStart = fBufferPositionInFile - fBufferSize;
    const SInt32 marker = GetMarker();
    const SInt32 wanted = std::clamp<SInt32>(fFileLength - marker, 0, std::max<SInt32>(ioByteCount, 0));
    const bool held = BlockHolds(marker, wanted);
    DropReadBlock();
    if (held) {
        if (wanted > 0) std::memcpy(outBuffer, *fBuffer + (marker - blockStart), static_cast<size_t>(wanted));
        fBufferPositionInFile += ioByteCount;
        ioByteCount = wanted;
        return noErr;
    }
    const SInt16 refNum = GetDataForkRefNum();
    const SInt32 requested = ioByteCount;
    SInt32 count = std::clamp<SInt32>(fFileLength - fBufferPositionInFile, 0, std::max<SInt32>(requested, 0));
    const OSErr err = ReadAt(refNum, fBufferPositionInFile, count, outBuffer);
    if (count < 0) {
        ioByteCount = 0;
        return err;
    }
    fBufferPositionInFile += requested;
    ioByteCount = count;
    return err;
}
