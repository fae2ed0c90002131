// Prints how long reading a pending-alarms answer of 10,000 jobs takes. A measurement to watch,
// not a pass/fail test.

#include "bridge/BridgeCoding.h"

#include <QElapsedTimer>
#include <algorithm>
#include <cstdio>
#include <vector>

int main()
{
    constexpr int jobCount = 10'000;
    constexpr int rounds = 15;

    const QDateTime start(QDate(2025, 1, 2), QTime(3, 4, 5), Qt::UTC);
    QList<AlarmJob> jobs;
    jobs.reserve(jobCount);
    for (int i = 0; i < jobCount; ++i)
        jobs.append(AlarmJob{QStringLiteral("job-%1").arg(i), AlarmJob::allKinds[i % AlarmJob::allKinds.size()],
                             AlarmJob::allSeverities[i % AlarmJob::allSeverities.size()],
                             QStringLiteral("Routine overdue #%1").arg(i),
                             QStringLiteral("Stand up, drink water and get back to the task you planned."),
                             start.addSecs(i * 60), i % 2 == 0, true,
                             i % 3 == 0 ? std::optional<QDateTime>() : start.addSecs(i * 60 + 300)});
    const QByteArray json = BridgeCoding::encode(jobs).value();

    std::vector<double> milliseconds;
    for (int round = 0; round < rounds; ++round) {
        QElapsedTimer timer;
        timer.start();
        const auto decoded = BridgeCoding::decode<QList<AlarmJob>>(json);
        milliseconds.push_back(timer.nsecsElapsed() / 1e6);
        if (!decoded || decoded->size() != jobCount) {
            std::fprintf(stderr, "decoding failed: %s\n",
                         decoded ? "wrong count" : qPrintable(decoded.error().description));
            return 1;
        }
    }
    std::sort(milliseconds.begin(), milliseconds.end());
    const double median = milliseconds[milliseconds.size() / 2];
    std::printf("decode %d jobs (%.1f KiB of JSON), %d rounds: median %.2f ms, best %.2f ms, worst %.2f ms, "
                "%.2f µs per job\n",
                jobCount, json.size() / 1024.0, rounds, median, milliseconds.front(), milliseconds.back(),
                median * 1000.0 / jobCount);
    return 0;
}
