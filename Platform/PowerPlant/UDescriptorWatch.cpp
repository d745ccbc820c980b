/*
 * Ties a Qt read notifier to a plain function, refusing a negative descriptor, a null handler or a
 * missing application object.
 */
#include "Platform/PowerPlant/UDescriptorWatch.h"

#include <QCoreApplication>
#include <QSocketNotifier>

bool WatchDescriptorForReading(int inFD, void (*inHandler)())
{
    QCoreApplication* app = QCoreApplication::instance();
    if (app == nullptr || inFD < 0 || inHandler == nullptr) return false;
    // Owned by the application object, so the watch lasts as long as that does.
    auto* notifier = new QSocketNotifier(inFD, QSocketNotifier::Read, app);
    QObject::connect(notifier, &QSocketNotifier::activated, notifier, [inHandler]() { inHandler(); });
    return true;
}
