/*
 * Converts the bridge's records to and from compact JSON. Decoding parses the bytes, checks the
 * top-level shape, and reads each field through ObjectReader with exact JSON types and no
 * coercion; the first problem stops the read and becomes a Failure in errorDomain whose text names
 * the key and, inside a list, the item index. Encoding builds a QJsonObject per record through
 * toJSON, writing dates as UTC ISO 8601 and leaving absent optional fields out. Dates are parsed
 * by a hand-written reader, and pathSegment encodes text for one URL path segment.
 */
#include "bridge/BridgeCoding.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonParseError>
#include <QStringList>
#include <QUrl>
#include <array>
#include <cmath>
#include <limits>

namespace BridgeCoding {

namespace {

// Every codec failure shares errorDomain; the ErrorCode tells the kinds apart, and isCodingFailure
// tests only the domain.
Failure codingFailure(ErrorCode code, QString description)
{
    return Failure::make(errorDomain, int(code), std::move(description));
}

// The words fill the "found …" part of type messages; a missing value reads as "nothing".
QString jsonTypeName(const QJsonValue &value)
{
    switch (value.type()) {
    case QJsonValue::Null: return QStringLiteral("null");
    case QJsonValue::Bool: return QStringLiteral("a boolean");
    case QJsonValue::Double: return QStringLiteral("a number");
    case QJsonValue::String: return QStringLiteral("a string");
    case QJsonValue::Array: return QStringLiteral("an array");
    case QJsonValue::Object: return QStringLiteral("an object");
    case QJsonValue::Undefined: break;
    }
    return QStringLiteral("nothing");
}

// A bridge may send anything; keep the status line readable when it sends a novel.
QString quoted(const QString &text)
{
    // Measured in UTF-16 units: a 61-unit text prints as its first 60 units, an ellipsis, and the
    // quotes.
    constexpr qsizetype limit = 60;
    return u'"' + (text.size() > limit ? text.left(limit) + u'…' : text) + u'"';
}

// The allowed raw values in the array's own order, joined by ", ", for the "is not one of"
// message.
template<typename Enum, std::size_t N>
QString rawValueList(const std::array<Enum, N> &cases)
{
    QStringList names;
    for (Enum value : cases)
        names.append(rawValue(value));
    return names.join(QStringLiteral(", "));
}

// Where a value sits, for messages: a top-level record, or element `index` of a list. Kept as an
// index so that reading a long list builds no text unless something is wrong.
struct Place {
    // -1 marks a top-level record; index 3 prints as "Item 3".
    qsizetype index = -1;
    QString prefix() const { return index < 0 ? QString() : QStringLiteral("Item %1").arg(index); }
};

// Reads one JSON object with exact types.
class ObjectReader {
public:
    // Holds a reference to the object, so the reader must not outlive the QJsonObject it was
    // given.
    ObjectReader(const QJsonObject &object, Place place) : m_object(object), m_place(place) {}

    // A present null is a type mismatch here; only the optional readers take null as absent.
    Result<QString> string(const QString &key) const
    {
        auto value = required(key);
        if (!value)
            return fail(value.error());
        if (!value->isString())
            return fail(mismatch(key, QStringLiteral("a string"), *value));
        return value->toString();
    }

    Result<std::optional<QString>> optionalString(const QString &key) const
    {
        const QJsonValue value = m_object.value(key);
        if (value.isUndefined() || value.isNull())
            return std::optional<QString>();
        if (!value.isString())
            return fail(mismatch(key, QStringLiteral("a string"), value));
        return std::optional<QString>(value.toString());
    }

    // Only a JSON boolean is accepted; 0, 1 or "true" fail as a mismatch.
    Result<bool> boolean(const QString &key) const
    {
        auto value = required(key);
        if (!value)
            return fail(value.error());
        if (!value->isBool())
            return fail(mismatch(key, QStringLiteral("a boolean"), *value));
        return value->toBool();
    }

