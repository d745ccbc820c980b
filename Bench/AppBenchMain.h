#pragma once
// The start of the benchmarks that need the application's classes and a
// task manager: services, the event pump, the registered classes, then the
// benchmarks themselves.
#include "Platform/PowerPlant/LEventDispatcher.h"
#include "Source/UI/HighLevelAppObjects/ClassLibraryServices.h"
#include "Source/UI/HighLevelAppObjects/RegisterClasses.h"
#include "Source/UI/Workspace/WorkspaceWindow/FWorkspaceViews.h"
#include "Source/Data/Tasks/TaskManager.h"

#include <benchmark/benchmark.h>

// The benchmarks themselves, once the program's parts they need are in place.
inline int RunBenchmarks(int argc, char** argv)
{
    benchmark::Initialize(&argc, argv);
    if (benchmark::ReportUnrecognizedArguments(argc, argv)) return 1;
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}

inline int RunAppBenchmarks(int argc, char** argv)
{
    InstallClassLibraryServices();
    InstallQtEventPump();
    RegisterClasses();
    if (gTaskManager == nullptr) gTaskManager = new TaskManager;
    return RunBenchmarks(argc, argv);
}

// The start of the benchmarks that build workspaces and need nothing else of
// the application: their workspaces get the real panes and editors.
inline int RunWorkspaceBenchmarks(int argc, char** argv)
{
    InstallWorkspaceWindows();
    return RunBenchmarks(argc, argv);
}
