#include "alarmd/AlarmSound.h"

#include "platform/Paths.h"

#include <QAudioOutput>
#include <QFileInfo>
#include <QMediaPlayer>
#include <QUrl>
#include <QtEndian>
#include <cmath>
#include <cstdio>

namespace {
// Half a second of two alternating beeps and a pause, as 16-bit mono PCM in a WAV container:
// the service's own sound, available whatever is installed.
QByteArray defaultToneWav()
{
    constexpr int rate = 16000;
    QByteArray pcm;
    const auto sample = [&](double value) {
        const qint16 s = qint16(value * 12000);
        pcm.append(char(s & 0xff));
        pcm.append(char((s >> 8) & 0xff));
    };
    for (int i = 0; i < rate / 2; ++i) {
        const double t = double(i) / rate;
        const double frequency = i < rate / 8 ? 880.0 : (i < rate / 4 ? 1320.0 : 0.0);
        sample(frequency > 0 ? std::sin(2 * M_PI * frequency * t) : 0.0);
    }
    QByteArray wav;
    const auto u32 = [&](quint32 v) { char b[4]; qToLittleEndian(v, b); wav.append(b, 4); };
    const auto u16 = [&](quint16 v) { char b[2]; qToLittleEndian(v, b); wav.append(b, 2); };
    wav.append("RIFF");
    u32(quint32(36 + pcm.size()));
    wav.append("WAVEfmt ");
    u32(16); u16(1); u16(1); u32(rate); u32(rate * 2); u16(2); u16(16);
    wav.append("data");
    u32(quint32(pcm.size()));
    wav.append(pcm);
    return wav;
}
}

AlarmSound::AlarmSound(QObject *parent)
    : QObject(parent)
{
}

AlarmSound::~AlarmSound()
{
    stop();
}

QString AlarmSound::locate(const QString &name)
{
    // Only a bare name: a path or ".." from a stored request must not reach other files.
    if (name.isEmpty() || name.contains(u'/') || name == QLatin1String(".") || name == QLatin1String(".."))
        return {};
    for (const QString &dir : Paths::soundSearchDirs()) {
        const QFileInfo file(dir + u'/' + name);
        if (file.isFile() && file.isReadable())
            return file.absoluteFilePath();
    }
    return {};
}

void AlarmSound::play(const QString &name, bool loop)
{
    stop();
    m_loop = loop;
    m_output = std::make_unique<QAudioOutput>();
    m_player = std::make_unique<QMediaPlayer>();
    m_player->setAudioOutput(m_output.get());
    m_player->setLoops(loop ? QMediaPlayer::Infinite : 1);
    connect(m_player.get(), &QMediaPlayer::errorOccurred, this, &AlarmSound::onError);
    const QString file = locate(name);
    if (file.isEmpty()) {
        if (!name.isEmpty())
            std::fprintf(stderr, "vorlane-alarmd: sound \"%s\" not found; playing the default tone\n", qPrintable(name));
        playDefault();
        return;
    }
    m_playingDefault = false;
    m_player->setSource(QUrl::fromLocalFile(file));
    m_player->play();
}

void AlarmSound::playDefault()
{
    m_playingDefault = true;
    m_tone.close();
    m_tone.setData(defaultToneWav());
    m_tone.open(QIODevice::ReadOnly);
    m_player->setSourceDevice(&m_tone, QUrl(QStringLiteral("vorlane-default.wav")));
    m_player->play();
}

void AlarmSound::onError()
{
    if (!m_player)
        return;
    std::fprintf(stderr, "vorlane-alarmd: sound playback failed: %s\n", qPrintable(m_player->errorString()));
    // Not from inside the player's own signal.
    if (!m_playingDefault)
        QMetaObject::invokeMethod(this, [this] { if (m_player) playDefault(); }, Qt::QueuedConnection);
}

void AlarmSound::stop()
{
    if (m_player) {
        m_player->disconnect(this);
        m_player->stop();
    }
    m_player.reset();
    m_output.reset();
    m_tone.close();
}
