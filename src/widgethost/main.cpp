/*
 * Command-line entry of the widget host. It checks the options, loads the widget plug-ins, and
 * then lists them, renders one entry to a PNG, or shows a window. In the window mode a
 * TimelineKeeper on the system clock drives the entry, and session-bus requests reload it. Options
 * are parsed before QApplication exists, so that the offscreen platform can still be chosen
 * through the environment. Usage errors and an unsupported size exit with 2, while a missing
 * widget or a failed write exits with 1.
 */
#include "widgethost/ReloadRequests.h"
#include "widgethost/SystemWallClock.h"
#include "widgethost/TimelineKeeper.h"
#include "widgethost/WidgetPlugins.h"
#include "widgethost/WidgetWindow.h"

#include <QApplication>
#include <QCommandLineParser>
#include <QDBusConnection>
#include <QDir>
#include <QFileInfo>
#include <QPixmap>
#include <QTextStream>
#include <cstdio>

namespace {
const char *kPluginPathVariable = "VORLANE_WIDGET_PLUGIN_PATH";

// Where plug-ins are looked for, first match of a kind winning: the directories the user names,
// the build tree when this very program is the one built there, then the installed ones.
QStringList pluginDirectories()
{
    QStringList directories;
    // Split on colons with empty pieces dropped: "a::b:" gives a and b.
    for (const QString &entry : qEnvironmentVariable(kPluginPathVariable).split(QLatin1Char(':'), Qt::SkipEmptyParts))
        directories.append(entry);
    const QString programDir = QFileInfo(QCoreApplication::applicationDirPath()).canonicalFilePath();
    // Both sides are canonical paths, so symlinked or relative spellings of the same directory
    // still match.
    if (programDir == QFileInfo(QStringLiteral(VORLANE_WIDGET_HOST_BUILD_DIR)).canonicalFilePath())
        directories.append(QStringLiteral(VORLANE_WIDGET_BUILD_DIR));
    // The installed directory is found relative to the executable's own directory.
    directories.append(QDir::cleanPath(QCoreApplication::applicationDirPath() + QLatin1Char('/')
                                       + QStringLiteral(VORLANE_WIDGET_DIR_FROM_BIN)));
    return directories;
}

bool hasDisplay()
{
    // A set QT_QPA_PLATFORM counts too, since the platform is then already chosen.
    return !qEnvironmentVariableIsEmpty("DISPLAY") || !qEnvironmentVariableIsEmpty("WAYLAND_DISPLAY")
        || !qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM");
}

QString sizeNames(const QList<WidgetKit::WidgetFamily> &families)
{
    QStringList names;
    for (const auto family : families)
        names.append(WidgetKit::familyName(family));
    return names.join(QStringLiteral(", "));
}

int list(const WidgetPlugins &plugins, QTextStream &out)
{
    for (const auto &widget : plugins.widgets()) {
        out << widget->displayName() << " (" << widget->kind() << ")\n"
            << "  " << widget->description() << "\n"
            << "  Sizes: " << sizeNames(widget->supportedFamilies()) << "\n";
    }
    // This returns 0 even when no widget was found.
    return 0;
}

int render(const std::shared_ptr<const WidgetKit::Widget> &widget, const WidgetKit::TimelineProviderContext &context,
           const QString &file, bool placeholder, QTextStream &err)
{
    WidgetKit::EntryPointer entry;
    if (placeholder) {
        entry = widget->placeholder(context);
    } else {
        SystemWallClock clock;
        TimelineKeeper keeper(widget, context, &clock);
        // start() reads the timeline synchronously, so currentEntry() is already whatever update()
        // chose for the present moment. Clock and keeper end with this block, while the entry
        // lives on through its shared pointer.
        keeper.start();
        entry = keeper.currentEntry();
    }
    WidgetWindow window(widget, context.family);
    // The window is laid out and shown without appearing on screen, so grab() can paint it.
    window.setAttribute(Qt::WA_DontShowOnScreen);
    window.show();
    window.showEntry(entry);
    const QPixmap picture = window.grab();
    if (!picture.save(file, "PNG")) {
        err << "vorlane-widget-host: cannot write " << file << "\n";
        return 1;
    }
    return 0;
}
}

