#pragma once
// The remote data files of workspaces over the run's transfer object: the
// remote file browser in its three modes and the summaries of the files
// chosen or listed.
#include "Platform/Toolbox/Files.h"

class FURLProcessing;
class SString;
class SStringArray;

// The summary, called name, of the files of a browser result (the
// directory's address, then name and size pairs).
OSErr GetRemoteFilesNamed(FURLProcessing& urls, SStringArray& array, FSSpec& outSpec, const SString& name);

// Makes the service answer through gURLs (the application does at start-up).
void InstallRemoteFilesService();
