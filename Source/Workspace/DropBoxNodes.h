#pragma once
// The application's answers to what the toolkit's drop boxes ask of
// workspaces and their nodes.
void InstallDropBoxNodeService();
