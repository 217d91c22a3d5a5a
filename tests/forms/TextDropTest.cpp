#include <gtest/gtest.h>

#include <QDragEnterEvent>
#include <QDropEvent>
#include <QFile>
#include <QImage>
#include <QLabel>
#include <QMimeData>
#include <QPushButton>
#include <QTest>
#include <QWindow>

#include "ViewProbe.h"
#include "core/BaseFormsDictionary.h"
#include "forms/FormMain.h"
#include "forms/FormView.h"
#include "forms/HtmlView.h"
#include "forms/TextDrop.h"
#include "support/FileModes.h"
#include "support/HttpTestServer.h"
#include "support/TestEnv.h"

using namespace qv;
using quorvel::test::MakeTempDir;
using quorvel::test::ProcessEventsUntil;
using quorvel::test::TFileModesHold;
using quorvel::test::THttpResponse;
using quorvel::test::THttpTestServer;
using quorvel::test::TMessageBoxes;
using quorvel::test::WriteFile;

namespace {

// What a drag from another program over a window came to.
struct TDragOutcome {
    bool Accepted = false;  // the cursor showed a drop, not the no-entry sign
    Qt::DropAction Action = Qt::IgnoreAction;
    bool Dropped = false;
};

// The events that the window system hands a window for a drag from another program: enter and
// move at pos (in window's coordinates), then the drop when the window takes it, else a leave.
// Qt finds the widget under pos that takes drops, as for a real drag.
TDragOutcome DragAndDrop(QWidget* window, QPoint pos, const QMimeData& data) {
    QWindow* handle = window->window()->windowHandle();
    EXPECT_NE(handle, nullptr);
    const Qt::DropActions actions = Qt::CopyAction | Qt::MoveAction | Qt::LinkAction;
    TDragOutcome outcome;
    QDragEnterEvent enter(pos, actions, &data, Qt::LeftButton, Qt::NoModifier);
    QGuiApplication::sendEvent(handle, &enter);
    QDragMoveEvent move(pos, actions, &data, Qt::LeftButton, Qt::NoModifier);
    QGuiApplication::sendEvent(handle, &move);
    outcome.Accepted = move.isAccepted();
    outcome.Action = move.dropAction();
    if (!outcome.Accepted) {
        QDragLeaveEvent leave;
        QGuiApplication::sendEvent(handle, &leave);
        return outcome;
    }
    QDropEvent drop(pos, actions, &data, Qt::LeftButton, Qt::NoModifier);
    QGuiApplication::sendEvent(handle, &drop);
    outcome.Dropped = drop.isAccepted();
    return outcome;
}

std::unique_ptr<QMimeData> Text(const QString& text) {
    auto data = std::make_unique<QMimeData>();
    data->setText(text);
    return data;
}

// As file managers give files: their addresses, and often their paths as text too.
std::unique_ptr<QMimeData> Files(const QStringList& paths, bool pathsAsText = false) {
    auto data = std::make_unique<QMimeData>();
    QList<QUrl> urls;
    for (const QString& path : paths) {
        urls << QUrl::fromLocalFile(path);
    }
    data->setUrls(urls);
    if (pathsAsText) {
        data->setText(paths.join('\n'));
    }
    return data;
}

QString PngFile(const QString& dir) {
    QImage image(16, 16, QImage::Format_RGB32);
    image.fill(Qt::red);
    const QString path = dir + "/billede.png";
    EXPECT_TRUE(image.save(path));
    return path;
}

const QString kDanish = QString::fromUtf8("Hunden løb over græsset til sin ø.\r\nGod morgen.");

}  // namespace

