#include "platform/AlarmServiceLink.h"

#include <QCoreApplication>
#include <QCoroDBus>
#include <QCoroTimer>
#include <QDBusConnection>
#include <QDBusConnectionInterface>
#include <QDBusMessage>
#include <QDBusPendingCallWatcher>
#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QStandardPaths>
#include <chrono>
#include <optional>

namespace {
using namespace std::chrono_literals;

constexpr auto kStartTimeout = 10s;
constexpr auto kStartPollInterval = 25ms;
constexpr int kCallTimeoutMs = 10000;

Failure notStarted(const QString &why)
{
    return Failure::make(AlarmServiceLink::failureDomain, 1,
                         QStringLiteral("The alarm service could not be started: %1").arg(why));
}

QString fromEnvironment(const char *name, const QString &fallback)
{
    const QString value = qEnvironmentVariable(name);
    return value.isEmpty() ? fallback : value;
}

QDBusMessage busCall(const QString &method, const QVariantList &arguments)
{
    QDBusMessage message = QDBusMessage::createMethodCall(
        QStringLiteral("org.freedesktop.DBus"), QStringLiteral("/org/freedesktop/DBus"),
        QStringLiteral("org.freedesktop.DBus"), method);
    message.setArguments(arguments);
    return message;
}
// Built outside the coroutines: GCC 12 miscompiles string literals inside co_await expressions.
QDBusMessage nameHasOwnerCall(const QString &name) { return busCall(QStringLiteral("NameHasOwner"), {name}); }
QDBusMessage startServiceCall(const QString &name) { return busCall(QStringLiteral("StartServiceByName"), {name, 0u}); }
Failure noSessionBus() { return notStarted(QStringLiteral("there is no session bus.")); }
Failure notFound() { return notStarted(QStringLiteral("vorlane-alarmd was not found.")); }
Failure couldNotRun(const QString &program) { return notStarted(QStringLiteral("%1 could not be run.").arg(program)); }
Failure didNotAppear(const QString &program)
{
    return notStarted(QStringLiteral("%1 did not appear on the session bus within %2 seconds.")
                          .arg(program)
                          .arg(std::chrono::seconds(kStartTimeout).count()));
}
Failure stoppedAtStart(const QString &program)
{
    return notStarted(QStringLiteral("%1 stopped before it was ready.").arg(program));
}

// Whether the process still runs: gone, or ended and waiting to be reaped, is not running.
bool isRunning(qint64 pid)
{
    QFile stat(QStringLiteral("/proc/%1/stat").arg(pid));
    if (pid <= 0 || !stat.open(QIODevice::ReadOnly))
        return false;
    const QByteArray line = stat.readAll();
    const qsizetype end = line.lastIndexOf(')');
    return end >= 0 && line.size() > end + 2 && line.at(end + 2) != 'Z' && line.at(end + 2) != 'X';
}

Failure notTaken(const QDBusMessage &reply)
{
    return Failure::make(AlarmServiceLink::failureDomain, 2,
                         QStringLiteral("The alarm service did not take the alarm: %1").arg(reply.errorMessage()));
}
void detachQuietly(QProcess &process, const QString &program)
{
    process.setProgram(program);
    // The daemon outlives this process; it must not hold this process's output open.
    process.setStandardInputFile(QProcess::nullDevice());
    process.setStandardOutputFile(QProcess::nullDevice());
    process.setStandardErrorFile(QProcess::nullDevice());
}

QCoro::Task<bool> hasOwner(QDBusConnection bus, QString name)
{
    const QDBusMessage reply = co_await bus.asyncCall(nameHasOwnerCall(name));
    co_return reply.type() == QDBusMessage::ReplyMessage && reply.arguments().value(0).toBool();
}

bool isMissingService(const QDBusMessage &reply)
{
    return reply.type() == QDBusMessage::ErrorMessage
        && (reply.errorName() == QLatin1String("org.freedesktop.DBus.Error.ServiceUnknown")
            || reply.errorName() == QLatin1String("org.freedesktop.DBus.Error.NameHasNoOwner"));
}

QDBusMessage reloadCall()
{
    return QDBusMessage::createMethodCall(AlarmServiceLink::serviceName(), AlarmServiceLink::objectPath,
                                          AlarmServiceLink::interfaceName, QStringLiteral("Reload"));
}

QCoro::Task<QDBusMessage> callReload(QDBusConnection bus)
{
    co_return co_await bus.asyncCall(reloadCall(), kCallTimeoutMs);
}

// Reload requests made inside a batch. At most one is on the bus at a time: the daemon re-reads
// every change since its last read, so requests made meanwhile fold into one follow-up call. The
// follow-up goes out when the event loop hears the answer, or, while a batch keeps control from
// the event loop, once the daemon has answered and `kCatchUpSpacing` has passed: the daemon then
// keeps up in steps beside the batch, and the batch's closing call leaves it only the last few
// changes to read. More often would take the processor from the batch for little gain.
class ReloadPump : public QObject
{
public:
    static ReloadPump &instance()
    {
        static ReloadPump pump;
        return pump;
    }

    int depth = 0;
    bool confirmed = false; // the daemon answered a call of the current batch
    bool requested = false; // a request was sent unawaited in the current batch

    void request()
    {
        requested = true;
        if (m_call) {
            // A failed call is not retried here: the batch's closing call starts the daemon again
            // if needed and says whether everything got armed.
            const bool answered = m_call->isFinished();
            if (!answered || m_call->isError() || m_sent.elapsed() < kCatchUpSpacing.count()) {
                m_again = true;
                return;
            }
        }
        send();
    }

private:
    static constexpr std::chrono::milliseconds kCatchUpSpacing{100};

