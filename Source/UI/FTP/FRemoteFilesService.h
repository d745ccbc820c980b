#pragma once
// The remote data files of workspaces over the run's transfer object: the
// remote file browser in its three modes and the summaries of the files
// chosen or listed.

// Makes the service answer through gURLs (the application does at start-up).
void InstallRemoteFilesService();
// Makes transfers ask through the login dialog and open the remote file
// browser (with the class library's services).
void InstallTransferDialogs();
