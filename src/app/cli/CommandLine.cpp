/*
 * Runs the command line by matching its first argument against one static verb table, which also
 * produces the help text and the listing shown when there is no display. Adding a row there makes
 * a verb callable and documented at once. run handles help and version first, then hands the
 * remaining arguments to the matched handler in a Context. The status verb and the helpers shared
 * by all verbs (usage errors, settings with their problems reported, start-up, status line output)
 * are defined here.
 */
#include "cli/CommandLine.h"

#include "core/AlarmCenter.h"
#include "cli/CommandVerbs.h"
#include "cli/TerminalText.h"
#include "screen/ScreenText.h"
#include "settings/SettingsStore.h"
#include "app/VorlaneApp.h"
#include "platform/OperatingSystem.h"

namespace {
using Handler = QCoro::Task<int> (*)(CommandLine::Context &);

// One row of the verb table. `name` is matched against the first argument, `usage` and `summary`
// are printed by helpText, and `handler` gets the remaining arguments.
struct Verb {
    const char *name;
    const char *usage;
    const char *summary;
    Handler handler;
};

QCoro::Task<int> statusVerb(CommandLine::Context &context)
{
    if (!context.args.isEmpty())
        co_return CommandVerbs::usageError(context, QStringLiteral("'status' takes no arguments"));
    // Start-up reads the permission states afresh, so the rows show what was just read rather than
    // the defaults the alarm center starts with.
    co_await CommandVerbs::startUp(context);
    // Only the values are escaped; the labels come from ScreenText.
    for (const auto &[label, value] : ScreenText::statusRows(context.app.settings(), context.app.alarmCenter()))
        context.out << label << ": " << TerminalText::escaped(value) << "\n";
    context.out.flush();
    // The services answer a state they could not read as "not determined": that must not pass for
    // the user's answer.
    const QString unreadable = context.app.alarmCenter().permissionProblem();
    if (!unreadable.isEmpty()) {
        context.err << "vorlane: the permission states could not be read: " << TerminalText::escaped(unreadable) << "\n";
        context.err.flush();
    }
    // Values that are not the stored ones (or an id that was not kept) are no status to rely on.
    const bool trustworthy = context.app.settings().settingsProblem().isEmpty() && unreadable.isEmpty();
    co_return trustworthy ? CommandLine::success : CommandLine::failure;
}

const QList<Verb> &verbs()
{
    // Built once on the first call. The order of rows is the order of the help text and the
    // no-display listing, and the first row whose name matches wins in run.
    static const QList<Verb> table{
        {"status", "vorlane status", "the main screen's values, one \"Label: value\" a line", &statusVerb},
        {"register", "vorlane register", "register this device with the bridge", &CommandVerbs::registerDevice},
        {"poll", "vorlane poll", "fetch the bridge's pending alarms and schedule them", &CommandVerbs::poll},
        {"test-alarm", "vorlane test-alarm normal|loud", "schedule a test alarm five seconds from now",
         &CommandVerbs::testAlarm},
        {"permission", "vorlane permission notifications|alarms|screen-time [--allow|--deny|--reset]",
         "request a permission; --reset forgets an earlier decision", &CommandVerbs::permission},
        {"server", "vorlane server set URL | vorlane server reset", "set the bridge URL, or go back to the default",
         &CommandVerbs::server},
        {"token", "vorlane token set | vorlane token clear",
         "read the bridge token from standard input and keep it in the keyring, or remove it", &CommandVerbs::token},
        {"alarms", "vorlane alarms", "what the alarm service holds: pending, ringing and missed alarms and notifications",
         &CommandVerbs::alarms},
        {"sound", "vorlane sound mode automatic|bundledNormal|bundledLoud|custom | sound import FILE | sound reset",
         "choose or import the alarm sound", &CommandVerbs::sound},
        {"widget", "vorlane widget show-sample", "show a sample current task in the widget", &CommandVerbs::widget},
        {"perform-intent", "vorlane perform-intent stop|snooze --alarm-id ID",
         "run by the alarm service when an alarm is stopped or snoozed", &CommandVerbs::performIntent},
        {"notification-response", "vorlane notification-response --action ID --user-info JSON",
         "run by the notification service; ID \"default\" for a tap, \"dismiss\" for a dismissal",
         &CommandVerbs::notificationResponse},
    };
    return table;
}
}

int CommandVerbs::usageError(CommandLine::Context &context, const QString &message)
{
    // Escaped because the message can carry user input, such as the unknown verb's text.
    context.err << "vorlane: " << TerminalText::escaped(message) << "\nTry 'vorlane --help'.\n";
    context.err.flush();
    return CommandLine::usageError;
}

