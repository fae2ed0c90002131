#include "bridge/APIClient.h"
#include "bridge/BridgeCoding.h"
#include "platform/HTTPTransport.h"
#include "support/LoopbackHttpServer.h"
#include "support/TaskRunner.h"

#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QScopeGuard>
#include <QSslConfiguration>
#include <QSslSocket>
#include <QTcpServer>
#include <QTcpSocket>
#include <QTimer>
#include <QTest>

using TestSupport::CannedResponse;
using TestSupport::LoopbackHttpServer;
using TestSupport::RecordedRequest;

enum class Operation { fetch, registration, action };
Q_DECLARE_METATYPE(Operation)

namespace {

// A self-signed certificate for 127.0.0.1, valid 2000-2099, that nothing trusts by default.
const char certificatePEM[] = R"(-----BEGIN CERTIFICATE-----
MIIBfzCCASSgAwIBAgIBATAKBggqhkjOPQQDAjAUMRIwEAYDVQQDDAkxMjcuMC4w
LjEwIBcNMDAwMTAxMDAwMDAwWhgPMjA5OTEyMzEyMzU5NTlaMBQxEjAQBgNVBAMM
CTEyNy4wLjAuMTBZMBMGByqGSM49AgEGCCqGSM49AwEHA0IABBHIcJY3ARXe6I3I
JOycTrADoaEnFLzOR3BcOAUnlfJ5L8pWfXLstsy0LCHu6Vk4+k3+oKTboKBvcHd3
M6la9C6jZTBjMA8GA1UdEwEB/wQFMAMBAf8wDwYDVR0RBAgwBocEfwAAATALBgNV
HQ8EBAMCAoQwEwYDVR0lBAwwCgYIKwYBBQUHAwEwHQYDVR0OBBYEFLWNucs62X6I
V5SvPiCKHWNPeuTvMAoGCCqGSM49BAMCA0kAMEYCIQC4ZdPqi3gHHiI0aywSql+u
fkZsQ8GSCSvqIZpSbwtsrgIhAKMxOj8xTgqo0WmHX+PrfEv29dYDI8YqTI61xH1U
qI14
-----END CERTIFICATE-----
)";
const char privateKeyPEM[] = R"(-----BEGIN PRIVATE KEY-----
MIGHAgEAMBMGByqGSM49AgEGCCqGSM49AwEHBG0wawIBAQQgcVWUEnWUGS7p/wRt
/EuxnfKglPGAuHw8WAbM0V/oKVehRANCAAQRyHCWNwEV3uiNyCTsnE6wA6GhJxS8
zkdwXDgFJ5XyeS/KVn1y7LbMtCwh7ulZOPpN/qCk26Cgb3B3dzOpWvQu
-----END PRIVATE KEY-----
)";

const QString deviceId = QStringLiteral("device-1");

QDateTime at() { return QDateTime(QDate(2025, 3, 4), QTime(5, 6, 7), Qt::UTC); }

DeviceRegistrationRequest registrationRequest()
{
    return DeviceRegistrationRequest{deviceId, "ios", "0.1.0", "notification", "none"};
}

AlarmActionRequest actionRequest(const QString &action = QStringLiteral("ack"))
{
    return AlarmActionRequest{deviceId, action, at(), action == u"snooze" ? std::optional<int>(9) : std::nullopt};
}

AlarmJob job(int index)
{
    return AlarmJob{QStringLiteral("job-%1").arg(index), AlarmJob::Kind::routineOverdue, AlarmJob::Severity::loud,
                    QStringLiteral("Task %1").arg(index), QStringLiteral("Back to it"), at().addSecs(index * 60),
                    index % 2 == 0, true, index % 3 == 0 ? std::optional<QDateTime>() : at().addSecs(index * 60 + 300)};
}

// An answer that decodes for the operation, so that a failure can only come from what a row changes.
QByteArray validBody(Operation operation)
{
    switch (operation) {
    case Operation::fetch: return *BridgeCoding::encode(QList<AlarmJob>{job(1)});
    case Operation::registration: return R"({"ok":true,"deviceId":"device-1"})";
    case Operation::action: return "{}";
    }
    return {};
}

