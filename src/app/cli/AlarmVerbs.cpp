#include "core/AlarmCenter.h"
#include "settings/AlarmSoundMode.h"
#include "cli/CommandVerbs.h"
#include "screen/ScreenText.h"
#include "settings/SettingsStore.h"
#include "app/VorlaneApp.h"
#include "platform/AlarmManager.h"
#include "platform/ServiceStore.h"
#include "platform/UserNotifications.h"

#include <algorithm>

QCoro::Task<int> CommandVerbs::poll(CommandLine::Context &context)
{
    if (!context.args.isEmpty())
        co_return usageError(context, QStringLiteral("'poll' takes no arguments"));
    co_await startUp(context);
    AlarmCenter &center = context.app.alarmCenter();
    co_await center.pollPendingAlarms();
    co_return report(context, center.lastMessage(), center.lastMessage().startsWith(QLatin1String("Poll failed: ")));
}

QCoro::Task<int> CommandVerbs::testAlarm(CommandLine::Context &context)
{
    const QString which = context.args.value(0);
    if (context.args.size() != 1 || (which != QLatin1String("normal") && which != QLatin1String("loud")))
        co_return usageError(context, QStringLiteral("usage: vorlane test-alarm normal|loud"));
    co_await startUp(context);
    AlarmCenter &center = context.app.alarmCenter();
    co_await center.scheduleTestAlarm(which == QLatin1String("normal") ? AlarmJob::Severity::normal
                                                                       : AlarmJob::Severity::loud);
    co_return report(context, center.lastMessage(),
                     center.lastMessage().startsWith(QLatin1String("Test alarm failed: ")));
}

QCoro::Task<int> CommandVerbs::sound(CommandLine::Context &context)
{
    if (context.args.value(0) == QLatin1String("mode")) {
        const auto mode = alarmSoundModeFromRawValue(context.args.value(1));
        if (context.args.size() != 2 || !mode)
            co_return usageError(context,
                                 QStringLiteral("usage: vorlane sound mode automatic|bundledNormal|bundledLoud|custom"));
        // As the screen's segmented choice: the setting changes and no status line is written,
        // so the verb shows the "Selected" row that follows from it.
        SettingsStore &store = settings(context);
        store.setAlarmSoundMode(rawValue(*mode));
        co_return report(context,
                         QStringLiteral("Selected: ")
                             + ScreenText::soundSelectionLabel(store.alarmSoundMode(), store.alarmSoundName()),
                         false);
    }
    co_return usageError(context, QStringLiteral("usage: vorlane sound mode automatic|bundledNormal|bundledLoud|custom "
                                                 "(import and reset are not available yet)"));
}

QCoro::Task<int> CommandVerbs::widget(CommandLine::Context &context)
{
    co_return usageError(context, QStringLiteral("'widget' is not available yet"));
}

QCoro::Task<int> CommandVerbs::alarms(CommandLine::Context &context)
{
    if (!context.args.isEmpty())
        co_return usageError(context, QStringLiteral("'alarms' takes no arguments"));
    const auto store = ServiceStore::shared();
    if (!store)
        co_return report(context, QStringLiteral("Alarms unavailable: ") + store.error().description, true);
    const auto alarms = (*store)->alarms();
    const auto requests = (*store)->notifications();
    if (!alarms || !requests)
        co_return report(context,
                         QStringLiteral("Alarms unavailable: ")
                             + (alarms ? requests.error() : alarms.error()).description,
                         true);

    struct Row {
        QDateTime at;
        QString state;
        QString kind;
        QString title;
    };
    QList<Row> rows;
    for (const auto &alarm : *alarms) {
        if (alarm.state != ServiceStore::ItemState::done)
            rows.append({alarm.fireAt, ServiceStore::stateName(alarm.state), QStringLiteral("alarm"),
                         AlarmConfiguration::fromJson(alarm.configuration).attributes.presentation.alert.title});
    }
    for (const auto &request : *requests) {
        if (request.state != ServiceStore::ItemState::done)
            rows.append({request.deliverAt, ServiceStore::stateName(request.state), QStringLiteral("notification"),
                         UNNotificationRequest::fromJson(request.request).content.title});
    }
    if (rows.isEmpty())
        co_return report(context, QStringLiteral("No alarms pending"), false);
    std::stable_sort(rows.begin(), rows.end(), [](const Row &a, const Row &b) { return a.at < b.at; });
    for (Row &row : rows) {
        // One line per item, whatever the title holds.
        for (QChar &c : row.title) {
            if (c.category() == QChar::Other_Control || c == QChar::LineSeparator || c == QChar::ParagraphSeparator)
                c = u' ';
        }
        context.out << row.at.toLocalTime().toString(QStringLiteral("yyyy-MM-dd HH:mm:ss")) << "  " << row.state
                    << "  " << row.kind << "  " << row.title << "\n";
    }
    context.out.flush();
    co_return CommandLine::success;
}
