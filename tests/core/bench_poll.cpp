// Prints what polling and scheduling costs per job, end to end against a loopback bridge and
// through the hand-over to this run's own alarm service daemon, beside the one write that must be
// durable: a bare SQLite commit of the same row (WAL, synchronous=FULL) on the same disk. Also
// prints how the cost grows from 1,000 to 10,000 jobs. A benchmark, not a test. BENCH_ROUNDS
// (default 5) and BENCH_MANY (default 10000) make a quicker run.
#include "core/AlarmCenter.h"
#include "bridge/BridgeCoding.h"
#include "settings/SettingsStore.h"
#include "platform/AlarmManager.h"
#include "platform/AlarmServiceLink.h"
#include "platform/ServiceStore.h"
#include "platform/UserDefaults.h"
#include "support/LoopbackHttpServer.h"
#include "support/TaskRunner.h"
#include "support/TestEnvironment.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QFile>
#include <QJsonDocument>
#include <QTemporaryDir>
#include <algorithm>
#include <cstdio>
#include <sqlite3.h>

using TestSupport::CannedResponse;

namespace {
constexpr int kJobs = 1000;
const int kManyJobs = qEnvironmentVariableIntValue("BENCH_MANY") ? qEnvironmentVariableIntValue("BENCH_MANY") : 10000;
const int kRounds = qEnvironmentVariableIntValue("BENCH_ROUNDS") ? qEnvironmentVariableIntValue("BENCH_ROUNDS") : 5;

QList<AlarmJob> makeJobs(int count)
{
    QList<AlarmJob> jobs;
    const QDateTime base = QDateTime::currentDateTimeUtc().addSecs(3600);
    for (int i = 0; i < count; ++i)
        jobs.append(AlarmJob{QStringLiteral("bench-%1").arg(i), AlarmJob::Kind::routineOverdue,
                             AlarmJob::Severity(i % 3), QStringLiteral("Routine %1").arg(i),
                             QStringLiteral("Back to the plan."), base.addSecs(i * 60), i % 2 == 0, true,
                             base.addSecs(i * 60 + 900)});
    return jobs;
}

double median(std::vector<double> values)
{
    std::sort(values.begin(), values.end());
    return values[values.size() / 2];
}

void check(int rc, sqlite3 *db, const char *what)
{
    if (rc != SQLITE_OK && rc != SQLITE_DONE && rc != SQLITE_ROW)
        qFatal("%s: %s", what, sqlite3_errmsg(db));
}

// Milliseconds per commit of one alarm row, each in its own transaction, into a table with the
// store's own columns and indexes.
double bareCommitMs(const QString &folder)
{
    const QByteArray path = QFile::encodeName(folder + QStringLiteral("/bare.sqlite"));
    sqlite3 *db = nullptr;
    check(sqlite3_open(path.constData(), &db), db, "open");
    check(sqlite3_exec(db, "PRAGMA journal_mode=WAL; PRAGMA synchronous=FULL;"
                           "CREATE TABLE service_alarms (slot INTEGER PRIMARY KEY, id TEXT NOT NULL, "
                           "owner TEXT NOT NULL, fire_at_ms INTEGER NOT NULL, configuration TEXT NOT NULL, "
                           "scheduled_at_ms INTEGER NOT NULL, state TEXT NOT NULL DEFAULT 'pending', "
                           "revision INTEGER NOT NULL DEFAULT 0, UNIQUE(id, owner));"
                           "CREATE INDEX service_alarms_by_revision ON service_alarms(revision);",
                       nullptr, nullptr, nullptr),
          db, "schema");
    // A configuration as large as the ones the benchmark's jobs produce.
    const QByteArray configuration = QByteArray(560, 'x');
    sqlite3_stmt *st = nullptr;
    check(sqlite3_prepare_v2(db, "INSERT INTO service_alarms(id, owner, fire_at_ms, configuration, scheduled_at_ms, "
                                 "revision) VALUES(?1, ?2, ?3, ?4, ?5, ?6)",
                             -1, &st, nullptr),
          db, "prepare");
    QElapsedTimer timer;
    timer.start();
    for (int i = 0; i < kJobs; ++i) {
        const QByteArray id = QByteArray::number(i).rightJustified(36, '0');
        sqlite3_bind_text(st, 1, id.constData(), int(id.size()), SQLITE_TRANSIENT);
        sqlite3_bind_text(st, 2, id.constData(), int(id.size()), SQLITE_TRANSIENT);
        sqlite3_bind_int64(st, 3, 1700000000000LL + i);
        sqlite3_bind_text(st, 4, configuration.constData(), int(configuration.size()), SQLITE_STATIC);
        sqlite3_bind_int64(st, 5, 1700000000000LL);
        sqlite3_bind_int64(st, 6, i + 1);
        check(sqlite3_step(st), db, "insert");
        sqlite3_reset(st);
    }
    const double ms = double(timer.nsecsElapsed()) / 1e6 / kJobs;
    sqlite3_finalize(st);
    sqlite3_close(db);
    return ms;
}

// One poll of `body` (holding `jobs` jobs) in a world of its own, in milliseconds. The daemon is
// started first: its start-up is no part of a poll once the service runs.
double pollOnce(bool systemAlarms, const QByteArray &body, int jobs)
{
    TestEnvironment env;
    env.provisionAppGroup();
    // A user who refused system alarms gets notifications without being asked again each time.
    const auto alarms = systemAlarms ? AlarmAuthorizationState::authorized : AlarmAuthorizationState::denied;
    (void)env.serviceStore()->setAuthorization(QStringLiteral("alarms"), int(alarms));
    TestSupport::LoopbackHttpServer bridge;
    bridge.start();
    bridge.setResponse("/alarms/pending", CannedResponse::json(200, body));
    SettingsStore settings(UserDefaults::standard());
    settings.setServerURL(bridge.url().toString());
    AlarmCenter center;
    TestSupport::run(center.configure(&settings));
    if (const auto started = TestSupport::run(AlarmServiceLink::ensureRunning()); !started || !*started)
        qFatal("the alarm service did not start");

    QElapsedTimer timer;
    timer.start();
    TestSupport::run(center.pollPendingAlarms(), nullptr, 3600000);
    const double ms = double(timer.nsecsElapsed()) / 1e6;
    if (center.lastMessage() != QStringLiteral("Scheduled %1 alarm(s)").arg(jobs))
        std::fprintf(stderr, "unexpected line: %s\n", qPrintable(center.lastMessage()));
    return ms;
}
}

