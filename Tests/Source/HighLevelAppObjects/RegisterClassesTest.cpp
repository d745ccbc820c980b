/*
 * Registers the program's pane classes and checks that the four-character IDs used in window
 * layouts build the expected C++ classes. The tests pair IDs with dynamic_cast checks in a table
 * and pass the rows to one helper, which builds a small window from layout text, finds the pane
 * and compares its class and ID. Registration lives in a process-wide table, so a test calls
 * RegisterClasses() itself and teardown puts back what later tests in the same process rely on.
 * Single layouts then cover what the tables can't: resources, refused IDs, attachments, printouts
 * and attribute values.
 */
#include "Source/UI/HighLevelAppObjects/RegisterClasses.h"

#include "Platform/Framework/LException.h"
#include "Platform/Framework/UEventPump.h"
#include "Platform/PowerPlant/LButton.h"
#include "Platform/PowerPlant/LCicnButton.h"
#include "Platform/PowerPlant/LEditField.h"
#include "Platform/PowerPlant/LPlaceHolder.h"
#include "Platform/PowerPlant/LPrintout.h"
#include "Platform/PowerPlant/LTable.h"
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
#include "SClass/MenuRelated/SCheckBox.h"
#include "SClass/MenuRelated/SPopupButton.h"
#include "SClass/MenuRelated/SPopupMenu.h"
#include "SClass/MenuRelated/SPopupMenuDot.h"
#include "SClass/PanesAndViews/RowTableView.h"
#include "SClass/TextClasses/SSmartEditField.h"
#include "SClass/PanesAndViews/SCaption.h"
#include "SClass/PanesAndViews/SListBox.h"
#include "SClass/PanesAndViews/SWindow.h"
#include "Source/UI/Platforms/MultigraphOverlay/MGOSampleList.h"
#include "Source/UI/Tasks/TaskProgressWindow.h"
#include "Tests/Support/QtWindowsTest.h"
#include "Tests/Support/DataServiceDoubles.h"

#include <gtest/gtest.h>

#include <functional>

