/*
 * Tests TAppConfig against real files in a fresh temporary folder per test. LoadSettings reads
 * quorvel.ini from the settings folder, creates the settings and temp folders, and falls back to
 * defaults for any missing or unreadable value. SaveSettings, SaveInflectedForms and SaveSwitches
 * rewrite only their own keys in the [SETTINGS] section and leave every other byte as it was. Each
 * table case first removes the whole root, so no file or folder carries over from the case before.
 */
#include <gtest/gtest.h>

#include <QDir>
#include <QFileInfo>
#include <QLocale>

#include "core/AppConfig.h"
#include "support/TestEnv.h"

using qv::TAppConfig;
using namespace quorvel::test;

namespace {

// One load case: the ini bytes written as they are, and the font size percent, width and height
// expected after loading.
struct TLoadCase {
    const char* name;
    QByteArray ini;  // empty: no file at all
    double fontSize;
    int width;
    int height;
};

class AppConfigTest : public ::testing::Test {
  protected:
    // Both paths end in '/' because IniPath appends the file name directly. Neither folder exists
    // yet; LoadSettings must create them, as the checks in LoadTable show.
    void SetUp() override {
        root = MakeTempDir("settings");
        settingsPath = root + "/cfg/";
        tempPath = root + "/tmp/";
    }
    QString IniPath() const { return settingsPath + "quorvel.ini"; }

    QString root, settingsPath, tempPath;
};

}  // namespace

// Defaults are 100 percent and a 0x0 size. Integers may be decimal or hex with a 0x, 0X or $
// prefix: "0x320" gives 800, "$1F" gives 31 and "0X10" gives 16. 99999999999 does not fit an int,
// so the width stays 0.
TEST_F(AppConfigTest, LoadTable) {
    // The fraction is written with the system locale's separator, so "123" + sep + "5" reads as
    // 123.5 in any locale.
    const QString sep = QLocale::system().decimalPoint();
    const TLoadCase cases[] = {
        {"no file", "", 100.0, 0, 0},
        {"abc as font size", "[SETTINGS]\nFontSizePercents=abc\nFormViewWidth=640\n", 100.0, 640,
         0},
        {"hex widths", "[SETTINGS]\nFormViewWidth=0x320\nFormViewHeight=$1F\n", 100.0, 800, 31},
        {"upper-case hex prefix", "[SETTINGS]\nFormViewWidth=0X10\nFormViewHeight= 12 \n", 100.0,
         16, 12},
        {"names ignore case, spaces trimmed",
         "[settings]\r\n fontsizepercents = 150\r\nFORMVIEWHEIGHT=300\r\n", 150.0, 0, 300},
        {"decimal with locale separator", "[SETTINGS]\nFontSizePercents=123" + sep.toUtf8() + "5\n",
         123.5, 0, 0},
        {"key in another section ignored", "[OTHER]\nFormViewWidth=500\n[SETTINGS]\n", 100.0, 0, 0},
        {"out of range integer", "[SETTINGS]\nFormViewWidth=99999999999\n", 100.0, 0, 0},
        {"empty file", "\n", 100.0, 0, 0},
    };
    for (const TLoadCase& c : cases) {
        SCOPED_TRACE(c.name);
        // Removing the root also drops both folders, so every case checks again that loading
        // creates them.
        QDir(root).removeRecursively();
        if (!c.ini.isEmpty()) {
            WriteFile(IniPath(), c.ini);
        }
        const TAppConfig config = TAppConfig::LoadSettings(settingsPath, tempPath);
        EXPECT_DOUBLE_EQ(config.FontSizePercents, c.fontSize);
        EXPECT_EQ(config.FormViewSize, QSize(c.width, c.height));
        EXPECT_EQ(config.SettingsPath, settingsPath);
        EXPECT_EQ(config.TempFilePath, tempPath);
        EXPECT_TRUE(QFileInfo(settingsPath).isDir());
        EXPECT_TRUE(QFileInfo(tempPath).isDir());
        EXPECT_EQ(QFileInfo::exists(IniPath()), !c.ini.isEmpty()) << "loading never writes";
    }
}

