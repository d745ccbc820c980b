/*
 * Ties a tree of panes to a Qt top-level widget and keeps the program's front-to-back list of
 * windows. An outer widget carries the menu bar, and an inner one is the port the panes lie in;
 * mGlobalBounds describes the inner one on screen. Bounds travel both ways: DoSetBounds pushes
 * them out through PlaceTopWidget, and the outer widget reports moves and resizes back through
 * WidgetGeometryChanged. Construction and Select put a window at the head of the list and the
 * destructor takes it out, so searches for the front window rest on that order. Dialogs add keys
 * that press their default and cancel buttons.
 */
#include "Platform/PowerPlant/LWindow.h"
#include "Platform/PowerPlant/UWindowsUsher.h"

#include "Platform/Framework/LException.h"
#include "Platform/Geometry/QDGeometry.h"
#include "Platform/PowerPlant/LEventDispatcher.h"
#include "Platform/PowerPlant/LLayout.h"
#include "Platform/PowerPlant/LMenuBar.h"
#include "Platform/PowerPlant/LStdControl.h"
#include "Platform/PowerPlant/PPQt.h"
#include "Platform/PowerPlant/UCursor.h"
#include "Platform/PowerPlant/UReanimator.h"
#include "Platform/PowerPlant/UScreens.h"
#include "Platform/Toolbox/MacErrors.h"
#include "Platform/Toolbox/TextUtils.h"

#include <QCloseEvent>
#include <QMenuBar>
#include <QMouseEvent>
#include <QElapsedTimer>
#include <QTimer>
#include <QWheelEvent>
#include <QWindowStateChangeEvent>
#include <QImage>
#include <QPixmap>

#include <algorithm>
#include <cstdlib>
#include <cstring>

namespace {
// Never destroyed: a window deleted during the program's static teardown
// (by an object that outlives main) still finds its list.
std::vector<LWindow*>& Windows()
{
    static auto* list = new std::vector<LWindow*>;
    return *list;
}
}  // namespace

// The top-level widget: closing asks the window, moves and resizes by the
// window manager update the bounds. It holds the window's menu bar (when it
// has one) across the top and the content widget below it: the panes live in
// the content, so the bar covers none of them.
class PPWindowWidget : public QWidget {
public:
    PPWindowWidget(LWindow* inWindow, Qt::WindowFlags inFlags) : QWidget(nullptr, inFlags), mWindow(inWindow) {}
    // Called from the window's destructor. The widget lives on until its deferred deletion, so the
    // handlers test mWindow before using it.
    void Detach() { mWindow = nullptr; }
    void SetContent(QWidget* inContent) { mContent = inContent; }

