/*
 * Downloads one URL into a local file, with a fresh libcurl easy handle for each call. Get opens
 * and locks the destination first, then installs three callbacks. OnHeader and OnBody share a
 * TTransfer: OnHeader feeds THttpAnswerHead, and OnBody writes to the file only while the latest
 * status is 2xx, otherwise keeping a bounded error body. OnProgress stops the transfer once the
 * process-wide abort flag is set. After curl_easy_perform, Get turns write errors, aborts,
 * transport errors and non-2xx statuses into exceptions, in that order. The abort flag and the
 * three limits are atomics shared by every thread.
 */
#include "parts/RequestsToServer.h"

#include <curl/curl.h>

#include <QDateTime>
#include <QFile>
#include <QTimeZone>
#include <QUrl>
#include <atomic>
#include <cerrno>
#include <cstring>
#include <memory>
#include <mutex>

#include "parts/HttpAnswerHead.h"
#include "shared/Errors.h"
#include "shared/logfile.h"

#ifdef _WIN32
#include <windows.h>
#else
#include <fcntl.h>
#include <sys/file.h>
#include <unistd.h>
#endif

namespace parts {
namespace {

using vonk::Fail;

// Set by AbortAll and never cleared; read by Get before a transfer starts and by OnProgress while
// it runs.
std::atomic<bool> g_aborted{false};
// Timeouts loads these three one by one, and SetTimeouts stores them one by one, so a request that
// starts during SetTimeouts may get a mix of old and new values.
std::atomic<long> g_connectSec{TRequestsToServer::kConnectTimeoutSec};
std::atomic<long> g_lowSpeedLimit{TRequestsToServer::kLowSpeedLimit};
std::atomic<long> g_lowSpeedTimeSec{TRequestsToServer::kLowSpeedTimeSec};

void EnsureCurlInitialised() {
    static std::once_flag once;
    // call_once runs the global init once, even when several threads start their first download
    // together; if Fail throws here, call_once leaves the flag unset, so the next request tries
    // again.
    std::call_once(once, [] {
        if (curl_global_init(CURL_GLOBAL_DEFAULT) != CURLE_OK) {
            Fail("Cannot initialise the HTTP client library");
        }
    });
}

// The destination of one download: created or truncated, and held exclusively until closed.
// The only platform-specific code of this unit.
class TExclusiveFile {
  public:
    explicit TExclusiveFile(const QString& path) : FPath(path) {
#ifdef _WIN32
        // No sharing: nobody else may open the file while we hold it.
        FHandle = ::CreateFileW(reinterpret_cast<LPCWSTR>(path.utf16()), GENERIC_WRITE, 0, nullptr,
                                CREATE_ALWAYS, FILE_ATTRIBUTE_NORMAL, nullptr);
        if (FHandle == INVALID_HANDLE_VALUE) {
            // A second download into a path that is already held fails here, with the system error
            // code in the message.
            Fail(QString("Cannot create file \"%1\". Error %2").arg(path).arg(::GetLastError()));
        }
#else
        const QByteArray native = QFile::encodeName(path);
        // Not O_TRUNC: a file that another download holds must not be emptied under it.
        FFd = ::open(native.constData(), O_WRONLY | O_CREAT | O_CLOEXEC, 0666);
        if (FFd < 0) {
            Fail(QString("Cannot create file \"%1\". %2").arg(path, std::strerror(errno)));
        }
        // LOCK_NB makes a second download into the same path fail at once with EWOULDBLOCK,
        // instead of waiting for the first to finish.
        if (::flock(FFd, LOCK_EX | LOCK_NB) != 0) {
            // errno is copied first, because building the messages may change it before it is
            // read.
            const int err = errno;
            CloseAndFail(
                err == EWOULDBLOCK
                    ? QString("Cannot create file \"%1\". It is in use by another download")
                          .arg(path)
                    : QString("Cannot lock file \"%1\". %2").arg(path, std::strerror(err)));
        }
        // Emptying the file only now, with the lock held, gives the fresh start that O_TRUNC would
        // have given.
        if (::ftruncate(FFd, 0) != 0) {
            CloseAndFail(
                QString("Cannot truncate file \"%1\". %2").arg(path, std::strerror(errno)));
        }
#endif
    }

