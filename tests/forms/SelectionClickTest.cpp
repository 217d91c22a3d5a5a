#include <gtest/gtest.h>

#include <QClipboard>
#include <QGuiApplication>
#include <QProcess>
#include <QPushButton>
#include <QTest>

#include "ViewProbe.h"
#include "forms/FormMain.h"
#include "forms/FormView.h"
#include "forms/HtmlView.h"
#include "forms/SelectionClick.h"
#include "support/HttpTestServer.h"
#include "support/TestEnv.h"

using namespace qv;
using quorvel::test::ProcessEventsUntil;
using quorvel::test::THttpResponse;
using quorvel::test::THttpTestServer;

namespace {

const QString kCopied = QStringLiteral("Kopieret tekst");
const QString kMarked = QStringLiteral("Markeret hus");

void SetClipboardAndSelection(const QString& copied, const QString& marked) {
    QClipboard* clipboard = QGuiApplication::clipboard();
    clipboard->setText(copied, QClipboard::Clipboard);
    if (marked.isNull()) {
        clipboard->clear(QClipboard::Selection);
    } else {
        clipboard->setText(marked, QClipboard::Selection);
    }
}

QString PageText(TFormView& view) {
    EXPECT_TRUE(ProcessEventsUntil([&] { return !view.WebBrowser()->IsBusy(); }, 60000));
    return quorvel::test::RunJs(view.WebBrowser(), "document.body.innerText").toString().trimmed();
}

}  // namespace

// On X11 a middle click on the small window's "Indsæt tekst" shows the marked text (marked here
// or in another program), a left click the copied one; with nothing marked the view opens empty,
// as for an empty clipboard. A middle press let go outside the button does nothing.
TEST(SelectionClickTest, TheSmallWindowsMiddleClickShowsTheSelection) {
    ASSERT_TRUE(QGuiApplication::clipboard()->supportsSelection()) << "X11 has a selection";
    TFormMain form("http://127.0.0.1:1");
    form.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&form));
    QStringList shown;
    form.SetShowTextView(
        [&](QWidget*, const QString& text, std::shared_ptr<IKernel>) { shown << text; });
    QPushButton* button = form.InsertTextButton();
    EXPECT_EQ(button->toolTip(), TSelectionClick::ToolTip(true));
    EXPECT_TRUE(button->toolTip().contains("Midterklik"));

    SetClipboardAndSelection(kCopied, kMarked);
    QTest::mouseClick(button, Qt::MiddleButton);
    QTest::mouseClick(button, Qt::LeftButton);
    EXPECT_EQ(shown, QStringList({kMarked, kCopied}));

    shown.clear();
    QTest::mousePress(button, Qt::MiddleButton);
    EXPECT_TRUE(button->isDown());
    QTest::mouseRelease(button, Qt::MiddleButton, Qt::NoModifier, QPoint(-5, -5));
    EXPECT_FALSE(button->isDown());
    EXPECT_TRUE(shown.isEmpty());

    SetClipboardAndSelection(kCopied, QString());
    QTest::mouseClick(button, Qt::MiddleButton);
    EXPECT_EQ(shown, QStringList{QString()});

    // Marked in another program, as in a terminal: xclip holds the selection until it loses it.
    shown.clear();
    const QString terminal = QString::fromUtf8("Markeret i en terminal, æøå");
    QProcess xclip;
    xclip.start("xclip", {"-selection", "primary", "-i"});
    ASSERT_TRUE(xclip.waitForStarted(5000)) << "xclip (Debian package xclip)";
    xclip.write(terminal.toUtf8());
    xclip.closeWriteChannel();
    ASSERT_TRUE(xclip.waitForFinished(5000));
    // xclip takes the selection in a child of its own, after the process started here has ended.
    ASSERT_TRUE(ProcessEventsUntil(
        [&] { return QGuiApplication::clipboard()->text(QClipboard::Selection) == terminal; },
        5000));
    QTest::mouseClick(button, Qt::MiddleButton);
    EXPECT_EQ(shown, QStringList{terminal});
    // Taken back, which ends xclip.
    QGuiApplication::clipboard()->setText(QString(), QClipboard::Selection);
}

