#include "forms/FormView.h"

#include <QCheckBox>
#include <QEvent>
#include <QKeyEvent>
#include <QLabel>
#include <QLocale>
#include <QMenu>
#include <QPushButton>
#include <QScreen>
#include <QShowEvent>
#include <QTimer>
#include <QVBoxLayout>
#include <cmath>

#include "core/BaseFormsDictionary.h"
#include "forms/Anchors.h"
#include "forms/Application.h"
#include "forms/DarkPage.h"
#include "forms/EnginePage.h"
#include "forms/FormVideo.h"
#include "forms/HtmlView.h"
#include "forms/NoWordsNotice.h"
#include "forms/SelectionClick.h"
#include "forms/TextDrop.h"
#include "forms/TrackBar.h"
#include "parts/Clipboard.h"
#include "parts/TextUtils.h"

namespace qv {
namespace {

const QString kFontSizePlaceholder = QStringLiteral("$$QUORVEL_FONT_SIZE$$");
// A highlighted word links to this followed by its id.
const QString kWordAddress = QStringLiteral("file:///");
constexpr float kMinTextSize = 10;
constexpr float kMaxTextSize = 500;
constexpr int kNarrowWidth = 280;
constexpr QSize kDesignClient(718, 522);
const QString kInflectedForms = QString::fromUtf8("Bøjede former");
const QString kSlowMotion = QStringLiteral("Langsomt");
const QString kMirror = QStringLiteral("Spejlvendt");
// "Bøjede former" where the wide panel's design has room for it, right of the label.
constexpr QRect kInflectedDesign(120, 6, 150, 19);
// Where a box of the wide panel's top row must end: before the hidden size label, whose design
// place is this far from the panel's right edge.
constexpr int kTopRowRightMargin = 718 - 488;
constexpr int kMainPanelHeight = 49;
constexpr int kNarrowPanelHeight = 104;
constexpr int kSwitchGap = 8;
constexpr int kSwitchRowHeight = 24;
const QString kNoDictionary = QString::fromUtf8(
    "Den danske ordbog til bøjede former (pakken hunspell-da) kunne ikke indlæses.");

// Half to even, as the page and the labels show a size.
QString RoundedSize(float size) {
    return QString::number(static_cast<qint64>(std::nearbyint(static_cast<double>(size))));
}

// The page of template at size as UTF-8 bytes up to a zero byte: ApplyFontSize and the
// encoding, done on the bytes (the placeholder is ASCII), which spares a copy of a large page.
// placeholders: how many the template held before its first zero byte.
QByteArray PageBytes(const QString& template_, float size, qsizetype* placeholders = nullptr) {
    QByteArray bytes = template_.toUtf8();
    const qsizetype zero = bytes.indexOf('\0');
    if (zero >= 0) {
        bytes.truncate(zero);
    }
    const QByteArray placeholder = kFontSizePlaceholder.toUtf8();
    if (placeholders) {
        *placeholders = bytes.count(placeholder);
    }
    return bytes.replace(placeholder, RoundedSize(size).toUtf8());
}

QLabel* MakeLabel(QWidget* parent, const QString& name, const QString& text) {
    auto* label = new QLabel(text, parent);
    label->setObjectName(name);
    return label;
}

QPushButton* MakeButton(QWidget* parent, const QString& name, const QString& text) {
    auto* button = new QPushButton(text, parent);
    button->setObjectName(name);
    // Enter in the window must not press a button.
    button->setAutoDefault(false);
    return button;
}

QCheckBox* MakeCheckBox(QWidget* parent, const QString& name, const QString& text) {
    auto* box = new QCheckBox(text, parent);
    box->setObjectName(name);
    return box;
}

TTrackBar* MakeTrackBar(QWidget* parent, const QString& name) {
    auto* bar = new TTrackBar(parent);
    bar->setObjectName(name);
    bar->SetRange(kMinTextSize, kMaxTextSize);
    bar->SetValue(100);
    return bar;
}

QWidget* MakePanel(QWidget* parent, const QString& name, int height) {
    auto* panel = new QWidget(parent);
    panel->setObjectName(name);
    panel->setFixedHeight(height);
    return panel;
}

}  // namespace

TFormView::TFormView(QWidget* owner) : QDialog(owner) {
    setWindowTitle(QStringLiteral("Vis tekst "));
    // An ordinary resizable window, not a dialog's frame.
    setWindowFlags(windowFlags() | Qt::WindowMinMaxButtonsHint | Qt::WindowCloseButtonHint);
    setSizeGripEnabled(false);
    resize(kDesignClient);

    CreateMainPanel();
    CreateNarrowPanel();
    panelWb = new QWidget(this);
    panelWb->setObjectName("panelWb");
    panelWb->installEventFilter(this);

    // Both panels on top, the wide one first; a hidden panel takes no room.
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);
    // The window may be made smaller than its panels; they are cut off then.
    layout->setSizeConstraint(QLayout::SetNoConstraint);
    layout->addWidget(PanelMain);
    layout->addWidget(PanelNarrowWidth);
    layout->addWidget(panelWb, 1);

