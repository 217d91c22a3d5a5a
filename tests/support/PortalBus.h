#pragma once

#include <QDBusConnection>
#include <QDBusVirtualObject>
#include <QProcess>
#include <QString>
#include <atomic>
#include <memory>

namespace quorvel::test {

// A D-Bus session bus of the test's own: dbus-daemon started with a configuration that listens
// in a private folder and starts no services, ended with the object. Never the user's bus.
class TPrivateBus {
  public:
    TPrivateBus();
    ~TPrivateBus();
    TPrivateBus(const TPrivateBus&) = delete;
    TPrivateBus& operator=(const TPrivateBus&) = delete;

    bool IsUp() const { return !FAddress.isEmpty(); }
    QString Address() const { return FAddress; }
    // A new connection of this process to the bus, closed with the bus object.
    QDBusConnection Connect();

  private:
    QProcess FDaemon;
    QString FAddress;
    QStringList FConnections;
};

// A stand-in for the desktop portal's settings interface (org.freedesktop.portal.Settings at
// /org/freedesktop/portal/desktop, as org.freedesktop.portal.Desktop) on a connection of its
// own: it answers "color-scheme" of "org.freedesktop.appearance" with its value and signals
// SettingChanged when the value is set. An old portal knows only "Read", which wraps the value
// twice.
class TPortalSettings : public QDBusVirtualObject {
  public:
    TPortalSettings(TPrivateBus& bus, uint scheme, bool knowsReadOne = true);
    ~TPortalSettings() override;

    // Changes the value and signals it, as the portal does when the desktop's setting changes.
    void SetScheme(uint scheme);
    int Reads() const { return FReads; }

    QString introspect(const QString& path) const override;
    bool handleMessage(const QDBusMessage& message, const QDBusConnection& connection) override;

  private:
    QDBusConnection FBus;
    std::atomic<uint> FScheme;
    std::atomic<int> FReads{0};
    // Atomic like the others: messages may be handled on the bus connection's own thread.
    std::atomic<bool> FKnowsReadOne;
};

}  // namespace quorvel::test
