#include "alarmd/AlarmSound.h"

#include "platform/AlarmServiceLink.h"
#include "platform/Paths.h"

#include <QFileInfo>
#include <csignal>
#include <cstdio>
#include <sys/prctl.h>
#include <unistd.h>

AlarmSound::AlarmSound(QObject *parent)
    : QObject(parent)
{
}

AlarmSound::~AlarmSound()
{
    stop();
}

QString AlarmSound::locate(const QString &name)
{
    // Only a bare name: a path or ".." from a stored request must not reach other files.
    if (name.isEmpty() || name.contains(u'/') || name == QLatin1String(".") || name == QLatin1String(".."))
        return {};
    for (const QString &dir : Paths::soundSearchDirs()) {
        const QFileInfo file(dir + u'/' + name);
        if (file.isFile() && file.isReadable())
            return file.absoluteFilePath();
    }
    return {};
}

QString AlarmSound::playerBinary()
{
    // Installed and built beside the service.
    return QFileInfo(AlarmServiceLink::daemonBinary()).absolutePath() + QStringLiteral("/vorlane-alarm-sound");
}

void AlarmSound::play(const QString &name, bool loop)
{
    stop();
    const QString file = locate(name);
    if (file.isEmpty() && !name.isEmpty())
        std::fprintf(stderr, "vorlane-alarmd: sound \"%s\" not found; playing the default tone\n", qPrintable(name));
    start(file, loop);
}

void AlarmSound::start(const QString &file, bool loop)
{
    m_file = file;
    m_loop = loop;
    m_process = std::make_unique<QProcess>();
    m_process->setProcessChannelMode(QProcess::ForwardedErrorChannel);
    m_process->setStandardOutputFile(QProcess::nullDevice());
    connect(m_process.get(), &QProcess::finished, this, &AlarmSound::onFinished);
    // Nobody could silence a sound whose service is gone, so it dies with the service. Set before
    // the player's program starts, and checked once set: a service killed in between is noticed.
    const pid_t service = ::getpid();
    m_process->setChildProcessModifier([service] {
        ::prctl(PR_SET_PDEATHSIG, SIGTERM);
        if (::getppid() != service)
            ::_exit(0);
    });
    m_process->start(playerBinary(), {file, loop ? QStringLiteral("--loop") : QStringLiteral("--once")});
}

void AlarmSound::onFinished(int exitCode, QProcess::ExitStatus status)
{
    if (status == QProcess::NormalExit && exitCode == 0)
        return;
    std::fprintf(stderr, "vorlane-alarmd: the sound player %s\n",
                 status == QProcess::CrashExit ? "crashed" : "could not play");
    // Once more with the service's own tone; if that fails too the alarm rings silently.
    if (!m_file.isEmpty())
        QMetaObject::invokeMethod(this, [this] { start(QString(), m_loop); }, Qt::QueuedConnection);
}

void AlarmSound::stop()
{
    if (!m_process)
        return;
    m_process->disconnect(this);
    m_process->kill();
    m_process->waitForFinished(2000);
    m_process.reset();
}