// After loading, the temp folder has no read or write bits for group or others.
TEST_F(AppConfigTest, TempFolderIsPrivate) {
    TAppConfig::LoadSettings(settingsPath, tempPath);
    EXPECT_EQ(QFileInfo(tempPath).permissions() &
                  (QFile::ReadOther | QFile::WriteOther | QFile::ReadGroup | QFile::WriteGroup),
              QFile::Permissions());
}

// Keys are saved in the order FontSizePercents, FormViewWidth, FormViewHeight. A whole font size
// is written with no fraction, such as 150. A fraction uses the locale separator and the digits of
// the value as stored, so 123.456f widened to double shows its float rounding.
TEST_F(AppConfigTest, SaveWritesValuesInTheirForms) {
    const QString sep = QLocale::system().decimalPoint();
    struct {
        double font;
        QByteArray written;
    } cases[] = {
        {150.0, "150"},
        {double(123.456f), "123" + sep.toUtf8() + "456001281738"},
        {12.5, "12" + sep.toUtf8() + "5"},
    };
    for (const auto& c : cases) {
        QDir(root).removeRecursively();
        TAppConfig config = TAppConfig::LoadSettings(settingsPath, tempPath);
        config.FontSizePercents = c.font;
        config.FormViewSize = QSize(800, 600);
        TAppConfig::SaveSettings(config);
        EXPECT_EQ(ReadFile(IniPath()), "[SETTINGS]\nFontSizePercents=" + c.written +
                                           "\nFormViewWidth=800\nFormViewHeight=600\n");
        const TAppConfig back = TAppConfig::LoadSettings(settingsPath, tempPath);
        // The value is compared as float, because the written digits need only round back to the
        // same float.
        EXPECT_EQ(float(back.FontSizePercents), float(c.font));
        EXPECT_EQ(back.FormViewSize, QSize(800, 600));
    }
}

// Saving keeps the comment, the other sections, the unknown Theme key and the CRLF endings. The
// existing hex FormViewWidth line is replaced in place in decimal. Missing keys go after the
// section's last key, before its blank line. FontSizePercents under [Last] is left alone.
TEST_F(AppConfigTest, SaveKeepsOtherSectionsAndKeysByteForByte) {
    WriteFile(IniPath(),
              "; kept comment\r\n[Window]\r\nLeft=10\r\n\r\n[SETTINGS]\r\nTheme=dark\r\n"
              "FormViewWidth=0x320\r\n\r\n[Last]\r\nFontSizePercents=1\r\n");
    TAppConfig config = TAppConfig::LoadSettings(settingsPath, tempPath);
    ASSERT_EQ(config.FormViewSize.width(), 800);
    config.FontSizePercents = 200;
    config.FormViewSize = QSize(1024, 700);
    TAppConfig::SaveSettings(config);
    EXPECT_EQ(ReadFile(IniPath()),
              "; kept comment\r\n[Window]\r\nLeft=10\r\n\r\n[SETTINGS]\r\nTheme=dark\r\n"
              "FormViewWidth=1024\r\nFontSizePercents=200\r\nFormViewHeight=700\r\n\r\n"
              "[Last]\r\nFontSizePercents=1\r\n");
}

// The file has no final newline, so one is added before the new [SETTINGS] section, which is
// written with LF endings.
TEST_F(AppConfigTest, SaveAddsSectionToFileWithoutIt) {
    WriteFile(IniPath(), "[Other]\nA=1");
    TAppConfig config = TAppConfig::LoadSettings(settingsPath, tempPath);
    TAppConfig::SaveSettings(config);
    EXPECT_EQ(ReadFile(IniPath()),
              "[Other]\nA=1\n[SETTINGS]\nFontSizePercents=100\nFormViewWidth=0\n"
              "FormViewHeight=0\n");
}

// The folder is removed after loading, so the write fails. The std::runtime_error must carry the
// full ini path.
TEST_F(AppConfigTest, FailedWriteRaisesWithFullFileName) {
    TAppConfig config = TAppConfig::LoadSettings(settingsPath, tempPath);
    QDir(settingsPath).removeRecursively();
    try {
        TAppConfig::SaveSettings(config);
        FAIL() << "saving into a removed folder must raise";
    } catch (const std::runtime_error& e) {
        EXPECT_EQ(QString::fromUtf8(e.what()), "Unable to write to " + IniPath());
    }
}