QByteArray endpointPath(Operation operation, const QString &action = QStringLiteral("ack"))
{
    switch (operation) {
    case Operation::fetch: return "/alarms/pending";
    case Operation::registration: return "/devices/register";
    case Operation::action: return "/alarms/job-1/" + action.toUtf8();
    }
    return {};
}

struct Outcome {
    bool finished = false;
    QString error; // the task threw or hung
    std::optional<Failure> failure;
    QList<AlarmJob> jobs;
    std::optional<DeviceRegistrationResponse> registration;
};

template<typename T>
void record(Outcome &outcome, QCoro::Task<Result<T>> task)
{
    TestSupport::TaskOutcome taskOutcome;
    auto result = TestSupport::run(std::move(task), &taskOutcome);
    outcome.finished = taskOutcome.finished;
    outcome.error = taskOutcome.error;
    if (result && !result->has_value())
        outcome.failure = result->error();
    if constexpr (std::is_same_v<T, QList<AlarmJob>>) {
        if (result && result->has_value())
            outcome.jobs = **result;
    } else if constexpr (std::is_same_v<T, DeviceRegistrationResponse>) {
        if (result && result->has_value())
            outcome.registration = **result;
    }
}

Outcome call(const APIClient &client, Operation operation, const QString &alarmId = QStringLiteral("job-1"),
             const AlarmActionRequest &request = actionRequest())
{
    Outcome outcome;
    switch (operation) {
    case Operation::fetch: record(outcome, client.fetchPendingAlarms(deviceId)); break;
    case Operation::registration: record(outcome, client.registerDevice(registrationRequest())); break;
    case Operation::action: record(outcome, client.postAlarmAction(alarmId, request)); break;
    }
    return outcome;
}

#define VERIFY_FINISHED(outcome) QVERIFY2((outcome).finished && (outcome).error.isEmpty(), qPrintable((outcome).error))
#define VERIFY_SUCCEEDED(outcome)                                                                  \
    VERIFY_FINISHED(outcome);                                                                      \
    QVERIFY2(!(outcome).failure, qPrintable((outcome).failure ? (outcome).failure->description : QString()))

quint16 closedPort()
{
    QTcpServer probe;
    if (!probe.listen(QHostAddress::LocalHost, 0))
        return 0;
    const quint16 port = probe.serverPort();
    probe.close();
    return port;
}

const std::array<std::pair<Operation, const char *>, 3> operations{{
    {Operation::fetch, "fetch"},
    {Operation::registration, "register"},
    {Operation::action, "action"},
}};

} // namespace

class APIClientTest : public QObject {
    Q_OBJECT

private:
    LoopbackHttpServer m_server;
    LoopbackHttpServer m_other; // a second origin: same host, another port

private slots:
    void init()
    {
        QVERIFY(m_server.start());
        QVERIFY(m_other.start());
    }

    void cleanup()
    {
        m_server.stop();
        m_other.stop();
        m_server.clearResponses();
        m_other.clearResponses();
        HTTPTransport::setTransferTimeoutOverride(std::nullopt);
        HTTPTransport::setRequestDeadlineOverride(std::nullopt);
    }

    void baseURLs_data()
    {
        QTest::addColumn<QString>("configured");
        QTest::addColumn<QUrl>("fromSettings"); // trimmed first, as the alarm center does
        QTest::addColumn<QUrl>("fromStorage");  // as stored, as the intents do

        const QUrl none;
        QTest::newRow("plain") << "https://bridge.example/bridge" << QUrl("https://bridge.example/bridge")
                               << QUrl("https://bridge.example/bridge");
        QTest::newRow("padded") << " https://bridge.example\n" << QUrl("https://bridge.example") << none;
        QTest::newRow("empty") << "" << none << none;
        QTest::newRow("only whitespace") << " \n\t " << none << none;
        QTest::newRow("no scheme") << "bridge.example" << none << none;
        QTest::newRow("no host") << "https://" << none << none;
        QTest::newRow("not a URL") << "http://exa mple.org" << none << none;
    }

