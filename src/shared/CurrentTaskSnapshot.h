#pragma once

#include <QByteArray>
#include <QDateTime>
#include <QString>
#include <optional>

// What the widget shows: the task the user should be on now. Stored as JSON whose dates are
// seconds since 2001-01-01 00:00:00 UTC.
struct CurrentTaskSnapshot {
    QString title;
    QString subtitle;
    QString mode;
    QDateTime updatedAt;
    std::optional<QDateTime> dueAt;

    friend bool operator==(const CurrentTaskSnapshot &, const CurrentTaskSnapshot &) = default;

    // Shown when nothing usable is stored. Made once per process, on first use, from any thread.
    static const CurrentTaskSnapshot &empty();

    QByteArray encode() const; // empty when a date cannot be written
    static std::optional<CurrentTaskSnapshot> decode(const QByteArray &json);

    static double secondsSinceReferenceDate(const QDateTime &date);
    // Invalid for a number that names no date a snapshot can hold (not finite, or too far away).
    static QDateTime fromSecondsSinceReferenceDate(double seconds);
};
