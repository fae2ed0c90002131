/*
 * Turns each bridge operation into one HTTP exchange: a path is encoded, placed after the base
 * URL's path, given the bearer header, sent through HTTPTransport, and the answer is accepted only
 * with a 1xx or 2xx status before its body is decoded. The public methods hand a copy of the
 * client to static coroutines, so the returned task does not depend on the object it was called
 * on. Failures keep their own domain: APIError for URL and status problems, the transport's and
 * codec's failures passed on as they came.
 */
#include "bridge/APIClient.h"

#include "bridge/BridgeCoding.h"
#include "platform/HTTPTransport.h"

namespace {

// Each part is one encoded segment: whatever an id holds, the request stays on this endpoint.
Result<QString> actionPath(const QString &alarmId, const QString &action)
{
    // The id is checked first, so a bad id is reported even when the action is bad too.
    const Result<QString> id = BridgeCoding::pathSegment(alarmId, QStringLiteral("alarm id"));
    if (!id)
        return fail(id.error());
    const Result<QString> word = BridgeCoding::pathSegment(action, QStringLiteral("alarm action"));
    if (!word)
        return fail(word.error());
    // For example id "a/b" and action "snooze" give "/alarms/a%2Fb/snooze": the slash in the id
    // cannot add a segment.
    return QStringLiteral("/alarms/") + *id + u'/' + *word;
}

} // namespace

QString APIClient::description(APIError error)
{
    switch (error) {
    case APIError::missingServerURL: return QStringLiteral("Set the Vorlane VPS URL first.");
    case APIError::invalidResponse: return QStringLiteral("The Vorlane server returned an invalid response.");
    }
    // A value outside the enum gives an empty description.
    return {};
}

Failure APIClient::failure(APIError error) { return Failure::make(errorDomain, int(error), description(error)); }

std::optional<APIClient::APIError> APIClient::apiError(const Failure &failure)
{
    if (failure.domain != errorDomain)
        return std::nullopt;
    // Only the two known codes map back; any other code in this domain gives nullopt.
    for (APIError error : {APIError::missingServerURL, APIError::invalidResponse})
        if (failure.code == int(error))
            return error;
    return std::nullopt;
}

std::optional<QUrl> APIClient::parseBaseURL(const QString &text)
{
    if (text.isEmpty())
        return std::nullopt;
    const QUrl url(text, QUrl::StrictMode);
    // A bare "example.com" parses as a relative path and is refused, as is any URL without a host.
    if (!url.isValid() || url.isRelative() || url.host().isEmpty())
        return std::nullopt;
    return url;
}

APIClient APIClient::fromSettings(const QString &serverURL, QString apiToken)
{
    // The settings' text is trimmed; fromStoredValues below parses the stored text untouched.
    return APIClient{parseBaseURL(serverURL.trimmed()), std::move(apiToken)};
}

APIClient APIClient::fromStoredValues(const std::optional<QString> &storedServerURL, QString apiToken)
{
    return APIClient{storedServerURL ? parseBaseURL(*storedServerURL) : std::nullopt, std::move(apiToken)};
}

QCoro::Task<Result<QList<AlarmJob>>> APIClient::fetchPendingAlarms(QString deviceId) const
{
    // The copy of *this made here travels with the task, so a temporary client may be dropped
    // while the request runs.
    return fetch(*this, std::move(deviceId));
}

QCoro::Task<Result<DeviceRegistrationResponse>> APIClient::registerDevice(DeviceRegistrationRequest request) const
{
    return registration(*this, std::move(request));
}

QCoro::Task<Result<EmptyResponse>> APIClient::postAlarmAction(QString alarmId, AlarmActionRequest request) const
{
    return action(*this, std::move(alarmId), std::move(request));
}

std::optional<QUrl> APIClient::endpoint(const QString &encodedPath) const
{
    if (!baseURL)
        return std::nullopt;
    QUrl url = *baseURL;
    QString prefix = url.path(QUrl::FullyEncoded);
    while (prefix.endsWith(u'/'))
        prefix.chop(1);
    url.setPath(prefix + encodedPath, QUrl::StrictMode);
    // Any query or fragment in the configured base is discarded, so only the request's own query
    // reaches the bridge.
    url.setQuery(QString());
    url.setFragment(QString());
    if (!url.isValid())
        return std::nullopt;
    return url;
}

