#pragma once

#include <QByteArray>
#include <QProcessEnvironment>

namespace qv {

// Which Qt platform the program asks for. The main window must stay above other windows, which
// Qt's Wayland platform cannot request; through XWayland (xcb) the window manager honours it.
class TPlatformChoice {
  public:
    TPlatformChoice() = delete;

    // "xcb" on a Wayland session (XDG_SESSION_TYPE=wayland or WAYLAND_DISPLAY set) that has an
    // X display too, unless QT_QPA_PLATFORM is set; else empty: Qt's own choice stands.
    static QByteArray ForEnvironment(const QProcessEnvironment& env);
    // Sets QT_QPA_PLATFORM for this process to the choice, if any; returns it. Before the
    // application object exists.
    static QByteArray Apply();
};

}  // namespace qv