    QMenuBar* Bar() const
    {
        // A hidden bar counts as none. The test is isHidden() and not isVisible(), because a bar
        // in a top-level widget not yet shown is not visible either, and its height must already
        // count then.
        auto* bar = findChild<QMenuBar*>(QString(), Qt::FindDirectChildrenOnly);
        return bar != nullptr && !bar->isHidden() ? bar : nullptr;
    }
    int BarHeight() const
    {
        QMenuBar* bar = Bar();
        // The size hint, not the current height: the bar may not have been laid out yet.
        return bar != nullptr ? bar->sizeHint().height() : 0;
    }
    void LayOut()
    {
        int barHeight = BarHeight();
        if (QMenuBar* bar = Bar()) bar->setGeometry(0, 0, width(), barHeight);
        // With a widget of 300 by 222 and a bar 22 high, the content gets 300 by 200 at (0, 22). A
        // widget lower than its bar gives a content height of 0, not a negative one.
        if (mContent) mContent->setGeometry(0, barHeight, width(), std::max(0, height() - barHeight));
    }

protected:
    void closeEvent(QCloseEvent* event) override
    {
        // Ignoring the event first keeps Qt from closing the widget by itself. AttemptClose may
        // delete the window, which detaches this widget and leaves it to deleteLater, so it
        // outlives this handler.
        event->ignore();  // the window decides, and deletes itself if it closes
        if (mWindow != nullptr) mWindow->AttemptClose();
    }
    void moveEvent(QMoveEvent*) override { Report(); }
    // The maximize button of a zoomable window is its zoom box: the window
    // decides what zooming means, after this state change is undone.
    void changeEvent(QEvent* event) override
    {
        QWidget::changeEvent(event);
        // mZooming marks state changes made through SetStateQuietly, which are not presses of the
        // zoom box.
        if (event->type() != QEvent::WindowStateChange || mZooming || mWindow == nullptr) return;
        if (!mWindow->HasAttribute(windAttr_Zoomable) || !mWindow->ZoomsItself()) return;
        const Qt::WindowStates old = static_cast<QWindowStateChangeEvent*>(event)->oldState();
        // Only the step from not maximized to maximized counts as a press; restoring or minimizing
        // passes through.
        if ((windowState() & Qt::WindowMaximized) == 0 || (old & Qt::WindowMaximized) != 0) return;
        // Undoing the maximize can be answered by a late report of it from
        // the window system: one press, one zoom.
        if (mLastZoom.isValid() && mLastZoom.elapsed() < 400) {
            // A maximize reported within 400 ms of the last press is undone again, but does not
            // reach DoSetZoom a second time.
            SetStateQuietly(old);
            return;
        }
        mLastZoom.start();
        QPointer<PPWindowWidget> self(this);
        // Undoing the state waits until this event has been handled. The window may be destroyed
        // before the timer fires, hence the second test of mWindow inside.
        QTimer::singleShot(0, this, [self, old]() {
            if (!self || self->mWindow == nullptr) return;
            self->SetStateQuietly(old);
            self->mWindow->DoSetZoom(false);
        });
    }

public:
    // A state change the window asked for itself, not the zoom box.
    void SetStateQuietly(Qt::WindowStates inState)
    {
        // Qt delivers the state change event from within setWindowState, so the flag covers it. A
        // report that comes later from the window system finds the flag cleared and meets the 400
        // ms test in changeEvent instead.
        mZooming = true;
        setWindowState(inState);
        mZooming = false;
    }

protected:
    void wheelEvent(QWheelEvent* event) override
    {
        // Notches of 120 eighths of a degree; a smaller turn counts as one.
        auto notches = [](int eighths) { return eighths / 120 != 0 ? eighths / 120 : (eighths > 0 ? 1 : -1); };
        const QPoint turned = event->angleDelta();
        bool handled = false;
        // WheelMoved stands before the ||, so a handled horizontal turn does not keep the vertical
        // one from being delivered. mWindow is tested again for the second axis, as the first call
        // could have closed the window.
        if (mWindow != nullptr && turned.x() != 0) handled = mWindow->WheelMoved(0, notches(turned.x())) || handled;
        if (mWindow != nullptr && turned.y() != 0) handled = mWindow->WheelMoved(1, notches(turned.y())) || handled;
        if (!handled) event->ignore();
    }
    void resizeEvent(QResizeEvent*) override
    {
        // The content widget takes its new size before the window hears of it and resizes its
        // panes.
        LayOut();
        Report();
    }

private:
    void Report()
    {
        // A hidden widget reports nothing, so bounds set before the window is shown must be
        // applied to the panes by the caller, as DoSetBounds does.
        if (mWindow != nullptr && isVisible()) {
            QRect g = geometry();
            int barHeight = BarHeight();
            // Turns the widget's geometry into content bounds, the reverse of PlaceTopWidget: a
            // widget at top 18 and 222 high, with a bar of 22, reports top 40 and height 200.
            mWindow->WidgetGeometryChanged(g.left(), g.top() + barHeight, g.width(),
                                           std::max(0, g.height() - barHeight));
        }
    }
    LWindow* mWindow;
    QPointer<QWidget> mContent;
    bool mZooming = false;
    QElapsedTimer mLastZoom;
};

// The content: the window's port. Clicks on its background become mouse-down
// events.
class PPWindowContent : public QWidget {
public:
    PPWindowContent(LWindow* inWindow, QWidget* inParent) : QWidget(inParent), mWindow(inWindow) {}
    void Detach() { mWindow = nullptr; }

protected:
    void mousePressEvent(QMouseEvent* event) override
    {
        // This widget is the port, so the event's own position is already in port coordinates. A
        // right click travels as an ordinary mouse-down with its own message value.
        if (mWindow != nullptr)
            PPPostMouseEvent(mWindow, this, mouseDown, event->position().toPoint(), event->modifiers(),
                             event->button() == Qt::RightButton ? kSecondaryClickMessage : 0);
    }
    void mouseReleaseEvent(QMouseEvent* event) override
    {
        if (mWindow != nullptr)
            PPPostMouseEvent(mWindow, this, mouseUp, event->position().toPoint(), event->modifiers());
    }

private:
    LWindow* mWindow;
};

namespace {
// The top-level widget of a window whose widget is its content.
PPWindowWidget* TopOf(const PPWidget* inWidget)
{
    // Goes from the content up to its top-level widget. The result is null without a widget or
    // when the content sits in some other kind of top-level widget, so callers test it.
    if (inWidget == nullptr || !inWidget->widget) return nullptr;
    return dynamic_cast<PPWindowWidget*>(inWidget->widget->window());
}
}  // namespace

LWindow::LWindow()
{
    mClassID = class_ID;
    mEnabled = triState_On;
    mVisible = triState_Off;
    // A new window enters at the front although it is still hidden; FrontWindow passes over it
    // until it is shown.
    Windows().insert(Windows().begin(), this);
    CreateWidgetSelf();
}

