#include "Source/Workspace/FWorkspace.h"

#include "Source/Preferences/QyntelAppPreferences.h"

#include <atomic>
#include <ctime>

namespace {
// Distinct even for workspaces made within the same second.
std::atomic<UInt32> sLastCreationTime{0};

UInt32 NewCreationTime()
{
    UInt32 now = static_cast<UInt32>(std::time(nullptr));
    UInt32 last = sLastCreationTime.load();
    UInt32 next;
    do {
        next = now > last ? now : last + 1;
    } while (!sLastCreationTime.compare_exchange_weak(last, next));
    return next;
}
}  // namespace

FWorkspace::FWorkspace() : fCreationTime(NewCreationTime()), fPreferences(new GenericPreferences)
{
    fPreferences->SetSource(gPrefsMgr);
}

FWorkspace::~FWorkspace() { delete fPreferences; }

void FWorkspace::AddStainChannelName(const SString& name)
{
    if (name.IsBlank()) return;
    fStainChannelNames.AddUnique(name);
}

void FWorkspace::SampleAttributesModified(FSample*) {}
