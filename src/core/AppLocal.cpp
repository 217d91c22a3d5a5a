#include "core/AppLocal.h"

#include <QStandardPaths>

#include "core/Folders.h"

namespace qv {

QString TAppLocal::GetAppLocalFolder() {
    QString base = QStandardPaths::writableLocation(QStandardPaths::GenericConfigLocation);
    if (!base.isEmpty() && !base.endsWith(u'/')) {
        base += u'/';
    }
    // One folder with the settings: names differ only in case where file names ignore it.
    const QString folder = base + ".quorvel";
    TFolders::ForceDirectories(folder);
    return folder;
}

}  // namespace qv
