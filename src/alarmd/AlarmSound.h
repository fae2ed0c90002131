#pragma once

#include <QObject>
#include <QProcess>
#include <QString>
#include <memory>

// The sound of one ringing alarm or delivered notification. A bare file name is looked up in the
// sound folders; a name that is missing or unsafe falls back to the service's own tone. It plays
// in a child process (`vorlane-alarm-sound`), so that a broken media stack
// (a missing GStreamer plug-in crashes Qt's player) costs the sound, never the alarm.
class AlarmSound : public QObject
{
    Q_OBJECT
public:
    explicit AlarmSound(QObject *parent = nullptr);
    ~AlarmSound() override;

    // `name` empty: the default tone. `loop`: until stop(), else once.
    void play(const QString &name, bool loop);
    void stop();

    // The file for a bare sound name, or empty when there is none (or the name is not bare).
    static QString locate(const QString &name);
    // The player program: `vorlane-alarm-sound` beside the service's program.
    static QString playerBinary();

private:
    void start(const QString &file, bool loop);
    void onFinished(int exitCode, QProcess::ExitStatus status);

    std::unique_ptr<QProcess> m_process;
    QString m_file;
    bool m_loop = false;
};
