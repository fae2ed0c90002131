#pragma once

#include "shared/CurrentTaskSnapshot.h"
#include "widgetkit/WidgetKit.h"

// One timeline entry of the current-task widget: the snapshot to show from `date` on.
struct CurrentTaskEntry : WidgetKit::TimelineEntry {
    CurrentTaskEntry(QDateTime date, CurrentTaskSnapshot snapshot)
        : date(std::move(date))
        , snapshot(std::move(snapshot))
    {
    }
    QDateTime entryDate() const override { return date; }

    QDateTime date;
    CurrentTaskSnapshot snapshot;
};
