/*
 * Gives a mouse-tracking loop its own port to draw in, backed by an image the size of the window,
 * and shows that image through a child widget laid over the window's content. Drawing asks the
 * overlay for its image, which also schedules the widget's repaint; painting then turns blank
 * pixels transparent. Closing the scope records how many pixels were left drawn, restores the
 * earlier port and removes the overlay. The grey region drag draws in whatever port is current,
 * and relies on exclusive-or to remove its own outline.
 */
#include "Platform/PowerPlant/UTrackingPort.h"

#include "Platform/PowerPlant/LPane.h"
#include "Platform/PowerPlant/LWindow.h"
#include "Platform/PowerPlant/PPQt.h"
#include "Platform/Geometry/QDGeometry.h"
#include "Platform/PowerPlant/UMouseTracking.h"
#include "Platform/QuickDraw/QDPrivate.h"
#include "Platform/QuickDraw/Quickdraw.h"

#include <QPaintEvent>
#include <QPainter>

namespace {
SInt32 sLastTrackingInk = 0;
// Opaque white. A pixel drawn in exactly this value cannot be told from an untouched one: it shows
// as see-through and is not counted as ink.
constexpr QRgb kTrackingBlank = 0xFFFFFFFFu;

// Lies over the window's content while a tracking loop runs and shows what
// the loop drew: the blank of the overlay image is see-through, so the
// window shows below the feedback. Takes no mouse or keyboard input.
class TrackingOverlayWidget : public QWidget {
public:
    TrackingOverlayWidget(QWidget* content, const QImage& image) : QWidget(content), fImage(image)
    {
        setAttribute(Qt::WA_TransparentForMouseEvents);
        setAttribute(Qt::WA_NoSystemBackground);
        setFocusPolicy(Qt::NoFocus);
        setGeometry(content->rect());
        raise();
        show();
    }

protected:
    void paintEvent(QPaintEvent* event) override
    {
        const QRect area = event->rect().intersected(fImage.rect());
        if (area.isEmpty()) return;
        // Only the part needing repaint is converted, into a temporary image, so the overlay's own
        // pixels stay as the loop drew them for the next exclusive-or.
        QImage shown(area.size(), QImage::Format_ARGB32);
        for (int y = 0; y < area.height(); ++y) {
            const QRgb* from = reinterpret_cast<const QRgb*>(fImage.constScanLine(area.top() + y)) + area.left();
            QRgb* to = reinterpret_cast<QRgb*>(shown.scanLine(y));
            for (int x = 0; x < area.width(); ++x) to[x] = from[x] == kTrackingBlank ? 0u : from[x];
        }
        QPainter painter(this);
        painter.drawImage(area.topLeft(), shown);
    }

private:
    // A reference to the overlay's image, not a copy, so later drawing shows up; the widget must
    // therefore be gone before the image is.
    const QImage& fImage;
};

}  // namespace

class StTrackingPort::Overlay : public QyPortTarget {
public:
    Overlay(QSize size, Point globalTopLeft) : fImage(size, QImage::Format_ARGB32), fTopLeft(globalTopLeft)
    {
        fImage.fill(kTrackingBlank);
    }
    // Every drawing reaches the image through here: the widget showing it
    // is told to repaint.
    QImage& Image() override
    {
        // update() only queues a repaint, and Qt merges several into one, so asking for the image
        // often is cheap.
        if (fWidget) fWidget->update();
        return fImage;
    }
    void Show(QWidget* content)
    {
        if (content != nullptr) fWidget = new TrackingOverlayWidget(content, fImage);
    }
    // Runs before the members are destroyed, so the widget never outlives the image it refers to.
    // The QPointer is null if the content widget was destroyed first and took its child along, and
    // deleting null does nothing.
    ~Overlay() override { delete fWidget.data(); }
    Point GlobalTopLeft() const override { return fTopLeft; }
    SInt32 Ink() const
    {
        SInt32 n = 0;
        for (int y = 0; y < fImage.height(); ++y) {
            const QRgb* row = reinterpret_cast<const QRgb*>(fImage.constScanLine(y));
            for (int x = 0; x < fImage.width(); ++x) n += row[x] != kTrackingBlank ? 1 : 0;
        }
        return n;
    }

