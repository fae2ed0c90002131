#include "core/AlarmCenter.h"

#include "bridge/APIClient.h"
#include "delivery/AlarmKitCenter.h"
#include "delivery/AlarmNotificationActions.h"
#include "settings/AlarmSoundMode.h"
#include "core/SnapshotWriter.h"
#include "settings/SettingsStore.h"
#include "platform/AlarmManager.h"
#include "platform/AlarmServiceLink.h"
#include "platform/Clock.h"
#include "shared/SharedTaskStore.h"

#include <algorithm>

namespace {
const QString kNormalSound = QStringLiteral("vorlane-normal.wav");
const QString kLoudSound = QStringLiteral("vorlane-loud.wav");
const QString kSnapshotUnavailable = QStringLiteral(". Widget app-group storage unavailable.");

QString soundForSeverity(AlarmJob::Severity severity)
{
    return severity == AlarmJob::Severity::normal ? kNormalSound : kLoudSound;
}

std::optional<QString> nilIfBlank(const QString &text)
{
    const QString trimmed = text.trimmed();
    return trimmed.isEmpty() ? std::nullopt : std::optional<QString>(trimmed);
}

QString subtitle(const AlarmJob &job)
{
    switch (job.kind) {
    case AlarmJob::Kind::normalWake:
    case AlarmJob::Kind::loudWake:
        return QStringLiteral("Wake up. Day does not start by negotiating with the pillow.");
    case AlarmJob::Kind::routineOverdue: return QStringLiteral("Routine window is over. Come back.");
    case AlarmJob::Kind::sessionOverdue: return job.message;
    case AlarmJob::Kind::nonResponse: return QStringLiteral("You vanished. Fix that.");
    case AlarmJob::Kind::test: return QStringLiteral("Test alarm scheduled. Nothing heroic yet.");
    }
    return job.message;
}

UNNotificationRequest fallbackRequest(const AlarmJob &job, const QString &soundName)
{
    UNNotificationRequest request;
    request.identifier = job.id;
    request.content.title = job.title;
    request.content.body = job.message;
    request.content.sound = UNNotificationSound{soundName};
    request.content.categoryIdentifier = AlarmNotificationActions::categoryIdentifier;
    request.content.userInfo = QJsonObject{{AlarmNotificationActions::alarmIdKey, job.id}};
    // A time already passed, or less than a second away, is delivered one second from now.
    const double secondsUntilFire = double(Clock::now().msecsTo(job.fireAt)) / 1000.0;
    request.trigger = UNTimeIntervalNotificationTrigger{std::max(1.0, secondsUntilFire), false};
    return request;
}
}

AlarmCenter::SoundChoice AlarmCenter::alarmSoundChoice(AlarmJob::Severity severity) const
{
    if (!m_settings)
        return {soundForSeverity(severity), QStringLiteral("bundled sound")};
    const auto mode = alarmSoundModeFromRawValue(m_settings->alarmSoundMode()).value_or(AlarmSoundMode::automatic);
    switch (mode) {
    case AlarmSoundMode::bundledNormal: return {kNormalSound, QStringLiteral("bundled normal sound")};
    case AlarmSoundMode::bundledLoud: return {kLoudSound, QStringLiteral("bundled loud sound")};
    case AlarmSoundMode::custom:
        if (const auto name = nilIfBlank(m_settings->alarmSoundName()))
            return {*name, QStringLiteral("custom sound")};
        return {soundForSeverity(severity),
                QStringLiteral("automatic bundled sound because no custom sound is imported")};
    case AlarmSoundMode::automatic: break;
    }
    return {soundForSeverity(severity), QStringLiteral("automatic bundled sound")};
}

