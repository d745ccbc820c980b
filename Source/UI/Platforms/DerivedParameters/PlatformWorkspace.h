#pragma once
// The workspace and the analysis tree answering the platforms' code
// (Source/Data/Platforms/UPlatformWorkspace.h).

// Installs the answers into PlatformWorkspace; start-up calls it once.
void InstallPlatformWorkspace();
