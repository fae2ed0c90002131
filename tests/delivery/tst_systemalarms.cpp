/*
 * Tests the system alarm path. AlarmKitCenter derives a fixed identifier from a job id, gates on
 * the OS version and stored permission, asks through the current PermissionPrompter, and schedules
 * through the shared AlarmManager into a ServiceStore. Each test sets up a TestEnvironment,
 * overrides the OS version, stores an authorisation state and installs counting prompter and
 * service wrappers, so the number of prompts, authorization requests and schedule calls can be
 * asserted. TestSupport::run drives each coroutine to its result. main also lets the same
 * executable run as a child that only schedules jobs, so identifiers can be compared across
 * processes. Stored alarms are decoded back into AlarmConfiguration and VorlaneAlarmMetadata to
 * check every value the job supplies.
 */
#include "delivery/AlarmKitCenter.h"
#include "delivery/VorlaneAlarmMetadata.h"
#include "platform/AlarmManager.h"
#include "platform/OperatingSystem.h"
#include "platform/PermissionPrompter.h"
#include "platform/ServiceStore.h"
#include "support/TaskRunner.h"
#include "support/TestEnvironment.h"

#include <QCoreApplication>
#include <QEventLoop>
#include <QJsonArray>
#include <QJsonDocument>
#include <QProcess>
#include <QTimer>
#include <QtTest>

// Registered so these types can serve as QtTest data columns and QFETCH targets.
Q_DECLARE_METATYPE(OSVersion)
Q_DECLARE_METATYPE(AlarmJob::Severity)
Q_DECLARE_METATYPE(std::optional<QString>)

namespace {

// The exact text returned below the version gate, compared verbatim.
const QString kUnavailable = QStringLiteral("AlarmKit unavailable. Requires iOS 26 SDK/device support.");

// Stored authorisation states of the alarm service, as the store keeps them; -1: never decided.
constexpr int kUndecided = -1;
// Kept as plain ints so data rows can mix them with kUndecided in one int column.
constexpr int kDenied = int(AlarmAuthorizationState::denied);
constexpr int kAuthorized = int(AlarmAuthorizationState::authorized);

// The user's answer to a permission prompt; -1: nobody could be asked.
constexpr int kNoAnswer = -1;

// Counts what the user was asked.
class CountingPrompter : public PermissionPrompter
{
public:
    // answer is 1 to allow, 0 to refuse, or kNoAnswer.
    explicit CountingPrompter(int answer) : m_answer(answer) {}
    // Ignores both texts; each call counts one prompt and returns the fixed answer, with nullopt
    // when nobody could be asked.
    QCoro::Task<std::optional<bool>> ask(QString, QString) override
    {
        ++asked;
        co_return m_answer == kNoAnswer ? std::nullopt : std::optional<bool>(m_answer == 1);
    }
    // Read by the tests to assert how many prompts took place.
    int asked = 0;

private:
    int m_answer;
};

// The Linux alarm service, counting the calls made to it.
class CountingAlarmManager : public AlarmManager
{
public:
    // Forwards every call to StoreAlarmManager over the given store, counting authorization
    // requests and schedule calls; reading the state is not counted.
    explicit CountingAlarmManager(std::shared_ptr<ServiceStore> store) : m_service(std::move(store)) {}
    AlarmAuthorizationState authorizationState() override { return m_service.authorizationState(); }
    QCoro::Task<Result<AlarmAuthorizationState>> requestAuthorization() override
    {
        ++requests;
        return m_service.requestAuthorization();
    }
    QCoro::Task<Result<void>> schedule(QUuid id, AlarmConfiguration configuration) override
    {
        ++schedules;
        return m_service.schedule(id, std::move(configuration));
    }
    int requests = 0;
    int schedules = 0;

private:
    // The store-backed service that actually answers and stores.
    StoreAlarmManager m_service;
};

// A fixed UTC time, so stored values and the job's expiry can be predicted exactly.
QDateTime fireTime() { return QDateTime(QDate(2031, 5, 6), QTime(7, 8, 9), Qt::UTC); }

// Builds a normal-wake job whose title includes the id; its expiry is 600 s after fireTime
// whatever fireAt is, and its body text is later checked to be absent from the stored alarm.
AlarmJob job(const QString &id, AlarmJob::Severity severity = AlarmJob::Severity::normal,
             QDateTime fireAt = fireTime())
{
    return AlarmJob{id, AlarmJob::Kind::normalWake, severity, QStringLiteral("Get up, %1").arg(id),
                    QStringLiteral("The body text is not part of a system alarm"), std::move(fireAt),
                    true, true, fireTime().addSecs(600)};
}

// kUndecided writes nothing, leaving the store with no decision at all, which differs from storing
// notDetermined.
void storeAuthorization(TestEnvironment &env, int state)
{
    if (state != kUndecided)
        QVERIFY(env.serviceStore()->setAuthorization(StoreAlarmManager::serviceName, state));
}

// An unreadable alarm list counts as empty, so size checks compare with zero instead of stopping.
QList<ServiceStore::ScheduledAlarm> storedAlarms(TestEnvironment &env)
{
    const auto alarms = env.serviceStore()->alarms();
    return alarms ? *alarms : QList<ServiceStore::ScheduledAlarm>{};
}

// Child mode of this program: schedules the jobs named in the environment as a separate app
// process would, against the service store of the XDG dirs it was given.
const char kChildJobsVariable[] = "VORLANE_TEST_SCHEDULE_JOB_IDS";

// Exits 1 at the first job whose run produced nothing, whose service call failed, or which was not
// scheduled; the three checks unwrap those three layers in that order.
int scheduleJobsAsChild()
{
    // A malformed variable parses to an empty array, which schedules nothing and exits 0.
    const QJsonArray ids = QJsonDocument::fromJson(qgetenv(kChildJobsVariable)).array();
    for (const QJsonValue &id : ids) {
        // No sound is passed, matching the parent's own scheduling calls.
        const auto scheduled = TestSupport::run(AlarmKitCenter::schedule(job(id.toString()), std::nullopt));
        if (!scheduled || !*scheduled || !**scheduled)
            return 1;
    }
    return 0;
}

} // namespace

