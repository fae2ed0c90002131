/*
 * Turns alarm configurations into JSON and back, checks and stores scheduled alarms in the service
 * store, and has the alarm daemon arm them. toJson and fromJson build and read a QJsonObject;
 * encode writes the same members straight to compact text, and that text is what schedule stores.
 * AlarmManager::shared hands out one process-wide manager: a StoreAlarmManager on the shared
 * store, unless setShared put another there first. schedule checks the time, the title and the
 * sizes, writes the row only while authorisation holds, and then waits for
 * AlarmServiceLink::reload.
 */
#include "platform/AlarmManager.h"

#include "platform/AlarmServiceLink.h"
#include "platform/Clock.h"
#include "platform/CompactJson.h"
#include "platform/PermissionPrompter.h"
#include "platform/ServiceStore.h"

#include <QJsonDocument>

// The switch names each enumerator; the trailing return covers a value cast from an int outside
// them, which is then named notDetermined.
QString caseName(AlarmAuthorizationState state)
{
    switch (state) {
    case AlarmAuthorizationState::notDetermined: return QStringLiteral("notDetermined");
    case AlarmAuthorizationState::denied: return QStringLiteral("denied");
    case AlarmAuthorizationState::authorized: return QStringLiteral("authorized");
    }
    return QStringLiteral("notDetermined");
}

QString alarmIdText(const QUuid &id)
{
    return id.toString(QUuid::WithoutBraces).toUpper();
}

bool isKeepableAlarmTime(const QDateTime &time)
{
    // Computed once: the last millisecond of 9999-12-31 in UTC, as milliseconds since the epoch.
    static const qint64 latest = QDateTime(QDate(9999, 12, 31), QTime(23, 59, 59, 999), Qt::UTC).toMSecsSinceEpoch();
    if (!time.isValid())
        return false;
    // A negative count is a time before 1970-01-01 UTC, so it is refused, as is anything after
    // `latest`.
    const qint64 ms = time.toMSecsSinceEpoch();
    return ms >= 0 && ms <= latest;
}

// With no string "vorlaneId", the owner is the compact text of the whole record, so empty metadata
// gives "{}".
QString alarmOwner(const QJsonObject &metadata)
{
    const QJsonValue id = metadata.value(QStringLiteral("vorlaneId"));
    if (id.isString())
        return id.toString();
    // Metadata of another shape: the whole record tells alarms apart.
    return QString::fromUtf8(QJsonDocument(metadata).toJson(QJsonDocument::Compact));
}

namespace {
// An absent intent gives an empty object; toJson only calls this when the intent is present.
QJsonObject intentToJson(const std::optional<AppIntentInvocation> &intent)
{
    if (!intent)
        return {};
    return QJsonObject{{"intent", intent->intent}, {"parameters", intent->parameters}};
}
// A missing key or a value that is not an object reads back as no intent; missing fields inside
// one become an empty string or an empty object.
std::optional<AppIntentInvocation> intentFromJson(const QJsonValue &value)
{
    if (!value.isObject())
        return std::nullopt;
    const QJsonObject json = value.toObject();
    return AppIntentInvocation{json.value("intent").toString(), json.value("parameters").toObject()};
}
}

QJsonObject AlarmConfiguration::toJson() const
{
    const auto &alert = attributes.presentation.alert;
    QJsonObject alertJson{{"title", alert.title}, {"secondaryButtonBehavior", alert.secondaryButtonBehavior}};
    if (alert.secondaryButton)
        alertJson.insert("secondaryButton", QJsonObject{{"text", alert.secondaryButton->text},
                                                        {"textColor", alert.secondaryButton->textColor},
                                                        {"systemImageName", alert.secondaryButton->systemImageName}});
    // The time is always written in UTC with milliseconds, the form fromJson parses back.
    QJsonObject json{{"schedule", QJsonObject{{"fixed", fixedSchedule.toUTC().toString(Qt::ISODateWithMs)}}},
                     {"attributes", QJsonObject{{"presentation", QJsonObject{{"alert", alertJson}}},
                                                {"metadata", attributes.metadata},
                                                {"tintColor", attributes.tintColor}}}};
    // Absent intents are left out entirely, so fromJson reads them back as absent.
    if (stopIntent)
        json.insert("stopIntent", intentToJson(stopIntent));
    if (secondaryIntent)
        json.insert("secondaryIntent", intentToJson(secondaryIntent));
    // fromJson looks only for "named", so the "default" marker reads back as the default sound.
    json.insert("sound", sound.named ? QJsonObject{{"named", *sound.named}} : QJsonObject{{"default", true}});
    return json;
}

