#pragma once

#include <QDBusConnection>
#include <QStringList>

// Runs the app to carry the user's answer: `vorlane perform-intent …` for a system alarm and
// `vorlane notification-response …` for a notification, each detached so that a slow bridge never
// holds up the service, and raises (or starts) the app's window for "foreground" actions.
class AnswerLauncher
{
public:
    explicit AnswerLauncher(QDBusConnection bus);
    virtual ~AnswerLauncher() = default;

    // The app program: VORLANE_BINARY, else `vorlane` beside this program, else on PATH.
    static QString appBinary();

    virtual void run(const QStringList &arguments);
    virtual void raiseWindow();

private:
    QDBusConnection m_bus;
};
