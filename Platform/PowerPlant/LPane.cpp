/*
 * Keeps a pane's frame, its place in the view tree and its visible, enabled and active states, and
 * mirrors the frame and the first two states onto a Qt widget. PutInside ties these together: it
 * links the pane to a view, which realizes the widget, then settles the states against the view's.
 * Painting runs from the widget's paint event through the attachments to DrawSelf, by way of an
 * offscreen port. Mouse events go the other way: they become event records in global coordinates
 * and are posted to the event pump, not handled on the spot.
 */
#include "Platform/PowerPlant/LPane.h"

#include "Platform/Framework/LException.h"
#include "Platform/Framework/UEventPump.h"
#include "Platform/PowerPlant/LLayout.h"
#include "Platform/PowerPlant/LView.h"
#include "Platform/PowerPlant/LWindow.h"
#include "Platform/PowerPlant/PPQt.h"
#include "Platform/PowerPlant/UCursor.h"
#include "Platform/PowerPlant/UDragAndDrop.h"
#include "Platform/QuickDraw/QDPrivate.h"
#include "Platform/Toolbox/TextUtils.h"

#include <QMouseEvent>
#include <QPainter>

// Shared by all panes: a pane built from a stream joins this view, so it has to be set to the
// intended superview before that constructor runs.
LView* LPane::sDefaultView = nullptr;

namespace {

// Port coordinates of a view's image origin.
SPoint32 ImageOriginPort(const LView* inView)
{
    SPoint32 loc;
    inView->GetImageLocation(loc);
    return loc;
}
}  // namespace

LPane::LPane() = default;

LPane::LPane(const SPaneInfo& inInfo) { InitFromInfo(inInfo); }

LPane::LPane(LStream* inStream)
{
    const LLayoutObject& obj = LayoutOf(inStream);
    SPaneInfo info;
    info.paneID = obj.GetPaneID();
    std::vector<SInt32> frame = obj.GetNumbers("frame");
    if (!frame.empty()) {
        // A layout without a frame keeps the SPaneInfo defaults; one with a frame of the wrong
        // length is an error, whereas a "bind" list of the wrong length is just ignored.
        if (frame.size() != 4) Throw_(paramErr);
        info.left = frame[0];
        info.top = frame[1];
        info.width = static_cast<SInt16>(frame[2]);
        info.height = static_cast<SInt16>(frame[3]);
    }
    info.visible = obj.GetNumber("visible", 1) != 0;
    info.enabled = obj.GetNumber("enabled", 1) != 0;
    std::vector<SInt32> bind = obj.GetNumbers("bind");
    if (bind.size() == 4) info.bindings = {bind[0] != 0, bind[1] != 0, bind[2] != 0, bind[3] != 0};
    info.userCon = obj.GetNumber("usercon", 0);
    info.superView = sDefaultView;
    mClassID = obj.classID;
    InitFromInfo(info);
}

void LPane::InitFromInfo(const SPaneInfo& inInfo)
{
    mPaneID = inInfo.paneID;
    mFrameSize = {inInfo.width, inInfo.height};
    mFrameLocation = {inInfo.left, inInfo.top};
    mFrameBinding = inInfo.bindings;
    mUserCon = inInfo.userCon;
    // A pane that is meant to be visible or enabled starts latent, not on. It turns on when
    // PutInside finds the view on, or through Show or Enable.
    mVisible = inInfo.visible ? triState_Latent : triState_Off;
    mEnabled = inInfo.enabled ? triState_Latent : triState_Off;
    mActive = triState_Latent;
    // Comes last because PutInside works on the states and frame set above. When this runs from
    // LPane's constructors, virtual calls stop at LPane, so a derived class's ShowSelf or
    // CreateWidgetSelf is not reached.
    if (inInfo.superView != nullptr) PutInside(inInfo.superView, true);
}

LPane::~LPane()
{
    if (mSuperView != nullptr) mSuperView->RemoveSubPane(this);
    ReleaseWidget();
}

const LLayoutObject& LPane::LayoutOf(LStream* inStream) { return LLayoutStream::ObjectOf(inStream); }

StringPtr LPane::GetDescriptor(Str255 outDescriptor) const
{
    outDescriptor[0] = 0;
    return outDescriptor;
}

void LPane::SetDescriptor(ConstStr255Param) {}

void LPane::FinishCreate()
{
    // Subpanes finish first, so FinishCreateSelf can rely on them. An attachment that returns
    // false suppresses the pane's own step but not that of its subpanes.
    FinishCreateChildren();
    if (ExecuteAttachments(msg_FinishCreate, this)) FinishCreateSelf();
}

