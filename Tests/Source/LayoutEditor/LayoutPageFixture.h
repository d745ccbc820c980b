#pragma once
// A layout page in a real (offscreen) window with its editor, over the
// statistic test tree (sample S with A, B under A, and C): for the tests of
// content arriving on the page and of its selection commands.
#include "Platform/Framework/UScrap.h"
#include "Platform/Toolbox/MacMemory.h"
#include "SClass/ObjectDrawing/ObRect.h"
#include "SClass/ObjectDrawing/ObTable.h"
#include "SClass/ObjectDrawing/ObTextBox.h"
#include "SClass/PanesAndViews/SDragTask.h"
#include "Source/UI/LayoutEditor/FLayout/FLayoutDropMessage.h"
#include "Source/UI/LayoutEditor/FLayout/FLayoutEditor.h"
#include "Source/Documents/LayoutEditor/FLayout/FLayoutItem.h"
#include "Source/Documents/LayoutEditor/FLayout/FLayoutStream.h"
#include "Source/UI/LayoutEditor/FLayout/FLayoutView.h"
#include "Source/Data/Sample/FSampleMgr.h"
#include "Tests/Source/HighLevelAppObjects/AppPreferencesFixture.h"
#include "Tests/Source/Workspace/Nodes/StatNodeTestSample.h"
#include "Tests/Source/Workspace/Nodes/MemorySample.h"
#include "Source/Documents/Workspace/FWorkspace.h"
#include "Tests/Support/FrameworkWindowsTest.h"
#include "Tests/Support/AnalysisServiceDoubles.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

namespace layoutpage {

class InsView : public FLayoutView {
public:
    using FLayoutView::FLayoutView;
    ~InsView() override { DeleteAllDrawObjects(); }
};

// The graph items of a view, oldest first.
inline std::vector<FLayoutItem*> InsGraphItems(FLayoutView& view)
{
    std::vector<FLayoutItem*> items;
    for (ArrayIndexT i = view.Objects().Count(); i >= 1; --i)
        if (auto* item = dynamic_cast<FLayoutItem*>(view.Objects().At(i)))
            items.push_back(item);
    return items;
}

inline Point InsCentre(const Rect& r) { return Point{SInt16((r.top + r.bottom) / 2), SInt16((r.left + r.right) / 2)}; }

// A window titled "Layout" read from its text form at bounds (left, top,
// right, bottom), shown and selected; null when it cannot be read.
inline LWindow* OpenLayoutWindow(const std::string& bounds)
{
    auto* window = dynamic_cast<LWindow*>(
        UReanimator::ReadObjectsFromText("PPob 1\n'wind' title=\"Layout\" bounds=" + bounds + " { }\n"));
    if (window != nullptr) {
        window->Show();
        window->Select();
    }
    return window;
}

// Closes every window, then the editor, and puts back the event pump that
// was there before the page's.
inline void CloseLayoutPage(std::unique_ptr<FLayoutEditor>& editor, IEventPump* oldPump)
{
    while (!LWindow::WindowList().empty()) delete LWindow::WindowList().front();
    editor.reset();
    FlushEvents(everyEvent, 0);
    EventPumpService::Install(oldPump);
}

class LayoutPageFixture : public stattree::StatTree {
protected:
    void SetUp() override
    {
        stattree::StatTree::SetUp();
        // Graph items find their samples and populations through the workspace.
        workspace.GetSampleMgr()->Add(sample);
        // Graph items here come without annotations; the tree's rows are
        // the short ones. The page follows the workspace's preferences.
        mPrefs.Set(LE_DontShowAnnotation)->LE_DontShowAnnotation = true;
        if (GenericPreferences* prefs = workspace.WorkspacePreferences())
            prefs->SetPreferenceSource(LE_DontShowAnnotation)->LE_DontShowAnnotation = true;
        URegistrar::RegisterFrameworkClasses();
        RegisterLayoutItemKinds();
        mOldPump = EventPumpService::Install(nullptr);
        InstallQtEventPump();
        FlushEvents(everyEvent, 0);
        mWindow = OpenLayoutWindow("100,60,700,560");
        ASSERT_NE(mWindow, nullptr);
        mView = new InsView(PaneInfoAt('LyVw', 0, 0, 600, 500, mWindow), SViewInfo{});
        mView->SetSuperCommander(mWindow);
        mEditor = std::make_unique<FLayoutEditor>(nullptr, &workspace);
        mEditor->SetLayoutView(mView);
        TheClipboardDouble().Reset();
    }
    void TearDown() override
    {
        CloseLayoutPage(mEditor, mOldPump);
        workspace.GetSampleMgr()->SampleNodeDeleted(sample);
        stattree::StatTree::TearDown();
    }
    Point Global(Point local)
    {
        mView->LocalToPortPoint(local);
        mView->PortToGlobalPoint(local);
        return local;
    }
    static DragRef NodeDrag(const std::vector<TwistListNode*>& nodes)
    {
        DragRef drag = nullptr;
        NewDrag(&drag);
        ItemReference ref = 1;
        for (TwistListNode* node : nodes) {
            SString name;
            UInt32 indent = 0, type = 0;
            node->GetInfo(name, indent, type);
            DragInfoRec record{};
            InitDragInfoRec(record);
            record.fKind = 'Flv0' + type;
            SetDragNode(record, node);
            SetDragWorkspace(record, node->GetWorkspace());
            AddDragItemFlavor(drag, ref++, record.fKind, &record, sizeof record, 0);
        }
        return drag;
    }
    // Whether this build's page makes the objects of list again from a copy
    // (every item kind reads its stored form).
    bool PageReadsBack(ObDrawList& list)
    {
        Handle copy = mView->CopyItemsInList(list);
        bool reads = true;
        try {
            FLayoutStream stream(copy, mView, &workspace, 0, kLayoutCopyTrailerSize);
            stream.RemoveAll(true);
        } catch (const LException&) {
            reads = false;
        }
        return reads;
    }
    static SString PathOf(FAnalysisNode* node)
    {
        SString path;
        node->PopulationPath(path);
        return path;
    }
    // A node record as the editor queues it, dropped at a global point.
    static DragInfoRec NodeRecord(TwistListNode* node, Point global)
    {
        DragInfoRec record{};
        InitDragInfoRec(record);
        SetDragNode(record, node);
        SetDragWorkspace(record, node->GetWorkspace());
        record.fRow = global.h;
        record.fColumn = global.v;
        return record;
    }

    // The grids on the page, last added first.
    std::vector<ObTable*> PageTables() const
    {
        std::vector<ObTable*> out;
        for (ArrayIndexT i = mView->Objects().Count(); i >= 1; --i)
            if (auto* table = dynamic_cast<ObTable*>(mView->Objects().At(i))) out.push_back(table);
        return out;
    }
    // The text of a grid's cell; empty for a cell without a text box.
    static std::string GridCellText(ObTable& grid, long row, long col)
    {
        auto* box = dynamic_cast<ObTextBox*>(grid.GetObjectInCell(row, col, nullptr));
        if (box == nullptr) return "";
        const SString text = box->GetText();
        return std::string(text.Data(), size_t(text.Length()));
    }

    ScopedAppPreferences mPrefs;
    IEventPump* mOldPump = nullptr;
    LWindow* mWindow = nullptr;
    InsView* mView = nullptr;
    std::unique_ptr<FLayoutEditor> mEditor;
};

}  // namespace layoutpage
