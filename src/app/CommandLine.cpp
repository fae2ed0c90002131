/*
 * Runs the command-line form of the app: help and version are answered first, then the first
 * argument is looked up by name in a table of verbs, and the matching handler gets a Context with
 * the remaining arguments and both streams. Anything else, including no arguments at all (reported
 * as unknown verb ''), is a usage error; wantsMainScreen tells apart the empty case, which opens
 * the screen instead. Verbs write results to out and problems to err and return an exit code.
 */
#include "app/CommandLine.h"

#include "app/AlarmCenter.h"
#include "app/ScreenText.h"
#include "app/SettingsStore.h"
#include "app/VorlaneApp.h"
#include "platform/OperatingSystem.h"

namespace {
using Handler = QCoro::Task<int> (*)(CommandLine::Context &);

// One row of the verb table: the name matched against the first argument, the two texts shown by
// --help, and the coroutine that runs it.
struct Verb {
    const char *name;
    const char *usage;
    const char *summary;
    Handler handler;
};

int reportUsageError(CommandLine::Context &context, const QString &message)
{
    // Every usage error has the same two-line shape on stderr and the same exit code, whatever the
    // verb.
    context.err << "vorlane: " << message << "\nTry 'vorlane --help'.\n";
    context.err.flush();
    return CommandLine::usageError;
}

// Settings are read when the first verb needs them; a keyring problem is reported once, on stderr,
// so scripts reading stdout see only the status line.
SettingsStore &settingsReportingProblems(CommandLine::Context &context)
{
    SettingsStore &settings = context.app.settings();
    // An empty problem text means the keyring was read without trouble, and nothing is written.
    if (!settings.tokenStorageProblem().isEmpty()) {
        context.err << "vorlane: " << settings.tokenStorageProblem() << "\n";
        context.err.flush();
    }
    return settings;
}

QCoro::Task<int> statusVerb(CommandLine::Context &context)
{
    if (!context.args.isEmpty())
        co_return reportUsageError(context, QStringLiteral("'status' takes no arguments"));
    SettingsStore &settings = settingsReportingProblems(context);
    // The center is configured with the settings before the rows are read, so the printed values
    // come from the current settings.
    co_await context.app.alarmCenter().configure(&settings);
    for (const auto &[label, value] : ScreenText::statusRows(settings, context.app.alarmCenter()))
        context.out << label << ": " << value << "\n";
    context.out.flush();
    co_return CommandLine::success;
}

const QList<Verb> &verbs()
{
    // A function-local static, built on first use, so the table exists before any verb or the help
    // text needs it.
    static const QList<Verb> table{
        {"status", "vorlane status", "the main screen's values, one \"Label: value\" a line", &statusVerb},
    };
    return table;
}
}

QString CommandLine::versionText()
{
    // "0.1.0" is printed when the bundle reports no short version.
    return QStringLiteral("vorlane %1\n").arg(Bundle::shortVersion().value_or(QStringLiteral("0.1.0")));
}

QString CommandLine::helpText()
{
    QString text = QStringLiteral("Usage: vorlane [VERB [ARGS...]]\n\n"
                                  "Without a verb, opens the main screen.\n\nVerbs:\n");
    for (const Verb &verb : verbs())
        text += QStringLiteral("  %1\n      %2\n").arg(QLatin1String(verb.usage), QLatin1String(verb.summary));
    text += QStringLiteral("\nOptions:\n  --help       show this text\n  --version    show the version\n\n"
                           "Settings follow XDG_CONFIG_HOME, data follows XDG_DATA_HOME.\n");
    return text;
}

bool CommandLine::wantsMainScreen(const QStringList &arguments)
{
    return arguments.isEmpty();
}

QCoro::Task<int> CommandLine::run(VorlaneApp &app, QStringList arguments, QTextStream &out, QTextStream &err)
{
    const QString first = arguments.value(0);
    // The bare word "help" is accepted as well as both option spellings.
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
            // The verb's own name is dropped, so a handler sees only its arguments.
            Context context{app, arguments.mid(1), out, err};
            // Awaited here so that the Context, which lives in this coroutine's frame, outlives
            // the handler that holds a reference to it.
            co_return co_await verb.handler(context);
        }
    }
    Context context{app, {}, out, err};
    co_return reportUsageError(context, QStringLiteral("unknown verb '%1'").arg(first));
}
