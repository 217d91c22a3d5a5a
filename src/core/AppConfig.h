#pragma once

#include <QSize>
#include <QString>

namespace qv {

class TIniFile;

// The user's settings, read once at start and written at every change.
struct TAppConfig {
    QString SettingsPath;  // the settings folder, ending with a separator
    QString TempFilePath;  // the temporary folder, ending with a separator
    double FontSizePercents = 0;
    QSize FormViewSize{0, 0};     // outer size of the text view; 0 means not saved yet
    bool InflectedForms = false;  // inflected words link to their base form's sign too

    // Creates both folders when missing (the temporary one private to the user) and reads
    // settingsPath + "quorvel.ini"; a missing file or an unreadable value gives the defaults.
    static TAppConfig LoadSettings(const QString& settingsPath, const QString& tempPath);
    // Writes the three keys into "quorvel.ini", keeping everything else in the file, and
    // "InflectedForms" when it is on or in the file already (absent reads as off). Raises
    // "Unable to write to <file>" when the file cannot be written; the old file then stays whole.
    static void SaveSettings(const TAppConfig& config);
    // Writes "InflectedForms" alone (1 or 0), every other byte of the file kept; raises as above.
    static void SaveInflectedForms(const TAppConfig& config);

    // The values from ini, each its default when missing or unreadable.
    void ReadValues(const TIniFile& ini);
    // The values into ini, as SaveSettings writes them.
    void WriteValues(TIniFile& ini) const;
};

}  // namespace qv
