/*
 * Tests TFileManager, which hands out unique video paths in a temp folder it creates privately,
 * deletes only paths it registered, keeps a cache from word id to path that drops entries idle for
 * three minutes, and removes its folder when destroyed. The fixture gives each manager a clock
 * lambda that reads FNow, so cache ages are set with AdvanceMs instead of by waiting. The last
 * test checks that a kernel owns such a manager on its configured temp folder and that the folder
 * goes once every holder has let go.
 */
#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QRegularExpression>
#include <memory>

#include "core/FileManager.h"
#include "core/Kernel.h"
#include "support/TestEnv.h"

using quorvel::test::MakeTempDir;
using quorvel::test::WriteFile;
using qv::TFileManager;

namespace {

// 24 × 60 × 60 × 1000; the manager's clock counts days as a fraction, so milliseconds are divided
// by this.
constexpr double kMsPerDay = 86400000.0;

class FileManagerTest : public ::testing::Test {
  protected:
    void SetUp() override {
        FRoot = MakeTempDir("fm");
        FTemp = FRoot + "/temp";
        // The lambda reads FNow on each call, so later AdvanceMs calls move the manager's clock;
        // FManager is declared after FNow and is therefore destroyed first, while FNow still
        // exists.
        FManager = std::make_unique<TFileManager>(FTemp, [this] { return FNow; });
    }

    // For example, 180000 ms adds 180000 / 86400000 ≈ 0.00208 days to FNow.
    void AdvanceMs(double ms) { FNow += ms / kMsPerDay; }

    // A registered path with a file at it, as the video window leaves it after a download.
    QString DownloadedFile(const QString& wordId) {
        // WriteFile returns the path it wrote, so the result is both registered and present on
        // disk.
        return WriteFile(FManager->RegisterNewPath(wordId), "video of " + wordId.toUtf8());
    }

