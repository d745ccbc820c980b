#include "Platform/PowerPlant/LEventDispatcher.h"

#include "Platform/Framework/LException.h"
#include "Platform/Framework/LPeriodical.h"
#include "Platform/PowerPlant/LCommander.h"
#include "Platform/PowerPlant/LMenuBar.h"
#include "Platform/PowerPlant/LWindow.h"
#include "Platform/PowerPlant/PPQt.h"
#include "Platform/PowerPlant/PPTextPane.h"
#include "Platform/PowerPlant/UCommandFailure.h"
#include "Platform/PowerPlant/UCursor.h"
#include "Platform/QuickDraw/Quickdraw.h"
#include "Platform/Toolbox/ReportedException.h"
#include "Platform/Toolbox/TextUtils.h"

#include <QApplication>
#include <QCursor>
#include <QEnterEvent>
#include <QEventLoop>
#include <QKeyEvent>
#include <QWheelEvent>
#include <QMouseEvent>
#include <QPointer>
#include <QThread>
#include <QTimer>

#include <algorithm>
#include <chrono>
#include <cstdlib>
#include <memory>
#include <vector>

// --- the application object -----------------------------------------------------------

void EnsureQtApplication()
{
    // Made once and kept for the life of the process; without a display
    // (tests, batch runs) the offscreen platform stands in.
    QyEnsureGuiApplication();
}

// --- the pump over Qt ------------------------------------------------------------------

