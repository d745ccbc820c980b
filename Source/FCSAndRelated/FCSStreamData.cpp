// The DATA side of the reader as far as it stands: the entry points that the
// HEADER/TEXT reader and the sample call. The event decoding on the workers
// replaces ReadFCSData, ParseDataOnly, ReadUncorrelatedData,
// ReadSpecialTextFile, UnpackData and InferByteOrder here.
#include "Source/FCSAndRelated/FCSStream.h"

#include "Platform/Framework/LException.h"
#include "Platform/Toolbox/MacMemory.h"
#include "SClass/FunctionLibraries/SDialogs.h"

#include <cstring>

SInt16 FCSStream::ReadFCSData(bool, bool)
{
    if (fSpecialKind == kFCSSpecialText)
        return ReadSpecialTextFile(false);
    if (fSpecialKind == kFCSSpecialReal)
        return ReadSpecialTextFile(true);
    if (fMode == kFCSModeUncorrelated)
        return ReadUncorrelatedData();
    if (fMode == kFCSModeCorrelated) {
        Notify(kNoticeCannotReadFileType, nullptr);
        return -1;
    }
    if (fNParms <= 0)
        return kFCSErrNoData;
    // No decoder in this build: the read fails rather than leaving
    // parameters without events.
    return unimpErr;
}

SInt16 FCSStream::ParseDataOnly(SInt32, SInt16, TSArray<GParameter*>&, SInt16, bool)
{
    return unimpErr;
}

SInt16 FCSStream::ReadUncorrelatedData()
{
    return unimpErr;
}

SInt16 FCSStream::ReadSpecialTextFile(bool)
{
    return unimpErr;
}

SInt16 FCSStream::UnpackData(UInt16**)
{
    return noErr;
}

void FCSStream::InferByteOrder(SInt16*, SInt32*)
{
}

SInt32 FCSStream::ReadDataPage(UInt8*& page, UInt8*& end, SInt32 bytes)
{
    if (bytes <= 0) {
        end = page;
        return 0;
    }
    if (page == nullptr) {
        page = reinterpret_cast<UInt8*>(NewPtrClear(bytes));
        ThrowIfNil_(page);
    }
    SInt32 got = ReadData(page, bytes);
    end = page + got;
    return got;
}
