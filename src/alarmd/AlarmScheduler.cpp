/*
 * Moves the store's alarms and notifications from pending to ringing or missed and then to done.
 * scan() reads the store, either whole or only the changes since the last revision, rings due
 * alarms, delivers due notifications and arms the wake timer for the earliest time still to come.
 * Each shown item lives in m_presented as a shared Presented under its "a<slot>" or
 * "n<identifier>" key. show() gives that Presented the server's notice id once the asynchronous
 * Notify returns. Answers and closings from the server are matched back by that id and end in
 * finish(), which stops the sound, writes done to the store and may close the notice.
 */
#include "alarmd/AlarmScheduler.h"

#include "alarmd/AlarmSound.h"
#include "alarmd/AnswerLauncher.h"
#include "alarmd/WakeTimer.h"
#include "platform/AlarmManager.h"
#include "platform/Clock.h"
#include "platform/UserNotifications.h"

#include <QJsonDocument>
#include <QPointer>
#include <QTimer>
#include <cstdio>

namespace {
// An item found this long past its time did not ring on time (the service was down, the machine
// asleep) and says so.
constexpr qint64 kLateAfterMs = 1000;
// A store that could not be read (busy, say) is read again this much later.
constexpr qint64 kRetryAfterMs = 5000;

// Action identifiers sent with an alarm's notice and matched in onAction: stop runs the stop
// intent, and any other offered action runs the secondary intent.
const QString kStopAction = QStringLiteral("stop");
const QString kSecondaryAction = QStringLiteral("secondary");

void warn(const QString &text)
{
    std::fprintf(stderr, "vorlane-alarmd: %s\n", qPrintable(text));
}

// "alarmID" -> "alarm-id": an intent parameter as the app's command line spells its option.
QString optionName(const QString &parameter)
{
    QString option = QStringLiteral("--");
    for (qsizetype i = 0; i < parameter.size(); ++i) {
        const QChar c = parameter.at(i);
        // A dash goes only where a capital follows a lower-case letter, so a run of capitals stays
        // one word: "secondIntentURL" gives "--second-intent-url".
        if (c.isUpper() && i > 0 && parameter.at(i - 1).isLower())
            option += u'-';
        option += c.toLower();
    }
    return option;
}

QStringList intentArguments(const AppIntentInvocation &intent)
{
    QStringList arguments{QStringLiteral("perform-intent"), intent.intent};
    // Only string values become options; a parameter with any other JSON type is dropped without a
    // warning.
    for (auto it = intent.parameters.begin(); it != intent.parameters.end(); ++it) {
        if (it.value().isString())
            arguments << optionName(it.key()) << it.value().toString();
    }
    return arguments;
}

// Slot 7 gives "a7"; notifications take an "n" prefix, so the two kinds never share a key in
// m_presented or m_due.
QString alarmKey(qint64 slot)
{
    return u'a' + QString::number(slot);
}

// Ringing alarms use urgency 2, and missed alarms and notifications use 1; resident asks the
// server to keep the notice after an action, and finish() closes it then.
QVariantMap hints(uchar urgency, bool resident)
{
    QVariantMap map{{QStringLiteral("urgency"), QVariant::fromValue(urgency)},
                    {QStringLiteral("desktop-entry"), QStringLiteral("vorlane")},
                    // The service plays the sound itself, looped for alarms.
                    {QStringLiteral("suppress-sound"), true}};
    if (resident)
        map.insert(QStringLiteral("resident"), true);
    return map;
}
}

// The alarm fields are used only when isAlarm is set, and the notification fields otherwise.
// noticeId stays 0 until show() learns the server's id, and byNotice never matches 0. answered
// blocks a second answer, and limit exists only while an alarm rings.
struct AlarmScheduler::Presented {
    QString key;
    bool isAlarm = true;
    QDateTime due;
    // A system alarm.
    qint64 slot = 0;
    AlarmConfiguration configuration;
    // A notification.
    QString identifier;
    QDateTime addedAt;
    UNNotificationRequest request;
    std::optional<UNNotificationCategory> category;

