#pragma once
// The workspace's table editor: a record-list document with one record per
// table definition. Each record's payload is the text of one "Table" XML
// element; the editor shows the selected table's columns in its column list,
// carries the definitions through the binary and XML workspace forms, the
// clipboard and drags, and makes tables from them.
#include "Platform/Framework/LBroadcaster.h"
#include "Platform/Framework/LComparator.h"
#include "SClass/SRecListWindow/SRecListDocument.h"
#include "SClass/Strings/SString.h"
#include "Source/Data/Parameters/SampleIDT.h"
#include "Source/Analysis/Workspace/Nodes/FTableXMLNames.h"

#include <string>
#include <vector>

class FGroup;
class FPopulationNode;
class FSample;
class FTableColumnListBox;
class FTableViewer;
class FWorkspace;
class LArray;
class LCommander;
class SCommonStreamIO;
class SEditField;
class SPopupMenu;
class SStringArray;
class SStringTable;
class SXMLElement;
struct DragInfoRec;
struct QYMLPieceInfo;
template <class T> class TSArray;

// The element of a table on the clipboard.
extern const char* const XMLElem_TE_TableAsScrap;           // "TableAsScrap"

// The discriminator of a new table, which iterates by every nth sample.
extern const char* const kTableDefaultDiscriminator;        // "1"
// The summary rows of a table without its own, when the preference asks
// for them: mean and standard deviation.
extern const char* const kTableDefaultSummaryText;

// At most this many "Specification"s of a "Formatting" are used.
constexpr SInt32 kTableMaxFormatSpecifications = 4;

// Column kinds by their index in XMLAttr_TE_CO_ValueTypes.
enum ETableColumnValueType : SInt16 {
    kTableColumnKeyword = 0,
    kTableColumnStatistic = 1,
    kTableColumnAttribute = 2,
    kTableColumnFormula = 3
};

// The record kind of every table.
constexpr SInt16 kTableRecordKind = 52;
// Progress title while the table definitions are read.
constexpr SInt16 kReadingTableDefinitionsTitle = 69;   // "Reading Table Definitions"
// The private clipboard and drag flavour of a whole table.
constexpr FlavorType kTableScrapFlavor = 'TElm';
// Message of the column list when something was dropped on it.
constexpr MessageT msg_TableColumnDrop = 235;
// The value type of a column element (missing or unknown: Keyword).
SInt16 GetTableColumnValueType(SXMLElement* column);
// Parses XML text of a table, a column or a part of one into element; false
// when it is not XML. Text whose last tag ends the data reads as well.
bool ParseTableXMLText(SXMLElement& element, const char* data, SInt32 length);
bool ParseTableXMLText(SXMLElement& element, const SString& text);
// The identity of the sample a column was taken from: its "SampleID"
// attribute, or a "SampleID" child; false (and 0.0.0) when it has none.
bool GetTableColumnSampleID(SXMLElement* column, SampleIDT& id);
// Rewrites that identity where the column holds it (attribute or child); a
// column without one gets the attribute.
void SetTableColumnSampleID(SXMLElement* column, const SampleIDT& id);

class FTableEditor : public SRecListDocument, public LBroadcaster {
public:
    // Layout IDs of the two windows.
    static constexpr SInt16 kListWindowID = 4208;
    static constexpr SInt16 kEditorWindowID = 4205;
    // Pane IDs of the editor window.
    static constexpr PaneIDT kColumnListPane = 2;
    static constexpr PaneIDT kNameFieldPane = 'Alis';
    static constexpr PaneIDT kAttributePopupPane = 'Attr';

    FTableEditor(LCommander* super, FWorkspace* workspace);
    ~FTableEditor() override;
    FTableEditor(const FTableEditor&) = delete;
    FTableEditor& operator=(const FTableEditor&) = delete;

    FWorkspace* GetWorkspace() const { return fWorkspace; }
    FTableColumnListBox* GetColumnListBox() const { return fListBox; }
    SListData* GetColumnData() const { return fColumnData; }
    SPopupMenu* GetAttributePopup() const { return fAttributePopup; }

