/*
 * Shows a text as a page with its sign words as links, in a resizable window whose wide and narrow
 * control panels sit above a browser view. The constructor aliases the controls built by
 * TViewPanels and creates the view, then Init reads the settings, builds the trie and shows the
 * text. Clicks and menu choices on word links reach WebBrowserCanNavigate and WebBrowserLinkMenu,
 * which hand them to RequestVideo; a zero-delay timer then opens the modal video window. FCreating
 * is the shared guard: while it is set, control handlers neither save settings nor mirror the
 * other panel. It is cleared only at the end of Init.
 */
#include "forms/FormView.h"

#include <QCheckBox>
#include <QEvent>
#include <QKeyEvent>
#include <QLabel>
#include <QMenu>
#include <QPushButton>
#include <QScreen>
#include <QShowEvent>
#include <QTimer>
#include <QVBoxLayout>

#include "forms/Application.h"
#include "forms/DarkPage.h"
#include "forms/EnginePage.h"
#include "forms/FormVideo.h"
#include "forms/HtmlView.h"
#include "forms/InflectedForms.h"
#include "forms/SelectionClick.h"
#include "forms/SentencePlay.h"
#include "forms/TextDrop.h"
#include "forms/TextPage.h"
#include "forms/TrackBar.h"
#include "forms/ViewPanels.h"
#include "forms/WordAddress.h"
#include "forms/WordFocus.h"
#include "forms/WordMenu.h"
#include "parts/Clipboard.h"
#include "parts/TextUtils.h"

namespace qv {
namespace {

// A highlighted word links to this followed by its id.
const QString kWordAddress = QStringLiteral("file:///");
// The client size used until Init replaces it with a saved window size.
constexpr QSize kDesignClient(718, 522);

}  // namespace

TFormView::TFormView(QWidget* owner) : QDialog(owner) {
    setWindowTitle(QStringLiteral("Vis tekst "));
    // An ordinary resizable window, not a dialog's frame.
    setWindowFlags(windowFlags() | Qt::WindowMinMaxButtonsHint | Qt::WindowCloseButtonHint);
    setSizeGripEnabled(false);
    resize(kDesignClient);

    // The fields below only alias widgets that FPanels built and owns; ConnectControls and Init
    // need them set first.
    FPanels = new TViewPanels(this);
    btInsertText = FPanels->btInsertText;
    tbTextSize = FPanels->tbTextSize;
    lbTextSize = FPanels->lbTextSize;
    btReset = FPanels->btReset;
    lbFontSize = FPanels->lbFontSize;
    PanelMain = FPanels->PanelMain;
    PanelNarrowWidth = FPanels->PanelNarrowWidth;
    Label1 = FPanels->Label1;
    tbTextSizeNarrow = FPanels->tbTextSizeNarrow;
    lbFontSizeNarrow = FPanels->lbFontSizeNarrow;
    btReset100Narrow = FPanels->btReset100Narrow;
    Button2 = FPanels->Button2;
    cbInflectedForms = FPanels->cbInflectedForms;
    cbInflectedFormsNarrow = FPanels->cbInflectedFormsNarrow;
    cbSlowMotion = FPanels->cbSlowMotion;
    cbSlowMotionNarrow = FPanels->cbSlowMotionNarrow;
    cbMirror = FPanels->cbMirror;
    cbMirrorNarrow = FPanels->cbMirrorNarrow;
    FInflectedForms = new TInflectedForms(
        cbInflectedForms, cbInflectedFormsNarrow, [this] { ShowText(FLastText, true, true); },
        this);
    panelWb = new QWidget(this);
    panelWb->setObjectName("panelWb");
    // The browser is placed by geometry rather than by a layout, so each resize of panelWb must
    // reach FitBrowser through eventFilter.
    panelWb->installEventFilter(this);

    // Both panels on top, the wide one first; a hidden panel takes no room.
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);
    // The window may be made smaller than its panels; they are cut off then.
    layout->setSizeConstraint(QLayout::SetNoConstraint);
    layout->addWidget(PanelMain);
    layout->addWidget(PanelNarrowWidth);
    // Stretch 1: the browser panel takes all the height that the visible control panel leaves.
    layout->addWidget(panelWb, 1);

