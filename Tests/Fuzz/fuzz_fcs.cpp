// libFuzzer target: the FCS reader's HEADER and TEXT on arbitrary bytes, as
// a whole file (HEADER, keywords, parameters, second data sets, offsets,
// the event-count bound) and as TEXT held in memory. A damaged file must end
// in a result code or an LException, never a crash, a hang or an allocation
// sized by the input.
#include "Platform/Framework/LException.h"
#include "Platform/Framework/UNotificationService.h"
#include "Platform/Framework/UServices.h"
#include "Platform/Toolbox/MacMemory.h"
#include "Source/Data/FCSAndRelated/FCSHandleStream.h"
#include "Source/Data/FCSAndRelated/FFCSHeader.h"
#include "Source/Data/Sample/FSample.h"
#include "Source/Data/Parameters/GParameter.h"
#include "Source/Data/Parameters/SampleInfo.h"
#include "Tests/Fuzz/FuzzServices.h"

#include <cstddef>
#include <cstdint>
#include <cstring>

namespace {

Handle HandleOf(const uint8_t* data, size_t size)
{
    Handle h = NewHandle(static_cast<Size>(size));
    if (h != nullptr && size > 0)
        std::memcpy(*h, data, size);
    return h;
}

void Exercise(FCSStream& stream)
{
    SString title;
    stream.GetTitle(title);
    SampleInfo info;
    stream.GetInfo(info);
    stream.StoreBytesPerEvent();
    stream.BitsPerEvent();
    TSArray<GParameter*> parms;
    stream.GetParms(parms);
    for (SInt32 i = 0; i < parms.GetCount(); ++i)
        delete parms[i];
}

}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***)
{
    // Failed checks are expected on damaged input too.
    static fuzz::ContinuingChecks checks;
    fuzz::InstallQuietServices(checks);
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    if (size > (1 << 20))
        return 0;
    const bool withData = size > 0 && (data[size - 1] & 1) != 0;
    FSample sample;
    try {
        // The whole read for a sample, as from a file.
        FCSHandleStream file(&sample);
        file.SetDataHandle(HandleOf(data, size));
        file.Parse(withData, 3, false);
        Exercise(file);
    } catch (const LException&) {
    }
    try {
        // The light scan of the file check.
        FCSHandleStream scan(HandleOf(data, size));
        if (scan.FCSStream::ReadFCSHeader(0) == noErr)
            scan.ScanFCSText();
        Exercise(scan);
    } catch (const LException&) {
    }
    try {
        // TEXT kept in memory by the workspace.
        FCSHandleStream text(static_cast<FSample*>(nullptr));
        text.ResetData(reinterpret_cast<char*>(const_cast<uint8_t*>(data)), static_cast<SInt32>(size));
        text.ParseTextOnly();
        Exercise(text);
    } catch (const LException&) {
    }
    SString first(reinterpret_cast<const char*>(data), static_cast<SInt32>(size < 12 ? size : 12));
    FCSStream::GetQyntelFileType(first);
    return 0;
}
