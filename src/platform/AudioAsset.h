#pragma once

#include <QString>

// An audio file as the sound import sees it: only its length matters.
namespace AudioAsset {
// The duration in seconds; NaN when the file cannot be opened as audio or does not say how long it
// is. Never fails otherwise: a length that cannot be read is for the caller to judge.
double durationSeconds(const QString &path);
}
