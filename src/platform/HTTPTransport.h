#pragma once

#include "platform/Failure.h"

#include <QByteArray>
#include <QCoroTask>
#include <QList>
#include <QUrl>
#include <chrono>
#include <optional>
#include <utility>

class QNetworkAccessManager;

using HTTPHeaders = QList<std::pair<QByteArray, QByteArray>>;

struct HTTPRequest {
    QByteArray method = "GET";
    QUrl url;
    // Credentials ("Authorization", "Cookie") belong to the origin of `url` and are dropped when a
    // redirect leads to another scheme, host or port.
    HTTPHeaders headers;
    QByteArray body;
};

struct HTTPResponse {
    int statusCode = 0; // 0 when the answer was not an HTTP response
    QUrl url;           // where the answer came from, after any redirects
    HTTPHeaders headers;
    QByteArray body;
};

// The process-wide HTTP transport: one QNetworkAccessManager for the whole process, a transfer
// timeout of 60 seconds without progress, an overall deadline of 120 seconds per request (redirects
// included, so a server that trickles bytes cannot hold a caller forever), answers of at most
// 16 MiB, redirects followed, TLS certificates verified as Qt verifies them.
// Main thread only, like the QNetworkAccessManager underneath.
namespace HTTPTransport {

// Failures of the transfer itself. `code` is the QNetworkReply::NetworkError and the description
// Qt's own text for it (for example "Connection refused").
inline const QString errorDomain = QStringLiteral("HTTPTransport");

inline constexpr std::chrono::milliseconds defaultTransferTimeout{60'000};
inline constexpr std::chrono::milliseconds defaultRequestDeadline{120'000};
inline constexpr qint64 defaultMaximumBodySize = 16 * 1024 * 1024;
inline constexpr int maximumRedirects = 20;

QNetworkAccessManager &shared();

// One request, following redirects. A completed exchange is a response whatever its status; only
// a transfer that did not complete (or could not start) is a failure.
QCoro::Task<Result<HTTPResponse>> send(HTTPRequest request);

bool sameOrigin(const QUrl &a, const QUrl &b);

// Both timeouts end the request with "The request timed out." (QNetworkReply::TimeoutError).
std::chrono::milliseconds transferTimeout();
// For tests that need a timeout to happen within their lifetime; nullopt restores 60 seconds.
void setTransferTimeoutOverride(std::optional<std::chrono::milliseconds> timeout);
std::chrono::milliseconds requestDeadline();
// The same for the overall deadline; nullopt restores 120 seconds.
void setRequestDeadlineOverride(std::optional<std::chrono::milliseconds> deadline);

// A larger answer is not read: the request fails with a description that says so.
qint64 maximumBodySize();
void setMaximumBodySizeOverride(std::optional<qint64> bytes);

} // namespace HTTPTransport