namespace {
void appendIntent(QByteArray &out, const AppIntentInvocation &intent)
{
    CompactJson::ObjectWriter object(out);
    CompactJson::appendString(object.key("intent"), intent.intent);
    CompactJson::appendObject(object.key("parameters"), intent.parameters);
}
}

// Each nested writer lives in its own block, so it is gone before its parent writes the next key.
// A new member must go in at its sorted place, or this text stops matching toJson's.
QByteArray AlarmConfiguration::encode() const
{
    // The members in the order toJson()'s objects keep them: sorted by key.
    return CompactJson::objectText(640, [this](CompactJson::ObjectWriter &json) {
        {
            CompactJson::ObjectWriter attributesJson(json.key("attributes"));
            CompactJson::appendObject(attributesJson.key("metadata"), attributes.metadata);
            {
                CompactJson::ObjectWriter presentation(attributesJson.key("presentation"));
                CompactJson::ObjectWriter alertJson(presentation.key("alert"));
                const auto &alert = attributes.presentation.alert;
                if (alert.secondaryButton) {
                    CompactJson::ObjectWriter button(alertJson.key("secondaryButton"));
                    CompactJson::appendString(button.key("systemImageName"), alert.secondaryButton->systemImageName);
                    CompactJson::appendString(button.key("text"), alert.secondaryButton->text);
                    CompactJson::appendString(button.key("textColor"), alert.secondaryButton->textColor);
                }
                CompactJson::appendString(alertJson.key("secondaryButtonBehavior"), alert.secondaryButtonBehavior);
                CompactJson::appendString(alertJson.key("title"), alert.title);
            }
            CompactJson::appendString(attributesJson.key("tintColor"), attributes.tintColor);
        }
        {
            CompactJson::ObjectWriter schedule(json.key("schedule"));
            CompactJson::appendUtcTime(schedule.key("fixed"), fixedSchedule);
        }
        if (secondaryIntent)
            appendIntent(json.key("secondaryIntent"), *secondaryIntent);
        {
            CompactJson::ObjectWriter soundJson(json.key("sound"));
            if (sound.named)
                CompactJson::appendString(soundJson.key("named"), *sound.named);
            else
                soundJson.key("default") += "true";
        }
        if (stopIntent)
            appendIntent(json.key("stopIntent"), *stopIntent);
    });
}

AlarmConfiguration AlarmConfiguration::fromJson(const QJsonObject &json)
{
    AlarmConfiguration configuration;
    // A missing or unparsable time gives an invalid QDateTime, which schedule refuses with code 3.
    configuration.fixedSchedule = QDateTime::fromString(json.value("schedule").toObject().value("fixed").toString(),
                                                        Qt::ISODateWithMs).toUTC();
    const QJsonObject attributes = json.value("attributes").toObject();
    const QJsonObject alert = attributes.value("presentation").toObject().value("alert").toObject();
    auto &target = configuration.attributes.presentation.alert;
    target.title = alert.value("title").toString();
    target.secondaryButtonBehavior = alert.value("secondaryButtonBehavior").toString();
    // Only the key's presence is checked: a "secondaryButton" that is not an object still yields a
    // button, with empty texts.
    if (alert.contains("secondaryButton")) {
        const QJsonObject button = alert.value("secondaryButton").toObject();
        target.secondaryButton = AlarmButton{button.value("text").toString(), button.value("textColor").toString(),
                                             button.value("systemImageName").toString()};
    }
    configuration.attributes.metadata = attributes.value("metadata").toObject();
    configuration.attributes.tintColor = attributes.value("tintColor").toString();
    configuration.stopIntent = intentFromJson(json.value("stopIntent"));
    configuration.secondaryIntent = intentFromJson(json.value("secondaryIntent"));
    const QJsonObject sound = json.value("sound").toObject();
    if (sound.contains("named"))
        configuration.sound.named = sound.value("named").toString();
    return configuration;
}

namespace {
std::shared_ptr<AlarmManager> &sharedSlot()
{
    // A function-local static, created at first use.
    static std::shared_ptr<AlarmManager> slot;
    return slot;
}
}

