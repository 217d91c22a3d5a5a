// The main window's right-click menu, clicked as a user clicks it: on the window and on its
// button (with "Senest sete tegn" greyed out before any sign was seen), "Start ved login" writing
// and removing the autostart entry where XDG_CONFIG_HOME says, a folder that refuses writes, and
// "Om Quorvel". With QUORVEL_SCREENSHOT_MENU=PREFIX set, the menu and the about box are saved as
// PREFIX-menu.png and PREFIX-about.png, shots of the display.
#include <gtest/gtest.h>

#include <QApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QMenu>
#include <QMessageBox>
#include <QProcess>
#include <QPushButton>
#include <QTest>
#include <QTimer>
#include <QWindow>

#include "AppInfo.h"
#include "ViewProbe.h"
#include "core/Autostart.h"
#include "forms/FormMain.h"
#include "support/FileModes.h"
#include "support/TestEnv.h"

using namespace qv;
using quorvel::test::ProcessEventsUntil;
using quorvel::test::ReadFile;
using quorvel::test::TMessageBoxes;

namespace {

// Saves a shot of the whole root window only when QUORVEL_SCREENSHOT_MENU is set. The predicate
// never holds, so ProcessEventsUntil runs events for the full 500 ms before the capture.
void Screenshot(const QString& name) {
    const QString prefix = qEnvironmentVariable("QUORVEL_SCREENSHOT_MENU");
    if (prefix.isEmpty()) {
        return;
    }
    ProcessEventsUntil([] { return false; }, 500);  // let the windows paint
    QProcess sh;
    // The file name goes in as $0 of the sh -c script, so a prefix with spaces reaches the
    // pipeline as one quoted argument rather than as shell code.
    sh.start("sh", {"-c", "xwd -root -silent | convert xwd:- \"$0\"", prefix + "-" + name});
    ASSERT_TRUE(sh.waitForFinished(30000));
    EXPECT_EQ(sh.exitCode(), 0) << sh.readAllStandardError().toStdString();
}

// Separators are left out, so the list compares with the item texts alone, in menu order.
QStringList ActionTexts(const QMenu* menu) {
    QStringList texts;
    for (const QAction* action : menu->actions()) {
        if (!action->isSeparator()) {
            texts << action->text();
        }
    }
    return texts;
}

// The first action whose text matches exactly, or nullptr when none does.
QAction* Action(const QMenu* menu, const QString& text) {
    for (QAction* action : menu->actions()) {
        if (action->text() == text) {
            return action;
        }
    }
    return nullptr;
}

class FormMainMenuTest : public ::testing::Test {
  protected:
    void SetUp() override {
        FForm = std::make_unique<TFormMain>("http://127.0.0.1:1");
        FForm->show();
        // RightClick sends its events to this window's handle, so the window must be exposed
        // before any test clicks.
        ASSERT_TRUE(QTest::qWaitForWindowExposed(FForm.get()));
    }
    void TearDown() override {
        // A menu left open by a failed test is closed before its owner is destroyed.
        if (QWidget* popup = QApplication::activePopupWidget()) {
            popup->close();
        }
        FForm.reset();
        // Removing the entry lets the next test start with "Start ved login" unchecked and with no
        // file at the path it checks.
        QFile::remove(TAutostart::EntryPath());
    }

    // A right-click at pos of target, through the window as the X server delivers it; the menu
    // that opens.
    QMenu* RightClick(QWidget* target, QPoint pos) {
        // pos is mapped into the window's coordinates because the event goes to the window, not to
        // target. The button sits at (32, 16), so its (70, 16) lands at (102, 32).
        QTest::mouseClick(FForm->windowHandle(), Qt::RightButton, Qt::NoModifier,
                          target->mapTo(FForm.get(), pos));
        QMenu* menu = nullptr;
        // Polls for up to 5000 ms for a visible menu. After a timeout it returns whatever the last
        // poll found, which is nullptr when no QMenu was the active popup.
        ProcessEventsUntil(
            [&] {
                menu = qobject_cast<QMenu*>(QApplication::activePopupWidget());
                return menu && menu->isVisible();
            },
            5000);
        return menu;
    }
    // A left click on the menu's item called text.
    static void Choose(QMenu* menu, const QString& text) {
        QAction* action = Action(menu, text);
        ASSERT_NE(action, nullptr) << text.toStdString();
        QTest::mouseClick(menu, Qt::LeftButton, Qt::NoModifier,
                          menu->actionGeometry(action).center());
    }