// Each test makes its own TestEnvironment, so stored states and alarms do not carry over between
// rows.
class SystemAlarmsTest : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    // The expected identifiers follow one rule: the id's UTF-8 bytes are added into 16 positions,
    // byte i landing on position i mod 16 and wrapping at 256, then written as uppercase hex in
    // 8-4-4-4-12 groups. For '0123456789abcdefg', 0x30 plus 0x67 at position 0 gives 0x97. For 33
    // 'z' (0x7A), position 0 gets three, 0x16E kept as 0x6E, and every other position gets two,
    // 0xF4.
    void stableIdentifier_data()
    {
        QTest::addColumn<QString>("jobId");
        QTest::addColumn<QString>("identifier");
        QTest::newRow("abc") << QStringLiteral("abc") << QStringLiteral("61626300-0000-0000-0000-000000000000");
        QTest::newRow("z") << QStringLiteral("z") << QStringLiteral("7A000000-0000-0000-0000-000000000000");
        QTest::newRow("empty") << QString() << QStringLiteral("00000000-0000-0000-0000-000000000000");
        QTest::newRow("17 bytes fold onto position 0")
            << QStringLiteral("0123456789abcdefg") << QStringLiteral("97313233-3435-3637-3839-616263646566");
        // Swapping the first and last bytes changes nothing, since both land on position 0 and
        // addition ignores order.
        QTest::newRow("first and last byte exchanged")
            << QStringLiteral("g123456789abcdef0") << QStringLiteral("97313233-3435-3637-3839-616263646566");
        QTest::newRow("33 z wrap past 255")
            << QString(33, u'z') << QStringLiteral("6EF4F4F4-F4F4-F4F4-F4F4-F4F4F4F4F4F4");
        // 'é' and '€' contribute their two and three UTF-8 bytes, not UTF-16 units.
        QTest::newRow("non-ASCII adds every UTF-8 byte")
            << QStringLiteral("é€") << QStringLiteral("C3A9E282-AC00-0000-0000-000000000000");
        QTest::newRow("multi-byte characters across the fold")
            << QString(6, QChar(0x20AC)) << QStringLiteral("642EACE2-82AC-E282-ACE2-82ACE282ACE2");
        QTest::newRow("local test id")
            << QStringLiteral("local-test-7F1D2C3B-0000-4000-8000-00000000ABCD")
            << QStringLiteral("DFD2D2BE-CC8D-D4C5-D0D8-8DA8B8A1C062");
    }

    void stableIdentifier()
    {
        QFETCH(QString, jobId);
        QFETCH(QString, identifier);
        QCOMPARE(AlarmKitCenter::stableUuidString(jobId), identifier);
        // The value handed to the service spells the same text: no version or variant bits added.
        QCOMPARE(alarmIdText(AlarmKitCenter::stableUuid(jobId)), identifier);
    }

    // Asking for permission needs only 26.0, while scheduling below needs 26.1. A stored decision
    // is returned without a prompt, and a broken store yields the failure prefix followed by the
    // message breakServiceStore returns.
    void requestAuthorizationText_data()
    {
        QTest::addColumn<OSVersion>("version");
        QTest::addColumn<bool>("serviceWorks");
        QTest::addColumn<int>("storedState");
        QTest::addColumn<int>("answer");
        QTest::addColumn<QString>("text");
        QTest::addColumn<int>("prompts");
        // Below version 26 the unavailable text comes back and nobody is prompted.
        QTest::newRow("25.9 is unavailable and asks nobody")
            << OSVersion{25, 9} << true << kUndecided << 1 << kUnavailable << 0;
        QTest::newRow("26.0 asks") << OSVersion{26, 0} << true << kUndecided << 1 << "AlarmKit authorized" << 1;
        QTest::newRow("refused") << OSVersion{26, 1} << true << kUndecided << 0 << "AlarmKit denied" << 1;
        // With nobody to answer, the state stays notDetermined even though one prompt was
        // attempted.
        QTest::newRow("nobody to ask")
            << OSVersion{26, 1} << true << kUndecided << kNoAnswer << "AlarmKit notDetermined" << 1;
        QTest::newRow("decided before") << OSVersion{26, 1} << true << kDenied << 1 << "AlarmKit denied" << 0;
        // The expected text is completed in the test body with the store's error, and no prompt is
        // made.
        QTest::newRow("service failure")
            << OSVersion{26, 1} << false << kUndecided << 1
            << "AlarmKit authorization failed: " << 0;
    }

    void requestAuthorizationText()
    {
        QFETCH(OSVersion, version);
        QFETCH(bool, serviceWorks);
        QFETCH(int, storedState);
        QFETCH(int, answer);
        QFETCH(QString, text);
        QFETCH(int, prompts);
        TestEnvironment env;
        // The version override and current prompter are set for each row before the call.
        OperatingSystem::setVersionOverride(version);
        storeAuthorization(env, storedState);
        auto prompter = std::make_shared<CountingPrompter>(answer);
        PermissionPrompter::setCurrent(prompter);
        // The store is broken only after the state has been written, since a broken store could
        // not take the write.
        if (!serviceWorks)
            text += env.breakServiceStore();

        // value_or gives an empty string when the run yields nothing, so a missing result fails
        // the comparison.
        QCOMPARE(TestSupport::run(AlarmKitCenter::requestAuthorization()).value_or(QString()), text);
        QCOMPARE(prompter->asked, prompts);
    }

    // Scheduling needs at least 26.1; 26.0 and below report 'not scheduled' without touching the
    // service. An undecided state makes one authorization request and one prompt, while a denied
    // state makes the request but is answered from the store without a prompt.
    void scheduleGatesAndPermission_data()
    {
        QTest::addColumn<OSVersion>("version");
        QTest::addColumn<int>("storedState");
        QTest::addColumn<int>("answer");
        QTest::addColumn<bool>("scheduled");
        QTest::addColumn<int>("requests");
        QTest::addColumn<int>("prompts");
        QTest::newRow("25.9") << OSVersion{25, 9} << kAuthorized << 1 << false << 0 << 0;
        QTest::newRow("26.0 is not enough to schedule") << OSVersion{26, 0} << kAuthorized << 1 << false << 0 << 0;
        QTest::newRow("26.1 authorized") << OSVersion{26, 1} << kAuthorized << 1 << true << 0 << 0;
        QTest::newRow("27.0 authorized") << OSVersion{27, 0} << kAuthorized << 1 << true << 0 << 0;
        QTest::newRow("undecided, allowed") << OSVersion{26, 1} << kUndecided << 1 << true << 1 << 1;
        QTest::newRow("undecided, refused") << OSVersion{26, 1} << kUndecided << 0 << false << 1 << 1;
        QTest::newRow("undecided, nobody to ask") << OSVersion{26, 1} << kUndecided << kNoAnswer << false << 1 << 1;
        // Asked again; the service answers the earlier decision without prompting, as a phone does.
        QTest::newRow("denied") << OSVersion{26, 1} << kDenied << 1 << false << 1 << 0;
    }

    void scheduleGatesAndPermission()
    {
        QFETCH(OSVersion, version);
        QFETCH(int, storedState);
        QFETCH(int, answer);
        QFETCH(bool, scheduled);
        QFETCH(int, requests);
        QFETCH(int, prompts);
        TestEnvironment env;
        OperatingSystem::setVersionOverride(version);
        storeAuthorization(env, storedState);
        auto prompter = std::make_shared<CountingPrompter>(answer);
        PermissionPrompter::setCurrent(prompter);
        // Installed as the shared service so AlarmKitCenter's calls pass through the counters.
        auto service = std::make_shared<CountingAlarmManager>(env.serviceStore());
        AlarmManager::setShared(service);

        const auto result = TestSupport::run(AlarmKitCenter::schedule(job(QStringLiteral("abc")), std::nullopt));
        // Three layers: run produced a result, the service call succeeded, and the flag says
        // whether the alarm was scheduled; a refusal is a success carrying false.
        QVERIFY(result.has_value());
        QVERIFY2(result->has_value(), qPrintable(*result ? QString() : result->error().description));
        QCOMPARE(**result, scheduled);
        QCOMPARE(service->requests, requests);
        QCOMPARE(prompter->asked, prompts);
        // In these rows a schedule call happens only when every gate passes, and each call stores
        // exactly one alarm.
        QCOMPARE(service->schedules, scheduled ? 1 : 0);
        QCOMPARE(storedAlarms(env).size(), scheduled ? 1 : 0);
    }

    // The service looks at its permission as it stores the alarm: one withdrawn after the app's
    // own check, or never given, stores nothing.
    void theServiceChecksItsPermissionAsItStores_data()
    {
        QTest::addColumn<int>("storedState");
        QTest::addColumn<bool>("stored");
        QTest::newRow("authorized") << kAuthorized << true;
        QTest::newRow("denied") << kDenied << false;
        // An explicitly stored notDetermined is treated like no decision at all.
        QTest::newRow("not determined") << int(AlarmAuthorizationState::notDetermined) << false;
        QTest::newRow("never decided") << kUndecided << false;
    }

    void theServiceChecksItsPermissionAsItStores()
    {
        QFETCH(int, storedState);
        QFETCH(bool, stored);
        TestEnvironment env;
        storeAuthorization(env, storedState);
        // Calls StoreAlarmManager directly, skipping AlarmKitCenter's own permission check, so
        // only the service's check is in play.
        StoreAlarmManager service(env.serviceStore());
        // A minimal configuration; its contents are not examined here, only whether it is stored.
        const AlarmConfiguration configuration{fireTime(), {{{QStringLiteral("Up"), std::nullopt, QStringLiteral("custom")}},
                                                            QJsonObject{{"vorlaneId", "abc"}}, QStringLiteral("red")},
                                               std::nullopt, std::nullopt, {}};
        const auto result = TestSupport::run(service.schedule(AlarmKitCenter::stableUuid(QStringLiteral("abc")), configuration));
        QVERIFY(result);
        if (stored)
            QVERIFY2(*result, qPrintable(*result ? QString() : result->error().description));
        else
            QCOMPARE(result->error().description, QStringLiteral("Vorlane is not authorized to schedule alarms."));
        QCOMPARE(storedAlarms(env).size(), stored ? 1 : 0);
    }

    // A failed authorization request and a failed schedule must both arrive as errors rather than
    // as false.
    void serviceFailuresReachTheCaller_data()
    {
        QTest::addColumn<bool>("serviceWorks");
        QTest::addColumn<QDateTime>("fireAt");
        QTest::addColumn<QString>("description");
        QTest::newRow("authorization request fails")
            << false << fireTime() << QString();
        // An invalid QDateTime passes authorization and is then refused by the service with its
        // own message.
        QTest::newRow("scheduling fails") << true << QDateTime() << "The alarm has no valid time.";
    }

    void serviceFailuresReachTheCaller()
    {
        QFETCH(bool, serviceWorks);
        QFETCH(QDateTime, fireAt);
        QFETCH(QString, description);
        TestEnvironment env;
        storeAuthorization(env, kAuthorized);
        if (!serviceWorks)
            description = env.breakServiceStore();

        const auto result = TestSupport::run(
            AlarmKitCenter::schedule(job(QStringLiteral("abc"), AlarmJob::Severity::normal, fireAt), std::nullopt));
        QVERIFY(result.has_value());
        QVERIFY2(!result->has_value(), "a service failure must not become 'not scheduled'");
        QCOMPARE(result->error().description, description);
    }

    // The third row uses a non-ASCII id and a past time with milliseconds, both expected back
    // unchanged; normal gets an orange tint, while loud and urgent get red.
    void storedAlarmCarriesEveryConfiguredValue_data()
    {
        QTest::addColumn<QString>("jobId");
        QTest::addColumn<QString>("identifier");
        QTest::addColumn<AlarmJob::Severity>("severity");
        QTest::addColumn<QDateTime>("fireAt");
        QTest::addColumn<std::optional<QString>>("sound");
        QTest::addColumn<QString>("tint");
        QTest::newRow("normal, named sound")
            << QStringLiteral("abc") << QStringLiteral("61626300-0000-0000-0000-000000000000")
            << AlarmJob::Severity::normal << fireTime() << std::optional<QString>(QStringLiteral("vorlane-normal.wav"))
            << QStringLiteral("orange");
        QTest::newRow("loud, default sound")
            << QStringLiteral("0123456789abcdefg") << QStringLiteral("97313233-3435-3637-3839-616263646566")
            << AlarmJob::Severity::loud << fireTime() << std::optional<QString>() << QStringLiteral("red");
        QTest::newRow("urgent, imported sound, time already past")
            << QStringLiteral("wake-ü-1") << QStringLiteral("77616B65-2DC3-BC2D-3100-000000000000")
            << AlarmJob::Severity::urgent << QDateTime(QDate(2020, 1, 2), QTime(3, 4, 5, 678), Qt::UTC)
            << std::optional<QString>(QStringLiteral("vorlane-selected.m4a")) << QStringLiteral("red");
    }

    void storedAlarmCarriesEveryConfiguredValue()
    {
        QFETCH(QString, jobId);
        QFETCH(QString, identifier);
        QFETCH(AlarmJob::Severity, severity);
        QFETCH(QDateTime, fireAt);
        QFETCH(std::optional<QString>, sound);
        QFETCH(QString, tint);
        TestEnvironment env;
        storeAuthorization(env, kAuthorized);
        const AlarmJob scheduledJob = job(jobId, severity, fireAt);

        const auto result = TestSupport::run(AlarmKitCenter::schedule(scheduledJob, sound));
        // The job must actually be scheduled, not merely free of errors.
        QVERIFY(result && *result && **result);

        // Read back as the alarm service process would: through its own connection to the store.
        auto serviceSide = ServiceStore::open(env.serviceStore()->path());
        QVERIFY(serviceSide);
        const auto stored = (*serviceSide)->alarm(identifier);
        QVERIFY(stored && stored->has_value());
        // Exactly one alarm exists, and it is found under the derived identifier.
        QCOMPARE((*serviceSide)->alarms()->size(), 1);
        QCOMPARE((**stored).fireAt, fireAt);

        const AlarmConfiguration configuration = AlarmConfiguration::fromJson((**stored).configuration);
        QCOMPARE(configuration.fixedSchedule, fireAt);
        const AlarmPresentation::Alert &alert = configuration.attributes.presentation.alert;
        QCOMPARE(alert.title, scheduledJob.title);
        QVERIFY(alert.secondaryButton.has_value());
        // The secondary button is a fixed snooze button whatever the severity.
        QCOMPARE(alert.secondaryButton->text, QStringLiteral("Snooze"));
        QCOMPARE(alert.secondaryButton->textColor, QStringLiteral("white"));
        QCOMPARE(alert.secondaryButton->systemImageName, QStringLiteral("clock.arrow.circlepath"));
        QCOMPARE(alert.secondaryButtonBehavior, QStringLiteral("custom"));
        QCOMPARE(configuration.attributes.tintColor, tint);

        const Result<VorlaneAlarmMetadata> metadata = VorlaneAlarmMetadata::fromJson(configuration.attributes.metadata);
        QVERIFY(metadata);
        QCOMPARE(metadata->vorlaneId, jobId);
        QCOMPARE(metadata->severity, rawValue(severity));
        // Only these two keys are stored; QJsonObject lists keys sorted, hence severity before
        // vorlaneId.
        QCOMPARE(configuration.attributes.metadata.keys(), QStringList({"severity", "vorlaneId"}));

        // Stop and snooze intents carry the same parameter object holding the job id.
        const QJsonObject parameters{{"alarmID", jobId}};
        QVERIFY(configuration.stopIntent.has_value());
        QCOMPARE(configuration.stopIntent->intent, QStringLiteral("stop"));
        QCOMPARE(configuration.stopIntent->parameters, parameters);
        QVERIFY(configuration.secondaryIntent.has_value());
        QCOMPARE(configuration.secondaryIntent->intent, QStringLiteral("snooze"));
        QCOMPARE(configuration.secondaryIntent->parameters, parameters);
        // The named sound is stored as given, and stays empty when none was passed.
        QCOMPARE(configuration.sound.named, sound);

        // The job's body text and expiry have no place in a system alarm.
        const QByteArray json = QJsonDocument((**stored).configuration).toJson();
        QVERIFY(!json.contains(scheduledJob.message.toUtf8()));
        // The expiry is fireTime plus 600 s, 07:18:09 on that date, so its minute prefix must not
        // appear anywhere in the JSON.
        QVERIFY(!json.contains("2031-05-06T07:18"));
    }

    // Runs this executable again as a child that schedules the ids, then checks that this process
    // derives the same identifiers and that rescheduling replaces alarms rather than adding to
    // them.
    void sameJobIdGivesTheSameIdentifierInAnotherProcess()
    {
        TestEnvironment env;
        storeAuthorization(env, kAuthorized);
        // The ids cover plain text, multi-byte UTF-8 and a 40-character id that folds more than
        // twice over the 16 positions.
        const QStringList ids{QStringLiteral("job-1"), QStringLiteral("é€-alarm"), QString(40, u'q')};

        QProcess child;
        // The child gets the environment's directories, so it opens the same service store.
        QProcessEnvironment environment = env.processEnvironment();
        environment.insert(QString::fromLatin1(kChildJobsVariable),
                           QString::fromUtf8(QJsonDocument(QJsonArray::fromStringList(ids)).toJson()));
        child.setProcessEnvironment(environment);
        child.start(QCoreApplication::applicationFilePath(), {});
        // Waits up to 60 s; exit code 0 means every job was scheduled.
        QVERIFY(child.waitForFinished(60000));
        QCOMPARE(child.exitCode(), 0);

        // Each alarm the other process scheduled sits under the identifier this process derives.
        for (const QString &id : ids) {
            const auto stored = env.serviceStore()->alarm(AlarmKitCenter::stableUuidString(id));
            QVERIFY2(stored && stored->has_value(), qPrintable(id));
            QCOMPARE(VorlaneAlarmMetadata::fromJson(AlarmConfiguration::fromJson((**stored).configuration)
                                                        .attributes.metadata)
                         ->vorlaneId,
                     id);
        }
        // Scheduling the same jobs here replaces those alarms instead of adding new ones.
        for (const QString &id : ids) {
            const auto again = TestSupport::run(AlarmKitCenter::schedule(job(id), std::nullopt));
            QVERIFY(again && *again && **again);
        }
        // Three ids still give three alarms after six schedule calls.
        QCOMPARE(storedAlarms(env).size(), ids.size());
    }

    // Unknown keys are ignored; a missing, null or wrongly typed field, or a non-object, fails to
    // decode.
    void metadataDecoding_data()
    {
        QTest::addColumn<QByteArray>("json");
        QTest::addColumn<bool>("decodes");
        QTest::newRow("both keys") << QByteArray(R"({"vorlaneId":"job-1","severity":"loud"})") << true;
        QTest::newRow("unknown keys ignored")
            << QByteArray(R"({"vorlaneId":"job-1","severity":"loud","x":1})") << true;
        QTest::newRow("severity missing") << QByteArray(R"({"vorlaneId":"job-1"})") << false;
        QTest::newRow("severity null") << QByteArray(R"({"vorlaneId":"job-1","severity":null})") << false;
        QTest::newRow("id missing") << QByteArray(R"({"severity":"loud"})") << false;
        QTest::newRow("id not text") << QByteArray(R"({"vorlaneId":7,"severity":"loud"})") << false;
        QTest::newRow("not an object") << QByteArray(R"(["job-1","loud"])") << false;
    }

    void metadataDecoding()
    {
        QFETCH(QByteArray, json);
        QFETCH(bool, decodes);
        const QJsonDocument document = QJsonDocument::fromJson(json);
        // A non-object document is passed as its array, so the last row reaches fromJson as an
        // array value.
        const QJsonValue value = document.isObject() ? QJsonValue(document.object()) : QJsonValue(document.array());
        const Result<VorlaneAlarmMetadata> metadata = VorlaneAlarmMetadata::fromJson(value);
        QCOMPARE(metadata.has_value(), decodes);
        if (decodes) {
            const VorlaneAlarmMetadata expected{QStringLiteral("job-1"), QStringLiteral("loud")};
            QCOMPARE(*metadata, expected);
            // Equal values must hash equally under the same seed.
            QCOMPARE(qHash(*metadata, 17), qHash(expected, 17));
            // toJson followed by fromJson must give back an equal value.
            QCOMPARE(VorlaneAlarmMetadata::fromJson(metadata->toJson()).value(), expected);
        }
    }
};

// The application object is built first; when kChildJobsVariable is set, the process only
// schedules and exits before any test runs.
int main(int argc, char **argv)
{
    QCoreApplication application(argc, argv);
    if (qEnvironmentVariableIsSet(kChildJobsVariable))
        return scheduleJobsAsChild();
    SystemAlarmsTest test;
    // Records this file's location so QFINDTESTDATA can resolve paths relative to it.
    QTEST_SET_MAIN_SOURCE_PATH
    return QTest::qExec(&test, argc, argv);
}

#include "tst_systemalarms.moc"