    ConnectControls();
    FormCreate();
    ChainTabOrder();
    PlaceWideSwitches();
    // The desktop's habits: a dark page, dropped text, the selection by a middle click.
    TDarkPage::Follow(FWebBrowser);
    // The page takes no drops itself: they come to the window.
    TTextDrop::Install(this, [this](const QString& text) { InsertText(text); });
    for (QPushButton* button : {btInsertText, Button2}) {
        TSelectionClick::Install(button, [this](const QString& text) { InsertText(text); });
    }
}

void TFormView::CreateMainPanel() {
    PanelMain = MakePanel(this, "PanelMain", kMainPanelHeight);
    lbTextSize = MakeLabel(PanelMain, "lbTextSize", QString::fromUtf8("Skriftstørrelse"));
    tbTextSize = MakeTrackBar(PanelMain, "tbTextSize");
    lbFontSize = MakeLabel(PanelMain, "lbFontSize", "100%");
    lbFontSize->setVisible(false);
    btReset = MakeButton(PanelMain, "btReset", "Reset");
    btInsertText = MakeButton(PanelMain, "btInsertText", QString::fromUtf8("Indsæt tekst"));
    auto* anchors = new TAnchors(PanelMain, QSize(kDesignClient.width(), kMainPanelHeight));
    anchors->Add(lbTextSize, QRect(7, 8, 97, 17), Qt::LeftEdge | Qt::TopEdge);
    anchors->Add(tbTextSize, QRect(8, 25, 521, 19), Qt::LeftEdge | Qt::TopEdge | Qt::RightEdge);
    anchors->Add(lbFontSize, QRect(488, 5, 41, 17), Qt::TopEdge | Qt::RightEdge);
    anchors->Add(btReset, QRect(538, 19, 68, 22), Qt::TopEdge | Qt::RightEdge);
    anchors->Add(btInsertText, QRect(616, 19, 90, 22), Qt::TopEdge | Qt::RightEdge);
    // Placed by PlaceWideSwitches at every resize of the panel.
    cbInflectedForms = MakeCheckBox(PanelMain, "cbInflectedForms", kInflectedForms);
    cbSlowMotion = MakeCheckBox(PanelMain, "cbSlowMotion", kSlowMotion);
    cbMirror = MakeCheckBox(PanelMain, "cbMirror", kMirror);
    PanelMain->installEventFilter(this);
}

