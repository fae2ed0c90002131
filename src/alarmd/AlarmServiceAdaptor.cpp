#include "alarmd/AlarmServiceAdaptor.h"

#include "alarmd/AlarmScheduler.h"

AlarmServiceAdaptor::AlarmServiceAdaptor(AlarmScheduler &scheduler, QObject *parent)
    : QObject(parent)
    , m_scheduler(scheduler)
{
}

void AlarmServiceAdaptor::Reload()
{
    m_scheduler.reload();
}