LWindow::LWindow(LStream* inStream) : LView(inStream)
{
    const LLayoutObject& obj = LayoutOf(inStream);
    if (mSuperView != nullptr) Throw_(paramErr);  // a window is always a top object
    std::vector<SInt32> bounds = obj.GetNumbers("bounds");
    if (!bounds.empty()) {
        // The layout gives left, top, width, height, while a Rect holds top, left, bottom, right:
        // 40, 60, 300, 200 becomes {60, 40, 260, 340}. Without bounds the default from the class
        // stays; any other count or an empty size is an error.
        if (bounds.size() != 4 || bounds[2] <= 0 || bounds[3] <= 0) Throw_(paramErr);
        mGlobalBounds = {static_cast<SInt16>(bounds[1]), static_cast<SInt16>(bounds[0]),
                         static_cast<SInt16>(bounds[1] + bounds[3]), static_cast<SInt16>(bounds[0] + bounds[2])};
    }
    // The window is the root of its pane tree, so its frame starts at the port's origin and its
    // place on screen is kept in mGlobalBounds alone.
    mFrameLocation = {0, 0};
    mFrameSize = {RectWidth(mGlobalBounds), RectHeight(mGlobalBounds)};
    if (!obj.Has("image")) mImageSize = {mFrameSize.width, mFrameSize.height};

    std::string kind = obj.GetWord("kind", obj.classID == static_cast<ClassIDT>('dlog') ? "dialog" : "document");
    if (kind == "document") mKind = windowKind_Document;
    else if (kind == "dialog") mKind = windowKind_Dialog;
    else if (kind == "modal") mKind = windowKind_Modal;
    else if (kind == "floating") mKind = windowKind_Floating;
    else if (kind == "plain") mKind = windowKind_Plain;
    else Throw_(paramErr);
    // Drops the class defaults, so that the attributes come from the layout and the kind alone.
    mAttributes = 0;
    // The kind supplies the default and the layout may overrule it either way: a document with
    // closebox 0 has none, a dialog with closebox 1 gets one.
    if (obj.GetNumber("closebox", mKind == windowKind_Document || mKind == windowKind_Floating) != 0)
        mAttributes |= windAttr_CloseBox;
    if (obj.GetNumber("resizable", 0) != 0) mAttributes |= windAttr_Resizable;
    if (obj.GetNumber("zoomable", 0) != 0) mAttributes |= windAttr_Zoomable;
    // Modal and floating follow from the kind and have no layout entry of their own.
    if (mKind == windowKind_Dialog || mKind == windowKind_Modal) mAttributes |= windAttr_Modal;
    if (mKind == windowKind_Floating) mAttributes |= windAttr_Floating;
    if (obj.GetNumber("targetable", mKind != windowKind_Floating) != 0) mAttributes |= windAttr_Targetable;
    std::vector<SInt32> minmax = obj.GetNumbers("minmax");
    // The layout gives smallest width and height, then largest width and height. In the Rect, left
    // and top hold the minimum, right and bottom the maximum. Any other count of numbers keeps the
    // default limits.
    if (minmax.size() == 4)
        mMinMaxSize = {static_cast<SInt16>(minmax[1]), static_cast<SInt16>(minmax[0]),
                       static_cast<SInt16>(minmax[3]), static_cast<SInt16>(minmax[2])};
    std::string title = obj.GetText("title");
    // A Pascal string has one length byte, so 255 characters are the most that mTitle can hold
    // after it.
    if (title.size() > 255) title.resize(255);
    mTitle[0] = static_cast<unsigned char>(title.size());
    std::memcpy(mTitle + 1, title.data(), title.size());
    mInitialTarget = obj.GetNumber("target", 0);
    mUserCon = obj.GetNumber("usercon", 0);

    mEnabled = triState_On;
    mVisible = triState_Off;
    // Entered in the list after the layout checks above: when a constructor throws, the destructor
    // does not run, and an earlier entry would be left pointing at a window that does not exist.
    Windows().insert(Windows().begin(), this);
    // Needs kind, attributes, title and bounds in place, since the widget is built from them.
    CreateWidgetSelf();
    // The bar from the start: bounds set before the first pass then mean
    // what the bounds of a shown window mean, and a window put where another
    // one stood does not drop by the bar's height when the bar comes.
    if (mKind == windowKind_Document)
        if (LMenuBar* bar = LMenuBar::GetCurrentMenuBar()) bar->AttachToWindow(this);
}

LWindow::~LWindow()
{
    auto& list = Windows();
    // Out of the list first, so that nothing called during the teardown below can find this window
    // there.
    list.erase(std::remove(list.begin(), list.end(), this), list.end());
    UWindowsUsher::RemoveWindow(this);
    // The panes go while the window's widget still exists.
    DeleteAllSubPanes();
    if (PPWindowWidget* top = TopOf(mWidget)) {
        // Both widgets forget the window before the hide, so events caused by it or arriving later
        // do not reach a half-destroyed object. deleteLater is needed because the destructor may
        // be running inside the widget's own closeEvent.
        top->Detach();
        static_cast<PPWindowContent*>(mWidget->widget.data())->Detach();
        top->hide();
        top->deleteLater();
    }
    delete mWidget;
    mWidget = nullptr;
}

