/*
 * Checks how BridgeCoding turns bridge JSON into AlarmJob, AlarmActionRequest and device
 * registration models, and how it writes them back. Each slot named X_data adds rows of input plus
 * an expected value or an exact error description, and slot X runs once per row to decode or
 * encode and compare. The helpers in the anonymous namespace build one valid job as JSON and the
 * same job as an AlarmJob, so each row differs from that baseline by a single key. Date parsing
 * and formatting are tested on their own. AlarmJob::test is run with the Clock and UUID overrides
 * set, and they are cleared again right after the call.
 */
#include "bridge/BridgeCoding.h"
#include "bridge/Models.h"
#include "platform/Clock.h"
#include "platform/UUID.h"

#include <QJsonDocument>
#include <QJsonObject>
#include <QTest>

// Registering these types lets QTest::addColumn and QFETCH carry them as column values through
// QVariant.
Q_DECLARE_METATYPE(AlarmJob)
Q_DECLARE_METATYPE(AlarmActionRequest)
Q_DECLARE_METATYPE(DeviceRegistrationResponse)
Q_DECLARE_METATYPE(AlarmJob::Severity)

namespace {

// Builds the expected times in UTC so comparisons do not depend on the machine's local zone. The
// ms argument defaults to 0, which matches dates written in whole seconds.
QDateTime utc(int y, int mo, int d, int h, int mi, int s, int ms = 0)
{
    return QDateTime(QDate(y, mo, d), QTime(h, mi, s, ms), Qt::UTC);
}

// A complete, valid job as the bridge sends it, with one key replaced (or removed when `value` is
// undefined) so that each row shows exactly what it changes.
QByteArray jobJSON(const QString &key = QString(), const QJsonValue &value = QJsonValue::Undefined,
                   bool remove = false)
{
    // The baseline job. expectedJob() must mirror every field, so that the "complete" row decodes
    // to exactly that value. expiresAt is five minutes after fireAt.
    QJsonObject job{
        {"id", "job-1"},
        {"kind", "loud_wake"},
        {"severity", "urgent"},
        {"title", "Get up"},
        {"message", "The bridge says so"},
        {"fireAt", "2025-01-02T03:04:05Z"},
        {"hiddenBufferApplied", true},
        {"requiresAcknowledgement", false},
        {"expiresAt", "2025-01-02T03:09:05Z"},
    };
    // When remove is set, value is ignored. With an empty key and remove unset, the baseline goes
    // out unchanged, which is how jobJSON() gives the complete job.
    if (remove)
        job.remove(key);
    else if (!key.isEmpty())
        job.insert(key, value);
    // Compact output has no whitespace, so list rows can join several jobs by plain byte
    // concatenation.
    return QJsonDocument(job).toJson(QJsonDocument::Compact);
}

// Field order follows AlarmJob's aggregate initialisation: id, kind, severity, title, message,
// fireAt, hiddenBufferApplied, requiresAcknowledgement, expiresAt.
AlarmJob expectedJob()
{
    return AlarmJob{"job-1", AlarmJob::Kind::loudWake, AlarmJob::Severity::urgent, "Get up", "The bridge says so",
                    utc(2025, 1, 2, 3, 4, 5), true, false, utc(2025, 1, 2, 3, 9, 5)};
}

// An input that is not a JSON object yields an empty key list, because QJsonDocument::object()
// then returns an empty object.
QStringList keysOf(const QByteArray &json) { return QJsonDocument::fromJson(json).object().keys(); }

} // namespace

