#pragma once
// The workspace window's column header bar: the ordered column set shared
// by the groups pane and the samples pane, and the image heights of the two
// panes. Only the column set and its stored forms live here so far; drawing,
// clicking and dragging come with the workspace window.
#include "Platform/Framework/LArray.h"
#include "Platform/Toolbox/MacTypes.h"
#include "SClass/ListsAndIterators/SwappableArrays.h"

class FSplitView;
class FWorkspace;
class LStream;
class SCommonStreamIO;
class SXMLElement;

// The header bar is an array of 70-byte SVColumn records (1-based).
class FSplitViewCMgr : public LArray {
public:
    static constexpr const char* kXMLElementName = "Columns";
    static constexpr const char* kXMLColumnName = "Column";
    // Format versions from which the binary form carries the pane heights.
    static constexpr SInt32 kFirstVersionWithHeights = 43;

    FSplitViewCMgr();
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

    virtual void SetMasterView(FSplitView* view);
    virtual SInt16 GetBarOffset() const { return 3; }
    virtual FWorkspace* GetWorkspace() const { return fWorkspace; }
    virtual void SetWorkspace(FWorkspace* workspace);
    virtual SInt32 GetTotalWidth() const { return fTotalWidth; }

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
    // Reads the panes' current image heights back from the master view.
    virtual void AssignPaneHeights();

    // Column n (1-based); false outside the set.
    bool GetColumn(SInt32 n, SVColumn& out) const { return FetchItemAt(n, &out); }
    // The right edge of the last column (0 without columns).
    SInt32 GetImageWidth() const;
    SInt32 GetGroupListHeight() const { return fGroupListHeight; }
    SInt32 GetSampleListHeight() const { return fSampleListHeight; }
    SInt32 GetPendingWindowWidth() const { return fPendingWindowWidth; }

    // The three records of the default column set ("Name", "Statistic",
    // "#Cells") in a new handle that the caller owns.
    static SVColumn** MakeDefaultColumnSet();

private:
    FSplitView* fMasterView = nullptr;
    FWorkspace* fWorkspace = nullptr;
    SInt32 fSortClickLimit = 0;
    SInt32 fTotalWidth = 0;
    SInt32 fGroupListHeight = 0;
    SInt32 fSampleListHeight = 0;
    SInt32 fPendingWindowWidth = 0;
    bool fPrinting = false;
};
