// libFuzzer target: opening a workspace file, binary or XML, from arbitrary
// bytes, as the application opens one (a new workspace made for the file).
// A damaged file must open or be refused with an LException, never crash,
// leak, hang, fail an internal check or allocate by a count from the file.
#include "Platform/Framework/LException.h"
#include "Platform/Framework/UNotificationService.h"
#include "Platform/Framework/UServices.h"
#include "Platform/Toolbox/Files.h"
#include "Source/Data/FCSAndRelated/FCSStream.h"
#include "Source/Data/FCSAndRelated/FCSFileStream.h"
#include "Source/UI/Workspace/WorkspaceWindow/FWorkspaceViews.h"
#include "Source/Documents/Workspace/FWorkspace.h"
#include "Source/Documents/Workspace/UWorkspaceQuestions.h"
#include "Tests/Fuzz/FuzzServices.h"

#include <unistd.h>

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <memory>
#include <string>

namespace {

// Damaged input must be refused before it reaches an internal check.
class TrappingChecks : public IFailedCheckService {
public:
    Choice ReportFailedCheck(const std::string& expression, const std::string& file, int32_t line) override
    {
        std::fprintf(stderr, "failed check %s at %s:%d\n", expression.c_str(), file.c_str(), line);
        __builtin_trap();
    }
};
// "Open" a file in use, "Try Reading" a short one: the reader goes on.
class GoOnQuestions : public IWorkspaceQuestions {
public:
    bool Confirm(const SString&, const char*, const char*) override { return true; }
    bool ConfirmNumbered(SInt16, const SString&, const char*, const char*, SInt32) override { return true; }
};

const std::string& ScratchPath()
{
    static const std::string path = "/tmp/fuzz_workspace." + std::to_string(getpid());
    return path;
}

}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***)
{
    static TrappingChecks checks;
    static GoOnQuestions questions;
    fuzz::InstallQuietServices(checks);
    WorkspaceQuestions::Install(&questions);
    // The panes and editors read their sections of the file, as in the program.
    InstallWorkspaceWindows();
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    if (size > (1 << 20))
        return 0;
    const std::string& path = ScratchPath();
    {
        std::FILE* f = std::fopen(path.c_str(), "wb");
        if (f == nullptr)
            return 0;
        if (size > 0)
            std::fwrite(data, 1, size, f);
        std::fclose(f);
    }
    FSSpec spec{};
    if (FSPathMakeFSSpec(path, &spec) != noErr)
        return 0;
    const SInt16 kind = FCSFileStream::GetQyntelFileType(spec);
    if (kind != kQyFileWorkspace && kind != kQyFileXML)
        return 0;
    auto ws = std::make_unique<FWorkspace>(static_cast<LCommander*>(nullptr));
    try {
        ws->FinishCreateSelf(&spec, kind == kQyFileWorkspace ? kWorkspaceAppFile : kXMLWorkspaceAppFile,
                             kNoUndoRedoAction);
    } catch (const LException&) {
    }
    ws.reset();
    return 0;
}