    ~TExclusiveFile() {
#ifdef _WIN32
        ::CloseHandle(FHandle);
#else
        ::close(FFd);  // releases the lock
#endif
    }

    TExclusiveFile(const TExclusiveFile&) = delete;
    TExclusiveFile& operator=(const TExclusiveFile&) = delete;

    // Returns an error message, empty on success.
    QString Write(const char* data, size_t size) {
        // Loops because one write call may take less than was asked; each pass moves data on by
        // the count written.
        while (size > 0) {
#ifdef _WIN32
            DWORD written = 0;
            // WriteFile takes a 32-bit count, so a 3 GiB buffer goes out as 1 GiB pieces.
            const DWORD part = DWORD(std::min<size_t>(size, 1u << 30));
            if (!::WriteFile(FHandle, data, part, &written, nullptr)) {
                return QString("Cannot write file \"%1\". Error %2")
                    .arg(FPath)
                    .arg(::GetLastError());
            }
#else
            const ssize_t written = ::write(FFd, data, size);
            if (written < 0 && errno == EINTR) {
                continue;
            }
            // A write of 0 bytes sets no errno, so it is reported as ENOSPC, a full disk.
            if (written <= 0) {
                return QString("Cannot write file \"%1\". %2")
                    .arg(FPath, std::strerror(written < 0 ? errno : ENOSPC));
            }
#endif
            data += written;
            size -= size_t(written);
        }
        return {};
    }

  private:
#ifndef _WIN32
    // The message is built before the close, while errno still tells why.
    [[noreturn]] void CloseAndFail(const QString& message) {
        ::close(FFd);
        FFd = -1;
        Fail(message);
    }
#endif