namespace {

class RegisterClassesTest : public QtWindowsTest {
protected:
    // The progress window service and the class table outlive a test, so both are set again here:
    // the service to its test double, the table by registering the framework's classes once more.
    void TearDown() override
    {
        QtWindowsTest::TearDown();
        TaskProgressWindowService::Install(&TheTaskProgressWindowDouble());
        URegistrar::RegisterFrameworkClasses();
    }
    // A pane of class ID inID in a window's layout is of the right class
    // and keeps the ID.
    static void ExpectLayoutBuilds(ClassIDT inID, const std::function<bool(LPane*)>& inIsRightClass)
    {
        // Spells the ID as text, high byte first, so 'pbut' appears in the layout as the four
        // characters pbut.
        std::string code{char(inID >> 24), char(inID >> 16), char(inID >> 8), char(inID)};
        LPane* top = UReanimator::ReadObjectsFromText("PPob 1\n'wind' { '" + code + "' id='Pane' frame=0,0,50,20 }");
        LPane* pane = top->FindPaneByID('Pane');
        // The null test comes first so that the predicate is not handed a missing pane. EXPECT is
        // used instead of ASSERT so that a failure still reaches the delete below.
        EXPECT_TRUE(pane != nullptr && inIsRightClass(pane)) << code;
        // A missing pane counts as ID 0, which makes the comparison fail instead of dereferencing
        // null.
        EXPECT_EQ(pane != nullptr ? pane->GetClassID() : 0, inID) << code;
        delete top;
    }
};

TEST_F(RegisterClassesTest, LayoutIDsBuildTheProgramsClasses)
{
    // An earlier registration of an ID gives way to the program's list.
    URegistrar::DisposeClassTable();
    // Puts a wrong class under 'pbut' on purpose. The first row below wants an LStdButton, so the
    // test fails if RegisterClasses() leaves an existing entry alone.
    TRegistrar<LCaption>::Register('pbut');
    RegisterClasses();
    // dynamic_cast also accepts derived classes, so a row states the least the built object must
    // be. That is why 'capt' can be checked as an LCaption here and as an SCaption in the next
    // test.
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
    for (const auto& c : cases) ExpectLayoutBuilds(c.id, c.isRightClass);
    // The task progress window's layout builds the window itself.
    auto* progress = dynamic_cast<TaskProgressWindow*>(UReanimator::ReadObjects('PPob', 901));
    // The cast gives null when the top object is of another class, so this checks the type of the
    // layout's top and not just that something was built.
    ASSERT_NE(progress, nullptr);
    delete progress;
    // An ID nobody registered is refused by the reanimator.
    try {
        // The delete runs only if the build wrongly succeeds. In that case ADD_FAILURE marks the
        // test and the object is still freed.
        delete UReanimator::ReadObjectsFromText("PPob 1\n'wind' { 'Zzzz' }");
        ADD_FAILURE();
    } catch (const LException& e) {
        // The type of exception is not enough; the error code has to be paramErr as well.
        EXPECT_EQ(e.GetErrorCode(), paramErr);
    }
}

// The framework's picture buttons, place holder, simple table, named-kind
// control, printout and attachments, and the toolkit's classes whose IDs
// the layouts use over the framework's.
TEST_F(RegisterClassesTest, FrameworkAndToolkitIDsBuildTheirClasses)
{
    RegisterClasses();
    const struct {
        ClassIDT id;
        std::function<bool(LPane*)> isRightClass;
    } cases[] = {
        {'butn', [](LPane* p) { return dynamic_cast<LButton*>(p) != nullptr; }},
        {'cicn', [](LPane* p) { return dynamic_cast<LCicnButton*>(p) != nullptr; }},
        {'sctl', [](LPane* p) { return dynamic_cast<LStdControl*>(p) != nullptr; }},
        {'tabl', [](LPane* p) { return dynamic_cast<LTable*>(p) != nullptr; }},
        {'plac', [](LPane* p) { return dynamic_cast<LPlaceHolder*>(p) != nullptr; }},
        {'MGSL', [](LPane* p) { return dynamic_cast<MGOSampleList*>(p) != nullptr; }},
        {'LIST', [](LPane* p) { return dynamic_cast<SListBox*>(p) != nullptr; }},
        {'PJLB', [](LPane* p) { return dynamic_cast<SColumnListBox*>(p) != nullptr; }},
        {'capt', [](LPane* p) { return dynamic_cast<SCaption*>(p) != nullptr; }},
        {'SCap', [](LPane* p) { return dynamic_cast<SCaption*>(p) != nullptr; }},
        {'gpbx', [](LPane* p) { return dynamic_cast<SFrame*>(p) != nullptr; }},
        {'gsgp', [](LPane* p) { return dynamic_cast<SFrame*>(p) != nullptr; }},
    };
    for (const auto& c : cases) ExpectLayoutBuilds(c.id, c.isRightClass);
    // Attachments join the view they are written in; a printout is a top.
    LPane* top = UReanimator::ReadObjectsFromText("PPob 1\n'wind' { 'view' id='Host' { 'pnta' 'cers' } }");
    // The count is taken on the view and not on the window, because 'pnta' and 'cers' stand inside
    // the braces of 'view'. Had they joined the window, the view would have none.
    EXPECT_EQ(top->FindPaneByID('Host')->CountAttachments(), 2);
    delete top;
    top = UReanimator::ReadObjectsFromText("PPob 1\n'prnt' frame=0,0,540,720");
    // There is no enclosing 'wind' in this text, so the printout itself is the object returned and
    // the cast applies to top directly.
    EXPECT_NE(dynamic_cast<LPrintout*>(top), nullptr);
    delete top;
}

// Pop-ups, smart fields and row tables.
TEST_F(RegisterClassesTest, PopupsFieldsAndRowTablesBuildFromLayouts)
{
    RegisterClasses();
    const struct {
        ClassIDT id;
        std::function<bool(LPane*)> isRightClass;
    } cases[] = {
        {'gpop', [](LPane* p) { return dynamic_cast<SPopupMenu*>(p) != nullptr; }},
        {'PMnu', [](LPane* p) { return dynamic_cast<SPopupMenu*>(p) != nullptr; }},
        {'BPMn', [](LPane* p) { return dynamic_cast<SPopupMenuDot*>(p) != nullptr; }},
        {'SPub', [](LPane* p) { return dynamic_cast<SPopupButton*>(p) != nullptr; }},
        {'Schk', [](LPane* p) { return dynamic_cast<SCheckBox*>(p) != nullptr; }},
        {'SSEd', [](LPane* p) { return dynamic_cast<SSmartEditField*>(p) != nullptr; }},
        {'RTVu', [](LPane* p) { return dynamic_cast<RowTableView*>(p) != nullptr; }},
        {'ERTV', [](LPane* p) { return dynamic_cast<EditRowTableView*>(p) != nullptr; }},
        {'LisV', [](LPane* p) { return dynamic_cast<ListTableView*>(p) != nullptr; }},
    };
    for (const auto& c : cases) ExpectLayoutBuilds(c.id, c.isRightClass);
    // A pop-up's items and a smart field's pop-up menu and caption from the layout.
    LPane* top = UReanimator::ReadObjectsFromText(
        "PPob 1\n'wind' { 'gpop' id='Popu' items=\"A & B\\r-\" value=2 frame=0,0,80,20 "
        "'SSEd' id='Smrt' menu=300 caption='Capt' frame=0,30,80,20 }");
    auto* popup = dynamic_cast<SPopupMenu*>(top->FindPaneByID('Popu'));
    ASSERT_NE(popup, nullptr);
    // The doubled backslash in the source leaves a backslash and an r in the layout text, and
    // these separate the items. "A & B" and "-" therefore make two items: the ampersand does not
    // split the first, and the lone dash still counts.
    EXPECT_EQ(popup->GetCount(), 2);
    // With two items, value=2 is the last one, so the value must be applied after the items are
    // known or be kept until then.
    EXPECT_EQ(popup->GetValue(), 2);
    auto* field = dynamic_cast<SSmartEditField*>(top->FindPaneByID('Smrt'));
    ASSERT_NE(field, nullptr);
    // The menu is given as a plain number and the caption as a quoted four-character pane ID, so
    // the two lines cover both ways of writing an attribute.
    EXPECT_EQ(field->GetMenuID(), 300);
    EXPECT_EQ(field->GetCaptionID(), static_cast<PaneIDT>('Capt'));
    delete top;
}

}  // namespace
