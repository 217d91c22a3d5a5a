// The settings folder taken away or made read-only after start: every save raises the one
// message, never leaves a half-written or stray file, and the next save after the folder is
// back works.
#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <functional>

#include "core/AppConfig.h"
#include "support/FileModes.h"
#include "support/TestEnv.h"

using quorvel::test::MakeTempDir;
using quorvel::test::ReadFile;
using quorvel::test::WriteFile;
using qv::TAppConfig;

namespace {

// The comment line and the [Other] section ahead of [SETTINGS] let the last check see that a save
// after mending keeps what precedes the settings section.
const QByteArray kOldIni =
    "; kept by hand\n[Other]\nA=1\n[SETTINGS]\nFontSizePercents=125\nFormViewWidth=800\n"
    "FormViewHeight=600\n";

// Break and Mend must be used as a pair: Mend puts the folder back at the same path so that the
// following save can succeed.
struct TFolderFault {
    const char* Name;
    // Breaks the folder; returns whether the old file is still there to be kept whole.
    std::function<bool(const QString& folder)> Break;
    std::function<void(const QString& folder)> Mend;
};

void PrintTo(const TFolderFault& c, std::ostream* os) {
    *os << c.Name;
}

// Read and execute only: the folder can be listed and its files opened, but no entry can be
// created, renamed or removed in it.
const QFileDevice::Permissions kReadOnly =
    QFileDevice::ReadOwner | QFileDevice::ExeOwner | QFileDevice::ReadUser | QFileDevice::ExeUser;
const QFileDevice::Permissions kWritable =
    kReadOnly | QFileDevice::WriteOwner | QFileDevice::WriteUser;

const TFolderFault kFaults[] = {
    {"Deleted",
     [](const QString& folder) {
         // The old ini goes with the folder, so there is nothing left to keep whole.
         QDir(folder).removeRecursively();
         return false;
     },
     [](const QString& folder) { QDir().mkpath(folder); }},
    {"ReplacedByAFile",
     [](const QString& folder) {
         QDir(folder).removeRecursively();
         // cleanPath drops the trailing slash of folder, so the file takes the folder's own name
         // and blocks it.
         WriteFile(QDir::cleanPath(folder), "not a folder");
         return false;
     },
     [](const QString& folder) {
         QFile::remove(QDir::cleanPath(folder));
         QDir().mkpath(folder);
     }},
    // Root would write anyway: the test thread gives up root's override of file modes while
    // it saves (TFileModesHold).
    {"ReadOnly",
     [](const QString& folder) {
         // Only the folder loses its write bits; the ini itself stays writable, so any refusal
         // comes from the folder.
         QFile::setPermissions(QDir::cleanPath(folder), kReadOnly);
         return true;
     },
     [](const QString& folder) { QFile::setPermissions(QDir::cleanPath(folder), kWritable); }},
};

class SettingsFaultTest : public ::testing::TestWithParam<TFolderFault> {};

TEST_P(SettingsFaultTest, SaveRaisesTheMessageKeepsTheOldFileAndWorksOnceTheFolderIsBack) {
    const TFolderFault& fault = GetParam();
    const QString root = MakeTempDir("settingsfault");
    const QString folder = root + "/cfg/";
    const QString ini = folder + "quorvel.ini";
    WriteFile(ini, kOldIni);
    // Loading happens before Break, so config already holds the file's values and only the save
    // meets the broken folder.
    TAppConfig config = TAppConfig::LoadSettings(folder, root + "/tmp/");
    EXPECT_DOUBLE_EQ(config.FontSizePercents, 125.0);

    const bool oldFileStays = fault.Break(folder);
    config.FontSizePercents = 150;
    {
        // The hold lasts only for the failing save; the save after Mend runs without it.
        quorvel::test::TFileModesHold modes;
        ASSERT_TRUE(modes.Holds());
        try {
            TAppConfig::SaveSettings(config);
            ADD_FAILURE() << "the save did not fail";
        } catch (const std::runtime_error& e) {
            // All three faults must yield this same message naming the ini path.
            EXPECT_EQ(QString::fromUtf8(e.what()), "Unable to write to " + ini);
        }
    }
    if (oldFileStays) {
        EXPECT_EQ(ReadFile(ini), kOldIni) << "the old file is whole";
        // The ini must be the only entry, so the failed save left no temporary or backup file
        // beside it.
        EXPECT_EQ(QDir(folder).entryList(QDir::AllEntries | QDir::Hidden | QDir::NoDotAndDotDot),
                  QStringList{"quorvel.ini"});
    } else {
        EXPECT_FALSE(QFileInfo(folder).isDir()) << "nothing recreated the folder";
    }

    fault.Mend(folder);
    // No try here: if the save after mending throws, the test fails.
    TAppConfig::SaveSettings(config);
    const QByteArray now = ReadFile(ini);
    EXPECT_TRUE(now.contains("FontSizePercents=150")) << now.toStdString();
    if (oldFileStays) {
        EXPECT_TRUE(now.startsWith("; kept by hand\n[Other]\nA=1\n")) << now.toStdString();
    }
}

INSTANTIATE_TEST_SUITE_P(, SettingsFaultTest, ::testing::ValuesIn(kFaults),
                         [](const auto& info) { return std::string(info.param.Name); });

}  // namespace
