/*
 * Runs DownloadFile and TryToDownloadFile_IfModifiedSince against a local THttpTestServer. Each
 * test checks the file on disk, the date handed back and the requests the server saw. The fixture
 * gives each test a fresh destination that holds old content, plus a sentinel for the
 * out-parameter, so a test can tell truncated files and untouched values apart. Table tests cover
 * success, statuses outside 2xx, the If-Modified-Since header, missing folders, cut transfers,
 * unreachable hosts and parallel downloads. Date parsing and AbortAll have tests without the
 * fixture, and the AbortAll test runs in a child process.
 */
#include <gtest/gtest.h>

#include <QDateTime>
#include <QElapsedTimer>
#include <QFileInfo>
#include <QTimeZone>
#include <functional>
#include <thread>

#include "parts/RequestsToServer.h"
#include "support/HttpTestServer.h"
#include "support/TestEnv.h"

using parts::EHttpProtocolError;
using parts::TRequestsToServer;
using quorvel::test::MakeTempDir;
using quorvel::test::ReadFile;
using quorvel::test::THttpRequest;
using quorvel::test::THttpResponse;
using quorvel::test::THttpTestServer;
using quorvel::test::WriteFile;

namespace {

// Builds the instant from UTC fields and converts it with vonk::FromQDateTime, so the expectations
// do not depend on the machine's time zone; ms defaults to 0 for whole-second dates.
vonk::TDateTime LocalFromUtc(int y, int mo, int d, int h, int mi, int s, int ms = 0) {
    return vonk::FromQDateTime(QDateTime(QDate(y, mo, d), QTime(h, mi, s, ms), QTimeZone::utc()));
}

// Returns size deterministic non-text bytes, starting with a zero byte at index 0; index 1 gives
// 7, and index 300 gives (2100 + 1) & 0xFF = 53. Handling that stops at a zero byte or treats the
// body as text would fail the byte-for-byte checks.
QByteArray Binary(int size) {
    QByteArray bytes(size, '\0');
    for (int i = 0; i < size; ++i) {
        bytes[i] = char((i * 7 + i / 251) & 0xFF);
    }
    return bytes;
}

// Chooses which of the two download functions Run calls; most tests loop over both.
enum class TOp { Plain, Conditional };

class RequestsToServerTest : public ::testing::Test {
  protected:
    void SetUp() override {
        // Each test gets its own temporary folder; the old content lets a check tell a replaced or
        // truncated file from one left alone.
        FDest = MakeTempDir("req") + "/dest.mp4";
        WriteFile(FDest, "old content that must go");
    }

    // Runs one operation; returns the conditional one's result (true for the plain one).
    bool Run(TOp op, const QString& url, vonk::TDateTime since = 0) {
        if (op == TOp::Plain) {
            TRequestsToServer::DownloadFile(url, FDest);
            return true;
        }
        return TRequestsToServer::TryToDownloadFile_IfModifiedSince(url, FDest, since,
                                                                    FLastModified);
    }

