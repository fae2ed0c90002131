/*
 * Finds the app's program and starts it detached with an answer's arguments, or brings an app that
 * is already running forward over the session bus.
 */
#include "alarmd/AnswerLauncher.h"

#include "platform/AlarmServiceLink.h"

#include <QCoreApplication>
#include <QDBusConnectionInterface>
#include <QDBusMessage>
#include <QFileInfo>
#include <QProcess>
#include <QStandardPaths>
#include <cstdio>

AnswerLauncher::AnswerLauncher(QDBusConnection bus)
    : m_bus(std::move(bus))
{
}

QString AnswerLauncher::appBinary()
{
    // The lookup order is the environment variable, then a `vorlane` beside this program, then
    // PATH, and last the bare name, left to process start to resolve.
    const QString configured = qEnvironmentVariable("VORLANE_BINARY");
    if (!configured.isEmpty())
        return configured;
    const QString sibling = QCoreApplication::applicationDirPath() + QStringLiteral("/vorlane");
    if (QFileInfo(sibling).isExecutable())
        return sibling;
    const QString onPath = QStandardPaths::findExecutable(QStringLiteral("vorlane"));
    return onPath.isEmpty() ? QStringLiteral("vorlane") : onPath;
}

void AnswerLauncher::run(const QStringList &arguments)
{
    // Arguments go to the program as they are, never through a shell.
    if (!QProcess::startDetached(appBinary(), arguments))
        std::fprintf(stderr, "vorlane-alarmd: could not run %s to report the answer\n", qPrintable(appBinary()));
}

void AnswerLauncher::raiseWindow()
{
    const QString name = AlarmServiceLink::appServiceName();
    // When the app holds its bus name, Activate is sent without waiting for the reply; otherwise
    // the app is started with no arguments.
    if (m_bus.interface() && m_bus.interface()->isServiceRegistered(name)) {
        m_bus.asyncCall(QDBusMessage::createMethodCall(name, AlarmServiceLink::appObjectPath,
                                                       AlarmServiceLink::appInterfaceName,
                                                       QStringLiteral("Activate")));
        return;
    }
    if (!QProcess::startDetached(appBinary(), {}))
        std::fprintf(stderr, "vorlane-alarmd: could not start %s\n", qPrintable(appBinary()));
}
