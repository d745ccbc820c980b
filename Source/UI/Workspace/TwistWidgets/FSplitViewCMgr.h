#pragma once
// The workspace window's column header bar: the ordered column set shared
// by the groups pane and the samples pane, the image heights of the two
// panes, and the bar drawn above them that resizes, fits and edits the
// columns.
#include "Platform/Framework/LArray.h"
#include "Platform/PowerPlant/LPane.h"
#include "Platform/PowerPlant/LView.h"
#include "Platform/Toolbox/MacTypes.h"
#include "SClass/ListsAndIterators/SwappableArrays.h"
#include "SClass/Strings/SString.h"

class FWorkspace;
class LStream;
class SCommonStreamIO;
class SXMLElement;

// What the bar needs of the view holding the two outline panes (the split
// view implements it).
class FColumnBarMaster {
public:
    virtual ~FColumnBarMaster() = default;
    // The panes' image width: the right edge of the last column.
    virtual void SetImageWidths(SInt32 width) = 0;
    virtual void SetImageHeights(SInt32 groupHeight, SInt32 sampleHeight) = 0;
    virtual void GetImageHeights(SInt32& groupHeight, SInt32& sampleHeight) = 0;
    // Column widths or positions changed: both panes lay out again.
    virtual void ColumnsResized() = 0;
    // The widest cell of a column (1-based) in the samples pane, in pixels.
    virtual SInt32 GetMinColumnWidth(SInt32 column) = 0;
    // A click on the bar that is not the bar's own.
    virtual void MasterClick(const SMouseDownEvent& /*event*/) {}
};

// The split view of the workspace window is the bar's master.
class FSplitView;

// The header bar is a view and an array of 70-byte SVColumn records
// (1-based).
class FSplitViewCMgr : public LView, public LArray {
public:
    enum { class_ID = 'CMgr' };
    static constexpr const char* kXMLElementName = "Columns";
    static constexpr const char* kXMLColumnName = "Column";
    // Format versions from which the binary form carries the pane heights.
    static constexpr SInt32 kFirstVersionWithHeights = 43;

    FSplitViewCMgr();
    explicit FSplitViewCMgr(LStream* inStream);
    ~FSplitViewCMgr() override;
    FSplitViewCMgr(const FSplitViewCMgr&) = delete;
    FSplitViewCMgr& operator=(const FSplitViewCMgr&) = delete;

    // No workspace; the column set and sizes of the application's
    // preferences (the default set when they hold none).
    virtual void Init();

    // "Columns" (attributes "groupListHeight", "sampleListHeight") with one
    // "Column" per column; the caller owns it.
    virtual SXMLElement* StreamToXML();
    // Null: false and nothing changes. Otherwise the columns and heights of
    // the element replace these; true.
    virtual bool StreamFromXML(SXMLElement* element);

    virtual void SetMasterView(FColumnBarMaster* view);
    FColumnBarMaster* GetMasterView() const { return fMasterView; }
    // Runs the column editor; Done applies the chosen columns.
    virtual void EditColumns();
    virtual SInt16 GetBarOffset() const { return 3; }
    virtual FWorkspace* GetWorkspace() const { return fWorkspace; }
    virtual void SetWorkspace(FWorkspace* workspace);
    // The right edge of the last column; without columns the bar offset.
    virtual SInt32 GetTotalWidth() const;

    // Binary form: the records as one handle (byte count, then the records
    // with their 16-bit fields big-endian), then the group and sample pane
    // heights. Read throws err_BadStreamData on a corrupt or short section.
    virtual void Read(SCommonStreamIO& stream);
    virtual void Write(LStream& stream);