    // ---- creation and identity ----
    using SRecListDocument::FinishCreateSelf;
    virtual void FinishCreateSelf();
    // Builds the two windows when they are not there yet; whether they are.
    bool EnsureWindows();
    void Select() override;
    void Show() override;
    // The editor window's title: name + " - Table Editor".
    virtual void SetWindowName(const SString& workspaceName);
    const SString& GetWindowTitle() const { return fWindowTitle; }
    StringPtr GetDescriptor(Str255 outDescriptor) const override;
    Boolean AttemptQuitSelf(SInt32 saveOption) override;
    void SetDirty(bool dirty) override;
    virtual void CheckDirty();

    // ---- commands ----
    Boolean ObeyCommand(CommandT command, void* param) override;
    void FindCommandStatus(CommandT command, Boolean& outEnabled, Boolean& outUsesMark,
                           UInt16& outMark, Str255 outName) override;
    void ListenToMessage(MessageT message, void* param) override;
    void DoIt() override;
    virtual void DoIt(SInt32 command);
    virtual void DoOptions();
    virtual void KeywordDialog();

    // ---- record editing ----
    // Without an editor window nothing is pending: -1.
    SInt32 UpdateRecord(bool clearAfter) override;
    // A list whose length word disagrees with its size is read as far as
    // it goes, reported as corrupted tables.
    void SetData(Handle data) override;
    void PackRecord(Handle data) override;
    SInt32 UnpackRecord(char* data, SInt32 length) override;
    void AddRecord(bool blank, SInt16 position) override;
    void InitializeRecord() override;
    void GetDefaultRowName(SString& name) override;
    void WriteFields(bool clear) override;
    void ReadFields() override;
    void LinkTextFieldsToEditList(SEditListView* list) override;
    LView* GetScrollView() override;

    // ---- drags of whole tables and drops on the column list ----
    bool ControlsDrags() override { return true; }
    void PostCheckForDrops() override;
    virtual void CheckForDrops() {}
    void AddDragInfo(SInt32 row, DragReference drag, ItemReference item) override;
    bool ListItemIsAcceptable(DragReference drag, ItemReference item) override;
    void ListDragReceive(DragReference drag) override;
    virtual void HandleDrop(void* dropRecord);
    // Adds the table of a "TableAsScrap" text from the clipboard; false
    // when the text is not one.
    bool AddTableFromScrapText(const std::string& text);

    // ---- stored forms ----
    virtual void Write(SCommonStreamIO& stream);
    virtual void Read(SCommonStreamIO& stream);
    // "TableEditor": "WindowPosition", then one "Table" per record. A new
    // element the caller owns.
    virtual SXMLElement* StreamToXML();
    // 1, or 0 for a null element.
    virtual SInt32 StreamFromXML(SXMLElement* element);
    // Replaces a record-list handle of the old column form by one of "Table"
    // payloads (frees the old one).
    virtual void ConvertOldRecord(Handle& handle);

    // ---- tables as XML ----
    // A new "Table" element (the caller's) from the record's payload; with
    // convert its attributes are decoded.
    SXMLElement* GetRecordAsXML(DataListElement& record, bool convert);
    virtual SXMLElement* GetRecordAsXML(SInt32 index, bool convert, bool update);
    // The "Column" children of a table, in order; their number.
    static SInt32 GetPointersToColumns(SXMLElement* table, TSArray<SXMLElement*>& columns);
    // Adds the table as a new record under a unique name; its row.
    virtual SInt32 MakeRecordFromXML(SXMLElement* table);
    // A new "TableAsScrap" (the caller's): the table and its samples.
    virtual SXMLElement* GetTableAsXML(SInt16 index);
    virtual void AddNewTableFromXML(SXMLElement* scrap);
    virtual void AddReferencedSamples(SampleIDTArray& ids);
    virtual void AddReferencedSamples(SInt16 index, SampleIDTArray& ids);
    static void FactoryDefaultFormatting(SString& text);
    static void AddDefaultColumnFormatting(SXMLElement* column, FTableEditor* editor);

    // ---- iteration settings of the selected table ----
    virtual void GetIterationAttribute(SString& iterator);
    virtual void GetDiscriminator(SString& discriminator);
    virtual void SetIterationAttribute(const SString& iterator);
    virtual void SetDiscriminator(const SString& discriminator);
    virtual void GetAdditionalTableInformation(SString& iterator, SString& discriminator,
                                               SString& group, SString& summary);
    virtual void SetAdditionalTableInformation(SString& iterator, SString& discriminator,
                                               SString& group);
    virtual void SetSummaryStats(SString& summary);
    virtual void GetIterationByNthInfo(FGroup*& group, SInt32& n);