// Dropped on the small window (on its button or beside it): a text, or a text file read as
// UTF-8, opens the text view as "Indsæt tekst" does; images, other files and several files are
// refused while they are dragged, and nothing opens.
TEST(TextDropTest, TheSmallWindowShowsDroppedTextAndRefusesTheRest) {
    TFormMain form("http://127.0.0.1:1");
    form.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&form));
    QStringList shown;
    form.SetShowTextView(
        [&](QWidget*, const QString& text, std::shared_ptr<IKernel>) { shown << text; });
    const QString dir = MakeTempDir("drop");
    const QString textFile = WriteFile(dir + "/tekst.txt", "\xEF\xBB\xBF" + kDanish.toUtf8());
    const QString noExtension = WriteFile(dir + "/noter", kDanish.toUtf8());

    struct TCase {
        const char* name;
        std::unique_ptr<QMimeData> data;
        QString shown;  // empty: refused
    };
    TCase cases[] = {
        {"text", Text(kDanish), kDanish},
        {"text up to a NUL", Text(QString("før") + QChar(0) + "efter"), QString::fromUtf8("før")},
        {"text file with a byte order mark", Files({textFile}), kDanish},
        {"text file as a file manager gives it", Files({textFile}, true), kDanish},
        {"text file without an extension", Files({noExtension}), kDanish},
        {"image file", Files({PngFile(dir)}), {}},
        {"two text files", Files({textFile, noExtension}), {}},
        {"a folder", Files({dir}), {}},
        {"a web address",
         [] {
             auto d = std::make_unique<QMimeData>();
             d->setUrls({QUrl("https://example.org/tekst.txt")});
             return d;
         }(),
         {}},
        {"image data",
         [] {
             auto d = std::make_unique<QMimeData>();
             d->setImageData(QImage(4, 4, QImage::Format_RGB32));
             return d;
         }(),
         {}},
    };
    const QPoint onButton = form.InsertTextButton()->geometry().center();
    for (const QPoint at : {onButton, QPoint(4, 4)}) {
        for (TCase& c : cases) {
            SCOPED_TRACE(std::string(c.name) + (at == onButton ? " on the button" : " beside it"));
            shown.clear();
            const TDragOutcome outcome = DragAndDrop(&form, at, *c.data);
            if (c.shown.isEmpty()) {
                EXPECT_FALSE(outcome.Accepted);
                ProcessEventsUntil([] { return false; }, 50);
                EXPECT_TRUE(shown.isEmpty());
                continue;
            }
            EXPECT_TRUE(outcome.Accepted);
            EXPECT_EQ(outcome.Action, Qt::CopyAction) << "a drop never moves the other's text";
            EXPECT_TRUE(outcome.Dropped);
            ASSERT_TRUE(ProcessEventsUntil([&] { return !shown.isEmpty(); }, 5000));
            EXPECT_EQ(shown, QStringList{c.shown});
            EXPECT_TRUE(form.isVisible());
        }
    }
}

// A text file that cannot be read says why, in Danish, and nothing opens.
TEST(TextDropTest, AFileThatCannotBeReadSaysWhyInDanish) {
    TFormMain form("http://127.0.0.1:1");
    form.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&form));
    QStringList shown;
    form.SetShowTextView(
        [&](QWidget*, const QString& text, std::shared_ptr<IKernel>) { shown << text; });
    const QString dir = MakeTempDir("drop");
    const QString locked = WriteFile(dir + "/hemmelig.txt", "hemmeligt");
    QFile::setPermissions(locked, QFileDevice::WriteOwner);
    QByteArray large(TTextDrop::kMaxFileBytes + 1, 'a');
    const QString tooLarge = WriteFile(dir + "/stor.txt", large);
    large.clear();

    struct TCase {
        const char* name;
        QString path;
        QString message;
    };
    const TCase cases[] = {
        {"no permission", locked,
         QString::fromUtf8("Filen hemmelig.txt kunne ikke læses: du har ikke adgang til den.")},
        {"gone before the drop", dir + "/væk.txt",
         QString::fromUtf8("Filen væk.txt kunne ikke læses: den findes ikke.")},
        {"not UTF-8", WriteFile(dir + "/latin1.txt", "bl\xE5 b\xE6r"),
         QString::fromUtf8("Filen latin1.txt kunne ikke læses: den er ikke en tekst i UTF-8.")},
        {"too large", tooLarge,
         QString::fromUtf8("Filen stor.txt er for stor til at blive vist: den må højst fylde 30 "
                           "MB.")},
    };
    for (const TCase& c : cases) {
        SCOPED_TRACE(c.name);
        // Read as an ordinary user reads it: root would read the locked file.
        TFileModesHold modes;
        ASSERT_TRUE(modes.Holds());
        TMessageBoxes boxes;
        const auto data = Files({c.path});
        const TDragOutcome outcome = DragAndDrop(&form, QPoint(4, 4), *data);
        EXPECT_TRUE(outcome.Accepted) << "a text file by its name";
        ASSERT_TRUE(ProcessEventsUntil([&] { return !boxes.Texts.isEmpty(); }, 5000));
        EXPECT_EQ(boxes.Texts, QStringList{c.message});
        EXPECT_TRUE(shown.isEmpty());
        EXPECT_TRUE(form.isVisible());
    }
}

