#pragma once

#include "widgethost/WallClock.h"
#include "widgetkit/WidgetKit.h"

#include <QObject>

// Keeps one widget's timeline: shows the placeholder until the first timeline arrives, then each
// entry from its date; asks for a new timeline when the policy says, and soon after a reload
// request.
class TimelineKeeper : public QObject
{
    Q_OBJECT

public:
    TimelineKeeper(std::shared_ptr<const WidgetKit::Widget> widget, WidgetKit::TimelineProviderContext context,
                   WallClock *clock, QObject *parent = nullptr);

    void start();
    // Asks for a new timeline within moments; requests arriving together are served by one.
    void requestReload();

    WidgetKit::EntryPointer currentEntry() const { return m_current; }
    // When the keeper will ask on its own; invalid when never.
    QDateTime reloadDate() const { return m_reloadDate; }
    int timelinesRequested() const { return m_timelinesRequested; }

    // A provider that keeps asking to be reloaded at once is asked no more often than this.
    static constexpr qint64 minimumReloadSeconds = 60;
    static constexpr int reloadCoalescingMs = 10;

Q_SIGNALS:
    void entryChanged(const WidgetKit::EntryPointer &entry, bool isPlaceholder);

private:
    void reload();
    void adopt(WidgetKit::Timeline timeline);
    void update();

    std::shared_ptr<const WidgetKit::Widget> m_widget;
    WidgetKit::TimelineProviderContext m_context;
    WallClock *m_clock;
    WidgetKit::Timeline m_timeline;
    WidgetKit::EntryPointer m_current;
    QDateTime m_reloadDate;
    bool m_reloadQueued = false;
    int m_timelinesRequested = 0;
};
