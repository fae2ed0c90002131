/*
 * Builds the local test job and maps AlarmJob's Kind and Severity to and from the snake_case
 * strings of their JSON form. The reverse lookups walk allKinds and allSeverities and compare each
 * rawValue, so a new enumerator needs both a switch case and an entry in its array, or it can be
 * written but never read back.
 */
#include "bridge/Models.h"

#include "platform/Clock.h"
#include "platform/UUID.h"

AlarmJob AlarmJob::test(Severity severity)
{
    const bool normal = severity == Severity::normal;
    AlarmJob job;
    // The UUID suffix keeps repeated test jobs distinct, and the "local-test-" prefix keeps them
    // apart from ids that come from the bridge.
    job.id = QStringLiteral("local-test-") + UUID::make();
    job.kind = Kind::test;
    job.severity = severity;
    job.title = normal ? QStringLiteral("Vorlane test") : QStringLiteral("Vorlane loud test");
    job.message = normal ? QStringLiteral("Normal alarm test. Wake up, champ.")
                         : QStringLiteral("Loud test. Enough disappearing.");
    job.fireAt = Clock::now().addSecs(5);
    job.hiddenBufferApplied = false;
    job.requiresAcknowledgement = true;
    // Clock::now() is read a second time here, so the job expires about 295 seconds after it
    // fires.
    job.expiresAt = Clock::now().addSecs(300);
    return job;
}

QString rawValue(AlarmJob::Kind kind)
{
    switch (kind) {
    case AlarmJob::Kind::normalWake: return QStringLiteral("normal_wake");
    case AlarmJob::Kind::loudWake: return QStringLiteral("loud_wake");
    case AlarmJob::Kind::routineOverdue: return QStringLiteral("routine_overdue");
    case AlarmJob::Kind::sessionOverdue: return QStringLiteral("session_overdue");
    case AlarmJob::Kind::nonResponse: return QStringLiteral("non_response");
    case AlarmJob::Kind::test: return QStringLiteral("test");
    }
    // Reached only by a value outside the enumeration, which gets an empty string.
    return {};
}

QString rawValue(AlarmJob::Severity severity)
{
    switch (severity) {
    case AlarmJob::Severity::normal: return QStringLiteral("normal");
    case AlarmJob::Severity::loud: return QStringLiteral("loud");
    case AlarmJob::Severity::urgent: return QStringLiteral("urgent");
    }
    return {};
}

std::optional<AlarmJob::Kind> kindFromRawValue(const QString &raw)
{
    // The match is exact and case-sensitive, so "Loud_Wake" gives nullopt, as does an empty
    // string.
    for (auto kind : AlarmJob::allKinds)
        if (rawValue(kind) == raw)
            return kind;
    return std::nullopt;
}

std::optional<AlarmJob::Severity> severityFromRawValue(const QString &raw)
{
    for (auto severity : AlarmJob::allSeverities)
        if (rawValue(severity) == raw)
            return severity;
    return std::nullopt;
}