    DesktopNotifications::Notice notice;
    QStringList offeredActions;
    uint noticeId = 0;
    bool answered = false;
    std::unique_ptr<AlarmSound> sound;
    std::unique_ptr<QTimer> limit;
};

AlarmScheduler::AlarmScheduler(std::shared_ptr<ServiceStore> store, WakeTimer &timer,
                               DesktopNotifications &notifications, AnswerLauncher &launcher,
                               std::chrono::milliseconds ringLimit, QObject *parent)
    : QObject(parent)
    , m_store(std::move(store))
    , m_timer(timer)
    , m_notifications(notifications)
    , m_launcher(launcher)
    , m_ringLimit(ringLimit)
{
    // Both the deadline and a wall-clock change lead to a whole read, since a clock change can
    // make any pending item due.
    connect(&m_timer, &WakeTimer::fired, this, [this] { reload(); });
    connect(&m_timer, &WakeTimer::clockChanged, this, [this] { reload(); });
    connect(&m_notifications, &DesktopNotifications::actionInvoked, this, &AlarmScheduler::onAction);
    connect(&m_notifications, &DesktopNotifications::closed, this, &AlarmScheduler::onClosed);
}

AlarmScheduler::~AlarmScheduler() = default;

QString AlarmScheduler::missedLine(const QDateTime &due)
{
    return QStringLiteral("Missed at ") + due.toLocalTime().toString(QStringLiteral("HH:mm"));
}

std::optional<QString> AlarmScheduler::reload()
{
    return scan(true);
}

std::optional<QString> AlarmScheduler::catchUp()
{
    return scan(false);
}

// Keeps m_due and m_dueOrder in step: the old pair must be erased with the old time before the new
// one goes in. setDue("a3", 2000) on "a3" at 1000 erases {1000,"a3"} and inserts {2000,"a3"};
// nullopt only removes.
void AlarmScheduler::setDue(const QString &key, std::optional<qint64> due)
{
    if (const auto known = m_due.constFind(key); known != m_due.constEnd()) {
        m_dueOrder.erase({*known, key});
        m_due.erase(known);
    }
    if (due) {
        m_due.insert(key, *due);
        m_dueOrder.insert({*due, key});
    }
}