    void send()
    {
        QDBusConnection bus = QDBusConnection::sessionBus();
        if (!bus.isConnected())
            return; // the batch's closing call reports it
        m_again = false;
        m_call = bus.asyncCall(reloadCall(), kCallTimeoutMs);
        m_sent.start();
        const quint64 call = ++m_calls;
        auto *watcher = new QDBusPendingCallWatcher(*m_call, this);
        connect(watcher, &QDBusPendingCallWatcher::finished, this, [this, call](QDBusPendingCallWatcher *finished) {
            finished->deleteLater();
            if (call != m_calls)
                return; // a newer call went out meanwhile
            const bool failed = finished->isError();
            m_call.reset();
            if (m_again && !failed)
                send();
        });
    }

    std::optional<QDBusPendingCall> m_call; // the last call sent, until the event loop hears its answer
    QElapsedTimer m_sent;
    quint64 m_calls = 0;
    bool m_again = false;
};
}

QString AlarmServiceLink::serviceName()
{
    return fromEnvironment("VORLANE_ALARM_SERVICE_NAME", QStringLiteral("org.vorlane.AlarmService"));
}

QString AlarmServiceLink::appServiceName()
{
    return fromEnvironment("VORLANE_APP_SERVICE_NAME", QStringLiteral("org.vorlane.Vorlane"));
}

QString AlarmServiceLink::daemonBinary()
{
    const QString configured = qEnvironmentVariable("VORLANE_ALARMD_BINARY");
    if (!configured.isEmpty())
        return configured;
    if (QCoreApplication::instance()) {
        const QString sibling = QCoreApplication::applicationDirPath() + QStringLiteral("/vorlane-alarmd");
        if (QFileInfo(sibling).isExecutable())
            return sibling;
    }
    return QStandardPaths::findExecutable(QStringLiteral("vorlane-alarmd"));
}

QCoro::Task<Result<void>> AlarmServiceLink::ensureRunning()
{
    QDBusConnection bus = QDBusConnection::sessionBus();
    if (!bus.isConnected())
        co_return fail(noSessionBus());
    const QString name = serviceName();
    if (co_await hasOwner(bus, name))
        co_return Result<void>{};

    // Activation answers once the activated daemon owns the name; without a service file it fails
    // at once and the program is started directly.
    const int startTimeoutMs = int(std::chrono::milliseconds(kStartTimeout).count());
    const QDBusMessage activated = co_await bus.asyncCall(startServiceCall(name), startTimeoutMs);
    if (activated.type() == QDBusMessage::ReplyMessage)
        co_return Result<void>{};

    const QString program = daemonBinary();
    if (program.isEmpty())
        co_return fail(notFound());
    QProcess process;
    detachQuietly(process, program);
    qint64 pid = 0;
    if (!process.startDetached(&pid))
        co_return fail(couldNotRun(program));

    // Looks for the name in short steps, so that a daemon that gives up at start (a store it
    // cannot open, say) is a failure at once rather than after the whole timeout.
    const auto deadline = std::chrono::steady_clock::now() + kStartTimeout;
    while (!co_await hasOwner(bus, name)) {
        if (!isRunning(pid)) {
            // It may have left because another one took the name meanwhile.
            if (co_await hasOwner(bus, name))
                break;
            co_return fail(stoppedAtStart(program));
        }
        if (std::chrono::steady_clock::now() >= deadline)
            co_return fail(didNotAppear(program));
        co_await QCoro::sleepFor(kStartPollInterval);
    }
    co_return Result<void>{};
}

namespace {
// Asks the daemon to re-read the store and waits for its answer, starting it first if it is gone.
QCoro::Task<Result<void>> reloadAndWait()
{
    QDBusConnection bus = QDBusConnection::sessionBus();
    if (!bus.isConnected())
        co_return fail(noSessionBus());
    QDBusMessage reply = co_await callReload(bus);
    if (isMissingService(reply)) {
        const Result<void> started = co_await AlarmServiceLink::ensureRunning();
        if (!started)
            co_return fail(started.error());
        reply = co_await callReload(bus);
    }
    if (reply.type() != QDBusMessage::ReplyMessage)
        co_return fail(notTaken(reply));
    co_return Result<void>{};
}
}

QCoro::Task<Result<void>> AlarmServiceLink::reload()
{
    ReloadPump &pump = ReloadPump::instance();
    if (pump.depth > 0 && pump.confirmed) {
        pump.request();
        co_return Result<void>{};
    }
    const Result<void> answered = co_await reloadAndWait();
    if (answered && pump.depth > 0)
        pump.confirmed = true;
    co_return answered;
}

AlarmServiceLink::HandOverBatch::HandOverBatch()
{
    ReloadPump &pump = ReloadPump::instance();
    if (pump.depth++ == 0) {
        pump.confirmed = false;
        pump.requested = false;
    }
}

AlarmServiceLink::HandOverBatch::~HandOverBatch()
{
    if (m_open)
        --ReloadPump::instance().depth;
}

QCoro::Task<Result<void>> AlarmServiceLink::HandOverBatch::finish()
{
    ReloadPump &pump = ReloadPump::instance();
    if (!m_open)
        co_return Result<void>{};
    m_open = false;
    // Only the outermost batch confirms; an inner one leaves that to it.
    if (--pump.depth > 0 || !pump.requested)
        co_return Result<void>{};
    pump.requested = false;
    // Sent after every store write of the batch, so its answer covers them all.
    co_return co_await reloadAndWait();
}