    void baseURLs()
    {
        QFETCH(QString, configured);
        QFETCH(QUrl, fromSettings);
        QFETCH(QUrl, fromStorage);

        QCOMPARE(APIClient::fromSettings(configured, "t").baseURL.value_or(QUrl()), fromSettings);
        QCOMPARE(APIClient::fromStoredValues(configured, "t").baseURL.value_or(QUrl()), fromStorage);
        QCOMPARE(APIClient::fromStoredValues(std::nullopt, "t").baseURL, std::nullopt);
    }

    // What the caller receives in each situation the client distinguishes, for every operation.
    void failures_data()
    {
        QTest::addColumn<Operation>("operation");
        QTest::addColumn<QString>("base"); // "none", "blank", "closed port" or "server"
        QTest::addColumn<int>("status");
        QTest::addColumn<QByteArray>("body");
        QTest::addColumn<bool>("encodable");
        QTest::addColumn<QString>("domain"); // empty: success
        QTest::addColumn<int>("code");
        QTest::addColumn<QString>("description");
        QTest::addColumn<bool>("sent");

        const QString api = APIClient::errorDomain;
        const int missing = int(APIClient::APIError::missingServerURL);
        const int invalid = int(APIClient::APIError::invalidResponse);
        const QString missingText = "Set the Vorlane VPS URL first.";
        const QString invalidText = "The Vorlane server returned an invalid response.";
        const QString coding = BridgeCoding::errorDomain;

        for (const auto &[operation, name] : operations) {
            const QByteArray body = validBody(operation);
            QTest::addRow("%s: no base URL", name)
                << operation << "none" << 200 << body << true << api << missing << missingText << false;
            QTest::addRow("%s: blank server URL", name)
                << operation << "blank" << 200 << body << true << api << missing << missingText << false;
            QTest::addRow("%s: connection refused", name)
                << operation << "closed port" << 200 << body << true << HTTPTransport::errorDomain
                << int(QNetworkReply::ConnectionRefusedError) << "Connection refused" << false;
            for (int status : {300, 404, 500})
                QTest::addRow("%s: status %d with a valid body", name, status)
                    << operation << "server" << status << body << true << api << invalid << invalidText << true;
            QTest::addRow("%s: status 299", name)
                << operation << "server" << 299 << body << true << QString() << 0 << QString() << true;
        }

        QTest::newRow("fetch: object instead of list")
            << Operation::fetch << "server" << 200 << QByteArray(R"({"jobs":[]})") << true << coding
            << int(BridgeCoding::ErrorCode::typeMismatch) << "Expected a JSON array, found an object." << true;
        QTest::newRow("fetch: empty list") << Operation::fetch << "server" << 200 << QByteArray("[]") << true
                                           << QString() << 0 << QString() << true;
        QTest::newRow("register: deviceId missing")
            << Operation::registration << "server" << 200 << QByteArray(R"({"ok":true})") << true << coding
            << int(BridgeCoding::ErrorCode::keyNotFound) << "Key \"deviceId\" is missing." << true;
        QTest::newRow("action: body never read") << Operation::action << "server" << 200 << QByteArray("<html>")
                                                 << true << QString() << 0 << QString() << true;

        const QString emptyText = "The data is empty, not JSON.";
        const int notJSON = int(BridgeCoding::ErrorCode::notJSON);
        QTest::newRow("fetch: 204 empty") << Operation::fetch << "server" << 204 << QByteArray() << true << coding
                                          << notJSON << emptyText << true;
        QTest::newRow("register: 204 empty") << Operation::registration << "server" << 204 << QByteArray() << true
                                             << coding << notJSON << emptyText << true;
        QTest::newRow("action: 204 empty") << Operation::action << "server" << 204 << QByteArray() << true
                                           << QString() << 0 << QString() << true;

        QTest::newRow("action: body cannot be written")
            << Operation::action << "server" << 200 << QByteArray("{}") << false << coding
            << int(BridgeCoding::ErrorCode::unencodable)
            << "Key \"at\": the date is not valid, so it cannot be written." << false;
        QTest::newRow("action: no base URL wins over an unwritable body")
            << Operation::action << "none" << 200 << QByteArray("{}") << false << api << missing << missingText << false;
    }

