/*
 * Converts alarm metadata to and from a two-key JSON object. fromJson first requires an object,
 * then reads "vorlaneId" and "severity" through one helper, returning the first failure it meets.
 */
#include "delivery/VorlaneAlarmMetadata.h"

namespace {
const QString kVorlaneIdKey = QStringLiteral("vorlaneId");
const QString kSeverityKey = QStringLiteral("severity");

// Code 1 means the key is absent; code 2 means it is present but not a string. A JSON null counts
// as present, so {"vorlaneId": null} gives code 2.
Result<QString> requiredText(const QJsonObject &json, const QString &key)
{
    const QJsonValue value = json.value(key);
    if (value.isUndefined())
        return fail(Failure::make(VorlaneAlarmMetadata::failureDomain, 1,
                                  QStringLiteral("Alarm metadata: key \"%1\" is missing.").arg(key)));
    if (!value.isString())
        return fail(Failure::make(VorlaneAlarmMetadata::failureDomain, 2,
                                  QStringLiteral("Alarm metadata: key \"%1\" is not text.").arg(key)));
    return value.toString();
}
}

QJsonObject VorlaneAlarmMetadata::toJson() const
{
    return QJsonObject{{kVorlaneIdKey, vorlaneId}, {kSeverityKey, severity}};
}

Result<VorlaneAlarmMetadata> VorlaneAlarmMetadata::fromJson(const QJsonValue &json)
{
    if (!json.isObject())
        return fail(Failure::make(failureDomain, 2, QStringLiteral("Alarm metadata is not a JSON object.")));
    const QJsonObject object = json.toObject();
    // vorlaneId is read first, so an object missing both keys reports only vorlaneId.
    Result<QString> vorlaneId = requiredText(object, kVorlaneIdKey);
    if (!vorlaneId)
        return fail(vorlaneId.error());
    Result<QString> severity = requiredText(object, kSeverityKey);
    if (!severity)
        return fail(severity.error());
    return VorlaneAlarmMetadata{std::move(*vorlaneId), std::move(*severity)};
}
