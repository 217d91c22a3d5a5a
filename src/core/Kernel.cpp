/*
 * Loads the settings, then builds the file manager on their temporary path and the sign-words
 * manager on that file manager, so the order of construction matters. SetConfig compares the new
 * record with the kept one to write either just the changed switch keys or the whole settings
 * file.
 */
#include "core/Kernel.h"

#include "core/Folders.h"

namespace qv {

TKernel::TKernel(const QString& serverUrl) : FServerUrl(serverUrl) {
    const QString tempPath = TFolders::TempFolder();
    const QString settingsPath = TFolders::SettingsFolder();
    FAppConfig = TAppConfig::LoadSettings(settingsPath, tempPath);
    FFileManager = std::make_shared<TFileManager>(FAppConfig.TempFilePath);
    FSignWordsManager = std::make_unique<TSignWordsManager>(FServerUrl, FFileManager);
}

TKernel::~TKernel() {
    FSignWordsManager.reset();
    FFileManager.reset();
}

TSignWordsManager* TKernel::GetSignWordsManager() const {
    return FSignWordsManager.get();
}

std::shared_ptr<TFileManager> TKernel::GetFileManager() const {
    return FFileManager;
}

TAppConfig TKernel::GetConfig() const {
    return FAppConfig;
}

void TKernel::SetConfig(const TAppConfig& config) {
    QList<TAppConfig::TSwitch> switched;
    for (const TAppConfig::TSwitch s : TAppConfig::kSwitches) {
        if (config.Switch(s) != FAppConfig.Switch(s)) {
            switched.append(s);
        }
    }
    // A record with no switch changed, or with the font size or view size changed as well, goes to
    // SaveSettings.
    const bool onlySwitches = !switched.isEmpty() &&
                              config.FontSizePercents == FAppConfig.FontSizePercents &&
                              config.FormViewSize == FAppConfig.FormViewSize;
    FAppConfig = config;
    // Switches alone change only their own lines of the file.
    if (onlySwitches) {
        TAppConfig::SaveSwitches(FAppConfig, switched);
    } else {
        TAppConfig::SaveSettings(FAppConfig);
    }
}

}  // namespace qv