void APIClient::addAuth(HTTPRequest &request) const
{
    // A blank token means "no token"; any other is sent exactly as the user gave it.
    if (!apiToken.trimmed().isEmpty())
        request.headers.append({QByteArray("Authorization"), "Bearer " + apiToken.toUtf8()});
}

QCoro::Task<Result<QList<AlarmJob>>> APIClient::fetch(APIClient client, QString deviceId)
{
    std::optional<QUrl> url = client.endpoint(QStringLiteral("/alarms/pending"));
    if (url) {
        // Percent-encoded beyond what QUrl would do, so that "+", "&" and "=" reach the bridge as data.
        url->setQuery(QStringLiteral("deviceId=") + QString::fromLatin1(QUrl::toPercentEncoding(deviceId)),
                      QUrl::StrictMode);
        // A URL that the query made invalid is reported as a missing server URL, like an absent
        // base.
        if (!url->isValid())
            url.reset();
    }
    if (!url)
        co_return fail(failure(APIError::missingServerURL));

    HTTPRequest request;
    request.url = *url;
    client.addAuth(request);
    const Result<HTTPResponse> response = co_await HTTPTransport::send(std::move(request));
    if (!response)
        co_return fail(response.error());
    // The status alone decides; a 4xx or 5xx body is not read, and a 3xx counts as an invalid
    // response.
    if (response->statusCode < 100 || response->statusCode > 299)
        co_return fail(failure(APIError::invalidResponse));
    // A body that is not a valid pending list fails in the codec's domain, not as invalidResponse.
    co_return BridgeCoding::decode<QList<AlarmJob>>(response->body);
}

QCoro::Task<Result<DeviceRegistrationResponse>> APIClient::registration(APIClient client,
                                                                        DeviceRegistrationRequest request)
{
    const Result<HTTPResponse> response = co_await send(std::move(client), QStringLiteral("/devices/register"),
                                                        "POST", BridgeCoding::encode(request));
    if (!response)
        co_return fail(response.error());
    co_return BridgeCoding::decode<DeviceRegistrationResponse>(response->body);
}

QCoro::Task<Result<EmptyResponse>> APIClient::action(APIClient client, QString alarmId, AlarmActionRequest request)
{
    // A failure to form the path is not checked here; send reports it after the base-URL check.
    Result<QString> path = actionPath(alarmId, request.action);
    const Result<HTTPResponse> response = co_await send(std::move(client), std::move(path), "POST",
                                                        BridgeCoding::encode(request));
    if (!response)
        co_return fail(response.error());
    // Any accepted answer counts as success; its body is neither read nor decoded.
    co_return EmptyResponse{};
}

QCoro::Task<Result<HTTPResponse>> APIClient::send(APIClient client, Result<QString> encodedPath, QByteArray method,
                                                Result<QByteArray> body)
{
    // The checks run in a fixed order (base URL, path, endpoint, body), and any failure returns
    // before a request is built, so nothing is sent.
    if (!client.baseURL)
        co_return fail(failure(APIError::missingServerURL));
    if (!encodedPath)
        co_return fail(encodedPath.error());
    const std::optional<QUrl> url = client.endpoint(*encodedPath);
    // An endpoint that cannot be formed from a present base is also reported as a missing server
    // URL.
    if (!url)
        co_return fail(failure(APIError::missingServerURL));
    if (!body)
        co_return fail(body.error());

    HTTPRequest request;
    request.method = method;
    request.url = *url;
    // Set before the auth header, so each POST carries Content-Type and then, when a token is set,
    // Authorization.
    request.headers.append({QByteArray("Content-Type"), QByteArray("application/json")});
    client.addAuth(request);
    request.body = *body;
    const Result<HTTPResponse> response = co_await HTTPTransport::send(std::move(request));
    if (!response)
        co_return fail(response.error());
    if (response->statusCode < 100 || response->statusCode > 299)
        co_return fail(failure(APIError::invalidResponse));
    co_return *response;
}