    // ---- layout statistic tables ----
    // Appends the rows, columns (owned pointers the caller takes) and titles
    // of a layout statistic table for record index.
    virtual void GetLayoutText(SInt32 index, LArray& rows, LArray& columns, SStringArray& titles);

    // ---- summary statistics dialog ----
    virtual void SummaryStatDialog();
    virtual bool DefineSubgroup(SInt32 index, SInt32 count, SString& group, SString& title);
    virtual void ConvertGroupInfoToString(SXMLElement* statistic, SString& titles,
                                          SString& definitions);
    virtual void ConvertGroupInfoToXML(SString& definitions, SXMLElement* statistic);

    // ---- making tables ----
    virtual void MakeTable(SInt32 index);
    virtual FSample* GetIterationSample(SampleIDT id, bool control, SString& subset,
                                        SString& parameter, SString& group,
                                        SString& discriminator, SString& iterator,
                                        SString& value);
    // How GetIterationSample answers a column for every row at once: one
    // sample for all rows, a search per row, or the first of the candidates
    // (in the group's order) whose iteration keyword equals the row's value.
    struct IterationPlan {
        enum EKind { kFixed, kPerRow, kByValue } kind = kPerRow;
        FSample* fixed = nullptr;
        std::vector<FSample*> candidates;
    };
    IterationPlan PlanIteration(SampleIDT id, bool control, SString& subset, SString& parameter,
                                SString& group, SString& discriminator, SString& iterator);
    virtual void RecordBatchIDs(SInt32 index);
    virtual void GetColumnName(SXMLElement* column, SString& title, bool& named);
    virtual void FillTextPieceInfo(QYMLPieceInfo& piece, char*& text, FTableViewer* viewer,
                                   FPopulationNode*& population);

    // True while a table is being made.
    static bool sTableIsBuilding;

protected:
    // Tells once per editor that tables were erased; counts every one.
    void ReportCorruptTables();
    // Makes name a unique record name of at most 63 characters (the default
    // name when empty); the row where it belongs.
    SInt32 MakeUniqueRecordName(SString& name);
    // The editor window's panes: name field, attribute pop-up, column list.
    void BuildWindowContents();
    // The editor window's table name field, when the window is there.
    SEditField* NameField() const;
    // Forgets windows the framework deleted meanwhile.
    void ForgetDeadWindows();
    // Ends an in-place edit in the column list.
    void FinishColumnEditing();
    // Writes a record list's leading length word from the handle's size.
    static void StoreListLengthWord(Handle list);
    // Frees a record's two handles and clears them.
    static void FreeRecordHandles(DataListElement& record);
    // A record's iteration settings and summary text, with their defaults.
    void ReadTableSettings(DataListElement& record, SString& iterator, SString& discriminator, SString& group,
                           SString& summary);
    // Rewrites the selected table through change(table element), stores
    // it, shows it again and records its batch IDs.
    template <class Change>
    void ChangeSelectedTable(Change change);
    // Hands a record's iteration settings to the column list.
    void ShowTableSettings(DataListElement& record);
    void PasteTable();
    // The live editor a table drag names, when its record is still there.
    FTableEditor* ResolveDraggedTable(const DragInfoRec& record);
    void SaveDropUndoSnapshot();

    SListData* fColumnData = nullptr;        // owned
    FTableColumnListBox* fListBox = nullptr; // pane 2 of the editor window
    FWorkspace* fWorkspace;
    bool fReportedCorruption = false;
    bool fWindowsWanted = false;
    bool fShowingRecord = false;  // WriteFields is filling the column list
    SPopupMenu* fAttributePopup = nullptr;
    SString fWindowTitle;
};

// Orders the rows of the formula table so that a formula comes after the
// columns it depends on.
class FTableFormulaComparator : public LComparator {
public:
    FTableFormulaComparator(SStringTable* dependencies, SStringArray* columnNames)
        : fDependencies(dependencies), fColumnNames(columnNames)
    {
    }
    SInt32 Compare(const void* inItemOne, const void* inItemTwo, UInt32 inSizeOne,
                   UInt32 inSizeTwo) const override;
    LComparator* Clone() override { return new FTableFormulaComparator(fDependencies, fColumnNames); }

protected:
    SStringTable* fDependencies;   // not owned
    SStringArray* fColumnNames;    // not owned
};
