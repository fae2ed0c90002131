#pragma once

#include <QByteArray>
#include <QProcess>
#include <QProcessEnvironment>
#include <QStringList>

// Runs the real `vorlane` binary (path from VORLANE_BINARY, set by the build) and collects its output.
struct VorlaneRun {
    int exitCode = -1;
    bool finished = false;
    QByteArray out;
    QByteArray err;
};

VorlaneRun runVorlane(const QStringList &arguments, const QProcessEnvironment &environment,
                      const QByteArray &input = {}, int timeoutMs = 60000);
QString vorlaneBinary();
