#pragma once

#include <QString>

namespace qv {

// The user's XDG autostart entry for this program, so that it comes up with the desktop session:
// $XDG_CONFIG_HOME/autostart/<application id>.desktop. Any thread; two calls must not overlap.
class TAutostart {
  public:
    TAutostart() = delete;

    static QString EntryPath();
    // Whether the desktop will start the program: the entry exists and is not switched off
    // ("Hidden=true", "X-GNOME-Autostart-enabled=false").
    static bool IsEnabled();
    // Writes a fresh entry (as one step, creating the folder) to start program, an absolute path.
    // Raises std::runtime_error with a Danish message saying what could not be written.
    static void Enable(const QString& program);
    // Removes the entry; nothing when it is not there. Raises std::runtime_error with a Danish
    // message when it stays.
    static void Disable();

    // The desktop entry's text for program. Its TryExec names program, so that the desktop
    // quietly skips the entry once the program is gone.
    static QByteArray EntryText(const QString& program);
    // text as a desktop entry's string value: backslash, line break, tab and carriage return
    // escaped, and a leading space.
    static QString StringValue(const QString& text);
    // program as one argument of a desktop entry's Exec key, quoted and escaped where it needs it.
    static QString ExecArgument(const QString& program);
};

}  // namespace qv