    QString FPath;
#ifdef _WIN32
    HANDLE FHandle = INVALID_HANDLE_VALUE;
#else
    int FFd = -1;
#endif
};

// State of one transfer, shared with curl's callbacks.
struct TTransfer {
    // Points at Get's local file; set before curl runs and valid until Get returns.
    TExclusiveFile* File = nullptr;
    THttpAnswerHead Head;
    // At most kMaxErrorBody bytes of a non-2xx answer's body.
    QByteArray ErrorBody;
    // Set when a file write fails; Get checks it before curl's result code, which then says only
    // that a write failed.
    QString WriteError;
};

size_t OnHeader(char* data, size_t size, size_t count, void* user) {
    const size_t bytes = size * count;
    static_cast<TTransfer*>(user)->Head.AddLine(QByteArrayView(data, qsizetype(bytes)));
    // Any count other than the full one makes libcurl stop the transfer with an error.
    return bytes;
}

size_t OnBody(char* data, size_t size, size_t count, void* user) {
    auto* t = static_cast<TTransfer*>(user);
    const size_t bytes = size * count;
    // Success reflects the latest status line, so the body of an error or redirect answer never
    // reaches the file.
    if (t->Head.Success()) {
        t->WriteError = t->File->Write(data, bytes);
        // Returning 0 makes curl stop with a write error, while the message waits in WriteError.
        return t->WriteError.isEmpty() ? bytes : 0;
    }
    // An error answer's body is only its message: keep a bounded part of it, never the file.
    const qsizetype room = TRequestsToServer::kMaxErrorBody - t->ErrorBody.size();
    if (room > 0) {
        t->ErrorBody.append(data, std::min<qsizetype>(room, qsizetype(bytes)));
    }
    return bytes;
}

int OnProgress(void*, curl_off_t, curl_off_t, curl_off_t, curl_off_t) {
    // A nonzero result ends the transfer with CURLE_ABORTED_BY_CALLBACK, which Get turns into the
    // closing message.
    return g_aborted.load() ? 1 : 0;
}

struct TCurlDeleter {
    void operator()(CURL* h) const { curl_easy_cleanup(h); }
    void operator()(curl_slist* l) const { curl_slist_free_all(l); }
};

// One GET into destPath; raises for everything but a 2xx answer.
void Get(const QString& url, const QString& destPath, vonk::TDateTime ifModifiedSince,
         vonk::TDateTime* lastModified) {
    EnsureCurlInitialised();
    // unique_ptr frees the handle on every Fail and throw below.
    std::unique_ptr<CURL, TCurlDeleter> curl(curl_easy_init());
    if (!curl) {
        Fail("Cannot create an HTTP client");
    }
    // The file is opened before the abort check and before anything is sent, so a locked or
    // unwritable destination fails with no network traffic.
    TExclusiveFile file(destPath);
    if (g_aborted) {
        Fail("The request was aborted: the program is closing");
    }

    TTransfer transfer;
    transfer.File = &file;
    std::unique_ptr<curl_slist, TCurlDeleter> headers;
    // 0 means an unconditional GET, which is what DownloadFile passes.
    if (ifModifiedSince > 0) {
        const QByteArray header =
            "If-Modified-Since: " + TRequestsToServer::FormatHttpDate(ifModifiedSince).toLatin1();
        // curl_slist_append returns null on failure; headers then stays empty, and the request
        // goes out without the condition.
        headers.reset(curl_slist_append(nullptr, header.constData()));
    }
    // Tolerant parsing percent-encodes spaces and non-ASCII characters; a URL that still fails to
    // parse goes to curl as UTF-8, unchanged.
    const QUrl parsed(url, QUrl::TolerantMode);
    const QByteArray encodedUrl = parsed.isValid() ? parsed.toEncoded() : url.toUtf8();
    // Zeroed so that an empty first byte after the transfer means curl wrote no detail.
    char errorBuffer[CURL_ERROR_SIZE] = {};

    CURL* h = curl.get();
    curl_easy_setopt(h, CURLOPT_URL, encodedUrl.constData());
    // A URL with any other scheme fails inside curl_easy_perform.
    curl_easy_setopt(h, CURLOPT_PROTOCOLS_STR, "http,https");
    // A 3xx answer is kept as it is, and Get raises it as an EHttpProtocolError with its status.
    curl_easy_setopt(h, CURLOPT_FOLLOWLOCATION, 0L);
    // The body is stored byte for byte: no compression asked for, none undone.
    curl_easy_setopt(h, CURLOPT_HTTP_CONTENT_DECODING, 0L);
    // Stops libcurl from using signals, which is needed when handles run on several threads.
    curl_easy_setopt(h, CURLOPT_NOSIGNAL, 1L);
    // Read once per request, so SetTimeouts affects only requests that start after it.
    const TRequestsToServer::TTimeouts limits = TRequestsToServer::Timeouts();
    curl_easy_setopt(h, CURLOPT_CONNECTTIMEOUT, limits.ConnectSec);
    curl_easy_setopt(h, CURLOPT_LOW_SPEED_LIMIT, limits.LowSpeedLimit);
    curl_easy_setopt(h, CURLOPT_LOW_SPEED_TIME, limits.LowSpeedTimeSec);
    // OnProgress is called only while progress reporting is on.
    curl_easy_setopt(h, CURLOPT_NOPROGRESS, 0L);
    curl_easy_setopt(h, CURLOPT_XFERINFOFUNCTION, &OnProgress);
    curl_easy_setopt(h, CURLOPT_HEADERFUNCTION, &OnHeader);
    curl_easy_setopt(h, CURLOPT_HEADERDATA, &transfer);
    curl_easy_setopt(h, CURLOPT_WRITEFUNCTION, &OnBody);
    curl_easy_setopt(h, CURLOPT_WRITEDATA, &transfer);
    curl_easy_setopt(h, CURLOPT_ERRORBUFFER, errorBuffer);
    if (headers) {
        curl_easy_setopt(h, CURLOPT_HTTPHEADER, headers.get());
    }

    const CURLcode rc = curl_easy_perform(h);
    // Checked before rc, because a write failure gives only a generic write error code.
    if (!transfer.WriteError.isEmpty()) {
        Fail(transfer.WriteError);
    }
    if (rc == CURLE_ABORTED_BY_CALLBACK) {
        Fail("The request was aborted: the program is closing");
    }
    if (rc != CURLE_OK) {
        // curl's detailed message is preferred; without one, the code's generic text is used, and
        // the URL is appended.
        const QString detail = errorBuffer[0] ? QString::fromUtf8(errorBuffer)
                                              : QString::fromUtf8(curl_easy_strerror(rc));
        Fail(QString("%1 (%2)").arg(detail, url));
    }
    // Reached only for a complete answer; the status is that of the last status line, so a 304
    // arrives here with code 304.
    if (!transfer.Head.Success()) {
        throw EHttpProtocolError(transfer.Head.Status(),
                                 QString::fromLatin1(transfer.Head.StatusLine()),
                                 QString::fromUtf8(transfer.ErrorBody));
    }
    // A missing or unreadable Last-Modified gives 0.
    if (lastModified) {
        *lastModified = TRequestsToServer::ParseHttpDate(
            QString::fromLatin1(transfer.Head.Header("Last-Modified")));
    }
}

}  // namespace

EHttpProtocolError::EHttpProtocolError(int errorCode, const QString& statusLine,
                                       const QString& errorMessage)
    : std::runtime_error(statusLine.toStdString()),
      FErrorCode(errorCode),
      FErrorMessage(errorMessage) {}

void TRequestsToServer::DownloadFile(const QString& url, const QString& destPath) {
    try {
        Get(url, destPath, 0, nullptr);
    } catch (const std::exception& e) {
        // Logs the error and rethrows the same object, so callers still see its own type.
        logfile::LogException(e, "DownloadFile");
        throw;
    }
}

bool TRequestsToServer::TryToDownloadFile_IfModifiedSince(const QString& url,
                                                          const QString& destPath,
                                                          vonk::TDateTime dtCreated,
                                                          vonk::TDateTime& dtLastModified) {
    try {
        vonk::TDateTime lastModified = 0;
        Get(url, destPath, dtCreated, &lastModified);
        // Assigned only after Get returns, so any failure leaves dtLastModified as it was.
        dtLastModified = lastModified;
        return true;
    } catch (const EHttpProtocolError& e) {
        if (e.ErrorCode() == 304) {
            return false;
        }
        throw;
    } catch (const std::exception& e) {
        logfile::LogException(e, "TryToDownloadFile_IfModifiedSince");
        throw;
    }
}

void TRequestsToServer::AbortAll() {
    g_aborted = true;
}

bool TRequestsToServer::IsAborted() {
    return g_aborted;
}

TRequestsToServer::TTimeouts TRequestsToServer::Timeouts() {
    return {g_connectSec.load(), g_lowSpeedLimit.load(), g_lowSpeedTimeSec.load()};
}

void TRequestsToServer::SetTimeouts(const TTimeouts& timeouts) {
    g_connectSec = timeouts.ConnectSec;
    g_lowSpeedLimit = timeouts.LowSpeedLimit;
    g_lowSpeedTimeSec = timeouts.LowSpeedTimeSec;
}

QString TRequestsToServer::FormatHttpDate(vonk::TDateTime localTime) {
    // Fixed English names, because HTTP dates must not follow the locale.
    static const char* const kDays[] = {"Mon", "Tue", "Wed", "Thu", "Fri", "Sat", "Sun"};
    static const char* const kMonths[] = {"Jan", "Feb", "Mar", "Apr", "May", "Jun",
                                          "Jul", "Aug", "Sep", "Oct", "Nov", "Dec"};
    const QDateTime utc = vonk::ToQDateTime(localTime).toUTC();
    const QDate d = utc.date();
    const QTime t = utc.time();
    // dayOfWeek runs from 1 (Monday) to 7 and month from 1 to 12, hence the -1 on each index.
    return QString::asprintf("%s, %02d %s %04d %02d:%02d:%02d GMT", kDays[d.dayOfWeek() - 1],
                             d.day(), kMonths[d.month() - 1], d.year(), t.hour(), t.minute(),
                             t.second());
}

vonk::TDateTime TRequestsToServer::ParseHttpDate(const QString& text) {
    const QByteArray bytes = text.trimmed().toLatin1();
    if (bytes.isEmpty()) {
        return 0;
    }
    // curl_getdate reads the RFC 1123, RFC 850 and asctime forms as seconds since the epoch, and
    // returns -1 when it cannot.
    const time_t secs = curl_getdate(bytes.constData(), nullptr);
    if (secs == time_t(-1)) {
        return 0;
    }
    return vonk::FromQDateTime(QDateTime::fromSecsSinceEpoch(qint64(secs), QTimeZone::utc()));
}

}  // namespace parts
