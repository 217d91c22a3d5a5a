#include "forms/FormMain.h"

#include <malloc.h>
#include <QApplication>
#include <QCloseEvent>
#include <QDir>
#include <QMenu>
#include <QMessageBox>
#include <QPushButton>
#include <QScreen>
#include <QTimer>

#include "AppInfo.h"
#include "core/Autostart.h"
#include "core/BaseFormsDictionary.h"
#include "core/ColorScheme.h"
#include "forms/Application.h"
#include "forms/FormVideo.h"
#include "forms/FormView.h"
#include "forms/HtmlView.h"
#include "forms/SelectionClick.h"
#include "forms/TextDrop.h"
#include "parts/Clipboard.h"

namespace qv {

TFormMain::TFormMain(const QString& serverUrl, QWidget* parent)
    : QWidget(parent, Qt::Tool | Qt::WindowStaysOnTopHint | Qt::CustomizeWindowHint |
                          Qt::WindowTitleHint | Qt::WindowCloseButtonHint),
      FServerUrl(serverUrl) {
    setWindowTitle("Ombrelo");
    setFixedSize(210, 70);

    btInsertText = new QPushButton("Indsæt tekst", this);
    btInsertText->setObjectName("btInsertText");
    btInsertText->setGeometry(32, 16, 145, 33);
    btInsertText->setDefault(true);
    connect(btInsertText, &QPushButton::clicked, this, &TFormMain::btInsertTextClick);
    TSelectionClick::Install(btInsertText, [this](const QString& text) { InsertText(text); });
    TTextDrop::Install(this, [this](const QString& text) { InsertText(text); });
    // The button covers most of the window: a right-click on either opens the menu.
    for (QWidget* target : {static_cast<QWidget*>(this), static_cast<QWidget*>(btInsertText)}) {
        target->setContextMenuPolicy(Qt::CustomContextMenu);
        connect(target, &QWidget::customContextMenuRequested, this,
                [this, target](const QPoint& pos) { ShowMenu(target->mapToGlobal(pos)); });
    }

    if (const QScreen* screen = this->screen()) {
        const QRect area = screen->geometry();
        move(area.center() - rect().center());
    }
    FormCreate(serverUrl);
    // The desktop's colour scheme is asked for now, so the first page is shown in it.
    TColorScheme::Instance();
}

void TFormMain::PreloadDictionary() {
    // "Bøjede former" is on unless the user switched it off. The dictionary's 17 MiB are not
    // taken at start, only once a text is about to be shown.
    if (FKernel->GetConfig().InflectedForms && TBaseFormsDictionary::Available()) {
        TBaseFormsDictionary::Preload();
    }
}

void TFormMain::enterEvent(QEnterEvent* event) {
    // The pointer on its way to the button: the load is often over before the press.
    PreloadDictionary();
    QWidget::enterEvent(event);
}

TFormMain::~TFormMain() = default;

void TFormMain::ShowTextView(QWidget* owner, const QString& text, std::shared_ptr<IKernel> kernel) {
    // Freed when its modal run ends, also by an error.
    TFormView view(owner);
    view.Init(text, std::move(kernel));
    view.exec();
}

void TFormMain::paintEvent(QPaintEvent* event) {
    QWidget::paintEvent(event);
    if (!FPainted) {
        FPainted = true;
        // The first press should not wait for the browser engine to start; starting it holds
        // this thread for a while, so it comes once the window is on screen.
        QTimer::singleShot(0, this, [] { THtmlView::WarmUp(); });
    }
}

void TFormMain::FormCreate(const QString& serverUrl) {
    FKernel = std::make_shared<TKernel>(serverUrl);
}

void TFormMain::btInsertTextClick() {
    ShowTextOf(&parts::TClipboard::GetTextFromClipboard);
}

void TFormMain::InsertText(const QString& text) {
    ShowTextOf([&text] { return text; });
}

void TFormMain::ShowTextOf(const std::function<QString()>& readText) {
    PreloadDictionary();
    // Blocks until the word list is in (bounded); a failed refresh raises here, before anything
    // is hidden.
    FKernel->GetSignWordsManager()->WaitForTaskCompleted();
    // Back on screen whatever happens while the text is shown.
    struct TShowAgain {
        QWidget* form;
        ~TShowAgain() {
            form->show();
            // The page's memory is freed among the dictionary's and the word list's, in pages
            // that the allocator keeps unless asked: the idle program gives them back.
            malloc_trim(0);
        }
    };
    hide();
    TShowAgain showAgain{this};
    const QString text = readText();
    (FShowTextView ? FShowTextView : ShowTextView)(this, text, FKernel);
}

QMenu* TFormMain::ShowMenu(const QPoint& globalPos) {
    auto* menu = new QMenu(this);
    menu->setObjectName("menuMain");
    menu->setAttribute(Qt::WA_DeleteOnClose);
    // Greyed out while empty: the entry keeps its place, and there is nothing to open.
    QMenu* recent = menu->addMenu("Senest sete tegn");
    recent->setObjectName("menuRecentSigns");
    recent->menuAction()->setObjectName("miRecentSigns");
    for (const TRecentSigns::TSign& sign : FKernel->GetRecentSigns().Signs()) {
        // "&" would mark a shortcut letter.
        QAction* item = recent->addAction(QString(sign.WordText).replace('&', "&&"));
        connect(item, &QAction::triggered, this, [this, sign] { PlayRecentSign(sign); });
    }
    recent->menuAction()->setEnabled(!recent->isEmpty());
    menu->addSeparator();
    QAction* autostart = menu->addAction("Start ved login");
    autostart->setObjectName("miAutostart");
    autostart->setCheckable(true);
    autostart->setChecked(TAutostart::IsEnabled());
    connect(autostart, &QAction::triggered, this, &TFormMain::AutostartTriggered);
    QAction* about = menu->addAction("Om Quorvel");
    about->setObjectName("miAbout");
    connect(about, &QAction::triggered, this, &TFormMain::ShowAbout);
    menu->addSeparator();
    QAction* quit = menu->addAction("Afslut");
    quit->setObjectName("miQuit");
    connect(quit, &QAction::triggered, this, &QWidget::close);
    menu->popup(globalPos);
    return menu;
}

void TFormMain::AutostartTriggered(bool on) {
    try {
        if (on) {
            // The running program's own file: right for the package and for a build alike.
            TAutostart::Enable(QCoreApplication::applicationFilePath());
        } else {
            TAutostart::Disable();
        }
    } catch (const std::exception& e) {
        TApplication::ShowError(QString::fromUtf8(e.what()));
    }
}

void TFormMain::PlayRecentSign(const TRecentSigns::TSign& sign) {
    if (FVideoRequested) {
        return;
    }
    FVideoRequested = true;
    // The menu's callback is left (and the menu freed) before the modal run starts.
    QTimer::singleShot(0, this, [this, sign] {
        struct TDone {
            bool& flag;
            ~TDone() { flag = false; }
        } done{FVideoRequested};
        const TAppConfig config = FKernel->GetConfig();
        TFormVideo form(this);
        form.Init(FKernel->GetFileManager(), QStringList{sign.WordId},
                  TFormVideo::TPlayback{config.SlowMotion, config.Mirror});
        form.RecordSeen(FKernel->GetRecentSigns(),
                        [sign](const QString&) { return sign.WordText; });
        try {
            form.exec();
        } catch (const std::exception& e) {
            TApplication::ShowError(QString::fromUtf8(e.what()));
        }
    });
}

void TFormMain::ShowAbout() {
    const QString settings =
        QDir::toNativeSeparators(FKernel->GetConfig().SettingsPath + QStringLiteral("quorvel.ini"));
    const QString text =
        QStringLiteral(
            "<p><b>Quorvel %1</b></p>"
            "<p>Viser en tekst med de ord, der har en tegnsprogsvideo, markeret.</p>"
            "<p>Videoserver: %2<br/>Indstillinger: %3</p>"
            "<p>Licens: GNU General Public License, version 3 eller senere "
            "(GPL-3.0-or-later).</p>")
            .arg(QString::fromUtf8(kVersion).toHtmlEscaped(), FServerUrl.toHtmlEscaped(),
                 settings.toHtmlEscaped());
    QMessageBox box(QMessageBox::Information, "Om Quorvel", text, QMessageBox::Ok, this);
    box.setObjectName("boxAbout");
    box.setTextFormat(Qt::RichText);
    box.setWindowFlag(Qt::WindowStaysOnTopHint);
    box.exec();
}

void TFormMain::BringForward(QWidget* main) {
    QWidget* target = QApplication::activeModalWidget();
    if (!target) {
        target = main;
    }
    if (!target) {
        return;
    }
    if (target->isMinimized()) {
        target->showNormal();
    }
    target->show();
    target->raise();
    target->activateWindow();
}

void TFormMain::closeEvent(QCloseEvent* event) {
    event->accept();
    // A tool window does not count as a main window for quitting on its own.
    QCoreApplication::quit();
}

}  // namespace qv
