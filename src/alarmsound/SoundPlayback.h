#pragma once

#include <QString>

// The body of `vorlane-alarm-sound FILE --loop|--once`: plays FILE (empty: the service's
// own tone) and exits when done, when it cannot play (exit code 2), or when the service that
// started it goes away. A file that cannot be played falls back to the tone.
namespace SoundPlayback {
int run(const QString &file, bool loop);
}