    void failures()
    {
        QFETCH(Operation, operation);
        QFETCH(QString, base);
        QFETCH(int, status);
        QFETCH(QByteArray, body);
        QFETCH(bool, encodable);
        QFETCH(QString, domain);
        QFETCH(int, code);
        QFETCH(QString, description);
        QFETCH(bool, sent);

        m_server.setDefaultResponse(status == 204 ? CannedResponse::empty(204) : CannedResponse::json(status, body));
        APIClient client;
        if (base == u"blank")
            client = APIClient::fromSettings(" \n\t ", "secret");
        else if (base == u"closed port")
            client = APIClient{QUrl(QStringLiteral("http://127.0.0.1:%1").arg(closedPort())), "secret"};
        else if (base == u"server")
            client = APIClient{m_server.url("/bridge"), "secret"};

        AlarmActionRequest request = actionRequest();
        if (!encodable)
            request.at = QDateTime();
        const Outcome outcome = call(client, operation, "job-1", request);

        VERIFY_FINISHED(outcome);
        if (domain.isEmpty()) {
            VERIFY_SUCCEEDED(outcome);
        } else {
            QVERIFY(outcome.failure.has_value());
            QCOMPARE(outcome.failure->domain, domain);
            QCOMPARE(outcome.failure->code, code);
            QCOMPARE(outcome.failure->description, description);
            QCOMPARE(APIClient::apiError(*outcome.failure).has_value(), domain == APIClient::errorDomain);
        }
        QCOMPARE(m_server.requestCount(), sent ? 1 : 0);
    }

    void requestShape_data()
    {
        QTest::addColumn<Operation>("operation");
        QTest::addColumn<QString>("basePath");
        QTest::addColumn<QString>("argument"); // the device id for fetch, the action word for an action
        QTest::addColumn<QByteArray>("method");
        QTest::addColumn<QByteArray>("path");
        QTest::addColumn<QByteArray>("query"); // null: no "?" at all

        QTest::newRow("fetch at the root") << Operation::fetch << "" << "device-1" << QByteArray("GET")
                                           << QByteArray("/alarms/pending") << QByteArray("deviceId=device-1");
        QTest::newRow("fetch under /bridge") << Operation::fetch << "/bridge" << "device-1" << QByteArray("GET")
                                             << QByteArray("/bridge/alarms/pending") << QByteArray("deviceId=device-1");
        QTest::newRow("fetch under /bridge/") << Operation::fetch << "/bridge/" << "device-1" << QByteArray("GET")
                                              << QByteArray("/bridge/alarms/pending") << QByteArray("deviceId=device-1");
        QTest::newRow("fetch replaces the base query")
            << Operation::fetch << "/bridge?token=abc&deviceId=other#top" << QString::fromUtf8("dev ice+1&x=2/é%41")
            << QByteArray("GET") << QByteArray("/bridge/alarms/pending")
            << QByteArray("deviceId=dev%20ice%2B1%26x%3D2%2F%C3%A9%2541");
        QTest::newRow("register under /bridge") << Operation::registration << "/bridge?x=1" << "" << QByteArray("POST")
                                                << QByteArray("/bridge/devices/register") << QByteArray();
        QTest::newRow("ack") << Operation::action << "/bridge" << "ack" << QByteArray("POST")
                             << QByteArray("/bridge/alarms/job-1/ack") << QByteArray();
        QTest::newRow("snooze") << Operation::action << "/bridge" << "snooze" << QByteArray("POST")
                                << QByteArray("/bridge/alarms/job-1/snooze") << QByteArray();
    }

