#include <QDateTime>
#include <QRegularExpression>
#include <QTimeZone>
#include <cmath>
#include <cstring>

#include "Targets.h"
#include "parts/HttpAnswerHead.h"
#include "parts/RequestsToServer.h"
#include "shared/DateTime.h"

namespace quorvel::fuzz {
namespace {

using parts::THttpAnswerHead;
using parts::TRequestsToServer;

// A date sent back as If-Modified-Since reads as the same local time again, to the second
// below. Only real local times (none in a gap that a clock change skips) between 1970 and 9999
// are read back; any other is only sent.
QString FaultOfRoundTrip(vonk::TDateTime local) {
    const QString sent = TRequestsToServer::FormatHttpDate(local);
    const QDateTime asDate = vonk::ToQDateTime(local);
    const int year = asDate.toUTC().date().year();
    if (year < 1970 || year > 9999 ||
        std::abs(vonk::MilliSecondsBetween(vonk::FromQDateTime(asDate), local)) > 1) {
        return {};
    }
    // The date as sent: its seconds, of the time rounded to the millisecond as it is formatted.
    const QDateTime back = vonk::ToQDateTime(TRequestsToServer::ParseHttpDate(sent));
    if (back != asDate.addMSecs(-asDate.time().msec())) {
        return QString("%1 was sent as \"%2\" and read back as %3")
            .arg(asDate.toString(Qt::ISODateWithMs), sent, back.toString(Qt::ISODateWithMs));
    }
    return {};
}

// A date in the one form servers are to send, "Sun, 06 Nov 1994 08:49:37 GMT", read by Qt.
QDateTime FixDate(const QString& text) {
    static const QRegularExpression form(
        "^(Mon|Tue|Wed|Thu|Fri|Sat|Sun), (\\d\\d) (Jan|Feb|Mar|Apr|May|Jun|Jul|Aug|Sep|Oct|Nov|"
        "Dec) (\\d{4}) (\\d\\d):(\\d\\d):(\\d\\d) GMT\\z");
    if (!form.match(text).hasMatch()) {
        return {};
    }
    QDateTime date = QDateTime::fromString(text, Qt::RFC2822Date);
    return date.isValid() ? date.toUTC() : QDateTime();
}

}  // namespace

QString CheckHttpAnswer(const QByteArray& input) {
    // The header lines as libcurl hands them over, each with its line end.
    THttpAnswerHead head;
    static const QRegularExpression statusLine("^HTTP/[0-9.]+ ([0-9]{3})(?: .*)?\\z");
    int expectedStatus = -1;
    qsizetype start = 0;
    while (start < input.size()) {
        const qsizetype nl = input.indexOf('\n', start);
        const qsizetype end = nl < 0 ? input.size() : nl + 1;
        const QByteArray line = input.mid(start, end - start);
        head.AddLine(line);
        if (line.trimmed().startsWith("HTTP/")) {
            const QRegularExpressionMatch m = statusLine.match(QString::fromLatin1(line.trimmed()));
            expectedStatus = m.hasMatch() ? m.captured(1).toInt() : -1;
        }
        start = end;
    }
    if (expectedStatus >= 0 && head.Status() != expectedStatus) {
        return QString("status %1 read from \"%2\"")
            .arg(head.Status())
            .arg(QString::fromLatin1(head.StatusLine()));
    }
    if (head.Success() != (head.Status() >= 200 && head.Status() < 300)) {
        return "success does not follow the status";
    }

    const QString lastModified = QString::fromLatin1(head.Header("Last-Modified"));
    const vonk::TDateTime date = TRequestsToServer::ParseHttpDate(lastModified);
    if (const QDateTime fix = FixDate(lastModified.trimmed());
        fix.isValid() && fix.date().year() >= 1970) {
        const QDateTime read = vonk::ToQDateTime(date);
        if (date == 0 || read.toSecsSinceEpoch() != fix.toSecsSinceEpoch()) {
            return QString("\"%1\" read as %2").arg(lastModified, read.toString(Qt::ISODate));
        }
    }
    if (date != 0) {
        if (const QString fault = FaultOfRoundTrip(date); !fault.isEmpty()) {
            return fault;
        }
    }

    // The local copy's file time, any that a file system may hold, sent as If-Modified-Since.
    if (input.size() >= 8) {
        double since = 0;
        std::memcpy(&since, input.constData(), 8);
        if (std::isfinite(since) && since > 0 && since < 2958466) {  // up to 9999-12-31
            if (const QString fault = FaultOfRoundTrip(since); !fault.isEmpty()) {
                return fault;
            }
        }
    }
    return {};
}

}  // namespace quorvel::fuzz