int main(int argc, char **argv)
{
    QStringList arguments;
    // The arguments are copied and parsed before QApplication is built, because the offscreen
    // fallback below must be put in the environment before that construction.
    for (int i = 0; i < argc; ++i)
        arguments.append(QString::fromLocal8Bit(argv[i]));

    QCommandLineParser parser;
    parser.setApplicationDescription(QStringLiteral("Shows desktop widgets and keeps their timelines."));
    parser.addHelpOption();
    parser.addVersionOption();
    const QCommandLineOption listOption(QStringLiteral("list"), QStringLiteral("List the widgets found and exit."));
    const QCommandLineOption kindOption(QStringLiteral("kind"), QStringLiteral("The widget to show (default: the first found)."),
                                        QStringLiteral("KIND"));
    const QCommandLineOption sizeOption(QStringLiteral("size"), QStringLiteral("small or medium (default: small)."),
                                        QStringLiteral("SIZE"), QStringLiteral("small"));
    const QCommandLineOption renderOption(QStringLiteral("render"), QStringLiteral("Draw one entry into a PNG file and exit."),
                                          QStringLiteral("FILE"));
    const QCommandLineOption placeholderOption(QStringLiteral("placeholder"),
                                               QStringLiteral("With --render: draw the placeholder entry."));
    const QCommandLineOption printOption(QStringLiteral("print-entries"),
                                         QStringLiteral("Print the texts of each entry shown, one line each."));
    parser.addOptions({listOption, kindOption, sizeOption, renderOption, placeholderOption, printOption});

    QTextStream out(stdout);
    QTextStream err(stderr);
    const bool parsed = parser.parse(arguments);
    // --size defaults to "small", so `family` is empty only for a value that is not recognised.
    const auto family = WidgetKit::familyNamed(parser.value(sizeOption));
    const bool windowless = parser.isSet(listOption) || parser.isSet(renderOption);
    // This rejects parse errors, positional arguments, unknown sizes and --placeholder without
    // --render. Only a parse error prints the parser's text, and the other cases print the usage.
    if (!parsed || !parser.positionalArguments().isEmpty() || !family
        || (parser.isSet(placeholderOption) && !parser.isSet(renderOption))) {
        err << "vorlane-widget-host: "
            << (!parsed ? parser.errorText() : QStringLiteral("usage: vorlane-widget-host [--list] [--kind KIND] "
                                                              "[--size small|medium] [--render FILE [--placeholder]]"))
            << "\n";
        return 2;
    }
    if (!hasDisplay()) {
        if (!windowless && !parser.isSet(QStringLiteral("help")) && !parser.isSet(QStringLiteral("version")))
            err << "vorlane-widget-host: no display found; running offscreen (set DISPLAY or WAYLAND_DISPLAY to "
                   "see the window).\n";
        // --list and --render also go offscreen, since they still build a QApplication. The notice
        // is only printed for the window mode.
        qputenv("QT_QPA_PLATFORM", "offscreen");
    }

    QApplication application(argc, argv);
    QApplication::setApplicationName(QStringLiteral("vorlane-widget-host"));
    QApplication::setApplicationVersion(QStringLiteral(VORLANE_VERSION));
    QApplication::setQuitOnLastWindowClosed(true);
    // Help and version are handled after the application name and version are set, and both end
    // the process.
    if (parser.isSet(QStringLiteral("help")))
        parser.showHelp(0);
    if (parser.isSet(QStringLiteral("version")))
        parser.showVersion();

    WidgetPlugins plugins;
    plugins.load(pluginDirectories());
    for (const QString &problem : plugins.problems())
        err << "vorlane-widget-host: " << problem << "\n";
    // Flushing puts plug-in problems out before anything --list writes to stdout.
    err.flush();
    if (parser.isSet(listOption))
        return list(plugins, out);

    // An unknown --kind gives null, and with no --kind the first widget in search order is used.
    const auto widget = parser.isSet(kindOption) ? plugins.find(parser.value(kindOption))
                        : plugins.widgets().empty() ? nullptr
                                                    : plugins.widgets().front();
    if (!widget) {
        err << "vorlane-widget-host: no widget "
            << (parser.isSet(kindOption) ? parser.value(kindOption) : QStringLiteral("plug-in"))
            << " found (searched " << pluginDirectories().join(QStringLiteral(", ")) << ")\n";
        return 1;
    }
    if (!widget->supportedFamilies().contains(*family)) {
        err << "vorlane-widget-host: " << widget->displayName() << " has no " << WidgetKit::familyName(*family)
            << " size\n";
        // An unsupported size is treated like a usage error.
        return 2;
    }
    const WidgetKit::TimelineProviderContext context{*family, WidgetKit::displaySize(*family), false};
    if (parser.isSet(renderOption))
        return render(widget, context, parser.value(renderOption), parser.isSet(placeholderOption), err);

    // Listen before the first timeline is read, so no change made after that read goes unnoticed.
    ReloadRequests requests(QDBusConnection::sessionBus());
    if (!requests.isListening()) {
        err << "vorlane-widget-host: no session bus; the widget updates on its own schedule only\n";
        err.flush();
    }
    SystemWallClock clock;
    TimelineKeeper keeper(widget, context, &clock);
    WidgetWindow window(widget, *family);
    const bool print = parser.isSet(printOption);
    // The window is the connection's context object, so the handler stops when the window is
    // destroyed.
    QObject::connect(&keeper, &TimelineKeeper::entryChanged, &window,
                     [&](const WidgetKit::EntryPointer &entry, bool isPlaceholder) {
                         window.showEntry(entry);
                         if (print) {
                             out << (isPlaceholder ? "placeholder: " : "entry: ")
                                 << window.shownTexts().join(QStringLiteral(" | ")) << "\n";
                             out.flush();
                         }
                     });
    // Per-kind requests are filtered to this widget, while reload-all requests reach the keeper
    // directly. Both paths go through the coalescing in requestReload().
    QObject::connect(&requests, &ReloadRequests::reloadRequested, &keeper, [&](const QString &kind) {
        if (kind == widget->kind())
            keeper.requestReload();
    });
    QObject::connect(&requests, &ReloadRequests::reloadAllRequested, &keeper, &TimelineKeeper::requestReload);
    // The window is shown before start(), so the synchronous placeholder and first entry land in a
    // visible window before the event loop begins.
    window.show();
    keeper.start();
    return QApplication::exec();
}
