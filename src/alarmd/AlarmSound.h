#pragma once

#include <QBuffer>
#include <QObject>
#include <QString>
#include <memory>

class QAudioOutput;
class QMediaPlayer;

// The sound of one ringing alarm or delivered notification. A bare file name is looked up in the
// sound folders; a name that is missing, unsafe or unplayable falls back to the service's own
// tone, and a machine without audio output only logs it: a sound problem never stops an alarm.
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

private:
    void playDefault();
    void onError();

    std::unique_ptr<QAudioOutput> m_output;
    std::unique_ptr<QMediaPlayer> m_player;
    QBuffer m_tone;
    bool m_playingDefault = false;
    bool m_loop = false;
};
