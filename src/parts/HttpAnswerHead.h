#pragma once

#include <QByteArray>
#include <QByteArrayView>
#include <QList>
#include <QPair>

namespace parts {

// The status and headers of an HTTP answer, read from the header lines as libcurl hands them
// over one by one (each with its line end). Kept apart from the transfer so that whatever a
// server may send can be read and tested without a socket.
class THttpAnswerHead {
  public:
    // A status line ("HTTP/...") starts a new answer: after an interim 1xx the final one starts
    // afresh. A line "Name: value" adds a header; other lines (the blank end) are ignored.
    void AddLine(QByteArrayView line);

    // The status code (0 when the status line holds none) and the status line, trimmed.
    int Status() const { return FStatus; }
    const QByteArray& StatusLine() const { return FStatusLine; }
    bool Success() const { return FStatus >= 200 && FStatus < 300; }
    // The first header of that name (ASCII case ignored), its value trimmed; empty when missing.
    QByteArray Header(const QByteArray& name) const;

  private:
    int FStatus = 0;
    QByteArray FStatusLine;
    QList<QPair<QByteArray, QByteArray>> FHeaders;  // of the latest answer
};

}  // namespace parts
