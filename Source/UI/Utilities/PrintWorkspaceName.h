#pragma once
// Printouts name their workspace as its documents show it.
void InstallPrintWorkspaceName();