    void requestShape()
    {
        QFETCH(Operation, operation);
        QFETCH(QString, basePath);
        QFETCH(QString, argument);
        QFETCH(QByteArray, method);
        QFETCH(QByteArray, path);
        QFETCH(QByteArray, query);

        m_server.setDefaultResponse(CannedResponse::json(200, validBody(operation)));
        const APIClient client{QUrl(m_server.origin() + basePath), "secret"};
        Outcome outcome;
        switch (operation) {
        case Operation::fetch: record(outcome, client.fetchPendingAlarms(argument)); break;
        case Operation::registration: record(outcome, client.registerDevice(registrationRequest())); break;
        case Operation::action: record(outcome, client.postAlarmAction("job-1", actionRequest(argument))); break;
        }
        VERIFY_SUCCEEDED(outcome);

        QCOMPARE(m_server.requestCount(), 1);
        const RecordedRequest request = m_server.requests().first();
        QCOMPARE(request.method, method);
        QCOMPARE(request.path, path);
        QCOMPARE(request.hasQuery, !query.isNull());
        QCOMPARE(request.query, query.isNull() ? QByteArray() : query);

        if (method == "GET") {
            QVERIFY(!request.hasHeader("Content-Type"));
            QVERIFY(request.body.isEmpty());
            QCOMPARE(outcome.jobs, QList<AlarmJob>{job(1)});
        } else {
            QCOMPARE(request.header("Content-Type"), "application/json");
            if (operation == Operation::registration) {
                QCOMPARE(BridgeCoding::decode<DeviceRegistrationRequest>(request.body).value_or(DeviceRegistrationRequest{}),
                         registrationRequest());
                QCOMPARE(outcome.registration, (DeviceRegistrationResponse{true, "device-1", std::nullopt}));
            } else {
                QCOMPARE(BridgeCoding::decode<AlarmActionRequest>(request.body).value_or(AlarmActionRequest{}),
                         actionRequest(argument));
            }
        }
    }

    void authorization_data()
    {
        QTest::addColumn<QString>("token");
        QTest::addColumn<QByteArray>("header"); // null: no header at all

        QTest::newRow("empty token") << "" << QByteArray();
        QTest::newRow("blank token") << " \n\t  \r\n" << QByteArray();
        QTest::newRow("plain token") << "s3cret" << QByteArray("Bearer s3cret");
        QTest::newRow("padded token sent as is") << "  s3cret  " << QByteArray("Bearer   s3cret  ");
    }

    void authorization()
    {
        QFETCH(QString, token);
        QFETCH(QByteArray, header);

        for (const auto &[operation, name] : operations) {
            m_server.clearRequests();
            m_server.setDefaultResponse(CannedResponse::json(200, validBody(operation)));
            const Outcome outcome = call(APIClient{m_server.url(), token}, operation);
            VERIFY_SUCCEEDED(outcome);
            QCOMPARE(m_server.requestCount(), 1);
            const RecordedRequest request = m_server.requests().first();
            QCOMPARE(request.headerCount("Authorization"), header.isNull() ? 0 : 1);
            QCOMPARE(request.header("Authorization"), header.isNull() ? QByteArray() : header);
        }
    }

    // Qt writes header values verbatim: a line break in the token would let it add headers.
    void tokenWithLineBreakIsNotSent()
    {
        const Outcome outcome = call(APIClient{m_server.url(), "abc\r\nX-Injected: 1"}, Operation::registration);
        VERIFY_FINISHED(outcome);
        QVERIFY(outcome.failure.has_value());
        QCOMPARE(outcome.failure->domain, HTTPTransport::errorDomain);
        QCOMPARE(outcome.failure->description, "The \"Authorization\" header cannot be sent: its value holds a line break.");
        QCOMPARE(m_server.requestCount(), 0);
    }

