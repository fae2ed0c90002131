/*
 * Starts the vorlane binary as a child with the given environment and feeds its standard input
 * either from bytes or from a file. It waits in a local event loop, so objects living in the test
 * keep answering the child. Both public entry points share runChild and differ only in the input
 * source.
 */
#include "support/VorlaneProcess.h"

#include <QEventLoop>
#include <QTimer>

namespace {
VorlaneRun runChild(QProcess &process, const QStringList &arguments, const QProcessEnvironment &environment,
                    const QByteArray *input, int timeoutMs)
{
    process.setProcessEnvironment(environment);
    VorlaneRun run;
    QEventLoop loop;
    QObject::connect(&process, &QProcess::finished, &loop, &QEventLoop::quit);
    QObject::connect(&process, &QProcess::errorOccurred, &loop, [&](QProcess::ProcessError error) {
        if (error == QProcess::FailedToStart)
            loop.quit();
    });
    QTimer::singleShot(timeoutMs, &loop, &QEventLoop::quit); // only so a hang ends the test
    process.start(vorlaneBinary(), arguments);
    // A child that never starts comes back with finished false and exitCode -1.
    if (!process.waitForStarted(timeoutMs))
        return run;
    // Null when input comes from a file. Empty bytes still close the channel, so the child reads
    // end of input at once.
    if (input) {
        if (!input->isEmpty())
            process.write(*input);
        process.closeWriteChannel();
    }
    if (process.state() != QProcess::NotRunning)
        loop.exec();
    // A crash or the timeout leaves finished false. A child still running then is killed and
    // reaped before its output is read.
    run.finished = process.state() == QProcess::NotRunning && process.exitStatus() == QProcess::NormalExit;
    if (process.state() != QProcess::NotRunning) {
        process.kill();
        process.waitForFinished();
    }
    run.exitCode = run.finished ? process.exitCode() : -1;
    run.out = process.readAllStandardOutput();
    run.err = process.readAllStandardError();
    return run;
}
}

QString vorlaneBinary()
{
    return qEnvironmentVariable("VORLANE_BINARY");
}

VorlaneRun runVorlane(const QStringList &arguments, const QProcessEnvironment &environment,
                      const QByteArray &input, int timeoutMs)
{
    QProcess process;
    return runChild(process, arguments, environment, &input, timeoutMs);
}

VorlaneRun runVorlaneWithStdin(const QStringList &arguments, const QProcessEnvironment &environment,
                               const QString &stdinPath, int timeoutMs)
{
    QProcess process;
    process.setStandardInputFile(stdinPath);
    return runChild(process, arguments, environment, nullptr, timeoutMs);
}
