#pragma once
// A workspace: its samples' shared settings. Minimal form: the lookup-table
// manager, the creation time that identifies it for custom tables, and its
// preferences.
#include "SClass/Strings/SStringArray.h"
#include "Source/FCSAndRelated/FKeywordList.h"
#include "Source/Workspace/FLookupTableMgr.h"

class FLayoutEditor;
class FSample;
class GenericPreferences;

class FWorkspace : public FLookupTableMgr {
public:
    FWorkspace();
    ~FWorkspace() override;

    // A number fixed when the workspace was created.
    UInt32 GetCreationTime() const { return fCreationTime; }
    // The workspace's preferences (their source is the application's).
    GenericPreferences* WorkspacePreferences() const { return fPreferences; }

    // ---- what samples tell their workspace (minimal) ----
    // The keyword names of all samples (for keyword columns and menus).
    void AddKeyword(const SString& name, const SString& value) { fKeywords.AddKeyword(name, value); }
    FKeywordList& GetKeywordList() { return fKeywords; }
    // The stain and channel names offered in menus; each name once.
    void AddStainChannelName(const SString& name);
    SStringArray& GetStainChannelNames() { return fStainChannelNames; }
    void SetModified(bool modified) { fModified = modified; }
    bool IsModified() const { return fModified; }
    // A sample's keywords changed: its group memberships are tested again
    // (groups come with the workspace).
    virtual void SampleAttributesModified(FSample* sample);
    virtual void Refresh() {}
    // The layout editor; null when the workspace has none.
    FLayoutEditor* GetLayoutEditor() const { return fLayoutEditor; }
    void SetLayoutEditor(FLayoutEditor* editor) { fLayoutEditor = editor; }

private:
    FKeywordList fKeywords;
    SStringArray fStainChannelNames;
    bool fModified = false;
    FLayoutEditor* fLayoutEditor = nullptr;
    UInt32 fCreationTime;
    GenericPreferences* fPreferences;
};