    void unsafeAlarmIds_data()
    {
        QTest::addColumn<QString>("alarmId");
        QTest::addColumn<QByteArray>("path"); // null: refused before sending

        QTest::newRow("slash") << "a/b" << QByteArray("/bridge/alarms/a%2Fb/ack");
        QTest::newRow("climbing to registration") << "../../devices/register"
                                                  << QByteArray("/bridge/alarms/..%2F..%2Fdevices%2Fregister/ack");
        QTest::newRow("query") << "x?y=1" << QByteArray("/bridge/alarms/x%3Fy%3D1/ack");
        QTest::newRow("fragment") << "frag#1" << QByteArray("/bridge/alarms/frag%231/ack");
        QTest::newRow("encoded dots stay text") << "%2E%2E" << QByteArray("/bridge/alarms/%252E%252E/ack");
        QTest::newRow("three dots are a name") << "..." << QByteArray("/bridge/alarms/.../ack");
        QTest::newRow("space and accent") << QString::fromUtf8("é 1") << QByteArray("/bridge/alarms/%C3%A9%201/ack");
        QTest::newRow("dot dot") << ".." << QByteArray();
        QTest::newRow("dot") << "." << QByteArray();
        QTest::newRow("empty") << "" << QByteArray();
    }

    void unsafeAlarmIds()
    {
        QFETCH(QString, alarmId);
        QFETCH(QByteArray, path);

        m_server.setDefaultResponse(CannedResponse::json(200, "{}"));
        const Outcome outcome = call(APIClient{m_server.url("/bridge"), "secret"}, Operation::action, alarmId);
        VERIFY_FINISHED(outcome);
        if (path.isNull()) {
            QVERIFY(outcome.failure.has_value());
            QCOMPARE(outcome.failure->domain, BridgeCoding::errorDomain);
            QVERIFY2(outcome.failure->description.startsWith("The alarm id "), qPrintable(outcome.failure->description));
            QCOMPARE(m_server.requestCount(), 0);
            return;
        }
        VERIFY_SUCCEEDED(outcome);
        QCOMPARE(m_server.requestCount(), 1);
        QCOMPARE(m_server.requests().first().path, path);
        QCOMPARE(m_server.requests().first().hasQuery, false);
    }

    // The token goes only where the user sent it: a redirect to another origin arrives without it.
    void redirects_data()
    {
        QTest::addColumn<Operation>("operation");
        QTest::addColumn<int>("status");
        QTest::addColumn<bool>("sameOrigin");
        QTest::addColumn<QByteArray>("method"); // at the redirect's target

        QTest::newRow("fetch, 302 to another port") << Operation::fetch << 302 << false << QByteArray("GET");
        QTest::newRow("fetch, 307 on the same origin") << Operation::fetch << 307 << true << QByteArray("GET");
        QTest::newRow("register, 307 to another port") << Operation::registration << 307 << false << QByteArray("POST");
        QTest::newRow("register, 303 to another port") << Operation::registration << 303 << false << QByteArray("GET");
        QTest::newRow("register, 302 on the same origin") << Operation::registration << 302 << true << QByteArray("GET");
        QTest::newRow("action, 308 to another port") << Operation::action << 308 << false << QByteArray("POST");
    }

    void redirects()
    {
        QFETCH(Operation, operation);
        QFETCH(int, status);
        QFETCH(bool, sameOrigin);
        QFETCH(QByteArray, method);

        LoopbackHttpServer &target = sameOrigin ? m_server : m_other;
        m_server.setResponse(endpointPath(operation), CannedResponse::redirect(status, target.url("/moved").toEncoded()));
        target.setResponse("/moved", CannedResponse::json(200, validBody(operation)));

        const Outcome outcome = call(APIClient{m_server.url(), "s3cret"}, operation);
        VERIFY_SUCCEEDED(outcome);

        const RecordedRequest first = m_server.requests().value(0);
        QCOMPARE(first.header("Authorization"), "Bearer s3cret");
        QCOMPARE(target.requests().last().path, "/moved");
        const RecordedRequest moved = target.requests().last();
        QCOMPARE(moved.method, method);
        QCOMPARE(moved.hasHeader("Authorization"), sameOrigin);
        if (method == "POST") {
            QCOMPARE(moved.body, first.body);
            QCOMPARE(moved.header("Content-Type"), "application/json");
        } else {
            QVERIFY(moved.body.isEmpty());
            QVERIFY(!moved.hasHeader("Content-Type"));
        }
    }

