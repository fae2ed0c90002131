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
    // A reply only when the store was read: the caller's success means "armed". The caller wrote
    // one item, so reading what changed since the last read is enough.
    if (const auto problem = m_scheduler.catchUp(); problem && calledFromDBus())
        sendErrorReply(QDBusError::Failed, *problem);
}