void TFormView::CreateNarrowPanel() {
    PanelNarrowWidth = MakePanel(this, "PanelNarrowWidth", kNarrowPanelHeight);
    Button2 = MakeButton(PanelNarrowWidth, "Button2", QString::fromUtf8("Indsæt tekst"));
    Label1 = MakeLabel(PanelNarrowWidth, "Label1", QString::fromUtf8("Skriftstørrelse"));
    lbFontSizeNarrow = MakeLabel(PanelNarrowWidth, "lbFontSizeNarrow", "100%");
    lbFontSizeNarrow->setVisible(false);
    tbTextSizeNarrow = MakeTrackBar(PanelNarrowWidth, "tbTextSizeNarrow");
    btReset100Narrow = MakeButton(PanelNarrowWidth, "btReset100Narrow", "Reset");
    auto* anchors =
        new TAnchors(PanelNarrowWidth, QSize(kDesignClient.width(), kNarrowPanelHeight));
    anchors->Add(Button2, QRect(8, 8, 90, 22), Qt::LeftEdge | Qt::TopEdge);
    anchors->Add(Label1, QRect(7, 32, 113, 17), Qt::LeftEdge | Qt::TopEdge);
    anchors->Add(lbFontSizeNarrow, QRect(671, 39, 39, 17), Qt::TopEdge | Qt::RightEdge);
    anchors->Add(tbTextSizeNarrow, QRect(8, 48, 699, 19),
                 Qt::LeftEdge | Qt::TopEdge | Qt::RightEdge);
    anchors->Add(btReset100Narrow, QRect(8, 72, 90, 22), Qt::LeftEdge | Qt::TopEdge);
    cbInflectedFormsNarrow =
        MakeCheckBox(PanelNarrowWidth, "cbInflectedFormsNarrow", kInflectedForms);
    anchors->Add(cbInflectedFormsNarrow, QRect(110, 9, 150, 20), Qt::LeftEdge | Qt::TopEdge);
    // Right of the label and right of "Reset": the free places left of where the hidden size
    // label stands at the widest narrow window.
    cbSlowMotionNarrow = MakeCheckBox(PanelNarrowWidth, "cbSlowMotionNarrow", kSlowMotion);
    anchors->Add(cbSlowMotionNarrow, QRect(126, 30, cbSlowMotionNarrow->sizeHint().width(), 18),
                 Qt::LeftEdge | Qt::TopEdge);
    cbMirrorNarrow = MakeCheckBox(PanelNarrowWidth, "cbMirrorNarrow", kMirror);
    anchors->Add(cbMirrorNarrow, QRect(110, 73, cbMirrorNarrow->sizeHint().width(), 20),
                 Qt::LeftEdge | Qt::TopEdge);
}

void TFormView::ConnectControls() {
    connect(btInsertText, &QPushButton::clicked, this, &TFormView::btInsertTextClick);
    connect(Button2, &QPushButton::clicked, this, &TFormView::btInsertTextClick);
    connect(btReset, &QPushButton::clicked, this, &TFormView::btResetClick);
    connect(btReset100Narrow, &QPushButton::clicked, this, &TFormView::btResetClick);
    connect(tbTextSize, &TTrackBar::Changed, this, &TFormView::tbTextSizeChange);
    connect(tbTextSizeNarrow, &TTrackBar::Changed, this, &TFormView::tbTextSizeNarrowChange);
    for (QCheckBox* box : {cbInflectedForms, cbInflectedFormsNarrow}) {
        connect(box, &QCheckBox::toggled, this, &TFormView::cbInflectedFormsChange);
    }
    for (QCheckBox* box : {cbSlowMotion, cbSlowMotionNarrow}) {
        connect(box, &QCheckBox::toggled, this, &TFormView::cbSlowMotionChange);
    }
    for (QCheckBox* box : {cbMirror, cbMirrorNarrow}) {
        connect(box, &QCheckBox::toggled, this, &TFormView::cbMirrorChange);
    }
}

void TFormView::ChainTabOrder() {
    const QList<QWidget*> order = {FWebBrowser,
                                   btReset,
                                   btInsertText,
                                   tbTextSize,
                                   cbInflectedForms,
                                   cbSlowMotion,
                                   cbMirror,
                                   btReset100Narrow,
                                   Button2,
                                   tbTextSizeNarrow,
                                   cbInflectedFormsNarrow,
                                   cbSlowMotionNarrow,
                                   cbMirrorNarrow};
    for (qsizetype i = 1; i < order.size(); ++i) {
        setTabOrder(order[i - 1], order[i]);
    }
}