void LPane::PutInside(LView* inView, Boolean inOrient)
{
    if (mSuperView == inView) return;
    if (mSuperView != nullptr) mSuperView->RemoveSubPane(this);
    // The old widget has to go before the pane joins the new view: RealizeWidget does nothing
    // while mWidget is set, so the pane would keep a widget under its former parent.
    ReleaseWidget();
    mSuperView = nullptr;
    if (inView == nullptr) return;
    inView->AddSubPane(this);  // sets mSuperView, realizes the widget
    if (inOrient) {
        // The Super calls below act on latent states alone, so a state that is on drops to latent
        // first. A pane that was on and moves into a hidden view thus ends latent, while one that
        // was explicitly off stays off.
        if (mVisible != triState_Off) mVisible = triState_Latent;
        if (mEnabled != triState_Off) mEnabled = triState_Latent;
        mActive = triState_Latent;
        if (inView->IsVisible()) SuperShow();
        if (inView->IsEnabled()) SuperEnable();
        if (inView->IsActive()) SuperActivate();
        // The Super calls are skipped when the view is off, so the widget gets its states here in
        // either case.
        ApplyStatesToWidget();
    }
}

LWindow* LPane::GetWindow() const
{
    const LPane* p = this;
    while (p->mSuperView != nullptr) p = p->mSuperView;
    // The root of the tree need not be a window: a pane in a detached tree gets null, and a window
    // gets itself.
    return dynamic_cast<LWindow*>(const_cast<LPane*>(p));
}

LPane* LPane::FindPaneByID(PaneIDT inID) { return inID == mPaneID ? this : nullptr; }

// --- geometry ----------------------------------------------------------------------

void LPane::GetFrameSize(SDimension16& outSize) const { outSize = mFrameSize; }

void LPane::GetFrameLocation(SPoint32& outLocation) const
{
    if (mSuperView == nullptr) {
        // Port coordinates start at the window's own content, so a window lies at 0,0 whatever
        // mFrameLocation holds.
        outLocation = (dynamic_cast<const LWindow*>(this) != nullptr) ? SPoint32{0, 0} : mFrameLocation;
        return;
    }
    SPoint32 origin = ImageOriginPort(mSuperView);
    // With the superview's image origin at port v -30, a frame at image v 50 starts at port v 20.
    outLocation = {origin.h + mFrameLocation.h, origin.v + mFrameLocation.v};
}

void LPane::GetFrameInSuperImage(SPoint32& outTopLeft, SDimension16& outSize) const
{
    outTopLeft = mFrameLocation;
    outSize = mFrameSize;
}

Boolean LPane::CalcPortFrameRect(Rect& outRect) const
{
    SPoint32 loc;
    GetFrameLocation(loc);
    SInt32 right = loc.h + mFrameSize.width, bottom = loc.v + mFrameSize.height;
    outRect = {Clip16(loc.v), Clip16(loc.h), Clip16(bottom), Clip16(right)};
    // Tells whether the unclipped frame fits 16-bit coordinates; outRect is filled either way. A
    // frame at h 32700 that is 200 wide ends at 32900, so the result is false.
    return loc.h >= -32768 && right <= 32767 && loc.v >= -32768 && bottom <= 32767;
}

Boolean LPane::CalcLocalFrameRect(Rect& outRect) const
{
    Rect port;
    Boolean fits = CalcPortFrameRect(port);
    Point tl = {port.top, port.left}, br = {port.bottom, port.right};
    // The conversion is virtual, so a class with local coordinates of its own gets its frame in
    // those. The returned flag still speaks of the port rectangle.
    PortToLocalPoint(tl);
    PortToLocalPoint(br);
    outRect = {tl.v, tl.h, br.v, br.h};
    return fits;
}

void LPane::ResizeFrameBy(SInt16 inWidthDelta, SInt16 inHeightDelta, Boolean inRefresh)
{
    if (inWidthDelta == 0 && inHeightDelta == 0) return;
    // Refreshed before and after the change, so that both the old and the new area are asked to
    // redraw.
    if (inRefresh) Refresh();
    mFrameSize.width = static_cast<SInt16>(mFrameSize.width + inWidthDelta);
    mFrameSize.height = static_cast<SInt16>(mFrameSize.height + inHeightDelta);
    SyncWidgetGeometry();
    if (inRefresh) Refresh();
}

