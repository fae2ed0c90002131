#pragma once

#include "platform/Failure.h"

#include <QString>
#include <QStringList>

// The user's own alarm sounds: a picked file is checked and copied into the sounds folder, where
// the alarm and notification services look a sound up by its bare file name. No state of its own.
namespace SoundLibrary {
inline const QString errorDomain = QStringLiteral("SoundLibraryError");
enum ErrorCode { unsupportedFormat = 1, tooLong = 2 };

inline const QStringList acceptedExtensions{QStringLiteral("aif"), QStringLiteral("aiff"), QStringLiteral("caf"),
                                            QStringLiteral("m4a"), QStringLiteral("mp3"), QStringLiteral("wav")};
inline constexpr double maximumSeconds = 30.0;
inline const QString importedFilePrefix = QStringLiteral("vorlane-selected.");

Failure unsupportedFormatError(const QString &lowerCaseExtension);
Failure tooLongError(double seconds);

// Copies the file at `from` into the sounds folder as "vorlane-selected." + its extension in lower
// case, replacing an earlier import with that extension, and returns that name. Fails with one of
// the errors above (before anything is written) or with the file system's own text.
Result<QString> importAlarmSound(const QString &from);
}
