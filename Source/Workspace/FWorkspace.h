#pragma once
// A workspace: its samples' shared settings. Minimal form: the lookup-table
// manager, the creation time that identifies it for custom tables, and its
// preferences.
#include "Source/Workspace/FLookupTableMgr.h"

class GenericPreferences;

class FWorkspace : public FLookupTableMgr {
public:
    FWorkspace();
    ~FWorkspace() override;

    // A number fixed when the workspace was created.
    UInt32 GetCreationTime() const { return fCreationTime; }
    // The workspace's preferences (their source is the application's).
    GenericPreferences* WorkspacePreferences() const { return fPreferences; }

private:
    UInt32 fCreationTime;
    GenericPreferences* fPreferences;
};