// Both "Indsæt tekst" buttons of the text view, wide and narrow: a middle click shows the
// marked text; with nothing marked the shown text stays.
TEST(SelectionClickTest, TheTextViewsButtonsShowTheSelection) {
    THttpTestServer server;
    server.SetResponse(
        "/video/velko_video.js",
        THttpResponse::Make(200, "OK", "SignWordArray=[\"12:hus\"];CallBackFromWordsFile();"));
    auto kernel = std::make_shared<TKernel>(server.BaseUrl());
    kernel->GetSignWordsManager()->WaitForTaskCompleted();
    TFormView view;
    view.Init("Begyndelsen", kernel);
    view.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&view));
    EXPECT_EQ(PageText(view), "Begyndelsen");

    for (QPushButton* button : {view.btInsertText, view.Button2}) {
        SCOPED_TRACE(button->objectName().toStdString());
        if (button == view.Button2) {
            view.resize(270, 400);
            ASSERT_TRUE(ProcessEventsUntil([&] { return view.Button2->isVisible(); }, 2000));
        }
        EXPECT_EQ(button->toolTip(), TSelectionClick::ToolTip(true));
        const QString marked = kMarked + " " + button->objectName();
        SetClipboardAndSelection(kCopied, marked);
        QTest::mouseClick(button, Qt::MiddleButton);
        EXPECT_EQ(PageText(view), marked);
        EXPECT_EQ(quorvel::test::Links(view.WebBrowser()).size(), 1) << "hus is marked";

        SetClipboardAndSelection(kCopied, QString());
        QTest::mouseClick(button, Qt::MiddleButton);
        EXPECT_EQ(PageText(view), marked);
        QTest::mouseClick(button, Qt::LeftButton);
        EXPECT_EQ(PageText(view), kCopied);
    }
}

// Where the system has no selection (here Qt's offscreen platform, in a process of its own), a
// middle click does what a left click does, and the tooltip does not promise it.
TEST(SelectionClickTest, WithoutASelectionAMiddleClickIsALeftClick) {
    if (!qEnvironmentVariableIsSet("QUORVEL_TEST_WITHOUT_SELECTION")) {
        QProcess child;
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        env.insert("QUORVEL_TEST_WITHOUT_SELECTION", "1");
        env.insert("QT_QPA_PLATFORM", "offscreen");
        child.setProcessEnvironment(env);
        child.setProcessChannelMode(QProcess::MergedChannels);
        child.start(
            QCoreApplication::applicationFilePath(),
            {"--gtest_filter=SelectionClickTest.WithoutASelectionAMiddleClickIsALeftClick"});
        ASSERT_TRUE(child.waitForFinished(120000));
        const QString output = QString::fromUtf8(child.readAll());
        EXPECT_EQ(child.exitCode(), 0) << output.toStdString();
        EXPECT_TRUE(output.contains("[  PASSED  ] 1 test")) << output.toStdString();
        return;
    }
    ASSERT_FALSE(QGuiApplication::clipboard()->supportsSelection());
    TFormMain form("http://127.0.0.1:1");
    form.show();
    QStringList shown;
    form.SetShowTextView(
        [&](QWidget*, const QString& text, std::shared_ptr<IKernel>) { shown << text; });
    EXPECT_EQ(form.InsertTextButton()->toolTip(), TSelectionClick::ToolTip(false));
    EXPECT_FALSE(form.InsertTextButton()->toolTip().contains("Midterklik"));
    QGuiApplication::clipboard()->setText(kCopied);
    QTest::mouseClick(form.InsertTextButton(), Qt::MiddleButton);
    EXPECT_EQ(shown, QStringList{kCopied});
    EXPECT_EQ(TSelectionClick::SelectionText(), QString());
}
