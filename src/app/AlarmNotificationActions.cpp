/*
 * Registers no categories and completes each response at once without acting on it.
 */
#include "app/AlarmNotificationActions.h"

void AlarmNotificationActions::registerCategories()
{
}

QCoro::Task<> AlarmNotificationActions::handle(UNNotificationResponse)
{
    co_return;
}
