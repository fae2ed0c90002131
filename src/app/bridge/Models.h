#pragma once

#include <QDateTime>
#include <QString>
#include <array>
#include <optional>

// The records exchanged with the bridge, and AlarmJob, the record the app schedules and shows.
// Dates are UTC QDateTimes; their JSON form lives with the codec (BridgeCoding.h).

struct AlarmJob {
    enum class Kind { normalWake, loudWake, routineOverdue, sessionOverdue, nonResponse, test };
    enum class Severity { normal, loud, urgent };
    static constexpr std::array<Kind, 6> allKinds{Kind::normalWake, Kind::loudWake, Kind::routineOverdue,
                                                  Kind::sessionOverdue, Kind::nonResponse, Kind::test};
    static constexpr std::array<Severity, 3> allSeverities{Severity::normal, Severity::loud, Severity::urgent};

    QString id;
    Kind kind = Kind::test;
    Severity severity = Severity::normal;
    QString title;
    QString message;
    QDateTime fireAt;
    bool hiddenBufferApplied = false;
    bool requiresAcknowledgement = false;
    std::optional<QDateTime> expiresAt;

    friend bool operator==(const AlarmJob &, const AlarmJob &) = default;

    // A local job for the test buttons: fires five seconds from now.
    static AlarmJob test(Severity severity);
};

QString rawValue(AlarmJob::Kind kind);
QString rawValue(AlarmJob::Severity severity);
std::optional<AlarmJob::Kind> kindFromRawValue(const QString &raw);
std::optional<AlarmJob::Severity> severityFromRawValue(const QString &raw);

struct DeviceRegistrationRequest {
    QString deviceId;
    QString platform;
    QString appVersion;
    QString notificationCapability;
    QString usageCapability;
    friend bool operator==(const DeviceRegistrationRequest &, const DeviceRegistrationRequest &) = default;
};

struct DeviceRegistrationResponse {
    bool ok = false;
    QString deviceId;
    std::optional<QString> message;
    friend bool operator==(const DeviceRegistrationResponse &, const DeviceRegistrationResponse &) = default;
};

struct AlarmActionRequest {
    QString deviceId;
    QString action; // "ack", "snooze" or "clear"
    QDateTime at;
    std::optional<int> minutes;
    friend bool operator==(const AlarmActionRequest &, const AlarmActionRequest &) = default;
};

// The answer of an action report: its body is never read.
struct EmptyResponse {
    friend bool operator==(const EmptyResponse &, const EmptyResponse &) = default;
};
