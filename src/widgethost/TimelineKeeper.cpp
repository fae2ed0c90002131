/*
 * Keeps one widget's shown entry in step with its provider's timelines and a WallClock. start()
 * shows the placeholder and reads a first timeline. adopt() sorts that timeline and works out the
 * next reload moment from its policy, then update() picks the due entry and arms the clock for
 * whichever comes first, the next entry or the reload. Every wake of the clock runs update()
 * again, which reloads once the reload moment has passed. requestReload() folds a burst of
 * requests into a single reload through a short single-shot timer.
 */
#include "widgethost/TimelineKeeper.h"

#include <QTimer>
#include <algorithm>

TimelineKeeper::TimelineKeeper(std::shared_ptr<const WidgetKit::Widget> widget,
                               WidgetKit::TimelineProviderContext context, WallClock *clock, QObject *parent)
    : QObject(parent)
    , m_widget(std::move(widget))
    , m_context(context)
    , m_clock(clock)
{
    // A wake is handled from now() alone, so a clock that was set backwards or forwards is handled
    // the same way as a deadline that came.
    connect(m_clock, &WallClock::woke, this, &TimelineKeeper::update);
}

void TimelineKeeper::start()
{
    m_current = m_widget->placeholder(m_context);
    Q_EMIT entryChanged(m_current, true);
    // This runs synchronously, so the placeholder can already be replaced by a timeline entry
    // before start() returns.
    reload();
}

void TimelineKeeper::requestReload()
{
    if (m_reloadQueued)
        return;
    m_reloadQueued = true;
    // Requests arriving within the coalescing window find m_reloadQueued set and return, so all of
    // them are served by this one timer.
    QTimer::singleShot(reloadCoalescingMs, this, [this] {
        m_reloadQueued = false;
        reload();
    });
}

void TimelineKeeper::reload()
{
    // Counted before the call, so a provider that never answers still raises the count.
    ++m_timelinesRequested;
    WidgetKit::Timeline received;
    bool answered = false;
    m_widget->getTimeline(m_context, [&](WidgetKit::Timeline timeline) {
        received = std::move(timeline);
        answered = true;
    });
    // Only an answer given before getTimeline returns is adopted. Otherwise the old timeline,
    // reload date and pending wake stay as they were.
    if (answered)
        adopt(std::move(received));
}

void TimelineKeeper::adopt(WidgetKit::Timeline timeline)
{
    // Null entries are dropped first so that the sort and update() can dereference every entry.
    // The stable sort keeps the provider's order among entries that share a date, and update()
    // then shows the last of them.
    std::erase_if(timeline.entries, [](const WidgetKit::EntryPointer &entry) { return !entry; });
    std::stable_sort(timeline.entries.begin(), timeline.entries.end(),
                     [](const auto &a, const auto &b) { return a->entryDate() < b->entryDate(); });
    m_timeline = std::move(timeline);

    const QDateTime now = m_clock->now();
    // The floor on reloads. At 12:00, `after` 11:59 gives 12:01. `atEnd` with a last entry at
    // 12:30 gives 12:30, and with no entries it gives 12:01.
    const QDateTime earliest = now.addSecs(minimumReloadSeconds);
    const auto &policy = m_timeline.policy;
    switch (policy.kind) {
    case WidgetKit::TimelineReloadPolicy::Kind::after:
        m_reloadDate = std::max(policy.date, earliest);
        break;
    case WidgetKit::TimelineReloadPolicy::Kind::atEnd:
        m_reloadDate = m_timeline.entries.empty() ? earliest
                                                  : std::max(m_timeline.entries.back()->entryDate(), earliest);
        break;
    case WidgetKit::TimelineReloadPolicy::Kind::never:
        // An invalid date is never compared in update(), so only entry dates arm the clock from
        // then on.
        m_reloadDate = QDateTime();
        break;
    }
    update();
}

// Shows the entry whose time has come and sleeps until the next entry or the reload, whichever
// is first.
void TimelineKeeper::update()
{
    const QDateTime now = m_clock->now();
    if (m_reloadDate.isValid() && m_reloadDate <= now) {
        reload();
        return;
    }
    WidgetKit::EntryPointer due;
    QDateTime nextEntry;
    // Entries are sorted, so `due` ends as the latest entry at or before now and `nextEntry` as
    // the first one after it. With entries at 10:00, 11:00 and 12:00 and now 11:30, these are
    // 11:00 and 12:00.
    for (const auto &entry : m_timeline.entries) {
        if (entry->entryDate() <= now) {
            due = entry;
        } else {
            nextEntry = entry->entryDate();
            break;
        }
    }
    // A timeline that starts in the future shows its first entry until then.
    if (!due && !m_timeline.entries.empty())
        due = m_timeline.entries.front();
    // The check compares pointers: an entry object that is handed back again emits nothing. A
    // timeline with no entries leaves the current entry, even the placeholder, on show.
    if (due && due != m_current) {
        m_current = due;
        Q_EMIT entryChanged(m_current, false);
    }
    QDateTime wake = m_reloadDate;
    if (nextEntry.isValid() && (!wake.isValid() || nextEntry < wake))
        wake = nextEntry;
    // When both moments are invalid, the invalid deadline cancels any pending wake.
    m_clock->wakeAt(wake);
}
