#include "platform/Paths.h"

#include <QCoreApplication>
#include <QDir>

namespace {
QString fromEnv(const char *name, const QString &fallbackUnderHome)
{
    const QString value = qEnvironmentVariable(name);
    // The base directory spec says relative paths are invalid and must be ignored.
    if (!value.isEmpty() && QDir::isAbsolutePath(value))
        return value;
    return QDir::homePath() + QLatin1Char('/') + fallbackUnderHome;
}
}

QString Paths::configHome() { return fromEnv("XDG_CONFIG_HOME", QStringLiteral(".config")); }
QString Paths::dataHome() { return fromEnv("XDG_DATA_HOME", QStringLiteral(".local/share")); }
QString Paths::appConfigDir() { return configHome() + QStringLiteral("/vorlane"); }
QString Paths::appDataDir() { return dataHome() + QStringLiteral("/vorlane"); }
QString Paths::appGroupContainer(const QString &groupId)
{
    return dataHome() + QStringLiteral("/app-groups/") + groupId;
}

QString Paths::userSoundsFolder() { return appDataDir() + QStringLiteral("/Library/Sounds"); }

QStringList Paths::soundSearchDirs()
{
    QStringList dirs{userSoundsFolder()};
    // Relative to the program first, so an installed tree works wherever its prefix was moved.
    if (QCoreApplication::instance())
        dirs.append(QDir::cleanPath(QCoreApplication::applicationDirPath() + QStringLiteral("/../share/vorlane/sounds")));
    for (const QString &dir : {QStringLiteral(VORLANE_INSTALL_SOUNDS_DIR), QStringLiteral(VORLANE_BUILD_SOUNDS_DIR)}) {
        if (!dirs.contains(dir))
            dirs.append(dir);
    }
    return dirs;
}