AlarmManager &AlarmManager::shared()
{
    auto &slot = sharedSlot();
    // Made on first use with a null store, so it opens the process's shared store at each call.
    // After setShared(nullptr), the next call makes a fresh default.
    if (!slot)
        slot = std::make_shared<StoreAlarmManager>(nullptr);
    return *slot;
}

void AlarmManager::setShared(std::shared_ptr<AlarmManager> manager)
{
    sharedSlot() = std::move(manager);
}

StoreAlarmManager::StoreAlarmManager(std::shared_ptr<ServiceStore> store)
    : m_store(std::move(store))
{
}

AlarmAuthorizationState StoreAlarmManager::authorizationState()
{
    // Any failure to read the state is reported here as notDetermined.
    return readAuthorizationState().value_or(AlarmAuthorizationState::notDetermined);
}

Result<AlarmAuthorizationState> StoreAlarmManager::readAuthorizationState()
{
    return storedState<AlarmAuthorizationState>(ServiceStore::givenOrShared(m_store), serviceName);
}

QCoro::Task<Result<AlarmAuthorizationState>> StoreAlarmManager::requestAuthorization()
{
    const auto store = ServiceStore::givenOrShared(m_store);
    if (!store)
        co_return fail(store.error());
    const Result<PermissionDecision> decision = co_await decideOnce(
        **store, serviceName, QStringLiteral("Allow Vorlane to schedule alarms that ring even when the app is closed?"));
    if (!decision)
        co_return fail(decision.error());
    // The cast relies on PermissionDecision having the same numbers as AlarmAuthorizationState (0,
    // 1, 2).
    co_return static_cast<AlarmAuthorizationState>(*decision);
}

QCoro::Task<Result<void>> StoreAlarmManager::schedule(QUuid id, AlarmConfiguration configuration)
{
    const auto store = ServiceStore::givenOrShared(m_store);
    if (!store)
        co_return fail(store.error());
    // Checks run in a fixed order, each with its own code: no valid time 3, time out of range 4,
    // title too long 5, too much data 6, and not authorised 2 only after the store is reached.
    if (!configuration.fixedSchedule.isValid())
        co_return fail(Failure::make(failureDomain, 3, QStringLiteral("The alarm has no valid time.")));
    if (!isKeepableAlarmTime(configuration.fixedSchedule))
        co_return fail(Failure::make(failureDomain, 4,
                                     QStringLiteral("The alarm service cannot keep this alarm's time: alarms must "
                                                    "fall between 1970-01-01 and 9999-12-31 (UTC).")));
    // QString::size counts UTF-16 code units: 1000 passes, 1001 is refused.
    if (configuration.attributes.presentation.alert.title.size() > maxTitleLength)
        co_return fail(Failure::make(failureDomain, 5,
                                     QStringLiteral("The alarm's title is longer than the alarm service keeps "
                                                    "(%1 characters).").arg(maxTitleLength)));
    // Encoded once, so the size that is checked is exactly the text that is stored.
    const QByteArray encoded = configuration.encode();
    // Metadata is measured on its own encoding against 4096 bytes, then the whole configuration
    // against 16384.
    if (CompactJson::encode(configuration.attributes.metadata).size() > maxMetadataBytes
        || encoded.size() > maxConfigurationBytes)
        co_return fail(Failure::make(failureDomain, 6,
                                     QStringLiteral("The alarm carries more data than the alarm service keeps "
                                                    "(%1 bytes of metadata, %2 in all).")
                                         .arg(maxMetadataBytes).arg(maxConfigurationBytes)));
    ServiceStore::ScheduledAlarm alarm;
    alarm.id = alarmIdText(id);
    // fireAt is kept in UTC whatever time zone the configuration's time carried.
    alarm.fireAt = configuration.fixedSchedule.toUTC();
    // The row is written from `encoded`: the configuration is not built as a JSON object at all.
    alarm.scheduledAt = Clock::now();
    alarm.owner = alarmOwner(configuration.attributes.metadata);
    // The permission is looked at in the write itself, so that it still holds when the alarm is stored.
    const Result<bool> stored = (*store)->putAlarmIfAuthorized(alarm, encoded, serviceName,
                                                               int(AlarmAuthorizationState::authorized));
    if (!stored)
        co_return fail(stored.error());
    if (!*stored)
        co_return fail(Failure::make(failureDomain, 2, QStringLiteral("Vorlane is not authorized to schedule alarms.")));
    // Stored is not yet ringing: only an answer from the daemon makes this a success.
    co_return co_await AlarmServiceLink::reload();
}
