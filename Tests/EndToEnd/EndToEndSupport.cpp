/*
 * Drives the running program as a person would and reads back what it shows. Input is a queue of
 * timed hand steps, played one by one through Qt timers; answers to dialogs are acts that poll on
 * timers of their own, so both go on while a dialog or a drag runs a nested loop. The fixture
 * pumps the program's event loop until a condition holds or time runs out, and its higher-level
 * steps, such as choosing a menu item or opening a workspace, are built from these pieces. An act
 * that answers a dialog is armed before the click that opens the dialog. The hand, the list of
 * live acts and the run's home are shared by the whole process, and TearDown clears the first two
 * between tests. A small reader of integer FCS files lets tests compare written data value by
 * value.
 */
#include "Tests/EndToEnd/EndToEndSupport.h"
#include "Platform/PowerPlant/LTextEditView.h"

#include "Platform/Framework/UEventPump.h"
#include "Platform/PowerPlant/LEditField.h"
#include "Platform/PowerPlant/LEventDispatcher.h"
#include "Platform/PowerPlant/LMenuBarWindow.h"
#include "Platform/PowerPlant/PPQt.h"
#include "Platform/PowerPlant/UDragAndDrop.h"
#include "Platform/PowerPlant/UQtServices.h"
#include "Platform/Toolbox/TextUtils.h"
#include "SClass/PanesAndViews/SListBox.h"
#include "Source/Analysis/GraphWindow/GraphingPanes/GGateNaming.h"
#include "Source/Data/Tasks/TaskManager.h"
#include "Source/UI/GraphWindow/GraphingPanes/GGraphWindow.h"
#include "Source/Documents/Workspace/FWorkspace.h"
#include "Source/UI/Workspace/TwistWidgets/FGroupTwistWidget.h"
#include "Source/UI/Workspace/TwistWidgets/FSampleTwistWidget.h"
#include "Tests/Support/ServiceDoubles.h"

#include <QAbstractButton>
#include <QApplication>
#include <QCursor>
#include <QDialog>
#include <QDialogButtonBox>
#include <QElapsedTimer>
#include <QGuiApplication>
#include <QFileDialog>
#include <QLineEdit>
#include <QMenu>
#include <QMenuBar>
#include <QPointer>
#include <QTimer>
#include <QWindow>
#include <QtTest/QTest>

#include <algorithm>
#include <cctype>
#include <cmath>
#include <deque>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <sstream>

