#pragma once
// The column editor and the sort editor: two-list choosers of SVColumn
// records. The column editor picks the workspace window's display columns
// (the first one stays), the sort editor the samples' sort criteria, each
// increasing or decreasing.
#include "SClass/Dialogs/SDoubleListEditor.h"
#include "SClass/PanesAndViews/SListBox.h"
#include "SClass/ListsAndIterators/SwappableArrays.h"
#include "SClass/Strings/SString.h"

#include <memory>

class FSplitViewCMgr;
class FWorkspace;
class SListData;

class FColumnEditorDialog : public SDoubleListEditor {
public:
    static constexpr ResIDT kColumnEditorDialog = 1004;
    static constexpr SInt16 kColumnEditorHelpPage = 24;
    static constexpr const char* kNewKeywordPrompt = "Enter a name for the new keyword:";
    static constexpr const char* kNewKeywordTaken =
        "This keyword name already exists or is not allowed... new keyword names must be unique.";

    FColumnEditorDialog(FWorkspace* workspace, ResIDT dialog, SInt16 helpPage);
    // Over a dialog already built.
    FColumnEditorDialog(FWorkspace* workspace, LWindow* dialog, SInt16 helpPage);
    ~FColumnEditorDialog() override;

    void ListenToMessage(MessageT inMessage, void* ioParam) override;
    void FillSourceBox() override;
    void FillColumnBox() override;
    void InitializeColumns() override {}
    void DefaultColumns() override;

    virtual void SetColumnMgr(FSplitViewCMgr* bar) { fColumnMgr = bar; }
    // Replaces the bar's columns by the chosen rows; rows fresh from the
    // source share what the bar's frame leaves right of the first column.
    virtual void SetCMgrColumns(SInt32 frameWidth);
    // A source row at index + 1 (1-based; past the end appends); kind -1 is
    // a separator without data.
    virtual void InsertColumn(const SString& text, SInt32 kind, SInt8 justification, SInt32 index);
    // Frees both handles a row holds.
    virtual void FreeColumn(SListData* listData, SInt32 row);
    // Appends a row for the record to the list.
    virtual void ColumnInfoIntoList(const SVColumn& record, SListData* list);
    // The chosen rows, from the first, that read as records.
    virtual SInt32 GetNSelected();
    // The editor's own column kinds in the source list.
    virtual void FillNonKeywords();
    // Asks for a new keyword, adds it to the workspace and chooses it.
    virtual void NewKeyword();

    // Chosen row i (0-based) in host order; false for a separator, a block
    // of another size, kind 0 or an empty heading.
    bool GetSVCol(SInt32 i, SVColumn& out);

    // "Name", "Statistic", "#Cells" in a new handle the caller owns.
    static SVColumn** MakeDefaultColumnSet();
    // The bar's columns and sizes from its workspace's preferences (the
    // application's without a workspace).
    static void GetColumnSettings(FSplitViewCMgr* bar);

    SListData* GetSourceListData() const { return fSourceData.get(); }

protected:
    // Sets up a list pane; its list data is made on first use.
    SListBox* SetUpList(PaneIDT pane, MessageT doubleClick, FlavorType dragFlavor, std::unique_ptr<SListData>& data);
    // The keyword list's names sorted, caseless lookups answered.
    bool KeywordExists(const SString& name);
    bool ShowsFilename() const;
    // The message of a source row's kind and justification.
    void AddSourceRow(const SString& text, SInt32 kind, SInt8 justification);
    // The fixed column kinds a list offers; "File name" is left out while
    // names already show the file name.
    struct SourceKindRow {
        const char* text;
        SInt32 kind;
        SInt8 justification;
    };
    void AddSourceKinds(const SourceKindRow* rows, size_t count);

    FWorkspace* fWorkspace = nullptr;
    FSplitViewCMgr* fColumnMgr = nullptr;
    std::unique_ptr<SListData> fSourceData;
    std::unique_ptr<SListData> fColumnData;
};

class FSortEditorDialog : public FColumnEditorDialog {
public:
    static constexpr ResIDT kSortEditorDialog = 1005;
    static constexpr SInt16 kSortEditorHelpPage = 23;
    static constexpr SInt16 kIncreasingMark = 81;
    static constexpr SInt16 kDecreasingMark = 82;

    FSortEditorDialog(FWorkspace* workspace, ResIDT dialog, SInt16 helpPage);
    FSortEditorDialog(FWorkspace* workspace, LWindow* dialog, SInt16 helpPage);

    void ListenToMessage(MessageT inMessage, void* ioParam) override;
    void FillColumnBox() override;
    void DefaultColumns() override;
    void ColumnInfoIntoList(const SVColumn& record, SListData* list) override;
    void FillNonKeywords() override;

    // The check box 'Pref' is on.
    virtual bool CopyToPreferences();
    // Flips the direction of every selected chosen row.
    virtual void ToggleIncreasing();

private:
    void InitSortEditor();
};

// The sort editor's chosen list: each criterion shows its direction, a
// triangle pointing up (increasing, mark 81) or down (decreasing, 82).
class FSortCriteriaListBox : public SColumnListBox {
public:
    enum { class_ID = 'SrtL' };
    explicit FSortCriteriaListBox(LStream* inStream) : SColumnListBox(inStream) {}

protected:
    void PlotRowIcon(SInt16 inIconID, const Rect& inSquare) override;
};

// Runs the sort editor for a workspace; Done stores the chosen criteria
// (and the application's default when asked) and sorts the samples.
void RunSortEditor(FWorkspace* workspace);
