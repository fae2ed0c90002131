#pragma once

#include "bridge/Models.h"
#include "platform/Failure.h"

#include <QByteArray>
#include <QCoroTask>
#include <QList>
#include <QString>
#include <QUrl>
#include <optional>

struct HTTPRequest;
struct HTTPResponse;

// The app's only way to the user's bridge: a small value holding the bridge's base address and
// the bearer token. Make a fresh one from the current settings for each use; it keeps nothing
// between calls, makes one attempt per call and never retries.
//
// Every operation finishes with a value or a Failure: APIError for a missing base URL or an
// unacceptable answer, the transport's failure (HTTPTransport::errorDomain, Qt's text) when the
// exchange broke off, the codec's (BridgeCoding::errorDomain) when a body cannot be written or read.
class APIClient {
public:
    enum class APIError { missingServerURL, invalidResponse };
    static inline const QString errorDomain = QStringLiteral("APIClient.APIError");
    static QString description(APIError error);
    static Failure failure(APIError error);
    // The APIError a failure carries, if it is one.
    static std::optional<APIError> apiError(const Failure &failure);

    std::optional<QUrl> baseURL;
    QString apiToken; // exactly as configured; may be empty

    // An absolute URL with a host, or nullopt ("" and anything unparsable). No trimming.
    static std::optional<QUrl> parseBaseURL(const QString &text);
    // The alarm center's client: the settings' server URL with surrounding whitespace removed.
    static APIClient fromSettings(const QString &serverURL, QString apiToken);
    // The intents' client: the server URL exactly as stored, none when nothing is stored.
    static APIClient fromStoredValues(const std::optional<QString> &storedServerURL, QString apiToken);

    // GET /alarms/pending?deviceId=…
    QCoro::Task<Result<QList<AlarmJob>>> fetchPendingAlarms(QString deviceId) const;
    // POST /devices/register
    QCoro::Task<Result<DeviceRegistrationResponse>> registerDevice(DeviceRegistrationRequest request) const;
    // POST /alarms/<alarm id>/<action>; the answer's body is not read.
    QCoro::Task<Result<EmptyResponse>> postAlarmAction(QString alarmId, AlarmActionRequest request) const;

    friend bool operator==(const APIClient &, const APIClient &) = default;

private:
    // The coroutines take the client by value: a caller may drop a temporary client (or the task)
    // while the request is still in flight.
    static QCoro::Task<Result<QList<AlarmJob>>> fetch(APIClient client, QString deviceId);
    static QCoro::Task<Result<DeviceRegistrationResponse>> registration(APIClient client, DeviceRegistrationRequest request);
    static QCoro::Task<Result<EmptyResponse>> action(APIClient client, QString alarmId, AlarmActionRequest request);
    // Sends `body` to `encodedPath` and hands back the accepted answer. The path and body
    // arrive as results so that a failure to form either is reported after a missing base URL,
    // and nothing is sent.
    static QCoro::Task<Result<HTTPResponse>> send(APIClient client, Result<QString> encodedPath, QByteArray method,
                                                Result<QByteArray> body);

    // The request URL: `encodedPath` after the base URL's own path, which is kept as a prefix.
    std::optional<QUrl> endpoint(const QString &encodedPath) const;
    void addAuth(HTTPRequest &request) const;
};
