#include "alarmsound/SoundPlayback.h"

#include <QCoreApplication>

// vorlane-alarm-sound FILE --loop|--once: one sound for the alarm service, in a process of its own
// so that the service itself stays small and survives a media stack that crashes.
int main(int argc, char **argv)
{
    QCoreApplication application(argc, argv);
    QCoreApplication::setApplicationName(QStringLiteral("vorlane-alarm-sound"));
    const QStringList arguments = QCoreApplication::arguments();
    if (arguments.size() != 3)
        return 2;
    return SoundPlayback::run(arguments.at(1), arguments.at(2) == QLatin1String("--loop"));
}