namespace e2e {

namespace {

// A static inside a function, so it is built on first use; SetRunHome writes it and RunHome reads
// it.
std::string& HomeText()
{
    static std::string home;
    return home;
}

// A Point holds v before h and a QPoint takes x before y, so Point{20, 300} becomes QPoint(300,
// 20).
QPoint QtGlobal(Point p) { return QPoint(p.h, p.v); }

// The top-level Qt window that the front-most program window at the point
// shows; else whatever top-level window holds the point.
QWindow* QtWindowAt(Point inGlobal)
{
    if (LWindow* w = LWindow::FindWindowAtGlobal(inGlobal))
        if (PPWidget* pw = w->GetWidget(); pw != nullptr && pw->widget)
            if (QWindow* handle = pw->widget->window()->windowHandle()) return handle;
    // Reached when no program window is at the point or it has no native window yet; this is how
    // the hand finds Qt's own dialogs and popups.
    if (QWidget* top = QApplication::topLevelAt(QtGlobal(inGlobal))) return top->windowHandle();
    return nullptr;
}

// The hand's state between its steps.
struct HandState {
    std::deque<HandStep> steps;
    // A QPointer turns null if a step closes the window, so later moves and the release don't
    // touch a deleted one.
    QPointer<QWindow> pressed;  // the window that took the press: it has the pointer until the release
    // True while a timer of the chain is pending; PlayHand reads it to avoid starting a second
    // chain.
    bool busy = false;
};

HandState& TheHand()
{
    static HandState hand;
    return hand;
}

// Plays one step at once through QTest. The event may run a nested loop before it returns, in
// which later steps of the queue are already played, so the shared state has to be right before
// the event is sent.
void DoStep(const HandStep& s)
{
    HandState& hand = TheHand();
    const QPoint global = QtGlobal(s.where);
    const Qt::KeyboardModifiers held = s.alt ? Qt::AltModifier : Qt::NoModifier;
    // The events go straight to a window and the cursor is set separately, because
    // PointerDragTracker follows QCursor::pos() and not the events.
    QCursor::setPos(global);
    switch (s.kind) {
    case HandStep::Press:
    case HandStep::RightClick: {
        QWindow* w = QtWindowAt(s.where);
        if (w == nullptr) break;
        const QPoint local = w->mapFromGlobal(global);
        if (s.kind == HandStep::Press) {
            // Set before the press is sent: the press may start a drag loop, and the moves and
            // release played inside it need to know their window.
            hand.pressed = w;
            QTest::mousePress(w, Qt::LeftButton, held, local);
        } else {
            QTest::mouseClick(w, Qt::RightButton, Qt::NoModifier, local);
        }
        break;
    }
    // QTest::mouseMove takes no modifiers, so a move with Alt held goes through the general
    // mouseEvent. With no window pressed, only the cursor moves.
    case HandStep::Move:
        // The pressed window keeps the pointer, as the window system grabs it.
        if (hand.pressed && held != Qt::NoModifier)
            QTest::mouseEvent(QTest::MouseMove, hand.pressed, Qt::NoButton, held, hand.pressed->mapFromGlobal(global));
        else if (hand.pressed)
            QTest::mouseMove(hand.pressed, hand.pressed->mapFromGlobal(global));
        break;
    case HandStep::DoubleClick: break;  // played as two clicks
    case HandStep::Release:
        // The release goes to the window that took the press even when the cursor has left it;
        // only without one does the window under the point get it.
        if (QWindow* w = hand.pressed ? hand.pressed.data() : QtWindowAt(s.where))
            QTest::mouseRelease(w, Qt::LeftButton, held, w->mapFromGlobal(global));
        hand.pressed = nullptr;
        break;
    }
}

// Takes the queue one timer at a time. Since the next timer starts before the current step is
// played, a step's afterMs counts from the start of the step before it, not from its end.
void ScheduleNext()
{
    HandState& hand = TheHand();
    if (hand.steps.empty()) {
        hand.busy = false;
        return;
    }
    QTimer::singleShot(hand.steps.front().afterMs, qApp, []() {
        HandState& h = TheHand();
        // TearDown may have emptied the queue between setting the timer and its firing; the chain
        // then ends here and marks the hand idle.
        if (h.steps.empty()) {
            h.busy = false;
            return;
        }
        const HandStep step = h.steps.front();
        h.steps.pop_front();
        // The next step is timed before this one is done: a press or a
        // release may run a dialog's loop, through which the hand goes on.
        ScheduleNext();
        DoStep(step);
    });
}

// The widget gives its rows as one Mac Roman text with a carriage return between rows; they come
// back as UTF-8, one string per row with tabs between the cells. A null widget gives no rows.
std::vector<std::string> RowsOf(TwistWidget* inWidget)
{
    std::vector<std::string> rows;
    if (inWidget == nullptr) return rows;
    SString text;
    inWidget->GetRowsAsText(text);
    std::string all(text.Data(), static_cast<size_t>(text.Length()));
    std::string line;
    std::istringstream in(all);
    while (std::getline(in, line, '\r')) rows.push_back(MacRomanToUTF8(line));
    return rows;
}

// Runs a drag inside the process, following the simulated pointer. The drag is packed and received
// again through the carried-drag calls, marked with this process's own origin, and then delivered
// to whatever lies under the cursor until the button goes up.
class PointerDragTracker : public IDragTracker {
public:
    OSErr Track(DragRef inDrag, const EventRecord&) override
    {
        SCarriedDrag carried;
        CarryDrag(inDrag, carried);
        carried.originMark = QyProcessOriginMark();
        Boolean isNew = false;
        DragRef drag = ReceiveCarriedDrag(carried, isNew);
        // A position far off the screen, so that the first pass counts as a move and delivers a
        // drag-over even if the pointer stands still.
        QPoint last(-30000, -30000);
        QElapsedTimer clock;
        clock.start();
        // processEvents below is what lets the hand's timers fire, move the cursor and release the
        // button. The 30 seconds end the loop if no release comes; the drop is then delivered
        // where the cursor stands.
        while (QGuiApplication::mouseButtons() != Qt::NoButton && clock.elapsed() < 30000) {
            const QPoint at = QCursor::pos();
            if (at != last) {
                last = at;
                // Point takes v first, hence y before x.
                DeliverDragOver(drag, Point{static_cast<SInt16>(at.y()), static_cast<SInt16>(at.x())});
            }
            QCoreApplication::processEvents(QEventLoop::AllEvents, 5);
        }
        const QPoint at = QCursor::pos();
        const OSErr err = DeliverDrop(drag, Point{static_cast<SInt16>(at.y()), static_cast<SInt16>(at.x())});
        // Only a drag that the receiving call made anew is disposed of here; otherwise it belongs
        // to someone else.
        if (isNew) DisposeDrag(drag);
        // Whatever error the drop gives is reported to the caller as a cancelled drag.
        return err == noErr ? noErr : static_cast<OSErr>(userCanceledErr);
    }
};

}  // namespace

void InstallPointerDragTracker()
{
    // Static because the service is given a pointer to it, which has to stay valid after this
    // returns.
    static PointerDragTracker sTracker;
    DragTrackerService::Install(&sTracker);
}

void SetRunHome(const std::string& inHome) { HomeText() = inHome; }
const std::string& RunHome() { return HomeText(); }
std::string FCSPath(const char* inName) { return RealDataDir() + "/fcs/" + inName; }

// Turns an offset from the pane's top left corner into a global point. With a frame whose left is
// 100 and top 50, inH 10 and inV 20 give h 110 and v 70 in the port, which are then moved to
// global coordinates.
Point PanePoint(LPane* inPane, SInt16 inH, SInt16 inV)
{
    Rect frame{};
    inPane->CalcPortFrameRect(frame);
    Point p{static_cast<SInt16>(frame.top + inV), static_cast<SInt16>(frame.left + inH)};
    inPane->PortToGlobalPoint(p);
    return p;
}

Point PaneCentre(LPane* inPane)
{
    Rect frame{};
    inPane->CalcPortFrameRect(frame);
    // Half the width and height, without the frame's origin, because PanePoint adds the origin
    // itself.
    return PanePoint(inPane, static_cast<SInt16>((frame.right - frame.left) / 2),
                     static_cast<SInt16>((frame.bottom - frame.top) / 2));
}

// Appends the steps and returns at once; they are played only while an event loop runs. Steps
// given while the hand is still busy follow the ones already queued.
void PlayHand(const std::vector<HandStep>& inSteps)
{
    HandState& hand = TheHand();
    for (const HandStep& s : inSteps) {
        if (s.kind != HandStep::DoubleClick) {
            hand.steps.push_back(s);
            continue;
        }
        // Two clicks of a person: down, up 70 ms later, down again 90 ms after that.
        hand.steps.push_back({HandStep::Press, s.where, s.afterMs});
        hand.steps.push_back({HandStep::Release, s.where, 70});
        hand.steps.push_back({HandStep::Press, s.where, 90});
        hand.steps.push_back({HandStep::Release, s.where, 70});
    }
    // A running chain picks up the appended steps by itself; a second chain would play two steps
    // in parallel and mix their timing.
    if (!hand.busy) {
        hand.busy = true;
        ScheduleNext();
    }
}

// True as soon as the last step has left the queue, which is just before that step is played. Its
// effects may still be to come, so Hand runs the loop a little longer.
bool HandDone() { return !TheHand().busy && TheHand().steps.empty(); }

// A press, evenly spaced moves, a pause on the target and the release. From (0, 0) to h 30, v 40
// with 10 pixels a step the distance is 50, so there are 5 moves of 6 across and 8 down.
std::vector<HandStep> DragSteps(Point inFrom, Point inTo, int inStepPixels, bool inAlt)
{
    std::vector<HandStep> steps{{HandStep::Press, inFrom, 16}};
    const double dh = inTo.h - inFrom.h, dv = inTo.v - inFrom.v;
    // At least two moves however short the way is, and a step size of zero or less counts as one
    // pixel, which keeps the division valid.
    const int n = std::max(2, static_cast<int>(std::hypot(dh, dv) / std::max(1, inStepPixels)));
    for (int i = 1; i <= n; ++i)
        steps.push_back({HandStep::Move,
                         Point{static_cast<SInt16>(inFrom.v + dv * i / n), static_cast<SInt16>(inFrom.h + dh * i / n)},
                         16});
    // A last move to the exact target with a longer wait before it, so that the drag is seen
    // resting there before the release.
    steps.push_back({HandStep::Move, inTo, 100});
    steps.push_back({HandStep::Release, inTo, 50});
    for (HandStep& s : steps) s.alt = inAlt;
    return steps;
}

std::vector<HandStep> ClickSteps(Point inAt)
{
    return {{HandStep::Press, inAt, 16}, {HandStep::Release, inAt, 80}};
}

namespace {
// Acts still trying: they end with their test.
std::vector<QPointer<QTimer>>& LiveActs()
{
    // QPointers, because an act that finishes deletes its own timer and its entry here turns null;
    // TearDown stops the ones that are left.
    static std::vector<QPointer<QTimer>> acts;
    return acts;
}
}  // namespace

// Tries inAct every 20 ms until it returns true or inMs have passed, and returns to the caller at
// once. Being a timer, it also fires inside a modal dialog's loop, which is how a test answers a
// dialog opened by a call that has not returned yet.
void Whenever(std::function<bool()> inAct, int inMs)
{
    auto timer = new QTimer(qApp);
    LiveActs().push_back(timer);
    // Shared with the handler, which goes on using the clock after this function has returned.
    auto clock = std::make_shared<QElapsedTimer>();
    clock->start();
    timer->setInterval(20);
    QObject::connect(timer, &QTimer::timeout, [timer, clock, inAct, inMs]() {
        // One try at a time: the act may run a loop of its own.
        if (timer->property("inAct").toBool()) return;
        timer->setProperty("inAct", true);
        // The time is looked at only after a try that failed, so an act gets at least one try and
        // a late success still counts.
        const bool done = inAct() || clock->elapsed() > inMs;
        timer->setProperty("inAct", false);
        if (done) {
            timer->stop();
            // Not a plain delete: this runs inside the timer's own signal.
            timer->deleteLater();
        }
    });
    timer->start();
}

QWidget* ActiveModalQtWidget() { return QApplication::activeModalWidget(); }

// The first visible modal program window in the window list, or null. Acts take null as "not yet"
// and try again.
LWindow* FrontModalWindow()
{
    for (LWindow* w : LWindow::WindowList())
        if (w->IsVisible() && w->HasAttribute(windAttr_Modal)) return w;
    return nullptr;
}

// Clicks the first visible, enabled button whose title matches exactly once the mnemonic marks are
// gone, so "&OK" is found as "OK". A hidden or disabled button of the same title is passed over.
// False means nothing was clicked, which lets an act try again.
bool ClickQtButtonTitled(QWidget* inDialog, const std::string& inTitle)
{
    if (inDialog == nullptr) return false;
    for (QAbstractButton* b : inDialog->findChildren<QAbstractButton*>()) {
        QString text = b->text();
        text.remove(QLatin1Char('&'));
        if (text.toStdString() != inTitle || !b->isVisible() || !b->isEnabled()) continue;
        QTest::mouseClick(b, Qt::LeftButton, Qt::NoModifier, QPoint(b->width() / 2, b->height() / 2));
        return true;
    }
    return false;
}

bool ClickButtonTitled(LWindow* inWindow, const std::string& inTitle)
{
    if (inWindow == nullptr || inWindow->GetWidget() == nullptr || !inWindow->GetWidget()->widget) return false;
    return ClickQtButtonTitled(inWindow->GetWidget()->widget->window(), inTitle);
}

void TypeInto(QWidget* inWidget, const std::string& inText)
{
    if (inWidget == nullptr) return;
    QTest::keyClicks(inWidget, QString::fromStdString(inText));
}

// Arms an act that types the name when a modal window first appears and presses OK on a later try.
// The keys are sent once only; the counter is shared because the act outlives this call.
void AnswerNameDialog(const std::string& inName)
{
    auto typed = std::make_shared<int>(0);
    Whenever([inName, typed]() {
        LWindow* dialog = FrontModalWindow();
        if (dialog == nullptr) return false;
        QWidget* top = dialog->GetWidget()->widget->window();
        if (*typed == 0) {
            QTest::keyClick(top, Qt::Key_A, Qt::ControlModifier);
            TypeInto(top, inName);
        }
        // The first try types and counts 1, so OK is pressed at the sixth at the earliest, about
        // 100 ms later, when the program's loop has had time to take in the keys. If the button
        // can't be clicked yet, the next try clicks without typing again.
        return ++*typed > 5 && ClickButtonTitled(dialog, "OK");
    });
}

// Answers the save question, told from other modal windows by its 'DSav' pane. outAsked may be
// null; otherwise it goes up at each try that finds the question, before the click.
void AnswerDontSave(std::shared_ptr<int> outAsked, int inMs)
{
    Whenever([outAsked]() {
        LWindow* question = FrontModalWindow();
        if (question == nullptr || question->FindPaneByID('DSav') == nullptr) return false;
        if (outAsked) ++*outAsked;
        return ClickButtonTitled(question, "Don't Save");
    }, inMs);
}

// Clicks an item of the menu that is open now, and returns false if there is none, so it is meant
// to be polled by Whenever.
bool ChoosePopupItem(const std::string& inTitle)
{
    auto* menu = qobject_cast<QMenu*>(QApplication::activePopupWidget());
    if (menu == nullptr || !menu->isVisible()) return false;
    // text() returns a copy, so stripping the mnemonic marks leaves the menu's own title as it is.
    for (QAction* a : menu->actions())
        if (a->isVisible() && a->isEnabled() && a->text().remove(QLatin1Char('&')).toStdString() == inTitle) {
            QTest::mouseClick(menu, Qt::LeftButton, Qt::NoModifier, menu->actionGeometry(a).center());
            return true;
        }
    return false;
}

// Fills in and accepts Qt's own file dialog. False means the dialog or its name field is not there
// yet and nothing was typed; true means the answer was given. Several files are given as quoted
// paths separated by spaces.
bool AnswerFileDialog(const std::string& inPathOrNames)
{
    auto* dialog = qobject_cast<QFileDialog*>(ActiveModalQtWidget());
    if (dialog == nullptr || !dialog->isVisible()) return false;
    auto* edit = dialog->findChild<QLineEdit*>(QStringLiteral("fileNameEdit"));
    if (edit == nullptr) return false;
    // The dialog's window active and its name field focused, as under the
    // person's hand: the dialog follows the typing only in a focused field.
    dialog->activateWindow();
    QApplication::setActiveWindow(dialog);
    edit->setFocus(Qt::OtherFocusReason);
    // Select what is there, then type over it, as a person does.
    QTest::keyClick(edit, Qt::Key_A, Qt::ControlModifier);
    // Key by key, the dialog answering each as it comes.
    for (QChar c : QString::fromStdString(inPathOrNames)) {
        QTest::keyClicks(edit, QString(c));
        QCoreApplication::processEvents();
    }
    // The completer's list that typing opened goes with Escape.
    QCoreApplication::processEvents();
    if (QWidget* popup = QApplication::activePopupWidget()) QTest::keyClick(popup, Qt::Key_Escape);
    // The dialog's accepting button (Open, Save, Choose): Return would go to
    // the completer's list first.
    if (auto* box = dialog->findChild<QDialogButtonBox*>())
        for (QAbstractButton* b : box->buttons())
            if (box->buttonRole(b) == QDialogButtonBox::AcceptRole && b->isEnabled()) {
                QTest::mouseClick(b, Qt::LeftButton, Qt::NoModifier, QPoint(b->width() / 2, b->height() / 2));
                return true;
            }
    // No enabled accepting button was found, so Return in the name field has to do.
    QTest::keyClick(edit, Qt::Key_Return);
    return true;
}

// Program notices that come up before the file dialog are sent away with OK, one try after
// another, until the dialog itself can be answered. The ten seconds cover notices and dialog
// together.
void AnswerFileDialogAfterNotices(const std::string& inPath)
{
    Whenever([inPath]() {
        if (LWindow* notice = FrontModalWindow()) {
            ClickButtonTitled(notice, "OK");
            return false;
        }
        return AnswerFileDialog(inPath);
    }, 10000);
}

// --- the fixture ---------------------------------------------------------------------

void EndToEndTest::SetUp()
{
    // The output folder is named after suite and test and lies in the run's home, so tests don't
    // write over each other's files.
    const ::testing::TestInfo* info = ::testing::UnitTest::GetInstance()->current_test_info();
    mOut = RunHome() + "/" + info->test_suite_name() + "." + info->name();
    std::filesystem::create_directories(mOut);
    // Taken before the application is made, so that TearDown can tell the windows of this test
    // from those that were there before.
    mWindowsBefore = LWindow::WindowList();
    // Each test is a fresh start of the program, and the gate names typed
    // since start-up live in the process, not in the application object:
    // an earlier test's names would complete this test's typing.
    gNonStdEnteredNames.Clear();
    mApp = std::make_unique<E2EApp>();
    mApp->SetSleepTime(1);
    mApp->Start();
    // Lets the program do the work it queued while starting before the test's first step.
    RunFor(50);
}

// The order matters: first the acts and the hand stop, so that nothing clicks into a program being
// closed, then the tasks go, then the application, then leftover windows, and last the deletions
// Qt has put off.
void EndToEndTest::TearDown()
{
    for (QPointer<QTimer>& act : LiveActs())
        if (act) {
            act->stop();
            act->deleteLater();
        }
    LiveActs().clear();
    // A timer already pending still fires; it finds the queue empty and marks the hand idle, or
    // carries on with steps queued by then.
    TheHand().steps.clear();
    // A button left down would still count as held in the next test, where a drag loop waits for
    // it to go up.
    if (TheHand().pressed) QTest::mouseRelease(TheHand().pressed, Qt::LeftButton);
    TheHand().pressed = nullptr;
    if (gTaskManager != nullptr) gTaskManager->DeleteAllTasks();
    mApp.reset();
    // Closing the program queues work of its own (a table viewer's deferred
    // deletion); it must not run in the next test, after its windows are gone.
    if (gTaskManager != nullptr) gTaskManager->DeleteAllTasks();
    // Windows the test made go; those of the run (the task window) stay.
    for (bool again = true; again;) {
        // The search starts over after each deletion, so no list position from before a deletion
        // is used after it.
        again = false;
        for (LWindow* w : LWindow::WindowList())
            if (std::find(mWindowsBefore.begin(), mWindowsBefore.end(), w) == mWindowsBefore.end()) {
                delete w;
                again = true;
                break;
            }
    }
    QCoreApplication::processEvents();
    // processEvents alone does not carry out deleteLater requests made outside a running loop, so
    // they are sent explicitly.
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
}

// Runs the program's own loop, one event at a time with the menu bar brought up to date, until
// inDone holds. The condition is tested first, so one that already holds costs no pass. The limit
// is checked only between passes, and an event that runs its own loop can outlast it.
bool EndToEndTest::RunUntil(const std::function<bool()>& inDone, int inMs)
{
    QElapsedTimer clock;
    clock.start();
    while (!inDone()) {
        if (clock.elapsed() > inMs) return false;
        LMenuBarWindow::Update();
        mApp->ProcessNextEvent();
    }
    return true;
}

void EndToEndTest::RunFor(int inMs)
{
    QElapsedTimer clock;
    clock.start();
    // The limit lies a second past the wanted time, so that the condition and not the limit ends
    // the wait.
    RunUntil([&clock, inMs]() { return clock.elapsed() >= inMs; }, inMs + 1000);
}

// Plays the steps and waits for them. False means they were not all played within inMs; the rest
// stay queued and go on playing. The extra 30 ms let the last step take effect.
bool EndToEndTest::Hand(const std::vector<HandStep>& inSteps, int inMs)
{
    PlayHand(inSteps);
    const bool done = RunUntil([]() { return HandDone(); }, inMs);
    RunFor(30);
    return done;
}

// Opens the menu with real clicks and chooses an item, or an item of its submenu when inSubItem is
// not empty. Without a usable window the menu bar window's bar is used. What goes wrong is added
// as a test failure and gives false; true says the item was clicked, not that its command
// succeeded. A command that opens a dialog needs its answer armed before this call.
bool EndToEndTest::ChooseMenu(LWindow* inWindow, const std::string& inMenu, const std::string& inItem,
                             const std::string& inSubItem)
{
    const std::string path = inMenu + " > " + inItem + (inSubItem.empty() ? "" : " > " + inSubItem);
    QWidget* top = nullptr;
    if (inWindow != nullptr && inWindow->GetWidget() != nullptr && inWindow->GetWidget()->widget)
        top = inWindow->GetWidget()->widget->window();
    else if (LMenuBarWindow* barWindow = LMenuBarWindow::Get(); barWindow != nullptr && barWindow->GetWidget() != nullptr)
        top = barWindow->GetWidget()->widget->window();
    if (top == nullptr) {
        ADD_FAILURE() << "no window with a menu bar for " << path;
        return false;
    }
    auto* bar = top->findChild<QMenuBar*>();
    if (bar == nullptr) {
        ADD_FAILURE() << "the window has no menu bar for " << path;
        return false;
    }
    auto text = [](QAction* a) { return a->text().remove(QLatin1Char('&')).toStdString(); };
    QAction* title = nullptr;
    for (QAction* a : bar->actions())
        if (text(a) == inMenu) title = a;
    if (title == nullptr || title->menu() == nullptr) {
        ADD_FAILURE() << "no menu titled " << inMenu;
        return false;
    }
    QMenu* menu = title->menu();
    QTest::mouseClick(bar, Qt::LeftButton, Qt::NoModifier, bar->actionGeometry(title).center());
    // The click below needs the item's place in an open menu, so the menu has to be showing first.
    if (!RunUntil([menu]() { return menu->isVisible(); }, 3000)) {
        ADD_FAILURE() << "the menu " << inMenu << " did not open";
        return false;
    }
    // The enabled item titled inTitle of an open menu; the menu bar's menu
    // is closed and the failure told when there is none.
    auto find = [&](QMenu* inOpen, const std::string& inTitle) -> QAction* {
        QAction* item = nullptr;
        for (QAction* a : inOpen->actions())
            if (!a->isSeparator() && a->isVisible() && text(a) == inTitle) item = a;
        if (item != nullptr && item->isEnabled()) return item;
        // Lists what the menu does offer, with disabled items marked, so that the failure explains
        // itself.
        std::string offered;
        for (QAction* a : inOpen->actions())
            if (!a->isSeparator() && a->isVisible())
                offered += " \"" + a->text().toStdString() + (a->isEnabled() ? "\"" : "\" (off)");
        ADD_FAILURE() << path << ": " << inTitle << (item == nullptr ? " is not there" : " is disabled")
                      << "; the menu offers" << offered;
        menu->hide();
        return nullptr;
    };
    QAction* item = find(menu, inItem);
    if (item == nullptr) return false;
    if (!inSubItem.empty()) {
        QMenu* submenu = item->menu();
        if (submenu == nullptr) {
            ADD_FAILURE() << inMenu << " > " << inItem << " has no submenu";
            menu->hide();
            return false;
        }
        QTest::mouseMove(menu, menu->actionGeometry(item).center());
        menu->setActiveAction(item);
        if (!RunUntil([submenu]() { return submenu->isVisible(); }, 3000)) {
            ADD_FAILURE() << "the submenu " << inMenu << " > " << inItem << " did not open";
            menu->hide();
            return false;
        }
        item = find(submenu, inSubItem);
        if (item == nullptr) return false;
        // The item's geometry is in the coordinates of its own menu, so the final click has to go
        // to the submenu.
        menu = submenu;
    }
    QTest::mouseClick(menu, Qt::LeftButton, Qt::NoModifier, menu->actionGeometry(item).center());
    RunFor(30);
    return true;
}

// The workspace whose window is front-most; if another kind of window is in front, the last one in
// the list, and null only when there is none.
FWorkspace* EndToEndTest::FrontWorkspace()
{
    const std::vector<FWorkspace*> list = mApp->GetWorkspaceList();
    for (FWorkspace* ws : list)
        if (ws->GetWindow() != nullptr && ws->GetWindow() == LWindow::FrontWindow()) return ws;
    return list.empty() ? nullptr : list.back();
}

std::vector<std::string> EndToEndTest::SampleRows(FWorkspace* inWorkspace)
{
    return RowsOf(inWorkspace != nullptr ? inWorkspace->GetSampleWidget() : nullptr);
}

std::vector<std::string> EndToEndTest::GroupRows(FWorkspace* inWorkspace)
{
    return RowsOf(inWorkspace != nullptr ? inWorkspace->GetGroupWidget() : nullptr);
}

// Finds a row by its first column, ignoring the spaces that indent it. The heading in row 0 is
// skipped and not counted, so a name in the second string gives row 0, the numbering that RowPoint
// and Cell use. Gives -1 when the name is absent.
SInt32 EndToEndTest::RowNamed(const std::vector<std::string>& inRows, const std::string& inName)
{
    for (size_t i = 1; i < inRows.size(); ++i) {
        const std::string first = inRows[i].substr(0, inRows[i].find('\t'));
        if (first.find_first_not_of(' ') != std::string::npos && first.substr(first.find_first_not_of(' ')) == inName)
            return static_cast<SInt32>(i - 1);
    }
    return -1;
}

// The point lies inH from the pane's left edge and halfway down the row: a row from 40 to 56 gives
// 48.
Point EndToEndTest::RowPoint(TwistWidget* inPane, SInt32 inRow, SInt16 inH)
{
    Rect r{};
    inPane->GetRowRect(inRow, r);
    return PanePoint(inPane, inH, static_cast<SInt16>((r.top + r.bottom) / 2));
}

// Picks the polygon tool, clicks the corners in order and closes the shape with a double click on
// the last. The corners are h and v offsets from the top left of the 'Ctnt' pane. False if a pane
// or the corners are missing, or the clicks don't finish in time.
bool EndToEndTest::DrawPolygon(GGraphWindow* inGraph, const std::vector<std::pair<SInt16, SInt16>>& inCorners)
{
    LPane* tool = inGraph->FindPaneByID('Tpol');
    LPane* pane = inGraph->FindPaneByID('Ctnt');
    if (tool == nullptr || pane == nullptr || inCorners.empty()) return false;
    if (!Click(tool)) return false;
    std::vector<HandStep> steps;
    for (size_t i = 0; i + 1 < inCorners.size(); ++i) {
        const Point p = PanePoint(pane, inCorners[i].first, inCorners[i].second);
        steps.push_back({HandStep::Press, p, 250});
        steps.push_back({HandStep::Release, p, 80});
    }
    steps.push_back({HandStep::DoubleClick, PanePoint(pane, inCorners.back().first, inCorners.back().second), 250});
    return Hand(steps);
}

// Double-clicks the sample's row and waits up to 8 seconds for a graph window to be front-most;
// null if none comes. The further half second lets the graph settle before a test uses it.
GGraphWindow* EndToEndTest::OpenGraphOfRow(FWorkspace* inWorkspace, SInt32 inRow)
{
    Hand({{HandStep::DoubleClick, RowPoint(inWorkspace->GetSampleWidget(), inRow), 30}});
    GGraphWindow* graph = nullptr;
    RunUntil([&graph]() { return (graph = dynamic_cast<GGraphWindow*>(LWindow::FrontWindow())) != nullptr; }, 8000);
    if (graph != nullptr) RunFor(500);
    return graph;
}

bool EndToEndTest::ChooseWithFile(LWindow* inWindow, const std::string& inMenu, const std::string& inItem,
                                  const std::string& inPath)
{
    // Armed first, because the menu command may not return until its file dialog has been
    // answered. The result tells only that the item was chosen; the caller waits for the file's
    // effect.
    AnswerFileDialogAfterNotices(inPath);
    return ChooseMenu(inWindow, inMenu, inItem);
}

// Knows the new workspace by the list growing and takes the last entry. Null if the menu or the
// workspace fails to come; if only the samples are slow, the workspace is returned all the same.
FWorkspace* EndToEndTest::OpenWorkspaceFile(const std::string& inPath, size_t inSamples)
{
    const size_t before = mApp->GetWorkspaceList().size();
    if (!ChooseWithFile(nullptr, "File", "Open…", inPath)) return nullptr;
    if (!RunUntil([this, before]() { return mApp->GetWorkspaceList().size() > before; }, 10000)) return nullptr;
    FWorkspace* ws = mApp->GetWorkspaceList().back();
    // The rows include the heading, so 3 samples need 4 rows, hence more than inSamples.
    RunUntil([ws, inSamples]() { return SampleRows(ws).size() > inSamples; }, 10000);
    RunFor(500);
    return ws;
}

// Makes up to four attempts, each waiting 1.5 seconds, and gives true once the list is shorter.
// Success is read from the list's length, so the workspace is not touched after it has gone.
bool EndToEndTest::CloseWorkspace(FWorkspace* inWorkspace)
{
    const size_t before = mApp->GetWorkspaceList().size();
    // The workspace's window in front with a click on its outline's empty
    // part, then File > Close, again while a window of its own (a table) is
    // what closes. Changes since the save are not kept: the files are what
    // the tests compare.
    AnswerDontSave(nullptr, 8000);
    for (int attempt = 0; attempt < 4; ++attempt) {
        Hand(ClickSteps(PanePoint(inWorkspace->GetWindow(), 40, 400)));
        if (!ChooseMenu(inWorkspace->GetWindow(), "File", "Close")) return false;
        if (RunUntil([this, before]() { return mApp->GetWorkspaceList().size() < before; }, 1500)) return true;
    }
    return false;
}

// Clicks the middle of the row's button, whose rectangle is measured from the pane's top left
// corner.
bool EndToEndTest::ClickTriangle(TwistWidget* inPane, SInt32 inRow)
{
    Rect r{};
    inPane->GetButtonRect(inRow, r);
    return Hand(ClickSteps(PanePoint(inPane, static_cast<SInt16>((r.left + r.right) / 2),
                                     static_cast<SInt16>((r.top + r.bottom) / 2))));
}

LWindow* EndToEndTest::WindowTitled(const std::string& inTitle)
{
    for (LWindow* w : LWindow::WindowList()) {
        Str255 text;
        w->GetDescriptor(text);
        // A Str255 holds its length in the first byte and the characters after it, with no
        // terminator, so the string is built from both.
        if (w->IsVisible() && std::string(reinterpret_cast<const char*>(text + 1), text[0]) == inTitle) return w;
    }
    return nullptr;
}

// Looks a cell up by its column heading. inRow does not count the heading row: with rows "Name,
// Count" and "A, 5", row 0 and "Count" give "5". A row or column that isn't there gives "?", which
// an empty cell does not.
std::string EndToEndTest::Cell(const std::vector<std::string>& inRows, SInt32 inRow, const std::string& inColumn)
{
    auto split = [](const std::string& line) {
        std::vector<std::string> cells;
        size_t from = 0;
        // Empty cells are kept, so that cells stay in line with their headings.
        for (size_t tab; (tab = line.find('\t', from)) != std::string::npos; from = tab + 1)
            cells.push_back(line.substr(from, tab - from));
        cells.push_back(line.substr(from));
        return cells;
    };
    // The negative test comes before the cast, which would turn -1 from RowNamed into a huge
    // index.
    if (inRows.empty() || inRow < 0 || static_cast<size_t>(inRow) + 1 >= inRows.size()) return "?";
    const std::vector<std::string> heads = split(inRows[0]), cells = split(inRows[static_cast<size_t>(inRow) + 1]);
    for (size_t i = 0; i < heads.size() && i < cells.size(); ++i)
        if (heads[i] == inColumn) return cells[i];
    return "?";
}

// Makes a workspace and adds the files through the file dialog. A missing file gives null before
// anything is opened. If the rows don't all appear in time, the workspace is returned anyway.
FWorkspace* EndToEndTest::NewWorkspaceWithSamples(const std::vector<std::string>& inFiles)
{
    for (const std::string& name : inFiles)
        if (!std::filesystem::exists(FCSPath(name.c_str()))) return nullptr;
    if (!ChooseMenu(nullptr, "File", "New")) return nullptr;
    if (!RunUntil([this]() { return FrontWorkspace() != nullptr; }, 5000)) return nullptr;
    FWorkspace* ws = FrontWorkspace();
    std::string names;
    // The file dialog reads several names from one field when each is in quotes.
    for (const std::string& name : inFiles) names += "\"" + FCSPath(name.c_str()) + "\" ";
    Whenever([names]() { return AnswerFileDialog(names); });
    if (!ChooseMenu(ws->GetWindow(), "File", "Add Samples…")) return nullptr;
    // A heading line and a line per sample.
    RunUntil([ws, count = inFiles.size()]() { return SampleRows(ws).size() > count; }, 10000);
    return ws;
}

std::string EndToEndTest::Shot(LWindow* inWindow, const std::string& inName)
{
    // Beside the test executable and not in the run's home, which main removes at the end.
    const std::string path = (std::filesystem::read_symlink("/proc/self/exe").parent_path() / "screenshots").string();
    std::filesystem::create_directories(path);
    const std::string file = path + "/e2e-" + inName + ".png";
    if (inWindow != nullptr) {
        // Redrawn first, so that the picture shows the present state and not the last one painted.
        // With a null window nothing is written, though the path is still returned.
        inWindow->Refresh();
        inWindow->UpdatePort();
        inWindow->WriteImagePNG(file.c_str());
    }
    return file;
}

// Selects the sample's row, opens the statistics window, takes the first entry of its list as the
// median and picks the parameter from the popup. An empty inShot takes no picture. True says that
// the steps were played, not that the result was computed.
bool EndToEndTest::AddMedianOf(FWorkspace* inWorkspace, SInt32 inRow, const std::string& inParameter,
                               const std::string& inShot)
{
    Hand(ClickSteps(RowPoint(inWorkspace->GetSampleWidget(), inRow, 130)));
    Click(inWorkspace->GetWindow()->FindPaneByID('STAT'));
    LWindow* stats = nullptr;
    if (!RunUntil([&stats]() { return (stats = WindowTitled("Add Statistics")) != nullptr; }, 3000)) return false;
    auto* kinds = dynamic_cast<SListBox*>(stats->FindPaneByID('Stat'));
    if (kinds == nullptr) return false;
    Rect first{};
    kinds->GetRowRect(0, first);
    Hand(ClickSteps(PanePoint(kinds, 40, static_cast<SInt16>((first.top + first.bottom) / 2))));
    // Armed before the click that opens the popup, because the popup may hold the loop while it is
    // open.
    Whenever([inParameter]() { return ChoosePopupItem(inParameter); }, 5000);
    Click(stats->FindPaneByID('PopM'));
    RunFor(200);
    if (!inShot.empty()) Shot(stats, inShot);
    // The window is closed only if the Add click was played.
    if (!Click(stats->FindPaneByID('Add!')) || !Click(stats->FindPaneByID('Clos'))) return false;
    RunFor(300);
    return true;
}

// Arms an act that fills in the coordinates dialog and then the name dialog after it, and chooses
// the menu item that opens the first. The result is that of the menu choice alone, so the caller
// still has to wait for the gate.
bool EndToEndTest::TypeGateLimits(GGraphWindow* inGraph, const std::string& inXLow, const std::string& inXUp,
                                  const std::string& inYLow, const std::string& inYUp, const std::string& inName)
{
    // One field a few passes of the loop: the keys arrive through the
    // program's own loop, after the click has made the field the target.
    auto step = std::make_shared<int>(0);
    auto nameKeys = std::make_shared<int>(0);
    const std::vector<std::pair<PaneIDT, std::string>> fields = {
        {'XLow', inXLow}, {'Xupr', inXUp}, {'YLow', inYLow}, {'Yupr', inYUp}};
    // Everything is captured by value, since the act goes on after this function has returned; the
    // two counters are shared so that they carry over from try to try.
    Whenever([=]() {
        LWindow* dialog = FrontModalWindow();
        if (dialog == nullptr) return false;
        const int s = (*step)++;
        QWidget* top = dialog->GetWidget()->widget->window();
        if (dialog->FindPaneByID('XLow') != nullptr) {
            // Only every fourth try acts: tries 0, 4, 8 and 12 fill the four fields, and from 16
            // on each fourth one presses OK until the dialog is gone.
            if (s % 4 != 0) return false;
            const size_t f = static_cast<size_t>(s / 4);
            if (f < fields.size()) {
                QWidget* pane = dialog->FindPaneByID(fields[f].first)->GetWidget()->widget;
                // The pane's widget may be the line edit itself or hold one inside it.
                QWidget* field = qobject_cast<QLineEdit*>(pane);
                if (field == nullptr) field = pane->findChild<QLineEdit*>();
                if (field == nullptr) return false;
                QTest::mouseClick(field, Qt::LeftButton);
                QTest::keyClick(top, Qt::Key_A, Qt::ControlModifier);
                TypeInto(top, fields[f].second);
            } else {
                ClickButtonTitled(dialog, "OK");
            }
            return false;
        }
        // Another modal window without the 'XLow' pane is taken as the name dialog. The name is
        // typed once, and OK waits until the sixth try.
        if (*nameKeys == 0) {
            QTest::keyClick(top, Qt::Key_A, Qt::ControlModifier);
            TypeInto(top, inName);
        }
        if (++*nameKeys <= 5) return false;
        // The field completes a typed name from names given before; a test
        // that meets one would go on under a name it never looks for.
        if (auto* field = dynamic_cast<LEditField*>(dialog->FindPaneByID('EBox')); field != nullptr && field->GetText() != inName)
            ADD_FAILURE() << "the gate's name field holds \"" << field->GetText() << "\" where \"" << inName
                          << "\" was typed";
        return ClickButtonTitled(dialog, "OK");
    });
    return ChooseMenu(inGraph, "Graph", "Enter Gate Coordinates…");
}

// "?" stands for a missing window or pane, so that it can be told from a pane with empty text.
std::string PaneText(LWindow* inWindow, PaneIDT inID)
{
    LPane* pane = inWindow != nullptr ? inWindow->FindPaneByID(inID) : nullptr;
    if (pane == nullptr) return "?";
    Str255 text;
    pane->GetDescriptor(text);
    return std::string(reinterpret_cast<const char*>(text + 1), text[0]);
}

// The zero-based column of a parameter, the first if a name occurs twice, or -1.
int IntegerFCS::Column(const std::string& inName) const
{
    const auto it = std::find(names.begin(), names.end(), inName);
    return it == names.end() ? -1 : static_cast<int>(it - names.begin());
}

// 0 means that the parameter is absent or its range could not be read.
uint32_t IntegerFCS::Range(const std::string& inName) const
{
    const int at = Column(inName);
    return at < 0 ? 0 : ranges[static_cast<size_t>(at)];
}

// One value per event, in file order; empty when there is no such parameter.
std::vector<uint32_t> IntegerFCS::Values(const std::string& inName) const
{
    std::vector<uint32_t> out;
    const int at = Column(inName);
    if (at < 0) return out;
    out.reserve(rows.size());
    for (const auto& row : rows) out.push_back(row[static_cast<size_t>(at)]);
    return out;
}

namespace {

// A whole number of the header or TEXT; 0 when there is none.
size_t FCSNumber(const std::string& inText)
{
    // Leading spaces are skipped and reading stops at the first character that is no digit, so "
    // 1024" gives 1024.
    size_t at = inText.find_first_not_of(' ');
    size_t value = 0;
    for (; at < inText.size() && std::isdigit(static_cast<unsigned char>(inText[at])); ++at)
        value = value * 10 + static_cast<size_t>(inText[at] - '0');
    return value;
}

}  // namespace

// Reads the header's offsets, then the keywords of the TEXT segment, then the events. It takes
// only list-mode files of 16-bit integers; for others, or when the sizes don't fit, the result is
// empty, including whatever had been read by then.
IntegerFCS ReadIntegerFCS(const std::string& inPath)
{
    IntegerFCS file;
    std::ifstream in(inPath, std::ios::binary);
    const std::string bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    // The header holds six offsets of 8 characters from byte 10 on, which end at byte 58; the
    // first three are used.
    if (bytes.size() < 58) return file;
    const auto offset = [&bytes](size_t at) { return FCSNumber(bytes.substr(at, 8)); };
    const size_t textStart = offset(10), textEnd = offset(18);
    size_t dataStart = offset(26);
    // The end offset names the last byte of the segment and not the one after it, hence the test
    // against the size and the + 1 below. At least two bytes are then sure to be there.
    if (textEnd <= textStart || textEnd >= bytes.size()) return file;
    const std::string text = bytes.substr(textStart, textEnd - textStart + 1);
    // The segment's first byte says which character separates its words.
    const char delimiter = text[0];
    // Keys and values alternate between delimiters; a doubled delimiter is one in the text.
    std::vector<std::string> words;
    std::string word;
    for (size_t i = 1; i < text.size(); ++i) {
        // With a slash as delimiter, /A/x//y/ gives the words A and x/y: the pair adds one slash
        // to the word, and the second is skipped.
        if (text[i] == delimiter && i + 1 < text.size() && text[i + 1] == delimiter) {
            word += delimiter;
            ++i;
        } else if (text[i] == delimiter) {
            words.push_back(word);
            word.clear();
        } else {
            word += text[i];
        }
    }
    // Keeps a last value that has no closing delimiter.
    if (!word.empty()) words.push_back(word);
    // A key left over without a value is dropped, and a repeated key keeps its last value. Keys
    // are stored in capitals, because FCS keywords don't depend on case.
    for (size_t i = 0; i + 1 < words.size(); i += 2) {
        std::string key = words[i];
        std::transform(key.begin(), key.end(), key.begin(), [](unsigned char c) { return std::toupper(c); });
        file.keywords[key] = words[i + 1];
    }
    auto keyword = [&file](const std::string& key) {
        const auto it = file.keywords.find(key);
        return it == file.keywords.end() ? std::string() : it->second;
    };
    if (keyword("$DATATYPE") != "I") return IntegerFCS{};
    // A file that doesn't name its mode is taken as list mode.
    if (const std::string mode = keyword("$MODE"); !mode.empty() && mode != "L") return IntegerFCS{};
    // The header holds 0 when the offset doesn't fit in its 8 characters; the keyword then has it.
    if (dataStart == 0) dataStart = FCSNumber(keyword("$BEGINDATA"));
    const size_t parameters = FCSNumber(keyword("$PAR")), events = FCSNumber(keyword("$TOT"));
    // "1,2,3,4" puts the low byte first and "4,3,2,1" the high byte; a missing keyword is read as
    // high byte first.
    const bool little = keyword("$BYTEORD").rfind("1", 0) == 0;
    // Two bytes a value: 3 parameters and 1000 events need 6000 bytes after dataStart. No events
    // at all is allowed and gives names and ranges without rows.
    if (parameters == 0 || dataStart == 0 || dataStart + 2 * parameters * events > bytes.size()) return IntegerFCS{};
    for (size_t p = 1; p <= parameters; ++p) {
        const std::string key = "$P" + std::to_string(p);
        // The offsets below count two bytes for every value, so a single parameter of another
        // width would shift all that follow.
        if (keyword(key + "B") != "16") return IntegerFCS{};
        file.names.push_back(keyword(key + "N"));
        file.ranges.push_back(static_cast<uint32_t>(FCSNumber(keyword(key + "R"))));
    }
    file.rows.assign(events, std::vector<uint32_t>(parameters));
    for (size_t e = 0; e < events; ++e)
        for (size_t p = 0; p < parameters; ++p) {
            // Values are stored event by event: with 3 parameters, event 2 and parameter 1 lie 2 *
            // (2 * 3 + 1) = 14 bytes past dataStart.
            const size_t at = dataStart + 2 * (e * parameters + p);
            // Read as unsigned, since a plain char above 127 could turn negative and spoil the
            // value.
            const auto lo = static_cast<unsigned char>(bytes[little ? at : at + 1]);
            const auto hi = static_cast<unsigned char>(bytes[little ? at + 1 : at]);
            const uint32_t value = static_cast<uint32_t>(hi) << 8 | lo;
            // Bits above the range are not part of the value.
            const uint32_t range = file.ranges[p];
            // With a range of 1024 a stored 5121 gives 1. A range of 0 leaves the value as it is
            // and avoids a division by zero.
            file.rows[e][p] = range > 0 ? value % range : value;
        }
    return file;
}

std::string NoticeText(LWindow* inNotice)
{
    if (inNotice == nullptr) return std::string();
    // The long dialog's text view is asked directly, because a descriptor read through PaneText
    // holds at most 255 bytes.
    if (auto* view = dynamic_cast<LTextEditView*>(inNotice->FindPaneByID('TMsg'))) return view->GetText();
    if (inNotice->FindPaneByID('Mesg') != nullptr) return PaneText(inNotice, 'Mesg');
    return std::string();
}

// Records and dismisses notices for the whole of inMs, or until the test ends. outTold and outLast
// must not be null. inOtherButton may be, but is kept as a bare pointer, so its text has to
// outlive the act.
void KeepNotices(std::shared_ptr<std::vector<std::string>> outTold, std::shared_ptr<LWindow*> outLast,
                 const char* inOtherButton, int inMs)
{
    Whenever([told = std::move(outTold), last = std::move(outLast), inOtherButton]() {
        LWindow* notice = FrontModalWindow();
        // A notice longer than its message field comes in the long dialog.
        if (notice == nullptr || (notice->FindPaneByID('Mesg') == nullptr && notice->FindPaneByID('TMsg') == nullptr))
            return false;
        const std::string text = NoticeText(notice);
        // One notice may be met by several tries; it is recorded again only if the window or its
        // text has changed. The window remembered from before is only compared, never used, as it
        // may be gone.
        if (notice != *last || told->empty() || told->back() != text) told->push_back(text);
        *last = notice;
        // The other button is tried only when there is no OK to click.
        if (!ClickButtonTitled(notice, "OK") && inOtherButton != nullptr) ClickButtonTitled(notice, inOtherButton);
        // Never done, so that later notices are caught as well.
        return false;
    }, inMs);
}

}  // namespace e2e