void TFormView::PlaceWideSwitches() {
    const QList<QCheckBox*> boxes = {cbInflectedForms, cbSlowMotion, cbMirror};
    const int width = PanelMain->width();
    int topRowEnd = kInflectedDesign.right() + 1;
    for (QCheckBox* box : boxes.mid(1)) {
        topRowEnd += kSwitchGap + box->sizeHint().width();
    }
    if (topRowEnd <= width - kTopRowRightMargin) {
        int x = kInflectedDesign.left();
        for (QCheckBox* box : boxes) {
            const int w =
                box == cbInflectedForms ? kInflectedDesign.width() : box->sizeHint().width();
            box->setGeometry(x, kInflectedDesign.top(), w, kInflectedDesign.height());
            x += w + kSwitchGap;
        }
        PanelMain->setFixedHeight(kMainPanelHeight);
        return;
    }
    // Below the design's controls, as many in a row as the width holds.
    int x = kSwitchGap;
    int y = kMainPanelHeight;
    for (QCheckBox* box : boxes) {
        const int w = box->sizeHint().width();
        if (x > kSwitchGap && x + w > width - kSwitchGap) {
            x = kSwitchGap;
            y += kSwitchRowHeight;
        }
        box->setGeometry(x, y, w, kInflectedDesign.height());
        x += w + kSwitchGap;
    }
    PanelMain->setFixedHeight(y + kSwitchRowHeight);
}

TFormView::~TFormView() {
    FormDestroy();
}

void TFormView::FormCreate() {
    FCreating = true;
    FTrie.reset();
    CreateBrowser();
}

void TFormView::FormDestroy() {
    FTrie.reset();
}

void TFormView::CreateBrowser() {
    FWebBrowser = new THtmlView(panelWb);
    FWebBrowser->setVisible(true);
    FWebBrowser->SetClickablePrefix(kWordAddress);
    FWebBrowser->SetOnCanNavigate([this](THtmlView* sender, const QString& url, bool& can) {
        WebBrowserCanNavigate(sender, url, can);
    });
    FWebBrowser->SetOnLinkMenu([this](THtmlView*, const QString& url, QPoint globalPos) {
        return WebBrowserLinkMenu(url, globalPos);
    });
    connect(FWebBrowser, &THtmlView::PageLoaded, this, [this] {
        if (!FFirstPageLoaded) {
            FFirstPageLoaded = true;
            GivePageTheKeyboard();
        }
    });
    FitBrowser();
}

void TFormView::Init(const QString& text, std::shared_ptr<IKernel> kernel) {
    FKernel = std::move(kernel);
    const TAppConfig config = FKernel->GetConfig();

    const float saved = static_cast<float>(config.FontSizePercents);
    if (saved >= tbTextSize->Min() && saved <= tbTextSize->Max()) {
        tbTextSize->SetValue(saved);
    }

    const QSize outer = config.FormViewSize;
    const QSize screenSize = screen() ? screen()->size() : QSize();
    if (screenSize.width() >= outer.width() && screenSize.height() >= outer.height() &&
        outer.width() > 80 && outer.height() > 80) {
        const QSize frame = frameGeometry().size() - size();
        resize(outer.width() - frame.width(), height());
        resize(width(), outer.height() - frame.height());
    }

    // The page is laid out at the view's real size from its first frame on.
    layout()->activate();
    FitBrowser();

    if (!TBaseFormsDictionary::Available()) {
        DisableInflectedForms();
    } else if (config.InflectedForms) {
        FBaseForms = TBaseFormsDictionary::Get();
        if (FBaseForms) {
            cbInflectedForms->setChecked(true);
            cbInflectedFormsNarrow->setChecked(true);
        } else {
            DisableInflectedForms();
        }
    }

    cbSlowMotion->setChecked(config.SlowMotion);
    cbSlowMotionNarrow->setChecked(config.SlowMotion);
    cbMirror->setChecked(config.Mirror);
    cbMirrorNarrow->setChecked(config.Mirror);

    const TSignWordsManager::TWordList words = FKernel->GetSignWordsManager()->GetSignWords();
    BuildTrie(words ? *words : QVector<TSignWordsManager::TWordInfo>());
    ShowText(text);
    UpdatePanelsByWidth();
    FKnownOuterSize = frameGeometry().size();
    FCreating = false;
}