// InflectedForms is on unless the trimmed value parses as a number other than 1. "2" and "$0" turn
// it off; "ja" and an empty value keep the default. SaveInflectedForms writes only this line, so
// "FontSizePercents=abc" and the hex width survive unchanged.
TEST_F(AppConfigTest, InflectedFormsSwitchIsReadAndSavedAloneKeepingEveryOtherByte) {
    struct TCase {
        const char* Name;
        QByteArray Value;  // the line's value; null: no such line
        bool On;
    };
    // On unless the file says otherwise: an absent or unreadable value is the default.
    const TCase cases[] = {
        {"absent", QByteArray(), true},
        {"on", "1", true},
        {"off", "0", false},
        {"unreadable", "ja", true},
        {"empty", "", true},
        {"spaces", " 1 ", true},
        {"hex one", "0x1", true},
        {"other number", "2", false},
        {"hex zero", "$0", false},
    };
    const QByteArray head =
        "; kept\r\n[SETTINGS]\r\nFormViewWidth=0x320\r\nFontSizePercents=abc\r\n";
    const QByteArray tail = "\r\n[Other]\r\nInflectedForms=1\r\n";
    for (const TCase& c : cases) {
        SCOPED_TRACE(c.Name);
        QDir(root).removeRecursively();
        // A null Value leaves the line out. An empty but non-null Value writes "InflectedForms="
        // with nothing after it.
        const QByteArray line =
            c.Value.isNull() ? QByteArray() : "InflectedForms=" + c.Value + "\r\n";
        WriteFile(IniPath(), head + line + tail);
        TAppConfig config = TAppConfig::LoadSettings(settingsPath, tempPath);
        EXPECT_EQ(config.InflectedForms, c.On);

        // Saving both states in turn checks that a second save replaces the same line and does not
        // add another.
        for (const bool on : {true, false}) {
            config.InflectedForms = on;
            TAppConfig::SaveInflectedForms(config);
            EXPECT_EQ(ReadFile(IniPath()),
                      head + "InflectedForms=" + (on ? "1" : "0") + "\r\n" + tail);
            EXPECT_EQ(TAppConfig::LoadSettings(settingsPath, tempPath).InflectedForms, on);
        }
    }
}

// A fresh config saved with the switch on writes no key for it. Turning it off writes
// "InflectedForms=0". From then on the key is there, so a later save writes "1".
TEST_F(AppConfigTest, SaveSettingsWritesTheSwitchOnlyWhenOffItsDefaultOrAlreadyThere) {
    TAppConfig config = TAppConfig::LoadSettings(settingsPath, tempPath);
    EXPECT_TRUE(config.InflectedForms) << "on for a new user";
    TAppConfig::SaveSettings(config);
    EXPECT_FALSE(ReadFile(IniPath()).contains("InflectedForms")) << "on is the absent key";
    config.InflectedForms = false;
    TAppConfig::SaveSettings(config);
    EXPECT_EQ(ReadFile(IniPath()),
              "[SETTINGS]\nFontSizePercents=100\nFormViewWidth=0\nFormViewHeight=0\n"
              "InflectedForms=0\n");
    EXPECT_FALSE(TAppConfig::LoadSettings(settingsPath, tempPath).InflectedForms);
    config.InflectedForms = true;
    TAppConfig::SaveSettings(config);
    EXPECT_TRUE(ReadFile(IniPath()).endsWith("InflectedForms=1\n"));
    EXPECT_TRUE(TAppConfig::LoadSettings(settingsPath, tempPath).InflectedForms);
}

