#include "support/LoopbackHttpServer.h"

#include <QHostAddress>
#include <QSslConfiguration>
#include <QSslServer>
#include <QSslSocket>
#include <QTcpServer>
#include <QTcpSocket>
#include <QTest>

namespace TestSupport {

namespace {

// Any code not listed still gets the placeholder phrase, so the status line always has three
// parts.
QByteArray reasonPhrase(int status)
{
    switch (status) {
    case 200: return "OK";
    case 201: return "Created";
    case 204: return "No Content";
    case 300: return "Multiple Choices";
    case 301: return "Moved Permanently";
    case 302: return "Found";
    case 303: return "See Other";
    case 307: return "Temporary Redirect";
    case 308: return "Permanent Redirect";
    case 400: return "Bad Request";
    case 401: return "Unauthorized";
    case 404: return "Not Found";
    case 500: return "Internal Server Error";
    default: return "Status";
    }
}

// Statuses whose answers carry no body by definition.
bool bodyless(int status) { return status == 204 || status == 304 || (status >= 100 && status < 200); }

// Writes the status line, the canned headers unchanged, a Content-Length computed from the body
// and always "Connection: close". For example, json(200, "{}") gives "HTTP/1.1 200 OK",
// Content-Type, "Content-Length: 2", Connection, a blank line and "{}"; for bodyless statuses such
// as 204, both the length and any body are dropped.
QByteArray serialise(const CannedResponse &response)
{
    QByteArray out = "HTTP/1.1 " + QByteArray::number(response.status) + ' ' + reasonPhrase(response.status) + "\r\n";
    for (const auto &[name, value] : response.headers)
        out += name + ": " + value + "\r\n";
    if (!bodyless(response.status))
        out += "Content-Length: " + QByteArray::number(response.body.size()) + "\r\n";
    out += "Connection: close\r\n\r\n";
    if (!bodyless(response.status))
        out += response.body;
    return out;
}

} // namespace

bool RecordedRequest::hasHeader(const QByteArray &name) const { return headerCount(name) > 0; }

// Returns the first match only; headerCount shows when a name was sent more than once.
QByteArray RecordedRequest::header(const QByteArray &name) const
{
    for (const auto &[key, value] : headers)
        if (key.compare(name, Qt::CaseInsensitive) == 0)
            return value;
    return {};
}

int RecordedRequest::headerCount(const QByteArray &name) const
{
    int count = 0;
    for (const auto &header : headers)
        count += header.first.compare(name, Qt::CaseInsensitive) == 0;
    return count;
}

CannedResponse CannedResponse::json(int status, QByteArray body)
{
    CannedResponse response;
    response.status = status;
    response.headers = {{"Content-Type", "application/json"}};
    response.body = std::move(body);
    return response;
}

CannedResponse CannedResponse::empty(int status)
{
    CannedResponse response;
    response.status = status;
    return response;
}

CannedResponse CannedResponse::redirect(int status, QByteArray location)
{
    CannedResponse response;
    response.status = status;
    response.headers = {{"Location", std::move(location)}};
    return response;
}

// Setting raw makes readFrom send these bytes instead of serialising, so status, headers and body
// are ignored.
CannedResponse CannedResponse::garbage(QByteArray bytes)
{
    CannedResponse response;
    response.raw = std::move(bytes);
    return response;
}

CannedResponse CannedResponse::noAnswer()
{
    CannedResponse response;
    response.silent = true;
    return response;
}

LoopbackHttpServer::LoopbackHttpServer(QObject *parent) : QObject(parent) {}

LoopbackHttpServer::~LoopbackHttpServer() { stop(); }

// Stops any previous listener so a restart begins with fresh sockets; port 0 lets the system pick
// a free port.
bool LoopbackHttpServer::start()
{
    stop();
    m_requests.clear();
    m_tls = false;
    m_server = new QTcpServer(this);
    connect(m_server, &QTcpServer::newConnection, this, &LoopbackHttpServer::acceptPending);
    return m_server->listen(QHostAddress::LocalHost, 0);
}

bool LoopbackHttpServer::startTls(const QSslCertificate &certificate, const QSslKey &key)
{
    stop();
    m_requests.clear();
    m_tls = true;
    auto *server = new QSslServer(this);
    QSslConfiguration configuration = QSslConfiguration::defaultConfiguration();
    configuration.setLocalCertificate(certificate);
    configuration.setPrivateKey(key);
    configuration.setPeerVerifyMode(QSslSocket::VerifyNone); // the client is not asked for a certificate
    server->setSslConfiguration(configuration);
    m_server = server;
    // This is connected to pendingConnectionAvailable because QSslServer queues a socket only
    // after its handshake, whereas newConnection would fire too early for a TLS socket.
    connect(m_server, &QTcpServer::pendingConnectionAvailable, this, &LoopbackHttpServer::acceptPending);
    return m_server->listen(QHostAddress::LocalHost, 0);
}

void LoopbackHttpServer::stop()
{
    if (!m_server)
        return;
    // Each socket is disconnected from this object before it is aborted, so the disconnected
    // handler does not remove it and schedule its deletion a second time.
    for (QTcpSocket *socket : m_buffers.keys()) {
        socket->disconnect(this);
        socket->abort();
        socket->deleteLater();
    }
    m_buffers.clear();
    m_server->close();
    m_server->deleteLater();
    m_server = nullptr;
}

// Returns 0 while stopped, so url() and origin() then name port 0.
quint16 LoopbackHttpServer::port() const { return m_server ? m_server->serverPort() : 0; }

QString LoopbackHttpServer::origin() const
{
    return QStringLiteral("%1://127.0.0.1:%2").arg(m_tls ? QStringLiteral("https") : QStringLiteral("http")).arg(port());
}

QUrl LoopbackHttpServer::url(const QString &path) const { return QUrl(origin() + path); }

void LoopbackHttpServer::setHandler(Handler handler) { m_handler = std::move(handler); }

void LoopbackHttpServer::setResponse(const QByteArray &path, CannedResponse response)
{
    m_responses.insert(path, std::move(response));
}

void LoopbackHttpServer::enqueueResponse(const QByteArray &path, CannedResponse response)
{
    m_queues[path].append(std::move(response));
}

void LoopbackHttpServer::setDefaultResponse(CannedResponse response) { m_default = std::move(response); }

// Clears the handler and the queues as well as the fixed responses.
void LoopbackHttpServer::clearResponses()
{
    m_handler = {};
    m_responses.clear();
    m_queues.clear();
    m_default = CannedResponse::empty(404);
}

// Counts every request since the last start or clearRequests, including those that arrived before
// this call.
bool LoopbackHttpServer::waitForRequests(int count, int timeoutMs)
{
    return QTest::qWaitFor([&] { return requestCount() >= count; }, timeoutMs);
}

// Bytes may already be waiting before readyRead is connected, so they are read at once rather than
// waiting for a signal that has already fired.
void LoopbackHttpServer::acceptPending()
{
    while (m_server && m_server->hasPendingConnections()) {
        QTcpSocket *socket = m_server->nextPendingConnection();
        m_buffers.insert(socket, {});
        connect(socket, &QTcpSocket::readyRead, this, [this, socket] { readFrom(socket); });
        connect(socket, &QTcpSocket::disconnected, this, [this, socket] {
            m_buffers.remove(socket);
            socket->deleteLater();
        });
        if (socket->bytesAvailable() > 0)
            readFrom(socket);
    }
}

// The buffer collects bytes until the blank line after the headers, and then until Content-Length
// more bytes are there. For example, "POST /x?a=1 HTTP/1.1", "Content-Length: 3", a blank line and
// "abc" give path "/x", query "a=1" and body "abc".
void LoopbackHttpServer::readFrom(QTcpSocket *socket)
{
    auto buffer = m_buffers.find(socket);
    if (buffer == m_buffers.end())
        return;
    buffer->append(socket->readAll());

    // Requests may arrive back to back on one connection; answer each complete one.
    while (true) {
        const qsizetype headEnd = buffer->indexOf("\r\n\r\n");
        if (headEnd < 0)
            return;
        const QList<QByteArray> lines = buffer->left(headEnd).split('\n');
        RecordedRequest request;
        const QList<QByteArray> requestLine = lines.value(0).trimmed().split(' ');
        request.method = requestLine.value(0);
        request.target = requestLine.value(1);
        const qsizetype question = request.target.indexOf('?');
        request.hasQuery = question >= 0;
        request.path = request.hasQuery ? request.target.left(question) : request.target;
        request.query = request.hasQuery ? request.target.mid(question + 1) : QByteArray();
        qsizetype contentLength = 0;
        for (qsizetype i = 1; i < lines.size(); ++i) {
            QByteArray line = lines[i];
            if (line.endsWith('\r'))
                line.chop(1);
            const qsizetype colon = line.indexOf(':');
            // Lines with no colon, or with the colon first, carry no header name and are skipped.
            if (colon <= 0)
                continue;
            QByteArray value = line.mid(colon + 1);
            while (value.startsWith(' ') || value.startsWith('\t'))
                value.remove(0, 1);
            request.headers.append({line.left(colon), value});
        }
        // A missing or non-numeric Content-Length gives 0, so the request is taken to have no
        // body.
        contentLength = request.header("Content-Length").toLongLong();
        const qsizetype bodyStart = headEnd + 4;
        if (buffer->size() - bodyStart < contentLength)
            return;
        request.body = buffer->mid(bodyStart, contentLength);
        buffer->remove(0, bodyStart + contentLength);

        // The request is recorded before it is answered, so silent and raw answers still count
        // toward waitForRequests.
        m_requests.append(request);
        const CannedResponse response = answerFor(request);
        // A silent answer leaves the connection open and goes on to the next request already
        // buffered on it.
        if (response.silent)
            continue;
        // After one answer the connection closes, and any further requests buffered on it are
        // neither recorded nor answered.
        socket->write(response.raw.isEmpty() ? serialise(response) : response.raw);
        socket->disconnectFromHost();
        return;
    }
}

// Precedence: a handler answers everything; otherwise a non-empty queue for the path gives up its
// oldest entry; otherwise the fixed response for the path applies, else the default. Paths are
// matched without the query and still percent-encoded.
CannedResponse LoopbackHttpServer::answerFor(const RecordedRequest &request)
{
    if (m_handler)
        return m_handler(request);
    auto queue = m_queues.find(request.path);
    if (queue != m_queues.end() && !queue->isEmpty())
        return queue->takeFirst();
    return m_responses.value(request.path, m_default);
}

} // namespace TestSupport
