#pragma once
// The application's answers to what the toolkit's drop boxes ask of
// workspaces and their nodes.
#include "Source/Data/Parameters/SampleIDT.h"

struct SDropSampleID;

void InstallDropBoxNodeService();

// The sample identity a drop box keeps, as the application's.
SampleIDT DropIDToSampleIDT(const SDropSampleID& id);
