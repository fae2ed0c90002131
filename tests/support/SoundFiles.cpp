#include "support/SoundFiles.h"

#include <QFile>
#include <QtEndian>
#include <cmath>

namespace {
void append32(QByteArray &out, quint32 value)
{
    char bytes[4];
    qToLittleEndian(value, bytes);
    out.append(bytes, 4);
}
void append16(QByteArray &out, quint16 value)
{
    char bytes[2];
    qToLittleEndian(value, bytes);
    out.append(bytes, 2);
}

// Appends `count` bits of `value`, most significant first.
struct BitWriter {
    QByteArray bytes;
    int used = 0;
    void put(quint64 value, int count)
    {
        for (int i = count - 1; i >= 0; --i) {
            if (used == 0)
                bytes.append(char(0));
            if ((value >> i) & 1)
                bytes[bytes.size() - 1] = char(bytes.back() | (0x80 >> used));
            used = (used + 1) % 8;
        }
    }
};
}

QByteArray SoundFiles::wav(double seconds)
{
    constexpr int rate = 8000;
    const auto frames = quint32(std::llround(seconds * rate));
    QByteArray out("RIFF");
    append32(out, 36 + frames);
    out.append("WAVEfmt ");
    append32(out, 16);
    append16(out, 1);
    append16(out, 1);
    append32(out, rate);
    append32(out, rate);
    append16(out, 1);
    append16(out, 8);
    out.append("data");
    append32(out, frames);
    QByteArray data(qsizetype(frames), char(0));
    for (quint32 i = 0; i < frames; ++i)
        data[i] = char(128 + int(20 * std::sin(i * 0.3)));
    return out + data;
}

QByteArray SoundFiles::mp3(double seconds)
{
    // 128 kbit/s, 44.1 kHz, no padding: 417 bytes and 1152 samples per frame. A header followed by
    // zeros decodes as silence (empty side information, no main data).
    const QByteArray header = QByteArray::fromHex("FFFB9000");
    const QByteArray frame = header + QByteArray(417 - header.size(), char(0));
    const int count = int(std::lround(seconds * 44100.0 / 1152.0));
    return frame.repeated(count);
}

QByteArray SoundFiles::flac(double seconds)
{
    BitWriter info;
    info.put(4096, 16); // minimum block size
    info.put(4096, 16); // maximum block size
    info.put(0, 24);    // minimum frame size: unknown
    info.put(0, 24);    // maximum frame size: unknown
    info.put(8000, 20); // sample rate
    info.put(0, 3);     // channels - 1
    info.put(15, 5);    // bits per sample - 1
    info.put(quint64(std::llround(seconds * 8000)), 36);
    info.put(0, 64); // MD5 of the audio: not computed
    info.put(0, 64);
    QByteArray out("fLaC");
    out.append(char(0x80)); // last metadata block, STREAMINFO
    out.append(char(0)).append(char(0)).append(char(34));
    return out + info.bytes;
}

QByteArray SoundFiles::garbage()
{
    return QByteArray("this is not audio at all\n").repeated(40);
}

bool SoundFiles::write(const QString &path, const QByteArray &bytes)
{
    QFile file(path);
    return file.open(QIODevice::WriteOnly | QIODevice::Truncate) && file.write(bytes) == bytes.size();
}