LWindow* LWindow::CreateWindow(ResIDT inWindowID, LCommander* inSuper)
{
    // The default view and commander are shared state that new panes and commanders pick up. They
    // are put back on both ways out, so a layout that fails to load does not disturb whatever is
    // being built around this call.
    LView* savedView = LPane::GetDefaultView();
    LCommander* savedCommander = LCommander::GetDefaultCommander();
    // No default view: the window must be a top object, or its constructor throws.
    LPane::SetDefaultView(nullptr);
    LCommander::SetDefaultCommander(inSuper);
    LPane* top = nullptr;
    try {
        top = UReanimator::ReadObjects('PPob', inWindowID);
    } catch (...) {
        LPane::SetDefaultView(savedView);
        LCommander::SetDefaultCommander(savedCommander);
        throw;
    }
    LPane::SetDefaultView(savedView);
    LCommander::SetDefaultCommander(savedCommander);
    auto* window = dynamic_cast<LWindow*>(top);
    // A layout whose top object is not a window is thrown away whole and reported as paramErr.
    if (window == nullptr) {
        delete top;
        Throw_(paramErr);
    }
    return window;
}

void LWindow::FinishCreateSelf()
{
    // The layout's first target takes the keys once the window is selected.
    // It may lie inside other commanders (a tab group): each one remembers
    // the way down.
    auto* target = mInitialTarget != 0 ? dynamic_cast<LCommander*>(FindPaneByID(mInitialTarget)) : nullptr;
    // For a target T in a group G in this window, G remembers T and then the window remembers G.
    // With no target ID, or a pane that is no commander, the loop does not run.
    for (LCommander* c = target; c != nullptr && c != this; c = c->GetSuperCommander())
        if (c->GetSuperCommander() != nullptr) c->GetSuperCommander()->SetLatentSub(c);
}

void LWindow::CreateWidgetSelf()
{
    // Qt needs its application object before the first widget is made.
    EnsureQtApplication();
    Qt::WindowFlags flags = Qt::Window;
    if (mKind == windowKind_Dialog || mKind == windowKind_Modal) flags = Qt::Dialog;
    else if (mKind == windowKind_Floating) flags = Qt::Tool;
    else if (mKind == windowKind_Plain) flags = Qt::Window | Qt::FramelessWindowHint;
    // The top-level widget has no Qt parent, so the destructor has to dispose of it; the content
    // is its child and goes with it.
    auto* w = new PPWindowWidget(this, flags);
    w->setAttribute(Qt::WA_DontShowOnScreen, false);
    if (HasAttribute(windAttr_Modal)) w->setWindowModality(Qt::ApplicationModal);
    if (mKind == windowKind_Floating) w->setAttribute(Qt::WA_ShowWithoutActivating);
    w->setWindowTitle(QString::fromStdString(GetTitleUTF8()));
    w->setAutoFillBackground(true);
    auto* content = new PPWindowContent(this, w);
    content->setAutoFillBackground(true);
    w->SetContent(content);
    mWidget = new PPWidget;
    // mWidget refers to the content, not the top-level widget. TopOf finds the outer one from
    // here, which is why PlaceTopWidget comes last.
    mWidget->widget = content;
    PlaceTopWidget();
}

void LWindow::SetContentColor(const RGBColor& inColor)
{
    if (mWidget == nullptr || !mWidget->widget) return;
    QWidget* content = mWidget->widget;
    QPalette palette = content->palette();
    // Colour components have 16 bits and Qt takes 8: 0xFFFF becomes 255, 0x8000 becomes 128.
    palette.setColor(QPalette::Window, QColor(inColor.red >> 8, inColor.green >> 8, inColor.blue >> 8));
    content->setPalette(palette);
    content->setAutoFillBackground(true);
    // The outer widget gets the same colour, so what shows of it beside the content matches.
    if (QWidget* top = content->window()) {
        QPalette topPalette = top->palette();
        topPalette.setColor(QPalette::Window, palette.color(QPalette::Window));
        top->setPalette(topPalette);
    }
    Refresh();
}

void LWindow::PlaceTopWidget()
{
    PPWindowWidget* top = TopOf(mWidget);
    if (top == nullptr) return;
    int barHeight = top->BarHeight();
    // mGlobalBounds excludes the menu bar and the widget includes it: content at top 40 and 200
    // high, with a bar of 22, puts the widget at top 18 with height 222.
    top->setGeometry(mGlobalBounds.left, mGlobalBounds.top - barHeight, RectWidth(mGlobalBounds),
                     RectHeight(mGlobalBounds) + barHeight);
    // Laid out directly as well, because Qt sends no resize event at once to a hidden widget, nor
    // to one whose size stays the same.
    top->LayOut();
}

// SetMinMaxSize just stores the limits; this hands them to Qt. They are limits of the content, so
// the bar's height at the time of the call is added to both heights. Sums beyond Qt's largest
// widget size are cut to it.
void LWindow::ApplySizeLimits()
{
    PPWindowWidget* top = TopOf(mWidget);
    if (top == nullptr) return;
    int barHeight = top->BarHeight();
    auto limit = [](int v) { return std::clamp(v, 0, QWIDGETSIZE_MAX); };
    top->setMinimumSize(limit(mMinMaxSize.left), limit(mMinMaxSize.top + barHeight));
    top->setMaximumSize(limit(mMinMaxSize.right), limit(mMinMaxSize.bottom + barHeight));
}

