#include <gtest/gtest.h>

#include <QClipboard>
#include <QCursor>
#include <QFile>
#include <QGuiApplication>
#include <QPushButton>
#include <QScreen>
#include <QTest>
#include <atomic>
#include <thread>

#include "core/BaseFormsDictionary.h"
#include "core/Folders.h"
#include "forms/FormMain.h"
#include "support/HttpTestServer.h"
#include "support/TestEnv.h"

using namespace qv;

TEST(FormMainTest, StartsWithItsDesignValues) {
    TFormMain form("http://127.0.0.1:1");
    form.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&form));
    EXPECT_EQ(form.windowTitle(), "Ombrelo");
    EXPECT_EQ(form.size(), QSize(210, 70));
    EXPECT_EQ(form.minimumSize(), form.maximumSize()) << "not resizable";
    const Qt::WindowFlags flags = form.windowFlags();
    EXPECT_EQ(flags & Qt::WindowType_Mask, Qt::Tool);
    EXPECT_TRUE(flags & Qt::WindowStaysOnTopHint);
    EXPECT_TRUE(flags & Qt::WindowCloseButtonHint);
    EXPECT_FALSE(flags & Qt::WindowMinimizeButtonHint);
    EXPECT_FALSE(flags & Qt::WindowMaximizeButtonHint);

    QPushButton* button = form.InsertTextButton();
    EXPECT_EQ(button->text(), QString::fromUtf8("Indsæt tekst"));
    EXPECT_EQ(button->geometry(), QRect(32, 16, 145, 33));

    const QPoint screenCentre = form.screen()->geometry().center();
    const QPoint formCentre = form.geometry().center();
    EXPECT_LE(std::abs(formCentre.x() - screenCentre.x()), 2);
    EXPECT_LE(std::abs(formCentre.y() - screenCentre.y()), 30);
    EXPECT_NE(form.Kernel(), nullptr);
}

TEST(FormMainTest, InsertTextHidesWindowPassesClipboardAndShowsItAgain) {
    TFormMain form("http://127.0.0.1:1");
    form.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&form));
    QGuiApplication::clipboard()->setText("god morgen");

    QString seenText;
    bool visibleDuringView = true;
    form.SetShowTextView([&](QWidget* owner, const QString& text, std::shared_ptr<IKernel> k) {
        EXPECT_EQ(owner, &form);
        EXPECT_EQ(k, form.Kernel());
        seenText = text;
        visibleDuringView = form.isVisible();
    });
    QTest::mouseClick(form.InsertTextButton(), Qt::LeftButton);
    EXPECT_EQ(seenText, "god morgen");
    EXPECT_FALSE(visibleDuringView);
    EXPECT_TRUE(form.isVisible());

    // An error while the view is shown still brings the main window back.
    form.SetShowTextView([](QWidget*, const QString&, std::shared_ptr<IKernel>) {
        throw std::runtime_error("view failed");
    });
    EXPECT_THROW(form.btInsertTextClick(), std::runtime_error);
    EXPECT_TRUE(form.isVisible());

    // An empty clipboard gives the view an empty text.
    QGuiApplication::clipboard()->clear();
    seenText = "unchanged";
    form.SetShowTextView(
        [&](QWidget*, const QString& text, std::shared_ptr<IKernel>) { seenText = text; });
    form.btInsertTextClick();
    EXPECT_EQ(seenText, "");
}

TEST(FormMainTest, InsertTextWaitsForTheWordListRefresh) {
    quorvel::test::THttpTestServer server;
    auto answer = quorvel::test::THttpResponse::Make(
        200, "OK", "SignWordArray=[\"12:hus\",\"3:god morgen\"];CallBackFromWordsFile();");
    answer.StallBeforeHead = true;
    server.SetResponse("/video/velko_video.js", answer);

    TFormMain form(server.BaseUrl());
    form.show();
    ASSERT_TRUE(server.WaitForRequests(1));

    std::atomic<bool> released{false};
    std::thread releaser([&] {
        std::this_thread::sleep_for(std::chrono::milliseconds(200));
        released = true;
        server.ReleaseStalls();
    });
    bool releasedWhenShown = false;
    qsizetype wordsWhenShown = -1;
    form.SetShowTextView([&](QWidget*, const QString&, std::shared_ptr<IKernel> kernel) {
        releasedWhenShown = released;
        wordsWhenShown = kernel->GetSignWordsManager()->GetSignWords()->size();
    });
    form.btInsertTextClick();
    releaser.join();
    EXPECT_TRUE(releasedWhenShown) << "the view must wait for the refresh";
    EXPECT_EQ(wordsWhenShown, 2);
}

// The dictionary's 17 MiB are not taken at start: it starts loading, on a thread of its own, when
// the pointer comes over the window (on its way to the button) or at the press, and only while
// "Bøjede former" is on (a new user without the key has it on).
TEST(FormMainTest, TheDictionaryLoadsWhenATextIsAboutToBeShownUnlessTheBoxWasSwitchedOff) {
    struct TRestore {
        QString Path = TBaseFormsDictionary::Path();
        ~TRestore() { TBaseFormsDictionary::SetPath(Path); }
    } restore;
    const QString real = TBaseFormsDictionary::Path();
    ASSERT_TRUE(TBaseFormsDictionary::Available()) << "the tests need hunspell-da";
    const QString ini = TFolders::SettingsFolder() + "quorvel.ini";
    struct TCase {
        QByteArray Ini;  // empty: no file
        bool Loads;
    };
    for (const TCase& c : {TCase{"", true}, TCase{"[SETTINGS]\nFontSizePercents=120\n", true},
                           TCase{"[SETTINGS]\nInflectedForms=0\n", false}}) {
        for (const bool press : {false, true}) {
            SCOPED_TRACE(c.Ini.toStdString() + (press ? " press" : " pointer"));
            // A dictionary of its own for each case: its load has not started yet.
            const QString dictionary = quorvel::test::MakeTempDir("dict") + "/da_DK";
            for (const char* ext : {".aff", ".dic"}) {
                ASSERT_TRUE(QFile::link(real + ext, dictionary + ext));
            }
            TBaseFormsDictionary::SetPath(dictionary);
            QFile::remove(ini);
            if (!c.Ini.isEmpty()) {
                quorvel::test::WriteFile(ini, c.Ini);
            }
            TFormMain form("http://127.0.0.1:1");
            bool shown = false;
            form.SetShowTextView(
                [&](QWidget*, const QString&, std::shared_ptr<IKernel>) { shown = true; });
            // The window opens in the middle of the screen: the pointer is elsewhere.
            QCursor::setPos(0, 0);
            form.show();
            ASSERT_TRUE(QTest::qWaitForWindowExposed(&form));
            QTest::qWait(200);
            EXPECT_FALSE(TBaseFormsDictionary::LoadStarted()) << "not at start";
            if (press) {
                QTest::keyClick(form.InsertTextButton(), Qt::Key_Space);
                EXPECT_TRUE(shown);
            } else {
                // The X server's own pointer: the window hears of it as it would of the user's.
                QCursor::setPos(form.mapToGlobal(form.InsertTextButton()->geometry().center()));
                quorvel::test::ProcessEventsUntil(
                    [] { return TBaseFormsDictionary::LoadStarted(); }, 2000);
            }
            EXPECT_EQ(TBaseFormsDictionary::LoadStarted(), c.Loads);
            if (c.Loads) {
                EXPECT_NE(TBaseFormsDictionary::Get(), nullptr);
            }
        }
    }
    QFile::remove(ini);  // the tests after this one start without settings
}