    THttpTestServer FServer;
    QString FDest;
    // Sentinel that no case produces; tests reset it and compare against it to see whether the
    // conditional call wrote the out-parameter.
    vonk::TDateTime FLastModified = 12345.5;
};

TEST_F(RequestsToServerTest, SuccessStoresTheBodyByteForByteAndReadsLastModified) {
    struct Case {
        const char* Name;
        THttpResponse Response;
        vonk::TDateTime LastModified;
    };
    const QByteArray body = Binary(70000);
    THttpResponse chunked = THttpResponse::Make(200, "OK", body);
    // 70000 bytes at 3000 per chunk gives 23 full chunks and a last one of 1000, so chunk edges
    // fall inside the body.
    chunked.ChunkSize = 3000;
    const Case cases[] = {
        {"with Last-Modified",
         THttpResponse::Make(200, "OK", body)
             .With("Last-Modified", "Sun, 06 Nov 1994 08:49:37 GMT"),
         LocalFromUtc(1994, 11, 6, 8, 49, 37)},
        {"obsolete date form",
         THttpResponse::Make(200, "OK", body)
             .With("Last-Modified", "Sunday, 06-Nov-94 08:49:37 GMT"),
         LocalFromUtc(1994, 11, 6, 8, 49, 37)},
        {"without Last-Modified", THttpResponse::Make(200, "OK", body), 0},
        {"unreadable Last-Modified",
         THttpResponse::Make(200, "OK", body).With("Last-Modified", "not a date"), 0},
        {"chunked", chunked, 0},
        {"content coding kept",
         THttpResponse::Make(200, "OK", body).With("Content-Encoding", "gzip"), 0},
        {"empty body", THttpResponse::Make(200, "OK"), 0},
        {"other 2xx", THttpResponse::Make(203, "Non-Authoritative Information", body), 0},
    };
    for (const Case& c : cases) {
        for (TOp op : {TOp::Plain, TOp::Conditional}) {
            SCOPED_TRACE(std::string(c.Name) + (op == TOp::Plain ? " plain" : " conditional"));
            // File and sentinel are reset on every pass, so a run cannot pass on what the previous
            // one left.
            WriteFile(FDest, "old content that must go");
            FLastModified = 12345.5;
            FServer.SetResponse("/video/1.mp4", c.Response);
            EXPECT_TRUE(Run(op, FServer.Url("/video/1.mp4")));
            EXPECT_EQ(ReadFile(FDest), c.Response.Body);
            if (op == TOp::Conditional) {
                // A missing or unreadable Last-Modified is expected to yield 0, not the sentinel,
                // so the out-parameter is written on every success in this table.
                EXPECT_DOUBLE_EQ(FLastModified, c.LastModified);
            }
            const THttpRequest request = FServer.Requests().last();
            EXPECT_EQ(request.Method, "GET");
            // Even the conditional run sends no If-Modified-Since when since is 0. No
            // Accept-Encoding goes out either, which is why the gzip case stores the body exactly
            // as the server sent it.
            EXPECT_FALSE(request.HasHeader("If-Modified-Since"));
            EXPECT_FALSE(request.HasHeader("Accept-Encoding"));
        }
    }
}

TEST_F(RequestsToServerTest, StatusOutsideSuccessRaisesWithStatusLineAndBodyAndWritesNothing) {
    struct Case {
        THttpResponse Response;
        int Code;
    };
    const Case cases[] = {
        {THttpResponse::Make(304, "Not Modified"), 304},
        {THttpResponse::Make(404, "Not Found", "Ingen video til ordet"), 404},
        {THttpResponse::Make(500, "Internal Server Error", "boom"), 500},
        {THttpResponse::Make(301, "Moved Permanently", "moved").With("Location", "/elsewhere"),
         301},
        {THttpResponse::Make(302, "Found", "found").With("Location", "/elsewhere"), 302},
        {THttpResponse::Make(307, "Temporary Redirect").With("Location", "/elsewhere"), 307},
    };
    // A 200 answer waits at the redirect target, so a followed redirect would show up as a request
    // there.
    FServer.SetResponse("/elsewhere", THttpResponse::Make(200, "OK", "must not be fetched"));
    for (const Case& c : cases) {
        for (TOp op : {TOp::Plain, TOp::Conditional}) {
            SCOPED_TRACE(c.Response.StatusLine.toStdString() +
                         (op == TOp::Plain ? " plain" : " conditional"));
            WriteFile(FDest, "old content that must go");
            FLastModified = 12345.5;
            FServer.SetResponse("/x.mp4", c.Response);
            // A conditional 304 is the one normal outcome here: the call returns false instead of
            // raising.
            if (op == TOp::Conditional && c.Code == 304) {
                EXPECT_FALSE(Run(op, FServer.Url("/x.mp4"), 40000));
                EXPECT_DOUBLE_EQ(FLastModified, 12345.5) << "left alone after 304";
            } else {
                try {
                    Run(op, FServer.Url("/x.mp4"));
                    ADD_FAILURE() << "no error raised";
                } catch (const EHttpProtocolError& e) {
                    EXPECT_EQ(e.ErrorCode(), c.Code);
                    // what() carries the status line and ErrorMessage carries the body decoded as
                    // UTF-8; a 304 without a body gives an empty message.
                    EXPECT_EQ(std::string(e.what()), c.Response.StatusLine.toStdString());
                    EXPECT_EQ(e.ErrorMessage(), QString::fromUtf8(c.Response.Body));
                }
                EXPECT_DOUBLE_EQ(FLastModified, 12345.5);
            }
            EXPECT_TRUE(QFileInfo::exists(FDest));
            // The destination exists but is empty in every case, a conditional 304 included, so
            // the old content is gone even when nothing is written.
            EXPECT_EQ(QFileInfo(FDest).size(), 0);
        }
    }
    EXPECT_TRUE(FServer.Requests("/elsewhere").isEmpty()) << "redirects are not followed";
}

TEST_F(RequestsToServerTest, IfModifiedSinceIsTheLocalDateAsAnHttpDateInGmt) {
    struct Case {
        vonk::TDateTime Since;
        QByteArray Header;
    };
    // The 750 ms case shows that fractions of a second are dropped rather than rounded; the others
    // cover a leap day and several weekdays.
    const Case cases[] = {
        {LocalFromUtc(1994, 11, 6, 8, 49, 37), "Sun, 06 Nov 1994 08:49:37 GMT"},
        {LocalFromUtc(2025, 3, 9, 23, 5, 1, 750), "Sun, 09 Mar 2025 23:05:01 GMT"},
        {LocalFromUtc(2024, 2, 29, 0, 0, 0), "Thu, 29 Feb 2024 00:00:00 GMT"},
        {LocalFromUtc(2026, 12, 31, 12, 30, 59), "Thu, 31 Dec 2026 12:30:59 GMT"},
        {LocalFromUtc(2026, 7, 4, 18, 0, 9), "Sat, 04 Jul 2026 18:00:09 GMT"},
    };
    FServer.SetResponse("/video/velko_video.js", THttpResponse::Make(304, "Not Modified"));
    for (const Case& c : cases) {
        SCOPED_TRACE(c.Header.toStdString());
        EXPECT_FALSE(Run(TOp::Conditional, FServer.Url("/video/velko_video.js"), c.Since));
        EXPECT_EQ(FServer.Requests().last().Header("If-Modified-Since"), c.Header);
    }

    // The date read from Last-Modified goes back to the server unchanged.
    const QByteArray stamp = "Wed, 21 Oct 2015 07:28:00 GMT";
    FServer.SetResponse("/list.js",
                        THttpResponse::Make(200, "OK", "x").With("Last-Modified", stamp));
    ASSERT_TRUE(Run(TOp::Conditional, FServer.Url("/list.js")));
    // FLastModified now holds the date parsed from stamp, and sending it back must give the same
    // text again, a round trip through the date type.
    EXPECT_FALSE(Run(TOp::Conditional, FServer.Url("/video/velko_video.js"), FLastModified));
    EXPECT_EQ(FServer.Requests().last().Header("If-Modified-Since"), stamp);
}

TEST_F(RequestsToServerTest, MissingFolderRaisesBeforeAnyRequest) {
    FServer.SetResponse("/a.mp4", THttpResponse::Make(200, "OK", "body"));
    FDest = MakeTempDir("req") + "/no/such/folder/a.mp4";
    for (TOp op : {TOp::Plain, TOp::Conditional}) {
        // Only std::runtime_error is required here; the empty request log below shows the folder
        // is checked before any connection is made.
        EXPECT_THROW(Run(op, FServer.Url("/a.mp4")), std::runtime_error);
    }
    EXPECT_TRUE(FServer.Requests().isEmpty());
    EXPECT_FALSE(QFileInfo::exists(FDest));
}

TEST_F(RequestsToServerTest, BrokenTransferRaisesAndTheFileKeepsWhatArrived) {
    const QByteArray body = Binary(100000);
    THttpResponse lengthCut = THttpResponse::Make(200, "OK", body);
    // The server stops after 40000 of the 100000 bytes. The chunked copy sends 4096-byte chunks,
    // so the cut falls inside a chunk (40000 = 9 × 4096 + 3136).
    lengthCut.CutOffAfter = 40000;
    THttpResponse chunkCut = lengthCut;
    chunkCut.ChunkSize = 4096;
    for (const THttpResponse& response : {lengthCut, chunkCut}) {
        for (TOp op : {TOp::Plain, TOp::Conditional}) {
            SCOPED_TRACE(response.ChunkSize ? "chunked" : "content length");
            FServer.SetResponse("/cut.mp4", response);
            try {
                Run(op, FServer.Url("/cut.mp4"));
                ADD_FAILURE() << "a broken transfer must raise";
            } catch (const EHttpProtocolError&) {
                ADD_FAILURE() << "a broken transfer is no protocol error";
            } catch (const std::runtime_error& e) {
                EXPECT_STRNE(e.what(), "");
            }
            // The bytes that did arrive stay in the file, and the out-parameter keeps the
            // sentinel.
            EXPECT_EQ(ReadFile(FDest), body.left(40000));
            EXPECT_DOUBLE_EQ(FLastModified, 12345.5);
        }
    }
}

TEST_F(RequestsToServerTest, UnreachableServerRaisesAndEmptiesTheFile) {
    // No server listens on the port ClosedPort gives, so the connection itself fails.
    const QString url = QString("http://127.0.0.1:%1/video/1.mp4").arg(quorvel::test::ClosedPort());
    for (TOp op : {TOp::Plain, TOp::Conditional}) {
        WriteFile(FDest, "old");
        EXPECT_THROW(Run(op, url), std::runtime_error);
        // The old content is gone even though nothing was received.
        EXPECT_EQ(QFileInfo(FDest).size(), 0);
    }
}

TEST_F(RequestsToServerTest, ConcurrentDownloadsRunSideBySideButNeverIntoOneFile) {
    const QByteArray bodyA = Binary(50000);
    // Base64 of a different length makes the two bodies differ, so a mixed-up file would not
    // match.
    const QByteArray bodyB = Binary(60000).toBase64();
    THttpResponse a = THttpResponse::Make(200, "OK", bodyA);
    // The server holds each answer after 1000 bytes until ReleaseStalls, which keeps both
    // downloads open at once.
    a.StallAfter = 1000;
    THttpResponse b = THttpResponse::Make(200, "OK", bodyB);
    b.StallAfter = 1000;
    FServer.SetResponse("/a.mp4", a);
    FServer.SetResponse("/b.mp4", b);
    const QString destB = FDest + ".b";

    std::string errorA;
    std::string errorB;
    // Exceptions are turned into text, because one escaping a std::thread function would call
    // std::terminate.
    auto guarded = [](std::string& error, const std::function<void()>& f) {
        try {
            f();
        } catch (const std::exception& e) {
            error = e.what();
        }
    };
    std::thread first([&] {
        guarded(errorA, [&] { TRequestsToServer::DownloadFile(FServer.Url("/a.mp4"), FDest); });
    });
    std::thread second([&] {
        guarded(errorB, [&] { TRequestsToServer::DownloadFile(FServer.Url("/b.mp4"), destB); });
    });
    // Both answers are held half-way until both requests are in: they run at the same time.
    const bool both = FServer.WaitForRequests(2);

    // Meanwhile a third download into the file that the first one holds fails at once.
    FServer.SetResponse("/c.mp4", THttpResponse::Make(200, "OK", "third"));
    // FDest is still held by the first download, so this one must raise; the request count staying
    // at 2 shows it fails before reaching the server.
    EXPECT_THROW(TRequestsToServer::DownloadFile(FServer.Url("/c.mp4"), FDest), std::runtime_error);
    EXPECT_EQ(FServer.Requests().size(), 2);

    FServer.ReleaseStalls();
    first.join();
    second.join();
    // Checked only after both joins, because an ASSERT that returns early while a std::thread is
    // still joinable would terminate the process.
    ASSERT_TRUE(both);
    EXPECT_EQ(errorA, "");
    EXPECT_EQ(errorB, "");
    EXPECT_EQ(ReadFile(FDest), bodyA);
    EXPECT_EQ(ReadFile(destB), bodyB);
}

// AbortAll cannot be undone, so it runs in a process of its own.
// The three date forms a server may send read as one instant; a date that cannot be read, or
// that lies beyond the dates QDateTime holds, is no date.
TEST(HttpDateTest, ServerDatesReadAsLocalTime) {
    const vonk::TDateTime instant = LocalFromUtc(1994, 11, 6, 8, 49, 37);
    const struct {
        const char* Text;
        vonk::TDateTime Expected;
    } cases[] = {
        {"Sun, 06 Nov 1994 08:49:37 GMT", instant},
        {"Sunday, 06-Nov-94 08:49:37 GMT", instant},
        {"  Sun Nov  6 08:49:37 1994  ", instant},
        {"", 0},
        {"yesterday", 0},
        {"Sun Nov  6 08:49:37 1919941994", 0},
    };
    for (const auto& c : cases) {
        // Comparing whole milliseconds avoids exact equality on the floating date values; an
        // empty, unreadable or out-of-range text must give 0.
        EXPECT_EQ(vonk::MilliSecondsBetween(c.Expected, TRequestsToServer::ParseHttpDate(c.Text)),
                  0)
            << c.Text;
    }
}

TEST(RequestsToServerAbortTest, AbortAllEndsStalledAndLaterRequestsAtOnce) {
    // The threadsafe style runs the body in a freshly started copy of the test program, which is
    // needed because the body starts threads.
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    EXPECT_EXIT(
        {
            THttpTestServer server;
            THttpResponse stalled = THttpResponse::Make(200, "OK", Binary(10000));
            stalled.StallAfter = 100;
            server.SetResponse("/slow.mp4", stalled);
            server.SetResponse("/fast.mp4", THttpResponse::Make(200, "OK", "x"));
            const QString dir = MakeTempDir("abort");
            bool raised = false;
            std::thread request([&] {
                try {
                    TRequestsToServer::DownloadFile(server.Url("/slow.mp4"), dir + "/slow.mp4");
                } catch (const std::runtime_error&) {
                    raised = true;
                }
            });
            if (!server.WaitForRequests(1)) {
                // Exit code 3 marks a stalled request that never reached the server; std::_Exit
                // ends the child without running destructors.
                std::_Exit(3);
            }
            QElapsedTimer timer;
            timer.start();
            TRequestsToServer::AbortAll();
            request.join();
            const qint64 stalledMs = timer.elapsed();
            bool laterRaised = false;
            try {
                // After AbortAll a new download must raise at once; the request count of 1 checked
                // below shows it never reached the server.
                TRequestsToServer::DownloadFile(server.Url("/fast.mp4"), dir + "/fast.mp4");
            } catch (const std::runtime_error&) {
                laterRaised = true;
            }
            const bool ok = raised && laterRaised && stalledMs < 5000 &&
                            server.Requests().size() == 1 && TRequestsToServer::IsAborted();
            server.ReleaseStalls();
            std::_Exit(ok ? 0 : 1);
        },
        ::testing::ExitedWithCode(0), "");
}

}  // namespace
