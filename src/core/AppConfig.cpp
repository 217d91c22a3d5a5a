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
const QString kInflected = "InflectedForms";

QString DecimalSeparator() {
    return QLocale::system().decimalPoint();
}

double ReadFloat(const TIniFile& ini, const QString& key, double def) {
    double value = def;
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
    TFolders::ForceDirectories(settingsPath);
    TFolders::EnsurePrivateFolder(tempPath);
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

void TAppConfig::SaveInflectedForms(const TAppConfig& config) {
    TIniFile ini(config.SettingsPath + kFileName);
    ini.WriteString(kSection, kInflected, config.InflectedForms ? "1" : "0");
    ini.UpdateFile();
}

void TAppConfig::ReadValues(const TIniFile& ini) {
    FontSizePercents = ReadFloat(ini, kFontSize, 100.0);
    FormViewSize.setWidth(ReadInteger(ini, kWidth, 0));
    FormViewSize.setHeight(ReadInteger(ini, kHeight, 0));
    InflectedForms = ReadInteger(ini, kInflected, 0) == 1;
}

void TAppConfig::WriteValues(TIniFile& ini) const {
    ini.WriteString(kSection, kFontSize, vonk::FloatToStr(FontSizePercents, DecimalSeparator()));
    ini.WriteString(kSection, kWidth, QString::number(FormViewSize.width()));
    ini.WriteString(kSection, kHeight, QString::number(FormViewSize.height()));
    // A file that never had the switch on stays as it was before there was one.
    if (InflectedForms || ini.ValueExists(kSection, kInflected)) {
        ini.WriteString(kSection, kInflected, InflectedForms ? "1" : "0");
    }
}

}  // namespace qv
