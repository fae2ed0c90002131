/*
 * Implements the setup verbs: device registration, permission requests and resets, the bridge URL,
 * and the bridge token. Each checks its arguments first and returns a usage error before changing
 * any state. It then runs the operation through AlarmCenter or SettingsStore and judges failure
 * from the status line's prefix or a store problem, printing through report. permission installs a
 * TerminalPermissionPrompter for the length of the request and afterwards reads whether it was
 * asked or went unanswered. token reads the token from standard input, hidden when that is a
 * terminal and read whole when it is a pipe.
 */
#include "cli/CommandVerbs.h"

#include "bridge/APIClient.h"
#include "core/AlarmCenter.h"
#include "screen/ScreenText.h"
#include "core/ScreenTimeCenter.h"
#include "settings/SettingsStore.h"
#include "cli/TerminalPermissionPrompter.h"
#include "cli/TerminalText.h"
#include "app/VorlaneApp.h"
#include "platform/AlarmManager.h"
#include "platform/AuthorizationCenter.h"
#include "platform/ServiceStore.h"
#include "platform/UserNotifications.h"

#include <QFile>
#include <cstdio>
#include <iostream>
#include <string>
#include <termios.h>
#include <unistd.h>

namespace {
enum class Permission { notifications, alarms, screenTime };

// Ties a command-line word to its permission, the name under which the service store keeps its
// authorization, and a title. serviceName is a reference to the services' static names.
struct PermissionEntry {
    QLatin1String argument;
    Permission permission;
    const QString &serviceName;
    QLatin1String title; // names the permission in the reset line
};

const QList<PermissionEntry> &permissionEntries()
{
    // Static, so the references and QLatin1String views in each entry stay valid for the whole
    // run.
    static const QList<PermissionEntry> entries{
        {QLatin1String("notifications"), Permission::notifications, StoreNotificationCenter::serviceName,
         QLatin1String("Notification")},
        {QLatin1String("alarms"), Permission::alarms, StoreAlarmManager::serviceName, QLatin1String("AlarmKit")},
        {QLatin1String("screen-time"), Permission::screenTime, StoreAuthorizationCenter::serviceName,
         QLatin1String("Screen Time")},
    };
    return entries;
}

// True only when the shared store is reachable, the read succeeded, an entry is present, and its
// value is non-zero. Any failure on the way counts as no earlier decision.
bool hasDecision(const QString &serviceName)
{
    const auto store = ServiceStore::shared();
    if (!store)
        return false;
    const auto stored = (*store)->authorization(serviceName);
    return stored && *stored && **stored != 0;
}

int resetPermission(CommandLine::Context &context, const PermissionEntry &entry)
{
    const QString title = entry.title;
    auto store = ServiceStore::shared();
    // Writing nullopt forgets the stored decision. A store that cannot be had turns its error into
    // the reset failure, so both cases share one report path.
    Result<void> forgotten = store ? (*store)->setAuthorization(entry.serviceName, std::nullopt) : fail(store.error());
    if (!forgotten)
        return CommandVerbs::report(context, title + QStringLiteral(" permission reset failed: ") + forgotten.error().description,
                                    true);
    return CommandVerbs::report(context, title + QStringLiteral(" permission reset; Vorlane will ask again at the next request"),
                                false);
}

// One line from the terminal with echo off, so the token does not stay on screen.
QString readHiddenLine()
{
    // tcgetattr fails when standard input is not a terminal; echo is then left alone and nothing
    // is restored afterwards.
    termios saved{};
    const bool restore = tcgetattr(STDIN_FILENO, &saved) == 0;
    if (restore) {
        termios hidden = saved;
        hidden.c_lflag &= ~tcflag_t(ECHO);
        // TCSAFLUSH also discards input typed ahead before the prompt.
        tcsetattr(STDIN_FILENO, TCSAFLUSH, &hidden);
    }
    // The prompt goes to stderr, so stdout carries only the status line.
    std::fputs("Bridge token: ", stderr);
    std::fflush(stderr);
    std::string line;
    // On end of input the line stays empty; token then refuses it through tokenInputProblem.
    std::getline(std::cin, line);
    if (restore)
        tcsetattr(STDIN_FILENO, TCSAFLUSH, &saved);
    // Ends the prompt's line, since the user's Enter was not echoed.
    std::fputs("\n", stderr);
    return QString::fromStdString(line);
}

// Everything on standard input less one line end, which `echo` and here-strings add.
QString readPipedToken()
{
    QFile input;
    // A stdin that cannot be opened gives an empty token, which is refused later.
    if (!input.open(stdin, QIODevice::ReadOnly))
        return {};
    QByteArray bytes = input.readAll();
    // Only one line end comes off: "abc\r\n" gives "abc", but "abc\n\n" gives "abc\n". Other
    // whitespace stays.
    if (bytes.endsWith('\n')) {
        bytes.chop(1);
        if (bytes.endsWith('\r'))
            bytes.chop(1);
    }
    return QString::fromUtf8(bytes);
}
}

