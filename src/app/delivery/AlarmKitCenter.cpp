#include "delivery/AlarmKitCenter.h"

#include "delivery/AlarmIntents.h"
#include "delivery/VorlaneAlarmMetadata.h"
#include "platform/AlarmManager.h"
#include "platform/OperatingSystem.h"

#include <array>

namespace {
// The alarm service's state and permission request arrived one release before scheduling did.
constexpr OSVersion kAuthorizationVersion{26, 0};
constexpr OSVersion kSchedulingVersion{26, 1};

bool isAtLeast(OSVersion version)
{
    return OperatingSystem::isAtLeast(version.major, version.minor);
}

std::array<quint8, 16> stableBytes(const QString &jobId)
{
    std::array<quint8, 16> bytes{};
    const QByteArray utf8 = jobId.toUtf8();
    for (qsizetype i = 0; i < utf8.size(); ++i)
        bytes[size_t(i % 16)] += quint8(utf8[i]); // wraps modulo 256 by the type
    return bytes;
}

AlarmConfiguration configuration(const AlarmJob &job, const std::optional<QString> &soundName)
{
    // There is no countdown and no snooze duration: "Snooze" only runs the snooze intent, and the
    // bridge decides whether and when the alarm rings again.
    AlarmPresentation::Alert alert{
        job.title,
        AlarmButton{QStringLiteral("Snooze"), QStringLiteral("white"), QStringLiteral("clock.arrow.circlepath")},
        QStringLiteral("custom"),
    };
    const AlarmPresentation presentation{alert};
    const AlarmAttributes attributes{
        presentation,
        VorlaneAlarmMetadata{job.id, rawValue(job.severity)}.toJson(),
        job.severity == AlarmJob::Severity::normal ? QStringLiteral("orange") : QStringLiteral("red"),
    };
    return AlarmConfiguration{
        job.fireAt, // handed over as it is, even when already past: the service decides what that means
        attributes,
        StopVorlaneAlarmIntent(job.id).invocation(),
        SnoozeVorlaneAlarmIntent(job.id).invocation(),
        AlertSound{soundName},
    };
}

QCoro::Task<Result<bool>> scheduleAuthorized(AlarmJob job, std::optional<QString> soundName)
{
    const QUuid id = AlarmKitCenter::stableUuid(job.id);
    const Result<void> scheduled = co_await AlarmManager::shared().schedule(id, configuration(job, soundName));
    if (!scheduled)
        co_return fail(scheduled.error());
    co_return true;
}
}

QCoro::Task<QString> AlarmKitCenter::requestAuthorization()
{
    if (!isAtLeast(kAuthorizationVersion))
        co_return QStringLiteral("AlarmKit unavailable. Requires iOS 26 SDK/device support.");
    const Result<AlarmAuthorizationState> state = co_await AlarmManager::shared().requestAuthorization();
    if (!state)
        co_return QStringLiteral("AlarmKit authorization failed: ") + state.error().description;
    co_return QStringLiteral("AlarmKit ") + caseName(*state);
}

QCoro::Task<Result<bool>> AlarmKitCenter::schedule(AlarmJob job, std::optional<QString> soundName)
{
    if (!isAtLeast(kSchedulingVersion))
        co_return false;
    if (AlarmManager::shared().authorizationState() != AlarmAuthorizationState::authorized) {
        // Asked again even after a refusal: the service answers a decided state without bothering
        // the user, and a permission granted since then in the system settings is picked up.
        const Result<AlarmAuthorizationState> state = co_await AlarmManager::shared().requestAuthorization();
        if (!state)
            co_return fail(state.error());
        if (*state != AlarmAuthorizationState::authorized)
            co_return false;
    }
    co_return co_await scheduleAuthorized(std::move(job), std::move(soundName));
}

QString AlarmKitCenter::stableUuidString(const QString &jobId)
{
    const std::array<quint8, 16> bytes = stableBytes(jobId);
    const QString hex = QString::fromLatin1(
        QByteArray(reinterpret_cast<const char *>(bytes.data()), qsizetype(bytes.size())).toHex().toUpper());
    return hex.mid(0, 8) + u'-' + hex.mid(8, 4) + u'-' + hex.mid(12, 4) + u'-' + hex.mid(16, 4) + u'-' + hex.mid(20);
}

QUuid AlarmKitCenter::stableUuid(const QString &jobId)
{
    // No version or variant bits are set: the identifier is the 16 summed bytes and nothing else.
    const std::array<quint8, 16> bytes = stableBytes(jobId);
    return QUuid::fromRfc4122(QByteArrayView(reinterpret_cast<const char *>(bytes.data()), qsizetype(bytes.size())));
}
