/*
 * Implements the JSON forms of notification categories and requests, and the notification center.
 * The process-wide center is a StoreNotificationCenter on the shared service store unless another
 * is set. The base center only forwards responses and foreground deliveries to the delegate. The
 * store-backed center keeps categories, permission state and requests in the ServiceStore. A
 * request passes through add's checks, is stored as encode() text, and add awaits
 * AlarmServiceLink::reload before it reports success; encode() writes the same members in the same
 * order as toJson().
 */
#include "platform/UserNotifications.h"

#include "platform/AlarmManager.h"
#include "platform/AlarmServiceLink.h"
#include "platform/Clock.h"
#include "platform/CompactJson.h"
#include "platform/PermissionPrompter.h"
#include "platform/ServiceStore.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <cmath>

QString caseName(UNAuthorizationStatus status)
{
    switch (status) {
    case UNAuthorizationStatus::notDetermined: return QStringLiteral("notDetermined");
    case UNAuthorizationStatus::denied: return QStringLiteral("denied");
    case UNAuthorizationStatus::authorized: return QStringLiteral("authorized");
    case UNAuthorizationStatus::provisional: return QStringLiteral("provisional");
    case UNAuthorizationStatus::ephemeral: return QStringLiteral("ephemeral");
    }
    // A value outside the five enumerators falls through the switch and is named notDetermined.
    return QStringLiteral("notDetermined");
}

QJsonObject UNNotificationCategory::toJson() const
{
    QJsonArray actionList;
    for (const UNNotificationAction &action : actions)
        actionList.append(QJsonObject{{"identifier", action.identifier}, {"title", action.title}, {"options", action.options}});
    return QJsonObject{{"identifier", identifier},
                       {"actions", actionList},
                       {"intentIdentifiers", QJsonArray::fromStringList(intentIdentifiers)},
                       {"options", options}};
}

// Missing or mistyped members read as empty strings, empty lists or 0, so any object yields a
// category.
UNNotificationCategory UNNotificationCategory::fromJson(const QJsonObject &json)
{
    UNNotificationCategory category;
    category.identifier = json.value("identifier").toString();
    for (const QJsonValue &value : json.value("actions").toArray()) {
        const QJsonObject action = value.toObject();
        category.actions.append({action.value("identifier").toString(), action.value("title").toString(),
                                 action.value("options").toInt()});
    }
    for (const QJsonValue &value : json.value("intentIdentifiers").toArray())
        category.intentIdentifiers.append(value.toString());
    category.options = json.value("options").toInt();
    return category;
}

QJsonObject UNNotificationRequest::toJson() const
{
    QJsonObject contentJson{{"title", content.title},
                            {"body", content.body},
                            {"categoryIdentifier", content.categoryIdentifier},
                            {"userInfo", content.userInfo}};
    // The sound member is written only when a sound is set, so fromJson can tell no sound from a
    // sound with an empty name.
    if (content.sound)
        contentJson.insert("sound", content.sound->name);
    return QJsonObject{{"identifier", identifier},
                       {"content", contentJson},
                       {"trigger", QJsonObject{{"timeInterval", trigger.timeInterval}, {"repeats", trigger.repeats}}}};
}

QByteArray UNNotificationRequest::encode() const
{
    // The members in the order toJson()'s objects keep them: sorted by key.
    return CompactJson::objectText(384, [this](CompactJson::ObjectWriter &json) {
        {
            // Each nested writer lives in its own block, so it ends before the parent's next key
            // is written; the keys go in sorted order: body, categoryIdentifier, sound, title,
            // userInfo.
            CompactJson::ObjectWriter contentJson(json.key("content"));
            CompactJson::appendString(contentJson.key("body"), content.body);
            CompactJson::appendString(contentJson.key("categoryIdentifier"), content.categoryIdentifier);
            if (content.sound)
                CompactJson::appendString(contentJson.key("sound"), content.sound->name);
            CompactJson::appendString(contentJson.key("title"), content.title);
            CompactJson::appendObject(contentJson.key("userInfo"), content.userInfo);
        }
        CompactJson::appendString(json.key("identifier"), identifier);
        {
            CompactJson::ObjectWriter triggerJson(json.key("trigger"));
            triggerJson.key("repeats") += trigger.repeats ? "true" : "false";
            CompactJson::appendNumber(triggerJson.key("timeInterval"), trigger.timeInterval);
        }
    });
}

