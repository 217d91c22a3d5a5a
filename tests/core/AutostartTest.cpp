// The autostart entry: written where XDG_CONFIG_HOME says, valid for desktop-file-validate, its
// Exec run by a real desktop-entry launcher (GLib's gio) starts the program even from an awkward
// path, removed again, and a folder that refuses writes gives a Danish message.
#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QStandardPaths>

#include "core/Autostart.h"
#include "support/FileModes.h"
#include "support/TestEnv.h"

using quorvel::test::MakeTempDir;
using quorvel::test::ProcessEventsUntil;
using quorvel::test::ReadFile;
using quorvel::test::WriteFile;
using qv::TAutostart;

namespace {

// desktop-file-validate's verdict: empty when the entry is valid.
QString ValidationErrors(const QString& path) {
    QProcess validate;
    validate.setProcessChannelMode(QProcess::MergedChannels);
    validate.start("desktop-file-validate", {path});
    if (!validate.waitForFinished(30000)) {
        return "desktop-file-validate did not run";
    }
    const QString out = QString::fromUtf8(validate.readAll());
    return validate.exitCode() == 0 && !out.contains("error") ? QString() : out;
}

class AutostartTest : public ::testing::Test {
  protected:
    void SetUp() override {
        FConfig = MakeTempDir("config");
        FSavedConfig = qgetenv("XDG_CONFIG_HOME");
        qputenv("XDG_CONFIG_HOME", FConfig.toUtf8());
    }
    void TearDown() override { qputenv("XDG_CONFIG_HOME", FSavedConfig); }

