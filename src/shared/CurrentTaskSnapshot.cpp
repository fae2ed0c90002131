/*
 * Converts task snapshots to and from compact JSON, with dates stored as doubles counting seconds
 * since 2001-01-01 UTC. Both directions keep dates within 2^53 ms of that reference, so each
 * stored number names exactly one millisecond. encode refuses out-of-range dates. decode rejects a
 * snapshot whose required members are missing or mistyped.
 */
#include "shared/CurrentTaskSnapshot.h"

#include "platform/Clock.h"

#include <QJsonDocument>
#include <QJsonObject>
#include <cmath>

namespace {
// 2001-01-01T00:00:00Z in Unix milliseconds.
constexpr qint64 kReferenceDateMs = 978307200000LL;

// The dates a snapshot can hold: those whose milliseconds from the reference date a double keeps
// exactly (about 285,000 years either side). Beyond that the stored number no longer names one
// millisecond, and converting it to an integer could overflow.
constexpr qint64 kLimitMs = qint64(1) << 53;

std::optional<QDateTime> readDate(const QJsonValue &value)
{
    // Only a JSON number is a date; a numeric string is rejected.
    if (!value.isDouble())
        return std::nullopt;
    const QDateTime date = CurrentTaskSnapshot::fromSecondsSinceReferenceDate(value.toDouble());
    if (!date.isValid())
        return std::nullopt;
    return date;
}

bool writable(const QDateTime &date)
{
    if (!date.isValid())
        return false;
    const qint64 ms = date.toMSecsSinceEpoch();
    return ms >= kReferenceDateMs - kLimitMs && ms <= kReferenceDateMs + kLimitMs;
}
}

double CurrentTaskSnapshot::secondsSinceReferenceDate(const QDateTime &date)
{
    // Example: 2001-01-01T00:01:00.250Z is 60250 ms after the reference, so 60.25.
    return double(date.toMSecsSinceEpoch() - kReferenceDateMs) / 1000.0;
}

QDateTime CurrentTaskSnapshot::fromSecondsSinceReferenceDate(double seconds)
{
    // Rounds to whole milliseconds: 0.0004 s gives 0 ms, which is the reference date itself. NaN
    // and infinity fail isfinite and give an invalid date.
    const double ms = std::round(seconds * 1000.0);
    if (!std::isfinite(ms) || std::fabs(ms) > double(kLimitMs))
        return {};
    return QDateTime::fromMSecsSinceEpoch(kReferenceDateMs + qint64(ms), Qt::UTC);
}

const CurrentTaskSnapshot &CurrentTaskSnapshot::empty()
{
    // A function-local static is initialised exactly once even when threads race for it.
    static const CurrentTaskSnapshot value{QStringLiteral("No active task"),
                                           QStringLiteral("Open Vorlane when you are ready to work."),
                                           QStringLiteral("idle"), Clock::now(), std::nullopt};
    // The updatedAt read from the clock at the first call stays fixed for the life of the process.
    return value;
}

QByteArray CurrentTaskSnapshot::encode() const
{
    // An empty result means a date was out of range and nothing was written, so callers must treat
    // empty as failure.
    if (!writable(updatedAt) || (dueAt && !writable(*dueAt)))
        return {};
    QJsonObject json{{"title", title},
                     {"subtitle", subtitle},
                     {"mode", mode},
                     {"updatedAt", secondsSinceReferenceDate(updatedAt)}};
    if (dueAt)
        json.insert("dueAt", secondsSinceReferenceDate(*dueAt));
    return QJsonDocument(json).toJson(QJsonDocument::Compact);
}

std::optional<CurrentTaskSnapshot> CurrentTaskSnapshot::decode(const QByteArray &bytes)
{
    QJsonParseError error{};
    const QJsonDocument document = QJsonDocument::fromJson(bytes, &error);
    // Anything but a JSON object, such as an array or truncated text, decodes to nullopt.
    if (error.error != QJsonParseError::NoError || !document.isObject())
        return std::nullopt;
    const QJsonObject json = document.object();
    const QJsonValue title = json.value("title"), subtitle = json.value("subtitle"), mode = json.value("mode");
    if (!title.isString() || !subtitle.isString() || !mode.isString())
        return std::nullopt;
    const auto updatedAt = readDate(json.value("updatedAt"));
    if (!updatedAt)
        return std::nullopt;
    std::optional<QDateTime> dueAt;
    const QJsonValue due = json.value("dueAt");
    // An absent or null dueAt means none; any other non-number, or an out-of-range number, fails
    // the whole decode.
    if (!due.isUndefined() && !due.isNull()) {
        dueAt = readDate(due);
        if (!dueAt)
            return std::nullopt;
    }
    // Members other than these five are ignored.
    return CurrentTaskSnapshot{title.toString(), subtitle.toString(), mode.toString(), *updatedAt, dueAt};
}
