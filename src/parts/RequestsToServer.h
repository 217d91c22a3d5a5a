#pragma once

#include <QString>
#include <stdexcept>

#include "shared/DateTime.h"

namespace parts {

// The server answered with a status outside 2xx (304 and redirects included).
// what() is the status line, e.g. "HTTP/1.1 404 Not Found".
class EHttpProtocolError : public std::runtime_error {
  public:
    EHttpProtocolError(int errorCode, const QString& statusLine, const QString& errorMessage);
    int ErrorCode() const { return FErrorCode; }
    // The answer's body as text.
    QString ErrorMessage() const { return FErrorMessage; }

  private:
    int FErrorCode;
    QString FErrorMessage;
};

// GETs one file over HTTP into a local file (libcurl, one handle per call; any thread, calls
// share nothing).
//
// The destination is opened before anything is sent: created or truncated, and held under an
// exclusive advisory lock (flock) for the whole call, so that a second download into the same
// path fails at once instead of mixing two bodies; on Windows the file is opened without sharing.
// Only the body of a 2xx answer is written, as it arrives; the file keeps whatever arrived when a
// transfer breaks off. Redirects are not followed, no compression is asked for and no content
// coding is undone (chunked framing is). A connection attempt gives up after kConnectTimeoutSec,
// a transfer slower than kLowSpeedLimit bytes/s for kLowSpeedTimeSec (a server that accepts and
// then says nothing included), and every request after AbortAll() at once.
class TRequestsToServer {
  public:
    TRequestsToServer() = delete;

    static constexpr long kConnectTimeoutSec = 10;
    static constexpr long kLowSpeedLimit = 1;
    static constexpr long kLowSpeedTimeSec = 30;
    // Largest part of an error answer's body kept for ErrorMessage().
    static constexpr qsizetype kMaxErrorBody = 64 * 1024;

    // The limits every request uses; the program keeps the constants above. A seam for tests,
    // which would otherwise wait half a minute for each silent server.
    struct TTimeouts {
        long ConnectSec = kConnectTimeoutSec;
        long LowSpeedLimit = kLowSpeedLimit;
        long LowSpeedTimeSec = kLowSpeedTimeSec;
    };
    static TTimeouts Timeouts();
    // For requests started afterwards; any thread.
    static void SetTimeouts(const TTimeouts& timeouts);

    // Plain GET. Raises EHttpProtocolError for every status outside 2xx (304 included), and
    // std::runtime_error for file and transport failures.
    static void DownloadFile(const QString& url, const QString& destPath);

    // GET with "If-Modified-Since: dtCreated" (local time, sent as GMT) when dtCreated > 0.
    // true: a 2xx body is in destPath and dtLastModified is the answer's Last-Modified in local
    // time (0 when missing or unreadable). false: 304, destPath is empty and dtLastModified is
    // left alone. Raises as DownloadFile for everything else.
    static bool TryToDownloadFile_IfModifiedSince(const QString& url, const QString& destPath,
                                                  vonk::TDateTime dtCreated,
                                                  vonk::TDateTime& dtLastModified);

    // Makes every running request fail within about a second, and every later one at once.
    // For the program's exit, so that no pool thread waits for a stalled server. Irreversible.
    static void AbortAll();
    static bool IsAborted();

    // "Sun, 06 Nov 1994 08:49:37 GMT" for a local date-time.
    static QString FormatHttpDate(vonk::TDateTime localTime);
    // Any of the three HTTP date forms, to local time; 0 when it cannot be read.
    static vonk::TDateTime ParseHttpDate(const QString& text);
};

}  // namespace parts