std::optional<QString> AlarmScheduler::scan(bool everything)
{
    // The first scan is always whole, so that items rung or missed by an earlier run are found
    // again.
    bool whole = everything || m_firstScan;
    // -1 asks the store for everything.
    auto changes = m_store->changesSince(whole ? -1 : m_revision);
    // A removed item leaves no row to read: only a whole read tells what is gone.
    if (changes && !whole && changes->removals != m_removals) {
        whole = true;
        changes = m_store->changesSince(-1);
    }
    // On failure nothing is changed, including m_firstScan; the timer is armed 5 s ahead, and its
    // fire runs a whole reload.
    if (!changes) {
        const QString problem = changes.error().description;
        warn(problem);
        m_timer.arm(Clock::now().toMSecsSinceEpoch() + kRetryAfterMs);
        return problem;
    }
    const qint64 now = Clock::now().toMSecsSinceEpoch();
    // Every item already due at start-up counts as late, since the service was not running at its
    // time.
    const bool startUp = m_firstScan;
    m_firstScan = false;
    // A whole read rebuilds the wait lists from nothing, so an item missing from the read is no
    // longer waited for.
    if (whole) {
        m_due.clear();
        m_dueOrder.clear();
    }
    QSet<QString> held; // what a whole read found, to tell what is gone
    // With now at 10000, an item due at 8500 is late (1500 > 1000), and one due at 9200 rings on
    // time.
    const auto isLate = [&](qint64 due) { return startUp || now - due > kLateAfterMs; };

    for (const ServiceStore::ScheduledAlarm &alarm : std::as_const(changes->alarms)) {
        const QString key = alarmKey(alarm.slot);
        if (whole)
            held.insert(key);
        // Cleared first, so that an item now ringing, missed or done drops out of the wait lists.
        setDue(key, std::nullopt);
        const qint64 due = alarm.fireAt.toMSecsSinceEpoch();
        const auto shown = m_presented.value(key);
        switch (alarm.state) {
        case ServiceStore::ItemState::pending:
            if (shown) // scheduled anew while ringing: the old ring is over, unanswered
                finish(key, true);
            if (due <= now)
                ring(alarm, isLate(due));
            else
                setDue(key, due);
            break;
        case ServiceStore::ItemState::ringing:
        case ServiceStore::ItemState::missed:
            // Rung by an earlier run of the service, whose notice no longer answers to us.
            if (!shown)
                ring(alarm, true, alarm.state == ServiceStore::ItemState::missed);
            break;
        case ServiceStore::ItemState::done:
            break;
        }
    }
    for (const ServiceStore::PendingNotification &request : std::as_const(changes->notifications)) {
        const QString key = QStringLiteral("n") + request.identifier;
        if (whole)
            held.insert(key);
        setDue(key, std::nullopt);
        const qint64 due = request.deliverAt.toMSecsSinceEpoch();
        const auto shown = m_presented.value(key);
        // A pending request is handled whether shown or not. Ringing or missed requests already
        // shown are left as they are, and only unshown ones are delivered again as late.
        if (request.state == ServiceStore::ItemState::pending) {
            // A request added again while its notice is up takes that notice over once it is due.
            if (due <= now)
                deliver(request, isLate(due));
            else
                setDue(key, due);
        } else if (request.state != ServiceStore::ItemState::done && !shown) {
            deliver(request, true);
        }
    }
    // A shown item that a whole read did not return has been removed from the store, so it is
    // finished and its notice closed.
    if (whole) {
        for (const QString &key : m_presented.keys()) {
            if (!held.contains(key))
                finish(key, true);
        }
    }
    // Recorded only after a successful read, so a failed read is retried from the same revision.
    m_revision = changes->revision;
    m_removals = changes->removals;

    // The set is ordered by time, then by key, so its first entry is the earliest. With "a3" at
    // 2000 and "nX" at 1500, the timer is armed for 1500.
    m_armedFor = m_dueOrder.empty() ? -1 : m_dueOrder.begin()->first;
    if (m_armedFor < 0)
        m_timer.disarm();
    else
        m_timer.arm(m_armedFor);
    return std::nullopt;
}

void AlarmScheduler::ring(const ServiceStore::ScheduledAlarm &alarm, bool late, bool missed)
{
    auto presented = std::make_shared<Presented>();
    presented->key = alarmKey(alarm.slot);
    presented->slot = alarm.slot;
    presented->due = alarm.fireAt;
    presented->configuration = AlarmConfiguration::fromJson(alarm.configurationObject());
    // A missed alarm is already marked so in the store and keeps that state.
    if (!missed) {
        if (auto ok = m_store->setAlarmState(alarm.slot, alarm.fireAt, ServiceStore::ItemState::ringing); !ok)
            warn(ok.error().description);
    }

    const auto &alert = presented->configuration.attributes.presentation.alert;
    auto &notice = presented->notice;
    notice.summary = alert.title;
    notice.body = late ? missedLine(alarm.fireAt) : QString();
    // The stop control is the service's own; the secondary button is the app's.
    notice.actions = QStringList{kStopAction, QStringLiteral("Stop")};
    presented->offeredActions = {kStopAction};
    if (alert.secondaryButton) {
        notice.actions << kSecondaryAction << alert.secondaryButton->text;
        presented->offeredActions << kSecondaryAction;
    }
    notice.hints = hints(missed ? 1 : 2, true);
    // 0 keeps the notice up until it is answered or closed.
    notice.expireTimeout = 0;
    const QString key = presented->key;
    // Inserted before show(), which looks the key up to tell whether the item is still current
    // when the server answers.
    m_presented.insert(key, presented);
    if (missed) {
        show(key, notice);
        return;
    }

    show(key, notice); // first: starting the sound's process takes a few milliseconds
    presented->sound = std::make_unique<AlarmSound>();
    presented->sound->play(presented->configuration.sound.named.value_or(QString()), true);
    presented->limit = std::make_unique<QTimer>();
    presented->limit->setSingleShot(true);
    // The timeout captures the key, not the Presented, so an alarm that has already been finished
    // is simply not found.
    connect(presented->limit.get(), &QTimer::timeout, this, [this, key] { leaveAsMissed(key); });
    presented->limit->start(m_ringLimit);
}

