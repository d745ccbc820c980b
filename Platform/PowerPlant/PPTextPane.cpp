/*
 * Keeps two notions of focus in step for a text pane: the framework's target and Qt's widget
 * focus. Becoming the target focuses the widget, and a widget that gains focus makes its pane the
 * target. Tests on both sides skip the call when the other is already in place. Selection changes
 * go to mBuffer first, and SyncWidget then shows them.
 */
#include "Platform/PowerPlant/PPTextPane.h"

#include "Platform/PowerPlant/UCursor.h"

#include "Platform/PowerPlant/PPQt.h"

#include <QEvent>

namespace {
class FocusWatcher : public QObject {
public:
    // The widget is the parent, so the watcher is deleted with it.
    FocusWatcher(QWidget* inWidget, PPTextPane* inPane, void (*inFocused)(PPTextPane*))
        : QObject(inWidget), mPane(inPane), mFocused(inFocused) {}
    bool eventFilter(QObject*, QEvent* event) override
    {
        if (event->type() == QEvent::FocusIn) mFocused(mPane);
        // False lets the event go on to the widget.
        return false;
    }

private:
    PPTextPane* mPane;
    void (*mFocused)(PPTextPane*);
};
}  // namespace

PPTextPane::PPTextPane(const SPaneInfo& inPaneInfo, LCommander* inSuper)
    : LPane(inPaneInfo), LCommander(inSuper != nullptr ? inSuper : LCommander::GetDefaultCommander())
{
}

PPTextPane::PPTextPane(LStream* inStream) : LPane(inStream) {}

void PPTextPane::SelectAll() { SetSelection(0, mBuffer.Size()); }

void PPTextPane::GetSelection(SInt32& outStart, SInt32& outEnd) const
{
    outStart = mBuffer.selStart;
    outEnd = mBuffer.selEnd;
}

void PPTextPane::SetSelection(SInt32 inStart, SInt32 inEnd)
{
    mBuffer.Select(inStart, inEnd);
    SyncWidget();
}

void PPTextPane::BeTarget()
{
    if (mWidget != nullptr && mWidget->widget && !mWidget->widget->hasFocus()) mWidget->widget->setFocus();
}

void PPTextPane::DontBeTarget()
{
    if (mWidget != nullptr && mWidget->widget) mWidget->widget->clearFocus();
}

void PPTextPane::ClickSelf(const SMouseDownEvent&)
{
    if (!IsTarget()) SwitchTarget(this);
}

void PPTextPane::WatchWidgetFocus()
{
    // Does nothing until the widget exists, so it must be called after the widget is made.
    if (mWidget == nullptr || !mWidget->widget) return;
    mWidget->widget->setFocusPolicy(Qt::ClickFocus);
    mWidget->widget->installEventFilter(new FocusWatcher(mWidget->widget, this, [](PPTextPane* pane) {
        // A disabled pane does not become the target, even when its widget gets the focus.
        if (!pane->IsTarget() && pane->IsEnabled()) SwitchTarget(pane);
    }));
}

void PPTextPane::AdjustMouseSelf(Point, const EventRecord&, RgnHandle) { UCursor::SetIBeam(); }
