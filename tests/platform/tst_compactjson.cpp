/*
 * Checks that CompactJson, and the encode methods of AlarmConfiguration and UNNotificationRequest,
 * give exactly the bytes QJsonDocument's compact writer gives for the same value. Each test slot
 * reads rows from its _data slot and compares the direct text with Qt's. The rows cover escapes,
 * control characters, unpaired surrogates, awkward numbers, dates at the edges of their range, and
 * records with and without their optional parts.
 */
#include "platform/AlarmManager.h"
#include "platform/CompactJson.h"
#include "platform/UserNotifications.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QtTest>

namespace {
QByteArray qtText(const QJsonObject &object)
{
    return QJsonDocument(object).toJson(QJsonDocument::Compact);
}

// Appends raw UTF-16 units one at a time, so a NUL or an unpaired surrogate can be placed in the
// text.
QString units(std::initializer_list<char16_t> list)
{
    QString text;
    for (char16_t unit : list)
        text += QChar(unit);
    return text;
}

// A configuration with every optional part filled and the time given, so rows differ only in the
// time or in what they strip.
AlarmConfiguration configuration(const QDateTime &at)
{
    return AlarmConfiguration{
        at,
        AlarmAttributes{AlarmPresentation{AlarmPresentation::Alert{
                            QStringLiteral("Wake \"up\"\n"),
                            AlarmButton{QStringLiteral("Snooze"), QStringLiteral("white"), QStringLiteral("clock")},
                            QStringLiteral("custom")}},
                        QJsonObject{{"vorlaneId", "job-1"}, {"severity", "loud"}}, QStringLiteral("red")},
        AppIntentInvocation{QStringLiteral("StopVorlaneAlarmIntent"), QJsonObject{{"alarmID", "job-1"}}},
        AppIntentInvocation{QStringLiteral("SnoozeVorlaneAlarmIntent"), QJsonObject{{"alarmID", "job-1"}, {"n", 2}}},
        AlertSound{QStringLiteral("vorlane-loud.wav")},
    };
}
}

