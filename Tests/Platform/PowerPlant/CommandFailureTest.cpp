// A command that ends with an exception nobody reported is told to the person
// once, naming the command and the reason; failures already told and cancels
// stay silent, and a told failure is not told again by the main loop.
#include "Platform/Framework/LException.h"
#include "Platform/Framework/UEventPump.h"
#include "Platform/PowerPlant/LApplication.h"
#include "Platform/PowerPlant/LCommander.h"
#include "Platform/PowerPlant/LMenuBar.h"
#include "Platform/PowerPlant/UQtServices.h"
#include "Platform/Toolbox/MacErrors.h"
#include "Platform/Toolbox/ReportedException.h"

#include "Tests/Support/DataServiceDoubles.h"

#include <gtest/gtest.h>

#include <functional>
#include <memory>
#include <new>
#include <string>

namespace {

// Obeys Copy by throwing what the test asks for.
struct ThrowingCmdr : LCommander {
    explicit ThrowingCmdr(LCommander* inSuper) : LCommander(inSuper) {}
    // Must be set before Copy is obeyed; calling an empty std::function throws an exception of its
    // own.
    std::function<void()> fail;
    Boolean ObeyCommand(CommandT inCommand, void* ioParam) override
    {
        if (inCommand == cmd_Copy) {
            fail();
            return true;
        }
        return LCommander::ObeyCommand(inCommand, ioParam);
    }
    // Copy reports itself enabled, so the menu item and its key can reach ObeyCommand.
    void FindCommandStatus(CommandT inCommand, Boolean& outEnabled, Boolean& outUsesMark, UInt16& outMark,
                           Str255 outName) override
    {
        if (inCommand == cmd_Copy) {
            outEnabled = true;
            return;
        }
        LCommander::FindCommandStatus(inCommand, outEnabled, outUsesMark, outMark, outName);
    }
};

// The using line makes MakeMenuBar public, so the fixture can build the menus without running the
// application.
struct TestApplication : LApplication {
    using LApplication::MakeMenuBar;
};

struct FailureCase {
    const char* name;
    std::function<void()> fail;
    const char* told;  // a piece of the one notice; null: no notice
};

// Known codes are told in words and an unknown one by its number. The last two expect silence: one
// was thrown as already reported, the other is the person's own cancel.
const FailureCase kCases[] = {
    {"full disk", [] { Throw_(dskFulErr); }, "the disk is full"},
    {"refused folder", [] { Throw_(permErr); }, "no permission to write there"},
    {"unknown code", [] { Throw_(-4242); }, "error -4242"},
    {"told already", [] { ThrowReported(dskFulErr); }, nullptr},
    {"cancelled", [] { Throw_(userCanceledErr); }, nullptr},
};

class CommandFailureTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        // Keeps the pump that was in place for TearDown. The flush that follows drops events left
        // in the queue, which the single pass in PressCopyKey might otherwise take instead of its
        // key.
        mOldPump = EventPumpService::Install(nullptr);
        InstallQtEventPump();
        FlushEvents(everyEvent, 0);
        mApp = std::make_unique<TestApplication>();
        mApp->MakeMenuBar();
        mApp->SetSleepTime(0);
        mCmdr = new ThrowingCmdr(mApp.get());  // deleted with the application
        // Commands start at the target, so the throwing commander has to be it for Copy to arrive
        // there.
        LCommander::SwitchTarget(mCmdr);
        TheNotificationDouble().Reset();
    }
    void TearDown() override
    {
        // Cleared before the application goes: that deletes the commander, and the target would be
        // left pointing at it.
        LCommander::SwitchTarget(nullptr);
        mApp.reset();
        FlushEvents(everyEvent, 0);
        EventPumpService::Install(mOldPump);
        TheNotificationDouble().Reset();
    }
    // Ctrl+C through one pass of the main loop.
    void PressCopyKey()
    {
        EventRecord key{};
        key.what = keyDown;
        key.message = 'c';
        key.modifiers = cmdKey;
        EventPumpService::Get().Post(key);
        mApp->ProcessNextEvent();
    }
    // The text of Copy's item, as the notice names it.
    std::string CopyItemText() const
    {
        ResIDT id = 0;
        MenuRef menu = nullptr;
        SInt16 item = 0;
        mApp->GetMenuBar()->FindMenuItem(cmd_Copy, id, menu, item);
        Str255 text;
        // A Pascal string: the length is in byte 0 and the characters start at byte 1.
        GetMenuItemText(menu, static_cast<MenuItemIndex>(item), text);
        return std::string(reinterpret_cast<const char*>(text + 1), text[0]);
    }
    void ExpectTold(const FailureCase& c, bool namesCommand)
    {
        const auto& notices = TheNotificationDouble().notices;
        if (c.told == nullptr) {
            // The streamed message is evaluated only when the check fails, so front() is not
            // called on an empty list.
            EXPECT_TRUE(notices.empty()) << notices.front().message;
            return;
        }
        // Exactly one, so a failure told both by the command and by the main loop is caught as
        // well.
        ASSERT_EQ(notices.size(), 1u);
        EXPECT_NE(notices[0].message.find(c.told), std::string::npos) << notices[0].message;
        if (namesCommand) {
            EXPECT_NE(notices[0].message.find("\"" + CopyItemText() + "\""), std::string::npos) << notices[0].message;
        }
    }

    IEventPump* mOldPump = nullptr;
    std::unique_ptr<TestApplication> mApp;
    ThrowingCmdr* mCmdr = nullptr;
};

}  // namespace

