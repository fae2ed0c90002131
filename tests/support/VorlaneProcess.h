#pragma once

#include <QByteArray>
#include <QProcess>
#include <QProcessEnvironment>
#include <QStringList>

// Runs the real `vorlane` binary (path from VORLANE_BINARY, set by the build) and collects its output.
// The test's event loop keeps running meanwhile, so servers living in the test (a loopback bridge,
// say) can answer the child.
struct VorlaneRun {
    int exitCode = -1; // -1 when it did not finish or crashed
    bool finished = false;
    QByteArray out;
    QByteArray err;
};

VorlaneRun runVorlane(const QStringList &arguments, const QProcessEnvironment &environment,
                      const QByteArray &input = {}, int timeoutMs = 60000);
// The same with a file (a pseudo-terminal, say) as the child's standard input.
VorlaneRun runVorlaneWithStdin(const QStringList &arguments, const QProcessEnvironment &environment,
                               const QString &stdinPath, int timeoutMs = 60000);
QString vorlaneBinary();
