#include "forms/FormMain.h"

#include <QCloseEvent>
#include <QCoreApplication>
#include <QPushButton>
#include <QScreen>
#include <QTimer>

#include "core/BaseFormsDictionary.h"
#include "forms/FormView.h"
#include "forms/HtmlView.h"
#include "parts/Clipboard.h"

namespace qv {

TFormMain::TFormMain(const QString& serverUrl, QWidget* parent)
    : QWidget(parent, Qt::Tool | Qt::WindowStaysOnTopHint | Qt::CustomizeWindowHint |
                          Qt::WindowTitleHint | Qt::WindowCloseButtonHint) {
    setWindowTitle("Ombrelo");
    setFixedSize(210, 70);

    btInsertText = new QPushButton("Indsæt tekst", this);
    btInsertText->setObjectName("btInsertText");
    btInsertText->setGeometry(32, 16, 145, 33);
    btInsertText->setDefault(true);
    connect(btInsertText, &QPushButton::clicked, this, &TFormMain::btInsertTextClick);

    if (const QScreen* screen = this->screen()) {
        const QRect area = screen->geometry();
        move(area.center() - rect().center());
    }
    FormCreate(serverUrl);
    // The first press should not wait for the dictionary.
    if (FKernel->GetConfig().InflectedForms) {
        TBaseFormsDictionary::Preload();
    }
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
    // Blocks until the word list is in (bounded); a failed refresh raises here, before anything
    // is hidden.
    FKernel->GetSignWordsManager()->WaitForTaskCompleted();
    // Back on screen whatever happens while the text is shown.
    struct TShowAgain {
        QWidget* form;
        ~TShowAgain() { form->show(); }
    };
    hide();
    TShowAgain showAgain{this};
    const QString text = parts::TClipboard::GetTextFromClipboard();
    (FShowTextView ? FShowTextView : ShowTextView)(this, text, FKernel);
}

void TFormMain::closeEvent(QCloseEvent* event) {
    event->accept();
    // A tool window does not count as a main window for quitting on its own.
    QCoreApplication::quit();
}

}  // namespace qv
