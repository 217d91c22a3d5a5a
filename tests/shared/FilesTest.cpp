/*
 * Tests JoinPath, which puts exactly one separator between folder and name and throws on an
 * embedded null character. It also tests ReplaceFile, which writes new content through a callback
 * and then either replaces the target whole, optionally stamping its modification time, or throws
 * and leaves the old file. The fixture gives each test a temporary folder holding list.js with the
 * text old. Files lists that folder, hidden entries included, so any leftover temporary file would
 * show up.
 */
#include <gtest/gtest.h>

#include <QDir>
#include <QFileInfo>
#include <QTimeZone>
#include <stdexcept>

#include "shared/Files.h"
#include "support/TestEnv.h"

using quorvel::test::MakeTempDir;
using quorvel::test::ReadFile;
using quorvel::test::WriteFile;
using vonk::JoinPath;
using vonk::ReplaceFile;

namespace {

// A trailing slash or backslash is kept, not doubled. An empty folder gives the bare name, and an
// empty name leaves the path ending in a separator.
TEST(JoinPathTest, OneSeparatorBetweenFolderAndName) {
    struct Case {
        QString Folder;
        QString Name;
        QString Path;
    };
    const Case cases[] = {
        {"/a/b", "c.js", "/a/b/c.js"},      {"/a/b/", "c.js", "/a/b/c.js"},
        {"C:\\a\\", "c.js", "C:\\a\\c.js"}, {"", "c.js", "c.js"},
        {"/", ".quorvel", "/.quorvel"},     {"/a", "", "/a/"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE((c.Folder + " + " + c.Name).toStdString());
        EXPECT_EQ(JoinPath(c.Folder, c.Name), c.Path);
    }
    EXPECT_THROW(JoinPath(QString("/a") + QChar(u'\0'), "b"), std::runtime_error);
    EXPECT_THROW(JoinPath("/a", QString("b") + QChar(u'\0')), std::runtime_error);
}

class ReplaceFileTest : public ::testing::Test {
  protected:
    void SetUp() override {
        FDir = MakeTempDir("replace");
        FPath = WriteFile(FDir + "/list.js", "old");
    }
    QStringList Files() const {
        return QDir(FDir).entryList(QDir::Files | QDir::Hidden | QDir::NoDotAndDotDot);
    }
    static vonk::TWriteFile Writing(const QByteArray& bytes) {
        // The assertion fails the test if the device accepts fewer bytes than given.
        return [bytes](QIODevice& out) { ASSERT_EQ(out.write(bytes), bytes.size()); };
    }

    QString FDir;
    QString FPath;
};

TEST_F(ReplaceFileTest, NewContentWithTheGivenFileTime) {
    const QDateTime stamp(QDate(2015, 10, 21), QTime(7, 28), QTimeZone::utc());
    // Content large enough to go out in several writes, so the stamp check covers the last of
    // them.
    const QByteArray big = QByteArray("x").repeated(300000);
    ReplaceFile(FPath, Writing(big), stamp);
    EXPECT_EQ(ReadFile(FPath), big);
    EXPECT_EQ(QFileInfo(FPath).lastModified(), stamp) << "set after the last buffered write";
    EXPECT_EQ(Files(), QStringList{"list.js"});

    // A target that does not exist yet is created; with no stamp given, its time is not checked.
    const QString fresh = FDir + "/fresh.ini";
    ReplaceFile(fresh, Writing("a=1\n"));
    EXPECT_EQ(ReadFile(fresh), "a=1\n");
}

TEST_F(ReplaceFileTest, FailureLeavesTheOldFileAndNoTemporaryFile) {
    EXPECT_THROW(ReplaceFile(FPath,
                             [](QIODevice& out) {
                                 // The partial output before the throw must not reach the target.
                                 out.write("half");
                                 throw std::runtime_error("given up");
                             }),
                 std::runtime_error);
    EXPECT_EQ(ReadFile(FPath), "old");
    EXPECT_EQ(Files(), QStringList{"list.js"});

    // A folder in the target's place and a path inside a missing folder both make ReplaceFile
    // throw, and neither leaves anything behind.
    QDir().mkpath(FDir + "/folder.js");
    EXPECT_THROW(ReplaceFile(FDir + "/folder.js", Writing("new")), std::runtime_error);
    EXPECT_THROW(ReplaceFile(FDir + "/gone/list.js", Writing("new")), std::runtime_error);
    EXPECT_EQ(Files(), QStringList{"list.js"});
}

}  // namespace
