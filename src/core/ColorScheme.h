#pragma once

#include <QDBusConnection>
#include <QObject>
#include <optional>

class QDBusPendingCallWatcher;
class QDBusVariant;

namespace qv {

// Whether the desktop prefers a dark colour scheme. Asks the XDG desktop portal's settings
// ("org.freedesktop.appearance", "color-scheme") and follows its changes; without a portal, or
// while the portal states no preference, the application palette decides (a window colour
// darker than its text). Main thread only.
class TColorScheme : public QObject {
    Q_OBJECT
  public:
    // Asks the portal on bus without waiting: until it answers, the palette decides.
    explicit TColorScheme(const QDBusConnection& bus, QObject* parent = nullptr);
    ~TColorScheme() override;

    bool IsDark() const { return FDark; }
    // The portal's answer has come (a value or an error such as no portal at all).
    bool PortalAnswered() const { return FAnswered; }
    // The portal's value: 0 no preference, 1 dark, 2 light; none without a portal.
    std::optional<uint> PortalValue() const { return FPortal; }

    // The application palette's window colour is darker than its text; false without a GUI.
    static bool PaletteIsDark();

    // The program's own, on the session bus, made at the first call; or the one set by
    // UseInstance.
    static TColorScheme& Instance();
    // Makes scheme (not owned) what Instance returns; null: the program's own again. For tests.
    static void UseInstance(TColorScheme* scheme);

  signals:
    // IsDark changed.
    void Changed(bool dark);

  protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

  private slots:
    void SettingChanged(const QString& nameSpace, const QString& key, const QDBusVariant& value);

  private:
    void Ask(bool readOne);
    void Answered(QDBusPendingCallWatcher* call, bool readOne);
    void Update();

    QDBusConnection FBus;
    std::optional<uint> FPortal;
    bool FAnswered = false;
    bool FDark = false;
};

}  // namespace qv