// QTest runs every private slot. A slot named X_data supplies the rows for slot X.
class ModelsTest : public QObject {
    Q_OBJECT

private slots:
    void decodeJob_data()
    {
        QTest::addColumn<QByteArray>("json");
        QTest::addColumn<AlarmJob>("expected"); // compared when `error` is empty
        QTest::addColumn<QString>("error");

        AlarmJob noExpiry = expectedJob();
        noExpiry.expiresAt.reset();
        // The +02:00 row means 03:04:05 at that offset, which is 01:04:05 UTC, so this variant
        // expects hour 1.
        AlarmJob offset = expectedJob();
        offset.fireAt = utc(2025, 1, 2, 1, 4, 5);
        AlarmJob fraction = expectedJob();
        // ".250" in the text must become 250 ms.
        fraction.fireAt = utc(2025, 1, 2, 3, 4, 5, 250);
        // Uses a kind and a severity other than the baseline's, to show that more raw strings map
        // to their enum values.
        AlarmJob everyKind = expectedJob();
        everyKind.kind = AlarmJob::Kind::nonResponse;
        everyKind.severity = AlarmJob::Severity::normal;

        QTest::newRow("complete") << jobJSON() << expectedJob() << QString();
        // An absent expiresAt and a null one both mean no expiry, so both rows expect noExpiry.
        QTest::newRow("expiresAt absent") << jobJSON("expiresAt", {}, true) << noExpiry << QString();
        QTest::newRow("expiresAt null") << jobJSON("expiresAt", QJsonValue::Null) << noExpiry << QString();
        // Extra keys are ignored rather than rejected.
        QTest::newRow("unknown key ignored") << jobJSON("snoozeCount", 3) << expectedJob() << QString();
        QTest::newRow("numeric offset") << jobJSON("fireAt", "2025-01-02T03:04:05+02:00") << offset << QString();
        QTest::newRow("fractional seconds") << jobJSON("fireAt", "2025-01-02T03:04:05.250Z") << fraction << QString();
        // jobJSON changes only one key per call, so the severity is swapped in the serialized
        // bytes. "urgent" appears only once in the baseline.
        QTest::newRow("other raw values")
            << jobJSON("kind", "non_response").replace("\"urgent\"", "\"normal\"") << everyKind << QString();

        // Failing rows carry a default AlarmJob. decodeJob never compares it, because a non-empty
        // error takes the other branch.
        const auto failing = [](const char *name, QByteArray json, const char *error) {
            QTest::newRow(name) << json << AlarmJob{} << QString::fromUtf8(error);
        };
        // Unlike expiresAt, the two booleans have no default, so leaving either out is an error.
        failing("hiddenBufferApplied absent", jobJSON("hiddenBufferApplied", {}, true),
                "Key \"hiddenBufferApplied\" is missing.");
        failing("requiresAcknowledgement absent", jobJSON("requiresAcknowledgement", {}, true),
                "Key \"requiresAcknowledgement\" is missing.");
        failing("required null", jobJSON("title", QJsonValue::Null), "Key \"title\": expected a string, found null.");
        failing("boolean as string", jobJSON("hiddenBufferApplied", "true"),
                "Key \"hiddenBufferApplied\": expected a boolean, found a string.");
        // Raw values are case sensitive. The error lists every accepted value in the same order
        // that rawValues checks.
        failing("kind in other case", jobJSON("kind", "Loud_Wake"),
                "Key \"kind\": \"Loud_Wake\" is not one of normal_wake, loud_wake, routine_overdue, "
                "session_overdue, non_response, test.");
        failing("severity unknown", jobJSON("severity", "LOUD"),
                "Key \"severity\": \"LOUD\" is not one of normal, loud, urgent.");
        // An epoch number is not accepted; fireAt must be a string.
        failing("fireAt as seconds", jobJSON("fireAt", 1735787045),
                "Key \"fireAt\": expected a date string, found a number.");
        // A date-time without a zone designator is rejected rather than assumed to be local time
        // or UTC.
        failing("fireAt without zone", jobJSON("fireAt", "2025-01-02T03:04:05"),
                "Key \"fireAt\": \"2025-01-02T03:04:05\" is not an ISO 8601 date-time such as 2025-01-02T03:04:05Z.");
        failing("expiresAt present but wrong", jobJSON("expiresAt", false),
                "Key \"expiresAt\": expected a date string, found a boolean.");
        failing("not an object", "[1]", "Expected a JSON object, found an array.");
        // The input is 6 bytes long, so offset 6 in the message is the end of the data.
        failing("not JSON", "{\"id\":", "The data is not valid JSON: unterminated object at offset 6.");
    }