void LWindow::AdjustForMenuBar()
{
    // The frame stays where it is; the content moves down below the bar.
    PPWindowWidget* top = TopOf(mWidget);
    if (top == nullptr) return;
    // With the widget at top 40 and a new bar of 22, the content bounds move down to 62.
    // PlaceTopWidget then puts the widget at 62 - 22 = 40, where it was, and makes it 22 higher,
    // so the content keeps its size. When a bar goes, the content moves up to the widget's top.
    SInt16 contentTop = static_cast<SInt16>(top->geometry().top() + top->BarHeight());
    OffsetRect(&mGlobalBounds, 0, static_cast<short>(contentTop - mGlobalBounds.top));
    PlaceTopWidget();
}

SInt16 LWindow::MenuBarWidthNeeded() const
{
    PPWindowWidget* top = TopOf(mWidget);
    QMenuBar* bar = top != nullptr ? top->Bar() : nullptr;
    return bar != nullptr ? static_cast<SInt16>(std::min(bar->sizeHint().width(), 32000)) : 0;
}

void LWindow::RealizeWidget()
{
    // The window's own widget comes first, since the panes lie in it.
    if (mWidget == nullptr) CreateWidgetSelf();
    for (LPane* sub : mSubPanes) sub->RealizeWidget();
}

void LWindow::SyncWidgetGeometry()
{
    PlaceTopWidget();
    for (LPane* sub : mSubPanes) sub->SyncWidgetGeometry();
}

void LWindow::WidgetGeometryChanged(SInt32 inLeft, SInt32 inTop, SInt32 inWidth, SInt32 inHeight)
{
    // The change is measured against the frame size the panes were last laid out for, so a mere
    // move gives 0 and 0 and leaves them alone. The bounds are stored before the panes are
    // resized, so code that runs during the resize reads the new ones.
    SInt16 dw = static_cast<SInt16>(inWidth - mFrameSize.width);
    SInt16 dh = static_cast<SInt16>(inHeight - mFrameSize.height);
    mGlobalBounds = {static_cast<SInt16>(inTop), static_cast<SInt16>(inLeft),
                     static_cast<SInt16>(inTop + inHeight), static_cast<SInt16>(inLeft + inWidth)};
    if (dw != 0 || dh != 0) LView::ResizeFrameBy(dw, dh, true);
}

// --- bounds ------------------------------------------------------------------------

void LWindow::GetGlobalBounds(Rect& outBounds) const { outBounds = mGlobalBounds; }

void LWindow::DoSetBounds(const Rect& inBounds)
{
    // Only a changed corner counts as placing. A dialog that was just resized is still centred by
    // its first Show.
    if (inBounds.top != mGlobalBounds.top || inBounds.left != mGlobalBounds.left) mPlaced = true;
    mGlobalBounds = inBounds;
    PlaceTopWidget();
    // A shown window's widget reports the size it took (within its limits)
    // at once, which already resized the panes: only what is still missing
    // is applied, or panes bound to the edges would move twice.
    SInt16 dw = static_cast<SInt16>(RectWidth(mGlobalBounds) - mFrameSize.width);
    SInt16 dh = static_cast<SInt16>(RectHeight(mGlobalBounds) - mFrameSize.height);
    // Going from 300 to 400 wide, a shown window has reported 400 by now and nothing is left to
    // do; a hidden one reports nothing, and the 100 are applied here. If a limit stops a shown
    // window at 350, the report has set mGlobalBounds to 350 too, and the difference is again 0.
    if (dw != 0 || dh != 0) LView::ResizeFrameBy(dw, dh, true);
}

void LWindow::DoSetPosition(Point inTopLeft)
{
    Rect b = mGlobalBounds;
    OffsetRect(&b, static_cast<short>(inTopLeft.h - b.left), static_cast<short>(inTopLeft.v - b.top));
    DoSetBounds(b);
}

void LWindow::GetStructureOffsets(Rect& outOffsets) const
{
    outOffsets = {0, 0, 0, 0};
    PPWindowWidget* top = TopOf(mWidget);
    if (top == nullptr) return;
    // The offsets are thicknesses, and the top one takes in both title bar and menu bar: a frame
    // at 12 and a widget at 40 with a bar of 22 give 62 - 12 = 50. QRect's bottom and right lie
    // one short of the edge on both sides, which cancels out in the difference.
    QRect frame = top->frameGeometry();
    QRect content(top->geometry().topLeft() + QPoint(0, top->BarHeight()), mWidget->widget->size());
    outOffsets = {static_cast<SInt16>(content.top() - frame.top()),
                  static_cast<SInt16>(content.left() - frame.left()),
                  static_cast<SInt16>(frame.bottom() - content.bottom()),
                  static_cast<SInt16>(frame.right() - content.right())};
}

// --- title -------------------------------------------------------------------------

StringPtr LWindow::GetDescriptor(Str255 outDescriptor) const
{
    std::memcpy(outDescriptor, mTitle, mTitle[0] + 1u);
    return outDescriptor;
}

