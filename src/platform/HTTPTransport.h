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
// timeout of 60 seconds, redirects followed, TLS certificates verified as Qt verifies them.
// Main thread only, like the QNetworkAccessManager underneath.
namespace HTTPTransport {

// Failures of the transfer itself. `code` is the QNetworkReply::NetworkError and the description
// Qt's own text for it (for example "Connection refused").
inline const QString errorDomain = QStringLiteral("HTTPTransport");

inline constexpr std::chrono::milliseconds defaultTransferTimeout{60'000};
inline constexpr int maximumRedirects = 20;

QNetworkAccessManager &shared();

// One request, following redirects. A completed exchange is a response whatever its status; only
// a transfer that did not complete (or could not start) is a failure.
QCoro::Task<Result<HTTPResponse>> send(HTTPRequest request);

bool sameOrigin(const QUrl &a, const QUrl &b);

std::chrono::milliseconds transferTimeout();
// For tests that need a timeout to happen within their lifetime; nullopt restores 60 seconds.
void setTransferTimeoutOverride(std::optional<std::chrono::milliseconds> timeout);

} // namespace HTTPTransport
