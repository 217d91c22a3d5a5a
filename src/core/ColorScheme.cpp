/*
 * Tracks whether the desktop wants a dark colour scheme by combining the portal's colour-scheme
 * setting with the application palette. The constructor reads the palette at once, watches palette
 * changes, subscribes to the portal's SettingChanged signal and starts an asynchronous "ReadOne".
 * If the portal lacks that method, Answered retries with "Read". Portal answers, setting changes
 * and palette changes all go through Update, which emits Changed only when the combined result
 * flips. Instance returns the object set by UseInstance, or else one made on first use and
 * parented to the application.
 */
#include "core/ColorScheme.h"

#include <QDBusMessage>
#include <QDBusPendingCallWatcher>
#include <QDBusPendingReply>
#include <QDBusVariant>
#include <QEvent>
#include <QGuiApplication>
#include <QPalette>

namespace qv {
namespace {

const QString kService = QStringLiteral("org.freedesktop.portal.Desktop");
const QString kPath = QStringLiteral("/org/freedesktop/portal/desktop");
const QString kInterface = QStringLiteral("org.freedesktop.portal.Settings");
const QString kNamespace = QStringLiteral("org.freedesktop.appearance");
const QString kKey = QStringLiteral("color-scheme");
constexpr uint kPrefersDark = 1;
constexpr uint kPrefersLight = 2;

TColorScheme* g_used = nullptr;

// The portal's value, however deeply it comes wrapped ("Read" wraps it twice).
std::optional<uint> SchemeValue(QVariant value) {
    // Unwraps any depth: a "ReadOne" reply carries one QDBusVariant layer and a "Read" reply two.
    while (value.metaType() == QMetaType::fromType<QDBusVariant>()) {
        value = value.value<QDBusVariant>().variant();
    }
    bool ok = false;
    const uint scheme = value.toUInt(&ok);
    // A value that does not convert to uint becomes none, which Update treats like "no
    // preference".
    return ok ? std::optional<uint>(scheme) : std::nullopt;
}

}  // namespace

TColorScheme::TColorScheme(const QDBusConnection& bus, QObject* parent)
    : QObject(parent), FBus(bus), FDark(PaletteIsDark()) {
    // Installed before the bus check, so palette changes are followed even without a bus.
    if (QCoreApplication* app = QCoreApplication::instance()) {
        app->installEventFilter(this);
    }
    // Without a connection no answer can come, so it counts as answered at once and FDark keeps
    // the palette's verdict.
    if (!FBus.isConnected()) {
        FAnswered = true;
        return;
    }
    // The slot's argument type must be known by name before the first connect of the process.
    qRegisterMetaType<QDBusVariant>();
    FBus.connect(kService, kPath, kInterface, QStringLiteral("SettingChanged"), this,
                 SLOT(SettingChanged(QString, QString, QDBusVariant)));
    Ask(true);
}

TColorScheme::~TColorScheme() {
    // Clears the override only when it is this object, so destroying some other scheme leaves the
    // override in place.
    if (g_used == this) {
        g_used = nullptr;
    }
}

void TColorScheme::Ask(bool readOne) {
    // Older portals know only "Read", which wraps the value in a second variant.
    QDBusMessage call = QDBusMessage::createMethodCall(
        kService, kPath, kInterface, readOne ? QStringLiteral("ReadOne") : QStringLiteral("Read"));
    call << kNamespace << kKey;
    // Parented to this, so a watcher whose reply never comes goes away with the object.
    auto* watcher = new QDBusPendingCallWatcher(FBus.asyncCall(call), this);
    connect(watcher, &QDBusPendingCallWatcher::finished, this,
            [this, readOne](QDBusPendingCallWatcher* w) { Answered(w, readOne); });
}

void TColorScheme::Answered(QDBusPendingCallWatcher* call, bool readOne) {
    // deleteLater, not delete, because this runs inside the watcher's own finished signal.
    call->deleteLater();
    const QDBusMessage reply = call->reply();
    if (reply.type() == QDBusMessage::ErrorMessage) {
        // Only UnknownMethod from "ReadOne" leads to a retry, and the retry passes false, so it
        // cannot loop. Errors from "Read" end the query.
        if (readOne &&
            reply.errorName() == QStringLiteral("org.freedesktop.DBus.Error.UnknownMethod")) {
            Ask(false);
            return;
        }
        // No portal, or one without the setting: the palette decides.
        FAnswered = true;
        Update();
        return;
    }
    FAnswered = true;
    // An empty reply leaves FPortal as none.
    if (!reply.arguments().isEmpty()) {
        FPortal = SchemeValue(reply.arguments().constFirst());
    }
    Update();
}

void TColorScheme::SettingChanged(const QString& nameSpace, const QString& key,
                                  const QDBusVariant& value) {
    // The portal reports changes to every setting; only appearance/color-scheme matters here.
    if (nameSpace != kNamespace || key != kKey) {
        return;
    }
    FPortal = SchemeValue(value.variant());
    Update();
}

bool TColorScheme::eventFilter(QObject* watched, QEvent* event) {
    if (watched == QCoreApplication::instance() &&
        event->type() == QEvent::ApplicationPaletteChange) {
        Update();
    }
    // Only observes: the base result lets the event go on to the application.
    return QObject::eventFilter(watched, event);
}

void TColorScheme::Update() {
    // Portal 1 means dark and 2 means light whatever the palette. For 0, an unknown number or
    // none, the palette decides; for example, 0 with a dark palette gives true.
    const bool dark = FPortal == kPrefersDark || (FPortal != kPrefersLight && PaletteIsDark());
    if (dark != FDark) {
        FDark = dark;
        emit Changed(dark);
    }
}

bool TColorScheme::PaletteIsDark() {
    // Under a plain QCoreApplication, or with no application, there is no palette, so the answer
    // is false.
    if (!qobject_cast<QGuiApplication*>(QCoreApplication::instance())) {
        return false;
    }
    const QPalette palette = QGuiApplication::palette();
    // A window darker than its text, such as light text on a dark background, counts as a dark
    // scheme.
    return palette.color(QPalette::Window).lightness() <
           palette.color(QPalette::WindowText).lightness();
}

TColorScheme& TColorScheme::Instance() {
    if (g_used) {
        return *g_used;
    }
    // Made only once, on the first call with no override. The application owns it through the
    // parent, and it is returned again after UseInstance(nullptr).
    static TColorScheme* own =
        new TColorScheme(QDBusConnection::sessionBus(), QCoreApplication::instance());
    return *own;
}

void TColorScheme::UseInstance(TColorScheme* scheme) {
    // Not owned: the caller must reset this or destroy scheme before it is gone, and the
    // destructor does that reset.
    g_used = scheme;
}

}  // namespace qv