void LWindow::SetDescriptor(ConstStr255Param inDescriptor)
{
    // Copies the length byte and as many characters as it counts.
    std::memcpy(mTitle, inDescriptor, inDescriptor[0] + 1u);
    if (PPWindowWidget* top = TopOf(mWidget))
        top->setWindowTitle(QString::fromStdString(GetTitleUTF8()));
}

std::string LWindow::GetTitleUTF8() const { return MacRomanToUTF8(mTitle + 1, mTitle[0]); }

// --- showing and selecting --------------------------------------------------------------

void LWindow::CentreOverFrontWindow()
{
    LWindow* front = nullptr;
    for (LWindow* w : Windows())
        if (w != this && w->IsVisible() && !w->HasAttribute(windAttr_Floating)) {
            front = w;
            break;
        }
    const std::vector<Rect> screens = QyAvailableScreenRects();
    // With no other window to centre over, the first screen serves; without screens the window's
    // own bounds do, which leaves it where it is.
    Rect over = front != nullptr ? front->mGlobalBounds : (screens.empty() ? mGlobalBounds : screens.front());
    // Takes the front window's menu bar into the area, so the dialog is centred over all of it
    // below the title.
    if (front != nullptr)
        if (PPWindowWidget* top = TopOf(front->mWidget)) over.top = static_cast<SInt16>(over.top - top->BarHeight());
    const SInt16 width = RectWidth(mGlobalBounds), height = RectHeight(mGlobalBounds);
    // Over a window from 40 to 640, a dialog 300 wide gets left = 40 + (600 - 300) / 2 = 190.
    SInt32 left = over.left + (RectWidth(over) - width) / 2;
    SInt32 top = over.top + (RectHeight(over) - height) / 2;
    // On the screen of the window it is centred over, title bar included.
    if (!screens.empty()) {
        // The screen is the one that holds the middle of the area, or the first when none does.
        const Point middle = {static_cast<SInt16>((over.top + over.bottom) / 2), static_cast<SInt16>((over.left + over.right) / 2)};
        Rect screen = screens.front();
        for (const Rect& r : screens)
            if (PtInRect(middle, &r)) screen = r;
        constexpr SInt32 kTitleAllowance = 28;
        // The near edge is applied last and wins: a dialog larger than the screen keeps its left
        // and top on it and runs off at the right and bottom. The content's top stays at least 28
        // below the screen's top.
        left = std::max<SInt32>(screen.left, std::min<SInt32>(left, screen.right - width));
        top = std::max<SInt32>(screen.top + kTitleAllowance, std::min<SInt32>(top, screen.bottom - height));
    }
    Rect placed = mGlobalBounds;
    OffsetRect(&placed, static_cast<short>(left - placed.left), static_cast<short>(top - placed.top));
    DoSetBounds(placed);
}

namespace {
// Windows are compared by their frames: a window's content lies below its
// title and menu bars.
Point FrameTopLeft(const LWindow& inWindow)
{
    Rect content, offsets;
    inWindow.GetGlobalBounds(content);
    inWindow.GetStructureOffsets(offsets);
    return Point{static_cast<SInt16>(content.top - offsets.top), static_cast<SInt16>(content.left - offsets.left)};
}
}  // namespace

void LWindow::CascadePastOpenWindows()
{
    // A place is taken when another visible, non-floating window has its frame corner less than 9
    // away both down and across.
    auto taken = [this](Point at) {
        for (LWindow* other : Windows()) {
            if (other == this || !other->IsVisible() || other->HasAttribute(windAttr_Floating)) continue;
            const Point there = FrameTopLeft(*other);
            if (std::abs(there.v - at.v) < kCascadeStep / 2 && std::abs(there.h - at.h) < kCascadeStep / 2) return true;
        }
        return false;
    };
    const Point start = FrameTopLeft(*this);
    if (!taken(start)) return;
    Rect offsets;
    GetStructureOffsets(offsets);
    const Rect frame = {start.v, start.h, static_cast<SInt16>(mGlobalBounds.bottom + offsets.bottom),
                        static_cast<SInt16>(mGlobalBounds.right + offsets.right)};
    const std::vector<Rect> screens = QyAvailableScreenRects();
    Rect screen = screens.empty() ? Rect{0, 0, 32000, 32000} : screens.front();
    for (const Rect& r : screens)
        if (PtInRect(start, &r)) screen = r;
    // How far the frame can move down and right before it leaves its screen.
    const SInt32 roomV = std::max<SInt32>(0, screen.bottom - frame.bottom);
    const SInt32 roomH = std::max<SInt32>(0, screen.right - frame.right);
    if (roomV == 0 && roomH == 0) return;
    // Each direction wraps within its own room: with 50 to go down, the steps are 18, 36, 3, 21
    // and so on. Differing rooms wrap at different steps and open up further places. If 60 tries
    // all find a window, this one stays where it was.
    for (SInt32 step = 1; step <= 60; ++step) {
        const SInt32 dv = roomV > 0 ? (step * kCascadeStep) % (roomV + 1) : 0;
        const SInt32 dh = roomH > 0 ? (step * kCascadeStep) % (roomH + 1) : 0;
        const Point at = {static_cast<SInt16>(start.v + dv), static_cast<SInt16>(start.h + dh)};
        if (taken(at)) continue;
        // The search ran on frame corners; the content moves by the same distance, so the step is
        // added to the content bounds.
        DoSetPosition(Point{static_cast<SInt16>(mGlobalBounds.top + dv), static_cast<SInt16>(mGlobalBounds.left + dh)});
        return;
    }
}

