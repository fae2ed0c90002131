#include "cli/CommandLine.h"
#include "screen/ContentView.h"
#include "screen/DialogPermissionPrompter.h"
#include "app/VorlaneApp.h"
#include "platform/FileUserDefaults.h"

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

QCoro::Task<> runVerb(VorlaneApp *app, QStringList arguments, int *exitCode)
{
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
        app.showMainScreen();
        return QApplication::exec();
    }

    QCoreApplication application(argc, argv);
    QCoreApplication::setApplicationName(QStringLiteral("vorlane"));
    provisionAppGroup();
    VorlaneApp app;
    int exitCode = 0;
    QTimer::singleShot(0, [&] { runVerb(&app, arguments, &exitCode); });
    QCoreApplication::exec();
    return exitCode;
}