void LPane::ResizeFrameTo(SInt16 inWidth, SInt16 inHeight, Boolean inRefresh)
{
    // Goes through the virtual ResizeFrameBy, so an override there sees this change too. MoveBy
    // serves the two Place methods in the same way.
    ResizeFrameBy(static_cast<SInt16>(inWidth - mFrameSize.width),
                  static_cast<SInt16>(inHeight - mFrameSize.height), inRefresh);
}

void LPane::MoveBy(SInt32 inHorizDelta, SInt32 inVertDelta, Boolean inRefresh)
{
    if (inHorizDelta == 0 && inVertDelta == 0) return;
    if (inRefresh) Refresh();
    mFrameLocation.h += inHorizDelta;
    mFrameLocation.v += inVertDelta;
    SyncWidgetGeometry();
    if (inRefresh) Refresh();
}

void LPane::PlaceInSuperImageAt(SInt32 inHoriz, SInt32 inVert, Boolean inRefresh)
{
    MoveBy(inHoriz - mFrameLocation.h, inVert - mFrameLocation.v, inRefresh);
}

void LPane::PlaceInSuperFrameAt(SInt32 inHoriz, SInt32 inVert, Boolean inRefresh)
{
    SPoint32 scroll = {0, 0};
    if (mSuperView != nullptr) mSuperView->GetScrollPosition(scroll);
    // Frame positions ignore scrolling and image positions include it: asking for h 10 in a view
    // scrolled by 100 stores 110, and SyncWidgetGeometry takes the 100 off again.
    PlaceInSuperImageAt(inHoriz + scroll.h, inVert + scroll.v, inRefresh);
}

void LPane::AdaptToSuperFrameSize(SInt32 inSurrWidthDelta, SInt32 inSurrHeightDelta, Boolean inRefresh)
{
    SInt32 dw = 0, dh = 0, mh = 0, mv = 0;
    // Bound on both sides, the pane stretches; bound on the right alone, it moves; otherwise it
    // stays put. If the superview grows 20 wider, the first gains 20 in width and the second
    // shifts right by 20. Top and bottom work alike.
    if (mFrameBinding.right) {
        if (mFrameBinding.left) dw = inSurrWidthDelta;
        else mh = inSurrWidthDelta;
    }
    if (mFrameBinding.bottom) {
        if (mFrameBinding.top) dh = inSurrHeightDelta;
        else mv = inSurrHeightDelta;
    }
    ResizeFrameBy(static_cast<SInt16>(dw), static_cast<SInt16>(dh), inRefresh);
    MoveBy(mh, mv, inRefresh);
}

void LPane::AdaptToNewSurroundings() { SyncWidgetGeometry(); }

void LPane::LocalToPortPoint(Point& ioPoint) const
{
    // Without a superview there is no image to convert by, so the point is left as it is. The
    // global conversions do the same when the pane has no window.
    if (mSuperView == nullptr) return;
    SPoint32 origin = ImageOriginPort(mSuperView);
    ioPoint.h = Clip16(ioPoint.h + origin.h);
    ioPoint.v = Clip16(ioPoint.v + origin.v);
}

void LPane::PortToLocalPoint(Point& ioPoint) const
{
    if (mSuperView == nullptr) return;
    SPoint32 origin = ImageOriginPort(mSuperView);
    ioPoint.h = Clip16(ioPoint.h - origin.h);
    ioPoint.v = Clip16(ioPoint.v - origin.v);
}

void LPane::PortToGlobalPoint(Point& ioPoint) const
{
    if (LWindow* w = GetWindow()) {
        Rect b;
        w->GetGlobalBounds(b);
        ioPoint.h = Clip16(ioPoint.h + b.left);
        ioPoint.v = Clip16(ioPoint.v + b.top);
    }
}

void LPane::GlobalToPortPoint(Point& ioPoint) const
{
    if (LWindow* w = GetWindow()) {
        Rect b;
        w->GetGlobalBounds(b);
        ioPoint.h = Clip16(ioPoint.h - b.left);
        ioPoint.v = Clip16(ioPoint.v - b.top);
    }
}

Boolean LPane::PointIsInFrame(SInt32 inHorizPort, SInt32 inVertPort) const
{
    SPoint32 loc;
    GetFrameLocation(loc);
    // The right and bottom edges are outside: a frame at h 10 with width 5 covers 10 to 14, so
    // adjoining panes never both claim a point.
    return inHorizPort >= loc.h && inHorizPort < loc.h + mFrameSize.width && inVertPort >= loc.v &&
           inVertPort < loc.v + mFrameSize.height;
}

