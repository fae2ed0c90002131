#pragma once

#include "bridge/Models.h"
#include "platform/Failure.h"

#include <QByteArray>
#include <QDateTime>
#include <QJsonObject>
#include <QJsonValue>
#include <QList>
#include <QString>
#include <optional>

// The JSON form of every bridge record, read and written in this one place so that all of them
// follow the same rules: dates as RFC 3339 strings (written in UTC, "Z", whole seconds); required
// keys, JSON types and raw values checked exactly; an absent optional is the same as null and is
// never written; unknown keys ignored; one bad element fails a whole list.
//
// A failure's description says what was wrong and where, for example
//   Item 2: key "kind": "Loud_Wake" is not one of normal_wake, loud_wake, …
namespace BridgeCoding {

inline const QString errorDomain = QStringLiteral("BridgeCoding");

enum class ErrorCode {
    notJSON = 1,      // the bytes are not a JSON document
    typeMismatch,     // a value of the wrong JSON type, or null where a value is required
    keyNotFound,      // a required key is absent
    invalidValue,     // right type, but not an accepted value (unknown raw value, bad date, fraction)
    unencodable,      // a value that has no JSON (or request) form, found before anything is sent
};

// True when `failure` came from this codec (decoding or encoding).
bool isCodingFailure(const Failure &failure);

// Dates.
QString formatDate(const QDateTime &date); // empty when the date cannot be written
std::optional<QDateTime> parseDate(const QString &text); // UTC; nullopt unless RFC 3339

// Writing. Each fails only for values JSON cannot carry (an invalid date, a year beyond 9999).
Result<QJsonObject> toJSON(const AlarmJob &job);
Result<QJsonObject> toJSON(const DeviceRegistrationRequest &request);
Result<QJsonObject> toJSON(const DeviceRegistrationResponse &response);
Result<QJsonObject> toJSON(const AlarmActionRequest &request);
Result<QByteArray> encode(const AlarmJob &job);
Result<QByteArray> encode(const QList<AlarmJob> &jobs);
Result<QByteArray> encode(const DeviceRegistrationRequest &request);
Result<QByteArray> encode(const DeviceRegistrationResponse &response);
Result<QByteArray> encode(const AlarmActionRequest &request);

// Reading a JSON value already parsed.
Result<AlarmJob> alarmJob(const QJsonValue &value);
Result<DeviceRegistrationRequest> deviceRegistrationRequest(const QJsonValue &value);
Result<DeviceRegistrationResponse> deviceRegistrationResponse(const QJsonValue &value);
Result<AlarmActionRequest> alarmActionRequest(const QJsonValue &value);

// Reading bytes: decode<AlarmJob>, decode<QList<AlarmJob>>, decode<DeviceRegistrationResponse>, …
template<typename T>
Result<T> decode(const QByteArray &json);

template<> Result<AlarmJob> decode<AlarmJob>(const QByteArray &json);
template<> Result<QList<AlarmJob>> decode<QList<AlarmJob>>(const QByteArray &json);
template<> Result<DeviceRegistrationRequest> decode<DeviceRegistrationRequest>(const QByteArray &json);
template<> Result<DeviceRegistrationResponse> decode<DeviceRegistrationResponse>(const QByteArray &json);
template<> Result<AlarmActionRequest> decode<AlarmActionRequest>(const QByteArray &json);

// One path segment carrying arbitrary text: everything outside the unreserved characters is
// percent-encoded, so "/", "?", "#" and "%" stay inside the segment. Texts that no encoding can
// keep a single segment ("", "." and "..", which HTTP stacks collapse as dot segments) fail.
Result<QString> pathSegment(const QString &text, const QString &what);

} // namespace BridgeCoding
