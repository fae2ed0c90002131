#pragma once

#include <QCoroTask>
#include <QStringList>
#include <QTextStream>

class VorlaneApp;

// The command-line verbs. Each runs the same operation as the matching control of the main screen,
// prints the resulting status line, and exits 0, 1 when that line reports a failure, or 2 on a
// usage error.
namespace CommandLine {
enum ExitCode { success = 0, failure = 1, usageError = 2 };

struct Context {
    VorlaneApp &app;
    QStringList args; // the verb's own arguments
    QTextStream &out;
    QTextStream &err;
};

QString helpText();
QString versionText();

// `arguments` excludes the program name and is not empty.
QCoro::Task<int> run(VorlaneApp &app, QStringList arguments, QTextStream &out, QTextStream &err);

// Whether the arguments ask for the window rather than a verb.
bool wantsMainScreen(const QStringList &arguments);

// The window was asked for but there is no display to open it on: says so, prints the screen's
// values and how to reach the same functions through the verbs. Exits 0: nothing failed.
QCoro::Task<int> runWithoutDisplay(VorlaneApp &app, QTextStream &out, QTextStream &err);
}