void LWindow::Show()
{
    // A dialog nobody placed opens over the window that asked for it.
    if (!mPlaced && !IsVisible() && (mKind == windowKind_Dialog || mKind == windowKind_Modal)) CentreOverFrontWindow();
    if (!mShownOnce && !IsVisible() && mKind == windowKind_Document && !HasAttribute(windAttr_Floating))
        CascadePastOpenWindows();
    mShownOnce = true;
    mPlaced = true;
    // Placing is done before this, so the window appears at its final spot. Showing leaves the
    // list order as it is; bringing a window to the front is Select's work.
    LView::Show();
    if (PPWindowWidget* top = TopOf(mWidget)) top->show();
}

void LWindow::Hide()
{
    // Asked before hiding, because FrontWindow passes over hidden windows.
    Boolean wasFront = FrontWindow() == this;
    LView::Hide();
    if (PPWindowWidget* top = TopOf(mWidget)) top->hide();
    Deactivate();
    if (wasFront) {
        // The next window in the list takes over. When none is left, the target moves up to the
        // super-commander, so it does not remain in a hidden window.
        if (LWindow* next = FrontWindow()) next->Select();
        else if (IsOnDuty() && GetSuperCommander() != nullptr) SwitchTarget(GetSuperCommander());
    }
}

void LWindow::Select()
{
    auto& list = Windows();
    // Moving to the head of the list is what makes this the front window for FrontWindow and the
    // hit tests; raising the widget below just makes the screen agree.
    list.erase(std::remove(list.begin(), list.end(), this), list.end());
    list.insert(list.begin(), this);
    // A floating window lies over the one the person works in and leaves
    // it active.
    if (!HasAttribute(windAttr_Floating))
        for (LWindow* other : list)
            if (other != this && other->IsActive() && !other->HasAttribute(windAttr_Floating)) other->Deactivate();
    if (PPWindowWidget* top = TopOf(mWidget)) {
        top->raise();
        if (IsVisible() && !HasAttribute(windAttr_Floating)) top->activateWindow();
    }
    Activate();
    // A window that may not be target, as a floating one by default, leaves the keys where they
    // were.
    if (AllowBeTarget()) RestoreTarget();
}

Boolean LWindow::IsFront() const { return FrontWindow() == this; }

void LWindow::PutOnDuty(LCommander*) {}

void LWindow::TakeOffDuty() {}

void LWindow::AttemptClose()
{
    LCommander* super = GetSuperCommander();
    // The super-commander may refuse. Otherwise the window is gone when this returns, so callers
    // must not touch it afterwards.
    if (super == nullptr || super->AllowSubRemoval(this)) DoClose();
}

// The window must have been made with new, and nothing may use it after this call.
void LWindow::DoClose() { delete this; }

void LWindow::DoSetZoom(bool)
{
    PPWindowWidget* top = TopOf(mWidget);
    if (top == nullptr) return;
    // Flips the maximized bit and keeps the other state bits. Done quietly, or changeEvent could
    // take it for a press of the zoom box.
    top->SetStateQuietly(top->windowState() ^ Qt::WindowMaximized);
}

Boolean LWindow::IsZoomed() const
{
    const PPWindowWidget* top = TopOf(mWidget);
    return top != nullptr && (top->windowState() & Qt::WindowMaximized) != 0;
}

Boolean LWindow::ObeyCommand(CommandT inCommand, void* ioParam)
{
    if (inCommand == cmd_Close) {
        if (HasAttribute(windAttr_CloseBox)) AttemptClose();
        // Close counts as handled even without a close box, so it does not travel on to the
        // super-commander. The window may be deleted by now; nothing here may use its members.
        return true;
    }
    return LCommander::ObeyCommand(inCommand, ioParam);
}

void LWindow::FindCommandStatus(CommandT inCommand, Boolean& outEnabled, Boolean& outUsesMark,
                                UInt16& outMark, Str255 outName)
{
    if (inCommand == cmd_Close) {
        outEnabled = HasAttribute(windAttr_CloseBox);
        return;
    }
    LCommander::FindCommandStatus(inCommand, outEnabled, outUsesMark, outMark, outName);
}

// --- clicks ------------------------------------------------------------------------

void LWindow::ClickInContent(const EventRecord& inMacEvent)
{
    SMouseDownEvent mouseDown{};
    mouseDown.macEvent = inMacEvent;
    mouseDown.wherePort = inMacEvent.where;
    GlobalToPortPoint(mouseDown.wherePort);
    // The window's frame starts at the port's origin, so port and local points are the same here.
    mouseDown.whereLocal = mouseDown.wherePort;
    if (!PointIsInFrame(mouseDown.wherePort.h, mouseDown.wherePort.v)) return;
    Click(mouseDown);
}

