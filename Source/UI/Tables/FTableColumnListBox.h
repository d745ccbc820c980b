#pragma once
// The table editor's column list: one row per output column, each row
// holding its "Column" element as XML text. Rows are added by node drops
// and the editor's commands, reordered by drags and the row menu, renamed
// in place and formatted through the column dialogs.
#include "SClass/PanesAndViews/SListBox.h"
#include "SClass/Strings/SString.h"
#include "SClass/Strings/SStringArray.h"

#include <memory>

class FAnalysisNode;
class FSample;
class FTableEditor;
class SPopupMenu;
class SSmartEditField;
class SXMLElement;
struct DragInfoRec;

// The drag flavour of column rows; its records name the list by a live id.
constexpr FlavorType kTableColumnDragFlavor = 'Tabl';

// Row kinds; each is also the ID of the icon drawn at the row's left.
enum : SInt16 {
    kTableRowFormula = 1,
    kTableRowStatistic = 5,
    kTableRowKeyword = 6,
    kTableRowAttribute = 7
};

class FTableColumnListBox : public SListBox {
public:
    enum { class_ID = 'TCLB' };
    // Confirmation asked before a column that formulas name is renamed or
    // deleted.
    static constexpr SInt16 kFormulaRefersConfirmation = 15;

    explicit FTableColumnListBox(LStream* inStream);
    FTableColumnListBox(const SPaneInfo& inPaneInfo, const SViewInfo& inViewInfo);
    ~FTableColumnListBox() override;

    // ---- the owning editor ----
    virtual void SetParent(FTableEditor* editor);
    FTableEditor* GetParent() const { return fParent; }
    virtual void SetAttributePopup(SPopupMenu* popup);
    SPopupMenu* GetAttributePopup() const { return fAttributePopup; }

    // ---- the definition ----
    virtual void SetData(SXMLElement* table);
    // A new "Table" element the caller owns. Without a data list the check
    // "fDataList" fails (the work is abandoned) and table stays null.
    virtual void GetData(SXMLElement*& table);
    virtual void SetIterationAttribute(const SString& attribute);
    virtual void SetDiscriminator(const SString& discriminator);
    // Both at once, so the rows are measured once.
    virtual void SetIterationSettings(const SString& attribute, const SString& discriminator);
    const SString& GetIterationAttribute() const { return fIterationAttribute; }
    const SString& GetDiscriminator() const { return fDiscriminator; }
    const SStringArray& GetDiscriminatorKeywords() const { return fDiscriminatorKeywords; }

    // ---- inserting columns ----
    virtual void InsertKeyword(SString& keyword, FSample* sample);
    virtual void InsertFormula(long row);
    // -1: the first selected row.
    virtual void EditAttributes(long row);
    // -1 the top, -2 after the last row.
    virtual void InsertNodeAt(FAnalysisNode* node, short position);
    virtual void InsertRowXML(SXMLElement& column);

    // ---- drops ----
    virtual FlavorType FindGoodNodeFlavor(DragReference drag, ItemReference item);
    virtual void CleanInsertionLine();
    SInt16 GetInsertionRow() const { return fInsertionRow; }
    // The column list that started the drag of this record, when it still
    // lives; null for any other record.
    static FTableColumnListBox* FromDragRecord(const DragInfoRec& record);
    // The identity the list's drag records carry as their sender.
    const void* DragSenderIdentity() const;

    // ---- renaming in place ----
    virtual void StartEditing(SInt32 row);
    virtual void FinishEditing();
    virtual void UpdateEditField();
    virtual void PositionEditField();
    SInt32 GetEditedRow() const { return fEditedRow; }
    SSmartEditField* GetEditField() const { return fEditField; }

    // ---- deleting ----
    virtual void DeleteSelection();

    // ---- the row menu ----
    virtual void DoContextualMenu(const SMouseDownEvent& event, long row);

    // ---- title bar ----
    virtual SInt16 GetColWidth(SInt16 type);
    virtual SString GetColumnLabel(SInt16 type);
    virtual void ComputeTabStops();
    SInt16 GetTabStop(SInt16 k) const { return (k >= 1 && k <= 4) ? fTabStops[k - 1] : 0; }

    // The short form of a statistic name; other texts are left as they are.
    static void ConvertStatName(SString& name);

    // ---- rows ----
    virtual bool GetNthElementAsXML(SInt32 row, SXMLElement& out);
    virtual bool GetNthElementAsXML(SInt32 row, SXMLElement*& out);
    // The row's element, the caller's; null when the row holds none.
    std::unique_ptr<SXMLElement> ColumnElementAt(SInt32 row);
    virtual void SetNthElementFromXML(SInt32 row, SXMLElement* column);
    virtual bool GetAttributeForNthRow(SInt32 row, const char* attributeName, SString& out);
    virtual void SetAttributeForNthRow(SInt32 row, const char* attributeName, SString value);
    virtual void ItemChanged();
    SInt32 CountRows() const;

    // The five texts a row shows, for the column element.
    virtual void ExtractIdentifiers(SXMLElement& column, SString& text1, SString& text2, SString& text3,
                                    SString& name, SString& discriminator);

    // ---- formula references ----
    static void ReferencedColumns(const SString& expression, SStringArray& names);
    virtual void ColumnsReferringTo(SString& name, SStringArray& out);
    virtual void AllDependents(SStringArray& out, SString& name);
    virtual void UniqueUnreferencedColumnNames(SStringArray& out, SString& name);

    // ---- pane overrides ----
    void ResizeFrameBy(SInt16 inWidthDelta, SInt16 inHeightDelta, Boolean inRefresh) override;
    // Scrolling with refresh also refreshes the title bar.
    void ScrollImageBy(SInt32 inLeftDelta, SInt32 inTopDelta, Boolean inRefresh) override;
    Boolean ItemIsAcceptable(DragReference inDragRef, ItemReference inItemRef) override;
    void InsideDropArea(DragReference inDragRef) override;
    void AddSelectionToDrag(DragReference inDragRef) override;
    Boolean HandleKeyPress(const EventRecord& inKeyEvent) override;
    void DoTypeSelection(const EventRecord& inKeyEvent) override;
    void DrawRow(SInt32 inRow, SInt16 inMode) override;
    void UnhiliteDropArea(DragReference inDragRef) override;
    // A drag that leaves takes its insertion line along, hilited or not.
    void LeaveDropArea(DragReference inDragRef) override;

protected:
    void ClickSelf(const SMouseDownEvent& inMouseDown) override;
    void PlotRowIcon(SInt16 inIconID, const Rect& inSquare) override;

    void InitColumnList();
    // Keeps the discriminator and its keywords; nothing is measured.
    void StoreDiscriminator(const SString& discriminator);
    // Gives a keyword column the sample its values come from.
    void SetColumnSample(SXMLElement& column, FSample* sample);
    // Writes the element into the row: payload, length, kind and name.
    void WriteRow(DataListElement& element, SXMLElement* column);
    // The title bar of the window, when there is one.
    void RefreshTitleBar();

    FTableEditor* fParent = nullptr;
    SInt16 fInsertionRow = -1;
    SInt16 fTabStops[4] = {0, 0, 0, 0};
    SInt32 fEditedRow = -1;
    SSmartEditField* fEditField = nullptr;  // owned while a name is edited
    SString fDiscriminator;
    SStringArray fDiscriminatorKeywords;
    SString fIterationAttribute;
    SPopupMenu* fAttributePopup = nullptr;  // the editor's, not owned
    LPane* fInsertionLine = nullptr;        // owned overlay while a drag shows one
    bool fHighlighted = false;              // the row being drawn is highlighted
};