    void decodeJob()
    {
        QFETCH(QByteArray, json);
        QFETCH(AlarmJob, expected);
        QFETCH(QString, error);

        const Result<AlarmJob> job = BridgeCoding::decode<AlarmJob>(json);
        if (error.isEmpty()) {
            // The message shows the decoder's description when a row that should pass fails. The
            // ternary only calls error() when there is no value.
            QVERIFY2(job.has_value(), qPrintable(job ? QString() : job.error().description));
            QCOMPARE(*job, expected);
        } else {
            QVERIFY(!job.has_value());
            QCOMPARE(job.error().description, error);
            // Every decode failure in these rows must also be classed as a coding failure.
            QVERIFY(BridgeCoding::isCodingFailure(job.error()));
        }
    }

    // The pending answer is all or nothing, and a failure names the element.
    void decodeJobList_data()
    {
        QTest::addColumn<QByteArray>("json");
        QTest::addColumn<int>("count");
        QTest::addColumn<QString>("error");

        const QByteArray good = jobJSON();
        QTest::newRow("empty array") << QByteArray("[]") << 0 << QString();
        // Each of the three elements must decode to expectedJob(), which the loop in decodeJobList
        // checks.
        QTest::newRow("three jobs") << "[" + good + "," + good + "," + good + "]" << 3 << QString();
        QTest::newRow("object instead of array") << QByteArray("{\"jobs\":[]}") << 0
                                                 << "Expected a JSON array, found an object.";
        // Item indexes start at 0, so the third element is "Item 2". After the "Item N: " prefix,
        // the element's own message starts with a lower-case "key".
        QTest::newRow("one bad kind fails all")
            << "[" + good + "," + good + "," + jobJSON("kind", "Loud_Wake") + "]" << 0
            << "Item 2: key \"kind\": \"Loud_Wake\" is not one of normal_wake, loud_wake, routine_overdue, "
               "session_overdue, non_response, test.";
        QTest::newRow("missing key in an element")
            << "[" + jobJSON("fireAt", {}, true) + "]" << 0 << "Item 0: key \"fireAt\" is missing.";
        // An element that is not an object is reported at its own index, here 1.
        QTest::newRow("element not an object") << "[" + good + ",7]" << 0 << "Item 1: expected an object, found a number.";
        // An empty body gets its own message rather than a JSON parse error.
        QTest::newRow("empty body") << QByteArray() << 0 << "The data is empty, not JSON.";
    }

    void decodeJobList()
    {
        QFETCH(QByteArray, json);
        QFETCH(int, count);
        QFETCH(QString, error);

        const auto jobs = BridgeCoding::decode<QList<AlarmJob>>(json);
        if (error.isEmpty()) {
            QVERIFY(jobs.has_value());
            QCOMPARE(jobs->size(), count);
            // Comparing with the baseline works because every passing row is built from jobJSON().
            for (const AlarmJob &job : *jobs)
                QCOMPARE(job, expectedJob());
        } else {
            QVERIFY(!jobs.has_value());
            QCOMPARE(jobs.error().description, error);
        }
    }

