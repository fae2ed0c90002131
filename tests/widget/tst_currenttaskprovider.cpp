/*
 * Tests CurrentTaskProvider and the widget it serves. It covers the placeholder entry and checks
 * that getSnapshot and getTimeline read the shared app-group store on every call, falling back to
 * the empty snapshot when nothing usable is there. It also covers the reload policy with its 900 s
 * fallback and VorlaneCurrentTaskWidget's declared metadata. Tests pin the Clock with an override,
 * and cleanup() clears it.
 */
#include "platform/Clock.h"
#include "platform/UserDefaults.h"
#include "shared/SharedTaskStore.h"
#include "support/TestEnvironment.h"
#include "widget/CurrentTaskProvider.h"
#include "widget/VorlaneCurrentTaskWidget.h"

#include <QtTest>

namespace {
QDateTime at(qint64 msSinceEpoch) { return QDateTime::fromMSecsSinceEpoch(msSinceEpoch, Qt::UTC); }

// stored() was updated 1,000,000 ms (1000 s) before this instant and is due 2,700,500 ms after it.
const QDateTime kNow = at(1765000000000);

CurrentTaskSnapshot stored()
{
    return {QStringLiteral("Write the report"), QStringLiteral("Two pages."), QStringLiteral("Working"),
            at(1764999000000), at(1765002700500)};
}

enum class Store { snapshot, nothing, undecodable, noAppGroup };
}

Q_DECLARE_METATYPE(Store)

