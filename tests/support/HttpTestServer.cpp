/*
 * Runs the scripted HTTP server on raw sockets. One accept thread polls the listening socket and
 * starts a thread per connection; that thread reads one request head, records it and picks the
 * handler, then writes the response with any stalls or cut-off the script asks for. FMutex guards
 * the flags, handlers, requests, threads and open descriptors. FChanged wakes waiters on new
 * requests, released stalls and shutdown. Every wait for input is a poll of kPollMs, so each
 * thread notices FStopping within about 50 ms.
 */
#include "support/HttpTestServer.h"

#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <stdexcept>

namespace quorvel::test {
namespace {

constexpr int kPollMs = 50;
// A head that passes 64 KiB without a blank line ends the connection unanswered.
constexpr qsizetype kMaxHead = 64 * 1024;

bool SendAll(int fd, const char* data, qsizetype size) {
    while (size > 0) {
        // MSG_NOSIGNAL turns a write to a closed peer into an error instead of SIGPIPE. A partial
        // send advances and loops, EINTR retries, and any other failure returns false.
        const ssize_t sent = ::send(fd, data, size_t(size), MSG_NOSIGNAL);
        if (sent < 0 && errno == EINTR) {
            continue;
        }
        if (sent <= 0) {
            return false;
        }
        data += sent;
        size -= sent;
    }
    return true;
}

bool SendAll(int fd, const QByteArray& bytes) {
    return SendAll(fd, bytes.constData(), bytes.size());
}

bool HasHeader(const QList<QPair<QByteArray, QByteArray>>& headers, const QByteArray& name) {
    return std::any_of(headers.begin(), headers.end(), [&](const auto& h) {
        return h.first.compare(name, Qt::CaseInsensitive) == 0;
    });
}

// Status codes whose answers carry no body.
bool NoBodyStatus(const QByteArray& statusLine) {
    const QList<QByteArray> parts = statusLine.split(' ');
    // The code is the second space-separated field; for example, "HTTP/1.1 204 No Content" gives
    // 204. A line without that field gives 0, which has a body.
    const int code = parts.size() > 1 ? parts[1].toInt() : 0;
    return code == 304 || code == 204 || (code >= 100 && code < 200);
}

}  // namespace

QByteArray THttpRequest::Header(const QByteArray& name) const {
    for (const auto& h : Headers) {
        if (h.first.compare(name, Qt::CaseInsensitive) == 0) {
            return h.second;
        }
    }
    return {};
}

bool THttpRequest::HasHeader(const QByteArray& name) const {
    return quorvel::test::HasHeader(Headers, name);
}

THttpResponse THttpResponse::Make(int status, const QByteArray& reason, const QByteArray& body) {
    THttpResponse r;
    r.StatusLine = "HTTP/1.1 " + QByteArray::number(status) + " " + reason;
    r.Body = body;
    return r;
}

THttpResponse& THttpResponse::With(const QByteArray& name, const QByteArray& value) {
    Headers.append({name, value});
    return *this;
}

THttpTestServer::THttpTestServer() {
    FListenFd = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    if (FListenFd < 0) {
        throw std::runtime_error("test server: socket failed");
    }
    sockaddr_in addr{};
    addr.sin_family = AF_INET;
    addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    // Port 0 lets the system choose a free port, and getsockname reads back which one.
    addr.sin_port = 0;
    socklen_t len = sizeof(addr);
    if (::bind(FListenFd, reinterpret_cast<sockaddr*>(&addr), sizeof(addr)) != 0 ||
        ::listen(FListenFd, 64) != 0 ||
        ::getsockname(FListenFd, reinterpret_cast<sockaddr*>(&addr), &len) != 0) {
        ::close(FListenFd);
        throw std::runtime_error("test server: cannot listen on 127.0.0.1");
    }
    FPort = ntohs(addr.sin_port);
    FAcceptThread = std::thread([this] { AcceptLoop(); });
}

// The order matters. Setting FStopping and shutting down open sockets makes connection threads
// fail their reads at once, and the notify wakes stalled ones. Joining the accept thread first
// means no new connection threads appear. The connection threads are joined outside the lock
// because each takes FMutex to finish.
THttpTestServer::~THttpTestServer() {
    std::vector<std::thread> connections;
    {
        std::lock_guard lock(FMutex);
        FStopping = true;
        for (int fd : FOpenFds) {
            ::shutdown(fd, SHUT_RDWR);
        }
    }
    FChanged.notify_all();
    FAcceptThread.join();
    {
        std::lock_guard lock(FMutex);
        connections.swap(FConnections);
    }
    for (std::thread& t : connections) {
        t.join();
    }
    ::close(FListenFd);
}

QString THttpTestServer::BaseUrl() const {
    return QStringLiteral("http://127.0.0.1:%1").arg(FPort);
}

void THttpTestServer::SetResponse(const QByteArray& target, const THttpResponse& response) {
    SetHandler(target, [response](const THttpRequest&) { return response; });
}

void THttpTestServer::SetHandler(const QByteArray& target, THandler handler) {
    std::lock_guard lock(FMutex);
    // A later call for the same target replaces the earlier handler.
    FHandlers[target] = std::move(handler);
}

QList<THttpRequest> THttpTestServer::Requests() const {
    std::lock_guard lock(FMutex);
    return FRequests;
}

QList<THttpRequest> THttpTestServer::Requests(const QByteArray& target) const {
    QList<THttpRequest> result;
    // Filters a copy taken under the lock, so FMutex is not held while filtering.
    for (const THttpRequest& r : Requests()) {
        if (r.Target == target) {
            result.append(r);
        }
    }
    return result;
}

bool THttpTestServer::WaitForRequests(int count, int timeoutMs) const {
    std::unique_lock lock(FMutex);
    // The predicate is checked under the lock, so requests that arrived earlier count at once;
    // Answer notifies after each one it records.
    return FChanged.wait_for(lock, std::chrono::milliseconds(timeoutMs),
                             [&] { return FRequests.size() >= count; });
}

void THttpTestServer::ReleaseStalls() {
    {
        std::lock_guard lock(FMutex);
        // FReleased is never cleared, so stalls that begin later also pass straight through.
        FReleased = true;
    }
    FChanged.notify_all();
}

bool THttpTestServer::WaitUnlessReleased() {
    std::unique_lock lock(FMutex);
    FChanged.wait(lock, [this] { return FReleased || FStopping; });
    // Returns false when stopping woke it, so the caller drops the connection instead of sending
    // more.
    return !FStopping;
}

void THttpTestServer::AcceptLoop() {
    for (;;) {
        {
            std::lock_guard lock(FMutex);
            if (FStopping) {
                return;
            }
        }
        pollfd p{FListenFd, POLLIN, 0};
        if (::poll(&p, 1, kPollMs) <= 0) {
            continue;
        }
        const int fd = ::accept4(FListenFd, nullptr, nullptr, SOCK_CLOEXEC);
        if (fd < 0) {
            continue;
        }
        std::lock_guard lock(FMutex);
        // A connection accepted after stopping began is closed without being served.
        if (FStopping) {
            ::close(fd);
            return;
        }
        FOpenFds.push_back(fd);
        // The fd is listed before its thread starts, so the destructor can shut it down, and the
        // thread is kept so it can be joined.
        FConnections.emplace_back([this, fd] { Serve(fd); });
    }
}

THttpResponse THttpTestServer::Answer(const THttpRequest& request) {
    THandler handler;
    {
        std::lock_guard lock(FMutex);
        // The request is recorded even for an unknown target. The handler is copied out so it runs
        // without the lock held.
        FRequests.append(request);
        auto it = FHandlers.find(request.Target);
        if (it != FHandlers.end()) {
            handler = it->second;
        }
    }
    FChanged.notify_all();
    if (!handler) {
        return THttpResponse::Make(404, "Not Found", "no such file");
    }
    return handler(request);
}

void THttpTestServer::Serve(int fd) {
    // Removes fd from FOpenFds and closes it under one lock, so the destructor never shuts down a
    // closed descriptor number.
    auto finish = [&] {
        std::lock_guard lock(FMutex);
        FOpenFds.erase(std::remove(FOpenFds.begin(), FOpenFds.end(), fd), FOpenFds.end());
        ::close(fd);
    };

    // Read the head.
    QByteArray head;
    for (;;) {
        {
            std::lock_guard lock(FMutex);
            if (FStopping) {
                return finish();
            }
        }
        pollfd p{fd, POLLIN, 0};
        if (::poll(&p, 1, kPollMs) <= 0) {
            continue;
        }
        char buf[4096];
        const ssize_t got = ::recv(fd, buf, sizeof(buf), 0);
        if (got <= 0) {
            return finish();
        }
        head.append(buf, got);
        if (head.contains("\r\n\r\n")) {
            break;
        }
        if (head.size() > kMaxHead) {
            return finish();
        }
    }

    THttpRequest request;
    // Splitting on \n and trimming handles \r\n endings. Header lines without a colon, or starting
    // with one, are skipped, and anything after the blank line is ignored.
    const QList<QByteArray> lines = head.left(head.indexOf("\r\n\r\n")).split('\n');
    const QList<QByteArray> requestLine = lines.value(0).trimmed().split(' ');
    request.Method = requestLine.value(0);
    request.Target = requestLine.value(1);
    for (qsizetype i = 1; i < lines.size(); ++i) {
        const QByteArray line = lines[i].trimmed();
        const qsizetype colon = line.indexOf(':');
        if (colon > 0) {
            request.Headers.append({line.left(colon).trimmed(), line.mid(colon + 1).trimmed()});
        }
    }
    const THttpResponse r = Answer(request);
    // With ResetAtCutOff, SO_LINGER is set to a zero timeout before finish closes the socket.
    auto cutOff = [&] {
        if (r.ResetAtCutOff) {
            // A close with a zero linger time sends RST.
            const linger reset{1, 0};
            ::setsockopt(fd, SOL_SOCKET, SO_LINGER, &reset, sizeof(reset));
        }
        finish();
    };

    if (r.StallBeforeHead && !WaitUnlessReleased()) {
        return finish();
    }
    const bool noBody = NoBodyStatus(r.StatusLine);
    // Status codes without a body never get chunked framing, a Content-Length or body bytes, even
    // when Body is set.
    const bool chunked = r.ChunkSize > 0 && !noBody;
    QByteArray out = r.StatusLine + "\r\n";
    for (const auto& h : r.Headers) {
        out += h.first + ": " + h.second + "\r\n";
    }
    if (chunked) {
        out += "Transfer-Encoding: chunked\r\n";
    } else if (!noBody && !quorvel::test::HasHeader(r.Headers, "Content-Length")) {
        out += "Content-Length: " + QByteArray::number(r.Body.size()) + "\r\n";
    }
    out += "Connection: close\r\n\r\n";
    if (!SendAll(fd, out)) {
        return finish();
    }

    // The body, in pieces that end where a stall or the cut-off falls.
    const qint64 total = noBody ? 0 : r.Body.size();
    const qint64 end = r.CutOffAfter >= 0 ? std::min(r.CutOffAfter, total) : total;
    // Without chunking the whole body is one piece. The max with 1 keeps it positive for an empty
    // body, where the loop does not run.
    const qint64 piece = chunked ? r.ChunkSize : std::max<qint64>(total, 1);
    bool stalled = false;
    // For example, take total 10, ChunkSize 4, StallAfter 6 and CutOffAfter 9. Bytes 0-4 go as one
    // chunk, then 4-6, then the stall waits. Then 6-8 finishes that chunk, byte 8 goes, and
    // reaching 9 cuts off mid-chunk.
    for (qint64 pos = 0; pos < total;) {
        const qint64 chunkLen = std::min(piece, total - pos);
        if (chunked && !SendAll(fd, QByteArray::number(chunkLen, 16) + "\r\n")) {
            return finish();
        }
        const qint64 chunkEnd = pos + chunkLen;
        while (pos < chunkEnd) {
            if (!stalled && r.StallAfter >= 0 && pos >= r.StallAfter) {
                stalled = true;
                if (!WaitUnlessReleased()) {
                    return finish();
                }
            }
            if (pos >= end) {
                return cutOff();
            }
            qint64 stop = std::min(chunkEnd, end);
            if (!stalled && r.StallAfter > pos) {
                stop = std::min(stop, r.StallAfter);
            }
            if (!SendAll(fd, r.Body.constData() + pos, stop - pos)) {
                return finish();
            }
            pos = stop;
        }
        if (chunked && !SendAll(fd, "\r\n", 2)) {
            return finish();
        }
    }
    // A StallAfter at or beyond the body's end, including 0 with an empty body, waits here, after
    // the body and before its ending.
    if (!stalled && r.StallAfter >= 0 && !WaitUnlessReleased()) {
        return finish();
    }
    if (end < total) {
        return cutOff();
    }
    if (chunked) {
        // The zero-length chunk ends a chunked body, and SHUT_WR then sends FIN before the socket
        // is closed.
        SendAll(fd, "0\r\n\r\n", 5);
    }
    ::shutdown(fd, SHUT_WR);
    finish();
}

// The system picks a free port through the bind to port 0. After close nothing listens there, so a
// connection is refused unless another socket takes the port first.
quint16 ClosedPort() {
    const int fd = ::socket(AF_INET, SOCK_STREAM, 0);
    sockaddr_in addr{};
    addr.sin_family = AF_INET;
    addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    socklen_t len = sizeof(addr);
    ::bind(fd, reinterpret_cast<sockaddr*>(&addr), sizeof(addr));
    ::getsockname(fd, reinterpret_cast<sockaddr*>(&addr), &len);
    ::close(fd);
    return ntohs(addr.sin_port);
}

}  // namespace quorvel::test
