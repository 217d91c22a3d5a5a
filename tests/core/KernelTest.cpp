/*
 * Tests how TKernel handles settings: on construction it creates its settings and temp folders and
 * loads defaults without writing a file; SetConfig writes quorvel.ini at once, and a later kernel
 * reads it back. When only the InflectedForms, Mirror or SlowMotion switches change, just their
 * lines are rewritten or appended and the rest of the file stays byte for byte; any other change
 * writes the whole record. The last test checks TFolders::EnsurePrivateFolder.
 */
#include <gtest/gtest.h>

#include <QDir>
#include <QFileInfo>
#include <QStandardPaths>

#include "core/AppLocal.h"
#include "core/Folders.h"
#include "core/Kernel.h"
#include "support/TestEnv.h"

using namespace qv;

TEST(KernelTest, CreatesItsFoldersAndLoadsDefaults) {
    const QString settings = TFolders::SettingsFolder();
    const QString temp = TFolders::TempFolder();
    ASSERT_TRUE(settings.startsWith(qEnvironmentVariable("XDG_CONFIG_HOME")));
    // Both folders must lie under these environment roots, so the removals below stay inside them.
    ASSERT_TRUE(temp.startsWith(qEnvironmentVariable("TMPDIR")));
    QDir(settings).removeRecursively();
    // Removing both makes the kernel create them itself.
    QDir(temp).removeRecursively();

    auto kernel = std::make_shared<TKernel>("http://127.0.0.1:1");
    const TAppConfig config = kernel->GetConfig();
    EXPECT_EQ(config.SettingsPath, settings);
    EXPECT_EQ(config.TempFilePath, temp);
    EXPECT_TRUE(QFileInfo(settings).isDir());
    EXPECT_TRUE(QFileInfo(temp).isDir());
    // The temp folder's name carries the user's numeric id, so users who share TMPDIR get separate
    // folders.
    EXPECT_TRUE(temp.endsWith(QString("/.quorvel-%1/").arg(getuid())));
    EXPECT_DOUBLE_EQ(config.FontSizePercents, 100.0);
    EXPECT_FALSE(QFileInfo::exists(settings + "quorvel.ini"));
    // The word list's copy lies beside the settings file.
    EXPECT_EQ(TAppLocal::GetAppLocalFolder() + "/", settings);
}

TEST(KernelTest, SetConfigWritesAtOnceAndNextKernelReadsIt) {
    {
        auto kernel = std::make_shared<TKernel>("http://127.0.0.1:1");
        TAppConfig config = kernel->GetConfig();
        config.FontSizePercents = 175;
        config.FormViewSize = QSize(900, 500);
        kernel->SetConfig(config);
        EXPECT_TRUE(QFileInfo::exists(config.SettingsPath + "quorvel.ini"));
    }
    auto kernel = std::make_shared<TKernel>("http://127.0.0.1:1");
    EXPECT_DOUBLE_EQ(kernel->GetConfig().FontSizePercents, 175.0);
    EXPECT_EQ(kernel->GetConfig().FormViewSize, QSize(900, 500));
}

TEST(KernelTest, TheInflectedFormsSwitchAloneChangesOnlyItsOwnLine) {
    const QString ini = TFolders::SettingsFolder() + "quorvel.ini";
    // Two values the kernel cannot use as written; they must survive unchanged while only a switch
    // changes.
    const QByteArray before = "[SETTINGS]\nFormViewWidth=0x320\nFontSizePercents=abc\n";
    QDir().mkpath(TFolders::SettingsFolder());
    quorvel::test::WriteFile(ini, before);
    auto kernel = std::make_shared<TKernel>("http://127.0.0.1:1");
    TAppConfig config = kernel->GetConfig();
    // A missing InflectedForms key loads as on.
    ASSERT_TRUE(config.InflectedForms) << "on while the file does not say otherwise";
    config.InflectedForms = false;
    kernel->SetConfig(config);
    EXPECT_EQ(quorvel::test::ReadFile(ini), before + "InflectedForms=0\n");
    EXPECT_FALSE(kernel->GetConfig().InflectedForms);

    // With another value changed too, the whole record is written.
    config.InflectedForms = true;
    config.FontSizePercents = 150;
    kernel->SetConfig(config);
    // Here FontSizePercents changed too, so every field is written in the record's order: the
    // width becomes 800 and FormViewHeight=0 is added.
    EXPECT_EQ(quorvel::test::ReadFile(ini),
              "[SETTINGS]\nFormViewWidth=800\nFontSizePercents=150\nInflectedForms=1\n"
              "FormViewHeight=0\n");
}

TEST(KernelTest, PlaybackSwitchesAloneChangeOnlyTheirOwnLines) {
    const QString ini = TFolders::SettingsFolder() + "quorvel.ini";
    const QByteArray before = "[SETTINGS]\nFormViewWidth=0x320\nMirror=ja\n";
    QDir().mkpath(TFolders::SettingsFolder());
    quorvel::test::WriteFile(ini, before);
    auto kernel = std::make_shared<TKernel>("http://127.0.0.1:1");
    TAppConfig config = kernel->GetConfig();
    // The text "ja" does not load as on, yet that line is still kept until a switch rewrites it.
    ASSERT_FALSE(config.Mirror);
    config.SlowMotion = true;
    config.Mirror = true;
    kernel->SetConfig(config);
    // Changing two switches together still counts as switches only: Mirror is rewritten in place
    // and SlowMotion is appended after it.
    EXPECT_EQ(quorvel::test::ReadFile(ini),
              "[SETTINGS]\nFormViewWidth=0x320\nMirror=1\nSlowMotion=1\n");
    config.SlowMotion = false;
    // Turning a switch off writes 0 on its line instead of removing the line.
    kernel->SetConfig(config);
    EXPECT_EQ(quorvel::test::ReadFile(ini),
              "[SETTINGS]\nFormViewWidth=0x320\nMirror=1\nSlowMotion=0\n");
    kernel.reset();
    const TAppConfig back = std::make_shared<TKernel>("http://127.0.0.1:1")->GetConfig();
    EXPECT_FALSE(back.SlowMotion);
    EXPECT_TRUE(back.Mirror);
}

TEST(FoldersTest, PrivateFolderRefusesLinksAndForeignFiles) {
    const QString root = quorvel::test::MakeTempDir("priv");
    const QString target = root + "/elsewhere";
    QDir().mkpath(target);
    ASSERT_TRUE(QFile::link(target, root + "/link"));
    // A link is refused even with a trailing slash, as are a regular file and an empty path.
    EXPECT_THROW(TFolders::EnsurePrivateFolder(root + "/link/"), std::runtime_error);
    quorvel::test::WriteFile(root + "/file", "x");
    EXPECT_THROW(TFolders::EnsurePrivateFolder(root + "/file"), std::runtime_error);
    EXPECT_THROW(TFolders::EnsurePrivateFolder(""), std::runtime_error);

    QDir().mkpath(root + "/open");
    // In Qt's flag layout 0x7777 sets every read, write and execute flag for owner, user, group
    // and others.
    QFile::setPermissions(root + "/open", QFile::Permissions(0x7777));
    TFolders::EnsurePrivateFolder(root + "/open/");
    // After the call, neither group nor others can read the folder.
    EXPECT_EQ(QFileInfo(root + "/open").permissions() & (QFile::ReadOther | QFile::ReadGroup),
              QFile::Permissions());
    TFolders::EnsurePrivateFolder(root + "/new/deep/");
    EXPECT_TRUE(QFileInfo(root + "/new/deep").isDir());
}
