/*
 * Implements the poll, test-alarm, sound, widget and alarms verbs of the command line. Each verb
 * checks its arguments first and returns a usage error before any work. poll and test-alarm run
 * startUp, await an AlarmCenter call and then read the outcome from lastMessage(). sound and
 * widget go through ScreenActions, so the terminal takes the same paths as the screen. alarms
 * reads pending items straight from the ServiceStore.
 */
#include "core/AlarmCenter.h"
#include "settings/AlarmSoundMode.h"
#include "cli/CommandVerbs.h"
#include "screen/ScreenActions.h"
#include "screen/ScreenText.h"
#include "settings/SettingsStore.h"
#include "app/VorlaneApp.h"
#include "cli/TerminalPermissionPrompter.h"
#include "cli/TerminalText.h"
#include "platform/AlarmManager.h"
#include "platform/ServiceStore.h"
#include "platform/UserNotifications.h"

#include <QFileInfo>
#include <algorithm>
#include <memory>

namespace {
// Scheduling asks for the alarm permission when it was never decided, as the screen does with
// its dialog; here the question goes to the terminal. Without one nobody is asked, the permission
// stays undecided and the alarm becomes a notification, which the user hears about on stderr.
class TerminalQuestion
{
public:
    // Installing the prompter in the constructor and removing it in the destructor ties the
    // terminal question to the block that holds this object, so callers wrap exactly the awaited
    // scheduling call.
    explicit TerminalQuestion(CommandLine::Context &context)
        : m_context(context)
        , m_prompter(std::make_shared<TerminalPermissionPrompter>())
    {
        PermissionPrompter::setCurrent(m_prompter);
    }
    ~TerminalQuestion()
    {
        PermissionPrompter::setCurrent(nullptr);
        // Checked after the prompter is removed, so the warning is written once, after the call
        // has finished.
        if (m_prompter->wasUnanswered()) {
            m_context.err << "vorlane: the alarm permission is still undecided, so alarms become notifications. "
                             "Run 'vorlane permission alarms' on a terminal to decide.\n";
            m_context.err.flush();
        }
    }
    // A copy would run the destructor twice, clearing the prompter and possibly printing the
    // warning twice.
    TerminalQuestion(const TerminalQuestion &) = delete;
    TerminalQuestion &operator=(const TerminalQuestion &) = delete;

private:
    CommandLine::Context &m_context;
    std::shared_ptr<TerminalPermissionPrompter> m_prompter;
};
}

QCoro::Task<int> CommandVerbs::poll(CommandLine::Context &context)
{
    if (!context.args.isEmpty())
        co_return usageError(context, QStringLiteral("'poll' takes no arguments"));
    co_await startUp(context);
    AlarmCenter &center = context.app.alarmCenter();
    {
        // The block closes before report, so any undecided-permission warning reaches stderr
        // before the result line.
        const TerminalQuestion question(context);
        co_await center.pollPendingAlarms();
    }
    // Failure is judged from the message prefix, so rewording AlarmCenter's messages changes the
    // exit status.
    co_return report(context, center.lastMessage(), center.lastMessage().startsWith(QLatin1String("Poll failed: ")));
}

QCoro::Task<int> CommandVerbs::testAlarm(CommandLine::Context &context)
{
    const QString which = context.args.value(0);
    // value(0) is empty when no argument is given, so a bare "test-alarm" fails here, as do
    // "test-alarm urgent" and a second argument.
    if (context.args.size() != 1 || (which != QLatin1String("normal") && which != QLatin1String("loud")))
        co_return usageError(context, QStringLiteral("usage: vorlane test-alarm normal|loud"));
    co_await startUp(context);
    AlarmCenter &center = context.app.alarmCenter();
    {
        const TerminalQuestion question(context);
        co_await center.scheduleTestAlarm(which == QLatin1String("normal") ? AlarmJob::Severity::normal
                                                                           : AlarmJob::Severity::loud);
    }
    co_return report(context, center.lastMessage(),
                     center.lastMessage().startsWith(QLatin1String("Test alarm failed: ")));
}

QCoro::Task<int> CommandVerbs::sound(CommandLine::Context &context)
{
    if (context.args.value(0) == QLatin1String("mode")) {
        const auto mode = alarmSoundModeFromRawValue(context.args.value(1));
        // The count is checked after parsing, so "sound mode bundledLoud extra" is rejected even
        // though the mode is valid.
        if (context.args.size() != 2 || !mode)
            co_return usageError(context,
                                 QStringLiteral("usage: vorlane sound mode automatic|bundledNormal|bundledLoud|custom"));
        // As the screen's segmented choice: the setting changes and no status line is written,
        // so the verb shows the "Selected" row that follows from it.
        SettingsStore &store = settings(context);
        store.setAlarmSoundMode(rawValue(*mode));
        // A non-empty settingsProblem means the mode was not stored, and the verb reports it as a
        // failure.
        if (!store.settingsProblem().isEmpty())
            co_return report(context, QStringLiteral("Sound mode not saved: ") + store.settingsProblem(), true);
        co_return report(context,
                         QStringLiteral("Selected: ")
                             + ScreenText::soundSelectionLabel(store.alarmSoundMode(), store.alarmSoundName()),
                         false);
    }
    if (context.args.value(0) == QLatin1String("import") && context.args.size() == 2) {
        // As the file picker's completion: the file is taken from where the user points.
        AlarmCenter &center = context.app.alarmCenter();
        // The file name is made absolute against the current working directory, so a relative path
        // works as the user typed it.
        const bool imported = ScreenActions::importAlarmSound(settings(context), center,
                                                              QFileInfo(context.args.at(1)).absoluteFilePath());
        co_return report(context, center.lastMessage(), !imported);
    }
    // "reset" is accepted only on its own; "reset now" falls through to the usage error.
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
    // A false result from storing the sample gives a failure status.
    const bool stored = ScreenActions::showSampleInWidget(center);
    co_return report(context, center.lastMessage(), !stored);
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
    // When either query fails, the failed one's error is shown; when both fail, the alarms error
    // is the one shown.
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
        // Done items are left out of both lists, so only scheduled or still-active items are
        // printed.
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
    // stable_sort keeps ties in insertion order: an alarm and a notification due at the same
    // second print alarm first, since alarms were appended first.
    std::stable_sort(rows.begin(), rows.end(), [](const Row &a, const Row &b) { return a.at < b.at; });
    for (const Row &row : rows) {
        // One line per item, whatever the title holds.
        context.out << row.at.toLocalTime().toString(QStringLiteral("yyyy-MM-dd HH:mm:ss")) << "  " << row.state
                    << "  " << row.kind << "  " << TerminalText::escaped(row.title) << "\n";
    }
    context.out.flush();
    co_return CommandLine::success;
}
