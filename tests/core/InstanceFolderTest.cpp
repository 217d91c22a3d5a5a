// Where the one-instance lock lives: a folder of the program's own inside the session's runtime
// folder, whatever that folder looks like, and fallbacks that another user cannot take first.
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <optional>

#include "core/Folders.h"
#include "support/TestEnv.h"

using quorvel::test::TestRoot;
using qv::TFolders;

namespace {

constexpr uid_t kNobody = 65534;

// Sets (or, with nullopt, removes) an environment variable and puts it back at the end.
class TEnvSet {
  public:
    TEnvSet(const char* name, const std::optional<QString>& value) : FName(name) {
        if (qEnvironmentVariableIsSet(name)) {
            FSaved = qgetenv(name);
        }
        if (value) {
            qputenv(name, value->toUtf8());
        } else {
            qunsetenv(name);
        }
    }
    ~TEnvSet() {
        if (FSaved) {
            qputenv(FName, *FSaved);
        } else {
            qunsetenv(FName);
        }
    }

  private:
    const char* FName;
    std::optional<QByteArray> FSaved;
};

mode_t ModeOf(const QString& path) {
    struct stat st {};
    return ::lstat(QFile::encodeName(path).constData(), &st) == 0 ? (st.st_mode & 07777) : 0;
}

uid_t OwnerOf(const QString& path) {
    struct stat st {};
    ::lstat(QFile::encodeName(path).constData(), &st);
    return st.st_uid;
}

// A fresh folder with a short path: the folder must leave room for the socket's name.
QString ShortTempDir() {
    static int count = 0;
    const QString path = TestRoot() + "/i" + QString::number(++count);
    QDir(path).removeRecursively();
    QDir().mkpath(path);
    return path;
}

// A folder of another user's (root makes one for nobody); false when this process cannot.
bool MakeForeignFolder(const QString& path) {
    return QDir().mkpath(path) &&
           ::chown(QFile::encodeName(path).constData(), kNobody, kNobody) == 0;
}

class InstanceFolderTest : public ::testing::Test {
  protected:
    void SetUp() override {
        FRoot = ShortTempDir();
        QDir(FRoot).mkpath("tmp");
        QDir(FRoot).mkpath("cache");
    }
    QString Cache() const { return FRoot + "/cache"; }
    QString Tmp() const { return FRoot + "/tmp"; }
    QString TmpFallback() const { return Tmp() + "/.quorvel-run-" + QString::number(::getuid()); }
    QString CacheFallback() const { return Cache() + "/quorvel/"; }

