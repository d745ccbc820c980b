#pragma once
// The window of a layout statistic table (layout 4351, 'QYLI'): its rows
// (populations of samples) and columns (statistics, keywords, properties,
// texts) as two editable lists, whether rows are samples or populations,
// and the table's style. The lists are copies; OK and Update write them
// back into the table, Cancel closes without writing. Control rows and the
// row style go into the table at once. One such window exists at a time.
#include "Platform/Framework/LListener.h"
#include "Platform/Framework/LPeriodical.h"
#include "Platform/PowerPlant/LWindow.h"
#include "SClass/Strings/SString.h"
#include "SClass/Strings/SStringArray.h"

class FAnalysisNode;
class FLEStatListView;
class FLEStatTable;
class FWorkspace;
class LControl;
class LEditField;
class SNodeListView;
class SPaneSeparatorBar;
class SPopUpPalette;
class SPopupMenu;

constexpr ResIDT kStatTableInfoLayout = 4351;
constexpr ResIDT kStatTableToSamplesQuestion = 4352;
constexpr ResIDT kStatTableToSubsetsQuestion = 4353;
constexpr SInt16 kStatTableInfoHelpPage = 66;

class FLEStatTableInfo : public LWindow, public LListener, public LPeriodical {
public:
    enum { class_ID = 'QYLI' };

    explicit FLEStatTableInfo(LStream* inStream);
    ~FLEStatTableInfo() override;
    FLEStatTableInfo(const FLEStatTableInfo&) = delete;
    FLEStatTableInfo& operator=(const FLEStatTableInfo&) = delete;

    // Builds the window of the table (hidden until shown), listed in the
    // Window menu; null when the layout cannot be built.
    static FLEStatTableInfo* CreateDialog(FLEStatTable* table, FWorkspace* workspace);
    // The statistic table window that is open, or null.
    static FLEStatTableInfo* GetOpenDialog() { return sOpenDialog; }

    // A graph-attached table: the gates choice instead of the row list.
    void SetGateTable();
    void SetAppearance();
    void ChangeAppearanceView(bool open);
    void FillSubsetMenu();
    void SwitchControlState(SInt32 row);
    void ChangeTableRowStyle();
    // Writes the lists and the style panes into the table.
    void ApplyToTable();

    FLEStatTable* GetTable() const { return fTable; }
    // The table goes without hearing of this window's closing.
    void ForgetTable() { fTable = nullptr; }
    FAnalysisNode* GetGraphNode() const { return fGraphNode; }
    SStringArray& ChosenStats() { return fChosenStats; }
    SNodeListView* GetRowList() const { return rws; }
    FLEStatListView* GetColumnList() const { return cols; }

    void ListenToMessage(MessageT inMessage, void* ioParam) override;
    // OK and Cancel close the window after their button's broadcast.
    void SpendTime(const EventRecord& inMacEvent) override;
    void DoClose() override;

    // Carried over from one window to the next.
    static bool appearanceViewOpen;
    static SInt32 lastSavedSubsetsValue;

protected:
    void FinishCreateSelf() override;
    // The panes from the table; run once the table is known.
    void SetUpFromTable();
    void FindPanes();
    void FillColumnList();
    void FillRowList();
    void InstallStyle();
    void PlaceChosenStats();
    void InsertColumn(SInt32 item, bool forSamples);
    void InsertKeywords();
    void InsertWorkspaceColumns();
    void OpenStatisticsDialog();
    void AppendColumnEntry(const char* kind, const SString& command, const SString& subset);
    void CloseWindow();
    // Statistic nodes for the statistic columns on the rows' populations.
    void MakeStatisticNodes();
    static SInt32 StatControlValueOf(LControl* control);

    FLEStatTable* fTable = nullptr;
    FAnalysisNode* fGraphNode = nullptr;
    FWorkspace* fWorkspace = nullptr;
    SStringArray fChosenStats;
    SString fFirstTitle;
    UInt8 fSubsetMenuFilled = 0;
    UInt8 fGateTable = 0;
    bool fSetUp = false;
    MessageT fPendingClose = 0;

    LControl* fAppTri = nullptr;
    LView* appearanceView = nullptr;
    LView* contentView = nullptr;
    LView* liveStatic = nullptr;
    LView* statView = nullptr;
    LView* sampView = nullptr;
    LView* gateStatView = nullptr;
    SPaneSeparatorBar* bar = nullptr;
    LControl* addSubsets = nullptr;
    LControl* firstRowIsHeader = nullptr;
    LControl* firstColIsHeader = nullptr;
    LControl* allLayerGates = nullptr;
    LControl* resize = nullptr;
    LControl* tableRowsAreSamples = nullptr;
    LControl* tableRowsAreSubsets = nullptr;
    LEditField* hMargin = nullptr;
    LEditField* vMargin = nullptr;
    SPopUpPalette* tableFontColor = nullptr;
    SPopUpPalette* tableFillColor = nullptr;
    SPopUpPalette* tableOuterColor = nullptr;
    SPopUpPalette* gridColor = nullptr;
    SPopUpPalette* headerBorderColor = nullptr;
    SPopUpPalette* headerFillColor = nullptr;
    SPopUpPalette* headerTextColor = nullptr;
    FLEStatListView* cols = nullptr;
    SNodeListView* rws = nullptr;
    SPopupMenu* insertMenu = nullptr;
    SPopupMenu* insertSampsMenu = nullptr;
    SPopupMenu* tableOuterWidth = nullptr;
    SPopupMenu* gridWidth = nullptr;
    SPopupMenu* headerWidth = nullptr;
    SPopupMenu* cellHorizontalJustification = nullptr;
    SPopupMenu* cellVerticalJustification = nullptr;
    SPopupMenu* subsets = nullptr;

private:
    static FLEStatTableInfo* sOpenDialog;
};

// Puts the statistic table windows behind the table's window service (on),
// or takes them away again; nothing while the table opens its window itself.
void InstallStatTableDialogs(bool on);