    ConnectControls();
    FormCreate();
    // ChainTabOrder needs FWebBrowser, which FormCreate has just made through CreateBrowser.
    FPanels->ChainTabOrder(FWebBrowser);
    FPanels->PlaceWideSwitches();
    // The desktop's habits: a dark page, dropped text, the selection by a middle click.
    TDarkPage::Follow(FWebBrowser);
    // The page takes no drops itself: they come to the window.
    TTextDrop::Install(this, [this](const QString& text) { InsertText(text); });
    // Both insert buttons, the wide panel's and the narrow one's, accept a middle click that
    // inserts the selection.
    for (QPushButton* button : {btInsertText, Button2}) {
        TSelectionClick::Install(button, [this](const QString& text) { InsertText(text); });
    }
}

// Each wide control and its narrow twin go to one handler, or to a pair of handlers that share one
// helper. Toggles fired before Init ends return early because FCreating is still set.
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

TFormView::~TFormView() {
    FormDestroy();
}

void TFormView::FormCreate() {
    // Kept set until Init finishes, so values that Init writes into the controls are not saved
    // back as changes.
    FCreating = true;
    // ShowText dereferences the trie, so no text may be shown before Init has run BuildTrie.
    FTrie.reset();
    CreateBrowser();
}

void TFormView::FormDestroy() {
    FTrie.reset();
}

void TFormView::CreateBrowser() {
    // A child of panelWb with no layout; FitBrowser gives it panelWb's whole area.
    FWebBrowser = new THtmlView(panelWb);
    FWebBrowser->setVisible(true);
    // Links whose address starts with this prefix are the only ones the page lets through on a
    // click; they reach WebBrowserCanNavigate.
    FWebBrowser->SetClickablePrefix(kWordAddress);
    FWebBrowser->SetOnCanNavigate([this](THtmlView* sender, const QString& url, bool& can) {
        WebBrowserCanNavigate(sender, url, can);
    });
    FWebBrowser->SetOnLinkMenu([this](THtmlView*, const QString& url, QPoint globalPos) {
        return WebBrowserLinkMenu(url, globalPos);
    });
    connect(FWebBrowser, &THtmlView::PageLoaded, this, [this] {
        // Only the first load hands the keyboard to the page; later reloads such as a size change
        // leave the focus where it is.
        if (!FFirstPageLoaded) {
            FFirstPageLoaded = true;
            FWordFocus->GivePageTheKeyboard();
        }
    });
    FWordMenu = std::make_unique<TWordMenu>(this);
    FWordFocus = std::make_unique<TWordFocus>(this, FWebBrowser);
    FitBrowser();
}

void TFormView::Init(const QString& text, std::shared_ptr<IKernel> kernel) {
    FKernel = std::move(kernel);
    const TAppConfig config = FKernel->GetConfig();

    // A saved size outside the bar's range is ignored, and the bar keeps its default.
    const float saved = static_cast<float>(config.FontSizePercents);
    if (saved >= tbTextSize->Min() && saved <= tbTextSize->Max()) {
        tbTextSize->SetValue(saved);
    }

    const QSize outer = config.FormViewSize;
    // Without a screen, QSize() is -1 by -1, so the test below fails and the design size stays.
    const QSize screenSize = screen() ? screen()->size() : QSize();
    if (screenSize.width() >= outer.width() && screenSize.height() >= outer.height() &&
        outer.width() > 80 && outer.height() > 80) {
        // The saved size is the outer frame size, so the frame margins are removed. Example: a
        // saved size of 800×600 with 16×39 of frame gives a client area of 784×561.
        const QSize frame = frameGeometry().size() - size();
        resize(outer.width() - frame.width(), height());
        resize(width(), outer.height() - frame.height());
    }

    // The page is laid out at the view's real size from its first frame on.
    layout()->activate();
    FitBrowser();

    // The checkbox toggles caused by Init below return early in the handlers, because FCreating is
    // set.
    FInflectedForms->Init(config.InflectedForms);

    cbSlowMotion->setChecked(config.SlowMotion);
    cbSlowMotionNarrow->setChecked(config.SlowMotion);
    cbMirror->setChecked(config.Mirror);
    cbMirrorNarrow->setChecked(config.Mirror);

    FWords = FKernel->GetSignWordsManager()->GetSignWords();
    // A null word list gives an empty trie, so the text shows without any links.
    BuildTrie(FWords ? *FWords : QVector<TSignWordsManager::TWordInfo>());
    ShowText(text);
    UpdatePanelsByWidth();
    // Recorded after the size changes above, so FormResize does not count the size set here as a
    // user change.
    FKnownOuterSize = frameGeometry().size();
    FCreating = false;
}

