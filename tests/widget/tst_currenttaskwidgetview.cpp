/*
 * Tests CurrentTaskWidgetView as VorlaneCurrentTaskWidget makes it for the small and medium
 * families. It checks which rows appear and with which texts, their order and heights, colours and
 * font sizes, and how the mode is upper-cased. It also checks how FittedTextLabel shrinks and then
 * cuts long text, and how the time of day follows the locale. Windows are laid out off screen.
 * initTestCase fixes TZ to UTC and the default locale to British English, and tests that change
 * the locale restore it before comparing.
 */
#include "widget/CurrentTaskWidgetView.h"
#include "widget/FittedTextLabel.h"
#include "widget/VorlaneCurrentTaskWidget.h"

#include <QApplication>
#include <QFontMetricsF>
#include <QtTest>

using WidgetKit::WidgetFamily;

namespace {
QDateTime at(qint64 msSinceEpoch) { return QDateTime::fromMSecsSinceEpoch(msSinceEpoch, Qt::UTC); }

// Every test uses the same title, subtitle and updatedAt; only the due time and the mode vary.
CurrentTaskSnapshot snapshot(std::optional<QDateTime> dueAt, QString mode = QStringLiteral("working"))
{
    return {QStringLiteral("Fix auth bugs"), QStringLiteral("You said this matters. Prove it."), std::move(mode),
            at(1765000000000), dueAt};
}

// The view as the host makes it, laid out at the size of the family.
std::unique_ptr<QWidget> shown(const CurrentTaskSnapshot &value, WidgetFamily family)
{
    // The widget is a local that goes away on return; only the window, which parents the view, is
    // handed back and keeps the view alive.
    const VorlaneCurrentTaskWidget widget;
    auto window = std::make_unique<QWidget>();
    window->setFixedSize(WidgetKit::displaySize(family));
    QWidget *view = widget.makeView(std::make_shared<const CurrentTaskEntry>(value.updatedAt, value), family,
                                    window.get());
    view->setGeometry(window->rect());
    // Showing the window off screen makes layout run, so geometries are real without anything
    // appearing.
    window->setAttribute(Qt::WA_DontShowOnScreen);
    window->show();
    return window;
}

CurrentTaskWidgetView *viewIn(const std::unique_ptr<QWidget> &window)
{
    // findChild searches all descendants and gives nullptr when the made view is not a
    // CurrentTaskWidgetView, which rowsAtBothSizes checks.
    return window->findChild<CurrentTaskWidgetView *>();
}

QStringList rowNames(const CurrentTaskWidgetView *view)
{
    QStringList names;
    for (const QWidget *row : view->rows())
        names.append(row->objectName());
    return names;
}

// longText(3) is "focus focus focus": n five-letter words make 6n − 1 characters.
QString longText(int words)
{
    QStringList list;
    for (int i = 0; i < words; ++i)
        list.append(QStringLiteral("focus"));
    return list.join(QLatin1Char(' '));
}
}

