/*
 * Builds a workspace with a statistic table on a layout view, opens the table's window and drives
 * it without a user. SetUp puts a Qt event pump in place of the current one and installs the
 * dialogs, and TearDown undoes this after deleting the windows left open. A test usually calls
 * MakeTable, then Open, edits panes or list cells, and ends with Send for Update or Close for OK
 * and Cancel. The window is reached through the one open dialog that FLEStatTableInfo keeps, so a
 * test works with one at a time.
 */
#pragma once
// The statistic table window over a workspace of samples (each S, S/A,
// S/A/B, S/C): Qt windows offscreen, the application's pane classes, node
// drops as the outline makes them, and tables built on the test layout view.
#include "Platform/Framework/LArray.h"
#include "Platform/PowerPlant/LEditField.h"
#include "Platform/PowerPlant/LEventDispatcher.h"
#include "Platform/PowerPlant/URegistrar.h"
#include "SClass/MenuRelated/SPopupMenu.h"
#include "SClass/PanesAndViews/SDragTask.h"
#include "Source/UI/HighLevelAppObjects/RegisterClasses.h"
#include "Source/UI/LayoutEditor/StatTables/FLEStatListView.h"
#include "Source/Documents/LayoutEditor/StatTables/FLEStatTable.h"
#include "Source/UI/LayoutEditor/StatTables/FLEStatTableInfo.h"
#include "Source/Documents/LayoutEditor/StatTables/FLEStatTableSizes.h"
#include "Source/UI/LayoutEditor/StatTables/SNodeListView.h"
#include "Source/Documents/LayoutEditor/StatTables/StatTableListCells.h"
#include "Source/Analysis/Workspace/Nodes/FStatNode.h"
#include "Source/Data/Parameters/StatisticTypes.h"
#include "Tests/Source/LayoutEditor/LayoutItemTestSupport.h"

#include <string>
#include <utility>
#include <vector>

namespace stattabledlg {

using layoutitems::ItemTestPath;
using layoutitems::ItemTestSample;
using layoutitems::ItemTestText;

inline std::string Cell(const SStringTable& table, SInt32 row, SInt32 column)
{
    return ItemTestText(StatListCell(table, row, column));
}

// One drag item per entry: each record under each of its flavours.
inline void DropRecords(LDropArea& area, const std::vector<std::vector<std::pair<FlavorType, TwistListNode*>>>& items)
{
    DragRef drag = nullptr;
    NewDrag(&drag);
    // Item references start at 1 and rise once per outer entry, so all flavours of one entry
    // belong to the same dragged item.
    ItemReference ref = 1;
    for (const auto& flavours : items) {
        for (const auto& [flavor, node] : flavours) {
            DragInfoRec record{};
            InitDragInfoRec(record);
            // The record names the same flavour it is filed under.
            record.fKind = flavor;
            SetDragNode(record, node);
            AddDragItemFlavor(drag, ref, flavor, &record, sizeof record, 0);
        }
        ++ref;
    }
    // Hands over the finished drag directly, with no mouse tracking before it; the drag is
    // disposed of only after the area has read it.
    area.DoDragReceive(drag);
    DisposeDrag(drag);
}

inline void DropNode(LDropArea& area, TwistListNode* node, FlavorType flavor)
{
    DropRecords(area, {{{flavor, node}}});
}

// The sample must not be null, because MakeTable asks it for its id.
struct TableRowDef {
    FSample* sample;
    std::string path;
    bool control = false;
};

// The type is one of the kStatTable constants and becomes the column's pieceType; the subset
// becomes its path.
struct TableColumnDef {
    UInt8 type;
    std::string command;
    std::string subset;
};

class StatTableDialogFixture : public layoutitems::ItemTestWorkspace {
protected:
    // The base workspace comes first, since the windows work on it. Events left in the queue are
    // dropped and the window's static members reset, because both outlive a single test.
    void SetUp() override
    {
        layoutitems::ItemTestWorkspace::SetUp();
        URegistrar::RegisterFrameworkClasses();
        RegisterClasses();
        // Installing null returns the pump in use so far, which is kept for TearDown to put back.
        mOldPump = EventPumpService::Install(nullptr);
        InstallQtEventPump();
        FlushEvents(everyEvent, 0);
        FLEStatTableInfo::appearanceViewOpen = false;
        FLEStatTableInfo::lastSavedSubsetsValue = 0;
        InstallStatTableDialogs(true);
    }
    // Windows go first, while the workspace and view they refer to still exist; the base TearDown
    // comes last. Deleting a null dialog does nothing. The loop relies on each window taking
    // itself off the list when deleted.
    void TearDown() override
    {
        delete FLEStatTableInfo::GetOpenDialog();
        while (!LWindow::WindowList().empty())
            delete LWindow::WindowList().front();
        FlushEvents(everyEvent, 0);
        EventPumpService::Install(mOldPump);
        InstallStatTableDialogs(false);
        URegistrar::RegisterFrameworkClasses();
        layoutitems::ItemTestWorkspace::TearDown();
    }

