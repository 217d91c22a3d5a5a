#pragma once

#include <QObject>
#include <QString>
#include <functional>

class QMimeData;
class QWidget;

namespace qv {

// Text dropped on a window: a text, or one local text file read as UTF-8, is handed on as if it
// had been copied and "Indsæt tekst" pressed; anything else is refused while it is dragged (the
// no-entry cursor). A file that cannot be read is reported in a message box, in Danish. The text
// is handed on once the drop event has returned, so a modal window may open for it. Main thread
// only.
class TTextDrop : public QObject {
    Q_OBJECT
  public:
    using TShowText = std::function<void(const QString& text)>;

    // The largest file read: the longest text the text view shows (TFormView::kMaxShownUnits)
    // takes at most three bytes a code unit in UTF-8.
    static const qint64 kMaxFileBytes;

    // Makes target take drops, also those over its children that take none themselves; target
    // owns the result.
    static TTextDrop* Install(QWidget* target, TShowText showText);

    // A text (text/plain) or exactly one local file whose type is text.
    static bool Accepts(const QMimeData& data);
    // The local file data names when it names one, else the empty string.
    static QString FilePath(const QMimeData& data);
    // The text up to its first NUL, as the clipboard's is read.
    static QString PlainText(const QMimeData& data);
    // The file's text (UTF-8, a byte order mark dropped, up to its first NUL). Raises
    // std::runtime_error with a Danish message when it cannot be read, is larger than
    // kMaxFileBytes or is no UTF-8.
    static QString ReadTextFile(const QString& path);

  protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

  private:
    TTextDrop(QWidget* target, TShowText showText);
    void Dropped(const QString& text, const QString& path);

    TShowText FShowText;
    bool FAccepting = false;  // the drag over the window now
};

}  // namespace qv
