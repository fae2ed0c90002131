#include "platform/HTTPTransport.h"

#include <QCoreApplication>
#include <QDeadlineTimer>
#include <QTimer>
#include <QCoroNetworkReply>
#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QNetworkRequest>
#include <algorithm>
#include <memory>

namespace {

std::optional<std::chrono::milliseconds> timeoutOverride;
std::optional<std::chrono::milliseconds> deadlineOverride;
std::optional<qint64> bodySizeOverride;
QNetworkAccessManager *manager = nullptr;

struct DeleteLater {
    void operator()(QObject *object) const { object->deleteLater(); }
};
using ReplyPointer = std::unique_ptr<QNetworkReply, DeleteLater>;

Failure transportFailure(QNetworkReply::NetworkError code, QString description)
{
    return Failure::make(HTTPTransport::errorDomain, int(code), std::move(description));
}

bool isHTTP(const QUrl &url)
{
    return url.isValid() && (url.scheme() == u"http" || url.scheme() == u"https") && !url.host().isEmpty();
}

// Errors that mean the exchange broke off, as opposed to Qt's naming of an HTTP status it received.
bool transferBroke(QNetworkReply::NetworkError error)
{
    return (error > QNetworkReply::NoError && error < QNetworkReply::ProxyConnectionRefusedError)
        || (error >= QNetworkReply::ProxyConnectionRefusedError && error <= QNetworkReply::ProxyTimeoutError)
        || error == QNetworkReply::ProtocolFailure;
}

Failure timedOut()
{
    return transportFailure(QNetworkReply::TimeoutError, QStringLiteral("The request timed out."));
}

Failure tooLarge(qint64 limit)
{
    return transportFailure(QNetworkReply::UnknownContentError,
                            QStringLiteral("The server's answer is larger than %1 MB, so it was not read.")
                                .arg(double(limit) / (1024.0 * 1024.0), 0, 'g', 3));
}

// Why a reply was cut short by us rather than by the network.
struct Cutoff {
    bool deadline = false;
    bool tooLarge = false;
};

// Aborts `reply` at `deadline` or as soon as its answer is known to exceed `limit` bytes. The
// connections end with the reply.
void watch(QNetworkReply *reply, QTimer &timer, const QDeadlineTimer &deadline, qint64 limit,
           const std::shared_ptr<Cutoff> &cutoff)
{
    timer.setSingleShot(true);
    QObject::connect(&timer, &QTimer::timeout, reply, [reply, cutoff] {
        cutoff->deadline = true;
        reply->abort();
    });
    timer.start(std::chrono::milliseconds(std::max<qint64>(0, deadline.remainingTime())));
    QObject::connect(reply, &QNetworkReply::downloadProgress, reply, [reply, cutoff, limit](qint64 received, qint64 total) {
        if (received > limit || total > limit) {
            cutoff->tooLarge = true;
            reply->abort();
        }
    });
}

bool isRedirect(int status) { return status == 301 || status == 302 || status == 303 || status == 307 || status == 308; }

// Header names as named constants: GCC 12 miscompiles a braced initializer list built inside a
// coroutine at -O0, and the credential headers then went along to another origin.
const QList<QByteArray> kCredentialHeaders{"Authorization", "Cookie"};
const QList<QByteArray> kBodyHeaders{"Content-Type", "Content-Length"};

void removeHeaders(HTTPHeaders &headers, const QList<QByteArray> &names)
{
    headers.removeIf([&](const auto &header) {
        for (const QByteArray &name : names)
            if (header.first.compare(name, Qt::CaseInsensitive) == 0)
                return true;
        return false;
    });
}

// Qt writes header values to the socket as they are, so a line break would start a header of the
// sender's choosing.
std::optional<Failure> unsendableHeader(const HTTPHeaders &headers)
{
    for (const auto &[name, value] : headers)
        if (value.contains('\r') || value.contains('\n') || value.contains('\0'))
            return transportFailure(QNetworkReply::ProtocolInvalidOperationError,
                                    QStringLiteral("The \"%1\" header cannot be sent: its value holds a line break.")
                                        .arg(QString::fromLatin1(name)));
    return std::nullopt;
}

QNetworkReply *start(const HTTPRequest &request, const QUrl &url)
{
    QNetworkRequest networkRequest(url);
    networkRequest.setTransferTimeout(int(HTTPTransport::transferTimeout().count()));
    // Qt 6.4 copies every header, Authorization included, onto a redirected request whatever its
    // origin. Redirects are therefore followed by send(), which knows which headers may travel.
    networkRequest.setAttribute(QNetworkRequest::RedirectPolicyAttribute, QNetworkRequest::ManualRedirectPolicy);
    for (const auto &[name, value] : request.headers)
        networkRequest.setRawHeader(name, value);

    QNetworkAccessManager &manager = HTTPTransport::shared();
    if (request.method == "GET")
        return manager.get(networkRequest);
    if (request.method == "POST")
        return manager.post(networkRequest, request.body);
    return manager.sendCustomRequest(networkRequest, request.method, request.body);
}

} // namespace