    // JSON numbers arrive as doubles: 3.0 is read as 3, while 3.5 or 3e10 fail as invalid values
    // rather than being rounded or clamped.
    Result<std::optional<int>> optionalInteger(const QString &key) const
    {
        const QJsonValue value = m_object.value(key);
        if (value.isUndefined() || value.isNull())
            return std::optional<int>();
        if (!value.isDouble())
            return fail(mismatch(key, QStringLiteral("an integer"), value));
        const double number = value.toDouble();
        if (std::trunc(number) != number || number < std::numeric_limits<int>::min()
            || number > std::numeric_limits<int>::max())
            return fail(invalid(key, QStringLiteral("expected an integer, found %1").arg(number)));
        return std::optional<int>(int(number));
    }

    Result<QDateTime> date(const QString &key) const
    {
        auto value = required(key);
        if (!value)
            return fail(value.error());
        return dateFrom(key, *value);
    }

    // Absent and null both mean no date, but a present value must still be a valid date string.
    Result<std::optional<QDateTime>> optionalDate(const QString &key) const
    {
        const QJsonValue value = m_object.value(key);
        if (value.isUndefined() || value.isNull())
            return std::optional<QDateTime>();
        auto date = dateFrom(key, value);
        if (!date)
            return fail(date.error());
        return std::optional<QDateTime>(*date);
    }

    // The string is read first, so a non-string fails as a mismatch before any case is compared;
    // matching is exact and case-sensitive.
    template<typename Enum, std::size_t N>
    Result<Enum> rawValued(const QString &key, const std::array<Enum, N> &cases) const
    {
        auto text = string(key);
        if (!text)
            return fail(text.error());
        for (Enum value : cases)
            if (rawValue(value) == *text)
                return value;
        return fail(invalid(key, QStringLiteral("%1 is not one of %2").arg(quoted(*text), rawValueList(cases))));
    }

private:
    // constFind tells an absent key from one present with null, so a null gets a type message
    // rather than "is missing".
    Result<QJsonValue> required(const QString &key) const
    {
        const auto found = m_object.constFind(key);
        if (found == m_object.constEnd())
            return fail(codingFailure(ErrorCode::keyNotFound, QStringLiteral("%1 is missing.").arg(where(key))));
        return found.value();
    }

    // A non-string fails as a type mismatch; a string that parseDate refuses fails as an invalid
    // value.
    Result<QDateTime> dateFrom(const QString &key, const QJsonValue &value) const
    {
        if (!value.isString())
            return fail(mismatch(key, QStringLiteral("a date string"), value));
        if (auto date = parseDate(value.toString()))
            return *date;
        return fail(invalid(key, QStringLiteral("%1 is not an ISO 8601 date-time such as 2025-01-02T03:04:05Z")
                                     .arg(quoted(value.toString()))));
    }

    // Gives "Key \"id\"" for a top-level record and "Item 2: key \"id\"" inside a list.
    QString where(const QString &key) const
    {
        if (m_place.index < 0)
            return QStringLiteral("Key \"%1\"").arg(key);
        return QStringLiteral("%1: key \"%2\"").arg(m_place.prefix(), key);
    }

    // For example "Key \"title\": expected a string, found a number."
    Failure mismatch(const QString &key, const QString &expected, const QJsonValue &found) const
    {
        return codingFailure(ErrorCode::typeMismatch,
                             QStringLiteral("%1: expected %2, found %3.").arg(where(key), expected, jsonTypeName(found)));
    }

    Failure invalid(const QString &key, const QString &problem) const
    {
        return codingFailure(ErrorCode::invalidValue, QStringLiteral("%1: %2.").arg(where(key), problem));
    }

