#include "core/AppLocal.h"

#include "core/Folders.h"

namespace qv {

QString TAppLocal::GetAppLocalFolder() {
    // One folder with the settings: names differ only in case where file names ignore it.
    QString folder = TFolders::SettingsFolder();
    folder.chop(1);
    TFolders::ForceDirectories(folder);
    return folder;
}

}  // namespace qv