QNetworkAccessManager &HTTPTransport::shared()
{
    if (!manager) {
        manager = new QNetworkAccessManager;
        manager->setTransferTimeout(int(defaultTransferTimeout.count()));
        // Gone while the application object still exists: its worker thread closes cached TLS
        // connections on the way out, and Qt warns when that happens after the application.
        qAddPostRoutine([] {
            delete manager;
            manager = nullptr;
        });
    }
    return *manager;
}

std::chrono::milliseconds HTTPTransport::transferTimeout() { return timeoutOverride.value_or(defaultTransferTimeout); }

std::chrono::milliseconds HTTPTransport::requestDeadline() { return deadlineOverride.value_or(defaultRequestDeadline); }

void HTTPTransport::setRequestDeadlineOverride(std::optional<std::chrono::milliseconds> deadline)
{
    deadlineOverride = deadline;
}

qint64 HTTPTransport::maximumBodySize() { return bodySizeOverride.value_or(defaultMaximumBodySize); }

void HTTPTransport::setMaximumBodySizeOverride(std::optional<qint64> bytes) { bodySizeOverride = bytes; }

void HTTPTransport::setTransferTimeoutOverride(std::optional<std::chrono::milliseconds> timeout)
{
    timeoutOverride = timeout;
}

bool HTTPTransport::sameOrigin(const QUrl &a, const QUrl &b)
{
    const auto defaultPort = [](const QUrl &url) { return url.scheme() == u"https" ? 443 : 80; };
    return a.scheme().compare(b.scheme(), Qt::CaseInsensitive) == 0
        && a.host().compare(b.host(), Qt::CaseInsensitive) == 0 && a.port(defaultPort(a)) == b.port(defaultPort(b));
}

QCoro::Task<Result<HTTPResponse>> HTTPTransport::send(HTTPRequest request)
{
    if (auto failure = unsendableHeader(request.headers))
        co_return fail(*failure);

    const QDeadlineTimer deadline(requestDeadline());
    const qint64 limit = maximumBodySize();
    QUrl url = request.url;
    for (int redirects = 0;; ++redirects) {
        if (!isHTTP(url))
            co_return fail(transportFailure(QNetworkReply::ProtocolUnknownError,
                                            QStringLiteral("Protocol \"%1\" is unknown").arg(url.scheme())));
        if (deadline.hasExpired())
            co_return fail(timedOut());

        ReplyPointer reply(start(request, url));
        QTimer deadlineTimer;
        const auto cutoff = std::make_shared<Cutoff>();
        watch(reply.get(), deadlineTimer, deadline, limit, cutoff);
        if (!reply->isFinished())
            co_await reply.get();
        deadlineTimer.stop();

        const QNetworkReply::NetworkError error = reply->error();
        if (cutoff->tooLarge)
            co_return fail(tooLarge(limit));
        // Qt ends a transfer that made no progress for the transfer timeout as "canceled"; nothing
        // else here cancels a reply.
        if (cutoff->deadline || error == QNetworkReply::OperationCanceledError)
            co_return fail(timedOut());
        const QVariant status = reply->attribute(QNetworkRequest::HttpStatusCodeAttribute);
        if (transferBroke(error) || (!status.isValid() && error != QNetworkReply::NoError))
            co_return fail(transportFailure(error, reply->errorString()));

        HTTPResponse response;
        response.statusCode = status.isValid() ? status.toInt() : 0;
        response.url = url;
        response.headers = reply->rawHeaderPairs();
        const QByteArray location = reply->rawHeader("Location");
        if (!isRedirect(response.statusCode) || location.isEmpty()) {
            response.body = reply->readAll();
            if (response.body.size() > limit)
                co_return fail(tooLarge(limit));
            co_return response;
        }

        if (redirects >= maximumRedirects)
            co_return fail(transportFailure(QNetworkReply::TooManyRedirectsError, QStringLiteral("Too many redirects")));
        const QUrl next = url.resolved(QUrl::fromEncoded(location));
        if (!isHTTP(next))
            co_return fail(transportFailure(QNetworkReply::ProtocolUnknownError, QStringLiteral("Unsupported redirect")));
        if (url.scheme() == u"https" && next.scheme() != u"https")
            co_return fail(transportFailure(QNetworkReply::InsecureRedirectError, QStringLiteral("Insecure redirect")));

        if (!sameOrigin(url, next))
            removeHeaders(request.headers, kCredentialHeaders);
        // As browsers do: 303 always, and 301/302 after a POST, continue as a GET without the body.
        const int code = response.statusCode;
        if ((code == 303 && request.method != "HEAD") || ((code == 301 || code == 302) && request.method == "POST")) {
            request.method = "GET";
            request.body.clear();
            removeHeaders(request.headers, kBodyHeaders);
        }
        url = next;
    }
}