UNNotificationRequest UNNotificationRequest::fromJson(const QJsonObject &json)
{
    UNNotificationRequest request;
    request.identifier = json.value("identifier").toString();
    const QJsonObject content = json.value("content").toObject();
    request.content.title = content.value("title").toString();
    request.content.body = content.value("body").toString();
    // Any sound member restores a sound, even a non-string one, which then has an empty name.
    if (content.contains("sound"))
        request.content.sound = UNNotificationSound{content.value("sound").toString()};
    request.content.categoryIdentifier = content.value("categoryIdentifier").toString();
    request.content.userInfo = content.value("userInfo").toObject();
    const QJsonObject trigger = json.value("trigger").toObject();
    // A missing timeInterval reads as 0, not the struct's default of 1, and add refuses such a
    // request.
    request.trigger.timeInterval = trigger.value("timeInterval").toDouble();
    request.trigger.repeats = trigger.value("repeats").toBool();
    return request;
}

namespace {
std::shared_ptr<UNUserNotificationCenter> &currentSlot()
{
    static std::shared_ptr<UNUserNotificationCenter> slot;
    return slot;
}
}

// Created on first use with a null store, so it opens the process's shared store at each call.
UNUserNotificationCenter &UNUserNotificationCenter::current()
{
    auto &slot = currentSlot();
    if (!slot)
        slot = std::make_shared<StoreNotificationCenter>(nullptr);
    return *slot;
}

void UNUserNotificationCenter::setCurrent(std::shared_ptr<UNUserNotificationCenter> center)
{
    currentSlot() = std::move(center);
}

QCoro::Task<> UNUserNotificationCenter::deliverResponse(UNNotificationResponse response)
{
    // With no delegate the response is dropped and the task completes at once.
    if (m_delegate)
        co_await m_delegate->didReceive(*this, std::move(response));
}

QCoro::Task<Result<UNNotificationSettings>> UNUserNotificationCenter::readNotificationSettings()
{
    // This version cannot fail. StoreNotificationCenter must keep overriding it, because its
    // getNotificationSettings calls readNotificationSettings, and this version calls
    // getNotificationSettings in turn.
    co_return co_await getNotificationSettings();
}

QCoro::Task<int> UNUserNotificationCenter::presentInForeground(UNNotification notification)
{
    // Without a delegate the answer is 0: no UNNotificationPresentationOptions bits.
    if (!m_delegate)
        co_return 0;
    co_return co_await m_delegate->willPresent(*this, std::move(notification));
}


StoreNotificationCenter::StoreNotificationCenter(std::shared_ptr<ServiceStore> store)
    : m_store(std::move(store))
{
}

void StoreNotificationCenter::setNotificationCategories(QList<UNNotificationCategory> categories)
{
    // A store that cannot be opened drops the categories silently; the next call opens it again.
    const auto store = ServiceStore::givenOrShared(m_store);
    if (!store)
        return;
    // This list is compared in order with the stored one, so the same categories in another order
    // count as a change and are written. A failed read of the stored list also leads to a write.
    QList<QJsonObject> json;
    for (const UNNotificationCategory &category : categories)
        json.append(category.toJson());
    // Registering categories has no failure path for the caller; a failed write leaves the
    // previous set, which the next launch replaces again.
    // Every launch registers the same set: writing it only when it changed keeps a launch from
    // waiting on another process's write transaction.
    if (const auto stored = (*store)->categories(); stored && *stored == json)
        return;
    (void)(*store)->replaceCategories(json);
}

QCoro::Task<UNNotificationSettings> StoreNotificationCenter::getNotificationSettings()
{
    const Result<UNNotificationSettings> settings = co_await readNotificationSettings();
    // A read failure becomes the default settings, whose status is notDetermined.
    co_return settings.value_or(UNNotificationSettings{});
}

