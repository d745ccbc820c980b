// The cell-cycle node reaches its window only through the fit nodes' window
// service: without it (a headless program) nothing opens and what the node
// tells its window goes nowhere.
#include "Platform/PowerPlant/LWindow.h"
#include "Source/Analysis/Workspace/Nodes/UFitNodeWindows.h"
#include "Tests/Source/Platforms/DNACellCycle/CCWindowTestSupport.h"
#include "Tests/Support/ScopedService.h"

#include <gtest/gtest.h>

namespace {

using ccwindowtest::CCWindowTest;

TEST_F(CCWindowTest, WithoutTheWindowsServiceTheNodeOpensNothingAndItsNewsGoesNowhere)
{
    const size_t windows = LWindow::WindowList().size();
    {
        ScopedService<FitNodeWindows> headless(nullptr);   // the headless default
        EXPECT_FALSE(node->Open(static_cast<Rect*>(nullptr)));
        node->TellWindowModelValid(true);
        node->TellWindowRangesChanged();
        node->TellWindowStatChanged();
        node->StatsIntoTable();
        node->UpdateDimensionMenuSelf();
    }
    EXPECT_FALSE(node->ValidWindow(1));
    EXPECT_EQ(LWindow::WindowList().size(), windows);
    // With the service back, the same node opens its window.
    node->Open();
    window = CCWindowOf(node);
    ASSERT_NE(window, nullptr);
    EXPECT_EQ(node->GetWindow(1), window);
}

}  // namespace
