/*
 * Draws a row of tabs with a Qt tab bar and shows one of several stacked panels to match. The
 * control's value, counted from 1, is the current tab; the bar counts from 0, so each crossing
 * shifts by one. A click goes from the bar into the control's value, and a value set in code goes
 * back to the bar. The panel view finds its controller by pane ID, listens to it and switches
 * panels on its value message.
 */
#include "Platform/PowerPlant/LTabsControl.h"

#include "Platform/PowerPlant/LLayout.h"
#include "Platform/PowerPlant/LWindow.h"
#include "Platform/PowerPlant/PPQt.h"
#include "Platform/PowerPlant/PPText.h"

#include <QSignalBlocker>
#include <QTabBar>

// --- tabs ------------------------------------------------------------------------------

LTabsControl::LTabsControl(const SPaneInfo& inPaneInfo, MessageT inMessage,
                           const std::vector<std::string>& inTitles, SInt32 inValue)
    : LControl(inPaneInfo, inMessage, inValue, 0, 0), mTitles(inTitles)
{
    mClassID = class_ID;
    SetItemRange(CountTabs());
    RebuildWidget();
}

LTabsControl::LTabsControl(LStream* inStream) : LControl(inStream)
{
    const LLayoutObject& obj = LayoutOf(inStream);
    mTitles = PPSplitItems(obj.GetText("items"));
    mValue = obj.GetNumber("value", 1);
    SetItemRange(CountTabs());
    RebuildWidget();
}

std::string LTabsControl::GetTabTitle(SInt16 inTab) const
{
    return inTab >= 1 && inTab <= CountTabs() ? mTitles[static_cast<size_t>(inTab - 1)] : std::string();
}

// Signals are blocked while the bar follows the value; otherwise currentChanged would call
// SetValue again from inside the update.
void LTabsControl::ValueChanged()
{
    if (mWidget == nullptr || !mWidget->widget) return;
    auto* bar = static_cast<QTabBar*>(mWidget->widget.data());
    QSignalBlocker block(bar);
    bar->setCurrentIndex(mValue - 1);
}

void LTabsControl::CreateWidgetSelf()
{
    auto* bar = new QTabBar(GetSuperView()->GetWidget()->widget);
    bar->setFocusPolicy(Qt::NoFocus);
    bar->setDrawBase(true);
    for (const std::string& title : mTitles) bar->addTab(PPQStringFromMacRoman(title));
    bar->setCurrentIndex(mValue - 1);
    // Connected only after the tabs and the current index are set, so filling the bar does not
    // count as a click. Clicking the third tab gives index 2 and value 3; on a disabled control,
    // ValueChanged puts the bar back on the old tab.
    QObject::connect(bar, &QTabBar::currentChanged, bar, [this](int index) {
        if (IsEnabled()) SetValue(index + 1);
        else ValueChanged();
    });
    mWidget = new PPWidget;
    mWidget->widget = bar;
}

// --- multi-panel view ------------------------------------------------------------------

LMultiPanelView::LMultiPanelView(const SPaneInfo& inPaneInfo, const SViewInfo& inViewInfo)
    : LView(inPaneInfo, inViewInfo)
{
    mClassID = class_ID;
}

LMultiPanelView::LMultiPanelView(LStream* inStream) : LView(inStream)
{
    const LLayoutObject& obj = LayoutOf(inStream);
    mFirstIndex = static_cast<SInt16>(obj.GetNumber("value", 1));
    mControllerID = obj.GetNumber("controller", 0);
}

LMultiPanelView::~LMultiPanelView() = default;

SInt16 LMultiPanelView::CountPanels() const
{
    SInt16 n = 0;
    for (LPane* sub : mSubPanes)
        if (dynamic_cast<LView*>(sub) != nullptr) ++n;
    return n;
}

// Counts only subpanes that are views: with view, plain pane, view, index 2 gives the last one.
// Null when out of range.
LView* LMultiPanelView::GetPanel(SInt16 inIndex) const
{
    SInt16 n = 0;
    for (LPane* sub : mSubPanes)
        if (auto* view = dynamic_cast<LView*>(sub))
            if (++n == inIndex) return view;
    return nullptr;
}

void LMultiPanelView::SwitchToPanel(SInt16 inIndex)
{
    LView* next = GetPanel(inIndex);
    // An index without a panel leaves the current panel showing.
    if (next == nullptr || inIndex == mCurrentIndex) return;
    SInt16 n = 0;
    for (LPane* sub : mSubPanes)
        if (auto* view = dynamic_cast<LView*>(sub)) {
            if (++n != inIndex) view->Hide();
        }
    next->Show();
    mCurrentIndex = inIndex;
}

void LMultiPanelView::ListenToMessage(MessageT inMessage, void* ioParam)
{
    // ioParam is the dying broadcaster here; forgetting it keeps later messages from reading a
    // dead controller.
    if (inMessage == msg_BroadcasterDied) {
        if (mController != nullptr && static_cast<LBroadcaster*>(mController) == static_cast<LBroadcaster*>(ioParam))
            mController = nullptr;
        return;
    }
    if (mController != nullptr && inMessage == mController->GetValueMessage() && ioParam != nullptr)
        SwitchToPanel(static_cast<SInt16>(*static_cast<SInt32*>(ioParam)));
}

void LMultiPanelView::FinishCreateSelf()
{
    LView::FinishCreateSelf();
    SInt16 first = mFirstIndex;
    if (mControllerID != 0) {
        LWindow* window = GetWindow();
        LPane* top = window != nullptr ? static_cast<LPane*>(window) : this;
        mController = dynamic_cast<LControl*>(top->FindPaneByID(mControllerID));
        if (mController != nullptr) {
            mController->AddListener(this);
            // The controller's value takes precedence over the layout's own first index.
            first = static_cast<SInt16>(mController->GetValue());
        }
    }
    // Zero matches no panel, so the switch below is not skipped as already current and hides the
    // other panels.
    mCurrentIndex = 0;
    if (GetPanel(first) == nullptr) first = 1;
    SwitchToPanel(first);
}