    void dates_data()
    {
        QTest::addColumn<QString>("text");
        QTest::addColumn<QDateTime>("expected"); // invalid: must be rejected

        QTest::newRow("Z") << "2025-01-02T03:04:05Z" << utc(2025, 1, 2, 3, 4, 5);
        // 03:04:05 at +02:00 is 01:04:05 UTC.
        QTest::newRow("positive offset") << "2025-01-02T03:04:05+02:00" << utc(2025, 1, 2, 1, 4, 5);
        // 22:30 at -05:30 plus 5 h 30 gives 28:00, which is 04:00 UTC on the next day.
        QTest::newRow("negative offset across midnight") << "2025-01-01T22:30:00-05:30" << utc(2025, 1, 2, 4, 0, 0);
        // The fraction is read as a decimal, so ".1" is 100 ms, not 1 ms.
        QTest::newRow("one fraction digit") << "2025-01-02T03:04:05.1Z" << utc(2025, 1, 2, 3, 4, 5, 100);
        // Digits beyond milliseconds are cut off, not rounded: .123999 gives 123 ms, not 124.
        QTest::newRow("microseconds truncated") << "2025-01-02T03:04:05.123999Z" << utc(2025, 1, 2, 3, 4, 5, 123);
        QTest::newRow("leap day") << "2024-02-29T00:00:00Z" << utc(2024, 2, 29, 0, 0, 0);
        // 2025 is not a leap year, so 29 February does not exist and must be rejected.
        QTest::newRow("no leap day") << "2025-02-29T00:00:00Z" << QDateTime();
        QTest::newRow("hour 24") << "2025-01-02T24:00:00Z" << QDateTime();
        QTest::newRow("space for T") << "2025-01-02 03:04:05Z" << QDateTime();
        // These rows show the format is strict: only "T", upper-case "Z", seconds always present,
        // at least one fraction digit after a dot, a colon in the offset, and nothing after the
        // zone.
        QTest::newRow("lower-case z") << "2025-01-02T03:04:05z" << QDateTime();
        QTest::newRow("no seconds") << "2025-01-02T03:04Z" << QDateTime();
        QTest::newRow("empty fraction") << "2025-01-02T03:04:05.Z" << QDateTime();
        QTest::newRow("offset without colon") << "2025-01-02T03:04:05+0200" << QDateTime();
        QTest::newRow("trailing text") << "2025-01-02T03:04:05Z " << QDateTime();
        // Digits outside ASCII are rejected even though Unicode counts them as digits.
        QTest::newRow("non-ASCII digits") << QString::fromUtf8("٢٠٢٥-01-02T03:04:05Z") << QDateTime();
    }

    void dates()
    {
        QFETCH(QString, text);
        QFETCH(QDateTime, expected);

        const std::optional<QDateTime> parsed = BridgeCoding::parseDate(text);
        // An invalid expected value marks a row that must not parse, so has_value must match
        // isValid.
        QCOMPARE(parsed.has_value(), expected.isValid());
        if (parsed) {
            QCOMPARE(*parsed, expected);
            // QDateTime equality compares instants, so the UTC time spec of the result is checked
            // separately.
            QCOMPARE(parsed->timeSpec(), Qt::UTC);
        }
    }

    void writtenDates_data()
    {
        QTest::addColumn<QDateTime>("date");
        QTest::addColumn<QString>("written");

        QTest::newRow("UTC") << utc(2025, 1, 2, 3, 4, 5) << "2025-01-02T03:04:05Z";
        // 999 ms is dropped, not rounded up to :06.
        QTest::newRow("milliseconds dropped") << utc(2025, 1, 2, 3, 4, 5, 999) << "2025-01-02T03:04:05Z";
        // An offset of 7200 s is +2 h, so 03:04:05 becomes 01:04:05Z.
        QTest::newRow("offset converted") << QDateTime(QDate(2025, 1, 2), QTime(3, 4, 5), Qt::OffsetFromUTC, 7200)
                                          << "2025-01-02T01:04:05Z";
        // A date that cannot be written gives an empty string.
        QTest::newRow("invalid") << QDateTime() << QString();
        // Year 10000 has five digits, which the four-digit year form cannot hold.
        QTest::newRow("year beyond four digits") << utc(10000, 1, 1, 0, 0, 0) << QString();
    }

    void writtenDates()
    {
        QFETCH(QDateTime, date);
        QFETCH(QString, written);
        QCOMPARE(BridgeCoding::formatDate(date), written);
    }

