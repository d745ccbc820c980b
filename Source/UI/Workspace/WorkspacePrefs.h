#pragma once
// A workspace's own preferences for the many windows that hold the workspace
// only by pointer, so that they need not include the workspace's header.
class FWorkspace;
class GenericPreferences;

// The workspace's preferences; null for no workspace.
GenericPreferences* WorkspacePrefsOf(const FWorkspace* workspace);
