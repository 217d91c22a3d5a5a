#pragma once

#include <QList>
#include <QSize>
#include <QString>

namespace qv {

class TIniFile;

// The user's settings, read once at start and written at every change.
struct TAppConfig {
    QString SettingsPath;  // the settings folder, ending with a separator
    QString TempFilePath;  // the temporary folder, ending with a separator
    double FontSizePercents = 0;
    QSize FormViewSize{0, 0};    // outer size of the text view; 0 means not saved yet
    bool InflectedForms = true;  // inflected words and compounds link to their words' signs too
    bool SlowMotion = false;     // signs play at half speed
    bool Mirror = false;         // sign pictures are shown flipped left to right

    // The on/off settings, each saved as 1 or 0 under its own key; an absent key or an
    // unreadable value reads as the switch's default: on for InflectedForms, off for the others.
    enum class TSwitch { InflectedForms, SlowMotion, Mirror };
    static constexpr TSwitch kSwitches[] = {TSwitch::InflectedForms, TSwitch::SlowMotion,
                                            TSwitch::Mirror};
    static bool SwitchDefault(TSwitch which) { return which == TSwitch::InflectedForms; }
    bool Switch(TSwitch which) const;
    void SetSwitch(TSwitch which, bool on);

    // Creates both folders when missing (the temporary one private to the user) and reads
    // settingsPath + "quorvel.ini"; a missing file or an unreadable value gives the defaults.
    static TAppConfig LoadSettings(const QString& settingsPath, const QString& tempPath);
    // Writes the three keys into "quorvel.ini", keeping everything else in the file, and each
    // switch when it differs from its default or is in the file already. Raises
    // "Unable to write to <file>" when the file cannot be written; the old file then stays whole.
    static void SaveSettings(const TAppConfig& config);
    // Writes the given switches alone (1 or 0), every other byte of the file kept, in one
    // replacement of the file; raises as above.
    static void SaveSwitches(const TAppConfig& config, const QList<TSwitch>& which);
    static void SaveInflectedForms(const TAppConfig& config);

    // The values from ini, each its default when missing or unreadable.
    void ReadValues(const TIniFile& ini);
    // The values into ini, as SaveSettings writes them.
    void WriteValues(TIniFile& ini) const;
};

}  // namespace qv