    void jobRoundTrip_data()
    {
        QTest::addColumn<AlarmJob>("job");
        QTest::addColumn<QStringList>("keys");

        const QStringList all{"fireAt", "hiddenBufferApplied", "id", "kind", "message", "requiresAcknowledgement",
                              "severity", "title"};
        AlarmJob noExpiry = expectedJob();
        noExpiry.expiresAt.reset();
        QTest::newRow("with expiry") << expectedJob() << (QStringList(all) << "expiresAt");
        // With no expiry the key is left out entirely, not written as null.
        QTest::newRow("no expiry writes no key") << noExpiry << all;
        // The test job takes its times from the real clock, so its fireAt can carry milliseconds,
        // which the truncation below accounts for.
        QTest::newRow("test job") << AlarmJob::test(AlarmJob::Severity::loud) << (QStringList(all) << "expiresAt");
    }

    void jobRoundTrip()
    {
        QFETCH(AlarmJob, job);
        QFETCH(QStringList, keys);

        const Result<QByteArray> json = BridgeCoding::encode(job);
        QVERIFY(json.has_value());
        // Both lists are sorted so that the check is about which keys are present, not their
        // order.
        QStringList written = keysOf(*json);
        written.sort();
        keys.sort();
        QCOMPARE(written, keys);

        const Result<AlarmJob> back = BridgeCoding::decode<AlarmJob>(*json);
        QVERIFY(back.has_value());
        // Whole seconds travel; what the job held below a second does not.
        AlarmJob truncated = job;
        // Subtracting the millisecond part floors to the second, e.g. 03:04:05.250 becomes
        // 03:04:05. This matches formatDate dropping milliseconds.
        truncated.fireAt = truncated.fireAt.addMSecs(-truncated.fireAt.time().msec());
        if (truncated.expiresAt)
            truncated.expiresAt = truncated.expiresAt->addMSecs(-truncated.expiresAt->time().msec());
        QCOMPARE(*back, truncated);
    }

    void unwritableJob()
    {
        AlarmJob job = expectedJob();
        // The optional holds a value, but that value is an invalid date. Encoding the whole list
        // fails, and the error names item 1, the second element.
        job.expiresAt = QDateTime();
        const Result<QByteArray> json = BridgeCoding::encode(QList<AlarmJob>{expectedJob(), job});
        QVERIFY(!json.has_value());
        QCOMPARE(json.error().description, "Item 1: key \"expiresAt\": the date is not valid, so it cannot be written.");
        // Encoding failures carry the unencodable code.
        QCOMPARE(json.error().code, int(BridgeCoding::ErrorCode::unencodable));
    }

    void actionRequest_data()
    {
        QTest::addColumn<AlarmActionRequest>("request");
        QTest::addColumn<QByteArray>("json");

        const QDateTime at = utc(2025, 3, 4, 5, 6, 7);
        // Expected output has its keys in alphabetical order with no whitespace, and no "minutes"
        // key when minutes is nullopt.
        QTest::newRow("ack") << AlarmActionRequest{"device-1", "ack", at, std::nullopt}
                             << QByteArray(R"({"action":"ack","at":"2025-03-04T05:06:07Z","deviceId":"device-1"})");
        // The device id is passed through as given.
        QTest::newRow("clear") << AlarmActionRequest{"unknown-device", "clear", at, std::nullopt}
                               << QByteArray(R"({"action":"clear","at":"2025-03-04T05:06:07Z","deviceId":"unknown-device"})");
        QTest::newRow("snooze") << AlarmActionRequest{"device-1", "snooze", at, 9}
                                << QByteArray(R"({"action":"snooze","at":"2025-03-04T05:06:07Z","deviceId":"device-1","minutes":9})");
    }

    void actionRequest()
    {
        QFETCH(AlarmActionRequest, request);
        QFETCH(QByteArray, json);

        const Result<QByteArray> written = BridgeCoding::encode(request);
        QVERIFY(written.has_value());
        QCOMPARE(*written, json);
        // value_or turns a failed decode into a comparison mismatch instead of dereferencing an
        // empty result.
        QCOMPARE(BridgeCoding::decode<AlarmActionRequest>(json).value_or(AlarmActionRequest{}), request);
    }