bool AlarmCenter::writeCurrentTaskSnapshot(const AlarmJob &job)
{
    CurrentTaskSnapshot snapshot{job.title, subtitle(job), rawValue(job.kind), Clock::now(), job.fireAt};
    if (!m_snapshotWriter)
        return SharedTaskStore::write(snapshot);
    // During a poll the file is written beside the next job's scheduling; what the line can tell
    // at once is whether there was a container to write to when the poll began.
    m_snapshotWriter->write(std::move(snapshot));
    m_snapshotWriter->announceStored();
    return m_snapshotWriter->containerAvailable();
}

QCoro::Task<Result<void>> AlarmCenter::schedule(AlarmJob job)
{
    const SoundChoice sound = alarmSoundChoice(job.severity);
    const Result<bool> scheduledAsAlarm = co_await AlarmKitCenter::schedule(job, sound.name);
    if (!scheduledAsAlarm)
        co_return fail(scheduledAsAlarm.error());

    QString line;
    if (*scheduledAsAlarm) {
        appendScheduledAlarm(job);
        const bool stored = writeCurrentTaskSnapshot(job);
        // The service takes an alarm only while it is authorised, which it checks as it stores
        // it: that is the state to show now, without reading it once more.
        setReadProblem(Permission::alarms, QString());
        setAlarmKitStatus(caseName(AlarmAuthorizationState::authorized));
        line = QStringLiteral("Real AlarmKit alarm scheduled with ") + sound.label;
        if (!stored)
            line += kSnapshotUnavailable;
    } else {
        const Result<void> added = co_await UNUserNotificationCenter::current().add(fallbackRequest(job, sound.name));
        if (!added)
            co_return fail(added.error());
        appendScheduledAlarm(job);
        const bool stored = writeCurrentTaskSnapshot(job);
        line = QStringLiteral("AlarmKit unavailable; scheduled notification fallback with ") + sound.label;
        if (!stored)
            line += kSnapshotUnavailable;
    }
    setLastMessage(line);
    co_return Result<void>{};
}

QCoro::Task<> AlarmCenter::pollPendingAlarms()
{
    if (!m_settings)
        co_return;
    if (m_settings->settingsUnreadable()) {
        // The URL in memory is the built-in default, not the user's: the token must not go there.
        setLastMessage(QStringLiteral("Poll failed: ") + m_settings->settingsProblem());
        co_return;
    }
    const APIClient client = APIClient::fromSettings(m_settings->serverURL(), m_settings->apiToken());
    const Result<QList<AlarmJob>> jobs = co_await client.fetchPendingAlarms(m_settings->deviceId());
    if (!jobs) {
        setLastMessage(QStringLiteral("Poll failed: ") + jobs.error().description);
        co_return;
    }
    if (jobs->isEmpty()) {
        setLastMessage(QStringLiteral("No pending alarms"));
        co_return;
    }
    // One after another, stopping at the first failure; the jobs before it stay scheduled. Each
    // is durable before the next; the alarm service confirms them together at the end.
    AlarmServiceLink::HandOverBatch handOver;
    SnapshotWriter snapshots;
    m_snapshotWriter = &snapshots;
    Result<void> scheduled;
    for (const AlarmJob &job : *jobs) {
        scheduled = co_await schedule(job);
        if (!scheduled)
            break;
    }
    m_snapshotWriter = nullptr;
    snapshots.finish(); // the poll's line speaks of alarms; each job's line told of the container
    const Result<void> armed = co_await handOver.finish();
    if (!scheduled)
        setLastMessage(QStringLiteral("Poll failed: ") + scheduled.error().description);
    else if (!armed)
        setLastMessage(QStringLiteral("Poll failed: ") + armed.error().description);
    else
        setLastMessage(QStringLiteral("Scheduled %1 alarm(s)").arg(jobs->size()));
}

QCoro::Task<> AlarmCenter::scheduleTestAlarm(AlarmJob::Severity severity)
{
    const Result<void> scheduled = co_await schedule(AlarmJob::test(severity));
    if (!scheduled)
        setLastMessage(QStringLiteral("Test alarm failed: ") + scheduled.error().description);
}