namespace {

LWindow* OurWindowOf(QObject* inObject)
{
    auto* w = qobject_cast<QWidget*>(inObject);
    if (w == nullptr) return nullptr;
    QWidget* top = w->window();
    for (LWindow* window : LWindow::WindowList())
        if (window->GetWidget() != nullptr && window->GetWidget()->widget &&
            window->GetWidget()->widget->window() == top)
            return window;
    return nullptr;
}

bool IsOurWidget(QObject* inObject) { return OurWindowOf(inObject) != nullptr; }

// A key goes to the window the window system gave it to. One the person
// brought forward there alone (its title bar, the task switcher), or one
// left in front without the keys when the window before it went, becomes the
// front one here too and takes them, so that its commands answer and not
// those of the window or document behind it.
void BringKeyWindowForward(LWindow* inWindow)
{
    if (inWindow == nullptr || !inWindow->IsVisible() || inWindow->HasAttribute(windAttr_Floating)) return;
    LWindow* front = LWindow::FrontWindow();
    if (front != nullptr && front != inWindow && front->HasAttribute(windAttr_Modal)) return;
    if (front == inWindow && (inWindow->IsOnDuty() || !inWindow->AllowBeTarget())) return;
    inWindow->Select();
}

UInt8 MacCharFromKey(const QKeyEvent* inEvent)
{
    switch (inEvent->key()) {
    case Qt::Key_Return: return 0x0D;
    case Qt::Key_Enter: return 0x03;
    case Qt::Key_Escape: return kEscapeCharCode;
    case Qt::Key_Tab: return 0x09;
    case Qt::Key_Backspace: return 0x08;
    case Qt::Key_Delete: return 0x7F;
    case Qt::Key_Left: return 0x1C;
    case Qt::Key_Right: return 0x1D;
    case Qt::Key_Up: return 0x1E;
    case Qt::Key_Down: return 0x1F;
    // No text comes with these: without their codes they would be lost.
    case Qt::Key_PageUp: return 0x0B;
    case Qt::Key_PageDown: return 0x0C;
    // The help key of the classic keyboard.
    case Qt::Key_F1:
    case Qt::Key_Help: return kHelpCharCode;
    default: break;
    }
    QString text = inEvent->text();
    // With Ctrl held Qt gives no text, or on X11 a control character
    // (Ctrl+P is 0x10): take the key itself.
    if (text.size() == 1 && text.at(0).unicode() < 0x20) text.clear();
    if (text.isEmpty()) {
        int key = inEvent->key();
        if (key >= 0x20 && key < 0x7F) {
            char c = static_cast<char>(key);
            if (!(inEvent->modifiers() & Qt::ShiftModifier) && c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
            return static_cast<UInt8>(c);
        }
        return 0;
    }
    std::string mac = UTF8ToMacRoman(text.toStdString());
    return mac.empty() ? 0 : static_cast<UInt8>(mac[0]);
}

// The window whose content holds inWidget, or null.
LWindow* WindowOfQtWidget(QWidget* inWidget)
{
    QWidget* top = inWidget->window();
    for (LWindow* window : LWindow::WindowList()) {
        PPWidget* pw = window->GetWidget();
        if (pw != nullptr && pw->widget && pw->widget->window() == top) return window;
    }
    return nullptr;
}

// The osEvt message of a pointer move.
constexpr UInt32 kPointerMovedOSMessage = 0xFAu << 24;

// A pointer move or entry over one of our windows, the button up, becomes a
// cursor adjustment at the same place in the window's port. Every widget
// on the way sees the event: each asks again about the same point, which
// sets the same cursor.
void RoutePointerMove(QObject* inWatched, QEvent* inEvent)
{
    auto* widget = qobject_cast<QWidget*>(inWatched);
    if (widget == nullptr) return;
    QPointF global;
    Qt::KeyboardModifiers mods = QGuiApplication::keyboardModifiers();
    if (inEvent->type() == QEvent::MouseMove) {
        auto* move = static_cast<QMouseEvent*>(inEvent);
        if (move->buttons() != Qt::NoButton) return;  // a drag belongs to whoever tracks it
        global = move->globalPosition();
        mods = move->modifiers();
    } else {
        if (QGuiApplication::mouseButtons() != Qt::NoButton) return;
        global = static_cast<QEnterEvent*>(inEvent)->globalPosition();
    }
    LWindow* window = WindowOfQtWidget(widget);
    if (window == nullptr) return;
    const QPoint port = window->GetWidget()->widget->mapFromGlobal(global.toPoint());
    Point where = {static_cast<SInt16>(port.y()), static_cast<SInt16>(port.x())};
    window->PortToGlobalPoint(where);
    EventRecord e{};
    e.what = osEvt;
    e.message = kPointerMovedOSMessage;
    e.when = UEventPump::Ticks();
    e.where = where;
    e.modifiers = PPModifiersFromQt(mods, Qt::NoButton);
    try {
        LEventDispatcher::AdjustCursor(window, e);
    } catch (...) {
        // Nothing may leave a Qt event handler; the cursor stays as it was.
    }
}

// Set while ProcessNextEvent waits for an event: only then do pointer moves
// adjust the cursor (not while an event is handled, in a tracking loop).
Boolean sWaitingForEvent = false;

// Passes under way (and waits, which deliver events too), and widget
// handlers running outside any pass.
int sPassDepth = 0;
int sHandlerDepth = 0;
struct StPass {
    StPass() { ++sPassDepth; }
    ~StPass() { --sPassDepth; }
    StPass(const StPass&) = delete;
    StPass& operator=(const StPass&) = delete;
};

class QtEventPump : public HeadlessEventPump, public QObject {
public:
    void Pump(EventPassLevel level) override
    {
        EnsureQtApplication();
        ++pumpCount[level];
        mLevel = level;
        const StPass pass;
        // A test's scripted hand moves first, as on the headless pump.
        if (onPump) onPump(*this);
        // Injected input waits for a pass that takes input, as real input would.
        if (level != kEventPassNoInput) {
            std::vector<Injected> injected;
            injected.swap(mInjected);
            for (Injected& i : injected)
                if (i.target) QCoreApplication::sendEvent(i.target, i.event.get());
        }
        {
            // Only what this pass itself delivers has its drawing thinned,
            // not a loop nested in it (a dialog's).
            const int saved = mNoInputLoopLevel;
            mNoInputLoopLevel = level == kEventPassNoInput ? QThread::currentThread()->loopLevel() : -1;
            struct Restore {
                int& level;
                int saved;
                ~Restore() { level = saved; }
            } restore{mNoInputLoopLevel, saved};
            QCoreApplication::processEvents(level == kEventPassNoInput ? QEventLoop::ExcludeUserInputEvents
                                                                      : QEventLoop::AllEvents);
        }
        // Widgets of closed windows go now, not when some outer loop runs;
        // a nested pass runs inside some widget's handler, whose widget may
        // be one of them (a menu item that closed its own window).
        if (sPassDepth == 1 && sHandlerDepth == 0)
            QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    }

    void Wait(EventPassLevel level, UInt32 ticks) override
    {
        Pump(level);
        if (ticks == 0 || !queue.empty()) return;
        if (ticksFixed) {
            fixedTicks += ticks;
            return;
        }
        QEventLoop loop;
        QPointer<QEventLoop> guard(&loop);
        mWaitLoop = &loop;
        QTimer::singleShot(static_cast<int>(ticks * 1000 / 60), &loop, &QEventLoop::quit);
        {
            const StPass pass;
            loop.exec(level == kEventPassNoInput ? QEventLoop::ExcludeUserInputEvents : QEventLoop::AllEvents);
        }
        mWaitLoop = nullptr;
        Pump(level);
    }

    void Post(const EventRecord& event) override
    {
        HeadlessEventPump::Post(event);
        if (mWaitLoop != nullptr) mWaitLoop->quit();
    }

    // A test's fresh start: input the window system queued for earlier
    // windows (the entry of a window shown under the pointer) is taken now,
    // then the scripted hand holds the pointer again.
    void Reset() override
    {
        EnsureQtApplication();
        onPump = nullptr;
        mInjected.clear();
        QCoreApplication::processEvents(QEventLoop::AllEvents);
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        HeadlessEventPump::Reset();
        mPressLatched = false;
        mLiveMouse = false;
    }

    // A press and its release that one pass handled together still read as
    // down once, so a polling tracking loop sees a quick (double) click.
    bool Button() override
    {
        const bool latched = mPressLatched;
        mPressLatched = false;
        return latched || button || QGuiApplication::mouseButtons() != Qt::NoButton;
    }

    // The pointer where the window system has it once a real pointer event
    // came (idle-time helpers follow it); until then the scripted position.
    Point GlobalMouse() override
    {
        if (!mLiveMouse) return mouse;
        const QPoint at = QCursor::pos();
        return Point{static_cast<SInt16>(at.y()), static_cast<SInt16>(at.x())};
    }

    EventModifiers Modifiers() override
    {
        EventModifiers m = modifiers;
        Qt::KeyboardModifiers q = QGuiApplication::keyboardModifiers();
        if (q & Qt::ControlModifier) m |= cmdKey;
        if (q & Qt::ShiftModifier) m |= shiftKey;
        if (q & Qt::AltModifier) m |= optionKey;
        if (q & Qt::MetaModifier) m |= controlKey;
        return m;
    }

    // Keys for our windows become key events of the queue: they go down the
    // commander chain, not Qt's focus chain.
    bool eventFilter(QObject* watched, QEvent* event) override
    {
        QEvent::Type type = event->type();
        if (type == QEvent::UpdateRequest && watched->isWidgetType() && DeferPaint(static_cast<QWidget*>(watched)))
            return true;
        if (event->spontaneous() && (type == QEvent::MouseButtonPress || type == QEvent::MouseButtonDblClick))
            mPressLatched = true;
        if (event->spontaneous() && (type == QEvent::MouseMove || type == QEvent::Enter ||
                                     type == QEvent::MouseButtonPress || type == QEvent::HoverMove))
            mLiveMouse = true;
        if ((type == QEvent::MouseMove || type == QEvent::Enter) && LEventDispatcher::TakesPointerMoves())
            RoutePointerMove(watched, event);
        if ((type == QEvent::MouseButtonPress || type == QEvent::MouseButtonRelease ||
             type == QEvent::MouseButtonDblClick) &&
            mLevel == kEventPassRestricted && IsOurWidget(watched))
            return QueueRestrictedClick(static_cast<QWidget*>(watched), static_cast<QMouseEvent*>(event));
        if (type != QEvent::KeyPress) return false;
        LWindow* keyWindow = OurWindowOf(watched);
        if (keyWindow == nullptr) return false;
        auto* key = static_cast<QKeyEvent*>(event);
        UInt8 ch = MacCharFromKey(key);
        if (ch == 0) return true;
        if (mLevel == kEventPassFull) BringKeyWindowForward(keyWindow);
        EventRecord e{};
        e.what = key->isAutoRepeat() ? autoKey : keyDown;
        e.message = ch | (static_cast<UInt32>(key->nativeScanCode() & 0xFF) << 8);
        e.when = Ticks();
        e.modifiers = PPModifiersFromQt(key->modifiers(), QGuiApplication::mouseButtons());
        Post(e);
        return true;
    }

    // In a restricted pass no widget acts on a click by itself: the click
    // becomes a queued event, and whoever runs the pass decides (a long
    // computation lets only its progress window's buttons through).
    bool QueueRestrictedClick(QWidget* inWidget, QMouseEvent* inEvent)
    {
        QWidget* top = inWidget->window();
        for (LWindow* window : LWindow::WindowList()) {
            // The window's widget is its content, below the menu bar.
            QWidget* content = window->GetWidget() != nullptr ? window->GetWidget()->widget.data() : nullptr;
            if (content == nullptr || content->window() != top) continue;
            QPoint inTop = content->mapFromGlobal(inWidget->mapToGlobal(inEvent->position().toPoint()));
            Rect bounds;
            window->GetGlobalBounds(bounds);
            EventRecord e{};
            e.what = inEvent->type() == QEvent::MouseButtonRelease ? mouseUp : mouseDown;
            e.when = Ticks();
            e.where = {static_cast<SInt16>(bounds.top + inTop.y()), static_cast<SInt16>(bounds.left + inTop.x())};
            e.modifiers = PPModifiersFromQt(inEvent->modifiers(), inEvent->buttons());
            Post(e);
            return true;
        }
        return false;
    }

    // A pass that takes no input runs between the steps of a computation
    // (the task manager's check for a cancel after every task): a window
    // asking to be drawn there is drawn at most kPaintInterval after the
    // last drawing, never once per step, or a run of short tasks spends
    // itself drawing the windows they change. Passes that take input draw
    // at once.
    static constexpr std::chrono::milliseconds kPaintInterval{100};
    bool DeferPaint(QWidget* inWidget)
    {
        const auto now = std::chrono::steady_clock::now();
        if (mNoInputLoopLevel < 0 || QThread::currentThread()->loopLevel() != mNoInputLoopLevel ||
            now - mLastPaint >= kPaintInterval) {
            mLastPaint = now;
            return false;
        }
        if (std::find(mDeferredPaints.begin(), mDeferredPaints.end(), inWidget) == mDeferredPaints.end())
            mDeferredPaints.emplace_back(inWidget);
        if (!mPaintTimerSet) {
            // The request is asked again once the interval is over, in
            // whichever loop then runs; until then the widget asks no other.
            mPaintTimerSet = true;
            const auto wait = std::chrono::duration_cast<std::chrono::milliseconds>(kPaintInterval - (now - mLastPaint));
            QTimer::singleShot(std::max<int>(1, static_cast<int>(wait.count())), this, [this]() {
                mPaintTimerSet = false;
                std::vector<QPointer<QWidget>> deferred;
                deferred.swap(mDeferredPaints);
                mLastPaint = std::chrono::steady_clock::time_point{};
                for (const QPointer<QWidget>& w : deferred)
                    if (w) QCoreApplication::postEvent(w, new QEvent(QEvent::UpdateRequest), Qt::LowEventPriority);
            });
        }
        return true;
    }

    struct Injected {
        QPointer<QWidget> target;
        std::unique_ptr<QEvent> event;
    };
    void Inject(QWidget* inTarget, QEvent* inEvent)
    {
        mInjected.push_back(Injected{inTarget, std::unique_ptr<QEvent>(inEvent)});
    }

    EventPassLevel mLevel = kEventPassFull;
    bool mPressLatched = false;
    bool mLiveMouse = false;
    QEventLoop* mWaitLoop = nullptr;
    std::vector<Injected> mInjected;
    int mNoInputLoopLevel = -1;  // the event loop's level while a pass without input delivers
    std::chrono::steady_clock::time_point mLastPaint{};
    std::vector<QPointer<QWidget>> mDeferredPaints;
    bool mPaintTimerSet = false;
};

QtEventPump* sQtPump = nullptr;
}  // namespace

StWidgetHandlerRunning::StWidgetHandlerRunning() { ++sHandlerDepth; }
StWidgetHandlerRunning::~StWidgetHandlerRunning() { --sHandlerDepth; }

void InstallQtEventPump()
{
    EnsureQtApplication();
    if (sQtPump == nullptr) {
        sQtPump = new QtEventPump;
        QCoreApplication::instance()->installEventFilter(sQtPump);
    }
    EventPumpService::Install(sQtPump);
}

// --- dispatching -----------------------------------------------------------------------

Boolean LEventDispatcher::ProcessNextEvent(UInt32 inSleepTicks)
{
    // Document windows made since the last pass get the menu bar.
    if (LMenuBar* bar = LMenuBar::GetCurrentMenuBar())
        for (LWindow* window : LWindow::WindowList())
            if (window->GetKind() == windowKind_Document) bar->AttachToWindow(window);
    EventRecord event{};
    Boolean got = false;
    {
        // Restored before dispatching: a loop nested in the handling of an
        // event (a tracking loop) keeps its cursor, a dialog's loop sets it
        // again while it waits.
        const Boolean savedWaiting = sWaitingForEvent;
        sWaitingForEvent = true;
        try {
            got = WaitNextEvent(everyEvent, &event, inSleepTicks);
        } catch (...) {
            sWaitingForEvent = savedWaiting;
            throw;
        }
        sWaitingForEvent = savedWaiting;
    }
    const StHandlingEvent handling;
    if (got) DispatchEvent(event);
    else UseIdleTime(event);
    LPeriodical::DevoteTimeToRepeaters(event);
    return got;
}

void LEventDispatcher::DispatchEvent(const EventRecord& inMacEvent)
{
    const StHandlingEvent handling;
    switch (inMacEvent.what) {
    case mouseDown: EventMouseDown(inMacEvent); break;
    case keyDown:
    case autoKey: EventKeyDown(inMacEvent); break;
    default: break;
    }
}

void LEventDispatcher::EventMouseDown(const EventRecord& inMacEvent)
{
    LWindow* window = LWindow::FindWindowAtGlobal(inMacEvent.where);
    if (window == nullptr) return;
    LWindow* front = LWindow::FrontWindow();
    // A modal dialog in front keeps the others from being clicked.
    if (front != nullptr && front != window && front->HasAttribute(windAttr_Modal)) return;
    // A front window that lost its activation gets it back by a click too.
    if ((front != window || !window->IsActive()) && !window->HasAttribute(windAttr_Floating)) window->Select();
    window->ClickInContent(inMacEvent);
}

Boolean LEventDispatcher::TakesPointerMoves()
{
    return sWaitingForEvent && UEventPump::CurrentLevel() == kEventPassFull;
}

void LEventDispatcher::AdjustCursor(LWindow* inWindow, const EventRecord& inMacEvent)
{
    if (inWindow == nullptr) return;
    // A modal dialog in front: the windows behind answer nothing.
    LWindow* front = LWindow::FrontWindow();
    if (front != nullptr && front != inWindow && front->HasAttribute(windAttr_Modal)) {
        UCursor::SetArrow();
        return;
    }
    inWindow->AdjustCursor(inMacEvent);
}

namespace {

// The text of the command's first item, as stored; empty when no menu has it.
std::string CommandItemText(const LMenuBar& inBar, CommandT inCommand)
{
    ResIDT id = 0;
    MenuRef h = nullptr;
    SInt16 item = 0;
    inBar.FindMenuItem(inCommand, id, h, item);
    if (item == 0) return std::string();
    Str255 text;
    GetMenuItemText(h, static_cast<MenuItemIndex>(item), text);
    return std::string(reinterpret_cast<const char*>(text + 1), text[0]);
}

}  // namespace

void LEventDispatcher::EventKeyDown(const EventRecord& inMacEvent)
{
    LCommander* target = LCommander::GetTarget();
    if (target == nullptr) return;
    // A command key of an enabled menu item is that item's command.
    if (inMacEvent.modifiers & cmdKey) {
        if (LMenuBar* bar = LMenuBar::GetCurrentMenuBar()) {
            CommandT command = bar->FindKeyCommand(inMacEvent);
            if (command != cmd_Nothing) {
                try {
                    target->ProcessCommand(command, nullptr);
                } catch (const LException& e) {
                    if (ReportCommandFailure(e, CommandItemText(*bar, command))) ThrowReported(e.GetErrorCode());
                    throw;
                }
                return;
            }
        }
    }
    target->ProcessKeyPress(inMacEvent);
}

void LEventDispatcher::UseIdleTime(const EventRecord& inMacEvent) { LPeriodical::DevoteTimeToIdlers(inMacEvent); }

Boolean LEventDispatcher::PersonIsBusy()
{
    // The window system's own state: Button() would take a latched quick click.
    if (QGuiApplication::mouseButtons() != Qt::NoButton || UEventPump::PassDepth() > 0) return true;
    if (QApplication::activeModalWidget() != nullptr || QApplication::activePopupWidget() != nullptr) return true;
    for (LWindow* window : LWindow::WindowList())
        if (window->IsVisible() && (window->GetKind() == windowKind_Dialog || window->GetKind() == windowKind_Modal ||
                                    window->HasAttribute(windAttr_Modal)))
            return true;
    auto* text = dynamic_cast<PPTextPane*>(LCommander::GetTarget());
    LWindow* window = text != nullptr ? text->GetWindow() : nullptr;
    return window != nullptr && window->IsVisible();
}

// --- test input ------------------------------------------------------------------------

Boolean InjectWidgetClick(LPane* inPane)
{
    PPWidget* pw = inPane != nullptr ? inPane->GetWidget() : nullptr;
    if (pw == nullptr || !pw->widget) return false;
    if (sQtPump == nullptr) return false;
    QWidget* w = pw->widget;
    // Near the left edge: a check box takes clicks on its box and label only.
    QPointF local(std::min(8, w->width() / 2), w->height() / 2.0);
    QPointF global = w->mapToGlobal(local);
    sQtPump->Inject(w, new QMouseEvent(QEvent::MouseButtonPress, local, global, Qt::LeftButton, Qt::LeftButton,
                                       Qt::NoModifier));
    sQtPump->Inject(w, new QMouseEvent(QEvent::MouseButtonRelease, local, global, Qt::LeftButton, Qt::NoButton,
                                       Qt::NoModifier));
    return true;
}

namespace {
Qt::KeyboardModifiers QtModifiersOf(EventModifiers inModifiers)
{
    Qt::KeyboardModifiers mods;
    if (inModifiers & cmdKey) mods |= Qt::ControlModifier;
    if (inModifiers & shiftKey) mods |= Qt::ShiftModifier;
    if (inModifiers & optionKey) mods |= Qt::AltModifier;
    if (inModifiers & controlKey) mods |= Qt::MetaModifier;
    return mods;
}
}  // namespace

Boolean InjectPaneClick(LPane* inPane, SInt16 inH, SInt16 inV, Boolean inSecondary, EventModifiers inModifiers)
{
    PPWidget* pw = inPane != nullptr ? inPane->GetWidget() : nullptr;
    if (pw == nullptr || !pw->widget || sQtPump == nullptr) return false;
    QWidget* w = pw->widget;
    QPointF local(inH, inV);
    QPointF global = w->mapToGlobal(local);
    const Qt::MouseButton button = inSecondary ? Qt::RightButton : Qt::LeftButton;
    const Qt::KeyboardModifiers mods = QtModifiersOf(inModifiers);
    sQtPump->Inject(w, new QMouseEvent(QEvent::MouseButtonPress, local, global, button, button, mods));
    sQtPump->Inject(w, new QMouseEvent(QEvent::MouseButtonRelease, local, global, button, Qt::NoButton, mods));
    return true;
}

Boolean InjectRightClick(LPane* inPane, SInt16 inH, SInt16 inV) { return InjectPaneClick(inPane, inH, inV, true, 0); }

Boolean InjectKeyPress(LWindow* inWindow, UInt8 inCharCode, EventModifiers inModifiers)
{
    PPWidget* pw = inWindow != nullptr ? inWindow->GetWidget() : nullptr;
    if (sQtPump == nullptr || pw == nullptr || !pw->widget) return false;
    int key = 0;
    QString text;
    switch (inCharCode) {
    case 0x0D: key = Qt::Key_Return; text = QStringLiteral("\r"); break;
    case 0x03: key = Qt::Key_Enter; text = QStringLiteral("\r"); break;
    case kEscapeCharCode: key = Qt::Key_Escape; text = QString(QChar(0x1B)); break;
    case 0x09: key = Qt::Key_Tab; text = QStringLiteral("\t"); break;
    case kHelpCharCode: key = Qt::Key_F1; break;
    // Keys the window system sends without text.
    case 0x0B: key = Qt::Key_PageUp; break;
    case 0x0C: key = Qt::Key_PageDown; break;
    case 0x1C: key = Qt::Key_Left; break;
    case 0x1D: key = Qt::Key_Right; break;
    case 0x1E: key = Qt::Key_Up; break;
    case 0x1F: key = Qt::Key_Down; break;
    default:
        text = QString::fromStdString(MacRomanToUTF8(std::string(1, static_cast<char>(inCharCode))));
        key = text.isEmpty() ? 0 : text.at(0).toUpper().unicode();
        break;
    }
    // As X11 delivers them: Ctrl with a letter gives its control character.
    if ((inModifiers & cmdKey) && key >= 'A' && key <= 'Z') text = QString(QChar(key & 0x1F));
    sQtPump->Inject(pw->widget, new QKeyEvent(QEvent::KeyPress, key, QtModifiersOf(inModifiers), text));
    return true;
}

Boolean InjectWheel(LWindow* inWindow, SInt16 inAxis, SInt32 inNotches)
{
    PPWidget* pw = inWindow != nullptr ? inWindow->GetWidget() : nullptr;
    if (sQtPump == nullptr || pw == nullptr || !pw->widget) return false;
    QWidget* top = pw->widget->window();
    const QPoint turned = inAxis == 0 ? QPoint(inNotches * 120, 0) : QPoint(0, inNotches * 120);
    const QPointF at(top->width() / 2.0, top->height() / 2.0);
    sQtPump->Inject(top, new QWheelEvent(at, top->mapToGlobal(at), QPoint(), turned, Qt::NoButton, Qt::NoModifier,
                                         Qt::NoScrollPhase, false));
    return true;
}

Boolean InjectMouseMove(LWindow* inWindow, SInt16 inH, SInt16 inV, Boolean inEntering)
{
    PPWidget* pw = inWindow != nullptr ? inWindow->GetWidget() : nullptr;
    if (sQtPump == nullptr || pw == nullptr || !pw->widget) return false;
    QWidget* content = pw->widget;
    const QPoint port(inH, inV);
    // The deepest widget under the point gets it, as from the window system.
    QWidget* target = content->childAt(port);
    if (target == nullptr) target = content;
    const QPointF local = target->mapFrom(content, port);
    const QPointF global = content->mapToGlobal(QPointF(port));
    if (inEntering) sQtPump->Inject(target, new QEnterEvent(local, local, global));
    else
        sQtPump->Inject(target, new QMouseEvent(QEvent::MouseMove, local, global, Qt::NoButton, Qt::NoButton,
                                                Qt::NoModifier));
    return true;
}

void PostClickAt(LPane* inPane)
{
    Rect frame;
    inPane->CalcPortFrameRect(frame);
    Point where = {static_cast<SInt16>((frame.top + frame.bottom) / 2),
                   static_cast<SInt16>((frame.left + frame.right) / 2)};
    inPane->PortToGlobalPoint(where);
    EventRecord e{};
    e.what = mouseDown;
    e.when = UEventPump::Ticks();
    e.where = where;
    EventPumpService::Get().Post(e);
    e.what = mouseUp;
    EventPumpService::Get().Post(e);
}