// SlowMotion and Mirror default to off, the reverse of InflectedForms. "$1" and " 1 " turn a
// switch on; "-1" and unreadable values leave it off. Keys with the same names in [Other] are
// ignored.
TEST_F(AppConfigTest, PlaybackSwitchesAreReadAndSavedAloneKeepingEveryOtherByte) {
    using TSwitch = TAppConfig::TSwitch;
    struct TKey {
        TSwitch Which;
        QByteArray Name;
    };
    const TKey keys[] = {{TSwitch::SlowMotion, "SlowMotion"}, {TSwitch::Mirror, "Mirror"}};
    struct TCase {
        const char* Name;
        QByteArray Value;  // the line's value; null: no such line
        bool On;
    };
    const TCase cases[] = {
        {"absent", QByteArray(), false},
        {"on", "1", true},
        {"off", "0", false},
        {"unreadable", "ja", false},
        {"empty", "", false},
        {"spaces", " 1 ", true},
        {"hex one", "$1", true},
        {"other number", "-1", false},
    };
    // The other switches stand on, in other sections and under the same names elsewhere.
    const QByteArray head = "; kept\r\n[SETTINGS]\r\nInflectedForms=1\r\nFontSizePercents=abc\r\n";
    const QByteArray tail = "\r\n[Other]\r\nSlowMotion=1\r\nMirror=1\r\n";
    for (const TKey& key : keys) {
        for (const TCase& c : cases) {
            SCOPED_TRACE((key.Name + " " + c.Name).toStdString());
            QDir(root).removeRecursively();
            const QByteArray line =
                c.Value.isNull() ? QByteArray() : key.Name + "=" + c.Value + "\r\n";
            WriteFile(IniPath(), head + line + tail);
            TAppConfig config = TAppConfig::LoadSettings(settingsPath, tempPath);
            EXPECT_EQ(config.Switch(key.Which), c.On);
            // Only the switch under test may read as on; the other keeps its off default.
            EXPECT_EQ(config.SlowMotion, key.Which == TSwitch::SlowMotion && c.On);
            EXPECT_EQ(config.Mirror, key.Which == TSwitch::Mirror && c.On);
            EXPECT_TRUE(config.InflectedForms);

            for (const bool on : {true, false}) {
                config.SetSwitch(key.Which, on);
                // SaveSwitches writes the lines of the listed switches only; the untouched
                // InflectedForms=1 must still load as on.
                TAppConfig::SaveSwitches(config, {key.Which});
                EXPECT_EQ(ReadFile(IniPath()),
                          head + key.Name + "=" + (on ? "1" : "0") + "\r\n" + tail);
                const TAppConfig back = TAppConfig::LoadSettings(settingsPath, tempPath);
                EXPECT_EQ(back.Switch(key.Which), on);
                EXPECT_TRUE(back.InflectedForms);
            }
        }
    }
}

// SaveSettings keeps the existing Mirror=0 line and skips the absent switches while they are off.
// SaveSwitches then replaces Mirror in place and appends SlowMotion. Once SlowMotion is in the
// file, SaveSettings writes it even when it is off.
TEST_F(AppConfigTest, SwitchesSavedTogetherInOneWriteAndBySaveSettingsOnlyWhenOnOrThere) {
    using TSwitch = TAppConfig::TSwitch;
    WriteFile(IniPath(), "[SETTINGS]\nMirror=0\n");
    TAppConfig config = TAppConfig::LoadSettings(settingsPath, tempPath);
    TAppConfig::SaveSettings(config);
    // Mirror stays as it was; the never-set switches stay absent.
    EXPECT_EQ(ReadFile(IniPath()),
              "[SETTINGS]\nMirror=0\nFontSizePercents=100\nFormViewWidth=0\nFormViewHeight=0\n");

    config.SlowMotion = true;
    config.Mirror = true;
    TAppConfig::SaveSwitches(config, {TSwitch::SlowMotion, TSwitch::Mirror});
    EXPECT_EQ(ReadFile(IniPath()),
              "[SETTINGS]\nMirror=1\nFontSizePercents=100\nFormViewWidth=0\nFormViewHeight=0\n"
              "SlowMotion=1\n");
    config.SlowMotion = false;
    TAppConfig::SaveSettings(config);
    EXPECT_TRUE(ReadFile(IniPath()).endsWith("SlowMotion=0\n"));
    const TAppConfig back = TAppConfig::LoadSettings(settingsPath, tempPath);
    EXPECT_FALSE(back.SlowMotion);
    EXPECT_TRUE(back.Mirror);
    EXPECT_TRUE(back.InflectedForms) << "never written, so on";
}
