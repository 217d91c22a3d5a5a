/*
 * Feeds header lines one at a time into a THttpAnswerHead, then checks the status, the success
 * flag, the status line and the Last-Modified header it reports. The table fixes the expected
 * rules. CRLF or LF line ends are cut. Header names match in any case, and values lose their outer
 * spaces. Headers that come before a later status line are dropped. The first of two repeated
 * headers wins. An unreadable or missing status gives 0, and lines without a name are skipped.
 */
#include <gtest/gtest.h>

#include <QByteArrayList>

#include "parts/HttpAnswerHead.h"

using parts::THttpAnswerHead;

namespace {

struct THeadCase {
    const char* Name;
    QByteArrayList Lines;  // as libcurl hands them over
    int Status;
    QByteArray StatusLine;
    QByteArray LastModified;
};

TEST(HttpAnswerHeadTest, StatusAndHeadersOfTheFinalAnswer) {
    const QByteArray date = "Sun, 06 Nov 1994 08:49:37 GMT";
    const THeadCase cases[] = {
        {"plain",
         {"HTTP/1.1 200 OK\r\n", "Last-Modified: " + date + "\r\n", "\r\n"},
         200,
         "HTTP/1.1 200 OK",
         date},
        {"no reason, name in other case, spaces around the value",
         {"HTTP/2 304\r\n", "last-MODIFIED:   " + date + "  \r\n", "\r\n"},
         304,
         "HTTP/2 304",
         date},
        {"interim answer's headers dropped",
         {"HTTP/1.1 100 Continue\r\n", "Last-Modified: x\r\n", "\r\n", "HTTP/1.1 404 Not Found\r\n",
          "\r\n"},
         404,
         "HTTP/1.1 404 Not Found",
         ""},
        {"first of two headers",
         {"HTTP/1.1 200 OK\n", "Last-Modified: a\n", "Last-Modified: b\n"},
         200,
         "HTTP/1.1 200 OK",
         "a"},
        {"status unreadable", {"HTTP/1.1 OK 200\r\n"}, 0, "HTTP/1.1 OK 200", ""},
        {"lines without a name ignored",
         {"HTTP/1.1 200 OK\r\n", ": no name\r\n", "Last-Modified\r\n", "garbage\r\n"},
         200,
         "HTTP/1.1 200 OK",
         ""},
        {"nothing", {}, 0, "", ""},
    };
    for (const THeadCase& c : cases) {
        THttpAnswerHead head;
        for (const QByteArray& line : c.Lines) {
            head.AddLine(line);
        }
        EXPECT_EQ(head.Status(), c.Status) << c.Name;
        // Success is expected exactly for codes 200 to 299, so 304 and the 0 of an unreadable
        // status both count as failures.
        EXPECT_EQ(head.Success(), c.Status >= 200 && c.Status < 300) << c.Name;
        EXPECT_EQ(head.StatusLine(), c.StatusLine) << c.Name;
        EXPECT_EQ(head.Header("Last-Modified"), c.LastModified) << c.Name;
    }
}

}  // namespace
