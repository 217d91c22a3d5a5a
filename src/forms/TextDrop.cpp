/*
 * An event filter that lets a widget take a dropped text, or one local text file. DragEnter judges
 * the data once through Accepts and keeps the answer in FAccepting. DragMove reuses it, and
 * DragLeave and Drop reset it. On Drop, the path or text is copied out and Dropped is queued on a
 * zero-delay timer. Dropped hands text straight to the callback, or reads the file through
 * ReadTextFile. Its std::runtime_error messages go to the application's error box, and nothing is
 * shown then.
 */
#include "forms/TextDrop.h"

#include <QDragEnterEvent>
#include <QDropEvent>
#include <QFile>
#include <QFileInfo>
#include <QLocale>
#include <QMimeData>
#include <QMimeDatabase>
#include <QStringDecoder>
#include <QTimer>
#include <QWidget>
#include <stdexcept>

#include "forms/Application.h"
#include "forms/FormView.h"

namespace qv {
namespace {

const QString kTextType = QStringLiteral("text/plain");

[[noreturn]] void Fail(const QString& message) {
    throw std::runtime_error(message.toStdString());
}

// Everything from the first NUL on is dropped; a text with none comes back whole.
QString CutAtNul(QString text) {
    const qsizetype nul = text.indexOf(QChar(u'\0'));
    if (nul >= 0) {
        text.truncate(nul);
    }
    return text;
}

}  // namespace

// UTF-8 needs at most three bytes per UTF-16 code unit, since a surrogate pair of two units takes
// four bytes. A file holding the longest shown text therefore fits.
const qint64 TTextDrop::kMaxFileBytes = 3 * TFormView::kMaxShownUnits;

namespace {

QString TooLarge(const QString& name) {
    // The limit is given in whole megabytes of 1000000 bytes, rounded down by integer division and
    // written in Danish number format.
    return QStringLiteral("Filen %1 er for stor til at blive vist: den må højst fylde %2 MB.")
        .arg(name, QLocale(QLocale::Danish).toString(TTextDrop::kMaxFileBytes / 1000000));
}

}  // namespace

TTextDrop* TTextDrop::Install(QWidget* target, TShowText showText) {
    return new TTextDrop(target, std::move(showText));
}

TTextDrop::TTextDrop(QWidget* target, TShowText showText)
    : QObject(target), FShowText(std::move(showText)) {
    target->setAcceptDrops(true);
    target->installEventFilter(this);
}

QString TTextDrop::FilePath(const QMimeData& data) {
    const QList<QUrl> urls = data.urls();
    return urls.size() == 1 && urls.constFirst().isLocalFile() ? urls.constFirst().toLocalFile()
                                                               : QString();
}

bool TTextDrop::Accepts(const QMimeData& data) {
    if (data.hasUrls()) {
        // A file that cannot be read is judged by its name, and the drop says why it failed.
        const QString path = FilePath(data);
        // Only a type that is text/plain or inherits from it passes. Several URLs, or a URL that
        // is not a local file, are refused.
        return !path.isEmpty() && QMimeDatabase().mimeTypeForFile(path).inherits(kTextType);
    }
    // Without URLs, only a text/plain format is accepted. Other formats, such as HTML alone, are
    // refused.
    return data.hasFormat(kTextType);
}

QString TTextDrop::PlainText(const QMimeData& data) {
    return CutAtNul(data.text());
}

QString TTextDrop::ReadTextFile(const QString& path) {
    const QString name = QFileInfo(path).fileName();
    QFile file(path);
    // A failed open is told apart only by whether the path exists. Every other cause is reported
    // as lack of access.
    if (!file.open(QIODevice::ReadOnly)) {
        if (!QFileInfo::exists(path)) {
            Fail(QStringLiteral("Filen %1 kunne ikke læses: den findes ikke.").arg(name));
        }
        Fail(QStringLiteral("Filen %1 kunne ikke læses: du har ikke adgang til den.").arg(name));
    }
    // Checked before reading, so a large file is refused without being read.
    if (file.size() > kMaxFileBytes) {
        Fail(TooLarge(name));
    }
    // One byte more than allowed tells a file that grew since its size was read.
    const QByteArray bytes = file.read(kMaxFileBytes + 1);
    if (file.error() != QFileDevice::NoError) {
        Fail(QStringLiteral("Filen %1 kunne ikke læses.").arg(name));
    }
    if (bytes.size() > kMaxFileBytes) {
        Fail(TooLarge(name));
    }
    QStringDecoder utf8(QStringConverter::Utf8);
    QString text = utf8.decode(bytes);
    // A file with any invalid UTF-8 is refused whole rather than shown with replacement
    // characters.
    if (utf8.hasError()) {
        Fail(QStringLiteral("Filen %1 kunne ikke læses: den er ikke en tekst i UTF-8.").arg(name));
    }
    return CutAtNul(std::move(text));
}

bool TTextDrop::eventFilter(QObject*, QEvent* event) {
    switch (event->type()) {
        case QEvent::DragEnter:
        case QEvent::DragMove: {
            auto* drag = static_cast<QDragMoveEvent*>(event);
            // Only DragEnter judges the data; the DragMove events after it reuse the stored
            // answer.
            if (event->type() == QEvent::DragEnter) {
                FAccepting = drag->mimeData() && Accepts(*drag->mimeData());
            }
            // The drag must offer a copy; a source that offers only a move or a link is refused.
            if (FAccepting && (drag->possibleActions() & Qt::CopyAction)) {
                drag->setDropAction(Qt::CopyAction);
                drag->accept();
            } else {
                drag->ignore();
            }
            return true;
        }
        case QEvent::DragLeave:
            FAccepting = false;
            return true;
        case QEvent::Drop: {
            auto* drop = static_cast<QDropEvent*>(event);
            const QMimeData* data = drop->mimeData();
            // Judged afresh from the drop's own data and actions, not from FAccepting.
            if (!data || !Accepts(*data) || !(drop->possibleActions() & Qt::CopyAction)) {
                drop->ignore();
                return true;
            }
            drop->setDropAction(Qt::CopyAction);
            drop->accept();
            // The data belongs to the drag and goes with it: what is needed is taken now.
            const QString path = FilePath(*data);
            // A file drop keeps only the path; the file is read later, in Dropped.
            const QString text = path.isEmpty() ? PlainText(*data) : QString();
            FAccepting = false;
            // text and path are captured by value, because the mime data does not outlive the drop
            // event.
            QTimer::singleShot(0, this, [this, text, path] { Dropped(text, path); });
            return true;
        }
        default:
            return false;
    }
}

void TTextDrop::Dropped(const QString& text, const QString& path) {
    if (path.isEmpty()) {
        FShowText(text);
        return;
    }
    QString read;
    try {
        // Reading happens here, after the drop has returned, so the error box does not open inside
        // the drop event.
        read = ReadTextFile(path);
    } catch (const std::exception& e) {
        TApplication::ShowError(QString::fromUtf8(e.what()));
        return;
    }
    FShowText(read);
}

}  // namespace qv