void TFormView::BuildTrie(const QVector<TSignWordsManager::TWordInfo>& words) {
    FTrie = std::make_unique<parts::TTrie>(true, true);
    for (const TSignWordsManager::TWordInfo& word : words) {
        // Id 0 is never added, so a word with that id is never made into a link.
        if (word.WordId != 0) {
            FTrie->Add(word.WordText, word.WordId);
        }
    }
    // Build runs once, after every Add.
    FTrie->Build();
}

void TFormView::ShowText(const QString& text, bool keepPlace, bool onlyIfChanged) {
    // The page is built before the early return, because the comparison needs it: a toggle of base
    // forms that produces the same page keeps the shown one.
    QString page = TTextPage::MakeTemplate(text, *FTrie, FInflectedForms->BaseForms(),
                                           parts::TTextUtils::ServerUrl());
    if (onlyIfChanged && text == FLastText && page == FLastHtmlTemplate) {
        return;
    }
    FLastText = text;
    FLastHtmlTemplate = std::move(page);
    // A text that holds the placeholder itself has it replaced too: such a page is made anew.
    qsizetype placeholders = 0;
    LoadHtmlToBrowser(TTextPage::PageBytes(FLastHtmlTemplate, tbTextSize->Value(), &placeholders),
                      keepPlace);
    // Exactly one placeholder means a later size change can edit the page's style rule in place;
    // any other count forces a full rebuild.
    FSizeOnlyInStyle = placeholders == 1;
}

void TFormView::cbInflectedFormsChange(bool checked) {
    if (FCreating) {
        return;
    }
    TAppConfig config = FKernel->GetConfig();
    config.InflectedForms = checked;
    SaveConfig(config);
    // The switch is saved even when Switch returns false; the page is rebuilt only when it returns
    // true.
    if (FInflectedForms->Switch(checked)) {
        ShowText(FLastText, true);
    }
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
    // The other box's setChecked fires toggled again, and that call returns at the guard above.
    // Example: checking the narrow box sets the wide one and saves the setting once.
    FCreating = true;
    wide->setChecked(checked);
    narrow->setChecked(checked);
    FCreating = false;
    TAppConfig config = FKernel->GetConfig();
    config.SetSwitch(which, checked);
    SaveConfig(config);
}

void TFormView::LoadHtmlToBrowser(const QByteArray& page, bool keepPlace) {
    FWebBrowser->LoadFromUtf8(TEnginePage::Prepare(page), keepPlace);
}

void TFormView::WebBrowserCanNavigate(QObject*, const QString& iURL, bool& ioCanNavigate) {
    // Every navigation is refused; a word link only triggers a video request.
    ioCanNavigate = false;
    if (!iURL.startsWith(kWordAddress, Qt::CaseSensitive)) {
        return;
    }
    if (iURL == TEnginePage::kSentenceAddress) {
        RequestSentence();
    } else if (const auto address = TWordAddress::Parse(iURL.mid(kWordAddress.size()))) {
        RequestVideo(address->Played(), SavedPlayback());
    }
}

bool TFormView::WebBrowserLinkMenu(const QString& iURL, QPoint globalPos) {
    if (!iURL.startsWith(kWordAddress, Qt::CaseSensitive)) {
        // False lets the view show its own Copy/Select All menu instead.
        return false;
    }
    const auto address = TWordAddress::Parse(iURL.mid(kWordAddress.size()));
    if (!address) {
        return false;
    }
    const auto chosen = FWordMenu->Exec(
        *address, [this](const QString& id) { return WordName(id); }, globalPos);
    // A dismissed menu gives no choice, yet the result is still true, so no second menu appears.
    if (chosen && chosen->Sentence) {
        RequestSentence();
    } else if (chosen) {
        RequestVideo(chosen->Ids, chosen->Playback);
    }
    return true;
}

QMenu* TFormView::LinkMenu() const {
    return FWordMenu ? FWordMenu->Menu() : nullptr;
}

// Searches the list linearly; an id that is not a number or is not in the list is returned
// unchanged.
QString TFormView::WordName(const QString& id) const {
    bool ok = false;
    const int32_t wordId = id.toInt(&ok);
    if (ok && FWords) {
        for (const TSignWordsManager::TWordInfo& word : *FWords) {
            if (word.WordId == wordId) {
                return word.WordText;
            }
        }
    }
    return id;
}

TFormVideo::TPlayback TFormView::SavedPlayback() const {
    // Read on each request, so the most recently saved state of the boxes applies.
    const TAppConfig config = FKernel->GetConfig();
    return TFormVideo::TPlayback{config.SlowMotion, config.Mirror};
}

