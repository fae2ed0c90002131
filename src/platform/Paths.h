#pragma once

#include <QString>
#include <QStringList>

// Where settings and data live; both follow XDG_CONFIG_HOME / XDG_DATA_HOME so tests can isolate.
namespace Paths {
QString configHome(); // $XDG_CONFIG_HOME or ~/.config
QString dataHome();   // $XDG_DATA_HOME or ~/.local/share
QString appConfigDir(); // configHome()/vorlane
QString appDataDir();   // dataHome()/vorlane
QString appGroupContainer(const QString &groupId); // dataHome()/app-groups/<groupId>
// The user's imported alarm sounds: written by the app, read by the alarm service.
QString userSoundsFolder(); // appDataDir()/Library/Sounds
// Where a sound given by bare file name is looked for, in order: the user's sounds, then the sounds
// installed with the app (beside the program, then under the install prefix), then the build tree's.
QStringList soundSearchDirs();
}