Boolean LPane::Contains(SInt32 inHorizPort, SInt32 inVertPort) const
{
    return PointIsInFrame(inHorizPort, inVertPort);
}

// --- states ------------------------------------------------------------------------

void LPane::Show()
{
    if (mVisible == triState_On) return;
    // A pane is on only if its superview is on as well. Otherwise the wish is kept as latent, and
    // SuperShow completes it later. Enable and Activate follow the same rule.
    if (mSuperView == nullptr || mSuperView->IsVisible()) {
        mVisible = triState_On;
        ShowSelf();
        Refresh();
    } else {
        mVisible = triState_Latent;
    }
    ApplyStatesToWidget();
}

void LPane::Hide()
{
    if (mVisible == triState_Off) return;
    // ShowSelf runs on entering the on state and HideSelf on leaving it, so a latent pane goes off
    // without a HideSelf call. Disable treats DisableSelf likewise.
    Boolean wasOn = mVisible == triState_On;
    if (wasOn) Refresh();
    mVisible = triState_Off;
    if (wasOn) HideSelf();
    ApplyStatesToWidget();
}

void LPane::SuperShow()
{
    if (mVisible == triState_Latent) {
        mVisible = triState_On;
        ShowSelf();
        ApplyStatesToWidget();
    }
}

void LPane::SuperHide()
{
    if (mVisible == triState_On) {
        // Latent rather than off, so that SuperShow can bring the pane back. The widget is left
        // alone, because Qt hides a child along with its parent.
        mVisible = triState_Latent;
        HideSelf();
    }
}

void LPane::Enable()
{
    if (mEnabled == triState_On) return;
    if (mSuperView == nullptr || mSuperView->IsEnabled()) {
        mEnabled = triState_On;
        EnableSelf();
    } else {
        mEnabled = triState_Latent;
    }
    ApplyStatesToWidget();
}

void LPane::Disable()
{
    if (mEnabled == triState_Off) return;
    Boolean wasOn = mEnabled == triState_On;
    mEnabled = triState_Off;
    if (wasOn) DisableSelf();
    ApplyStatesToWidget();
}

void LPane::SuperEnable()
{
    if (mEnabled == triState_Latent) {
        mEnabled = triState_On;
        EnableSelf();
        ApplyStatesToWidget();
    }
}

void LPane::SuperDisable()
{
    if (mEnabled == triState_On) {
        mEnabled = triState_Latent;
        DisableSelf();
    }
}

void LPane::Activate()
{
    if (mActive == triState_On) return;
    if (mSuperView == nullptr || mSuperView->IsActive()) {
        mActive = triState_On;
        ActivateSelf();
    } else {
        mActive = triState_Latent;
    }
}

void LPane::Deactivate()
{
    if (mActive == triState_On) {
        // Unlike Hide and Disable, this leaves the state latent, so the pane becomes active again
        // with its superview.
        mActive = triState_Latent;
        DeactivateSelf();
    }
}

void LPane::SuperActivate()
{
    if (mActive == triState_Latent) {
        mActive = triState_On;
        ActivateSelf();
    }
}

void LPane::SuperDeactivate()
{
    if (mActive == triState_On) {
        mActive = triState_Latent;
        DeactivateSelf();
    }
}

// --- drawing and clicks ---------------------------------------------------------------

void LPane::Refresh()
{
    ++mRefreshCount;
    // This only schedules a paint, and Qt may merge several requests into one. The count above
    // rises even when there is no widget.
    if (mWidget != nullptr && mWidget->widget) mWidget->widget->update();
}

void LPane::RefreshRect(const Rect& inLocalRect)
{
    ++mRefreshCount;
    if (mWidget == nullptr || !mWidget->widget) return;
    Rect frame;
    CalcLocalFrameRect(frame);
    // Widget coordinates start at the frame's corner: a local left of 120 in a frame whose left is
    // 100 becomes x 20.
    mWidget->widget->update(inLocalRect.left - frame.left, inLocalRect.top - frame.top,
                            inLocalRect.right - inLocalRect.left, inLocalRect.bottom - inLocalRect.top);
}

void LPane::Draw()
{
    if (!IsVisible()) return;
    Rect frame;
    CalcLocalFrameRect(frame);
    // Draws into whatever port is current, so the caller sets that up. An attachment returning
    // false replaces DrawSelf.
    if (ExecuteAttachments(msg_DrawOrPrint, &frame)) DrawSelf();
}

