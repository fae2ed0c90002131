#include "cli/CommandLine.h"
#include "screen/ContentView.h"
#include "screen/DialogPermissionPrompter.h"
#include "screen/WindowActivation.h"
#include "app/VorlaneApp.h"
#include "platform/AlarmServiceLink.h"
#include "platform/FileUserDefaults.h"
#include "platform/WidgetCenter.h"

#include <QApplication>
#include <QCoreApplication>
#include <QTimer>
#include <memory>

namespace {
// Installing the app provides its app-group container, which the widget shares.
void provisionAppGroup()
{
    FileUserDefaults::provisionSuite(QStringLiteral(VORLANE_APP_GROUP_ID));
}

// Every start makes sure the alarm service runs, so that alarms stored earlier ring even if
// nothing started it at login. A failure is only told here; scheduling reports it itself.
QCoro::Task<> ensureAlarmService()
{
    const Result<void> running = co_await AlarmServiceLink::ensureRunning();
    if (!running)
        std::fprintf(stderr, "vorlane: %s\n", qPrintable(running.error().description));
}

bool needsAlarmService(const QStringList &arguments)
{
    const QString first = arguments.value(0);
    return first != QLatin1String("--help") && first != QLatin1String("-h") && first != QLatin1String("help")
        && first != QLatin1String("--version");
}

QCoro::Task<> runVerb(VorlaneApp *app, QStringList arguments, int *exitCode)
{
    if (needsAlarmService(arguments))
        co_await ensureAlarmService();
    QTextStream out(stdout);
    QTextStream err(stderr);
    // The window was asked for but cannot be seen; an offscreen window would wait invisibly forever.
    if (CommandLine::wantsMainScreen(arguments))
        *exitCode = co_await CommandLine::runWithoutDisplay(*app, out, err);
    else
        *exitCode = co_await CommandLine::run(*app, std::move(arguments), out, err);
    QCoreApplication::exit(*exitCode);
}

// A platform chosen explicitly (QT_QPA_PLATFORM=offscreen in tests, say) counts as a display.
bool hasDisplay()
{
    return !qEnvironmentVariableIsEmpty("DISPLAY") || !qEnvironmentVariableIsEmpty("WAYLAND_DISPLAY")
        || !qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM");
}
}

int main(int argc, char **argv)
{
    QStringList arguments;
    for (int i = 1; i < argc; ++i)
        arguments.append(QString::fromLocal8Bit(argv[i]));

    if (CommandLine::wantsMainScreen(arguments) && hasDisplay()) {
        QApplication application(argc, argv);
        QApplication::setApplicationName(QStringLiteral("vorlane"));
        provisionAppGroup();
        VorlaneApp app;
        PermissionPrompter::setCurrent(std::make_shared<DialogPermissionPrompter>());
        WindowActivation activation(app.showMainScreen());
        ensureAlarmService();
        const int exitCode = QApplication::exec();
        WidgetCenter::shared().flush();
        return exitCode;
    }

    QCoreApplication application(argc, argv);
    QCoreApplication::setApplicationName(QStringLiteral("vorlane"));
    provisionAppGroup();
    VorlaneApp app;
    int exitCode = 0;
    QTimer::singleShot(0, [&] { runVerb(&app, arguments, &exitCode); });
    QCoreApplication::exec();
    // The widget hears about the last snapshot even though this process ends right now.
    WidgetCenter::shared().flush();
    return exitCode;
}
