#pragma once

#include "platform/Failure.h"

#include <QCoroTask>
#include <QDateTime>
#include <QJsonObject>
#include <QList>
#include <QString>
#include <QStringList>
#include <memory>
#include <optional>

class ServiceStore;

// The user-notification service: permission, categories with actions, time-interval requests, and
// the delegate that hears about foreground deliveries and the user's responses.

enum class UNAuthorizationStatus { notDetermined = 0, denied = 1, authorized = 2, provisional = 3, ephemeral = 4 };
QString caseName(UNAuthorizationStatus status);

namespace UNAuthorizationOptions {
enum : int { badge = 1, sound = 2, alert = 4 };
}
namespace UNNotificationPresentationOptions {
enum : int { badge = 1, sound = 2, list = 8, banner = 16 };
}
namespace UNNotificationActionOptions {
enum : int { authenticationRequired = 1, destructive = 2, foreground = 4 };
}
namespace UNNotificationCategoryOptions {
enum : int { customDismissAction = 1 };
}

// The identifiers a response carries for a tap on the notification body and for a dismissal.
inline const QString UNNotificationDefaultActionIdentifier = QStringLiteral("default");
inline const QString UNNotificationDismissActionIdentifier = QStringLiteral("dismiss");

struct UNNotificationSettings {
    UNAuthorizationStatus authorizationStatus = UNAuthorizationStatus::notDetermined;
};

struct UNNotificationAction {
    QString identifier;
    QString title;
    int options = 0;
    friend bool operator==(const UNNotificationAction &, const UNNotificationAction &) = default;
};

struct UNNotificationCategory {
    QString identifier;
    QList<UNNotificationAction> actions;
    QStringList intentIdentifiers;
    int options = 0;
    friend bool operator==(const UNNotificationCategory &, const UNNotificationCategory &) = default;

    QJsonObject toJson() const;
    static UNNotificationCategory fromJson(const QJsonObject &json);
};

struct UNNotificationSound {
    QString name; // a bare file name looked up in the sounds folder or the app's resources
    friend bool operator==(const UNNotificationSound &, const UNNotificationSound &) = default;
};

struct UNNotificationContent {
    QString title;
    QString body;
    std::optional<UNNotificationSound> sound;
    QString categoryIdentifier;
    QJsonObject userInfo;
    friend bool operator==(const UNNotificationContent &, const UNNotificationContent &) = default;
};

struct UNTimeIntervalNotificationTrigger {
    double timeInterval = 1; // seconds
    bool repeats = false;
    friend bool operator==(const UNTimeIntervalNotificationTrigger &, const UNTimeIntervalNotificationTrigger &) = default;
};

struct UNNotificationRequest {
    QString identifier;
    UNNotificationContent content;
    UNTimeIntervalNotificationTrigger trigger;
    friend bool operator==(const UNNotificationRequest &, const UNNotificationRequest &) = default;

    QJsonObject toJson() const;
    // toJson() as compact JSON text, written directly.
    QByteArray encode() const;
    static UNNotificationRequest fromJson(const QJsonObject &json);
};

struct UNNotification {
    QDateTime date;
    UNNotificationRequest request;
};

struct UNNotificationResponse {
    UNNotification notification;
    QString actionIdentifier;
};

class UNUserNotificationCenter;

class UNUserNotificationCenterDelegate
{
public:
    virtual ~UNUserNotificationCenterDelegate() = default;
    // Presentation options (UNNotificationPresentationOptions bits) for a notification that
    // arrives while the app is in front.
    virtual QCoro::Task<int> willPresent(UNUserNotificationCenter &center, UNNotification notification) = 0;
    // The user tapped, dismissed or chose an action; the service completes once this returns.
    virtual QCoro::Task<> didReceive(UNUserNotificationCenter &center, UNNotificationResponse response) = 0;
};

class UNUserNotificationCenter
{
public:
    virtual ~UNUserNotificationCenter() = default;

    static UNUserNotificationCenter &current();
    static void setCurrent(std::shared_ptr<UNUserNotificationCenter> center);

    void setDelegate(UNUserNotificationCenterDelegate *delegate) { m_delegate = delegate; }
    UNUserNotificationCenterDelegate *delegate() const { return m_delegate; }

    virtual void setNotificationCategories(QList<UNNotificationCategory> categories) = 0;
    // As a phone answers: a state that cannot be read comes back as not determined.
    virtual QCoro::Task<UNNotificationSettings> getNotificationSettings() = 0;
    // The same, but a state that could not be read is a failure saying why, for callers that must
    // not take "not determined" for the user's answer. A service that always knows its state need
    // not override it.
    virtual QCoro::Task<Result<UNNotificationSettings>> readNotificationSettings();
    // Whether permission is granted; may ask the user.
    virtual QCoro::Task<Result<bool>> requestAuthorization(int options) = 0;
    virtual QCoro::Task<Result<void>> add(UNNotificationRequest request) = 0;

    // The service side: hands a response to the delegate and returns once it has been handled.
    QCoro::Task<> deliverResponse(UNNotificationResponse response);
    QCoro::Task<int> presentInForeground(UNNotification notification);

    static inline const QString failureDomain = QStringLiteral("UNErrorDomain");

private:
    UNUserNotificationCenterDelegate *m_delegate = nullptr;
};

// The Linux service: everything kept in the service store, asked for through the permission prompt;
// the alarm service daemon delivers the requests and is told of each before `add` succeeds.
class StoreNotificationCenter : public UNUserNotificationCenter
{
public:
    // Null: the process's shared store, opened at each use until that succeeds.
    explicit StoreNotificationCenter(std::shared_ptr<ServiceStore> store);

    // What the service keeps of one request; more is refused, never cut.
    static constexpr qsizetype maxIdentifierLength = 1000; // characters
    static constexpr qsizetype maxTitleLength = 1000;
    static constexpr qsizetype maxBodyLength = 4000;
    static constexpr qsizetype maxUserInfoBytes = 4096;    // the user info's JSON

    void setNotificationCategories(QList<UNNotificationCategory> categories) override;
    QCoro::Task<UNNotificationSettings> getNotificationSettings() override;
    QCoro::Task<Result<UNNotificationSettings>> readNotificationSettings() override;
    QCoro::Task<Result<bool>> requestAuthorization(int options) override;
    QCoro::Task<Result<void>> add(UNNotificationRequest request) override;

    static inline const QString serviceName = QStringLiteral("notifications");

private:
    std::shared_ptr<ServiceStore> m_store;
};
