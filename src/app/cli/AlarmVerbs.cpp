#include "core/AlarmCenter.h"
#include "settings/AlarmSoundMode.h"
#include "cli/CommandVerbs.h"
#include "screen/ScreenActions.h"
#include "screen/ScreenText.h"
#include "settings/SettingsStore.h"
#include "app/VorlaneApp.h"

#include <QFileInfo>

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
    if (context.args.value(0) == QLatin1String("import") && context.args.size() == 2) {
        // As the file picker's completion: the file is taken from where the user points.
        AlarmCenter &center = context.app.alarmCenter();
        const bool imported = ScreenActions::importAlarmSound(settings(context), center,
                                                              QFileInfo(context.args.at(1)).absoluteFilePath());
        co_return report(context, center.lastMessage(), !imported);
    }
    if (context.args == QStringList{QStringLiteral("reset")}) {
        AlarmCenter &center = context.app.alarmCenter();
        ScreenActions::resetAlarmSound(settings(context), center);
        co_return report(context, center.lastMessage(), false);
    }
    co_return usageError(context, QStringLiteral("usage: vorlane sound mode automatic|bundledNormal|bundledLoud|custom "
                                                 "| vorlane sound import FILE | vorlane sound reset"));
}

QCoro::Task<int> CommandVerbs::widget(CommandLine::Context &context)
{
    if (context.args != QStringList{QStringLiteral("show-sample")})
        co_return usageError(context, QStringLiteral("usage: vorlane widget show-sample"));
    AlarmCenter &center = context.app.alarmCenter();
    const bool stored = ScreenActions::showSampleInWidget(center);
    co_return report(context, center.lastMessage(), !stored);
}
