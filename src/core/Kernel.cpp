#include "core/Kernel.h"

#include "core/Folders.h"

namespace qv {

TKernel::TKernel(const QString& serverUrl) : FServerUrl(serverUrl) {
    const QString tempPath = TFolders::TempFolder();
    const QString settingsPath = TFolders::SettingsFolder();
    FAppConfig = TAppConfig::LoadSettings(settingsPath, tempPath);
    FFileManager = std::make_shared<TFileManager>(FAppConfig.TempFilePath);
}

TKernel::~TKernel() {
    FFileManager.reset();
}

std::shared_ptr<TFileManager> TKernel::GetFileManager() const {
    return FFileManager;
}

TAppConfig TKernel::GetConfig() const {
    return FAppConfig;
}

void TKernel::SetConfig(const TAppConfig& config) {
    FAppConfig = config;
    TAppConfig::SaveSettings(FAppConfig);
}

}  // namespace qv
