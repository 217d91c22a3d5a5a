#pragma once

#include <QObject>
#include <QString>
#include <functional>

class QAbstractButton;

namespace qv {

// A middle click on an "Indsæt tekst" button shows the primary selection (the text last marked
// with the mouse, on X11) in place of the clipboard, as X11 programs do; on a system without a
// selection it does what a left click does. The button's tooltip says which. Main thread only.
class TSelectionClick : public QObject {
    Q_OBJECT
  public:
    using TShowText = std::function<void(const QString& text)>;

    // The button owns the result.
    static TSelectionClick* Install(QAbstractButton* button, TShowText showText);

    // The selection's text up to its first NUL, as the clipboard's is read; the empty string
    // without a selection or without text in it.
    static QString SelectionText();
    // The tooltip of an "Indsæt tekst" button, with or without a selection.
    static QString ToolTip(bool withSelection);

  protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

  private:
    TSelectionClick(QAbstractButton* button, TShowText showText);

    QAbstractButton* FButton;
    TShowText FShowText;
    bool FPressed = false;
};

}  // namespace qv