void TFormView::RequestSentence() {
    TSentencePlay::Find(FWebBrowser, kWordAddress, [this](const TSentencePlay::TSentence& s) {
        RequestVideo(s.Ids(), SavedPlayback(), s);
    });
}

void TFormView::RequestVideo(const QStringList& wordIds, TFormVideo::TPlayback playback,
                             const std::optional<TSentencePlay::TSentence>& sentence) {
    // The engine's callback is left before a modal window opens; the clicks of a double click
    // open one window, not two.
    if (FVideoRequested) {
        return;
    }
    FVideoRequested = true;
    // With a delay of 0 the lambda runs after the engine's callback has returned. It captures
    // copies, so the caller's lists may change in the meantime.
    QTimer::singleShot(0, this, [this, wordIds, playback, sentence] {
        struct TDone {
            bool& flag;
            // Clears the flag on every way out of the lambda, including an exception.
            ~TDone() { flag = false; }
        } done{FVideoRequested};
        // Set only while ShowVideo runs, so Sentence() is non-null there and null everywhere else.
        FSentence = sentence;
        ShowVideo(wordIds, playback);
        FSentence.reset();
        FWordFocus->RestoreWordFocus();
    });
}

void TFormView::ShowVideo(const QStringList& wordIds, TFormVideo::TPlayback playback) {
    // Freed when the modal run ends, also by an error.
    TFormVideo form(this);
    if (FSentence) {
        form.InitSentence(FKernel->GetFileManager(), FSentence->Words, playback);
        TSentencePlay::Follow(FWebBrowser, form, *FSentence);
        TSentencePlay::PlaceAside(form, *this);
    } else {
        form.Init(FKernel->GetFileManager(), wordIds, playback);
    }
    // The words are recorded as seen before the window opens, so the record stands even if the
    // modal run fails.
    form.RecordSeen(FKernel->GetRecentSigns(), [this](const QString& id) { return WordName(id); });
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
    // An empty clipboard, drop or selection leaves the shown text as it is.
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
    // This also blocks the re-entry caused by other->SetValue below, whose Changed signal would
    // otherwise move the bars in a loop.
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
    const QString size = TTextPage::RoundedSize(value);
    lbFontSize->setText(size + "%");
    lbFontSizeNarrow->setText(size + "%");
    // The label shows the rounded size, while the page and the settings receive the raw bar value.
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
        // While the view is busy, a queued load replaces the one before it, so a drag builds only
        // its latest size.
        FWebBrowser->LoadFromMaker(
            [template_, value] {
                return TEnginePage::Prepare(TTextPage::PageBytes(template_, value));
            },
            true);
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
        // The error is shown after this handler returns, and false stops the callers' follow-up
        // steps.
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
    // Sizes of 10 pixels or less on either side are not saved, nor are changes made before Init
    // ends.
    if (!FCreating && changed && outer.width() > 10 && outer.height() > 10) {
        TAppConfig config = FKernel->GetConfig();
        config.FormViewSize = outer;
        if (SaveConfig(config)) {
            // The panels are switched by width only when the new size was saved.
            UpdatePanelsByWidth();
        }
    }
    FitBrowser();
}

bool TFormView::eventFilter(QObject* watched, QEvent* event) {
    if (watched == panelWb && event->type() == QEvent::Resize) {
        FitBrowser();
    }
    return QDialog::eventFilter(watched, event);
}

// Non-spontaneous means shown by the program, through show or exec, rather than restored by the
// window system.
void TFormView::showEvent(QShowEvent* event) {
    QDialog::showEvent(event);
    if (!event->spontaneous()) {
        FWordFocus->GivePageTheKeyboard();
    }
}

void TFormView::keyPressEvent(QKeyEvent* event) {
    // A reading window stays open on Esc; it has no cancel button.
    if (event->key() == Qt::Key_Escape) {
        // Ignoring the key keeps QDialog from closing the window on Esc.
        event->ignore();
        return;
    }
    QDialog::keyPressEvent(event);
}

void TFormView::FitBrowser() {
    // FWebBrowser is null until CreateBrowser runs, yet panelWb's event filter can call this
    // method earlier.
    if (FWebBrowser) {
        FWebBrowser->setGeometry(0, 0, panelWb->width(), panelWb->height());
    }
}

void TFormView::UpdatePanelsByWidth() {
    FPanels->ShowForWidth(frameGeometry().width());
}

}  // namespace qv