class CurrentTaskProviderTest : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    // QtTest runs cleanup() after each test function even when it failed, so no clock override
    // leaks into the next one.
    void cleanup() { Clock::setOverride({}); }

    void placeholderShowsTheSampleTaskDueIn45Minutes()
    {
        TestEnvironment env;
        Clock::setOverride([] { return kNow; });
        // The placeholder takes its entry date and its times from the clock: due is kNow plus 2700
        // s, i.e. 45 minutes.
        const CurrentTaskEntry entry = CurrentTaskProvider().placeholder({});
        QCOMPARE(entry.date, kNow);
        const CurrentTaskSnapshot expected{QStringLiteral("Fix auth bugs"), QStringLiteral("You said this matters. Prove it."),
                                           QStringLiteral("working"), kNow, kNow.addSecs(2700)};
        QCOMPARE(entry.snapshot, expected);
    }

    void snapshotAndTimelineReadTheStoreAfresh_data()
    {
        QTest::addColumn<Store>("store");
        QTest::newRow("stored snapshot") << Store::snapshot;
        QTest::newRow("nothing stored") << Store::nothing;
        QTest::newRow("undecodable bytes") << Store::undecodable;
        QTest::newRow("no app group") << Store::noAppGroup;
    }

    void snapshotAndTimelineReadTheStoreAfresh()
    {
        QFETCH(Store, store);
        TestEnvironment env;
        if (store != Store::noAppGroup)
            env.provisionAppGroup();
        if (store == Store::snapshot)
            QVERIFY(SharedTaskStore::write(stored()));
        // These bytes are valid JSON but lack the mode and due time that stored() carries; the
        // provider must treat them as if nothing were stored.
        if (store == Store::undecodable)
            QVERIFY(UserDefaults::suite(SharedTaskStore::appGroupId)
                        ->set(SharedTaskStore::snapshotKey, QByteArray(R"({"title":"t","subtitle":"s","updatedAt":1})")));
        const CurrentTaskSnapshot expected = store == Store::snapshot ? stored() : CurrentTaskSnapshot::empty();

        const CurrentTaskProvider provider;
        QDateTime now = kNow;
        // The lambda captures now by reference, so moving now forward below moves the clock
        // without a new override.
        Clock::setOverride([&now] { return now; });
        std::optional<CurrentTaskEntry> snapshotEntry;
        // The checks right after the call require the completion to have run before getSnapshot
        // returns.
        provider.getSnapshot({}, [&](CurrentTaskEntry entry) { snapshotEntry = entry; });
        QVERIFY(snapshotEntry);
        QCOMPARE(snapshotEntry->date, kNow);
        QCOMPARE(snapshotEntry->snapshot, expected);

        // Later calls see the moment they are made, but the empty snapshot keeps the update time
        // it got when this process first needed it.
        now = kNow.addSecs(600);
        std::optional<WidgetKit::Timeline> timeline;
        provider.getTimeline({}, [&](WidgetKit::Timeline made) { timeline = made; });
        QVERIFY(timeline);
        QCOMPARE(timeline->entries.size(), size_t(1));
        const auto *entry = dynamic_cast<const CurrentTaskEntry *>(timeline->entries.front().get());
        QVERIFY(entry);
        QCOMPARE(entry->date, now);
        QCOMPARE(entry->snapshot, expected);
        QCOMPARE(entry->snapshot.updatedAt, snapshotEntry->snapshot.updatedAt);

        // The next call reads the store again.
        if (store == Store::snapshot) {
            CurrentTaskSnapshot changed = stored();
            changed.title = QStringLiteral("Something else");
            QVERIFY(SharedTaskStore::write(changed));
            provider.getSnapshot({}, [&](CurrentTaskEntry made) { snapshotEntry = made; });
            QCOMPARE(snapshotEntry->snapshot, changed);
        }
    }

    void timelineAsksToBeReloaded15MinutesLater()
    {
        TestEnvironment env;
        env.provisionAppGroup();
        Clock::setOverride([] { return kNow; });
        std::optional<WidgetKit::Timeline> timeline;
        CurrentTaskProvider().getTimeline({}, [&](WidgetKit::Timeline made) { timeline = made; });
        QVERIFY(timeline);
        QCOMPARE(timeline->policy.kind, WidgetKit::TimelineReloadPolicy::Kind::after);
        // 15 * 60 = 900 s after kNow, the same step that nextRefreshTime falls back to.
        QCOMPARE(timeline->policy.date, kNow.addSecs(15 * 60));
    }

    void nextRefreshFallsBackTo900SecondsWithoutACalendarAnswer()
    {
        int asked = 0;
        // The provider takes a calendar function given a start and a minute count. Returning
        // nullopt forces the fallback, and asked records the minutes requested.
        const CurrentTaskProvider provider([&asked](const QDateTime &, int minutes) -> std::optional<QDateTime> {
            asked = minutes;
            return std::nullopt;
        });
        QCOMPARE(provider.nextRefreshTime(kNow), kNow.addSecs(900));
        QCOMPARE(asked, 15);
        // The user's calendar across a daylight-saving change still adds 15 minutes of real time.
        const QDateTime beforeChange = QDateTime(QDate(2025, 3, 30), QTime(0, 50), Qt::UTC);
        QCOMPARE(CurrentTaskProvider().nextRefreshTime(beforeChange), beforeChange.addSecs(900));
    }

    void widgetDeclaresItsKindNamesAndSizes()
    {
        const VorlaneCurrentTaskWidget widget;
        QCOMPARE(widget.kind(), QStringLiteral("VorlaneCurrentTaskWidget"));
        // Ties the literal kind to the constant the shared task store exposes, so neither can
        // change alone.
        QCOMPARE(widget.kind(), SharedTaskStore::widgetKind);
        QCOMPARE(widget.displayName(), QStringLiteral("Vorlane Current Task"));
        QCOMPARE(widget.description(), QStringLiteral("Shows what Vorlane expects you to be doing right now."));
        QCOMPARE(widget.supportedFamilies(),
                 QList<WidgetKit::WidgetFamily>({WidgetKit::WidgetFamily::systemSmall, WidgetKit::WidgetFamily::systemMedium}));
    }
};

QTEST_MAIN(CurrentTaskProviderTest)
#include "tst_currenttaskprovider.moc"