    QString FRoot;
    QString FTemp;
    vonk::TDateTime FNow = 46000.5;  // a fixed local time in 2025
    std::unique_ptr<TFileManager> FManager;
};

TEST_F(FileManagerTest, NewPathsAreUniqueUpperCaseGuidNamesInTheTempFolder) {
    struct Case {
        QString WordId;
        QString Prefix;
    };
    const Case cases[] = {
        {"", "qv"}, {"1234", "1234"}, {"-7", "-7"}, {"hus og have", "hus og have"}};
    const QRegularExpression guidName(
        "^(.*)-\\{[0-9A-F]{8}-[0-9A-F]{4}-[0-9A-F]{4}-[0-9A-F]{4}-[0-9A-F]{12}\\}\\.mp4$");
    for (const Case& c : cases) {
        SCOPED_TRACE(c.WordId.toStdString());
        const QString first = FManager->GetNewTempPath(c.WordId);
        const QString second = FManager->RegisterNewPath(c.WordId);
        // GetNewTempPath and RegisterNewPath both draw fresh names, so two calls with the same id
        // never collide.
        EXPECT_NE(first, second);
        for (const QString& path : {first, second}) {
            EXPECT_TRUE(path.startsWith(FTemp + "/")) << path.toStdString();
            const QString name = path.mid(FTemp.size() + 1);
            const QRegularExpressionMatch m = guidName.match(name);
            ASSERT_TRUE(m.hasMatch()) << name.toStdString();
            EXPECT_EQ(m.captured(1), c.Prefix);
            EXPECT_FALSE(QFileInfo::exists(path)) << "no file is created";
        }
    }
}

// The constructor creates every missing level of the path, leaves the last folder with no group or
// other rights, and joins names with one slash even when the given path ends in one.
TEST(FileManagerFolderTest, FolderIsCreatedPrivateAndJoinedWithOneSeparator) {
    const QString root = MakeTempDir("fmjoin");
    TFileManager trailing(root + "/a/b/");
    const QFileDevice::Permissions others = QFileDevice::ReadGroup | QFileDevice::WriteGroup |
                                            QFileDevice::ExeGroup | QFileDevice::ReadOther |
                                            QFileDevice::WriteOther | QFileDevice::ExeOther;
    EXPECT_EQ(QFileInfo(root + "/a/b").permissions() & others, QFileDevice::Permissions());
    EXPECT_TRUE(trailing.GetNewTempPath("5").startsWith(root + "/a/b/5-{"));
    EXPECT_FALSE(trailing.GetNewTempPath("5").contains("//"));
}

TEST(FileManagerFolderTest, LinkedFolderIsRefusedAndLeftAlone) {
    const QString root = MakeTempDir("fmunsafe");
    QDir().mkpath(root + "/real");
    ASSERT_TRUE(QFile::link(root + "/real", root + "/link"));
    // A folder reached through a symbolic link makes the constructor throw, and its target
    // survives.
    EXPECT_THROW(TFileManager(root + "/link"), std::runtime_error);
    EXPECT_TRUE(QFileInfo::exists(root + "/real")) << "a refused folder is not removed";
}

TEST_F(FileManagerTest, WordIdThatCouldLeaveTheFolderRaises) {
    const QString bad[] = {
        "..", ".", "../../etc/passwd", "a/b", "a\\b", "/abs", QString::fromUtf16(u"a\0b", 3)};
    for (const QString& wordId : bad) {
        SCOPED_TRACE(wordId.toStdString());
        EXPECT_THROW(FManager->GetNewTempPath(wordId), std::exception);
        EXPECT_THROW(FManager->RegisterNewPath(wordId), std::exception);
    }
    // Dots inside a name are harmless.
    EXPECT_NO_THROW(FManager->GetNewTempPath("..a"));
    // Neither the rejected calls nor the accepted one create anything in the folder.
    EXPECT_EQ(QDir(FTemp).entryList(QDir::AllEntries | QDir::NoDotAndDotDot | QDir::Hidden),
              QStringList());
}

TEST_F(FileManagerTest, DeleteFileRemovesOnlyRegisteredFilesAndKeepsFailedOnesRegistered) {
    const QString registered = DownloadedFile("1");
    // A successful deletion also unregisters the path, which is why the second DeleteFile below
    // leaves the rewritten file in place.
    FManager->DeleteFile(registered);
    EXPECT_FALSE(QFileInfo::exists(registered));
    // Forgotten after a successful deletion: a new file there stays.
    WriteFile(registered, "again");
    FManager->DeleteFile(registered);
    EXPECT_TRUE(QFileInfo::exists(registered));

    const QString stranger = WriteFile(FTemp + "/not-ours.mp4", "x");
    FManager->DeleteFile(stranger);
    EXPECT_TRUE(QFileInfo::exists(stranger));

    // A registered path whose file vanished: nothing reported, still registered.
    const QString vanished = FManager->RegisterNewPath("2");
    // Deleting a registered path whose file is missing does not throw, and the path stays
    // registered, so the later file there is removed.
    EXPECT_NO_THROW(FManager->DeleteFile(vanished));
    WriteFile(vanished, "late");
    FManager->DeleteFile(vanished);
    EXPECT_FALSE(QFileInfo::exists(vanished));
}

TEST_F(FileManagerTest, CacheLookupAndFirstPathWins) {
    QString path = "left over";
    // A miss sets the output path to "" rather than leaving what the caller had.
    EXPECT_FALSE(FManager->TryToGetFromCache("404", path));
    EXPECT_EQ(path, "");

    const QString first = DownloadedFile("7");
    const QString second = DownloadedFile("7");
    FManager->AddToCache("7", first);
    // A second AddToCache for a word already cached keeps the first path.
    FManager->AddToCache("7", second);
    ASSERT_TRUE(FManager->TryToGetFromCache("7", path));
    EXPECT_EQ(path, first);
    EXPECT_TRUE(QFileInfo::exists(second)) << "the losing path is not the cache's to delete";

    // A hit does not look at the file.
    QFile::remove(first);
    ASSERT_TRUE(FManager->TryToGetFromCache("7", path));
    EXPECT_EQ(path, first);
}

// An entry is purged when a later AddToCache for another word finds its age, in either direction,
// at 180000 ms or more; its file is deleted with it. A negative age covers a clock that has moved
// back.
TEST_F(FileManagerTest, PurgeDropsEntriesIdleForThreeMinutesOrFromTheFuture) {
    struct Case {
        const char* Name;
        double AgeMs;  // now minus LastUsed at the purge
        bool Kept;
    };
    const Case cases[] = {
        {"just under three minutes", 179999, true},
        {"three minutes", 180000, false},
        {"an hour", 3600000, false},
        {"just under three minutes ahead", -179999, true},
        {"three minutes ahead", -180000, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.Name);
        const QString video = DownloadedFile("11");
        FManager->AddToCache("11", video);
        AdvanceMs(c.AgeMs);
        const QString other = DownloadedFile("12");
        FManager->AddToCache("12", other);

        QString path;
        EXPECT_EQ(FManager->TryToGetFromCache("11", path), c.Kept);
        EXPECT_EQ(QFileInfo::exists(video), c.Kept);
        EXPECT_TRUE(FManager->TryToGetFromCache("12", path)) << "the new entry is fresh";

        // Start the next case from an empty cache.
        AdvanceMs(3600000);
        FManager->AddToCache("13", DownloadedFile("13"));
        AdvanceMs(3600000);
        FManager->AddToCache("14", DownloadedFile("14"));
        ASSERT_FALSE(FManager->TryToGetFromCache("13", path));
    }
}

TEST_F(FileManagerTest, HitMakesAnEntryFreshAgain) {
    FManager->AddToCache("21", DownloadedFile("21"));
    AdvanceMs(170000);
    QString path;
    ASSERT_TRUE(FManager->TryToGetFromCache("21", path));
    // The hit resets the entry's age, so at 179 s it is still under the limit even though 349 s
    // have passed since the add.
    AdvanceMs(179000);  // 349 s after the add, 179 s after the hit
    FManager->AddToCache("22", DownloadedFile("22"));
    EXPECT_TRUE(FManager->TryToGetFromCache("21", path));
    EXPECT_TRUE(QFileInfo::exists(path));
}

TEST_F(FileManagerTest, FreshEntryWhoseFileVanishedIsDroppedByAnAddForAnotherWord) {
    const QString gone = DownloadedFile("31");
    FManager->AddToCache("31", gone);
    QFile::remove(gone);
    // An add for another word also drops an entry that is still fresh when its file no longer
    // exists.
    FManager->AddToCache("32", DownloadedFile("32"));
    QString path;
    EXPECT_FALSE(FManager->TryToGetFromCache("31", path));
    EXPECT_TRUE(FManager->TryToGetFromCache("32", path));
}

TEST_F(FileManagerTest, DestructionRemovesTheFolderWithUnregisteredContent) {
    const QString registered = DownloadedFile("41");
    FManager->AddToCache("41", registered);
    WriteFile(FTemp + "/stranger.mp4", "not registered");
    WriteFile(FTemp + "/sub/deeper/file.txt", "nested");
    const QString outside = WriteFile(FRoot + "/outside.txt", "keep");
    // Destruction removes the folder recursively, unregistered and nested files included, but
    // nothing beside it.
    FManager.reset();
    EXPECT_FALSE(QFileInfo::exists(FTemp));
    EXPECT_TRUE(QFileInfo::exists(outside));
}

TEST(KernelFileManagerTest, KernelOwnsTheManagerOnItsTempFolderAndRemovesItAtTheEnd) {
    auto kernel = std::make_shared<qv::TKernel>("http://127.0.0.1:1");
    const QString temp = kernel->GetConfig().TempFilePath;
    std::shared_ptr<TFileManager> fm = kernel->GetFileManager();
    ASSERT_TRUE(fm);
    const QString video = WriteFile(fm->RegisterNewPath("9"), "v");
    EXPECT_TRUE(video.startsWith(temp));
    kernel->GetSignWordsManager()->WaitForTaskCompleted();  // its task holds the manager too
    // The folder goes only when the last owner lets go, so the test waits for the task and drops
    // both its own pointer and the kernel before checking.
    fm.reset();
    kernel.reset();
    EXPECT_FALSE(QFileInfo::exists(temp));
}

}  // namespace