class CurrentTaskWidgetViewTest : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void initTestCase()
    {
        // The times below are expected in UTC. 1765000000000 ms is 20800 s into its day, i.e.
        // 05:46:40, shown as 05:46.
        qputenv("TZ", "UTC");
        QLocale::setDefault(QLocale(QLocale::English, QLocale::UnitedKingdom));
    }

    void rowsAtBothSizes_data()
    {
        QTest::addColumn<std::optional<QDateTime>>("dueAt");
        QTest::addColumn<QStringList>("rows");
        QTest::addColumn<QStringList>("texts");
        const QStringList threeRows{"header", "title", "subtitle"};
        const QStringList fourRows{"header", "title", "subtitle", "dueLine"};
        const QStringList threeTexts{"WORKING", "05:46", "Fix auth bugs", "You said this matters. Prove it."};
        QTest::newRow("no due time") << std::optional<QDateTime>() << threeRows << threeTexts;
        // The due time is 2700 s after the update, 23500 s into the day: 06:31.
        QTest::newRow("due later") << std::optional(at(1765002700000)) << fourRows
                                   << (threeTexts + QStringList{"Check at 06:31"});
        // 1764900000000 ms is 7200 s into its day, i.e. 02:00; a due time already past is still
        // shown.
        QTest::newRow("due in the past") << std::optional(at(1764900000000)) << fourRows
                                         << (threeTexts + QStringList{"Check at 02:00"});
    }

    void rowsAtBothSizes()
    {
        QFETCH(std::optional<QDateTime>, dueAt);
        QFETCH(QStringList, rows);
        QFETCH(QStringList, texts);
        for (const WidgetFamily family : {WidgetFamily::systemSmall, WidgetFamily::systemMedium}) {
            const auto window = shown(snapshot(dueAt), family);
            const CurrentTaskWidgetView *view = viewIn(window);
            QVERIFY(view);
            QCOMPARE(rowNames(view), rows);
            QStringList shownTexts{view->modeLabel()->text(), view->updatedAtLabel()->text(),
                                   view->titleLabel()->text(), view->subtitleLabel()->text()};
            if (view->dueLabel())
                shownTexts.append(view->dueLabel()->text());
            QCOMPARE(shownTexts, texts);
            // Every row gets the height its lines need, top to bottom in order, inside the widget.
            int previousBottom = 0;
            for (QWidget *row : view->rows()) {
                QVERIFY2(row->geometry().top() >= previousBottom, qPrintable(row->objectName()));
                previousBottom = row->geometry().bottom();
                if (auto *label = qobject_cast<FittedTextLabel *>(row)) {
                    const auto fit = label->shownFit();
                    // A label must be at least as tall as its shown lines times its font's line
                    // spacing, so no fitted line is clipped.
                    const qreal needed = fit.lines.size() * QFontMetricsF(label->font()).lineSpacing();
                    QVERIFY2(label->height() >= int(needed), qPrintable(row->objectName()));
                }
            }
            QVERIFY(previousBottom < view->height());
        }
    }

    void textsHaveTheirStyles()
    {
        // A due time is given so that dueLabel() exists for the dimmed-label loop.
        const auto window = shown(snapshot(at(1765002700000)), WidgetFamily::systemSmall);
        const CurrentTaskWidgetView *view = viewIn(window);
        const QPalette palette = QApplication::palette();
        QCOMPARE(view->palette().color(QPalette::Window), palette.color(QPalette::Window));
        QVERIFY(view->autoFillBackground());
        QCOMPARE(view->modeLabel()->font().weight(), QFont::Bold);
        QCOMPARE(view->modeLabel()->color(), QColor(255, 149, 0));
        const QColor primary = palette.color(QPalette::WindowText);
        QCOMPARE(view->titleLabel()->color(), primary);
        // Dimmed texts use the palette's text colour with reduced alpha, not a different hue.
        for (const FittedTextLabel *dimmed : {view->updatedAtLabel(), view->subtitleLabel(), view->dueLabel()}) {
            QCOMPARE(dimmed->color().rgb(), primary.rgb());
            QVERIFY(dimmed->color().alphaF() < 1.0);
        }
        // Sizes must rank title above subtitle above mode, and the due line and the update time
        // share one size.
        QVERIFY(view->titleLabel()->font().pixelSize() > view->subtitleLabel()->font().pixelSize());
        QVERIFY(view->subtitleLabel()->font().pixelSize() > view->modeLabel()->font().pixelSize());
        QCOMPARE(view->dueLabel()->font().pixelSize(), view->updatedAtLabel()->font().pixelSize());
    }

    void modeIsShownUpperCaseWhileTheSnapshotKeepsItsCase_data()
    {
        QTest::addColumn<QString>("mode");
        QTest::addColumn<QString>("shown");
        QTest::newRow("plain") << "working" << "WORKING";
        QTest::newRow("snake case") << "normal_wake" << "NORMAL_WAKE";
        // Full Unicode case mapping can change length: "straße" has 6 characters and "STRASSE" has
        // 7, and the fi ligature U+FB01 becomes two letters.
        QTest::newRow("sharp s grows") << "straße" << "STRASSE";
        QTest::newRow("ligature splits") << "\uFB01x" << "FIX";
        // Under a Turkish locale, locale-aware upper-casing would turn i into a dotted capital I;
        // the expected IDLE requires the locale-free mapping.
        QTest::newRow("dotted i stays locale-free") << "idle" << "IDLE";
    }

    void modeIsShownUpperCaseWhileTheSnapshotKeepsItsCase()
    {
        QFETCH(QString, mode);
        QFETCH(QString, shown);
        // A Turkish user still sees the locale-independent mapping.
        QLocale::setDefault(QLocale(QLocale::Turkish, QLocale::Turkey));
        const CurrentTaskSnapshot value = snapshot(std::nullopt, mode);
        const CurrentTaskWidgetView view(CurrentTaskEntry(value.updatedAt, value), WidgetTheme::desktop());
        // The locale is restored before comparing, so a failing QCOMPARE, which returns at once,
        // cannot leave Turkish in place for later tests.
        QLocale::setDefault(QLocale(QLocale::English, QLocale::UnitedKingdom));
        QCOMPARE(view.modeLabel()->text(), shown);
        // entry() still holds the mode exactly as given; only the label's text is upper-cased.
        QCOMPARE(view.entry().snapshot.mode, mode);
    }

    void titleShrinksTo80PercentBeforeItIsCut()
    {
        const WidgetTheme theme = WidgetTheme::desktop();
        const int width = WidgetKit::displaySize(WidgetFamily::systemSmall).width() - 32;
        enum Stage { fits, shrunk, cut };
        Stage stage = fits;
        QList<Stage> seen;
        for (int words = 1; words < 40; ++words) {
            // The 3 and the 0.8 are the line limit and the smallest scale, the bounds checked
            // right below.
            const FittedTextLabel title(longText(words), theme.headline(), Qt::black, 3, 0.8);
            const auto fit = title.fit(width);
            const qreal scale = qreal(fit.pixelSize) / theme.headline().pixelSize();
            QVERIFY(fit.lines.size() <= 3);
            QVERIFY(scale >= 0.8);
            // Stages rank fits < shrunk < cut as declared, and adding words may never move the
            // title back to an earlier stage.
            const Stage now = fit.truncated ? cut : scale < 1.0 ? shrunk : fits;
            QVERIFY2(now >= stage, qPrintable(QStringLiteral("%1 words").arg(words)));
            stage = now;
            if (!seen.contains(now))
                seen.append(now);
            if (now == cut) {
                QCOMPARE(fit.lines.size(), 3);
                QVERIFY(fit.lines.last().endsWith(QChar(0x2026)));
                // Once cut, the last of three lines ends in an ellipsis and the scale is under
                // 0.85, so cutting starts only near the 0.8 floor.
                QVERIFY(scale < 0.85);
            }
        }
        // Between 1 and 39 words, all three stages must occur, in that order.
        QCOMPARE(seen, QList<Stage>({fits, shrunk, cut}));
    }

    void subtitleIsCutAfterThreeLinesWithoutShrinking()
    {
        CurrentTaskSnapshot value = snapshot(std::nullopt);
        value.subtitle = longText(30);
        value.title = longText(30);
        // Both texts are 30 words at the medium size: the subtitle is cut at full scale, while the
        // title shrinks before it is cut.
        const auto window = shown(value, WidgetFamily::systemMedium);
        const CurrentTaskWidgetView *view = viewIn(window);
        const auto subtitle = view->subtitleLabel()->shownFit();
        QCOMPARE(subtitle.lines.size(), 3);
        QVERIFY(subtitle.truncated);
        QCOMPARE(view->subtitleLabel()->shownScale(), 1.0);
        const auto title = view->titleLabel()->shownFit();
        QCOMPARE(title.lines.size(), 3);
        QVERIFY(title.truncated);
        QVERIFY(view->titleLabel()->shownScale() < 1.0);
    }

    void timeOfDayFollowsTheUserLocale_data()
    {
        QTest::addColumn<QLocale>("locale");
        QTest::addColumn<QString>("time");
        QTest::newRow("C has no seconds") << QLocale::c() << "14:05";
        QTest::newRow("German") << QLocale(QLocale::German, QLocale::Germany) << "14:05";
        QTest::newRow("US English") << QLocale(QLocale::English, QLocale::UnitedStates) << "2:05\u202FPM";
    }

    void timeOfDayFollowsTheUserLocale()
    {
        QFETCH(QLocale, locale);
        QFETCH(QString, time);
        QLocale::setDefault(locale);
        // The 42 seconds are there so that any format printing seconds would fail.
        const QString shown = CurrentTaskWidgetView::timeOfDay(QDateTime(QDate(2025, 6, 1), QTime(14, 5, 42), Qt::UTC));
        QLocale::setDefault(QLocale(QLocale::English, QLocale::UnitedKingdom));
        // Spaces before AM/PM differ between CLDR versions.
        QCOMPARE(QString(shown).replace(QChar(0x202F), QLatin1Char(' ')), QString(time).replace(QChar(0x202F), QLatin1Char(' ')));
    }
};

QTEST_MAIN(CurrentTaskWidgetViewTest)
#include "tst_currenttaskwidgetview.moc"
