#pragma once

#include <QString>
#include <memory>

#include "core/AppConfig.h"
#include "core/FileManager.h"
#include "core/RecentSigns.h"
#include "core/SignWordsManager.h"

namespace qv {

// The program's central object: owns the settings and, through them, the folders.
// Shared as std::shared_ptr<IKernel>; destroyed when the last reference goes.
class IKernel {
  public:
    virtual ~IKernel() = default;
    // Borrowed; the kernel keeps it.
    virtual TSignWordsManager* GetSignWordsManager() const = 0;
    // Shared, so that a task still running at exit keeps it alive until it ends.
    virtual std::shared_ptr<TFileManager> GetFileManager() const = 0;
    virtual TAppConfig GetConfig() const = 0;
    // Takes the whole record and writes the settings file at once (raises when that fails; the
    // kernel keeps the new values all the same). A change of switches alone (InflectedForms,
    // SlowMotion, Mirror) writes only their keys.
    virtual void SetConfig(const TAppConfig& config) = 0;
    // The signs seen in this run, newest first; borrowed, the kernel keeps it. Main thread only.
    virtual TRecentSigns& GetRecentSigns() = 0;
};

class TKernel final : public IKernel {
  public:
    // Computes the folders, loads the settings (creating missing folders). Raises when a folder
    // cannot be created.
    explicit TKernel(const QString& serverUrl);
    ~TKernel() override;

    TSignWordsManager* GetSignWordsManager() const override;
    std::shared_ptr<TFileManager> GetFileManager() const override;
    TAppConfig GetConfig() const override;
    void SetConfig(const TAppConfig& config) override;
    TRecentSigns& GetRecentSigns() override { return FRecentSigns; }

  private:
    QString FServerUrl;
    TAppConfig FAppConfig;
    std::shared_ptr<TFileManager> FFileManager;
    TRecentSigns FRecentSigns;
    // Created last, destroyed first: its task is cancelled before the file manager goes.
    std::unique_ptr<TSignWordsManager> FSignWordsManager;
};

}  // namespace qv