QCoro::Task<int> CommandVerbs::registerDevice(CommandLine::Context &context)
{
    if (!context.args.isEmpty())
        co_return usageError(context, QStringLiteral("'register' takes no arguments"));
    co_await startUp(context);
    AlarmCenter &center = context.app.alarmCenter();
    co_await center.registerDevice();
    const QString line = center.lastMessage();
    // A bridge that answers ok false refused the device; scripts should hear that as much as a
    // bridge that could not be reached.
    const bool failed = line.startsWith(QLatin1String("Registration failed: ")) || !settings(context).registered();
    co_return report(context, line, failed);
}

QCoro::Task<int> CommandVerbs::permission(CommandLine::Context &context)
{
    const PermissionEntry *entry = nullptr;
    // Exact match against the table's words; the words differ, so at most one entry matches.
    for (const PermissionEntry &candidate : permissionEntries()) {
        if (context.args.value(0) == candidate.argument)
            entry = &candidate;
    }
    // At most one option may follow the permission word.
    if (!entry || context.args.size() > 2)
        co_return usageError(context, QStringLiteral("usage: vorlane permission notifications|alarms|screen-time "
                                                     "[--allow|--deny|--reset]"));
    const QString flag = context.args.value(1);
    std::optional<bool> presetAnswer;
    // --reset returns at once, with no prompter and no start-up. No option leaves presetAnswer
    // empty, so the prompter asks on the terminal.
    if (flag == QLatin1String("--allow"))
        presetAnswer = true;
    else if (flag == QLatin1String("--deny"))
        presetAnswer = false;
    else if (flag == QLatin1String("--reset"))
        co_return resetPermission(context, *entry);
    else if (!flag.isEmpty())
        co_return usageError(context, QStringLiteral("unknown option '%1' for 'permission'").arg(flag));

    // Read before the request, which may store a decision, so it tells whether one existed
    // beforehand.
    const bool decidedBefore = hasDecision(entry->serviceName);
    auto prompter = std::make_shared<TerminalPermissionPrompter>(presetAnswer);
    // Made current so the request asks through this prompter; it is uninstalled again right after
    // the switch, for every permission.
    PermissionPrompter::setCurrent(prompter);

    QString line;
    bool failed = false;
    AlarmCenter &center = context.app.alarmCenter();
    switch (entry->permission) {
    case Permission::notifications:
        co_await startUp(context);
        co_await center.requestNotificationPermission();
        line = center.lastMessage();
        failed = line.startsWith(QLatin1String("Notification permission failed: "));
        break;
    case Permission::alarms:
        co_await startUp(context);
        co_await center.requestAlarmKitPermission();
        line = center.lastMessage();
        failed = line.startsWith(QLatin1String("AlarmKit authorization failed: "));
        break;
    // Screen Time is requested without startUp, so the alarm center is not configured and settings
    // problems are not printed on this path.
    case Permission::screenTime:
        line = co_await ScreenTimeCenter::requestAuthorization();
        failed = line.startsWith(QLatin1String("Screen Time authorization failed: "));
        break;
    }
    PermissionPrompter::setCurrent(nullptr);

    if (prompter->wasUnanswered()) {
        // The line alone could read like a refusal; say that nothing was decided.
        context.err << "vorlane: nobody could answer the question, so the permission is still undecided. "
                       "Run this on a terminal, or pass --allow or --deny.\n";
        // An unanswered question forces exit 1, whatever the line says.
        failed = true;
    } else if (presetAnswer && decidedBefore && !prompter->wasAsked()) {
        context.err << "vorlane: the earlier decision still stands; run 'vorlane permission " << entry->argument
                    << " --reset' first to decide again.\n";
    }
    context.err.flush();
    co_return report(context, line, failed);
}

