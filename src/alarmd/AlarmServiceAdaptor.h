#pragma once

#include <QDBusContext>
#include <QObject>

class AlarmScheduler;

// The service's face on the session bus. The app stores an alarm or notification and then calls
// Reload; the reply comes only after the scheduler has read the store and armed its timer.
class AlarmServiceAdaptor : public QObject, protected QDBusContext
{
    Q_OBJECT
    Q_CLASSINFO("D-Bus Interface", "org.vorlane.AlarmService")
public:
    explicit AlarmServiceAdaptor(AlarmScheduler &scheduler, QObject *parent = nullptr);

public slots:
    Q_SCRIPTABLE void Reload();

private:
    AlarmScheduler &m_scheduler;
};