TEST_F(CommandFailureTest, ACommandKeysFailureIsToldOnceThroughTheMainLoop)
{
    // The same application serves all the cases, so each pass also shows that the loop survived
    // the failure before it.
    for (const FailureCase& c : kCases) {
        SCOPED_TRACE(c.name);
        TheNotificationDouble().Reset();
        mCmdr->fail = c.fail;
        PressCopyKey();
        ExpectTold(c, true);
    }
}

TEST_F(CommandFailureTest, AMenuChoicesFailureIsToldAndGoesOnAsTold)
{
    ResIDT id = 0;
    MenuRef menu = nullptr;
    SInt16 item = 0;
    mApp->GetMenuBar()->FindMenuItem(cmd_Copy, id, menu, item);
    // Item 0 would mean that Copy isn't in the menus, and the choices below would test nothing.
    ASSERT_NE(item, 0);
    // Brings the items' state up to date, with Copy enabled by the commander, before one is
    // chosen.
    mApp->UpdateMenus();
    for (const FailureCase& c : kCases) {
        SCOPED_TRACE(c.name);
        TheNotificationDouble().Reset();
        mCmdr->fail = c.fail;
        bool thrown = false;
        try {
            // Called outside the main loop, so the exception reaches the test. It must come
            // through in every case, told or silent, so that callers know the command did not
            // finish.
            mApp->GetMenuBar()->MenuCommandSelection(id, item);
        } catch (const LException& e) {
            thrown = true;
            // Whatever catches it next shows nothing more.
            EXPECT_TRUE(IsSilentFailure(e));
        }
        EXPECT_TRUE(thrown);
        ExpectTold(c, true);
    }
}

TEST_F(CommandFailureTest, OtherExceptionsOfAnEventAreToldInsteadOfEndingTheProgram)
{
    // Not an LException, so it carries no error code. Were it to escape ProcessNextEvent, the test
    // would fail there, before the notice is looked at.
    mCmdr->fail = [] { throw std::bad_alloc(); };
    PressCopyKey();
    ASSERT_EQ(TheNotificationDouble().notices.size(), 1u);
    EXPECT_NE(TheNotificationDouble().notices[0].message.find("not enough memory"), std::string::npos);
}
