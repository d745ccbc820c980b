#include "Source/Data/FCSAndRelated/FCSFileStream.h"

#include "SClass/MemoryMgmt/SLargeDataHandle.h"

#include "Platform/Framework/LException.h"
#include "SClass/FunctionLibraries/SFileNotices.h"

namespace {
constexpr ExceptionCode kFileTooLargeErr = 12889;
}

FCSFileStream::FCSFileStream(FSSpec& file, FSample* sample)
    : FCSStream(sample), SBufferedFileStream(file)
{
}

FCSFileStream::~FCSFileStream()
{
    // Workers of a pending read may still read the file.
    DropPendingData();
    try {
        Close();
    } catch (const LException&) {
        // A close that fails while the stream goes away has nobody to tell.
    }
}

void FCSFileStream::SetMarker(SInt32 inOffset, EStreamFrom inFromWhere)
{
    SBufferedFileStream::SetMarker(inOffset, inFromWhere);
}

SInt32 FCSFileStream::GetMarker() const
{
    return SBufferedFileStream::GetMarker();
}

void FCSFileStream::SetLength(SInt32 inLength)
{
    SBufferedFileStream::SetLength(inLength);
}

SInt32 FCSFileStream::GetLength() const
{
    return SBufferedFileStream::GetLength();
}

ExceptionCode FCSFileStream::GetBytes(void* outBuffer, SInt32& ioByteCount)
{
    return SBufferedFileStream::GetBytes(outBuffer, ioByteCount);
}

void FCSFileStream::Open()
{
    OpenDataFork(fsRdPerm);
    // A small file is held whole, in a buffer of its own size: one read
    // from the system, and its data decoded where it lies. Past twice the
    // usual buffer a block comes fresh from the system on every read and
    // measured far slower than the copy it saves. A read ahead reads only
    // the HEADER and TEXT itself (its workers read the DATA): a smaller
    // buffer serves it, fresh memory costing more than the reading.
    const SInt32 length = GetLength();
    constexpr SInt32 kReadAheadBufferSize = 16 * 1024;
    const SInt32 size = length > 0 && length < 2 * kStreamBufferSize ? length
                        : IsReadAhead()                              ? kReadAheadBufferSize
                                                                     : kStreamBufferSize;
    if (size != GetBufferSize())
        SBufferedFileStream::SetBufferSize(size);
}

void FCSFileStream::AssertBuffer()
{
    // A read ahead's block, disposed when its load takes it over, is kept
    // for the next read ahead: fresh pages for every file cost the main
    // thread more than its reading.
    if (fBuffer == nullptr && IsReadAhead()) {
        if (fFileLength < 0) InitFileInfo();
        fBuffer = MyNewLargeDataHandle(fBufferSize);
        if (fBuffer == nullptr) Throw_(memFullErr);
        RefreshWindow();
        return;
    }
    SBufferedFileStream::AssertBuffer();
}

void FCSFileStream::Close()
{
    if (GetDataForkRefNum() != 0)
        CloseDataFork();
}

void FCSFileStream::Open(FSSpec& file)
{
    SetSpecifier(file);
    Open();
}

void FCSFileStream::SetBufferSize(SInt32 bytes)
{
    SBufferedFileStream::SetBufferSize(bytes);
}

OSErr FCSFileStream::LoadExternalBuffer(char* buffer, SInt32& ioCount)
{
    return SBufferedFileStream::LoadExternalBuffer(buffer, ioCount);
}

const char* FCSFileStream::TakeHeldBytes(SInt32 count)
{
    return SBufferedFileStream::TakeHeldBytes(count);
}

bool FCSFileStream::PlanExternalRead(SInt32& ioCount, int& descriptor, SInt32& position)
{
    return SBufferedFileStream::PlanExternalRead(ioCount, descriptor, position);
}

void FCSFileStream::InvalidateBuffering()
{
    SBufferedFileStream::InvalidateBuffering();
}

SString FCSFileStream::FileDisplayName() const
{
    FSSpec spec;
    GetSpecifier(spec);
    return ::FileDisplayName(spec);
}

bool FCSFileStream::CheckFCSFile(FSSpec& file, SString& title, SString* outReason)
{
    FCSFileStream stream(file, nullptr);
    stream.Open();
    SInt16 code = stream.FCSStream::ReadFCSHeader(0);
    if (code == noErr)
        code = stream.ScanFCSText();
    if (code == noErr)
        stream.GetTitle(title);
    else if (outReason != nullptr)
        outReason->Assign(stream.FailureReasonFor(code));
    stream.Close();
    return code == noErr;
}

SInt16 FCSFileStream::GetQyntelFileType(FSSpec& file)
{
    SInt16 kind = kQyFileUnknown;
    try {
        FCSFileStream stream(file, nullptr);
        try {
            char first[12] = {0};
            stream.Open();
            SInt32 count = sizeof first;
            stream.GetBytes(first, count);
            SString bytes(first, static_cast<SInt32>(strnlen(first, sizeof first)));
            kind = FCSStream::GetQyntelFileType(bytes);
        } catch (...) {
            stream.Close();
            throw;
        }
        stream.Close();
    } catch (const LException& e) {
        const ExceptionCode code = e.GetErrorCode();
        // Too large for 32-bit offsets: the stream's own code, or the file
        // system's when it refuses the length first.
        // Every failure to open or read reaches here as the framework's
        // exception: the file cannot be read.
        kind = code == kFileTooLargeErr || code == fsDataTooBigErr ? kQyFileTooLarge : kQyFileUnreadable;
    } catch (...) {
        kind = kQyFileUnreadable;
    }
    return kind;
}