    std::unique_ptr<TFormMain> FForm;
};

TEST_F(FormMainMenuTest, RightClickOnTheWindowOrItsButtonOpensTheMenu) {
    const QStringList expected = {"Senest sete tegn", "Start ved login", "Om Quorvel", "Afslut"};
    struct TCase {
        const char* Name;
        QWidget* Target;
        QPoint Pos;
    };
    // The same menu is expected whether the click hits a point of the window outside the button or
    // the button itself.
    for (const TCase& c : {TCase{"window", FForm.get(), QPoint(8, 8)},
                           TCase{"button", FForm->InsertTextButton(), QPoint(70, 16)}}) {
        SCOPED_TRACE(c.Name);
        QMenu* menu = RightClick(c.Target, c.Pos);
        ASSERT_NE(menu, nullptr) << "no menu";
        EXPECT_EQ(ActionTexts(menu), expected);
        // Nothing seen yet in this run: greyed out, with nothing under it.
        QAction* recent = Action(menu, "Senest sete tegn");
        ASSERT_NE(recent->menu(), nullptr);
        EXPECT_FALSE(recent->isEnabled());
        EXPECT_TRUE(recent->menu()->isEmpty());
        EXPECT_TRUE(Action(menu, "Start ved login")->isCheckable());
        EXPECT_FALSE(Action(menu, "Start ved login")->isChecked());
        // The menu's top-left corner must lie within 4 pixels of the clicked point on screen,
        // counted as |dx| + |dy|.
        EXPECT_LE((menu->pos() - c.Target->mapToGlobal(c.Pos)).manhattanLength(), 4)
            << "opens where the user clicked";
        // Only the button case saves menu.png, so one run writes a single menu shot.
        if (c.Target != FForm.get()) {
            Screenshot("menu.png");
        }
        QTest::keyClick(menu, Qt::Key_Escape);
        // Without this wait, the next case's RightClick could find this menu still active.
        EXPECT_TRUE(ProcessEventsUntil([&] { return !QApplication::activePopupWidget(); }, 5000));
    }
    EXPECT_TRUE(FForm->isVisible());
    EXPECT_EQ(FForm->size(), QSize(210, 70)) << "the window stays as it is";
}

TEST_F(FormMainMenuTest, StartAtLoginWritesAndRemovesTheEntry) {
    // The path is built from XDG_CONFIG_HOME here, not taken from TAutostart, so the test checks
    // where the file really lands.
    const QString entry = QDir(qEnvironmentVariable("XDG_CONFIG_HOME"))
                              .filePath("autostart/dk.quorvel.Quorvel.desktop");
    ASSERT_FALSE(QFileInfo::exists(entry));

    Choose(RightClick(FForm.get(), {8, 8}), "Start ved login");
    ASSERT_TRUE(ProcessEventsUntil([&] { return QFileInfo::exists(entry); }, 5000));
    // The Exec line must stand whole between two newlines, holding exactly what ExecArgument makes
    // of this test binary's path.
    EXPECT_TRUE(QString::fromUtf8(ReadFile(entry))
                    .contains("\nExec=" +
                              TAutostart::ExecArgument(QCoreApplication::applicationFilePath()) +
                              "\n"));
    QProcess validate;
    // desktop-file-validate must accept the written entry with exit code 0; its output is printed
    // on failure.
    validate.start("desktop-file-validate", {entry});
    ASSERT_TRUE(validate.waitForFinished(30000));
    EXPECT_EQ(validate.exitCode(), 0) << validate.readAll().toStdString();

    QMenu* menu = RightClick(FForm.get(), {8, 8});
    ASSERT_NE(menu, nullptr);
    EXPECT_TRUE(Action(menu, "Start ved login")->isChecked()) << "the menu shows the entry";
    Choose(menu, "Start ved login");
    EXPECT_TRUE(ProcessEventsUntil([&] { return !QFileInfo::exists(entry); }, 5000));
    menu = RightClick(FForm.get(), {8, 8});
    ASSERT_NE(menu, nullptr);
    EXPECT_FALSE(Action(menu, "Start ved login")->isChecked());
}

TEST_F(FormMainMenuTest, AFolderThatRefusesWritesIsToldAndTheMenuGoesOn) {
    const QString folder = QFileInfo(TAutostart::EntryPath()).absolutePath();
    QDir().mkpath(folder);
    // The owner may read and enter the folder but not write in it, so creating the entry fails.
    QFile::setPermissions(folder, QFile::ReadOwner | QFile::ExeOwner);
    TMessageBoxes boxes;
    {
        quorvel::test::TFileModesHold hold;
        ASSERT_TRUE(hold.Holds());
        Choose(RightClick(FForm.get(), {8, 8}), "Start ved login");
        // The wait's own result is not checked; the count of message texts below is.
        ProcessEventsUntil([&] { return !boxes.Texts.isEmpty(); }, 5000);
    }
    ASSERT_EQ(boxes.Texts.size(), 1);
    EXPECT_TRUE(boxes.Texts[0].startsWith(
        QString::fromUtf8("Start ved login kunne ikke slås til: der kan ikke skrives i mappen ") +
        folder))
        << boxes.Texts[0].toStdString();

    // The menu still opens, shows the truth, and works once the folder may be written.
    QMenu* menu = RightClick(FForm.get(), {8, 8});
    ASSERT_NE(menu, nullptr);
    EXPECT_FALSE(Action(menu, "Start ved login")->isChecked());
    // Write permission comes back before the same menu's item is chosen, so this second attempt
    // can succeed and add no message.
    QFile::setPermissions(folder, QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
    Choose(menu, "Start ved login");
    EXPECT_TRUE(ProcessEventsUntil([&] { return TAutostart::IsEnabled(); }, 5000));
    EXPECT_EQ(boxes.Texts.size(), 1);
    EXPECT_TRUE(FForm->isVisible());
}

TEST_F(FormMainMenuTest, AboutNamesVersionServerSettingsAndLicence) {
    QString title;
    QString text;
    QMenu* menu = RightClick(FForm->InsertTextButton(), {70, 16});
    ASSERT_NE(menu, nullptr);
    // Runs inside the box's modal loop.
    QTimer::singleShot(0, [&] {
        QMessageBox* box = nullptr;
        ProcessEventsUntil([&] {
            box = qobject_cast<QMessageBox*>(QApplication::activeModalWidget());
            return box && box->isVisible();
        });
        ASSERT_NE(box, nullptr);
        title = box->windowTitle();
        text = box->text();
        Screenshot("about.png");
        box->accept();
    });
    Choose(menu, "Om Quorvel");
    // Waits up to 10 s for the callback to have copied the box's text.
    ProcessEventsUntil([&] { return !text.isEmpty(); }, 10000);
    EXPECT_EQ(title, "Om Quorvel");
    // Each part must appear somewhere in the text: the version from qv::kVersion, the server URL
    // the form was built with, the settings file and the licence name.
    for (const QString& part :
         {QString("Quorvel ") + qv::kVersion, QString("Videoserver: http://127.0.0.1:1"),
          "Indstillinger: " + FForm->Kernel()->GetConfig().SettingsPath + "quorvel.ini",
          QString("GPL-3.0-or-later")}) {
        EXPECT_TRUE(text.contains(part)) << part.toStdString() << " in " << text.toStdString();
    }
    EXPECT_TRUE(FForm->isVisible());
}

}  // namespace
