#pragma once

#include <QByteArray>
#include <QString>

// Audio files made on the spot, so tests depend on no sample files and no encoder.
namespace SoundFiles {
// 8 kHz 8-bit mono PCM WAV of exactly `seconds` (to the sample), a quiet tone.
QByteArray wav(double seconds);
// An MPEG-1 Layer III stream of silent 128 kbit/s frames lasting about `seconds`.
QByteArray mp3(double seconds);
// A FLAC stream whose header announces `seconds` of 8 kHz audio (no audio frames follow).
QByteArray flac(double seconds);
// Bytes no audio reader recognises.
QByteArray garbage();

// Writes `bytes` to `path`; false on failure.
bool write(const QString &path, const QByteArray &bytes);
}