    void redirectLoopEnds()
    {
        m_server.setDefaultResponse(CannedResponse::redirect(302, "/alarms/pending?again"));
        const Outcome outcome = call(APIClient{m_server.url(), "s3cret"}, Operation::fetch);
        VERIFY_FINISHED(outcome);
        QVERIFY(outcome.failure.has_value());
        QCOMPARE(outcome.failure->code, int(QNetworkReply::TooManyRedirectsError));
        QCOMPARE(outcome.failure->description, "Too many redirects");
        QCOMPARE(m_server.requestCount(), HTTPTransport::maximumRedirects + 1);
    }

    void tlsCertificatesAreVerified()
    {
        if (!QSslSocket::supportsSsl())
            QSKIP("no TLS backend");
        const QSslCertificate certificate{QByteArray(certificatePEM)};
        const QSslKey key{QByteArray(privateKeyPEM), QSsl::Ec};
        QVERIFY(!certificate.isNull() && !key.isNull());
        LoopbackHttpServer tls;
        QVERIFY(tls.startTls(certificate, key));
        tls.setDefaultResponse(CannedResponse::json(200, "[]"));
        const APIClient client{tls.url("/bridge"), "s3cret"};

        Outcome outcome = call(client, Operation::fetch);
        VERIFY_FINISHED(outcome);
        QVERIFY(outcome.failure.has_value());
        QCOMPARE(outcome.failure->domain, HTTPTransport::errorDomain);
        QCOMPARE(outcome.failure->code, int(QNetworkReply::SslHandshakeFailedError));
        QVERIFY2(outcome.failure->description.startsWith("SSL handshake failed"), qPrintable(outcome.failure->description));
        QCOMPARE(tls.requestCount(), 0);

        // The same request succeeds once the certificate is trusted, so the failure above was the
        // certificate check and not the TLS setup.
        const QSslConfiguration saved = QSslConfiguration::defaultConfiguration();
        const auto restore = qScopeGuard([&] { QSslConfiguration::setDefaultConfiguration(saved); });
        QSslConfiguration trusting = saved;
        trusting.addCaCertificate(certificate);
        QSslConfiguration::setDefaultConfiguration(trusting);
        HTTPTransport::shared().clearConnectionCache(); // connections keep the TLS settings they began with
        outcome = call(client, Operation::fetch);
        VERIFY_SUCCEEDED(outcome);
        QCOMPARE(tls.requestCount(), 1);
        QCOMPARE(tls.requests().first().header("Authorization"), "Bearer s3cret");

        // And a trusted HTTPS bridge cannot hand the request down to plain HTTP.
        tls.setDefaultResponse(CannedResponse::redirect(302, m_server.url("/alarms/pending").toEncoded()));
        outcome = call(client, Operation::fetch);
        VERIFY_FINISHED(outcome);
        QVERIFY(outcome.failure.has_value());
        QCOMPARE(outcome.failure->code, int(QNetworkReply::InsecureRedirectError));
        QCOMPARE(m_server.requestCount(), 0);
    }

    void timeoutsSaySo_data()
    {
        QTest::addColumn<bool>("trickle");
        // Headers, then one byte of a 1000-byte body every 50 ms: never idle, never done.
        QTest::newRow("a server that trickles") << true;
        QTest::newRow("a server that never answers") << false;
    }

