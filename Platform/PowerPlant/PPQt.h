#pragma once
// Private to the framework: the widgets behind panes. Only the framework's
// .cpp files include this.
#include "Platform/PowerPlant/LPane.h"

#include <QPointer>
#include <QWidget>

struct PPWidget {
    QPointer<QWidget> widget;
};

void EnsureQtApplication();

// The plain widget of a pane the framework draws itself: its paint calls
// the pane's drawing, its mouse presses become mouse-down events.
class PPPaneWidget : public QWidget {
public:
    PPPaneWidget(LPane* inPane, QWidget* inParent);

protected:
    void paintEvent(QPaintEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;

private:
    LPane* mPane;
};

// Queues a mouse event for the pane's window at a widget-local position;
// inMessage becomes the event's message (kSecondaryClickMessage for the
// right button).
void PPPostMouseEvent(LPane* inPane, QWidget* inWidget, EventKind inWhat, QPoint inWidgetPos,
                      Qt::KeyboardModifiers inMods, UInt32 inMessage = 0);
EventModifiers PPModifiersFromQt(Qt::KeyboardModifiers inMods, Qt::MouseButtons inButtons);
QString PPQStringFromMacRoman(const std::string& inText);
std::string PPMacRomanFromQString(const QString& inText);

// A 32-bit coordinate pinned into 16 bits.
inline SInt16 Clip16(SInt32 v) { return static_cast<SInt16>(v < -32768 ? -32768 : (v > 32767 ? 32767 : v)); }
