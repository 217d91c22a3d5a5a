/*
 * Checks what TClipboard::GetTextFromClipboard returns for each kind of content the system
 * clipboard can hold. Each case puts fresh mime data on the clipboard, or clears it, lets pending
 * events run and then reads the text back. Only the text part counts: pictures or file URLs alone
 * read as empty, and text is cut at a NUL.
 */
#include <gtest/gtest.h>

#include <QClipboard>
#include <QCoreApplication>
#include <QGuiApplication>
#include <QImage>
#include <QMimeData>
#include <QUrl>
#include <functional>

#include "parts/Clipboard.h"

using parts::TClipboard;

namespace {

// An 8×8 red picture, used only to give the clipboard image data beside or instead of text.
QImage Picture() {
    QImage img(8, 8, QImage::Format_RGB32);
    img.fill(Qt::red);
    return img;
}

}  // namespace

TEST(ClipboardTest, TextIsTakenFromWhatTheClipboardHolds) {
    // Mixed case, CRLF, a tab and a trailing space must come back unchanged.
    const QString danish = QString::fromUtf8("Døren er ÅBEN.\r\nHUS & have\t ");
    struct {
        const char* name;
        std::function<QMimeData*()> make;  // null: clipboard cleared
        QString expected;
    } cases[] = {
        {"text",
         [&] {
             auto* m = new QMimeData;
             m->setText(danish);
             return m;
         },
         danish},
        {"text and picture",
         [&] {
             auto* m = new QMimeData;
             m->setText("hus");
             m->setImageData(Picture());
             return m;
         },
         "hus"},
        {"picture only",
         [] {
             auto* m = new QMimeData;
             m->setImageData(Picture());
             return m;
         },
         ""},
        {"files only",
         [] {
             auto* m = new QMimeData;
             m->setUrls({QUrl::fromLocalFile("/tmp/a.txt")});
             return m;
         },
         ""},
        {"nul inside text",
         [] {
             auto* m = new QMimeData;
             // The expected result ends at the NUL, so "efter" is dropped.
             m->setText(QString("før") + QChar(u'\0') + QString("efter"));
             return m;
         },
         QString::fromUtf8("før")},
        {"empty", nullptr, ""},
    };
    QClipboard* clipboard = QGuiApplication::clipboard();
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        if (c.make) {
            // QClipboard takes ownership of the QMimeData, so each call of make allocates a new
            // one and none is deleted here.
            clipboard->setMimeData(c.make());
        } else {
            clipboard->clear();
        }
        // Let the window system take the new owner before reading back.
        QCoreApplication::processEvents();
        EXPECT_EQ(TClipboard::GetTextFromClipboard(), c.expected);
    }
}