int main(int argc, char **argv)
{
    QCoreApplication app(argc, argv);
    QTemporaryDir folder;
    const QByteArray body = *BridgeCoding::encode(makeJobs(kJobs));
    const QByteArray manyBody = *BridgeCoding::encode(makeJobs(kManyJobs));
    // A sync's cost swings with whatever else the disk is doing, so every poll is set beside the
    // mean of bare commits measured just before and just after it, and the ratios are taken
    // round by round.
    const auto bare = [&] {
        QTemporaryDir roundFolder(folder.path() + QStringLiteral("/bare-XXXXXX"));
        return bareCommitMs(roundFolder.path());
    };
    std::printf("per-job cost of poll + schedule against one bare durable commit of the same row (WAL, "
                "synchronous=FULL), each poll beside commits measured just before and after it; medians of %d rounds\n",
                kRounds);
    for (bool systemAlarms : {true, false}) {
        std::vector<double> commits, perJob, ratios;
        for (int round = 0; round < kRounds; ++round) {
            const double before = bare();
            perJob.push_back(pollOnce(systemAlarms, body, kJobs) / kJobs);
            commits.push_back((before + bare()) / 2);
            ratios.push_back(perJob.back() / commits.back());
        }
        const double commitBefore = bare();
        const double manyMs = pollOnce(systemAlarms, manyBody, kManyJobs);
        const double commitAfter = bare();
        const double growth = manyMs / (median(perJob) * kJobs);
        // The same growth with each run's time counted in the bare commits of its moment.
        const double diskFree = (manyMs / ((commitBefore + commitAfter) / 2)) / (median(perJob) * kJobs / median(commits));
        std::printf("  %-18s %.3f ms per job, bare commit %.3f ms: ratio %.2fx (target <= 1.3x)\n"
                    "  %-18s %d jobs %.0f ms = %.2fx the time of %d (target <= 11x); %.2fx counted in bare commits\n",
                    systemAlarms ? "as system alarms:" : "as notifications:", median(perJob), median(commits),
                    median(ratios), "", kManyJobs, manyMs, growth, kJobs, diskFree);
        std::fflush(stdout);
    }
    return 0;
}
