/*
 * Writes a built-in WAV beep once, on demand, into a temporary file and plays it or a given file
 * through Qt Multimedia, with no window. The temporary file is opened only when the tone is first
 * needed and is removed when run returns. A playback error on the chosen file switches the player
 * to the tone once; an error while the tone itself plays ends the loop with exit code 2. Without
 * looping, reaching the end of the media ends it with 0.
 */
#include "alarmsound/SoundPlayback.h"

#include <QAudioOutput>
#include <QCoreApplication>
#include <QDir>
#include <QMediaPlayer>
#include <QTemporaryFile>
#include <QUrl>
#include <QtEndian>
#include <cmath>
#include <cstdio>

namespace {
// Half a second of two rising beeps and a pause, as 16-bit mono PCM in a WAV container: the
// service's own sound, available whatever is installed.
QByteArray defaultToneWav()
{
    // At 16000 samples a second the loop makes 8000 samples: 2000 at 880 Hz, 2000 at 1320 Hz, then
    // 4000 of silence.
    constexpr int rate = 16000;
    QByteArray pcm;
    for (int i = 0; i < rate / 2; ++i) {
        const double t = double(i) / rate;
        const double frequency = i < rate / 8 ? 880.0 : (i < rate / 4 ? 1320.0 : 0.0);
        // 12000 out of the 16-bit range of 32767 keeps the sine well below clipping.
        const qint16 sample = frequency > 0 ? qint16(std::sin(2 * M_PI * frequency * t) * 12000) : 0;
        char bytes[2];
        qToLittleEndian(sample, bytes);
        pcm.append(bytes, 2);
    }
    QByteArray wav;
    const auto u32 = [&](quint32 v) { char b[4]; qToLittleEndian(v, b); wav.append(b, 4); };
    const auto u16 = [&](quint16 v) { char b[2]; qToLittleEndian(v, b); wav.append(b, 2); };
    wav.append("RIFF");
    // The RIFF size counts everything after this field: the 36 header bytes that follow plus the
    // samples, here 36 + 16000.
    u32(quint32(36 + pcm.size()));
    wav.append("WAVEfmt ");
    // The standard fmt chunk: 16 bytes long, PCM (1), mono (1), the rate, bytes per second (rate ×
    // 2 bytes), block size 2, 16 bits per sample.
    u32(16); u16(1); u16(1); u32(rate); u32(rate * 2); u16(2); u16(16);
    wav.append("data");
    u32(quint32(pcm.size()));
    wav.append(pcm);
    return wav;
}
}

int SoundPlayback::run(const QString &file, bool loop)
{
    QTemporaryFile tone(QDir::tempPath() + QStringLiteral("/vorlane-alarmd-XXXXXX.wav"));
    // Opening happens only while the file is not yet open, so the tone is written once however
    // often the URL is asked for.
    const auto toneUrl = [&] {
        if (!tone.isOpen() && tone.open()) {
            tone.write(defaultToneWav());
            tone.flush();
        }
        return QUrl::fromLocalFile(tone.fileName());
    };

    QAudioOutput output;
    QMediaPlayer player;
    player.setAudioOutput(&output);
    // With Infinite the media never reaches its end, so only an error or an outside quit ends a
    // looping run.
    player.setLoops(loop ? QMediaPlayer::Infinite : 1);
    // True from the start when no file was given; it also makes the fallback to the tone happen at
    // most once.
    bool playingTone = file.isEmpty();
    QObject::connect(&player, &QMediaPlayer::errorOccurred, &player, [&] {
        std::fprintf(stderr, "vorlane-alarmd: sound playback failed: %s\n", qPrintable(player.errorString()));
        if (playingTone) {
            QCoreApplication::exit(2);
            return;
        }
        playingTone = true;
        // Queued, so the source is changed after the player's error emission has returned rather
        // than from inside it.
        QMetaObject::invokeMethod(&player, [&] {
            player.setSource(toneUrl());
            player.play();
        }, Qt::QueuedConnection);
    });
    QObject::connect(&player, &QMediaPlayer::mediaStatusChanged, &player, [&](QMediaPlayer::MediaStatus status) {
        // Only the once mode ends here; a looping player never reports the end of its media.
        if (status == QMediaPlayer::EndOfMedia && !loop)
            QCoreApplication::exit(0);
    });
    player.setSource(playingTone ? toneUrl() : QUrl::fromLocalFile(file));
    player.play();
    return QCoreApplication::exec();
}
