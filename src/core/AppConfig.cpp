/*
 * Reads and writes the user's settings in the SETTINGS section of quorvel.ini through TIniFile:
 * ReadValues fills each field from its key or a default, WriteValues puts them back, and the Save
 * methods open the file, write and then call UpdateFile. Numbers are read and written with the
 * system locale's decimal point, so a file reads back under the locale it was written in.
 */
#include "core/AppConfig.h"

#include <QLocale>

#include "core/Folders.h"
#include "core/IniFile.h"
#include "shared/Convert.h"

namespace qv {
namespace {

const QString kFileName = "quorvel.ini";
const QString kSection = "SETTINGS";
const QString kFontSize = "FontSizePercents";
const QString kWidth = "FormViewWidth";
const QString kHeight = "FormViewHeight";

QString SwitchKey(TAppConfig::TSwitch which) {
    switch (which) {
        case TAppConfig::TSwitch::InflectedForms:
            return QStringLiteral("InflectedForms");
        case TAppConfig::TSwitch::SlowMotion:
            return QStringLiteral("SlowMotion");
        case TAppConfig::TSwitch::Mirror:
            return QStringLiteral("Mirror");
    }
    return QString();
}

QString DecimalSeparator() {
    return QLocale::system().decimalPoint();
}

double ReadFloat(const TIniFile& ini, const QString& key, double def) {
    double value = def;
    // On failure def is returned whatever TryStrToFloat left in value.
    return vonk::TryStrToFloat(ini.ReadString(kSection, key, QString()), value, DecimalSeparator())
               ? value
               : def;
}

int32_t ReadInteger(const TIniFile& ini, const QString& key, int32_t def) {
    return vonk::StrToIntDef(ini.ReadString(kSection, key, QString()), def);
}

}  // namespace

TAppConfig TAppConfig::LoadSettings(const QString& settingsPath, const QString& tempPath) {
    TAppConfig config;
    // Both folders exist before reading, so the later saves and temporary files have somewhere to
    // go.
    TFolders::ForceDirectories(settingsPath);
    TFolders::EnsurePrivateFolder(tempPath);
    // Plain concatenation: settingsPath must end with a separator.
    config.ReadValues(TIniFile(settingsPath + kFileName));
    config.SettingsPath = settingsPath;
    config.TempFilePath = tempPath;
    return config;
}

void TAppConfig::SaveSettings(const TAppConfig& config) {
    TIniFile ini(config.SettingsPath + kFileName);
    config.WriteValues(ini);
    ini.UpdateFile();
}

void TAppConfig::SaveSwitches(const TAppConfig& config, const QList<TSwitch>& which) {
    TIniFile ini(config.SettingsPath + kFileName);
    for (const TSwitch s : which) {
        // Only the listed switches are written; every other key keeps its bytes.
        ini.WriteString(kSection, SwitchKey(s), config.Switch(s) ? "1" : "0");
    }
    ini.UpdateFile();
}

void TAppConfig::SaveInflectedForms(const TAppConfig& config) {
    SaveSwitches(config, {TSwitch::InflectedForms});
}

bool TAppConfig::Switch(TSwitch which) const {
    switch (which) {
        case TSwitch::InflectedForms:
            return InflectedForms;
        case TSwitch::SlowMotion:
            return SlowMotion;
        case TSwitch::Mirror:
            return Mirror;
    }
    return false;
}

void TAppConfig::SetSwitch(TSwitch which, bool on) {
    switch (which) {
        case TSwitch::InflectedForms:
            InflectedForms = on;
            break;
        case TSwitch::SlowMotion:
            SlowMotion = on;
            break;
        case TSwitch::Mirror:
            Mirror = on;
            break;
    }
}

void TAppConfig::ReadValues(const TIniFile& ini) {
    FontSizePercents = ReadFloat(ini, kFontSize, 100.0);
    FormViewSize.setWidth(ReadInteger(ini, kWidth, 0));
    FormViewSize.setHeight(ReadInteger(ini, kHeight, 0));
    for (const TSwitch s : kSwitches) {
        // Only exactly 1 turns a switch on: a stored 2 reads as off, even for InflectedForms,
        // whose default is on.
        SetSwitch(s, ReadInteger(ini, SwitchKey(s), SwitchDefault(s) ? 1 : 0) == 1);
    }
}

void TAppConfig::WriteValues(TIniFile& ini) const {
    ini.WriteString(kSection, kFontSize, vonk::FloatToStr(FontSizePercents, DecimalSeparator()));
    ini.WriteString(kSection, kWidth, QString::number(FormViewSize.width()));
    ini.WriteString(kSection, kHeight, QString::number(FormViewSize.height()));
    // A file that never had a switch changed from its default stays as it was before there was
    // one.
    for (const TSwitch s : kSwitches) {
        // E.g. SlowMotion off in a file without its key writes nothing; once the key is present it
        // is rewritten at each save, 0 included.
        if (Switch(s) != SwitchDefault(s) || ini.ValueExists(kSection, SwitchKey(s))) {
            ini.WriteString(kSection, SwitchKey(s), Switch(s) ? "1" : "0");
        }
    }
}

}  // namespace qv
