#include "Platform/PowerPlant/LMenuBarWindow.h"

#include "Platform/PowerPlant/LApplication.h"
#include "Platform/PowerPlant/LMenuBar.h"
#include "Platform/PowerPlant/PPQt.h"
#include "Platform/Toolbox/TextUtils.h"

#include <QMenuBar>

#include <algorithm>
#include <cstring>

namespace {
bool sTurnedOn = false;
std::string sTitle;
LMenuBarWindow* sWindow = nullptr;

// Where the bar's window sits: near the top left, as a menu bar would.
constexpr SInt16 kMenuBarWindowLeft = 40;
constexpr SInt16 kMenuBarWindowTop = 40;

bool AnotherWindowCarriesTheBar()
{
    // Document windows are the ones that get the bar; floating palettes,
    // dialogs and the splash do not.
    for (LWindow* window : LWindow::WindowList())
        if (window != sWindow && window->GetKind() == windowKind_Document && window->IsVisible()) return true;
    return false;
}
}  // namespace

void LMenuBarWindow::TurnOn(const std::string& inTitleUTF8)
{
    sTurnedOn = true;
    sTitle = inTitleUTF8;
}

void LMenuBarWindow::TurnOff()
{
    sTurnedOn = false;
    delete sWindow;  // clears sWindow
}

Boolean LMenuBarWindow::IsOn() { return sTurnedOn; }

LMenuBarWindow* LMenuBarWindow::Get() { return sWindow; }

void LMenuBarWindow::Update()
{
    if (!sTurnedOn) return;
    LApplication* app = LApplication::GetApplication();
    LMenuBar* bar = LMenuBar::GetCurrentMenuBar();
    const bool wanted = app != nullptr && app->GetState() == programState_ProcessingEvents && bar != nullptr &&
                        !AnotherWindowCarriesTheBar();
    if (!wanted) {
        if (sWindow != nullptr && sWindow->IsVisible()) sWindow->Hide();
        return;
    }
    if (sWindow == nullptr) sWindow = new LMenuBarWindow(sTitle);
    if (sWindow->IsVisible()) return;
    bar->AttachToWindow(sWindow);
    sWindow->FitToBar();
    sWindow->Show();
    sWindow->Select();
}

LMenuBarWindow::LMenuBarWindow(const std::string& inTitleUTF8)
{
    // Not a target: the application stays the target, so Close is not
    // offered and every command goes where it would with no window open.
    mAttributes = windAttr_CloseBox;
    if (LApplication* app = LApplication::GetApplication()) SetSuperCommander(app);
    std::string title = UTF8ToMacRoman(inTitleUTF8);
    if (title.size() > 255) title.resize(255);
    Str255 descriptor;
    descriptor[0] = static_cast<unsigned char>(title.size());
    std::memcpy(descriptor + 1, title.data(), title.size());
    SetDescriptor(descriptor);
}

LMenuBarWindow::~LMenuBarWindow()
{
    if (sWindow == this) sWindow = nullptr;
}

void LMenuBarWindow::FitToBar()
{
    // As wide as the bar's menus, with no content below them.
    SInt16 width = 320;
    if (mWidget != nullptr && mWidget->widget)
        if (auto* qbar = mWidget->widget->window()->findChild<QMenuBar*>(QString(), Qt::FindDirectChildrenOnly))
            width = static_cast<SInt16>(std::max(width, static_cast<SInt16>(qbar->sizeHint().width())));
    SetMinMaxSize(Rect{0, width, 0, width});
    ApplySizeLimits();
    DoSetBounds(Rect{kMenuBarWindowTop, kMenuBarWindowLeft, kMenuBarWindowTop,
                     static_cast<SInt16>(kMenuBarWindowLeft + width)});
}

void LMenuBarWindow::AttemptClose()
{
    if (LApplication* app = LApplication::GetApplication()) app->ProcessCommand(cmd_Quit, nullptr);
}
