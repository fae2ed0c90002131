// Prints how long polling and scheduling 1,000 jobs takes end to end against a loopback bridge,
// beside a plain HTTP fetch of the same body, and their ratio. A benchmark, not a test.
#include "bridge/APIClient.h"
#include "core/AlarmCenter.h"
#include "bridge/BridgeCoding.h"
#include "settings/SettingsStore.h"
#include "platform/AlarmManager.h"
#include "platform/HTTPTransport.h"
#include "platform/ServiceStore.h"
#include "platform/UserDefaults.h"
#include "support/LoopbackHttpServer.h"
#include "support/TaskRunner.h"
#include "support/TestEnvironment.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <algorithm>
#include <cstdio>

using TestSupport::CannedResponse;

namespace {
constexpr int kJobs = 1000;
constexpr int kRounds = 3;

QList<AlarmJob> makeJobs()
{
    QList<AlarmJob> jobs;
    const QDateTime base = QDateTime::currentDateTimeUtc().addSecs(3600);
    for (int i = 0; i < kJobs; ++i)
        jobs.append(AlarmJob{QStringLiteral("bench-%1").arg(i), AlarmJob::Kind::routineOverdue,
                             AlarmJob::Severity(i % 3), QStringLiteral("Routine %1").arg(i),
                             QStringLiteral("Back to the plan."), base.addSecs(i * 60), i % 2 == 0, true,
                             base.addSecs(i * 60 + 900)});
    return jobs;
}

QCoro::Task<qint64> plainFetch(QUrl url)
{
    QElapsedTimer timer;
    timer.start();
    // A named request: GCC 12 destroys a braced temporary handed to a coroutine twice.
    HTTPRequest request;
    request.url = url;
    const auto response = co_await HTTPTransport::send(std::move(request));
    if (!response || response->body.isEmpty())
        std::fprintf(stderr, "plain fetch failed\n");
    co_return timer.nsecsElapsed();
}

double median(std::vector<double> values)
{
    std::sort(values.begin(), values.end());
    return values[values.size() / 2];
}

double runMode(bool systemAlarms, const QByteArray &body, double *fetchMs)
{
    std::vector<double> pollTimes, fetchTimes;
    for (int round = 0; round < kRounds; ++round) {
        TestEnvironment env;
        env.provisionAppGroup();
        if (systemAlarms)
            (void)env.serviceStore()->setAuthorization(QStringLiteral("alarms"), int(AlarmAuthorizationState::authorized));
        TestSupport::LoopbackHttpServer bridge;
        bridge.start();
        bridge.setResponse("/alarms/pending", CannedResponse::json(200, body));
        SettingsStore settings(UserDefaults::standard());
        settings.setServerURL(bridge.url().toString());
        AlarmCenter center;
        TestSupport::run(center.configure(&settings));

        fetchTimes.push_back(double(*TestSupport::run(plainFetch(bridge.url(QStringLiteral("/alarms/pending"))))) / 1e6);
        QElapsedTimer timer;
        timer.start();
        TestSupport::run(center.pollPendingAlarms(), nullptr, 600000);
        pollTimes.push_back(double(timer.nsecsElapsed()) / 1e6);
        if (center.lastMessage() != QStringLiteral("Scheduled %1 alarm(s)").arg(kJobs))
            std::fprintf(stderr, "unexpected line: %s\n", qPrintable(center.lastMessage()));
    }
    *fetchMs = median(fetchTimes);
    return median(pollTimes);
}
}

int main(int argc, char **argv)
{
    QCoreApplication app(argc, argv);
    const QByteArray body = *BridgeCoding::encode(makeJobs());
    std::printf("poll and schedule %d jobs (%lld KiB of JSON), median of %d rounds\n", kJobs,
                static_cast<long long>(body.size() / 1024), kRounds);
    for (bool systemAlarms : {true, false}) {
        double fetchMs = 0;
        const double pollMs = runMode(systemAlarms, body, &fetchMs);
        std::printf("  %-22s poll %8.1f ms   plain fetch %6.1f ms   ratio %6.1fx   (%.2f ms per job)\n",
                    systemAlarms ? "as system alarms:" : "as notifications:", pollMs, fetchMs, pollMs / fetchMs,
                    pollMs / kJobs);
    }
    return 0;
}