SettingsStore &CommandVerbs::settings(CommandLine::Context &context)
{
    // Remembers which store's problems were last printed, so repeated calls with the same store in
    // one run print them once. A different store is reported again.
    static const SettingsStore *reported = nullptr;
    SettingsStore &settings = context.app.settings();
    if (reported != &settings) {
        // On stderr, so scripts reading stdout see only the status line.
        for (const QString &problem : {settings.settingsProblem(), settings.tokenStorageProblem()}) {
            if (!problem.isEmpty())
                context.err << "vorlane: " << TerminalText::escaped(problem) << "\n";
        }
        context.err.flush();
    }
    reported = &settings;
    return settings;
}

QCoro::Task<> CommandVerbs::startUp(CommandLine::Context &context)
{
    // Goes through settings(), so any stored problems are printed before configure keeps the store
    // and refreshes the permission states.
    co_await context.app.alarmCenter().configure(&settings(context));
}

int CommandVerbs::report(CommandLine::Context &context, const QString &line, bool failed)
{
    // One status line stays one line, whatever the bridge put into it.
    context.out << TerminalText::escaped(line) << "\n";
    context.out.flush();
    // The exit code follows only `failed`; the line itself is not inspected here.
    return failed ? CommandLine::failure : CommandLine::success;
}

QString CommandLine::versionText()
{
    // Falls back to "0.1.0" when the bundle has no short version.
    return QStringLiteral("vorlane %1\n").arg(Bundle::shortVersion().value_or(QStringLiteral("0.1.0")));
}

QString CommandLine::helpText()
{
    QString text = QStringLiteral("Usage: vorlane [VERB [ARGS...]]\n\n"
                                  "Without a verb, opens the main screen.\n\nVerbs:\n");
    for (const Verb &verb : verbs())
        text += QStringLiteral("  %1\n      %2\n").arg(QLatin1String(verb.usage), QLatin1String(verb.summary));
    text += QStringLiteral("\nOptions:\n  --help       show this text\n  --version    show the version\n\n"
                           "Each verb prints its status line and exits 0, 1 when the line reports a failure,\n"
                           "or 2 on a usage error. Settings follow XDG_CONFIG_HOME, data XDG_DATA_HOME.\n");
    return text;
}

bool CommandLine::wantsMainScreen(const QStringList &arguments)
{
    // Any argument at all, even an unknown one, goes to run instead of the window.
    return arguments.isEmpty();
}

QCoro::Task<int> CommandLine::runWithoutDisplay(VorlaneApp &app, QTextStream &out, QTextStream &err)
{
    out << "vorlane: no display found (neither DISPLAY nor WAYLAND_DISPLAY is set), so the main screen "
           "cannot open.\n\n";
    // Empty arguments, so statusVerb's no-arguments check passes.
    Context context{app, {}, out, err};
    // The status verb's exit code is dropped: this path returns success even when the status is
    // not trustworthy.
    co_await statusVerb(context);
    out << "\nEvery control of the main screen is also a verb:\n";
    for (const Verb &verb : verbs()) {
        // These two are run by the alarm and notification services, not by a person.
        if (qstrcmp(verb.name, "perform-intent") == 0 || qstrcmp(verb.name, "notification-response") == 0)
            continue;
        out << "  " << verb.usage << "\n";
    }
    out << "\nRun 'vorlane --help' for what each verb does.\n";
    out.flush();
    co_return success;
}

QCoro::Task<int> CommandLine::run(VorlaneApp &app, QStringList arguments, QTextStream &out, QTextStream &err)
{
    // value(0) gives an empty string on an empty list, so an empty list ends in "unknown verb ''"
    // rather than out of range.
    const QString first = arguments.value(0);
    if (first == QLatin1String("--help") || first == QLatin1String("-h") || first == QLatin1String("help")) {
        out << helpText();
        out.flush();
        co_return success;
    }
    if (first == QLatin1String("--version")) {
        out << versionText();
        out.flush();
        co_return success;
    }
    for (const Verb &verb : verbs()) {
        if (first == QLatin1String(verb.name)) {
            // mid(1) drops the verb's own name, so handlers see only their arguments.
            Context context{app, arguments.mid(1), out, err};
            co_return co_await verb.handler(context);
        }
    }
    Context context{app, {}, out, err};
    // Reached for anything unmatched, including options other than --help, -h and --version.
    co_return CommandVerbs::usageError(context, QStringLiteral("unknown verb '%1'").arg(first));
}
