#include "alarmd/AlarmServiceAdaptor.h"

#include "alarmd/AlarmScheduler.h"

#include <QDBusError>

AlarmServiceAdaptor::AlarmServiceAdaptor(AlarmScheduler &scheduler, QObject *parent)
    : QObject(parent)
    , m_scheduler(scheduler)
{
}

void AlarmServiceAdaptor::Reload()
{
    // A reply only when the store was read: the caller's success means "armed".
    if (const auto problem = m_scheduler.reload(); problem && calledFromDBus())
        sendErrorReply(QDBusError::Failed, *problem);
}