    const QJsonObject &m_object;
    Place m_place;
};

// Unwraps a Result or returns its failure from the enclosing function.
#define TRY_READ(variable, expression)                                                             \
    auto variable = (expression);                                                                  \
    if (!variable)                                                                                 \
        return fail(std::move(variable).error());

// Reads "Expected a JSON object, found an array." at top level and "Item 4: expected an object,
// found null." inside a list.
Result<QJsonObject> objectOf(const QJsonValue &value, Place place)
{
    if (value.isObject())
        return value.toObject();
    const QString expected = place.index < 0 ? QStringLiteral("Expected a JSON object")
                                             : place.prefix() + QStringLiteral(": expected an object");
    return fail(codingFailure(ErrorCode::typeMismatch,
                              QStringLiteral("%1, found %2.").arg(expected, jsonTypeName(value))));
}

// Fields are read in this fixed order and the first failure returns, so a message names the first
// bad key in this order, not in the order the JSON lists them.
Result<AlarmJob> readAlarmJob(const QJsonValue &value, Place place)
{
    TRY_READ(object, objectOf(value, place));
    const ObjectReader reader(*object, place);
    TRY_READ(id, reader.string(QStringLiteral("id")));
    TRY_READ(kind, reader.rawValued(QStringLiteral("kind"), AlarmJob::allKinds));
    TRY_READ(severity, reader.rawValued(QStringLiteral("severity"), AlarmJob::allSeverities));
    TRY_READ(title, reader.string(QStringLiteral("title")));
    TRY_READ(message, reader.string(QStringLiteral("message")));
    TRY_READ(fireAt, reader.date(QStringLiteral("fireAt")));
    TRY_READ(hiddenBufferApplied, reader.boolean(QStringLiteral("hiddenBufferApplied")));
    TRY_READ(requiresAcknowledgement, reader.boolean(QStringLiteral("requiresAcknowledgement")));
    // The only optional field of a job; all others are required.
    TRY_READ(expiresAt, reader.optionalDate(QStringLiteral("expiresAt")));
    return AlarmJob{*id, *kind, *severity, *title, *message, *fireAt,
                    *hiddenBufferApplied, *requiresAcknowledgement, *expiresAt};
}

// Empty or whitespace-only data gets its own message instead of Qt's parse error.
Result<QJsonValue> parse(const QByteArray &json)
{
    if (json.trimmed().isEmpty())
        return fail(codingFailure(ErrorCode::notJSON, QStringLiteral("The data is empty, not JSON.")));
    QJsonParseError error;
    const QJsonDocument document = QJsonDocument::fromJson(json, &error);
    // The parser's offset is a byte position in the raw data.
    if (error.error != QJsonParseError::NoError)
        return fail(codingFailure(ErrorCode::notJSON, QStringLiteral("The data is not valid JSON: %1 at offset %2.")
                                                          .arg(error.errorString())
                                                          .arg(error.offset)));
    // Arrays keep their shape; anything else is returned as an object, and the readers check that
    // shape.
    return document.isArray() ? QJsonValue(document.array()) : QJsonValue(document.object());
}

Failure unwritableDate(const QString &key)
{
    return codingFailure(ErrorCode::unencodable,
                         QStringLiteral("Key \"%1\": the date is not valid, so it cannot be written.").arg(key));
}

// Compact output carries no whitespace or newlines.
QByteArray compact(const QJsonObject &object) { return QJsonDocument(object).toJson(QJsonDocument::Compact); }

// The toJSON overload is chosen by T, and its failure, such as an unwritable date, is passed on
// unchanged.
template<typename T>
Result<QByteArray> encodeObject(const T &record)
{
    TRY_READ(object, toJSON(record));
    return compact(*object);
}

// Only the JSON syntax is checked here; the reader decides whether the top level has the right
// shape.
template<typename T, typename Reader>
Result<T> decodeObject(const QByteArray &json, Reader read)
{
    TRY_READ(value, parse(json));
    return read(*value);
}

// The value of `count` decimal digits at `at`, or -1.
int digits(const QString &text, qsizetype at, int count)
{
    // No bounds check here: every call in parseDate comes after a length test that keeps all count
    // characters inside the text. For example digits("2025-…", 0, 4) is 2025, and "20x5" gives -1.
    int value = 0;
    for (int i = 0; i < count; ++i) {
        const char16_t c = text.at(at + i).unicode();
        if (c < u'0' || c > u'9')
            return -1;
        value = value * 10 + (c - u'0');
    }
    return value;
}

} // namespace

bool isCodingFailure(const Failure &failure) { return failure.domain == errorDomain; }

QString formatDate(const QDateTime &date)
{
    // An empty result means "cannot be written"; each toJSON turns it into an unencodable failure.
    if (!date.isValid())
        return {};
    const QDateTime utc = date.toUTC();
    if (utc.date().year() < 1 || utc.date().year() > 9999)
        return {};
    // Always UTC with a Z and whole seconds: milliseconds that parseDate kept are dropped when
    // written.
    return utc.toString(QStringLiteral("yyyy-MM-dd'T'HH:mm:ss'Z'"));
}

std::optional<QDateTime> parseDate(const QString &text)
{
    // yyyy-MM-ddTHH:mm:ss, then an optional fraction, then Z or ±hh:mm. Parsed by hand: the
    // pending list can hold thousands of dates and this is the codec's hot path.
    if (text.size() < 20 || text.at(4) != u'-' || text.at(7) != u'-' || text.at(10) != u'T'
        || text.at(13) != u':' || text.at(16) != u':')
        return std::nullopt;
    const int year = digits(text, 0, 4), month = digits(text, 5, 2), day = digits(text, 8, 2);
    const int hour = digits(text, 11, 2), minute = digits(text, 14, 2), second = digits(text, 17, 2);
    // Leap second 60 is refused; month and day are left to QDate, which refuses dates such as
    // February 30.
    if (year < 0 || month < 0 || day < 0 || hour < 0 || hour > 23 || minute < 0 || minute > 59
        || second < 0 || second > 59)
        return std::nullopt;
    const QDate date(year, month, day);
    if (!date.isValid())
        return std::nullopt;

    // 19 is the first character after the seconds; the length test guarantees it exists.
    qsizetype at = 19;
    int milliseconds = 0;
    if (text.at(at) == u'.') {
        const qsizetype start = ++at;
        while (at < text.size() && text.at(at) >= u'0' && text.at(at) <= u'9')
            ++at;
        // A dot with no digit after it is refused.
        if (at == start)
            return std::nullopt;
        // QDateTime keeps milliseconds; finer digits are dropped.
        const QString fraction = (text.mid(start, std::min<qsizetype>(at - start, 3)) + QStringLiteral("00")).left(3);
        milliseconds = fraction.toInt();
    }

    int offsetSeconds = 0;
    // Z must be the last character; anything after it is refused.
    if (at == text.size() - 1 && text.at(at) == u'Z') {
        // UTC
    } else if (at == text.size() - 6 && (text.at(at) == u'+' || text.at(at) == u'-') && text.at(at + 3) == u':') {
        const int offsetHours = digits(text, at + 1, 2), offsetMinutes = digits(text, at + 4, 2);
        if (offsetHours < 0 || offsetHours > 23 || offsetMinutes < 0 || offsetMinutes > 59)
            return std::nullopt;
        // "-05:30" gives -19800 seconds, so 03:04:05 local becomes 08:34:05 UTC.
        offsetSeconds = (offsetHours * 60 + offsetMinutes) * 60 * (text.at(at) == u'-' ? -1 : 1);
    } else {
        return std::nullopt;
    }
    // The wall time is built as UTC and the offset subtracted: 03:04:05+02:00 becomes 01:04:05Z.
    return QDateTime(date, QTime(hour, minute, second, milliseconds), Qt::UTC).addSecs(-offsetSeconds);
}

// fireAt is checked before the object is built; an absent expiresAt is left out rather than
// written as null.
Result<QJsonObject> toJSON(const AlarmJob &job)
{
    const QString fireAt = formatDate(job.fireAt);
    if (fireAt.isEmpty())
        return fail(unwritableDate(QStringLiteral("fireAt")));
    QJsonObject object{
        {QStringLiteral("id"), job.id},
        {QStringLiteral("kind"), rawValue(job.kind)},
        {QStringLiteral("severity"), rawValue(job.severity)},
        {QStringLiteral("title"), job.title},
        {QStringLiteral("message"), job.message},
        {QStringLiteral("fireAt"), fireAt},
        {QStringLiteral("hiddenBufferApplied"), job.hiddenBufferApplied},
        {QStringLiteral("requiresAcknowledgement"), job.requiresAcknowledgement},
    };
    if (job.expiresAt) {
        const QString expiresAt = formatDate(*job.expiresAt);
        if (expiresAt.isEmpty())
            return fail(unwritableDate(QStringLiteral("expiresAt")));
        object.insert(QStringLiteral("expiresAt"), expiresAt);
    }
    return object;
}

// Five plain strings, so this encoding never fails.
Result<QJsonObject> toJSON(const DeviceRegistrationRequest &request)
{
    return QJsonObject{
        {QStringLiteral("deviceId"), request.deviceId},
        {QStringLiteral("platform"), request.platform},
        {QStringLiteral("appVersion"), request.appVersion},
        {QStringLiteral("notificationCapability"), request.notificationCapability},
        {QStringLiteral("usageCapability"), request.usageCapability},
    };
}

Result<QJsonObject> toJSON(const DeviceRegistrationResponse &response)
{
    QJsonObject object{{QStringLiteral("ok"), response.ok}, {QStringLiteral("deviceId"), response.deviceId}};
    // An absent message is left out, not written as null.
    if (response.message)
        object.insert(QStringLiteral("message"), *response.message);
    return object;
}

Result<QJsonObject> toJSON(const AlarmActionRequest &request)
{
    const QString at = formatDate(request.at);
    if (at.isEmpty())
        return fail(unwritableDate(QStringLiteral("at")));
    QJsonObject object{
        {QStringLiteral("deviceId"), request.deviceId},
        {QStringLiteral("action"), request.action},
        {QStringLiteral("at"), at},
    };
    // An absent minutes value is left out, not written as null.
    if (request.minutes)
        object.insert(QStringLiteral("minutes"), *request.minutes);
    return object;
}

Result<QByteArray> encode(const AlarmJob &job) { return encodeObject(job); }
Result<QByteArray> encode(const DeviceRegistrationRequest &request) { return encodeObject(request); }
Result<QByteArray> encode(const DeviceRegistrationResponse &response) { return encodeObject(response); }
Result<QByteArray> encode(const AlarmActionRequest &request) { return encodeObject(request); }

// The first job that cannot be written stops the whole list. Its description is lower-cased at the
// start and prefixed with the index, so "Key \"fireAt\": …" for job 2 reads "Item 2: key
// \"fireAt\": …", the same wording the decoder uses.
Result<QByteArray> encode(const QList<AlarmJob> &jobs)
{
    QJsonArray array;
    for (qsizetype i = 0; i < jobs.size(); ++i) {
        auto object = toJSON(jobs[i]);
        if (!object) {
            Failure failure = object.error();
            failure.description = QStringLiteral("Item %1: %2").arg(i).arg(failure.description.at(0).toLower()
                                                                          + failure.description.mid(1));
            return fail(std::move(failure));
        }
        array.append(*object);
    }
    return QJsonDocument(array).toJson(QJsonDocument::Compact);
}

// A single job is read as a top-level record, so its messages carry no item prefix.
Result<AlarmJob> alarmJob(const QJsonValue &value) { return readAlarmJob(value, Place{}); }

Result<DeviceRegistrationRequest> deviceRegistrationRequest(const QJsonValue &value)
{
    TRY_READ(object, objectOf(value, Place{}));
    const ObjectReader reader(*object, Place{});
    TRY_READ(deviceId, reader.string(QStringLiteral("deviceId")));
    TRY_READ(platform, reader.string(QStringLiteral("platform")));
    TRY_READ(appVersion, reader.string(QStringLiteral("appVersion")));
    TRY_READ(notificationCapability, reader.string(QStringLiteral("notificationCapability")));
    TRY_READ(usageCapability, reader.string(QStringLiteral("usageCapability")));
    return DeviceRegistrationRequest{*deviceId, *platform, *appVersion, *notificationCapability, *usageCapability};
}

// ok and deviceId are required; message may be absent or null.
Result<DeviceRegistrationResponse> deviceRegistrationResponse(const QJsonValue &value)
{
    TRY_READ(object, objectOf(value, Place{}));
    const ObjectReader reader(*object, Place{});
    TRY_READ(ok, reader.boolean(QStringLiteral("ok")));
    TRY_READ(deviceId, reader.string(QStringLiteral("deviceId")));
    TRY_READ(message, reader.optionalString(QStringLiteral("message")));
    return DeviceRegistrationResponse{*ok, *deviceId, *message};
}

// at must be a valid date string; minutes may be absent or null but, when present, must be a whole
// number in int range.
Result<AlarmActionRequest> alarmActionRequest(const QJsonValue &value)
{
    TRY_READ(object, objectOf(value, Place{}));
    const ObjectReader reader(*object, Place{});
    TRY_READ(deviceId, reader.string(QStringLiteral("deviceId")));
    TRY_READ(action, reader.string(QStringLiteral("action")));
    TRY_READ(at, reader.date(QStringLiteral("at")));
    TRY_READ(minutes, reader.optionalInteger(QStringLiteral("minutes")));
    return AlarmActionRequest{*deviceId, *action, *at, *minutes};
}

template<>
Result<AlarmJob> decode<AlarmJob>(const QByteArray &json)
{
    return decodeObject<AlarmJob>(json, alarmJob);
}

template<>
Result<QList<AlarmJob>> decode<QList<AlarmJob>>(const QByteArray &json)
{
    TRY_READ(value, parse(json));
    if (!value->isArray())
        return fail(codingFailure(ErrorCode::typeMismatch,
                                  QStringLiteral("Expected a JSON array, found %1.").arg(jsonTypeName(*value))));
    const QJsonArray array = value->toArray();
    QList<AlarmJob> jobs;
    // Reserved to the array's size, since on success every element becomes one job.
    jobs.reserve(array.size());
    for (qsizetype i = 0; i < array.size(); ++i) {
        TRY_READ(job, readAlarmJob(array.at(i), Place{i}));
        jobs.append(std::move(*job));
    }
    return jobs;
}

template<>
Result<DeviceRegistrationRequest> decode<DeviceRegistrationRequest>(const QByteArray &json)
{
    return decodeObject<DeviceRegistrationRequest>(json, deviceRegistrationRequest);
}

template<>
Result<DeviceRegistrationResponse> decode<DeviceRegistrationResponse>(const QByteArray &json)
{
    return decodeObject<DeviceRegistrationResponse>(json, deviceRegistrationResponse);
}

template<>
Result<AlarmActionRequest> decode<AlarmActionRequest>(const QByteArray &json)
{
    return decodeObject<AlarmActionRequest>(json, alarmActionRequest);
}

Result<QString> pathSegment(const QString &text, const QString &what)
{
    // An empty id would leave an empty segment, such as "/alarms//snooze".
    if (text.isEmpty())
        return fail(codingFailure(ErrorCode::unencodable, QStringLiteral("The %1 is empty.").arg(what)));
    // QUrl decodes "%2E" back to "." and then removes dot segments, so no spelling of these
    // survives the trip: refuse them rather than let them climb out of the intended path.
    if (text == u"." || text == u"..")
        return fail(codingFailure(ErrorCode::unencodable,
                                  QStringLiteral("The %1 %2 cannot be placed in a request path.").arg(what, quoted(text))));
    // Every character except letters, digits and "-._~" is encoded, so "a b/c" becomes "a%20b%2Fc"
    // and stays one segment.
    return QString::fromLatin1(QUrl::toPercentEncoding(text));
}

} // namespace BridgeCoding

#undef TRY_READ
