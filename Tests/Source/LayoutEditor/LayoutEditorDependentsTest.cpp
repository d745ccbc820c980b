// The legends, annotations and statistic tables the layout editor makes for
// a graph item on its page.
#include "Tests/Source/LayoutEditor/LayoutPageFixture.h"

#include "Source/Documents/LayoutEditor/FLayout/FAnnotationItem.h"
#include "Source/Documents/LayoutEditor/FLayout/FLegendItem.h"
#include "Source/Documents/LayoutEditor/FLayout/FLEItemStatTable.h"

#include <memory>

namespace {

using namespace layoutpage;
using LayoutEditorDependentsTest = LayoutPageFixture;

TEST_F(LayoutEditorDependentsTest, ANewLegendShowsTheLayersOfItsGraph)
{
    // Made as for a grid cell: the item asks for no dependents itself.
    SString name("A");
    Rect frame{100, 100, 400, 436};
    auto* graph = new FLayoutItem(mView, name, frame, c, true);
    mView->AddDrawObject(graph);
    ASSERT_NE(graph->GetLegendData(), nullptr);
    ASSERT_GT(graph->GetLegendCount(), 0);

    std::unique_ptr<FLegendItem> legend(mEditor->CreateOverlayLegend(graph));
    ASSERT_NE(legend, nullptr);
    EXPECT_EQ(legend->GetParentItem(), graph);
    EXPECT_EQ(legend->GetLegendData(), graph->GetLegendData());
    EXPECT_EQ(legend->NRows(), graph->GetLegendCount());
    const Rect expected = graph->GetLegendPosition();
    const Rect bounds = legend->GetBounds();
    EXPECT_EQ(bounds.top, expected.top);
    EXPECT_EQ(bounds.left, expected.left);
    // The caller puts it on the page, not the editor.
    for (ArrayIndexT i = 1; i <= mView->Objects().Count(); ++i) EXPECT_NE(mView->Objects().At(i), legend.get());
    legend->SetParentItem(nullptr);
    legend->SetLegendData(nullptr);
}

}  // namespace