void LPane::UpdatePort()
{
    LWindow* w = GetWindow();
    PPWidget* pw = w != nullptr ? w->GetWidget() : nullptr;
    // Unlike update(), repaint() paints before it returns, so the paint events run inside this
    // call.
    if (pw != nullptr && pw->widget) pw->widget->repaint();
}

void LPane::Click(SMouseDownEvent& inMouseDown)
{
    if (!IsEnabled()) return;
    // Only wherePort needs to be valid on entry. The local point is filled in before the
    // attachments run, so they see it too.
    inMouseDown.whereLocal = inMouseDown.wherePort;
    PortToLocalPoint(inMouseDown.whereLocal);
    if (ExecuteAttachments(msg_Click, &inMouseDown)) ClickSelf(inMouseDown);
}

void LPane::AdjustMouse(Point inPortPt, const EventRecord& inMacEvent, RgnHandle outMouseRgn)
{
    // An attachment gets the event, as it would a click's.
    if (ExecuteAttachments(msg_AdjustCursor, const_cast<EventRecord*>(&inMacEvent))) AdjustMouseSelf(inPortPt, inMacEvent, outMouseRgn);
}

void LPane::AdjustMouseSelf(Point, const EventRecord&, RgnHandle) { UCursor::SetArrow(); }

// --- widgets ---------------------------------------------------------------------------

void LPane::CreateWidgetSelf()
{
    // Relies on the superview having a live widget, which RealizeWidget checks before calling. An
    // override has to set mWidget itself.
    QWidget* parent = mSuperView->GetWidget()->widget;
    mWidget = new PPWidget;
    mWidget->widget = new PPPaneWidget(this, parent);
}

void LPane::RealizeWidget()
{
    if (mWidget != nullptr || mSuperView == nullptr) return;
    PPWidget* parent = mSuperView->GetWidget();
    // Not an error: a tree outside a window has no widgets, and the pane can be realized later by
    // calling again.
    if (parent == nullptr || !parent->widget) return;
    CreateWidgetSelf();
    // Placed before it is made visible, so it does not show up at a default position first.
    SyncWidgetGeometry();
    ApplyStatesToWidget();
}

void LPane::RebuildWidget()
{
    if (mWidget == nullptr) return;
    // Once the derived constructor is running, RealizeWidget reaches that class's
    // CreateWidgetSelf, which the base constructor could not.
    ReleaseWidget();
    RealizeWidget();
}

void LPane::ReleaseWidget()
{
    if (mWidget == nullptr) return;
    if (mWidget->widget) {
        QWidget* w = mWidget->widget;
        w->hide();
        // Deletion waits for the event loop, since this may be running inside one of the widget's
        // own event handlers. Until then the widget is hidden and detached from its parent.
        w->deleteLater();
        w->setParent(nullptr);
    }
    delete mWidget;
    mWidget = nullptr;
}

void LPane::SyncWidgetGeometry()
{
    if (mWidget == nullptr || !mWidget->widget || mSuperView == nullptr) return;
    SPoint32 scroll;
    mSuperView->GetScrollPosition(scroll);
    // The parent widget covers the superview's frame, not its image, so the scroll comes off: a
    // frame at v 200 in a view scrolled by 150 lands at y 50.
    mWidget->widget->setGeometry(mFrameLocation.h - scroll.h, mFrameLocation.v - scroll.v,
                                 mFrameSize.width, mFrameSize.height);
}

void LPane::ApplyStatesToWidget()
{
    if (mWidget == nullptr || !mWidget->widget || mSuperView == nullptr) return;
    // Latent counts as shown and enabled here. Qt already hides and disables children with their
    // parent, and an explicit false would keep the widget off after the parent came back.
    mWidget->widget->setVisible(mVisible != triState_Off);
    mWidget->widget->setEnabled(mEnabled != triState_Off);
}

// --- the plain pane widget ---------------------------------------------------------

PPPaneWidget::PPPaneWidget(LPane* inPane, QWidget* inParent) : QWidget(inParent), mPane(inPane) {}

namespace {
// The drawing port of a pane while it paints: an image of the frame's size
// whose pixels are the pane's local coordinates.
class PaneImageTarget : public QyPortTarget {
public:
    explicit PaneImageTarget(QSize inSize) : mImage(inSize, QImage::Format_ARGB32_Premultiplied)
    {
        // Pixels the pane does not draw stay transparent, so what lies behind the widget shows
        // through.
        mImage.fill(Qt::transparent);
    }
    QImage& Image() override { return mImage; }

private:
    QImage mImage;
};
}  // namespace