void AlarmScheduler::deliver(const ServiceStore::PendingNotification &pending, bool late)
{
    const QString key = QStringLiteral("n") + pending.identifier;
    // Taken out first so that the new notice can replace the old notice id and the old sound can
    // be stopped.
    const auto earlier = m_presented.take(key);
    auto presented = std::make_shared<Presented>();
    presented->key = key;
    presented->isAlarm = false;
    presented->due = pending.deliverAt;
    presented->identifier = pending.identifier;
    presented->addedAt = pending.addedAt;
    presented->request = UNNotificationRequest::fromJson(pending.requestObject());
    if (auto ok = m_store->setNotificationState(pending.identifier, pending.addedAt, ServiceStore::ItemState::ringing); !ok)
        warn(ok.error().description);

    const UNNotificationContent &content = presented->request.content;
    // When several categories share the identifier, the last one wins; if categories cannot be
    // read, only the default action is offered.
    if (const auto categories = m_store->categories()) {
        for (const QJsonObject &json : *categories) {
            if (json.value(QStringLiteral("identifier")).toString() == content.categoryIdentifier)
                presented->category = UNNotificationCategory::fromJson(json);
        }
    }
    auto &notice = presented->notice;
    notice.summary = content.title;
    notice.body = content.body;
    if (late)
        notice.body = notice.body.isEmpty() ? missedLine(pending.deliverAt)
                                            : notice.body + u'\n' + missedLine(pending.deliverAt);
    if (presented->category) {
        for (const UNNotificationAction &action : presented->category->actions) {
            notice.actions << action.identifier << action.title;
            presented->offeredActions << action.identifier;
        }
    }
    // The default action is always offered, last.
    notice.actions << UNNotificationDefaultActionIdentifier << QStringLiteral("Open");
    presented->offeredActions << UNNotificationDefaultActionIdentifier;
    // Not resident, so the server may remove the notice itself once an action is invoked.
    notice.hints = hints(1, false);
    // Adding an identifier again replaces what it showed.
    notice.replacesId = earlier ? earlier->noticeId : 0;
    if (earlier && earlier->sound)
        earlier->sound->stop();

    m_presented.insert(key, presented);
    show(key, notice);
    if (content.sound) {
        presented->sound = std::make_unique<AlarmSound>();
        presented->sound->play(content.sound->name, false);
    }
}

QCoro::Task<> AlarmScheduler::show(QString key, DesktopNotifications::Notice notice)
{
    // The scheduler or the item may be gone by the time Notify returns, so both are held weakly
    // across the await.
    QPointer<AlarmScheduler> self(this);
    const std::weak_ptr<Presented> shownFor = m_presented.value(key);
    const auto [id, error] = co_await m_notifications.notify(notice);
    if (!self)
        co_return;
    const auto presented = shownFor.lock();
    // The key no longer maps to this Presented, because the item was answered, finished or
    // replaced meanwhile. The notice just shown is then closed, unless its id is the one the item
    // already held.
    if (!presented || m_presented.value(key) != presented) {
        // Answered or replaced while the server was still showing it.
        if (id && (!presented || presented->noticeId != *id))
            m_notifications.close(*id);
        co_return;
    }
    // Without an id, nothing from the server can reach this item; an alarm still rings, and its
    // limit still runs.
    if (!id) {
        warn(QStringLiteral("could not show \"%1\" (%2); %3")
                 .arg(notice.summary, error.isEmpty() ? QStringLiteral("no notification server") : error,
                      presented->isAlarm ? QStringLiteral("it rings without a notification")
                                         : QStringLiteral("it cannot be answered")));
        co_return;
    }
    presented->noticeId = *id;
}

