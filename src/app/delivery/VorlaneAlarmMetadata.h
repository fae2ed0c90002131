#pragma once

#include "platform/Failure.h"

#include <QHashFunctions>
#include <QJsonObject>
#include <QJsonValue>
#include <QString>

// What travels with every system alarm so that the alarm can be traced back to its job.
struct VorlaneAlarmMetadata {
    QString vorlaneId; // the alarm job's id
    QString severity;  // the job severity's raw text: "normal", "loud" or "urgent"

    friend bool operator==(const VorlaneAlarmMetadata &, const VorlaneAlarmMetadata &) = default;

    // {"vorlaneId": …, "severity": …}
    QJsonObject toJson() const;
    // Both keys are required and both values must be text; the failure names the offending key.
    static Result<VorlaneAlarmMetadata> fromJson(const QJsonValue &json);

    static inline const QString failureDomain = QStringLiteral("VorlaneAlarmMetadata");
};

inline size_t qHash(const VorlaneAlarmMetadata &metadata, size_t seed = 0)
{
    return qHashMulti(seed, metadata.vorlaneId, metadata.severity);
}
