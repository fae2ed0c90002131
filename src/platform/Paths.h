#pragma once

#include <QString>

// Where settings and data live; both follow XDG_CONFIG_HOME / XDG_DATA_HOME so tests can isolate.
namespace Paths {
QString configHome(); // $XDG_CONFIG_HOME or ~/.config
QString dataHome();   // $XDG_DATA_HOME or ~/.local/share
QString appConfigDir(); // configHome()/vorlane
QString appDataDir();   // dataHome()/vorlane
QString appGroupContainer(const QString &groupId); // dataHome()/app-groups/<groupId>
// The user's imported alarm sounds: written by the app, read by the alarm service.
QString userSoundsFolder(); // appDataDir()/Library/Sounds
}