    QString FConfig;
    QByteArray FSavedConfig;
};

TEST_F(AutostartTest, EnableWritesAValidEntryWhereXdgConfigHomeSaysAndDisableRemovesIt) {
    const QString entry = FConfig + "/autostart/dk.quorvel.Quorvel.desktop";
    EXPECT_EQ(TAutostart::EntryPath(), entry);
    EXPECT_FALSE(TAutostart::IsEnabled());

    TAutostart::Enable("/usr/bin/quorvel");
    EXPECT_TRUE(TAutostart::IsEnabled());
    ASSERT_TRUE(QFileInfo(entry).isFile());
    EXPECT_EQ(ValidationErrors(entry), QString());
    const QString text = QString::fromUtf8(ReadFile(entry));
    EXPECT_TRUE(text.contains("\nExec=/usr/bin/quorvel\n")) << text.toStdString();
    EXPECT_TRUE(text.contains("\nName=Quorvel\n"));
    EXPECT_EQ(QDir(FConfig + "/autostart").entryList(QDir::Files | QDir::Hidden).size(), 1)
        << "no temporary file is left";

    // Again: the same one entry.
    TAutostart::Enable("/usr/bin/quorvel");
    EXPECT_EQ(QString::fromUtf8(ReadFile(entry)), text);

    TAutostart::Disable();
    EXPECT_FALSE(TAutostart::IsEnabled());
    EXPECT_FALSE(QFileInfo::exists(entry));
    TAutostart::Disable();  // nothing to remove: no error
}

// Program paths that a desktop entry must quote or escape; each entry is started by gio as a
// session starts autostart entries, and the program it names must be the one that runs. (A '%'
// is written "%%" as the format asks, but GLib looks for the program before it reads that, so
// gio cannot start such a path: the validator alone checks it, below.)
TEST_F(AutostartTest, TheEntryStartsTheProgramFromAnAwkwardPath) {
    if (QStandardPaths::findExecutable("gio").isEmpty()) {
        GTEST_SKIP() << "needs gio (libglib2.0-bin)";
    }
    const QString bin = MakeTempDir("bin");
    for (const QString& name : {QString("plain"), QString("with space"), QString("a\"quote"),
                                QString("dollar$HOME"), QString("back\\slash"), QString("tick`x'y"),
                                QString("line\nbreak\ttab"), QString::fromUtf8("æøå")}) {
        SCOPED_TRACE(name.toStdString());
        const QString folder = bin + "/" + name;
        QDir().mkpath(folder);
        const QString marker = folder + "/ran";
        const QString program = folder + "/quorvel";
        // Writes its own path, so the test sees which program ran
        // (renamed into place, so the test never reads it half written).
        WriteFile(program,
                  "#!/bin/sh\nd=$(dirname \"$0\")\n"
                  "printf '%s' \"$0\" > \"$d/ran.part\" && mv \"$d/ran.part\" \"$d/ran\"\n");
        QFile::setPermissions(program, QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);

        TAutostart::Enable(program);
        EXPECT_EQ(ValidationErrors(TAutostart::EntryPath()), QString());
        QProcess gio;
        gio.setProcessChannelMode(QProcess::MergedChannels);
        gio.start("gio", {"launch", TAutostart::EntryPath()});
        ASSERT_TRUE(gio.waitForFinished(30000));
        EXPECT_EQ(gio.exitCode(), 0) << gio.readAll().toStdString();
        EXPECT_TRUE(ProcessEventsUntil([&] { return QFileInfo::exists(marker); }, 10000));
        EXPECT_EQ(QString::fromUtf8(ReadFile(marker)), program);
    }
    TAutostart::Enable(bin + "/percent%f/quorvel");
    EXPECT_EQ(ValidationErrors(TAutostart::EntryPath()), QString());
    EXPECT_TRUE(QString::fromUtf8(ReadFile(TAutostart::EntryPath()))
                    .contains("\nExec=" + bin + "/percent%%f/quorvel\n"));
}

// "Start ved login" shows what the desktop will do: an entry that the desktop (or the user in
// its settings) switched off reads as off, and switching on again writes a fresh entry.
TEST_F(AutostartTest, AnEntrySwitchedOffByTheDesktopReadsAsOffUntilWrittenAfresh) {
    struct TCase {
        const char* Name;
        const char* Line;  // added to the written entry's group
        bool On;
    };
    const TCase cases[] = {
        {"as written", nullptr, true},
        {"Hidden=true", "Hidden=true", false},
        {"Hidden=false", "Hidden=false", true},
        {"GNOME switch off", "X-GNOME-Autostart-enabled=false", false},
        {"GNOME switch off, spaced", "X-GNOME-Autostart-enabled = false", false},
        {"in another group", "[Desktop Action x]\nHidden=true", true},
    };
    for (const TCase& c : cases) {
        SCOPED_TRACE(c.Name);
        TAutostart::Enable("/usr/bin/quorvel");
        QByteArray text = ReadFile(TAutostart::EntryPath());
        if (c.Line) {
            // The desktop rewrites the whole entry; here the switch goes last, as GNOME puts it.
            text = text.replace("X-GNOME-Autostart-enabled=true\n", "") + c.Line + "\n";
            WriteFile(TAutostart::EntryPath(), text);
        }
        EXPECT_EQ(TAutostart::IsEnabled(), c.On);
        TAutostart::Enable("/usr/bin/quorvel");
        EXPECT_TRUE(TAutostart::IsEnabled()) << "switching on again did not write a fresh entry";
        EXPECT_EQ(ReadFile(TAutostart::EntryPath()), TAutostart::EntryText("/usr/bin/quorvel"));
    }
}

// The entry names the program in TryExec: once the program is gone (the package removed), a
// desktop-entry launcher skips the entry. Its Exec is pointed at a program that is still there,
// so that only TryExec can stop the launch.
TEST_F(AutostartTest, AnEntryForAProgramThatIsGoneIsSkipped) {
    if (QStandardPaths::findExecutable("gio").isEmpty()) {
        GTEST_SKIP() << "needs gio (libglib2.0-bin)";
    }
    const QString bin = MakeTempDir("bin");
    const QString stayed = bin + "/stayed";
    WriteFile(stayed, "#!/bin/sh\ntouch \"$0.ran\"\n");
    QFile::setPermissions(stayed, QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
    const QString program = bin + "/with space/quorvel";
    WriteFile(program, "#!/bin/sh\n");
    TAutostart::Enable(program);
    const QString text = QString::fromUtf8(ReadFile(TAutostart::EntryPath()));
    EXPECT_TRUE(text.contains("\nTryExec=" + program + "\n")) << text.toStdString();
    QStringList lines = text.split(u'\n');
    for (QString& line : lines) {
        if (line.startsWith("Exec=")) {
            line = "Exec=" + stayed;
        }
    }
    WriteFile(TAutostart::EntryPath(), lines.join(u'\n').toUtf8());

    const auto launch = [] {
        QProcess gio;
        gio.setProcessChannelMode(QProcess::MergedChannels);
        gio.start("gio", {"launch", TAutostart::EntryPath()});
        return gio.waitForFinished(30000) && gio.exitCode() == 0;
    };
    QFile::setPermissions(program, QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
    EXPECT_TRUE(launch()) << "the program is there";
    EXPECT_TRUE(ProcessEventsUntil([&] { return QFileInfo::exists(stayed + ".ran"); }, 10000));
    QFile::remove(stayed + ".ran");
    ASSERT_TRUE(QFile::remove(program));
    EXPECT_FALSE(launch()) << "the entry was not skipped";
    ProcessEventsUntil([] { return false; }, 300);
    EXPECT_FALSE(QFileInfo::exists(stayed + ".ran"));
}

TEST_F(AutostartTest, AFolderThatRefusesWritesGivesADanishMessageAndChangesNothing) {
    const QString folder = FConfig + "/autostart";
    const QFileDevice::Permissions readOnly = QFile::ReadOwner | QFile::ExeOwner;
    const QFileDevice::Permissions writable = readOnly | QFile::WriteOwner;

    // Turning on: the folder exists but is read-only.
    QDir().mkpath(folder);
    QFile::setPermissions(folder, readOnly);
    {
        quorvel::test::TFileModesHold hold;
        ASSERT_TRUE(hold.Holds());
        try {
            TAutostart::Enable("/usr/bin/quorvel");
            ADD_FAILURE() << "no error";
        } catch (const std::runtime_error& e) {
            const QString message = QString::fromUtf8(e.what());
            EXPECT_TRUE(message.startsWith(QString::fromUtf8(
                "Start ved login kunne ikke slås til: der kan ikke skrives i mappen " +
                folder.toUtf8())))
                << e.what();
        }
        EXPECT_FALSE(TAutostart::IsEnabled());
    }
    EXPECT_TRUE(QDir(folder).isEmpty());

    // Turning off: the entry is there and the folder turned read-only since.
    QFile::setPermissions(folder, writable);
    TAutostart::Enable("/usr/bin/quorvel");
    QFile::setPermissions(folder, readOnly);
    {
        quorvel::test::TFileModesHold hold;
        try {
            TAutostart::Disable();
            ADD_FAILURE() << "no error";
        } catch (const std::runtime_error& e) {
            EXPECT_TRUE(QString::fromUtf8(e.what()).startsWith(
                QString::fromUtf8("Start ved login kunne ikke slås fra: ")))
                << e.what();
        }
        EXPECT_TRUE(TAutostart::IsEnabled());
    }
    QFile::setPermissions(folder, writable);
    TAutostart::Disable();
    EXPECT_FALSE(TAutostart::IsEnabled());
}

}  // namespace
