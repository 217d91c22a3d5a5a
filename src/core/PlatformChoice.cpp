#include "core/PlatformChoice.h"

namespace qv {

QByteArray TPlatformChoice::ForEnvironment(const QProcessEnvironment& env) {
    if (!env.value(QStringLiteral("QT_QPA_PLATFORM")).isEmpty()) {
        return {};
    }
    const bool wayland = env.value(QStringLiteral("XDG_SESSION_TYPE"))
                                 .compare(QStringLiteral("wayland"), Qt::CaseInsensitive) == 0 ||
                         !env.value(QStringLiteral("WAYLAND_DISPLAY")).isEmpty();
    // Without XWayland there is no X display to run on: Qt's choice, not on top, beats none.
    if (!wayland || env.value(QStringLiteral("DISPLAY")).isEmpty()) {
        return {};
    }
    return QByteArrayLiteral("xcb");
}

QByteArray TPlatformChoice::Apply() {
    const QByteArray platform = ForEnvironment(QProcessEnvironment::systemEnvironment());
    if (!platform.isEmpty()) {
        qputenv("QT_QPA_PLATFORM", platform);
    }
    return platform;
}

}  // namespace qv
