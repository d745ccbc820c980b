#pragma once
// The documents layer's answer to RefuseFileInUse
// (Platform/PowerPlant/UFilesInUse.h): the files of the open documents and
// the data files of every sample of every open workspace.
void InstallFilesInUse();
