#pragma once
// The legend options dialog: the legend's columns (a QYML command and an
// optional heading each, typed in, inserted from a menu, picked from the
// sample's keywords, the statistics window or the workspace's columns), its
// colour boxes, fill, frame and grid colours, frame width and text style.
// OK and Update write them into the legend and rebuild its rows; Cancel
// after Update keeps what Update wrote.
#include "SClass/Dialogs/FStDialogEditor.h"
#include "SClass/Strings/SString.h"
#include "SClass/Strings/SStringArray.h"

class EditRowTableView;
class FAnalysisNode;
class FLegendItem;
class LControl;
class SPopUpColorPalette;
class SPopupMenu;

class FLegendOptionsDlog : public FStDialogEditor {
public:
    static constexpr ResIDT kLegendOptionsLayout = 4322;
    static constexpr SInt16 kLegendOptionsHelpPage = 65;
    // Cells of a row of the column list.
    enum { kCommandCell = 0, kHeadingCell = 1, kTypeCell = 2 };
    // Items of the insert menu 'Inse'.
    enum {
        kInsertKeywordsItem = 14,
        kInsertStatisticsItem = 15,
        kInsertWorkspaceColumnsItem = 16,
    };

    explicit FLegendOptionsDlog(FLegendItem& legend);
    ~FLegendOptionsDlog() override;
    FLegendOptionsDlog(const FLegendOptionsDlog&) = delete;
    FLegendOptionsDlog& operator=(const FLegendOptionsDlog&) = delete;

    // Until OK or Cancel; true when OK or Update applied the settings.
    bool Run();
    // Refuses in-place editing of the hidden type cell; other messages
    // join the queue.
    void ListenToMessage(MessageT message, void* param) override;

    void Apply();
    void Insert(SInt32 item);
    void AppendRow(const SString& command, const SString& heading, UInt8 type);
    // Rows from the workspace window's display columns after the first.
    void InsertWorkspaceColumns();
    void InsertKeywords();
    // The statistics the statistics window added since the last turn.
    void TakeChosenStatistics();
    void FitColumns();
    SStringArray& ChosenStatistics() { return fChosen; }
    EditRowTableView* ColumnList() const { return fList; }
    FAnalysisNode* Node() const { return fNode; }

private:
    void Fill();

    FLegendItem* fLegend;
    FAnalysisNode* fNode = nullptr;
    EditRowTableView* fList = nullptr;
    LControl* fHideColorLine = nullptr;
    LControl* fAddStats = nullptr;
    SPopUpColorPalette* fGridSwatch = nullptr;
    SPopUpColorPalette* fFillSwatch = nullptr;
    SPopUpColorPalette* fPenSwatch = nullptr;
    SPopupMenu* fWidthMenu = nullptr;
    SPopupMenu* fInsertMenu = nullptr;
    SStringArray fChosen;
    bool fApplied = false;
    bool fStatsTargeted = false;
    bool fResettingInsertMenu = false;
};