void TFormView::BuildTrie(const QVector<TSignWordsManager::TWordInfo>& words) {
    FTrie = std::make_unique<parts::TTrie>(true, true);
    for (const TSignWordsManager::TWordInfo& word : words) {
        if (word.WordId != 0) {
            FTrie->Add(word.WordText, word.WordId);
        }
    }
    FTrie->Build();
}

qsizetype TFormView::ShownLength(const QString& text, qsizetype maxUnits) {
    if (text.size() <= maxUnits) {
        return text.size();
    }
    qsizetype cut = text.lastIndexOf(u'\n', maxUnits - 1) + 1;
    if (cut <= maxUnits / 2) {
        cut = text.lastIndexOf(u' ', maxUnits - 1) + 1;
    }
    if (cut <= maxUnits / 2) {
        cut = maxUnits;
    }
    if (text[cut - 1].isHighSurrogate() && text[cut].isLowSurrogate()) {
        --cut;
    }
    return cut;
}

void TFormView::ShowText(const QString& text, bool keepPlace) {
    FLastText = text;
    const qsizetype shown = ShownLength(text);
    const QString part = shown < text.size() ? text.left(shown) : text;
    FLastHtmlTemplate = FBaseForms
                            ? parts::TTextUtils::ConvertToHtml(part, *FTrie, true, *FBaseForms)
                            : parts::TTextUtils::ConvertToHtml(part, *FTrie, true);
    if (shown < text.size()) {
        // Told at the top of the page, in the text's size.
        const QLocale danish(QLocale::Danish);
        const QString notice =
            QStringLiteral(
                "<b id=\"qv-cut\">Teksten er for lang til at blive vist hel: her vises "
                "de første %1 af %2 tegn.</b><br/><br/>")
                .arg(danish.toString(shown), danish.toString(text.size()));
        const qsizetype body = FLastHtmlTemplate.indexOf(QStringLiteral("<body>"));
        FLastHtmlTemplate.insert(body < 0 ? 0 : body + 6, notice);
    }
    if (FTrie->WordCount() == 0) {
        // Nothing can be marked: say why rather than show a page without a single mark.
        TNoWordsNotice::InsertInto(FLastHtmlTemplate, parts::TTextUtils::ServerUrl());
    }
    // A text that holds the placeholder itself has it replaced too: such a page is made anew.
    qsizetype placeholders = 0;
    LoadHtmlToBrowser(PageBytes(FLastHtmlTemplate, tbTextSize->Value(), &placeholders), keepPlace);
    FSizeOnlyInStyle = placeholders == 1;
}

void TFormView::cbInflectedFormsChange(bool checked) {
    if (FCreating) {
        return;
    }
    FCreating = true;
    cbInflectedForms->setChecked(checked);
    cbInflectedFormsNarrow->setChecked(checked);
    FCreating = false;
    FBaseForms = checked ? TBaseFormsDictionary::Get() : nullptr;
    if (checked && !FBaseForms) {
        DisableInflectedForms();
        return;
    }
    TAppConfig config = FKernel->GetConfig();
    config.InflectedForms = checked;
    SaveConfig(config);
    ShowText(FLastText, true);
}

void TFormView::cbSlowMotionChange(bool checked) {
    SwitchChanged(TAppConfig::TSwitch::SlowMotion, cbSlowMotion, cbSlowMotionNarrow, checked);
}

void TFormView::cbMirrorChange(bool checked) {
    SwitchChanged(TAppConfig::TSwitch::Mirror, cbMirror, cbMirrorNarrow, checked);
}

void TFormView::SwitchChanged(TAppConfig::TSwitch which, QCheckBox* wide, QCheckBox* narrow,
                              bool checked) {
    if (FCreating) {
        return;
    }
    FCreating = true;
    wide->setChecked(checked);
    narrow->setChecked(checked);
    FCreating = false;
    TAppConfig config = FKernel->GetConfig();
    config.SetSwitch(which, checked);
    SaveConfig(config);
}

