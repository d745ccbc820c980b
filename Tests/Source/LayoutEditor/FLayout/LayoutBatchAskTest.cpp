// The size of one panel the batch options are asked with: what the page's
// objects cover, not the printed page.
#include "Platform/PowerPlant/LWindow.h"
#include "SClass/ObjectDrawing/ObRect.h"
#include "Source/LayoutEditor/FLayout/FLayoutEditor.h"
#include "Source/LayoutEditor/FLayout/FLayoutView.h"
#include "Source/Workspace/FWorkspace.h"
#include "Tests/Source/Workspace/WorkspaceSampleBuilders.h"
#include "Tests/Support/QtWindowsTest.h"
#include "Tests/Support/TestHelpers.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>

namespace {

class AskBatchView : public FLayoutView {
public:
    ~AskBatchView() override { DeleteAllDrawObjects(); }
    void GetIterationAttribute(SString& a) override { a.Assign("Sample"); }
    void GetDiscriminator(SString& d) override { d.Clear(); }
};

class LayoutBatchAskTest : public AnsweredDialogsTest {
protected:
    void SetUp() override
    {
        AnsweredDialogsTest::SetUp();
        for (int i = 1; i <= 10; ++i) wssample::AddBareSample(workspace, ("S" + std::to_string(i)).c_str());
        editor = std::make_unique<FLayoutEditor>(nullptr, &workspace);
        view = new AskBatchView;
        editor->SetLayoutView(view);
    }
    void TearDown() override
    {
        editor.reset();
        delete view;
        AnsweredDialogsTest::TearDown();
    }
    FWorkspace workspace;
    std::unique_ptr<FLayoutEditor> editor;
    AskBatchView* view = nullptr;
};

TEST_F(LayoutBatchAskTest, PrintedTilesArePagesOfThePanelTheObjectsMake)
{
    // Objects covering 1800 x 2000 on printed pages of 1000 x 1400: each
    // panel takes 2 x 2 printer pages, whatever size the layout's page has.
    auto* box = new ObRectangle(view);
    box->SetBounds(Rect{0, 0, 2000, 1800});
    view->AddDrawObject(box);
    LayoutInfoRec record{};
    record.reportType = 'Prin';
    record.batchPanelsPerPage = -1;
    record.defaultColumns = 1;
    record.singlePageBodyWidth = 1000;
    record.singlePageBodyHeight = 1400;
    std::string pages;
    StDialogHandler::PrepareAnswer([&pages](LWindow& d) {
        Str255 text;
        d.FindPaneByID('TotP')->GetDescriptor(text);
        pages = PStr(text);
        return MessageT('Canc');
    });
    EXPECT_FALSE(editor->AskBatchLayout(SString("Layout 1"), &record));
    EXPECT_EQ(pages, "40");
}

}  // namespace
