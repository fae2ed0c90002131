#pragma once

#include <QByteArray>
#include <QHash>
#include <QList>
#include <QObject>
#include <QSslCertificate>
#include <QSslKey>
#include <QUrl>
#include <functional>
#include <utility>

class QTcpServer;
class QTcpSocket;

namespace TestSupport {

// One request as it arrived on the wire, before any decoding: tests look at exactly what a
// server would see.
struct RecordedRequest {
    QByteArray method;
    QByteArray target; // the request-target of the request line, e.g. "/a%2Fb?x=1"
    QByteArray path;   // target up to "?", still percent-encoded
    QByteArray query;  // after "?", raw; empty when there is none
    bool hasQuery = false;
    QList<std::pair<QByteArray, QByteArray>> headers; // in arrival order, values as sent
    QByteArray body;

    bool hasHeader(const QByteArray &name) const;
    QByteArray header(const QByteArray &name) const; // case-insensitive; first one; empty if none
    int headerCount(const QByteArray &name) const;
};

// What the server answers with.
struct CannedResponse {
    int status = 200;
    QList<std::pair<QByteArray, QByteArray>> headers;
    QByteArray body;
    QByteArray raw;        // when set, written as-is instead of an HTTP answer
    bool silent = false;   // never answer; the connection stays open

    static CannedResponse json(int status, QByteArray body);
    static CannedResponse empty(int status);
    static CannedResponse redirect(int status, QByteArray location);
    static CannedResponse garbage(QByteArray bytes);
    static CannedResponse noAnswer();
};

// A tiny HTTP/1.1 server on 127.0.0.1 for testing clients against a real socket. It records every
// request and answers from, in this order: a handler, a per-path queue, a per-path response, the
// default response (404 with an empty body unless changed). Each answer closes its connection.
class LoopbackHttpServer : public QObject {
    Q_OBJECT
public:
    explicit LoopbackHttpServer(QObject *parent = nullptr);
    ~LoopbackHttpServer() override;

    // Both begin with no recorded requests; configured responses are kept.
    bool start();                                                         // plain HTTP, ephemeral port
    bool startTls(const QSslCertificate &certificate, const QSslKey &key); // HTTPS instead
    void stop();

    quint16 port() const;
    // "http://127.0.0.1:<port>" (https for startTls) followed by `path`.
    QUrl url(const QString &path = QString()) const;
    QString origin() const;

    using Handler = std::function<CannedResponse(const RecordedRequest &)>;
    void setHandler(Handler handler);
    void setResponse(const QByteArray &path, CannedResponse response);
    void enqueueResponse(const QByteArray &path, CannedResponse response);
    void setDefaultResponse(CannedResponse response);
    void clearResponses(); // back to answering 404 to everything

    QList<RecordedRequest> requests() const { return m_requests; }
    int requestCount() const { return int(m_requests.size()); }
    void clearRequests() { m_requests.clear(); }
    // Spins the event loop until `count` requests have arrived in total.
    bool waitForRequests(int count, int timeoutMs = 10000);

private:
    void acceptPending();
    void readFrom(QTcpSocket *socket);
    CannedResponse answerFor(const RecordedRequest &request);

    QTcpServer *m_server = nullptr;
    bool m_tls = false;
    Handler m_handler;
    QHash<QByteArray, CannedResponse> m_responses;
    QHash<QByteArray, QList<CannedResponse>> m_queues;
    CannedResponse m_default = CannedResponse::empty(404);
    QList<RecordedRequest> m_requests;
    QHash<QTcpSocket *, QByteArray> m_buffers;
};

} // namespace TestSupport
