/*
 * Runs a private dbus-daemon for tests and serves the portal's Settings interface on it from a
 * virtual object. TPrivateBus writes a bus configuration into a temporary folder, starts the
 * daemon and keeps the address it prints. Connect hands out named connections, which the
 * destructor closes before it ends the daemon. TPortalSettings registers itself at the portal's
 * path and name on a connection of its own. handleMessage answers the single color-scheme key and
 * counts the calls it accepts, and SetScheme broadcasts SettingChanged.
 */
#include "support/PortalBus.h"

#include <QDBusMessage>
#include <QDBusVariant>
#include <QDir>
#include <QUuid>

#include "support/TestEnv.h"

namespace quorvel::test {
namespace {

const QString kService = QStringLiteral("org.freedesktop.portal.Desktop");
const QString kPath = QStringLiteral("/org/freedesktop/portal/desktop");
const QString kInterface = QStringLiteral("org.freedesktop.portal.Settings");

// Nests the value in QDBusVariant layers: times 1 gives the shape ReadOne replies with, and times
// 2 gives the variant inside a variant that Read replies with.
QVariant Wrapped(uint scheme, int times) {
    QVariant value = QVariant::fromValue(scheme);
    for (int i = 0; i < times; ++i) {
        value = QVariant::fromValue(QDBusVariant(value));
    }
    return value;
}

}  // namespace

TPrivateBus::TPrivateBus() {
    const QString dir = MakeTempDir("bus");
    const QString config = dir + "/bus.conf";
    WriteFile(config,
              QStringLiteral("<!DOCTYPE busconfig PUBLIC \"-//freedesktop//DTD D-Bus Bus "
                             "Configuration 1.0//EN\" "
                             "\"http://www.freedesktop.org/standards/dbus/1.0/busconfig.dtd\">\n"
                             "<busconfig><type>session</type><listen>unix:tmpdir=%1</listen>"
                             "<auth>EXTERNAL</auth><policy context=\"default\">"
                             "<allow send_destination=\"*\" eavesdrop=\"true\"/>"
                             "<allow eavesdrop=\"true\"/><allow own=\"*\"/></policy></busconfig>\n")
                  .arg(dir)
                  .toUtf8());
    // --print-address makes the daemon write its bus address as its first output line, and
    // --nofork keeps it as our child so terminate reaches it.
    FDaemon.start("dbus-daemon", {"--config-file=" + config, "--print-address", "--nofork"});
    // When the start fails, FAddress stays empty, so IsUp reports false.
    if (!FDaemon.waitForStarted(10000)) {
        return;
    }
    // Waits until a whole line is buffered, or until 10 s pass with no new output.
    while (!FDaemon.canReadLine() && FDaemon.waitForReadyRead(10000)) {
    }
    FAddress = QString::fromUtf8(FDaemon.readLine()).trimmed();
}

TPrivateBus::~TPrivateBus() {
    for (const QString& name : FConnections) {
        QDBusConnection::disconnectFromBus(name);
    }
    FDaemon.terminate();
    // Asks the daemon to end and kills it if it has not exited within 5 s.
    if (!FDaemon.waitForFinished(5000)) {
        FDaemon.kill();
        FDaemon.waitForFinished(5000);
    }
}

QDBusConnection TPrivateBus::Connect() {
    // Each connection gets a unique name, because connectToBus returns the already open connection
    // when a name is reused.
    const QString name = "test-" + QUuid::createUuid().toString(QUuid::WithoutBraces);
    FConnections << name;
    return QDBusConnection::connectToBus(FAddress, name);
}

TPortalSettings::TPortalSettings(TPrivateBus& bus, uint scheme, bool knowsReadOne)
    : FBus(bus.Connect()), FScheme(scheme), FKnowsReadOne(knowsReadOne) {
    FBus.registerVirtualObject(kPath, this);
    FBus.registerService(kService);
}

TPortalSettings::~TPortalSettings() {
    // Undoes the constructor in reverse order: releases the name first, then removes the object.
    FBus.unregisterService(kService);
    FBus.unregisterObject(kPath);
}

void TPortalSettings::SetScheme(uint scheme) {
    FScheme = scheme;
    QDBusMessage signal =
        QDBusMessage::createSignal(kPath, kInterface, QStringLiteral("SettingChanged"));
    signal << QStringLiteral("org.freedesktop.appearance") << QStringLiteral("color-scheme")
           << Wrapped(scheme, 1);
    FBus.send(signal);
}

QString TPortalSettings::introspect(const QString&) const {
    return QString();
}

bool TPortalSettings::handleMessage(const QDBusMessage& message,
                                    const QDBusConnection& connection) {
    // Returning false leaves every other interface, such as Introspectable, unhandled.
    if (message.interface() != kInterface) {
        return false;
    }
    const bool readOne = message.member() == QStringLiteral("ReadOne");
    // ReadOne is served only when enabled. Otherwise it gets UnknownMethod, as it would from an
    // old portal.
    if (!(readOne && FKnowsReadOne) && message.member() != QStringLiteral("Read")) {
        connection.send(message.createErrorReply(QDBusError::UnknownMethod, "no such method"));
        return true;
    }
    // The count is taken before the arguments are checked, so reads of other settings count too.
    ++FReads;
    const QList<QVariant> args = message.arguments();
    if (args.size() != 2 || args[0].toString() != "org.freedesktop.appearance" ||
        args[1].toString() != "color-scheme") {
        connection.send(message.createErrorReply(
            QStringLiteral("org.freedesktop.portal.Error.NotFound"), "no such setting"));
        return true;
    }
    connection.send(message.createReply(Wrapped(FScheme, readOne ? 1 : 2)));
    return true;
}

}  // namespace quorvel::test