    void actionRequestMinutes_data()
    {
        QTest::addColumn<QByteArray>("minutes");
        QTest::addColumn<QString>("error");

        // JSON numbers have no separate integer type, so 15.0 is accepted as the integer 15.
        QTest::newRow("whole number with fraction part") << QByteArray("15.0") << QString();
        QTest::newRow("fraction") << QByteArray("1.5") << "Key \"minutes\": expected an integer, found 1.5.";
        QTest::newRow("string") << QByteArray("\"9\"") << "Key \"minutes\": expected an integer, found a string.";
        // 3000000000 is above the largest 32-bit int, 2147483647. The message prints the number in
        // short exponent form, 3e+09.
        QTest::newRow("beyond int") << QByteArray("3000000000")
                                    << "Key \"minutes\": expected an integer, found 3e+09.";
    }

    void actionRequestMinutes()
    {
        QFETCH(QByteArray, minutes);
        QFETCH(QString, error);

        const auto request = BridgeCoding::decode<AlarmActionRequest>(
            R"({"deviceId":"d","action":"snooze","at":"2025-03-04T05:06:07Z","minutes":)" + minutes + "}");
        if (error.isEmpty()) {
            QVERIFY(request.has_value());
            QCOMPARE(request->minutes, 15);
        } else {
            QVERIFY(!request.has_value());
            QCOMPARE(request.error().description, error);
        }
    }

    void registrationResponse_data()
    {
        QTest::addColumn<QByteArray>("json");
        QTest::addColumn<DeviceRegistrationResponse>("expected");
        QTest::addColumn<QString>("error");

        QTest::newRow("with message") << QByteArray(R"({"ok":true,"deviceId":"d-1","message":"Welcome"})")
                                      << DeviceRegistrationResponse{true, "d-1", QString("Welcome")} << QString();
        QTest::newRow("without message") << QByteArray(R"({"ok":false,"deviceId":"d-1"})")
                                         << DeviceRegistrationResponse{false, "d-1", std::nullopt} << QString();
        // A null message is treated like an absent one.
        QTest::newRow("null message") << QByteArray(R"({"ok":true,"deviceId":"d-1","message":null})")
                                      << DeviceRegistrationResponse{true, "d-1", std::nullopt} << QString();
        // ok and deviceId have no defaults, so a missing one is an error.
        QTest::newRow("without ok") << QByteArray(R"({"deviceId":"d-1"})") << DeviceRegistrationResponse{}
                                    << "Key \"ok\" is missing.";
        QTest::newRow("without deviceId") << QByteArray(R"({"ok":true})") << DeviceRegistrationResponse{}
                                          << "Key \"deviceId\" is missing.";
        // The number 1 is not accepted as a boolean.
        QTest::newRow("ok as number") << QByteArray(R"({"ok":1,"deviceId":"d-1"})") << DeviceRegistrationResponse{}
                                      << "Key \"ok\": expected a boolean, found a number.";
    }

    void registrationResponse()
    {
        QFETCH(QByteArray, json);
        QFETCH(DeviceRegistrationResponse, expected);
        QFETCH(QString, error);

        const auto response = BridgeCoding::decode<DeviceRegistrationResponse>(json);
        if (error.isEmpty()) {
            QVERIFY(response.has_value());
            QCOMPARE(*response, expected);
            // Written back, an absent message stays absent.
            const auto written = BridgeCoding::encode(*response);
            QVERIFY(written.has_value());
            // The key is written only when the message has a value.
            QCOMPARE(keysOf(*written).contains("message"), expected.message.has_value());
        } else {
            QVERIFY(!response.has_value());
            QCOMPARE(response.error().description, error);
        }
    }

    void registrationRequestHasAllKeys()
    {
        const DeviceRegistrationRequest request{"d-1", "ios", "0.1.0", "none", "recent_summary"};
        const auto json = BridgeCoding::encode(request);
        QVERIFY(json.has_value());
        QStringList keys = keysOf(*json);
        keys.sort();
        // All five fields are written, including the capability strings.
        QCOMPARE(keys, (QStringList{"appVersion", "deviceId", "notificationCapability", "platform", "usageCapability"}));
        QCOMPARE(BridgeCoding::decode<DeviceRegistrationRequest>(*json).value_or(DeviceRegistrationRequest{}), request);
    }

