/*
 * Tests the timeline keeper against a fake wall clock and a scripted widget. Each test queues
 * timelines on the widget, starts the keeper through a Fixture, moves time with jumpTo, and then
 * checks three things: the entry names recorded from entryChanged, the last deadline the keeper
 * handed to the clock, and how many timelines the widget was asked for. FakeClock never fires by
 * itself, so time advances only when a test says so. The last test uses the real SystemWallClock
 * instead.
 */
#include "widgethost/SystemWallClock.h"
#include "widgethost/TimelineKeeper.h"

#include <QLabel>
#include <QSignalSpy>
#include <QtTest>
#include <deque>

using WidgetKit::EntryPointer;
using WidgetKit::Timeline;
using WidgetKit::TimelineReloadPolicy;

namespace {
// Maps test-relative seconds onto one fixed UTC moment so that dates compare exactly. Negative
// offsets give moments before the start.
QDateTime at(qint64 secondsAfterStart) { return QDateTime::fromSecsSinceEpoch(1765000000 + secondsAfterStart, Qt::UTC); }

// Time stands still until the test moves it; the keeper's wake-up is recorded, not armed.
class FakeClock : public WallClock
{
public:
    QDateTime now() const override { return current; }
    // Only the latest deadline is kept, and each call overwrites the one before. armed stays a
    // null QDateTime until the keeper calls this.
    void wakeAt(const QDateTime &deadline) override { armed = deadline; }
    // Moves the clock, as time passing, a resume or the user setting the clock would.
    void jumpTo(const QDateTime &moment)
    {
        // The time is set before woke is emitted, so a handler that calls now() already sees the
        // new moment.
        current = moment;
        Q_EMIT woke();
    }
    QDateTime current = at(0);
    QDateTime armed;
};

struct NamedEntry : WidgetKit::TimelineEntry {
    NamedEntry(QDateTime date, QString name)
        : date(std::move(date))
        , name(std::move(name))
    {
    }
    QDateTime entryDate() const override { return date; }
    QDateTime date;
    QString name;
};

EntryPointer entry(qint64 secondsAfterStart, const QString &name)
{
    return std::make_shared<const NamedEntry>(at(secondsAfterStart), name);
}

QString nameOf(const EntryPointer &entry)
{
    const auto *named = dynamic_cast<const NamedEntry *>(entry.get());
    // dynamic_cast yields null for any other entry type, which gives an empty name here.
    return named ? named->name : QString();
}

// Hands out the timelines it is given, one per request.
class ScriptedWidget : public WidgetKit::Widget
{
public:
    QString kind() const override { return QStringLiteral("Scripted"); }
    QString displayName() const override { return kind(); }
    QString description() const override { return {}; }
    QList<WidgetKit::WidgetFamily> supportedFamilies() const override { return {WidgetKit::WidgetFamily::systemSmall}; }
    EntryPointer placeholder(const WidgetKit::TimelineProviderContext &) const override { return entry(0, "placeholder"); }
    void getSnapshot(const WidgetKit::TimelineProviderContext &, const std::function<void(EntryPointer)> &done) const override
    {
        done(entry(0, "snapshot"));
    }
    void getTimeline(const WidgetKit::TimelineProviderContext &, const std::function<void(Timeline)> &done) const override
    {
        // Counts every request, including those made after the queue runs dry. An empty queue
        // answers with no entries and a never policy.
        ++requests;
        if (timelines.empty())
            return done(Timeline{{}, TimelineReloadPolicy::never()});
        done(timelines.front());
        timelines.pop_front();
    }
    QWidget *makeView(const EntryPointer &shown, WidgetKit::WidgetFamily, QWidget *parent) const override
    {
        return new QLabel(nameOf(shown), parent);
    }
    // These are mutable because getTimeline and the other provider methods are const.
    mutable std::deque<Timeline> timelines;
    mutable int requests = 0;
};

struct Fixture {
    FakeClock clock;
    std::shared_ptr<ScriptedWidget> widget = std::make_shared<ScriptedWidget>();
    // Members are built in declaration order, so clock and widget exist before the keeper takes
    // them. They are destroyed after it, so &clock stays valid for the keeper's lifetime.
    TimelineKeeper keeper{widget, {}, &clock};
    QStringList shown;
    Fixture()
    {
        QObject::connect(&keeper, &TimelineKeeper::entryChanged, &keeper,
                         [this](const EntryPointer &entry, bool) { shown.append(nameOf(entry)); });
    }
};
}

Q_DECLARE_METATYPE(WidgetKit::TimelineReloadPolicy)

