/*
 * Maps the stream interface onto file-system calls on the data fork that LFile holds open, so
 * marker and length are answered by the fork and not by LStream's own counters. Without an open
 * fork, SetMarker and SetLength throw rfNumErr, the two getters answer 0, and the transfers return
 * rfNumErr with a count of 0.
 */
#include "Platform/Framework/LFileStream.h"

#include "Platform/Framework/LException.h"

LFileStream::LFileStream() = default;

LFileStream::LFileStream(const FSSpec& inFileSpec) : LFile(inFileSpec) {}

LFileStream::~LFileStream() = default;

void LFileStream::SetMarker(SInt32 inOffset, EStreamFrom inFromWhere)
{
    if (mDataForkRefNum == 0)
        Throw_(rfNumErr);
    SInt16 mode = fsFromStart;
    if (inFromWhere == streamFrom_End)
        mode = fsFromLEOF;
    else if (inFromWhere == streamFrom_Marker)
        mode = fsFromMark;
    ThrowIfOSErr_(::SetFPos(mDataForkRefNum, mode, inOffset));
}

SInt32 LFileStream::GetMarker() const
{
    SInt32 pos = 0;
    if (mDataForkRefNum != 0)
        ThrowIfOSErr_(::GetFPos(mDataForkRefNum, &pos));
    return pos;
}

void LFileStream::SetLength(SInt32 inLength)
{
    if (mDataForkRefNum == 0)
        Throw_(rfNumErr);
    ThrowIfOSErr_(::SetEOF(mDataForkRefNum, inLength));
    // Keeps the base class's length and marker within the new size as well; this runs after the
    // fork was resized without error.
    LStream::SetLength(inLength);
}

SInt32 LFileStream::GetLength() const
{
    SInt32 length = 0;
    if (mDataForkRefNum != 0)
        ThrowIfOSErr_(::GetEOF(mDataForkRefNum, &length));
    return length;
}

ExceptionCode LFileStream::PutBytes(const void* inBuffer, SInt32& ioByteCount)
{
    if (mDataForkRefNum == 0) {
        ioByteCount = 0;
        return rfNumErr;
    }
    // The error is returned, not thrown, so that WriteBlock can throw it while WriteData stops and
    // reports the bytes already moved.
    return ::FSWrite(mDataForkRefNum, &ioByteCount, inBuffer);
}

ExceptionCode LFileStream::GetBytes(void* outBuffer, SInt32& ioByteCount)
{
    if (mDataForkRefNum == 0) {
        ioByteCount = 0;
        return rfNumErr;
    }
    return ::FSRead(mDataForkRefNum, &ioByteCount, outBuffer);
}