    // The kind also picks the node's name from the string table, so it must be a valid index
    // there. The indent is one deeper than the parent's.
    FStatNode* AddStat(FAnalysisNode* parent, EStatType kind)
    {
        auto* node = new FStatNode(SString(kQyntelStatisticStrings[kind]), parent->GetIndent() + 1, kind, SString(),
                                   SString(), 0, &workspace);
        parent->InsertChild(node, false);
        return node;
    }

    // A table on the view as the table editor makes one (rows of samples).
    FLEStatTable* MakeTable(const std::vector<TableRowDef>& rows, const std::vector<TableColumnDef>& columns,
                            const std::vector<std::string>& titles)
    {
        // Both lists hold pointers, so rows and columns are made with new and reach the table
        // through its constructor. With no titles given, the title array stays empty and the table
        // starts without a header row.
        LArray rowList(sizeof(FLEStatTableRow*));
        LArray columnList(sizeof(FLEStatTableColumn*));
        for (const TableRowDef& r : rows) {
            auto* row = new FLEStatTableRow;
            row->sample = r.sample->GetSampleID();
            row->path = SString(r.path.c_str());
            row->control = r.control;
            AppendStatTableRow(rowList, row);
        }
        for (const TableColumnDef& c : columns) {
            auto* column = new FLEStatTableColumn;
            column->pieceType = c.type;
            column->command = SString(c.command.c_str());
            column->path = SString(c.subset.c_str());
            AppendStatTableColumn(columnList, column);
        }
        SStringArray titleArray;
        for (size_t i = 0; i < titles.size(); ++i)
            *titleArray[SInt32(i)] = SString(titles[i].c_str());
        auto* table = new FLEStatTable(nullptr, view.get(), rowList, columnList, titleArray, Point{20, 20});
        view->AddDrawObject(table);
        return table;
    }

    // Returns null if no window opened. ASSERT macros need a function returning void, so this one
    // only records the failure, and tests check the result themselves before using it.
    FLEStatTableInfo* Open(FLEStatTable* table)
    {
        table->StartEditing();
        FLEStatTableInfo* dialog = FLEStatTableInfo::GetOpenDialog();
        EXPECT_NE(dialog, nullptr);
        if (dialog != nullptr) {
            EXPECT_EQ(dialog->GetTable(), table);
        }
        return dialog;
    }

    // Gives null both when the window has no such pane and when the pane is of another class.
    template <class T>
    static T* Pane(LWindow* window, PaneIDT id)
    {
        return dynamic_cast<T*>(window->FindPaneByID(id));
    }

    // Calls the listener directly, as if a button had broadcast the message, with no parameter.
    static void Send(FLEStatTableInfo* dialog, MessageT message) { dialog->ListenToMessage(message, nullptr); }

    // OK or Cancel, and the pass of the event loop after the button's broadcast.
    static void Close(FLEStatTableInfo* dialog, MessageT message)
    {
        // The window finishes closing in SpendTime, not in the message itself. Don't use the
        // dialog pointer after this; call Open again for a new one.
        Send(dialog, message);
        dialog->SpendTime(EventRecord{});
    }

    // Indexes here count from 0 while LArray counts from 1, hence the + 1. A missing list or item
    // gives -9999, which no real size matches.
    static SInt32 SizeAt(LArray* list, SInt32 index)
    {
        SInt32 value = 0;
        if (list == nullptr || !list->FetchItemAt(ArrayIndexT(index + 1), &value))
            return -9999;
        return value;
    }
    // A failed check ends only this helper, not the test that called it, but the test is still
    // marked as failed.
    static void SetSize(LArray* list, SInt32 index, SInt32 value)
    {
        ASSERT_NE(list, nullptr);
        ASSERT_LT(index, SInt32(list->GetCount()));
        list->SetItemAt(ArrayIndexT(index + 1), &value);
    }

    // Held from SetUp to TearDown; not owned here.
    IEventPump* mOldPump = nullptr;
};

}  // namespace stattabledlg