    QString FRoot;
};

// The runtime folder as sessions leave it: used through a folder of our own in it, its own
// rights untouched; one that is not the user's, or not there, is passed over for the cache.
TEST_F(InstanceFolderTest, TheRuntimeFolderIsUsedThroughAFolderOfOurOwnOrPassedOver) {
    struct TCase {
        const char* Name;
        // Makes the runtime folder under root; returns the value of XDG_RUNTIME_DIR, or nullopt.
        std::optional<QString> (*Make)(const QString& root);
        bool Used;
        bool NeedsRoot;
    };
    const TCase cases[] = {
        {"private",
         [](const QString& r) -> std::optional<QString> {
             QDir().mkpath(r + "/run");
             ::chmod(QFile::encodeName(r + "/run").constData(), 0700);
             return r + "/run";
         },
         true, false},
        {"0755",
         [](const QString& r) -> std::optional<QString> {
             QDir().mkpath(r + "/run");
             ::chmod(QFile::encodeName(r + "/run").constData(), 0755);
             return r + "/run";
         },
         true, false},
        {"symbolic link",
         [](const QString& r) -> std::optional<QString> {
             QDir().mkpath(r + "/real");
             ::chmod(QFile::encodeName(r + "/real").constData(), 0700);
             QFile::link(r + "/real", r + "/run");
             return r + "/run";
         },
         true, false},
        {"another user's",
         [](const QString& r) -> std::optional<QString> {
             MakeForeignFolder(r + "/run");
             return r + "/run";
         },
         false, true},
        {"missing", [](const QString& r) -> std::optional<QString> { return r + "/gone"; }, false,
         false},
        {"a file",
         [](const QString& r) -> std::optional<QString> {
             QFile f(r + "/run");
             f.open(QIODevice::WriteOnly);
             return r + "/run";
         },
         false, false},
        {"unset", [](const QString&) -> std::optional<QString> { return std::nullopt; }, false,
         false},
    };
    for (const TCase& c : cases) {
        SCOPED_TRACE(c.Name);
        if (c.NeedsRoot && ::getuid() != 0) {
            continue;  // only root can make another user's folder
        }
        const QString root = ShortTempDir();
        const std::optional<QString> runtime = c.Make(root);
        const mode_t before = runtime ? ModeOf(*runtime) : 0;
        TEnvSet r("XDG_RUNTIME_DIR", runtime);
        TEnvSet k("XDG_CACHE_HOME", Cache());
        TEnvSet t("TMPDIR", Tmp());

        const QString folder = TFolders::InstanceFolder();
        if (c.Used) {
            EXPECT_EQ(folder, *runtime + "/quorvel/");
            EXPECT_EQ(ModeOf(*runtime), before) << "the session's folder was changed";
        } else {
            EXPECT_TRUE(folder.startsWith(CacheFallback())) << folder.toStdString();
        }
        EXPECT_EQ(ModeOf(folder), mode_t(0700));
        EXPECT_EQ(OwnerOf(folder), ::getuid());
        EXPECT_EQ(TFolders::InstanceFolder(), folder) << "a second start looks elsewhere";
        QDir(folder).removeRecursively();
    }
}

// A place whose path leaves no room for the socket's name is passed over for one that does;
// when every place is that long, the first is taken all the same: the lock still keeps one
// program, and the start never fails for a long path.
TEST_F(InstanceFolderTest, LongPathsAreTakenLastButNeverStopTheStart) {
    const QString deep = FRoot + "/" + QString(70, u'd');
    QDir().mkpath(deep + "/tmp");
    TEnvSet r("XDG_RUNTIME_DIR", std::nullopt);
    TEnvSet k("XDG_CACHE_HOME", deep + "/cache");
    {
        TEnvSet t("TMPDIR", Tmp());
        EXPECT_EQ(TFolders::InstanceFolder(), TmpFallback() + "/");
    }
    TEnvSet t("TMPDIR", deep + "/tmp");
    const QString folder = TFolders::InstanceFolder();
    EXPECT_TRUE(folder.startsWith(deep + "/cache/quorvel/")) << folder.toStdString();
    EXPECT_EQ(ModeOf(folder), mode_t(0700));
}

// Fallbacks that another user made first are passed over; only when no private place exists
// at all does the start fail, with a Danish message naming the places.
TEST_F(InstanceFolderTest, FallbacksPlantedByAnotherUserArePassedOver) {
    if (::getuid() != 0) {
        GTEST_SKIP() << "only root can make folders of another user";
    }
    TEnvSet r("XDG_RUNTIME_DIR", std::nullopt);
    TEnvSet k("XDG_CACHE_HOME", Cache());
    TEnvSet t("TMPDIR", Tmp());

    // The predictable name in the shared temporary folder is another user's: the cache serves.
    ASSERT_TRUE(MakeForeignFolder(TmpFallback()));
    const QString inCache = TFolders::InstanceFolder();
    EXPECT_TRUE(inCache.startsWith(CacheFallback())) << inCache.toStdString();
    EXPECT_EQ(OwnerOf(TmpFallback()), kNobody) << "another user's folder was touched";

    // No cache either: the temporary folder's own name, when it is free.
    QDir(Cache()).removeRecursively();
    ASSERT_TRUE(MakeForeignFolder(Cache() + "/quorvel"));
    QDir(TmpFallback()).removeRecursively();
    EXPECT_EQ(TFolders::InstanceFolder(), TmpFallback() + "/");

    // Nowhere at all.
    QDir(TmpFallback()).removeRecursively();
    ASSERT_TRUE(MakeForeignFolder(TmpFallback()));
    try {
        TFolders::InstanceFolder();
        ADD_FAILURE() << "no error";
    } catch (const std::runtime_error& e) {
        const QString message = QString::fromUtf8(e.what());
        EXPECT_TRUE(message.contains(QString::fromUtf8("Ingen privat mappe"))) << e.what();
        EXPECT_TRUE(message.contains(TmpFallback())) << e.what();
    }
}

}  // namespace