    // Replaces the columns by a copy of a handle of 70-byte records.
    virtual void SetColumnInfo(SVColumn** columns);
    // A new handle of exactly 70 x count bytes; the caller owns it.
    virtual SVColumn** GetColumnInfo() const;
    // Tells the master view its image sizes (nothing without one).
    virtual void SetImageSizes();
    // Both heights positive: they replace the stored ones; a positive width
    // is applied once the workspace is known.
    virtual void SetSizes(SInt32 groupHeight, SInt32 sampleHeight, SInt32 windowWidth);
    virtual void GetSizes(SInt32& groupHeight, SInt32& sampleHeight, SInt32& windowWidth);
    virtual void SetPrinting(bool printing) { fPrinting = printing; }
    bool IsPrinting() const { return fPrinting; }
    // Appends a keyword column at the right and refreshes the workspace.
    virtual void AddKeywordToDisplay(const SString& keyword);
    // Auto-fits column n (1-based); -1 (or the Option key down) fits all.
    virtual void SetColumnWidth(SInt32 column);
    // Reads the panes' current image heights back from the master view.
    virtual void AssignPaneHeights();
    // Lets the user drag the right border of column bar (1-based) from
    // startPoint (local); nothing outside 1..count.
    virtual void DragBar(SInt32 bar, Point startPoint);
    // The border under a local point: 0 the first column's left edge, n the
    // right edge of column n, -1 none.
    virtual SInt32 WhichBar(Point point) const;
    // Moves the right border of column bar by delta: the column widens by
    // delta, every later column moves by delta (the end of a drag).
    void ApplyBorderDrag(SInt32 bar, SInt32 delta);

    // Queries of the outline panes (1-based columns; 0 / empty outside).
    SInt32 GetColumnCount() const { return static_cast<SInt32>(GetCount()); }
    SInt32 GetColumnLeft(SInt32 n) const;
    SInt32 GetColumnRight(SInt32 n) const;
    SInt32 GetColumnWidth(SInt32 n) const { return GetColumnRight(n) - GetColumnLeft(n); }
    // EColumnTypeT of the column (1, Name, outside the set).
    UInt8 GetColumnType(SInt32 n) const;
    // 0 left, 1 centre, 2 right.
    SInt8 GetColumnJustification(SInt32 n) const;
    // The heading: the keyword's name for a keyword column.
    SString GetColumnHeading(SInt32 n) const;

    // Column n (1-based); false outside the set.
    bool GetColumn(SInt32 n, SVColumn& out) const { return FetchItemAt(n, &out); }
    // The right edge of the last column (the bar offset without columns).
    SInt32 GetImageWidth() const;
    SInt32 GetGroupListHeight() const { return fGroupListHeight; }
    SInt32 GetSampleListHeight() const { return fSampleListHeight; }
    SInt32 GetPendingWindowWidth() const { return fPendingWindowWidth; }

    // The bar's clicks (the button passes its own on): borders drag or
    // fit, Option sorts, a double click edits the columns.
    void ClickSelf(const SMouseDownEvent& inMouseDown) override;
    // Cursor for a local point: the column-resize cursor over a border.
    void AdjustMouseSelf(Point inPortPt, const EventRecord& inMacEvent, RgnHandle outMouseRgn) override;

    // The headings in printing mode into the current port, in the bar's
    // local coordinates.
    // The headings on paper, their band starting at inLeft (local), where
    // the rows below start.
    void PrintHeadings(SInt16 inLeft);

protected:
    void DrawSelf() override;

private:
    void RefreshWorkspace();

    FColumnBarMaster* fMasterView = nullptr;
    FWorkspace* fWorkspace = nullptr;
    SInt32 fSortClickLimit = 0;
    SInt32 fTotalWidth = 0;
    SInt32 fGroupListHeight = 0;
    SInt32 fSampleListHeight = 0;
    SInt32 fPendingWindowWidth = 0;
    bool fPrinting = false;
    SInt16 fPrintLeft = 0;
};

// The small button of the workspace window that passes its clicks on to the
// column bar.
class FSplitViewCtrlBtn : public LPane {
public:
    enum { class_ID = 'CMCt' };

    FSplitViewCtrlBtn() = default;
    explicit FSplitViewCtrlBtn(LStream* inStream);

    virtual void SetCMgr(FSplitViewCMgr* manager) { fColumnManager = manager; }
    FSplitViewCMgr* GetCMgr() const { return fColumnManager; }
    void AdjustMouseSelf(Point inPortPt, const EventRecord& inMacEvent, RgnHandle outMouseRgn) override;

protected:
    void DrawSelf() override;
    void ClickSelf(const SMouseDownEvent& inMouseDown) override;

private:
    FSplitViewCMgr* fColumnManager = nullptr;
};
