// The window that holds the menu bar while no document window is open.
// Offscreen; leaves <build>/screenshots/menu-bar-window.png.
#include "Platform/PowerPlant/LApplication.h"
#include "Platform/PowerPlant/LMenuBar.h"
#include "Platform/PowerPlant/LMenuBarWindow.h"

#include "Tests/Support/FrameworkWindowsTest.h"

#include <QApplication>
#include <QWidget>

#include <string>
#include <vector>

namespace {

constexpr const char* kBarWindowTitle = "Qyntel Bar Test";

// An application whose File menu commands are logged; Quit quits as usual.
class BarWindowApp : public LApplication {
public:
    using LApplication::MakeMenuBar;
    void StartProcessing() { mState = programState_ProcessingEvents; }
    std::vector<CommandT> obeyed;

    Boolean ObeyCommand(CommandT inCommand, void* ioParam) override
    {
        if (inCommand == cmd_New || inCommand == cmd_Open) {
            obeyed.push_back(inCommand);
            return true;
        }
        return LApplication::ObeyCommand(inCommand, ioParam);
    }
    void FindCommandStatus(CommandT inCommand, Boolean& outEnabled, Boolean& outUsesMark, UInt16& outMark,
                           Str255 outName) override
    {
        if (inCommand == cmd_New || inCommand == cmd_Open) {
            outEnabled = true;
            return;
        }
        LApplication::FindCommandStatus(inCommand, outEnabled, outUsesMark, outMark, outName);
    }
};

class MenuBarWindowTest : public QtWindowsTest {
protected:
    void SetUp() override
    {
        QtWindowsTest::SetUp();
        mApp = std::make_unique<BarWindowApp>();
        mApp->SetSleepTime(0);
        mApp->MakeMenuBar();
        LMenuBarWindow::TurnOn(kBarWindowTitle);
    }
    void TearDown() override
    {
        LMenuBarWindow::TurnOff();
        QtWindowsTest::TearDown();
        mApp.reset();
    }
    LWindow* MakeShownWindow(const char* inKind)
    {
        std::string layout = std::string("PPob 1\n'wind' kind=") + inKind +
                             " title=\"W\" bounds=300,200,200,100 { }\n";
        auto* window = dynamic_cast<LWindow*>(UReanimator::ReadObjectsFromText(layout));
        if (window != nullptr) window->Show();
        return window;
    }
    static bool BarWindowShown()
    {
        return LMenuBarWindow::Get() != nullptr && LMenuBarWindow::Get()->IsVisible();
    }
    std::unique_ptr<BarWindowApp> mApp;
};

}  // namespace

TEST_F(MenuBarWindowTest, ShowsOnlyWhileRunningWithNoDocumentWindowOnScreen)
{
    // Starting up: nothing yet, whatever is on screen.
    mApp->ProcessNextEvent();
    EXPECT_FALSE(BarWindowShown());
    mApp->StartProcessing();

    // Windows without the bar leave the menus to it; a document window has them.
    struct Case {
        const char* kind;
        bool barWindowShown;
    } cases[] = {
        {"floating", true},  // palettes, the progress window
        {"plain", true},     // the splash
        {"dialog", true},
        {"document", false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.kind);
        LWindow* window = MakeShownWindow(c.kind);
        ASSERT_NE(window, nullptr);
        mApp->ProcessNextEvent();
        EXPECT_EQ(BarWindowShown(), c.barWindowShown);
        // A hidden document window does not count.
        window->Hide();
        mApp->ProcessNextEvent();
        EXPECT_TRUE(BarWindowShown());
        delete window;
    }

    // The last document window closes: the bar's window comes back, and goes
    // again with the next document window.
    LWindow* doc = MakeShownWindow("document");
    mApp->ProcessNextEvent();
    EXPECT_FALSE(BarWindowShown());
    doc->AttemptClose();
    mApp->ProcessNextEvent();
    ASSERT_TRUE(BarWindowShown());
    EXPECT_EQ(LMenuBarWindow::Get()->GetTitleUTF8(), kBarWindowTitle);
    EXPECT_TRUE(LWindow::FrontWindow() == LMenuBarWindow::Get());
    doc = MakeShownWindow("document");
    mApp->ProcessNextEvent();
    EXPECT_FALSE(BarWindowShown());
    delete doc;
}

TEST_F(MenuBarWindowTest, ItsMenusAndKeysReachTheApplicationAndClosingItQuits)
{
    mApp->StartProcessing();
    mApp->ProcessNextEvent();
    LMenuBarWindow* barWindow = LMenuBarWindow::Get();
    ASSERT_TRUE(BarWindowShown());
    EXPECT_TRUE(barWindow->WriteImagePNG((ScreenshotDir() / "menu-bar-window.png").string().c_str()));

    // The File menu as a document window has it, its commands for the application.
    ASSERT_TRUE(LMenuBar::ShowWindowMenu(barWindow, 129, 0));
    LMenuBar::SItemState state{};
    ASSERT_TRUE(LMenuBar::GetWindowItemState(barWindow, cmd_Open, state));
    EXPECT_TRUE(state.enabled);
    EXPECT_EQ(state.shortcutUTF8, "Ctrl+O");
    ASSERT_TRUE(LMenuBar::GetWindowItemState(barWindow, cmd_Quit, state));
    EXPECT_TRUE(state.enabled);
    // The window is not a document: there is nothing for Close to close.
    ASSERT_TRUE(LMenuBar::GetWindowItemState(barWindow, cmd_Close, state));
    EXPECT_FALSE(state.enabled);
    ASSERT_TRUE(LMenuBar::TriggerWindowItem(barWindow, cmd_New));
    EXPECT_EQ(mApp->obeyed, std::vector<CommandT>{cmd_New});
    // A command key typed in it reaches the same command.
    ASSERT_TRUE(InjectKeyPress(barWindow, 'o', cmdKey));
    mApp->ProcessNextEvent();
    mApp->ProcessNextEvent();
    EXPECT_EQ(mApp->obeyed, (std::vector<CommandT>{cmd_New, cmd_Open}));
    EXPECT_NE(mApp->GetState(), programState_Quitting);

    // The window system's close: the application's Quit.
    QWidget* top = nullptr;
    for (QWidget* w : QApplication::topLevelWidgets())
        if (w->isVisible() && w->windowTitle() == QString::fromUtf8(kBarWindowTitle)) top = w;
    ASSERT_NE(top, nullptr);
    top->close();
    EXPECT_EQ(mApp->GetState(), programState_Quitting);
    // Quitting: it goes.
    mApp->ProcessNextEvent();
    EXPECT_FALSE(BarWindowShown());
}

TEST_F(MenuBarWindowTest, NeverAppearsUnlessTurnedOn)
{
    LMenuBarWindow::TurnOff();
    mApp->StartProcessing();
    mApp->ProcessNextEvent();
    EXPECT_EQ(LMenuBarWindow::Get(), nullptr);
}
