// libFuzzer target: the FCS reader with its DATA on arbitrary bytes, read
// from a file as a sample's load does it (HEADER, TEXT, channel arrays, the
// DATA decoded on the worker pool, packed bits, histograms, the text data
// files). A damaged file must end in a result code or an LException, never
// a crash, a hang or an allocation sized by the input.
#include "Platform/Framework/LException.h"
#include "Platform/Framework/UNotificationService.h"
#include "Platform/Framework/UServices.h"
#include "Platform/Toolbox/Files.h"
#include "Platform/Toolbox/MacMemory.h"
#include "Source/Data/FCSAndRelated/FCSDataDecoder.h"
#include "Source/Data/FCSAndRelated/FCSFileStream.h"
#include "Source/Data/MultiProcessing/MPTaskController.h"
#include "Source/Data/Sample/FSample.h"
#include "Source/Data/Parameters/GParameter.h"
#include "Tests/Fuzz/FuzzDataFiles.h"
#include "Tests/Fuzz/FuzzServices.h"

#include <unistd.h>

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <string>


extern "C" int LLVMFuzzerInitialize(int*, char***)
{
    static fuzz::ContinuingChecks checks;
    fuzz::InstallQuietServices(checks);
    fuzz::InstallReadingPool();
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    if (size > (1 << 20)) return 0;
    const std::string path = fuzz::WriteDataFile("qy-fuzz-fcs-data", data, size);
    if (path.empty()) return 0;
    FSample sample;
    try {
        FSSpec spec;
        FSPathMakeFSSpec(path, &spec);
        FCSFileStream stream(spec, &sample);
        stream.Open();
        if (stream.Parse(true, 3, false) == noErr) {
            // Every parameter read holds its events.
            for (SInt32 k = 0; k < stream.GetNParms(); ++k) {
                GParameter* p = stream.GetParm(k);
                if (p && stream.GetNEvents() > 0 && p->GetDataPtr() == nullptr) __builtin_trap();
            }
        }
    } catch (const LException&) {
    }
    return 0;
}
