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
    const bool onlyInflectedForms = config.InflectedForms != FAppConfig.InflectedForms &&
                                    config.FontSizePercents == FAppConfig.FontSizePercents &&
                                    config.FormViewSize == FAppConfig.FormViewSize;
    FAppConfig = config;
    // The switch alone changes only its own line of the file.
    if (onlyInflectedForms) {
        TAppConfig::SaveInflectedForms(FAppConfig);
    } else {
        TAppConfig::SaveSettings(FAppConfig);
    }
}

}  // namespace qv
