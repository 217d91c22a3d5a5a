#pragma once

#include <QByteArray>
#include <QList>
#include <QPair>
#include <QString>
#include <condition_variable>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <thread>
#include <vector>

namespace quorvel::test {

// One request as the server read it.
struct THttpRequest {
    QByteArray Method;
    QByteArray Target;                             // as sent: path and query
    QList<QPair<QByteArray, QByteArray>> Headers;  // in order, names as sent

    // Value of the first header of that name (case-insensitive); empty when missing.
    QByteArray Header(const QByteArray& name) const;
    bool HasHeader(const QByteArray& name) const;
};

// A scripted answer.
struct THttpResponse {
    QByteArray StatusLine = "HTTP/1.1 200 OK";
    QList<QPair<QByteArray, QByteArray>> Headers;  // sent as given
    QByteArray Body;
    // Sent with "Transfer-Encoding: chunked" in chunks of this many bytes (0: Content-Length).
    int ChunkSize = 0;
    // Close the connection after this many body bytes (-1: send it all). Content-Length still
    // announces the whole body, so the client sees a broken transfer.
    qint64 CutOffAfter = -1;
    // The cut-off resets the connection (RST) instead of closing it in order.
    bool ResetAtCutOff = false;
    // Wait for ReleaseStalls() (or the server's end) before sending anything at all.
    bool StallBeforeHead = false;
    // Wait for ReleaseStalls() after this many body bytes (-1: no stall).
    qint64 StallAfter = -1;

    static THttpResponse Make(int status, const QByteArray& reason, const QByteArray& body = {});
    THttpResponse& With(const QByteArray& name, const QByteArray& value);
};

// A small HTTP/1.1 server for tests on 127.0.0.1, at a port that the system chooses. It runs in
// its own threads, records every request, and answers per path with a scripted response (404
// for an unknown path). Each connection carries one exchange ("Connection: close").
class THttpTestServer {
  public:
    using THandler = std::function<THttpResponse(const THttpRequest&)>;

    THttpTestServer();
    // Releases stalls, closes every connection and joins all threads.
    ~THttpTestServer();
    THttpTestServer(const THttpTestServer&) = delete;
    THttpTestServer& operator=(const THttpTestServer&) = delete;

    quint16 Port() const { return FPort; }
    // "http://127.0.0.1:<port>"
    QString BaseUrl() const;
    QString Url(const QString& target) const { return BaseUrl() + target; }

    void SetResponse(const QByteArray& target, const THttpResponse& response);
    void SetHandler(const QByteArray& target, THandler handler);

    // Requests received so far (all, or those for one target), in arrival order.
    QList<THttpRequest> Requests() const;
    QList<THttpRequest> Requests(const QByteArray& target) const;
    // Blocks until count requests have arrived in all, at most timeoutMs; returns whether they
    // did.
    bool WaitForRequests(int count, int timeoutMs = 10000) const;

    // Lets every stalled answer, present and future, go on.
    void ReleaseStalls();

  private:
    void AcceptLoop();
    void Serve(int fd);
    bool WaitUnlessReleased();
    THttpResponse Answer(const THttpRequest& request);

    int FListenFd = -1;
    quint16 FPort = 0;
    std::thread FAcceptThread;

    mutable std::mutex FMutex;
    mutable std::condition_variable FChanged;
    bool FStopping = false;
    bool FReleased = false;
    std::map<QByteArray, THandler> FHandlers;
    QList<THttpRequest> FRequests;
    std::vector<std::thread> FConnections;
    std::vector<int> FOpenFds;
};

// A port on 127.0.0.1 where nobody listens (bound and released at once).
quint16 ClosedPort();

}  // namespace quorvel::test
