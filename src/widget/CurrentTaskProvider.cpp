/*
 * Builds the widget's timeline entries. Each snapshot or timeline call reads the store afresh.
 * Each timeline holds one entry dated now and asks for a reload at nextRefreshTime: 15 minutes on
 * through the injected calendar step, or 900 seconds on when that step gives nothing.
 */
#include "widget/CurrentTaskProvider.h"

#include "platform/Clock.h"
#include "shared/SharedTaskStore.h"

namespace {
constexpr int kRefreshMinutes = 15;
constexpr qint64 kFallbackRefreshSeconds = 900;
// 45 minutes: the placeholder's due time after now.
constexpr qint64 kPlaceholderDueSeconds = 2700;
}

std::optional<QDateTime> CurrentTaskProvider::userCalendarStep(const QDateTime &from, int minutes)
{
    // Minutes are a fixed length in every calendar, so local time only matters for validity.
    const QDateTime result = from.toLocalTime().addSecs(qint64(minutes) * 60);
    // An invalid result gives no value, so nextRefreshTime falls back to its fixed offset.
    if (!result.isValid())
        return std::nullopt;
    return result.toUTC();
}

CurrentTaskProvider::CurrentTaskProvider(CalendarStep calendar)
    : m_calendar(std::move(calendar))
{
}

CurrentTaskSnapshot CurrentTaskProvider::placeholderSnapshot(const QDateTime &now)
{
    return {QStringLiteral("Fix auth bugs"), QStringLiteral("You said this matters. Prove it."),
            QStringLiteral("working"), now, now.addSecs(kPlaceholderDueSeconds)};
}

CurrentTaskEntry CurrentTaskProvider::placeholder(const WidgetKit::TimelineProviderContext &) const
{
    const QDateTime now = Clock::now();
    return {now, placeholderSnapshot(now)};
}

void CurrentTaskProvider::getSnapshot(const WidgetKit::TimelineProviderContext &,
                                      const std::function<void(CurrentTaskEntry)> &completion) const
{
    completion(CurrentTaskEntry(Clock::now(), SharedTaskStore::read()));
}

void CurrentTaskProvider::getTimeline(const WidgetKit::TimelineProviderContext &,
                                      const std::function<void(WidgetKit::Timeline)> &completion) const
{
    const QDateTime now = Clock::now();
    auto entry = std::make_shared<const CurrentTaskEntry>(now, SharedTaskStore::read());
    completion(WidgetKit::Timeline{{entry}, WidgetKit::TimelineReloadPolicy::after(nextRefreshTime(now))});
}

QDateTime CurrentTaskProvider::nextRefreshTime(const QDateTime &now) const
{
    // An empty m_calendar is treated like a step that failed. For example, now at 12:00 UTC gives
    // 12:15 either way, since 15 minutes is 900 seconds.
    if (const auto later = m_calendar ? m_calendar(now, kRefreshMinutes) : std::nullopt)
        return *later;
    return now.addSecs(kFallbackRefreshSeconds);
}