void LWindow::AdjustCursor(const EventRecord& inMacEvent)
{
    Point port = inMacEvent.where;
    GlobalToPortPoint(port);
    // The arrow comes back outside the frame and also for a hidden window.
    if (IsVisible() && PointIsInFrame(port.h, port.v)) AdjustMouse(port, inMacEvent, nullptr);
    else UCursor::SetArrow();
}

LPane* LWindow::FindPaneAtGlobal(Point inGlobal) const
{
    Point port = inGlobal;
    GlobalToPortPoint(port);
    LPane* deep = FindDeepSubPaneContaining(port.h, port.v);
    return deep != nullptr ? deep : const_cast<LWindow*>(this);
}

const std::vector<LWindow*>& LWindow::WindowList() { return Windows(); }

LWindow* LWindow::FrontWindow()
{
    // Floating windows (the progress window) lie above the others and are
    // never the one the person works in.
    for (LWindow* w : Windows())
        if (w->IsVisible() && !w->HasAttribute(windAttr_Floating)) return w;
    return nullptr;
}

LWindow* LWindow::FindWindowAtGlobal(Point inGlobal)
{
    for (LWindow* w : Windows())
        if (w->IsVisible() && PtInRect(inGlobal, &w->mGlobalBounds)) return w;
    return nullptr;
}

Boolean LWindow::WriteImagePNG(const char* inPathUTF8)
{
    QWidget* w = TopOf(mWidget);
    if (w == nullptr) return false;
    w->ensurePolished();
    // Renders the outer widget with its children, so the window need not be in view on screen.
    QPixmap pixmap = w->grab();
    return pixmap.save(QString::fromUtf8(inPathUTF8), "PNG");
}

Boolean LWindow::GrabPixels(std::vector<UInt32>& outPixels, SInt32& outWidth, SInt32& outHeight)
{
    if (mWidget == nullptr || !mWidget->widget) return false;
    QImage image = mWidget->widget->grab().toImage().convertToFormat(QImage::Format_ARGB32);
    // These are the image's pixels, not the widget's units: at a device pixel ratio of 2, content
    // of 300 by 200 gives 600 by 400.
    outWidth = image.width();
    outHeight = image.height();
    outPixels.resize(static_cast<size_t>(outWidth) * static_cast<size_t>(outHeight));
    for (SInt32 y = 0; y < outHeight; ++y) {
        const auto* row = reinterpret_cast<const UInt32*>(image.constScanLine(y));
        // Rows are packed without gaps, so pixel (x, y) ends up at index y * outWidth + x.
        std::copy(row, row + outWidth, outPixels.begin() + static_cast<ptrdiff_t>(y) * outWidth);
    }
    return true;
}

// --- dialog box ----------------------------------------------------------------------

LDialogBox::LDialogBox() { mClassID = class_ID; mKind = windowKind_Dialog; }

LDialogBox::LDialogBox(LStream* inStream) : LWindow(inStream)
{
    const LLayoutObject& obj = LayoutOf(inStream);
    // An ID of 0 means the dialog has no such button.
    mDefaultButtonID = obj.GetNumber("default", 0);
    mCancelButtonID = obj.GetNumber("cancel", 0);
}

void LDialogBox::FinishCreateSelf()
{
    LWindow::FinishCreateSelf();
    // Marking the button waits until here, as the panes are not yet built when the constructor
    // runs.
    SetDefaultButton(mDefaultButtonID);
}

void LDialogBox::SetDefaultButton(PaneIDT inButtonID)
{
    // The old button loses its mark before the new one gets it; in this order, setting the same ID
    // again, as FinishCreateSelf does, leaves the button marked.
    if (auto* old = dynamic_cast<LStdButton*>(FindPaneByID(mDefaultButtonID))) old->SetDefaultButton(false);
    mDefaultButtonID = inButtonID;
    if (auto* button = dynamic_cast<LStdButton*>(FindPaneByID(inButtonID))) button->SetDefaultButton(true);
}

Boolean LDialogBox::HandleKeyPress(const EventRecord& inKeyEvent)
{
    UInt8 ch = static_cast<UInt8>(inKeyEvent.message & charCodeMask);
    PaneIDT buttonID = 0;
    // 0x0D is Return and 0x03 is Enter on the keypad.
    if (ch == 0x0D || ch == 0x03) buttonID = mDefaultButtonID;
    else if (ch == kEscapeCharCode || (ch == '.' && (inKeyEvent.modifiers & cmdKey) != 0)) buttonID = mCancelButtonID;
    if (buttonID != 0) {
        if (auto* control = dynamic_cast<LControl*>(FindPaneByID(buttonID))) {
            // A disabled button still uses up the key, so it does not go on to the target's other
            // handlers. The click may close the dialog, so nothing after it touches a member. If
            // no control has the ID, the key goes on to LWindow.
            if (control->IsEnabled()) control->SimulateHotSpotClick(kControlButtonPart);
            return true;
        }
    }
    return LWindow::HandleKeyPress(inKeyEvent);
}