class TimelineKeeperTest : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void showsThePlaceholderThenEachEntryFromItsDate()
    {
        Fixture f;
        // Entries fall at 0, 60 and 120, and a reload follows at 900.
        f.widget->timelines.push_back({{entry(0, "first"), entry(60, "second"), entry(120, "third")},
                                       TimelineReloadPolicy::after(at(900))});
        f.keeper.start();
        // At start the placeholder shows first, then "first", whose date equals now. The next
        // wake-up is the following entry's date, 60.
        QCOMPARE(f.shown, QStringList({"placeholder", "first"}));
        QCOMPARE(f.clock.armed, at(60));

        f.clock.jumpTo(at(60));
        QCOMPARE(f.shown.last(), QStringLiteral("second"));
        QCOMPARE(f.clock.armed, at(120));
        // Jumping to 130, past 120, lands on "third". With no entries left, the only deadline is
        // the reload at 900, which has not yet been reached, so the widget was asked once.
        f.clock.jumpTo(at(130));
        QCOMPARE(f.shown.last(), QStringLiteral("third"));
        QCOMPARE(f.clock.armed, at(900));
        QCOMPARE(f.widget->requests, 1);
    }

    void asksAgainAtThePolicyDateOnTheWallClock_data()
    {
        QTest::addColumn<qint64>("wokenAt");
        QTest::addColumn<int>("requests");
        QTest::addColumn<QDateTime>("armed");
        // At 900 the reload is due, so a second timeline is requested. Its reload is 900 + 900 =
        // 1800.
        QTest::newRow("on time") << qint64(900) << 2 << at(1800);
        // 4 * 3600 = 14400 is long past 900, so one reload still happens. The next deadline is
        // 14400 + 900 = 15300.
        QTest::newRow("resumed hours later") << qint64(4 * 3600) << 2 << at(4 * 3600 + 900);
        // Before the entry's own date: wakes then, and still at 900 for the reload.
        QTest::newRow("clock set back") << qint64(-3600) << 1 << at(0);
        // Just short of 900 nothing is due, so the keeper re-arms for 900.
        QTest::newRow("clock set forward, not yet due") << qint64(899) << 1 << at(900);
    }

    void asksAgainAtThePolicyDateOnTheWallClock()
    {
        QFETCH(qint64, wokenAt);
        QFETCH(int, requests);
        QFETCH(QDateTime, armed);
        Fixture f;
        f.widget->timelines.push_back({{entry(0, "first")}, TimelineReloadPolicy::after(at(900))});
        // The second timeline's entry and reload are dated relative to wokenAt, so the expected
        // deadline in each row follows from that row's wake time.
        f.widget->timelines.push_back({{entry(wokenAt, "fresh")}, TimelineReloadPolicy::after(at(wokenAt + 900))});
        f.keeper.start();
        QCOMPARE(f.keeper.reloadDate(), at(900));
        f.clock.jumpTo(at(wokenAt));
        QCOMPARE(f.widget->requests, requests);
        QCOMPARE(f.shown.last(), QString(requests == 2 ? "fresh" : "first"));
        QCOMPARE(f.clock.armed, armed);
    }

    void reloadRequestsAreServedPromptlyAndTogether()
    {
        Fixture f;
        f.widget->timelines.push_back({{entry(0, "first")}, TimelineReloadPolicy::after(at(900))});
        f.widget->timelines.push_back({{entry(5, "after the app wrote")}, TimelineReloadPolicy::after(at(905))});
        f.keeper.start();
        // Moving current without emitting woke means only requestReload can bring in the second
        // timeline.
        f.clock.current = at(5);
        f.keeper.requestReload(); // the kind's reload
        f.keeper.requestReload(); // and "all", right behind it
        // QTRY is needed because the reload is served after a coalescing delay rather than inside
        // requestReload. The two calls together must add just one request.
        QTRY_COMPARE(f.shown.last(), QStringLiteral("after the app wrote"));
        // Waiting three coalescing windows gives any separate second reload time to show up before
        // the count is checked.
        QTest::qWait(3 * TimelineKeeper::reloadCoalescingMs);
        QCOMPARE(f.widget->requests, 2);
        QCOMPARE(f.clock.armed, at(905));
    }

    void providerThatAsksAtOnceIsNotAskedInALoop_data()
    {
        QTest::addColumn<TimelineReloadPolicy>("policy");
        QTest::addColumn<QDateTime>("armed");
        // A past reload date, or atEnd when the single entry at 0 is already reached, would be due
        // at once. The expected next wake is minimumReloadSeconds after the start, with no second
        // request.
        QTest::newRow("after a past date") << TimelineReloadPolicy::after(at(-10)) << at(TimelineKeeper::minimumReloadSeconds);
        QTest::newRow("at the end, already reached") << TimelineReloadPolicy::atEnd() << at(TimelineKeeper::minimumReloadSeconds);
        // A never policy leaves no deadline at all.
        QTest::newRow("never") << TimelineReloadPolicy::never() << QDateTime();
    }

    void providerThatAsksAtOnceIsNotAskedInALoop()
    {
        QFETCH(TimelineReloadPolicy, policy);
        QFETCH(QDateTime, armed);
        Fixture f;
        f.widget->timelines.push_back({{entry(0, "first")}, policy});
        f.keeper.start();
        QCOMPARE(f.widget->requests, 1);
        QCOMPARE(f.clock.armed, armed);
    }

    void systemClockWakesAtAWallClockDeadline()
    {
        SystemWallClock clock;
        QSignalSpy woke(&clock, &WallClock::woke);
        clock.wakeAt(clock.now().addMSecs(50));
        QVERIFY(woke.wait(30000));
        // Twenty-six seconds' wait is generous; a deadline in the past is still expected to emit
        // woke. Exactly two signals by then shows one per wakeAt.
        clock.wakeAt(clock.now().addSecs(-60)); // already past: at once
        QVERIFY(woke.wait(30000));
        QCOMPARE(woke.size(), 2);
    }
};

QTEST_MAIN(TimelineKeeperTest)
#include "tst_timelinekeeper.moc"
