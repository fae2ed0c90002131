/*
 * Every call answers at once: requestAuthorization with a fixed unavailability text, schedule with
 * false, and both uuid helpers with an empty value.
 */
#include "app/AlarmKitCenter.h"

// Placeholder until system alarm delivery lands.
QCoro::Task<QString> AlarmKitCenter::requestAuthorization()
{
    co_return QStringLiteral("AlarmKit unavailable. Requires iOS 26 SDK/device support.");
}

QCoro::Task<Result<bool>> AlarmKitCenter::schedule(AlarmJob, std::optional<QString>)
{
    co_return false;
}

QString AlarmKitCenter::stableUuidString(const QString &)
{
    return {};
}

QUuid AlarmKitCenter::stableUuid(const QString &)
{
    return {};
}
