#pragma once
// A person at Qt's own dialogs: steps run one after the other on the modal
// window in front, each with keys and clicks sent through the application's
// event delivery as from the keyboard and mouse. A step answers false while
// what it needs has not shown yet (a folder still being listed) and is then
// tried again; a step never reached fails the test.
#include <QAbstractItemView>
#include <QApplication>
#include <QKeyEvent>
#include <QMouseEvent>
#include <QObject>
#include <QTimer>
#include <QWidget>

#include <gtest/gtest.h>

#include <functional>
#include <utility>
#include <vector>

namespace qtdialogperson {

inline void PressKey(QWidget* w, int key, const QString& text = QString(), Qt::KeyboardModifiers mods = Qt::NoModifier)
{
    QKeyEvent press(QEvent::KeyPress, key, mods, text);
    QApplication::sendEvent(w, &press);
    QKeyEvent release(QEvent::KeyRelease, key, mods, text);
    QApplication::sendEvent(w, &release);
}

inline void TypeText(QWidget* w, const QString& text)
{
    for (const QChar c : text) PressKey(w, c.isLetter() ? int(c.toUpper().unicode()) : int(c.unicode()), QString(c));
}

// A left click at a point of w, with the modifiers held.
inline void ClickAt(QWidget* w, QPoint at, Qt::KeyboardModifiers mods = Qt::NoModifier)
{
    const QPointF local(at);
    const QPointF global(w->mapToGlobal(at));
    QMouseEvent press(QEvent::MouseButtonPress, local, global, Qt::LeftButton, Qt::LeftButton, mods);
    QApplication::sendEvent(w, &press);
    QMouseEvent release(QEvent::MouseButtonRelease, local, global, Qt::LeftButton, Qt::NoButton, mods);
    QApplication::sendEvent(w, &release);
}

// A click on the row of an item view showing text, with the modifiers
// held; false when no row shows it (yet).
inline bool ClickRow(QAbstractItemView* view, const QString& text, Qt::KeyboardModifiers mods = Qt::NoModifier)
{
    QAbstractItemModel* model = view->model();
    const QModelIndex root = view->rootIndex();
    for (int row = 0; row < model->rowCount(root); ++row) {
        const QModelIndex index = model->index(row, 0, root);
        if (index.data().toString() != text) continue;
        view->scrollTo(index);
        ClickAt(view->viewport(), view->visualRect(index).center(), mods);
        return true;
    }
    return false;
}

class Person {
public:
    using Step = std::function<bool(QWidget*)>;
    explicit Person(std::vector<Step> steps) : fSteps(std::move(steps)) { Schedule(); }
    ~Person() { EXPECT_EQ(fNext, fSteps.size()) << "a window the person expected did not come up"; }

    // Checks a widget a step needs; without it the window goes away, so the
    // test fails instead of waiting for ever.
    template <typename W>
    static bool Need(W* widget, QWidget* window, const char* what)
    {
        if (widget != nullptr) return true;
        ADD_FAILURE() << "no " << what;
        window->close();
        return false;
    }

private:
    // A new single-shot timer for every look: a timer does not fire again
    // while its own handler runs, and a step may open the next window (a
    // question) inside its handler.
    void Schedule()
    {
        if (fNext < fSteps.size()) QTimer::singleShot(20, &fContext, [this] { Tick(); });
    }

    void Tick()
    {
        QWidget* modal = QApplication::activeModalWidget();
        if (modal == nullptr || modal == fDone) {
            if (++fTries > 500) return GiveUp();   // 10 s
            return Schedule();
        }
        // Taken before it runs: the next window's step may run inside it.
        const size_t step = fNext++;
        fDone = modal;
        fTries = 0;
        Schedule();
        if (!fSteps[step](modal)) {
            fNext = step;
            fDone = nullptr;
            if (++fTries > 500) return GiveUp();
            // The look scheduled above was the last one's: look again.
            if (step + 1 >= fSteps.size()) Schedule();
        }
    }

    void GiveUp()
    {
        fNext = fSteps.size() + 1;   // reported by the destructor
        if (QWidget* modal = QApplication::activeModalWidget()) modal->close();
    }

    std::vector<Step> fSteps;
    size_t fNext = 0;
    QWidget* fDone = nullptr;
    int fTries = 0;
    QObject fContext;
};

}  // namespace qtdialogperson