void TFormView::DisableInflectedForms() {
    const bool creating = FCreating;
    FCreating = true;
    for (QCheckBox* box : {cbInflectedForms, cbInflectedFormsNarrow}) {
        box->setChecked(false);
        box->setEnabled(false);
        box->setToolTip(kNoDictionary);
    }
    FCreating = creating;
}

QString TFormView::ApplyFontSize(const QString& template_, float size) {
    QString page = template_;
    return page.replace(kFontSizePlaceholder, RoundedSize(size));
}

void TFormView::LoadHtmlToBrowser(const QByteArray& page, bool keepPlace) {
    FWebBrowser->LoadFromUtf8(TEnginePage::Prepare(page), keepPlace);
}

void TFormView::WebBrowserCanNavigate(QObject*, const QString& iURL, bool& ioCanNavigate) {
    ioCanNavigate = false;
    if (!iURL.startsWith(kWordAddress, Qt::CaseSensitive)) {
        return;
    }
    RequestVideo(iURL.mid(kWordAddress.size()), SavedPlayback());
}

bool TFormView::WebBrowserLinkMenu(const QString& iURL, QPoint globalPos) {
    if (!iURL.startsWith(kWordAddress, Qt::CaseSensitive)) {
        return false;
    }
    QMenu menu(this);
    menu.setObjectName("LinkMenu");
    menu.addAction(QStringLiteral("Afspil"));
    QAction* slow = menu.addAction(QStringLiteral("Afspil langsomt"));
    QAction* mirrored = menu.addAction(QStringLiteral("Afspil spejlvendt"));
    FLinkMenu = &menu;
    const QAction* chosen = menu.exec(globalPos);
    FLinkMenu = nullptr;
    if (chosen) {
        // This play only; the saved settings stay as they are.
        RequestVideo(iURL.mid(kWordAddress.size()),
                     TFormVideo::TPlayback{chosen == slow, chosen == mirrored});
    }
    return true;
}

TFormVideo::TPlayback TFormView::SavedPlayback() const {
    const TAppConfig config = FKernel->GetConfig();
    return TFormVideo::TPlayback{config.SlowMotion, config.Mirror};
}

void TFormView::RequestVideo(const QString& wordId, TFormVideo::TPlayback playback) {
    // The engine's callback is left before a modal window opens; the clicks of a double click
    // open one window, not two.
    if (FVideoRequested) {
        return;
    }
    FVideoRequested = true;
    QTimer::singleShot(0, this, [this, wordId, playback] {
        struct TDone {
            bool& flag;
            ~TDone() { flag = false; }
        } done{FVideoRequested};
        ShowVideo(wordId, playback);
        RestoreWordFocus();
    });
}

void TFormView::RestoreWordFocus() {
    activateWindow();
    // A video window that came and went before it was made active can leave the engine without
    // the focus-in of this window: it gets a fresh one, once the activation has been handled.
    QTimer::singleShot(0, this, [this] {
        FocusPage();
        FWebBrowser->page()->runJavaScript(
            QStringLiteral("window.qvFocusWord&&window.qvFocusWord()"));
    });
}

void TFormView::GivePageTheKeyboard() {
    QWidget* now = focusWidget();
    if (now && now != FWebBrowser && !FWebBrowser->isAncestorOf(now)) {
        return;
    }
    FocusPage();
}

void TFormView::FocusPage() {
    // Focus given before the engine's input widget existed, or while another window was
    // active, stays with the view itself: it is given afresh.
    FWebBrowser->clearFocus();
    FWebBrowser->setFocus(Qt::OtherFocusReason);
}

void TFormView::ShowVideo(const QString& wordId, TFormVideo::TPlayback playback) {
    // Freed when the modal run ends, also by an error.
    TFormVideo form(this);
    const QString url = parts::TTextUtils::GetUrlByLocalUrl(wordId);
    form.Init(FKernel->GetFileManager(), url, wordId, playback);
    try {
        form.exec();
    } catch (const std::exception& e) {
        TApplication::ShowError(QString::fromUtf8(e.what()));
    }
}

void TFormView::btInsertTextClick() {
    InsertText(parts::TClipboard::GetTextFromClipboard());
}