// Dropped on the text view, on its page or on its controls: the text replaces the shown one, as
// "Indsæt tekst" replaces it; the page itself never takes the drop (it would go to the file).
TEST(TextDropTest, TheTextViewShowsDroppedTextOnItsPageAndControls) {
    THttpTestServer server;
    // The dictionary is in, as once the pointer has passed over the small window.
    qv::TBaseFormsDictionary::Get();
    server.SetResponse("/video/velko_video.js",
                       THttpResponse::Make(200, "OK",
                                           "SignWordArray=[\"12:hus\",\"3:morgen\"];"
                                           "CallBackFromWordsFile();"));
    auto kernel = std::make_shared<TKernel>(server.BaseUrl());
    kernel->GetSignWordsManager()->WaitForTaskCompleted();
    TFormView view;
    view.Init("hus", kernel);
    view.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&view));
    auto loaded = [&] { return !view.WebBrowser()->IsBusy(); };
    ASSERT_TRUE(ProcessEventsUntil(loaded, 60000));
    const QString file = WriteFile(MakeTempDir("drop") + "/morgen.txt", "God morgen i huset");
    const QString image = PngFile(MakeTempDir("drop"));

    const QPoint onPage = view.WebBrowser()->mapTo(&view, view.WebBrowser()->rect().center());
    const QPoint onLabel = view.lbTextSize->mapTo(&view, view.lbTextSize->rect().center());
    int round = 0;
    for (const QPoint at : {onPage, onLabel}) {
        SCOPED_TRACE(at == onPage ? "on the page" : "on the controls");
        const QString text = QString("Et hus nummer %1").arg(++round);
        const TDragOutcome outcome = DragAndDrop(&view, at, *Text(text));
        EXPECT_TRUE(outcome.Accepted);
        ASSERT_TRUE(
            ProcessEventsUntil([&] { return view.LastHtmlTemplate().contains(text.mid(7)); }));
        ASSERT_TRUE(ProcessEventsUntil(loaded, 60000));
        EXPECT_EQ(
            quorvel::test::RunJs(view.WebBrowser(), "document.body.innerText").toString().trimmed(),
            text);
        EXPECT_EQ(quorvel::test::Links(view.WebBrowser()).size(), 1);

        EXPECT_TRUE(DragAndDrop(&view, at, *Files({file})).Accepted);
        ASSERT_TRUE(ProcessEventsUntil([&] { return view.LastHtmlTemplate().contains("huset"); }));
        ASSERT_TRUE(ProcessEventsUntil(loaded, 60000));
        EXPECT_EQ(
            quorvel::test::RunJs(view.WebBrowser(), "document.body.innerText").toString().trimmed(),
            "God morgen i huset");

        const QString before = view.LastHtmlTemplate();
        const int loads = view.WebBrowser()->LoadsStarted();
        EXPECT_FALSE(DragAndDrop(&view, at, *Files({image})).Accepted);
        ProcessEventsUntil([] { return false; }, 300);
        EXPECT_EQ(view.LastHtmlTemplate(), before);
        EXPECT_EQ(view.WebBrowser()->LoadsStarted(), loads) << "the page went nowhere";
    }
}