    void timeoutsSaySo()
    {
        QFETCH(bool, trickle);
        QCOMPARE(HTTPTransport::transferTimeout(), std::chrono::seconds(60));
        QCOMPARE(HTTPTransport::requestDeadline(), std::chrono::seconds(120));
        if (trickle) {
            HTTPTransport::setTransferTimeoutOverride(std::chrono::seconds(30));
            HTTPTransport::setRequestDeadlineOverride(std::chrono::milliseconds(400));
        } else {
            HTTPTransport::setTransferTimeoutOverride(std::chrono::milliseconds(200));
        }
        QTcpServer trickler;
        QVERIFY(trickler.listen(QHostAddress::LocalHost));
        QTimer drip;
        QList<QTcpSocket *> clients;
        connect(&trickler, &QTcpServer::newConnection, this, [&] {
            while (QTcpSocket *socket = trickler.nextPendingConnection()) {
                clients.append(socket);
                if (trickle)
                    socket->write("HTTP/1.1 200 OK\r\nContent-Type: application/json\r\nContent-Length: 1000\r\n\r\n[");
            }
        });
        connect(&drip, &QTimer::timeout, this, [&] {
            for (QTcpSocket *socket : clients)
                socket->write(" ");
        });
        if (trickle)
            drip.start(50);

        for (const auto &[operation, name] : operations) {
            const Outcome outcome = call(APIClient{QUrl(QStringLiteral("http://127.0.0.1:%1").arg(trickler.serverPort())), ""},
                                         operation);
            VERIFY_FINISHED(outcome);
            QVERIFY2(outcome.failure.has_value(), name);
            QCOMPARE(outcome.failure->domain, HTTPTransport::errorDomain);
            QCOMPARE(outcome.failure->code, int(QNetworkReply::TimeoutError));
            QCOMPARE(outcome.failure->description, "The request timed out.");
        }
    }

    void oversizedAnswersAreNotRead_data()
    {
        QTest::addColumn<bool>("withLength");
        QTest::newRow("announced by Content-Length") << true;
        QTest::newRow("running until the connection closes") << false;
    }

    void oversizedAnswersAreNotRead()
    {
        QFETCH(bool, withLength);
        QCOMPARE(HTTPTransport::maximumBodySize(), 16 * 1024 * 1024);
        HTTPTransport::setMaximumBodySizeOverride(4096);
        const auto restore = qScopeGuard([] { HTTPTransport::setMaximumBodySizeOverride(std::nullopt); });
        const QByteArray title(8192, 'x');
        const QByteArray body = "[{\"title\":\"" + title + "\"}]";
        if (withLength)
            m_server.setDefaultResponse(CannedResponse::json(200, body));
        else
            m_server.setDefaultResponse(CannedResponse::garbage("HTTP/1.1 200 OK\r\nContent-Type: application/json\r\n"
                                                                "Connection: close\r\n\r\n" + body));
        for (const auto &[operation, name] : operations) {
            const Outcome outcome = call(APIClient{m_server.url(), ""}, operation);
            VERIFY_FINISHED(outcome);
            QVERIFY2(outcome.failure.has_value(), name);
            QCOMPARE(outcome.failure->domain, HTTPTransport::errorDomain);
            QVERIFY2(outcome.failure->description.startsWith(QLatin1String("The server's answer is larger than ")),
                     qPrintable(outcome.failure->description));
        }
        // An answer within the limit still arrives whole.
        m_server.setDefaultResponse(CannedResponse::json(200, "[]"));
        const Outcome small = call(APIClient{m_server.url(), ""}, Operation::fetch);
        VERIFY_SUCCEEDED(small);
    }

    void thousandPendingJobs()
    {
        QList<AlarmJob> jobs;
        for (int i = 0; i < 1000; ++i)
            jobs.append(job(i));
        m_server.setDefaultResponse(CannedResponse::json(200, *BridgeCoding::encode(jobs)));
        const Outcome outcome = call(APIClient{m_server.url(), "s3cret"}, Operation::fetch);
        VERIFY_SUCCEEDED(outcome);
        QCOMPARE(outcome.jobs, jobs);
    }
};

QTEST_GUILESS_MAIN(APIClientTest)
#include "tst_apiclient.moc"
