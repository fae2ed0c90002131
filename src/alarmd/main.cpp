#include "alarmd/AlarmScheduler.h"
#include "alarmd/AlarmServiceAdaptor.h"
#include "alarmd/AnswerLauncher.h"
#include "alarmd/DesktopNotifications.h"
#include "alarmd/TimerFdWakeTimer.h"
#include "platform/AlarmServiceLink.h"
#include "platform/ServiceStore.h"

#include <QCoreApplication>
#include <QDBusConnection>
#include <QDBusConnectionInterface>
#include <QTimer>
#include <cstdio>

// vorlane-alarmd: the alarm and notification service of the user's session. One per session bus:
// a second instance finds the name taken and leaves at once; it leaves too when the bus goes away.
int main(int argc, char **argv)
{
    QCoreApplication application(argc, argv);
    QCoreApplication::setApplicationName(QStringLiteral("vorlane-alarmd"));

    QDBusConnection bus = QDBusConnection::sessionBus();
    if (!bus.isConnected()) {
        std::fprintf(stderr, "vorlane-alarmd: no session bus: %s\n", qPrintable(bus.lastError().message()));
        return 1;
    }
    const auto store = ServiceStore::open();
    if (!store) {
        std::fprintf(stderr, "vorlane-alarmd: %s\n", qPrintable(store.error().description));
        return 1;
    }

    TimerFdWakeTimer timer;
    if (!timer.isValid()) {
        std::fprintf(stderr, "vorlane-alarmd: no timer could be created\n");
        return 1;
    }
    if (!timer.wakesFromSuspend())
        std::fprintf(stderr, "vorlane-alarmd: without CAP_WAKE_ALARM alarms cannot wake the machine from suspend; "
                             "they ring once it wakes\n");
    DesktopNotifications notifications(bus);
    AnswerLauncher launcher(bus);
    AlarmScheduler scheduler(*store, timer, notifications, launcher);
    AlarmServiceAdaptor adaptor(scheduler);

    // The object first, then the name: whoever sees the name can call it at once.
    if (!bus.registerObject(AlarmServiceLink::objectPath, &adaptor, QDBusConnection::ExportScriptableSlots)) {
        std::fprintf(stderr, "vorlane-alarmd: could not export the service object\n");
        return 1;
    }
    const QString name = AlarmServiceLink::serviceName();
    const auto owned = bus.interface()->registerService(name, QDBusConnectionInterface::DontQueueService,
                                                        QDBusConnectionInterface::DontAllowReplacement);
    if (!owned.isValid() || owned.value() != QDBusConnectionInterface::ServiceRegistered) {
        std::fprintf(stderr, "vorlane-alarmd: %s is already served; leaving\n", qPrintable(name));
        return 0;
    }

    scheduler.reload(); // whatever fell due while no service ran rings now, marked late

    // Qt reports no signal when the bus goes away; a cheap look every few seconds is enough.
    QTimer busWatch;
    QObject::connect(&busWatch, &QTimer::timeout, &application, [&bus] {
        if (!bus.isConnected())
            QCoreApplication::quit();
    });
    busWatch.start(2000);
    return QCoreApplication::exec();
}
