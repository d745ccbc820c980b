#include "Source/HighLevelAppObjects/RegisterClasses.h"

#include "Platform/Framework/LException.h"
#include "Platform/Framework/UEventPump.h"
#include "Platform/PowerPlant/LEditField.h"
#include "Platform/PowerPlant/LEventDispatcher.h"
#include "Platform/PowerPlant/LScrollBar.h"
#include "Platform/PowerPlant/LStdControl.h"
#include "Platform/PowerPlant/LStdRadioButton.h"
#include "Platform/PowerPlant/LTabsControl.h"
#include "Platform/PowerPlant/LTextEditView.h"
#include "Platform/PowerPlant/LWindow.h"
#include "Platform/PowerPlant/URegistrar.h"
#include "Platform/PowerPlant/UReanimator.h"
#include "Platform/Toolbox/MacErrors.h"
#include "Source/Tasks/TaskProgressWindow.h"
#include "Tests/Support/QtWindowsTest.h"
#include "Tests/Support/ServiceDoubles.h"

#include <gtest/gtest.h>

#include <functional>

namespace {

class RegisterClassesTest : public QtWindowsTest {
protected:
    void TearDown() override
    {
        QtWindowsTest::TearDown();
        TaskProgressWindowService::Install(&TheTaskProgressWindowDouble());
        URegistrar::RegisterFrameworkClasses();
    }
};

TEST_F(RegisterClassesTest, LayoutIDsBuildTheProgramsClasses)
{
    // An earlier registration of an ID gives way to the program's list.
    URegistrar::DisposeClassTable();
    TRegistrar<LCaption>::Register('pbut');
    RegisterClasses();
    const struct {
        ClassIDT id;
        std::function<bool(LPane*)> isRightClass;
    } cases[] = {
        {'pbut', [](LPane* p) { return dynamic_cast<LStdButton*>(p) != nullptr; }},
        {'text', [](LPane* p) { return dynamic_cast<LTextEditView*>(p) != nullptr; }},
        {'txtv', [](LPane* p) { return dynamic_cast<LTextEditView*>(p) != nullptr; }},
        {'bref', [](LPane* p) { return dynamic_cast<LBroadcasterEditField*>(p) != nullptr; }},
        {'scrl', [](LPane* p) { return dynamic_cast<LScroller*>(p) != nullptr; }},
        {'rgpv', [](LPane* p) { return dynamic_cast<LRadioGroupView*>(p) != nullptr; }},
        {'pctl', [](LPane* p) { return dynamic_cast<LPageController*>(p) != nullptr; }},
        {'capt', [](LPane* p) { return dynamic_cast<LCaption*>(p) != nullptr; }},
    };
    for (const auto& c : cases) {
        std::string code{char(c.id >> 24), char(c.id >> 16), char(c.id >> 8), char(c.id)};
        LPane* top = UReanimator::ReadObjectsFromText("PPob 1\n'wind' { '" + code + "' id='Pane' frame=0,0,50,20 }");
        LPane* pane = top->FindPaneByID('Pane');
        EXPECT_TRUE(pane != nullptr && c.isRightClass(pane)) << code;
        EXPECT_EQ(pane != nullptr ? pane->GetClassID() : 0, c.id) << code;
        delete top;
    }
    // The task progress window's layout builds the window itself.
    auto* progress = dynamic_cast<TaskProgressWindow*>(UReanimator::ReadObjects('PPob', 901));
    ASSERT_NE(progress, nullptr);
    delete progress;
    // An ID nobody registered is refused by the reanimator.
    try {
        delete UReanimator::ReadObjectsFromText("PPob 1\n'wind' { 'Zzzz' }");
        ADD_FAILURE();
    } catch (const LException& e) {
        EXPECT_EQ(e.GetErrorCode(), paramErr);
    }
}

}  // namespace
