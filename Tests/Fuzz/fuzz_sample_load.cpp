// libFuzzer target: a data file of arbitrary bytes added to a workspace and
// loaded as its sample, through the steps after the reader: the keywords
// fixed, compensation on the file's own matrix, wide columns made finer, the
// time rescaled, read ahead on the pool or not. A damaged file must load or
// fail with a result code or an LException, never crash, leak, hang or
// allocate by a count from the file.
#include "Platform/Framework/LException.h"
#include "Platform/Toolbox/Files.h"
#include "Source/Data/Parameters/GParameter.h"
#include "Source/Data/Sample/FSample.h"
#include "Source/Documents/Workspace/FWorkspace.h"
#include "Source/Documents/Workspace/UWorkspaceQuestions.h"
#include "Tests/Fuzz/FuzzDataFiles.h"
#include "Tests/Fuzz/FuzzServices.h"

#include <cstddef>
#include <cstdint>
#include <string>

namespace {

// "Try Reading" a short file and the like: the load goes on.
class GoOnQuestions : public IWorkspaceQuestions {
public:
    bool Confirm(const SString&, const char*, const char*) override { return true; }
    bool ConfirmNumbered(SInt16, const SString&, const char*, const char*, SInt32) override { return true; }
};

}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***)
{
    static fuzz::ContinuingChecks checks;
    static GoOnQuestions questions;
    fuzz::InstallQuietServices(checks);
    WorkspaceQuestions::Install(&questions);
    fuzz::InstallReadingPool();
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    if (size > (1 << 20)) return 0;
    const std::string path = fuzz::WriteDataFile("qy-fuzz-sample-load", data, size);
    if (path.empty()) return 0;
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