// The records written for every alarm are spelled out directly; their text must stay the one the
// document writer gives, which the stored rows have always held.
class CompactJsonTest : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void valuesAreWrittenAsTheDocumentWriterDoes_data()
    {
        QTest::addColumn<QJsonObject>("object");
        QTest::newRow("empty") << QJsonObject{};
        // QJsonObject keeps its keys sorted, so the text must read alpha, mid, zeta whatever order
        // they are given in.
        QTest::newRow("plain and sorted") << QJsonObject{{"zeta", "z"}, {"alpha", "a"}, {"mid", "m"}};
        QTest::newRow("escapes") << QJsonObject{{"k", QStringLiteral("\"quoted\" \\ back\b\f\n\r\t")}};
        // 0x7f is not a JSON control character, so it checks the writer draws the line where Qt
        // does.
        QTest::newRow("control characters") << QJsonObject{{"k", units({0x01, 0x1f, 0x7f, 0x00, u'x'})}};
        QTest::newRow("beyond ASCII") << QJsonObject{{QStringLiteral("clé"), QStringLiteral("é € 日本 \U0001F514")}};
        QTest::newRow("lone high surrogate at the end") << QJsonObject{{"k", units({u'a', 0xd83d})}};
        QTest::newRow("high surrogate before a letter") << QJsonObject{{"k", units({0xd83d, u'a'})}};
        QTest::newRow("lone low surrogate") << QJsonObject{{"k", units({0xdd14, u'b'})}};
        // The first high has no partner; the second pairs with the low.
        QTest::newRow("two highs then a low") << QJsonObject{{"k", units({0xd83d, 0xd83d, 0xdd14})}};
        // 9007199254740993 is 2^53 + 1, held as a qint64 because no double equals it.
        QTest::newRow("numbers") << QJsonObject{{"zero", 0}, {"negative", -1}, {"half", 1.5}, {"tenth", 0.1},
                                                {"huge", 1e300}, {"tiny", 1e-7}, {"big integer", qint64(9007199254740993)},
                                                {"negative zero", -0.0}};
        QTest::newRow("nested") << QJsonObject{{"list", QJsonArray{1, "two", true, QJsonValue::Null, QJsonArray{}, QJsonObject{}}},
                                               {"object", QJsonObject{{"b", false}, {"a", QJsonObject{{"deep", "x"}}}}}};
    }

    void valuesAreWrittenAsTheDocumentWriterDoes()
    {
        QFETCH(QJsonObject, object);
        QCOMPARE(CompactJson::encode(object), qtText(object));
    }

    void numbers_data()
    {
        QTest::addColumn<double>("number");
        const double values[] = {0, -0.0, 1, -1, 1.5, 0.1, 0.001, 1e-7, 3599.9999999999995, 86400.25, 1e10, 1e15,
                                 1e16, 1e21, 1e300, 9007199254740993.0, 123456789.125,
                                 std::numeric_limits<double>::infinity(), std::numeric_limits<double>::quiet_NaN()};
        for (double value : values)
            QTest::newRow(qPrintable(QString::number(value, 'g', 17))) << value;
    }

    void numbers()
    {
        QFETCH(double, number);
        QByteArray written;
        CompactJson::appendNumber(written, number);
        // Qt writes a lone number only inside a container, so the value is wrapped in an array and
        // the brackets cut off: "[1.5]" gives mid(1, 3), which is "1.5".
        const QByteArray qt = QJsonDocument(QJsonArray{number}).toJson(QJsonDocument::Compact);
        QCOMPARE(written, qt.mid(1, qt.size() - 2));
    }

    void alarmConfigurations_data()
    {
        QTest::addColumn<AlarmConfiguration>("configuration");
        // The 42 milliseconds put a fraction of a second into the written time.
        const QDateTime at(QDate(2026, 12, 16), QTime(7, 5, 9, 42), Qt::UTC);
        AlarmConfiguration full = configuration(at);
        QTest::newRow("everything") << full;
        // The copy clears each optional part, so the text is checked with those keys absent.
        AlarmConfiguration bare = full;
        bare.attributes.presentation.alert.secondaryButton.reset();
        bare.stopIntent.reset();
        bare.secondaryIntent.reset();
        bare.sound.named.reset();
        bare.attributes.metadata = {};
        QTest::newRow("nothing optional") << bare;
        // A fixed offset of one hour rather than UTC, so the time is written in a zone other than
        // UTC.
        QTest::newRow("local time") << configuration(QDateTime(QDate(2027, 1, 1), QTime(0, 30), QTimeZone(3600)));
        QTest::newRow("first and last keepable") << configuration(QDateTime::fromMSecsSinceEpoch(0, Qt::UTC));
        // Years of four, three and five digits, then an invalid time; whatever toJson gives,
        // encode must match byte for byte.
        QTest::newRow("year 9999") << configuration(QDateTime(QDate(9999, 12, 31), QTime(23, 59, 59, 999), Qt::UTC));
        QTest::newRow("year 999") << configuration(QDateTime(QDate(999, 1, 2), QTime(3, 4, 5, 6), Qt::UTC));
        QTest::newRow("year 12000") << configuration(QDateTime(QDate(12000, 1, 1), QTime(0, 0), Qt::UTC));
        QTest::newRow("no time") << configuration(QDateTime());
    }

    void alarmConfigurations()
    {
        QFETCH(AlarmConfiguration, configuration);
        QCOMPARE(configuration.encode(), qtText(configuration.toJson()));
    }

    void notificationRequests_data()
    {
        QTest::addColumn<UNNotificationRequest>("request");
        UNNotificationRequest request;
        request.identifier = QStringLiteral("job-\"7\"");
        request.content = {QStringLiteral("Title"), QStringLiteral("Body\nline"), UNNotificationSound{QStringLiteral("vorlane-normal.wav")},
                           QStringLiteral("VORLANE_ALARM"), QJsonObject{{"vorlaneAlarmId", "job-7"}, {"count", 3}}};
        // The request stays the same while the trigger's number changes: whole, fractional, 0.001,
        // a large value and a long fraction all go through the number writer.
        request.trigger = {1, false};
        QTest::newRow("whole seconds") << request;
        // Without a sound, the text is checked with that key absent.
        request.content.sound.reset();
        request.trigger = {86400.25, true};
        QTest::newRow("fractions, no sound, repeating") << request;
        request.trigger = {0.001, false};
        QTest::newRow("a millisecond") << request;
        request.trigger = {1e10, false};
        QTest::newRow("centuries") << request;
        request.trigger = {3599.9999999999995, false};
        QTest::newRow("long fraction") << request;
    }

    void notificationRequests()
    {
        QFETCH(UNNotificationRequest, request);
        QCOMPARE(request.encode(), qtText(request.toJson()));
    }
};

// No window is ever shown, so the test runs without a GUI.
QTEST_GUILESS_MAIN(CompactJsonTest)
#include "tst_compactjson.moc"