// Runs when an alarm's ring limit ends, and does nothing for notifications or for alarms already
// finished.
void AlarmScheduler::leaveAsMissed(QString key)
{
    const auto presented = m_presented.value(key);
    if (!presented || !presented->isAlarm)
        return;
    if (presented->sound)
        presented->sound->stop();
    presented->limit.reset();
    if (auto ok = m_store->setAlarmState(presented->slot, presented->due, ServiceStore::ItemState::missed); !ok)
        warn(ok.error().description);
    // Still on screen, still answerable, but silent.
    presented->notice.body = missedLine(presented->due);
    presented->notice.hints = hints(1, true);
    // Replacing the shown notice updates it in place as a silent, lower-urgency missed alarm that
    // can still be answered.
    presented->notice.replacesId = presented->noticeId;
    show(key, presented->notice);
}

// Linear search over the shown items; id 0 means none, since items without a notice hold 0.
AlarmScheduler::Presented *AlarmScheduler::byNotice(uint id)
{
    if (id == 0)
        return nullptr;
    for (const auto &presented : std::as_const(m_presented)) {
        if (presented->noticeId == id)
            return presented.get();
    }
    return nullptr;
}

void AlarmScheduler::onAction(uint id, const QString &action)
{
    Presented *presented = byNotice(id);
    // Ignores a notice that is not ours, one already answered, and any action not offered, such as
    // a click on an alarm's body, which is never offered.
    if (!presented || presented->answered || !presented->offeredActions.contains(action))
        return;
    presented->answered = true;
    if (presented->isAlarm) {
        const auto &intent = action == kStopAction ? presented->configuration.stopIntent
                                                   : presented->configuration.secondaryIntent;
        // An alarm without an intent for that action still finishes; it just runs nothing.
        if (intent)
            m_launcher.run(intentArguments(*intent));
    } else {
        const QString userInfo = QString::fromUtf8(
            QJsonDocument(presented->request.content.userInfo).toJson(QJsonDocument::Compact));
        // The notification's userInfo goes to the app as compact JSON on its command line.
        m_launcher.run({QStringLiteral("notification-response"), QStringLiteral("--action"), action,
                        QStringLiteral("--user-info"), userInfo});
        if (presented->category) {
            for (const UNNotificationAction &offered : presented->category->actions) {
                // Only an action whose category marks it foreground raises the app's window.
                if (offered.identifier == action && (offered.options & UNNotificationActionOptions::foreground))
                    m_launcher.raiseWindow();
            }
        }
    }
    // The notice is closed explicitly, because resident alarm notices stay after an action.
    finish(presented->key, true);
}

void AlarmScheduler::onClosed(uint id, uint reason)
{
    Presented *presented = byNotice(id);
    // After an action some servers close the notice as dismissed too: that is no second answer,
    // and the answered item is already gone from here.
    if (!presented || presented->answered)
        return;
    // The freedesktop reason code for a notice the user dismissed.
    constexpr uint dismissedByUser = 2;
    // Only notifications whose category asks for a custom dismiss action report a dismissal to the
    // app.
    if (!presented->isAlarm && reason == dismissedByUser && presented->category
        && (presented->category->options & UNNotificationCategoryOptions::customDismissAction)) {
        const QString userInfo = QString::fromUtf8(
            QJsonDocument(presented->request.content.userInfo).toJson(QJsonDocument::Compact));
        m_launcher.run({QStringLiteral("notification-response"), QStringLiteral("--action"),
                        UNNotificationDismissActionIdentifier, QStringLiteral("--user-info"), userInfo});
    }
    // A system alarm closed without an action stops ringing; the service has no answer to run.
    finish(presented->key, false);
}

void AlarmScheduler::finish(const QString &key, bool closeNotice)
{
    // Removed before anything else, so a later action or close for the same notice finds nothing.
    const auto presented = m_presented.take(key);
    if (!presented)
        return;
    if (presented->sound)
        presented->sound->stop();
    presented->limit.reset();
    const auto ok = presented->isAlarm
        ? m_store->setAlarmState(presented->slot, presented->due, ServiceStore::ItemState::done)
        : m_store->setNotificationState(presented->identifier, presented->addedAt, ServiceStore::ItemState::done);
    if (!ok)
        warn(ok.error().description);
    // A notice never shown has id 0 and nothing to close, and one the server already closed is not
    // closed again.
    if (closeNotice && presented->noticeId)
        m_notifications.close(presented->noticeId);
}
