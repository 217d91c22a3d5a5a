#pragma once

#include <QString>

namespace qv {

// The user's XDG autostart entry for this program, so that it comes up with the desktop session:
// $XDG_CONFIG_HOME/autostart/<application id>.desktop. Any thread; two calls must not overlap.
class TAutostart {
  public:
    TAutostart() = delete;

    static QString EntryPath();
    // Whether the entry exists.
    static bool IsEnabled();
    // Writes the entry (as one step, creating the folder) to start program, an absolute path.
    // Raises std::runtime_error with a Danish message saying what could not be written.
    static void Enable(const QString& program);
    // Removes the entry; nothing when it is not there. Raises std::runtime_error with a Danish
    // message when it stays.
    static void Disable();

    // The desktop entry's text for program.
    static QByteArray EntryText(const QString& program);
    // program as one argument of a desktop entry's Exec key, quoted and escaped where it needs it.
    static QString ExecArgument(const QString& program);
};

}  // namespace qv
