/*
 * Serves the FCS parser from a block of memory instead of a disk file. Marker, length and byte
 * calls go to the handle stream, the plain Open, Close and buffering calls do nothing, and HEADER,
 * DATA and ANALYSIS reads answer kFCSErrBadStructure. A caller sets the text range with one of the
 * ResetData methods first; the inherited text parsing then works on that range.
 */
#include "Source/Data/FCSAndRelated/FCSHandleStream.h"

#include "Platform/Toolbox/MacMemory.h"
#include "SClass/Utilities/UFailedCheck.h"

#include <cstring>

FCSHandleStream::FCSHandleStream(FSample* sample) : FCSStream(sample), LHandleStream()
{
}

FCSHandleStream::FCSHandleStream(char** handle) : FCSStream(nullptr), LHandleStream(handle)
{
}

FCSHandleStream::~FCSHandleStream() = default;

void FCSHandleStream::SetMarker(SInt32 inOffset, EStreamFrom inFromWhere)
{
    LStream::SetMarker(inOffset, inFromWhere);
}

SInt32 FCSHandleStream::GetMarker() const
{
    return LStream::GetMarker();
}

void FCSHandleStream::SetLength(SInt32 inLength)
{
    LHandleStream::SetLength(inLength);
}

SInt32 FCSHandleStream::GetLength() const
{
    return LStream::GetLength();
}

ExceptionCode FCSHandleStream::GetBytes(void* outBuffer, SInt32& ioByteCount)
{
    return LHandleStream::GetBytes(outBuffer, ioByteCount);
}

void FCSHandleStream::Open()
{
}

void FCSHandleStream::Close()
{
}

void FCSHandleStream::Open(FSSpec&)
{
    // A handle stream is never opened on a file.
    AssertionFailed("false", "Source/FCS and Related/FCSHandleStream", 72);
}

void FCSHandleStream::SetBufferSize(SInt32)
{
}

OSErr FCSHandleStream::LoadExternalBuffer(char* buffer, SInt32& ioCount)
{
    // DATA is never read from a handle.
    AssertionFailed("false", "Source/FCS and Related/FCSHandleStream", 80);
    return static_cast<OSErr>(GetBytes(buffer, ioCount));
}

void FCSHandleStream::InvalidateBuffering()
{
}

SInt16 FCSHandleStream::ReadFCSAnalysis()
{
    return kFCSErrBadStructure;
}

SInt16 FCSHandleStream::ResetData(char* text, SInt32 length)
{
    // InitFields zeroes the text range and deletes the keyword store, so it must run before the
    // range is set.
    InitFields();
    fTextBegin = 0;
    fTextEnd = length;
    // One byte more than the text, for the NUL. With length 10 the handle holds 11 bytes and
    // fTextEnd is 10, the offset of the NUL, because the range includes its end.
    SetLength(length + 1);
    SetMarker(0, streamFrom_Start);
    SInt32 actualLen = WriteData(text, length);
    char nul = 0;
    WriteData(&nul, 1);
    if (actualLen != length)
        AssertionFailed("actualLen == inLength", "Source/FCS and Related/FCSHandleStream", 40);
    SetMarker(0, streamFrom_Start);
    return noErr;
}

SInt16 FCSHandleStream::ResetData()
{
    InitFields();
    fTextBegin = 0;
    // The end is inclusive; an empty handle gives -1, which TextByteCount turns into a count of 0.
    fTextEnd = GetLength() - 1;
    return noErr;
}

SInt16 FCSHandleStream::ReadFCSHeader()
{
    return kFCSErrBadStructure;
}

SInt16 FCSHandleStream::ReadFCSData()
{
    return kFCSErrBadStructure;
}