    GrafPtr port = nullptr;
    GrafPtr saved = nullptr;

private:
    QImage fImage;
    Point fTopLeft;
    QPointer<QWidget> fWidget;
};

StTrackingPort::StTrackingPort(LPane* pane)
{
    LWindow* window = pane != nullptr ? pane->GetWindow() : nullptr;
    if (window == nullptr) return;
    Rect bounds{};
    window->GetGlobalBounds(bounds);
    const SInt16 width = SInt16(bounds.right - bounds.left), height = SInt16(bounds.bottom - bounds.top);
    if (width <= 0 || height <= 0) return;
    fOverlay = std::make_unique<Overlay>(QSize(width, height), Point{bounds.top, bounds.left});
    fOverlay->port = QyNewPort(fOverlay.get(), Rect{0, 0, height, width}, false);
    // The earlier port is noted before the switch, for the destructor to put back.
    GetPort(&fOverlay->saved);
    SetPort(fOverlay->port);
    PPWidget* widget = window->GetWidget();
    fOverlay->Show(widget != nullptr ? widget->widget.data() : nullptr);
}

StTrackingPort::~StTrackingPort()
{
    if (!fOverlay) return;
    // Counted while the image still exists; the port is then switched away before it is disposed
    // of, and the overlay goes last because the port draws into it.
    sLastTrackingInk = fOverlay->Ink();
    SetPort(fOverlay->saved);
    QyDisposePort(fOverlay->port);
    // The overlay widget goes with it; the window shows through again.
    fOverlay.reset();
}

SInt32 StTrackingPort::InkCount() const
{
    return fOverlay ? fOverlay->Ink() : 0;
}

SInt32 StTrackingPort::LastInkCount()
{
    return sLastTrackingInk;
}

SInt32 DragGrayRgn(RgnHandle rgn, Point start, const Rect* limit, const Rect* slop, SInt16 axis)
{
    if (rgn == nullptr) return kDragGrayRgnOutside;
    if (slop == nullptr) slop = limit;
    PenState saved;
    GetPenState(&saved);
    PenNormal();
    Pattern gray;
    GetQDGlobalsGray(&gray);
    PenPat(&gray);
    // Framing the same outline twice in this mode restores the pixels, which is how each step
    // below erases the old outline.
    PenMode(patXor);
    RgnHandle shown = NewRgn();
    CopyRgn(rgn, shown);
    FrameRgn(shown);
    Point last = start, mouse = start;
    MouseTrackingResult result = kMouseTrackingMouseDown;
    while (result != kMouseTrackingMouseUp) {
        UMouseTracking::TrackMouseDown(nullptr, mouse, result);
        // The raw mouse is kept apart from the pinned point: the outline follows the pinned one,
        // while the slop test at the end uses the raw one.
        Point pinned = limit != nullptr ? PinRectPoint(limit, mouse) : mouse;
        if (axis == 1) pinned.v = start.v;
        if (axis == 2) pinned.h = start.h;
        // An unmoved outline is not redrawn, which avoids flicker. The jump still tests the loop
        // condition, so a release without movement ends the drag.
        if (pinned == last) continue;
        FrameRgn(shown);
        // Shifts by the step since the last outline, not since the start, as the region itself has
        // already moved.
        OffsetRgn(shown, SInt16(pinned.h - last.h), SInt16(pinned.v - last.v));
        FrameRgn(shown);
        last = pinned;
    }
    FrameRgn(shown);
    DisposeRgn(shown);
    SetPenState(&saved);
    if (slop != nullptr && !PtInRect(mouse, slop)) return kDragGrayRgnOutside;
    const SInt32 dv = last.v - start.v, dh = last.h - start.h;
    // Each half is cut to 16 bits first, so a negative horizontal distance cannot spill into the
    // high word: 2 down and 5 left gives 0x0002FFFB.
    return SInt32((UInt32(UInt16(dv)) << 16) | UInt32(UInt16(dh)));
}
