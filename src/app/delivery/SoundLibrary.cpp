#include "delivery/SoundLibrary.h"

#include "platform/AudioAsset.h"
#include "platform/Paths.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QSaveFile>
#include <cmath>

namespace {
const QString fileSystemDomain = QStringLiteral("FileSystem");

Failure fileError(const QString &what, const QString &detail)
{
    return Failure::make(fileSystemDomain, 0, detail.isEmpty() ? what : what + QStringLiteral(": ") + detail);
}

Result<QString> soundsDirectory()
{
    const QString folder = Paths::userSoundsFolder();
    if (!QDir().mkpath(folder))
        return fail(fileError(QStringLiteral("The sounds folder %1 could not be created").arg(folder), {}));
    return folder;
}

// Streams the file into a temporary name beside the destination and renames it over the old file
// only once every byte is on disk: a copy that fails half way leaves the earlier sound in place.
Result<void> copyReplacing(const QString &from, const QString &to)
{
    QFile source(from);
    if (!source.open(QIODevice::ReadOnly))
        return fail(fileError(QStringLiteral("The sound file could not be opened"), source.errorString()));
    QSaveFile destination(to);
    if (!destination.open(QIODevice::WriteOnly))
        return fail(fileError(QStringLiteral("The sound could not be written"), destination.errorString()));
    QByteArray chunk;
    while (!(chunk = source.read(1 << 16)).isEmpty()) {
        if (destination.write(chunk) != chunk.size())
            return fail(fileError(QStringLiteral("The sound could not be written"), destination.errorString()));
    }
    if (source.error() != QFileDevice::NoError)
        return fail(fileError(QStringLiteral("The sound file could not be read"), source.errorString()));
    if (!destination.commit())
        return fail(fileError(QStringLiteral("The sound could not be written"), destination.errorString()));
    return {};
}
}

Failure SoundLibrary::unsupportedFormatError(const QString &lowerCaseExtension)
{
    return Failure::make(errorDomain, unsupportedFormat,
                         QStringLiteral("Unsupported sound format: ")
                             + (lowerCaseExtension.isEmpty() ? QStringLiteral("missing extension") : lowerCaseExtension));
}

Failure SoundLibrary::tooLongError(double seconds)
{
    // std::lround rounds halves away from zero: 30.5 s is described as 31.
    return Failure::make(errorDomain, tooLong,
                         QStringLiteral("Sound is %1 seconds. iOS alarm sounds must be 30 seconds or shorter.")
                             .arg(std::lround(seconds)));
}

Result<QString> SoundLibrary::importAlarmSound(const QString &from)
{
    // The extension is what follows the last dot of the name ("Alarm.WAV" gives "wav").
    const QString extension = QFileInfo(from).suffix().toLower();
    if (!acceptedExtensions.contains(extension))
        return fail(unsupportedFormatError(extension));

    // Exactly 30 seconds passes; a length nobody can read passes too and is the player's concern.
    const double seconds = AudioAsset::durationSeconds(from);
    if (std::isfinite(seconds) && seconds > maximumSeconds)
        return fail(tooLongError(seconds));

    const auto folder = soundsDirectory();
    if (!folder)
        return fail(folder.error());
    const QString name = importedFilePrefix + extension;
    if (auto copied = copyReplacing(from, *folder + QLatin1Char('/') + name); !copied)
        return fail(copied.error());
    return name;
}
