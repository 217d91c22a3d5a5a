#pragma once

#include <QString>

namespace parts {

class TClipboard {
  public:
    TClipboard() = delete;
    // The clipboard's text up to its first NUL, unchanged otherwise; the empty string for a
    // picture, files, nothing, or when there is no GUI application. Main thread only.
    static QString GetTextFromClipboard();
    // The same of the X11 primary selection (the text last marked with the mouse); the empty
    // string where the system has no selection.
    static QString GetTextFromSelection();
};

}  // namespace parts