void PPPaneWidget::paintEvent(QPaintEvent*)
{
    // Only this pane: its subpanes paint in their own widgets.
    if (!mPane->IsVisible() || width() <= 0 || height() <= 0) return;
    Rect frame;
    mPane->CalcLocalFrameRect(frame);
    PaneImageTarget target(size());
    GrafPtr port = QyNewPort(&target, frame, false);
    GrafPtr saved = nullptr;
    // A repaint can arrive while other code is drawing into its own port, so the current port is
    // put back afterwards.
    GetPort(&saved);
    SetPort(port);
    try {
        // Attachments draw into the pane's port too (an erase or a paint
        // before the pane's own drawing, or instead of it).
        if (mPane->ExecuteAttachments(msg_DrawOrPrint, &frame)) mPane->DrawSelf();
    } catch (...) {
        // A failed drawing leaves what was drawn; the event goes on.
    }
    // Reached after a failed drawing too, because the catch swallows the exception. The port is
    // disposed of while the target it points to still exists.
    SetPort(saved);
    QyDisposePort(port);
    QPainter painter(this);
    painter.drawImage(0, 0, target.Image());
    if (PaneShowsDragHilite(mPane)) {
        // The drop area that takes the drag under the mouse.
        QPen pen(palette().color(QPalette::Highlight), 2);
        painter.setPen(pen);
        painter.setBrush(Qt::NoBrush);
        // The inset of 1 keeps the 2-pixel pen inside the widget: at a width of 100 the outline
        // runs from 1 to 99 and its stroke covers 0 to 100.
        painter.drawRect(QRectF(1, 1, width() - 2, height() - 2));
    }
}

void PPPaneWidget::mousePressEvent(QMouseEvent* event)
{
    PPPostMouseEvent(mPane, this, mouseDown, event->position().toPoint(), event->modifiers(),
                     event->button() == Qt::RightButton ? kSecondaryClickMessage : 0);
    // An unaccepted press would pass on to the parent widget, which could post the same click
    // again for the superview.
    event->accept();
}

void PPPaneWidget::mouseReleaseEvent(QMouseEvent* event)
{
    PPPostMouseEvent(mPane, this, mouseUp, event->position().toPoint(), event->modifiers());
    event->accept();
}

EventModifiers PPModifiersFromQt(Qt::KeyboardModifiers inMods, Qt::MouseButtons inButtons)
{
    EventModifiers m = 0;
    // Qt reports the Command key as ControlModifier on macOS and the Ctrl key elsewhere, so either
    // one acts as the command key.
    if (inMods & Qt::ControlModifier) m |= cmdKey;
    if (inMods & Qt::ShiftModifier) m |= shiftKey;
    if (inMods & Qt::AltModifier) m |= optionKey;
    if (inMods & Qt::MetaModifier) m |= controlKey;
    if (inButtons == Qt::NoButton) m |= btnState;  // set while the button is up
    return m;
}

void PPPostMouseEvent(LPane* inPane, QWidget*, EventKind inWhat, QPoint inWidgetPos,
                      Qt::KeyboardModifiers inMods, UInt32 inMessage)
{
    SPoint32 loc;
    inPane->GetFrameLocation(loc);
    // From widget to port to global: x 5 in a frame at port h 100 gives 105, and a window whose
    // left is 40 makes it 145.
    Point where = {static_cast<SInt16>(loc.v + inWidgetPos.y()),
                   static_cast<SInt16>(loc.h + inWidgetPos.x())};
    inPane->PortToGlobalPoint(where);
    EventRecord e{};
    e.what = inWhat;
    e.message = inMessage;
    e.when = UEventPump::Ticks();
    e.where = where;
    // The button state follows from the kind of event, not from Qt: a press of either button
    // counts as down, and any other kind sets btnState.
    e.modifiers = PPModifiersFromQt(inMods, inWhat == mouseDown ? Qt::LeftButton : Qt::NoButton);
    EventPumpService::Get().Post(e);
}

QString PPQStringFromMacRoman(const std::string& inText)
{
    // Framework text is Mac Roman and Qt's is Unicode; both helpers go by way of UTF-8.
    return QString::fromStdString(MacRomanToUTF8(inText));
}

std::string PPMacRomanFromQString(const QString& inText)
{
    return UTF8ToMacRoman(inText.toStdString());
}
