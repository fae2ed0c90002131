#pragma once

#include "platform/Failure.h"

#include <QCoroTask>
#include <QDateTime>
#include <QJsonObject>
#include <QString>
#include <QUuid>
#include <memory>
#include <optional>

class ServiceStore;

// The system alarm service: authorisation, and fixed-time alarms that ring while the app is closed
// and run the app's intents when the user stops them or presses the secondary button.

enum class AlarmAuthorizationState { notDetermined = 0, denied = 1, authorized = 2 };
QString caseName(AlarmAuthorizationState state);

struct AlarmButton {
    QString text;
    QString textColor;       // a colour name, e.g. "white"
    QString systemImageName;
    friend bool operator==(const AlarmButton &, const AlarmButton &) = default;
};

struct AlarmPresentation {
    struct Alert {
        QString title;
        std::optional<AlarmButton> secondaryButton;
        QString secondaryButtonBehavior; // "custom": run the secondary intent; "countdown": ring again later
        friend bool operator==(const Alert &, const Alert &) = default;
    };
    Alert alert;
    // No countdown or paused presentation is ever used, so none is modelled.
    friend bool operator==(const AlarmPresentation &, const AlarmPresentation &) = default;
};

struct AlarmAttributes {
    AlarmPresentation presentation;
    QJsonObject metadata;  // the app's own metadata record, as its JSON encoding
    QString tintColor;     // a colour name, e.g. "orange"
    friend bool operator==(const AlarmAttributes &, const AlarmAttributes &) = default;
};

// An app intent the service runs later, in a fresh app process: its identifier and parameters.
struct AppIntentInvocation {
    QString intent;
    QJsonObject parameters;
    friend bool operator==(const AppIntentInvocation &, const AppIntentInvocation &) = default;
};

struct AlertSound {
    std::optional<QString> named; // none: the service's default sound
    friend bool operator==(const AlertSound &, const AlertSound &) = default;
};

struct AlarmConfiguration {
    QDateTime fixedSchedule; // one point in time, UTC
    AlarmAttributes attributes;
    std::optional<AppIntentInvocation> stopIntent;
    std::optional<AppIntentInvocation> secondaryIntent;
    AlertSound sound;
    friend bool operator==(const AlarmConfiguration &, const AlarmConfiguration &) = default;

    QJsonObject toJson() const;
    // toJson() as compact JSON text, written directly.
    QByteArray encode() const;
    static AlarmConfiguration fromJson(const QJsonObject &json);
};

class AlarmManager
{
public:
    virtual ~AlarmManager() = default;

    static AlarmManager &shared();
    static void setShared(std::shared_ptr<AlarmManager> manager);

    // As a phone answers: a state that cannot be read comes back as not determined.
    virtual AlarmAuthorizationState authorizationState() = 0;
    // The same, but a state that could not be read is a failure saying why. A service that always
    // knows its state need not override it.
    virtual Result<AlarmAuthorizationState> readAuthorizationState() { return authorizationState(); }
    // May ask the user; returns the new state.
    virtual QCoro::Task<Result<AlarmAuthorizationState>> requestAuthorization() = 0;
    virtual QCoro::Task<Result<void>> schedule(QUuid id, AlarmConfiguration configuration) = 0;

    static inline const QString failureDomain = QStringLiteral("AlarmKit.AlarmManager");
};

// The Linux service: alarms and the authorisation kept in the service store, rung by the alarm
// service daemon, which is told of every new alarm before `schedule` succeeds.
class StoreAlarmManager : public AlarmManager
{
public:
    // Null: the process's shared store, opened at each use until that succeeds.
    explicit StoreAlarmManager(std::shared_ptr<ServiceStore> store);

    // What the service keeps of one alarm; more is refused rather than cut, so nothing the app
    // handed over is silently lost.
    static constexpr qsizetype maxTitleLength = 1000;     // characters
    static constexpr qsizetype maxMetadataBytes = 4096;   // the metadata record's JSON
    static constexpr qsizetype maxConfigurationBytes = 16384;

    AlarmAuthorizationState authorizationState() override;
    Result<AlarmAuthorizationState> readAuthorizationState() override;
    QCoro::Task<Result<AlarmAuthorizationState>> requestAuthorization() override;
    QCoro::Task<Result<void>> schedule(QUuid id, AlarmConfiguration configuration) override;

    static inline const QString serviceName = QStringLiteral("alarms");

private:
    std::shared_ptr<ServiceStore> m_store;
};

// The identifier's text form as the store keeps it: upper-case 8-4-4-4-12.
QString alarmIdText(const QUuid &id);

// Whether the alarm service can keep `time` as a deadline: a valid time from 1970 (what the wake
// timer can be set to) up to the end of the year 9999 (what the store's text form can hold).
bool isKeepableAlarmTime(const QDateTime &time);
// The metadata record's "vorlaneId", which tells apart alarms whose identifiers collide.
QString alarmOwner(const QJsonObject &metadata);
