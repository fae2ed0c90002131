#pragma once

#include "widget/CurrentTaskEntry.h"

#include <functional>

// Supplies the current-task widget's entries: the placeholder, and the stored snapshot read afresh
// on every call. Holds no state, so calls may come from any thread and overlap.
class CurrentTaskProvider
{
public:
    // Adds minutes to a moment in the user's calendar; no value when the calendar cannot.
    using CalendarStep = std::function<std::optional<QDateTime>(const QDateTime &from, int minutes)>;
    static std::optional<QDateTime> userCalendarStep(const QDateTime &from, int minutes);

    explicit CurrentTaskProvider(CalendarStep calendar = userCalendarStep);

    static CurrentTaskSnapshot placeholderSnapshot(const QDateTime &now);

    CurrentTaskEntry placeholder(const WidgetKit::TimelineProviderContext &context) const;
    void getSnapshot(const WidgetKit::TimelineProviderContext &context,
                     const std::function<void(CurrentTaskEntry)> &completion) const;
    void getTimeline(const WidgetKit::TimelineProviderContext &context,
                     const std::function<void(WidgetKit::Timeline)> &completion) const;

    // When a timeline made at `now` asks to be reloaded: 15 minutes later.
    QDateTime nextRefreshTime(const QDateTime &now) const;

private:
    CalendarStep m_calendar;
};
