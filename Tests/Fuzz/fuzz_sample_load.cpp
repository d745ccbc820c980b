// libFuzzer target: a data file of arbitrary bytes added to a workspace and
// loaded as its sample, through the steps after the reader: the keywords
// fixed, compensation on the file's own matrix, wide columns made finer, the
// time rescaled, read ahead on the pool or not. A damaged file must load or
// fail with a result code or an LException, never crash, leak, hang or
// allocate by a count from the file.
#include "Platform/Framework/LException.h"
#include "Platform/Toolbox/Files.h"
#include "Platform/Toolbox/MacMemory.h"
#include "Source/Data/FCSAndRelated/FCSDataDecoder.h"
#include "Source/Data/MultiProcessing/MPTaskController.h"
#include "Source/Data/Parameters/GParameter.h"
#include "Source/Data/Sample/FSample.h"
#include "Source/Documents/Workspace/FWorkspace.h"
#include "Source/Documents/Workspace/UWorkspaceQuestions.h"
#include "Tests/Fuzz/FuzzServices.h"

#include <unistd.h>

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <string>

namespace {

// "Try Reading" a short file and the like: the load goes on.
class GoOnQuestions : public IWorkspaceQuestions {
public:
    bool Confirm(const SString&, const char*, const char*) override { return true; }
    bool ConfirmNumbered(SInt16, const SString&, const char*, const char*, SInt32) override { return true; }
};

std::string ScratchPath()
{
    static const std::string path = [] {
        const char* dir = access("/dev/shm", W_OK) == 0 ? "/dev/shm" : "/tmp";
        return std::string(dir) + "/qy-fuzz-sample-load-" + std::to_string(getpid()) + ".fcs";
    }();
    return path;
}

}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***)
{
    static fuzz::ContinuingChecks checks;
    static GoOnQuestions questions;
    fuzz::InstallQuietServices(checks);
    WorkspaceQuestions::Install(&questions);
    RegisterFCSWorkerFunctions();
    gMPTaskController = new MPTaskController(true);
    // Event storage sized by a hostile $TOT must fail, not exhaust the machine.
    SetAllocationLimitForTesting(256 << 20);
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    if (size > (1 << 20)) return 0;
    const std::string path = ScratchPath();
    FILE* f = std::fopen(path.c_str(), "wb");
    if (f == nullptr) return 0;
    if (size > 0) std::fwrite(data, 1, size, f);
    std::fclose(f);
    FSSpec spec{};
    if (FSPathMakeFSSpec(path, &spec) != noErr) return 0;
    FWorkspace ws;
    try {
        FSample* sample = ws.AddFSSpec(true, spec, nullptr);
        if (sample != nullptr) {
            // Read ahead on the pool or read when wanted, as the input's
            // last byte says.
            if (size > 0 && (data[size - 1] & 1) != 0) sample->ReadAhead();
            if (sample->Reload(true) == noErr)
                for (SInt16 k = 0; k < sample->GetNParms(); ++k)
                    if (GParameter* p = sample->GetParmNoLoad(k); p != nullptr && p->GetKind() == kParmCompensated)
                        sample->LoadParm(p);
        }
    } catch (const LException&) {
    }
    ws.SetModified(false);
    return 0;
}
