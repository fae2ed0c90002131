// How close to their time alarms are shown, and how much memory the idle daemon holds.
// Run on a session bus: dbus-run-session -- build/tests/bench_ring
#include "support/FakeNotificationServer.h"
#include "support/TaskRunner.h"
#include "support/TestEnvironment.h"

#include "platform/AlarmManager.h"
#include "platform/AlarmServiceLink.h"
#include "platform/ServiceStore.h"

#include <QCoreApplication>
#include <QFile>
#include <QtTest/QTest>
#include <algorithm>
#include <cstdio>

namespace {
// With 20 alarms the sorted errors have an even count, and the median below averages indices 9 and
// 10.
constexpr int kAlarms = 20;

// Returns the VmRSS figure in KiB, or -1 when the file cannot be opened or has no such line; -1
// then prints as a negative size.
qint64 residentKiB(uint pid)
{
    QFile status(QStringLiteral("/proc/%1/status").arg(pid));
    if (!status.open(QIODevice::ReadOnly))
        return -1;
    for (const QByteArray &line : status.readAll().split('\n')) {
        if (line.startsWith("VmRSS:"))
            return line.mid(6).trimmed().split(' ').value(0).toLongLong();
    }
    return -1;
}

AlarmConfiguration alarmAt(const QDateTime &time, int i)
{
    AlarmConfiguration configuration;
    configuration.fixedSchedule = time;
    // The title carries the index, which the results loop reads back from the notice summary.
    configuration.attributes.presentation.alert.title = QStringLiteral("bench alarm %1").arg(i);
    configuration.attributes.metadata = QJsonObject{{"vorlaneId", QStringLiteral("bench-%1").arg(i)}, {"severity", "normal"}};
    return configuration;
}
}

int main(int argc, char **argv)
{
    QCoreApplication application(argc, argv);
    TestEnvironment env;
    TestSupport::FakeNotificationServer server;
    if (!server.start()) {
        std::fprintf(stderr, "bench_ring: another notification server holds the name\n");
        return 1;
    }
    (void)env.serviceStore()->setAuthorization(StoreAlarmManager::serviceName, int(AlarmAuthorizationState::authorized));
    // The daemon must be running before its pid is read below; a failed start or a false result
    // both end the run.
    if (auto started = TestSupport::run(AlarmServiceLink::ensureRunning()); !started || !*started) {
        std::fprintf(stderr, "bench_ring: the daemon did not start\n");
        return 1;
    }
    const uint pid = TestEnvironment::alarmServicePid();
    QTest::qWait(500); // let it settle before measuring it idle
    const qint64 idleKiB = residentKiB(pid);

    // Spread over three seconds, 150 ms apart, starting two seconds out.
    const QDateTime first = QDateTime::currentDateTimeUtc().addMSecs(2000);
    QList<qint64> due;
    for (int i = 0; i < kAlarms; ++i) {
        const QDateTime at = first.addMSecs(150 * i);
        due.append(at.toMSecsSinceEpoch());
        // Each alarm gets a fresh UUID, and the first failure aborts the run.
        const auto scheduled = TestSupport::run(StoreAlarmManager(env.serviceStore()).schedule(QUuid::createUuid(), alarmAt(at, i)));
        if (!scheduled || !*scheduled) {
            std::fprintf(stderr, "bench_ring: scheduling failed\n");
            return 1;
        }
    }
    // Taken once everything is stored but before the first alarm is due.
    const qint64 scheduledKiB = residentKiB(pid);
    // The run waits up to 30 s for all 20 notices, and fewer is a failure.
    if (!QTest::qWaitFor([&] { return server.notices().size() >= kAlarms; }, 30000)) {
        std::fprintf(stderr, "bench_ring: only %lld of %d alarms were shown\n", qlonglong(server.notices().size()), kAlarms);
        return 1;
    }
    QList<qint64> errors;
    for (const auto &notice : server.notices()) {
        // "bench alarm 7" split on spaces gives word 2, "7", which is the alarm's index in `due`.
        const int i = notice.summary.section(u' ', 2).toInt();
        errors.append(std::abs(notice.shownAtMs - due.at(i)));
    }
    std::sort(errors.begin(), errors.end());
    const double median = (errors.at(kAlarms / 2 - 1) + errors.at(kAlarms / 2)) / 2.0;
    std::printf("alarms shown: %d\n", kAlarms);
    std::printf("|shown - due| median: %.1f ms (target <= 20)\n", median);
    std::printf("|shown - due| max:    %lld ms (target <= 100)\n", qlonglong(errors.last()));
    std::printf("daemon resident memory idle: %.1f MB (target <= 20), with %d alarms stored: %.1f MB, "
                "while ringing %d: %.1f MB\n",
                idleKiB / 1024.0, kAlarms, scheduledKiB / 1024.0, kAlarms, residentKiB(pid) / 1024.0);
    return 0;
}