void TFormView::InsertText(const QString& text) {
    if (!text.isEmpty()) {
        ShowText(text);
    }
}

void TFormView::btResetClick() {
    tbTextSize->SetValue(100);
}

void TFormView::tbTextSizeChange() {
    TextSizeMoved(tbTextSize, tbTextSizeNarrow);
}

void TFormView::tbTextSizeNarrowChange() {
    TextSizeMoved(tbTextSizeNarrow, tbTextSize);
}

void TFormView::TextSizeMoved(TTrackBar* moved, TTrackBar* other) {
    if (FCreating) {
        return;
    }
    // A size that could not be saved leaves the other bar where it is.
    if (!TextSizeChanged(moved->Value())) {
        return;
    }
    FCreating = true;
    other->SetValue(moved->Value());
    FCreating = false;
}

bool TFormView::TextSizeChanged(float value) {
    const QString size = RoundedSize(value);
    lbFontSize->setText(size + "%");
    lbFontSizeNarrow->setText(size + "%");
    if (FSizeOnlyInStyle) {
        // The page differs from the shown one only in its style rule's size: change it there,
        // which spares the engine parsing the whole page again.
        FWebBrowser->RunInPage(
            QStringLiteral("document.querySelectorAll('style').forEach(function(s){"
                           "s.textContent=s.textContent.replace("
                           "/(\\.txt \\{  font-size: )[0-9]+%/,'$1") +
                size + QStringLiteral("%');})"),
            true);
    } else {
        // Made only when the view is ready for it: a drag loads the latest size once.
        const QString template_ = FLastHtmlTemplate;
        FWebBrowser->LoadFromMaker(
            [template_, value] { return TEnginePage::Prepare(PageBytes(template_, value)); }, true);
    }
    TAppConfig config = FKernel->GetConfig();
    config.FontSizePercents = value;
    return SaveConfig(config);
}

bool TFormView::SaveConfig(const TAppConfig& config) {
    try {
        FKernel->SetConfig(config);
        return true;
    } catch (const std::exception& e) {
        TApplication::ShowErrorLater(QString::fromUtf8(e.what()));
        return false;
    }
}

void TFormView::resizeEvent(QResizeEvent* event) {
    QDialog::resizeEvent(event);
    FormResize();
}

void TFormView::FormResize() {
    const QSize outer = frameGeometry().size();
    // The size that Init set reaches the window only when it is shown: not a change.
    const bool changed = outer != FKnownOuterSize;
    FKnownOuterSize = outer;
    if (!FCreating && changed && outer.width() > 10 && outer.height() > 10) {
        TAppConfig config = FKernel->GetConfig();
        config.FormViewSize = outer;
        if (SaveConfig(config)) {
            UpdatePanelsByWidth();
        }
    }
    FitBrowser();
}

bool TFormView::eventFilter(QObject* watched, QEvent* event) {
    if (watched == panelWb && event->type() == QEvent::Resize) {
        FitBrowser();
    } else if (watched == PanelMain && event->type() == QEvent::Resize) {
        PlaceWideSwitches();
    }
    return QDialog::eventFilter(watched, event);
}

void TFormView::showEvent(QShowEvent* event) {
    QDialog::showEvent(event);
    if (!event->spontaneous()) {
        GivePageTheKeyboard();
    }
}

void TFormView::keyPressEvent(QKeyEvent* event) {
    // A reading window stays open on Esc; it has no cancel button.
    if (event->key() == Qt::Key_Escape) {
        event->ignore();
        return;
    }
    QDialog::keyPressEvent(event);
}

void TFormView::FitBrowser() {
    if (FWebBrowser) {
        FWebBrowser->setGeometry(0, 0, panelWb->width(), panelWb->height());
    }
}

void TFormView::UpdatePanelsByWidth() {
    if (frameGeometry().width() > kNarrowWidth) {
        PanelMain->setVisible(true);
        PanelNarrowWidth->setVisible(false);
    } else {
        PanelNarrowWidth->setVisible(true);
        PanelMain->setVisible(false);
    }
}

}  // namespace qv