QCoro::Task<int> CommandVerbs::server(CommandLine::Context &context)
{
    // Fetched before the arguments are checked, so stored problems are printed even on a usage
    // error.
    SettingsStore &store = settings(context);
    AlarmCenter &center = context.app.alarmCenter();
    const QString action = context.args.value(0);
    std::optional<QString> url;
    if (action == QLatin1String("reset") && context.args.size() == 1) {
        url = SettingsStore::defaultServerURL();
    } else if (action == QLatin1String("set") && context.args.size() == 2) {
        // The typed text is validated and turned into the URL to store; a refusal becomes a usage
        // error naming both the input and the reason.
        const Result<QString> typed = SettingsStore::serverURLFromInput(context.args.at(1));
        if (!typed)
            co_return usageError(context, QStringLiteral("'%1' cannot be used: %2")
                                              .arg(context.args.at(1), typed.error().description));
        // Stored trimmed: the alarm and notification answers read the stored text as it is.
        url = *typed;
    } else {
        co_return usageError(context, QStringLiteral("usage: vorlane server set URL | vorlane server reset"));
    }
    store.setServerURL(*url);
    // Any settings problem present after the write, including one that existed before it, is
    // reported as not saved with exit 1.
    if (!store.settingsProblem().isEmpty()) {
        center.setLastMessage(QStringLiteral("Bridge server not saved: ") + store.settingsProblem());
        co_return report(context, center.lastMessage(), true);
    }
    // A reset names the default host; set names the host taken from the stored URL.
    center.setLastMessage(action == QLatin1String("reset")
                              ? QStringLiteral("Bridge server reset to ") + SettingsStore::defaultServerHost()
                              : QStringLiteral("Bridge server set to ") + ScreenText::serverHost(*url));
    co_return report(context, center.lastMessage(), false);
}

QCoro::Task<int> CommandVerbs::token(CommandLine::Context &context)
{
    const QString action = context.args.value(0);
    // Any argument after "set" is refused before other checks, so the token text is never echoed
    // back in a message.
    if (action == QLatin1String("set") && context.args.size() > 1)
        // Arguments are visible to every user of the machine (ps, /proc) and land in shell history.
        co_return usageError(context, QStringLiteral("the token is read from standard input, never from the command line"));
    // Exactly one argument: "set" or "clear".
    if (context.args.size() != 1 || (action != QLatin1String("set") && action != QLatin1String("clear")))
        co_return usageError(context, QStringLiteral("usage: vorlane token set  (the token on standard input) | "
                                                     "vorlane token clear"));

    QString token;
    if (action == QLatin1String("set")) {
        // A terminal gets the hidden prompt; anything else is read whole as piped input.
        token = isatty(STDIN_FILENO) ? readHiddenLine() : readPipedToken();
        // An empty variable or a stray Ctrl-D must not wipe a working token.
        if (const QString problem = SettingsStore::tokenInputProblem(token); !problem.isEmpty())
            co_return report(context,
                             QStringLiteral("Bridge token not saved: ") + problem
                                 + QStringLiteral(" The stored token is unchanged; 'vorlane token clear' removes it."),
                             true);
    }
    // For clear the token stays empty, and storing an empty token removes it.
    SettingsStore &store = settings(context);
    store.setApiToken(token);
    // Awaited so that tokenStorageProblem reflects this write and not an earlier one.
    co_await store.apiTokenStored();
    if (!store.tokenStorageProblem().isEmpty()) {
        context.err << "vorlane: " << TerminalText::escaped(store.tokenStorageProblem()) << "\n";
        context.err.flush();
        co_return report(context,
                         token.isEmpty() ? QStringLiteral("Bridge token not cleared: the keyring could not be reached")
                                         : QStringLiteral("Bridge token not saved: the keyring could not keep it, "
                                                          "and Vorlane never writes it to a file"),
                         true);
    }
    // The wording depends on whether a token was saved or cleared.
    co_return report(context, token.isEmpty() ? QStringLiteral("Bridge token cleared")
                                              : QStringLiteral("Bridge token saved in the keyring"),
                     false);
}