QCoro::Task<Result<UNNotificationSettings>> StoreNotificationCenter::readNotificationSettings()
{
    // Any failure from storedState is passed on unchanged, and its store argument may itself be a
    // failure.
    const Result<UNAuthorizationStatus> status = storedState<UNAuthorizationStatus>(ServiceStore::givenOrShared(m_store), serviceName);
    if (!status)
        co_return fail(status.error());
    co_return UNNotificationSettings{*status};
}

QCoro::Task<Result<bool>> StoreNotificationCenter::requestAuthorization(int options)
{
    const auto store = ServiceStore::givenOrShared(m_store);
    if (!store)
        co_return fail(store.error());
    // Three outcomes are handled: undecided becomes failure 4, granted gives true, and any other
    // decision gives false, a refusal.
    const Result<PermissionDecision> decision = co_await decideOnce(
        **store, serviceName, QStringLiteral("Allow Vorlane to show notifications, play sounds and set badges?"));
    if (!decision)
        co_return fail(decision.error());
    // Nobody could be asked: the permission stays undecided, which is no refusal either.
    if (*decision == PermissionDecision::undecided)
        co_return fail(Failure::make(failureDomain, 4, QStringLiteral("Nobody could be asked to allow notifications.")));
    co_return *decision == PermissionDecision::granted;
}

QCoro::Task<Result<void>> StoreNotificationCenter::add(UNNotificationRequest request)
{
    const auto store = ServiceStore::givenOrShared(m_store);
    if (!store)
        co_return fail(store.error());
    // Checks run in this order, and the first that fails decides the error: store, identifier,
    // interval, sizes, delivery time.
    if (request.identifier.isEmpty())
        co_return fail(Failure::make(failureDomain, 2, QStringLiteral("A notification request needs an identifier.")));
    // Written as !(x > 0) so NaN fails too; +infinity passes that test and is stopped by isfinite.
    if (!(request.trigger.timeInterval > 0) || !std::isfinite(request.trigger.timeInterval))
        co_return fail(Failure::make(failureDomain, 3, QStringLiteral("The time interval must be greater than 0.")));
    const UNNotificationContent &content = request.content;
    // Texts are measured in QString units (UTF-16) and userInfo in encoded JSON bytes; a request
    // over any limit is refused whole.
    if (request.identifier.size() > maxIdentifierLength || content.title.size() > maxTitleLength
        || content.body.size() > maxBodyLength
        || CompactJson::encode(content.userInfo).size() > maxUserInfoBytes)
        co_return fail(Failure::make(failureDomain, 5,
                                     QStringLiteral("The notification is larger than the notification service keeps "
                                                    "(identifier and title %1 characters, body %2, user info %3 bytes).")
                                         .arg(maxTitleLength).arg(maxBodyLength).arg(maxUserInfoBytes)));
    // The same now is the base of deliverAt and is also stored in the record.
    const QDateTime now = Clock::now();
    // Checked before converting: an interval of centuries would overflow the milliseconds.
    constexpr double latestIntervalSeconds = 9000.0 * 365 * 24 * 3600;
    // Example: 1.5 s becomes now plus 1500 ms. 0.0004 s passes the > 0 check but rounds to 0 ms,
    // so it is due at now. Intervals of 9000 years or more give an invalid QDateTime instead.
    const QDateTime deliverAt = request.trigger.timeInterval < latestIntervalSeconds
        ? now.addMSecs(qint64(std::llround(request.trigger.timeInterval * 1000.0)))
        : QDateTime();
    // Both a late valid date and the invalid one from an overlong interval go through this check.
    if (!isKeepableAlarmTime(deliverAt))
        co_return fail(Failure::make(failureDomain, 6,
                                     QStringLiteral("The notification service cannot keep a delivery time after "
                                                    "9999-12-31 (UTC).")));
    // Stored as pending, together with the request's encode() text; the empty braces leave that
    // field default-constructed.
    auto ok = (*store)->putNotification({request.identifier, {}, deliverAt, now, ServiceStore::ItemState::pending},
                                        request.encode());
    if (!ok)
        co_return fail(ok.error());
    // add's result is the reload's result: if the reload fails, the request stays stored but add
    // reports the failure.
    co_return co_await AlarmServiceLink::reload();
}