    void rawValues()
    {
        QStringList kinds, severities;
        // The iteration order of allKinds and allSeverities must match the lists below, which are
        // also the order used in the decode error messages.
        for (auto kind : AlarmJob::allKinds) {
            kinds << rawValue(kind);
            QVERIFY(kindFromRawValue(rawValue(kind)) == kind);
        }
        for (auto severity : AlarmJob::allSeverities) {
            severities << rawValue(severity);
            QVERIFY(severityFromRawValue(rawValue(severity)) == severity);
        }
        QCOMPARE(kinds, (QStringList{"normal_wake", "loud_wake", "routine_overdue", "session_overdue", "non_response", "test"}));
        QCOMPARE(severities, (QStringList{"normal", "loud", "urgent"}));
        // Lookup is case sensitive and returns an empty optional for an unknown string.
        QVERIFY(!kindFromRawValue("Test"));
        QVERIFY(!severityFromRawValue("Urgent"));
    }

    void testJob_data()
    {
        QTest::addColumn<AlarmJob::Severity>("severity");
        QTest::addColumn<QString>("title");
        QTest::addColumn<QString>("message");

        QTest::newRow("normal") << AlarmJob::Severity::normal << "Vorlane test" << "Normal alarm test. Wake up, champ.";
        QTest::newRow("loud") << AlarmJob::Severity::loud << "Vorlane loud test" << "Loud test. Enough disappearing.";
        // urgent uses the same title and message as loud.
        QTest::newRow("urgent") << AlarmJob::Severity::urgent << "Vorlane loud test" << "Loud test. Enough disappearing.";
    }

    void testJob()
    {
        QFETCH(AlarmJob::Severity, severity);
        QFETCH(QString, title);
        QFETCH(QString, message);

        // The 500 ms part shows that the test job keeps sub-second precision: fireAt must equal
        // now + 5 s exactly.
        const QDateTime now = utc(2025, 6, 1, 12, 0, 0, 500);
        Clock::setOverride([now] { return now; });
        UUID::setOverride([] { return QStringLiteral("0F8FAD5B-D9CB-469F-A165-70867728950E"); });
        const AlarmJob job = AlarmJob::test(severity);
        // The overrides are cleared before any QCOMPARE, because a failing comparison returns
        // early and would otherwise leave them set for later tests.
        Clock::setOverride({});
        UUID::setOverride({});

        // The id is "local-test-" followed by the UUID text as the override returned it.
        QCOMPARE(job.id, "local-test-0F8FAD5B-D9CB-469F-A165-70867728950E");
        QCOMPARE(job.kind, AlarmJob::Kind::test);
        QCOMPARE(job.severity, severity);
        QCOMPARE(job.title, title);
        QCOMPARE(job.message, message);
        // The test job fires 5 s after now and expires 300 s after now.
        QCOMPARE(job.fireAt, now.addSecs(5));
        QCOMPARE(job.expiresAt.value_or(QDateTime()), now.addSecs(300));
        QCOMPARE(job.hiddenBufferApplied, false);
        QCOMPARE(job.requiresAcknowledgement, true);
    }

    void testJobIdsAreFresh()
    {
        const QString id = AlarmJob::test(AlarmJob::Severity::normal).id;
        QVERIFY(id.startsWith("local-test-"));
        // 11 is the length of "local-test-" and 36 is the length of a hyphenated UUID string.
        QCOMPARE(id.size(), 11 + 36);
        // Upper-casing and then restoring the prefix gives the same id only if the UUID part is
        // already upper case.
        QCOMPARE(id, id.toUpper().replace("LOCAL-TEST-", "local-test-"));
        // Without an override, each call produces a new id.
        QVERIFY(id != AlarmJob::test(AlarmJob::Severity::normal).id);
    }
};

// QTEST_GUILESS_MAIN supplies main() with a QCoreApplication. The moc include is needed because
// the Q_OBJECT class is defined in this .cpp.
QTEST_GUILESS_MAIN(ModelsTest)
#include "tst_models.moc"
