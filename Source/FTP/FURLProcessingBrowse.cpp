// The remote file browser and the summaries of remote data files.
#include "Source/FTP/FURLProcessing.h"

// Clearing drops entries left from an earlier call, so the menu list comes back empty.
void FURLProcessing::GetMenuStrings(long, SStringArray& outValues) { outValues.Clear(); }

bool FURLProcessing::NavView(SStringArray&, SInt16) { return false; }
// Returns true without touching the table, so true does not mean that rows were filled in.
bool FURLProcessing::ShowFTPDirectory(SString&, SStringTable&) { return true; }
OSErr FURLProcessing::GetRemoteFiles(SStringArray&, FSSpec&) { return unimpErr; }
OSErr FURLProcessing::GetRemoteFilesList(SStringArray&, FSSpec&, const SString&) { return unimpErr; }
OSErr FURLProcessing::GetRemoteFCSFilesListSize(SStringArray&, FSSpec&, const SString&) { return unimpErr; }
