#pragma once

#include <QDialog>
#include <QStringList>
#include <memory>
#include <optional>

#include "core/Kernel.h"
#include "forms/FormVideo.h"
#include "forms/SentencePlay.h"
#include "forms/TextPage.h"
#include "parts/AhoCorasick.h"

class QCheckBox;
class QLabel;
class QMenu;
class QPushButton;
class QWidget;

namespace qv {

class THtmlView;
class TTrackBar;
class TInflectedForms;
class TViewPanels;
class TWordFocus;
class TWordMenu;

// The window in which the reader reads the clipboard text with its sign words highlighted.
// Created by the main window, given the text and the kernel by Init, shown modally. A click on a
// highlighted word opens the video window for it (a compound's parts one after another); the
// text size, the window size and the boxes are saved at every change. The panels' controls are
// built by TViewPanels, the word's menu by TWordMenu, the keyboard is kept by TWordFocus.
// Main thread only.
class TFormView : public QDialog {
    Q_OBJECT
  public:
    explicit TFormView(QWidget* owner = nullptr);
    ~TFormView() override;

    // Called once, before the window is shown: applies the saved sizes, builds the trie of the
    // published word list and shows text. Writes no settings.
    void Init(const QString& text, std::shared_ptr<IKernel> kernel);

    // The page with its size placeholder replaced by size rounded half to even.
    static QString ApplyFontSize(const QString& template_, float size) {
        return TTextPage::ApplyFontSize(template_, size);
    }
    // The longest text shown, and where a longer one is cut (TTextPage).
    static constexpr qsizetype kMaxShownUnits = TTextPage::kMaxShownUnits;
    static qsizetype ShownLength(const QString& text, qsizetype maxUnits = kMaxShownUnits) {
        return TTextPage::ShownLength(text, maxUnits);
    }

    // Components of the form (owned by it).
    QPushButton* btInsertText;
    TTrackBar* tbTextSize;
    QLabel* lbTextSize;
    QPushButton* btReset;
    QLabel* lbFontSize;
    QWidget* panelWb;
    QWidget* PanelMain;
    QWidget* PanelNarrowWidth;
    QLabel* Label1;
    TTrackBar* tbTextSizeNarrow;
    QLabel* lbFontSizeNarrow;
    QPushButton* btReset100Narrow;
    QPushButton* Button2;
    // "Bøjede former", "Langsomt" and "Spejlvendt" in each panel; each pair always agrees.
    QCheckBox* cbInflectedForms;
    QCheckBox* cbInflectedFormsNarrow;
    QCheckBox* cbSlowMotion;
    QCheckBox* cbSlowMotionNarrow;
    QCheckBox* cbMirror;
    QCheckBox* cbMirrorNarrow;

    THtmlView* WebBrowser() const { return FWebBrowser; }
    const QString& LastHtmlTemplate() const { return FLastHtmlTemplate; }
    // The right-click menu of a word while it is up; null otherwise.
    QMenu* LinkMenu() const;

    // "Indsæt tekst" with text in place of the clipboard's (a drop, the selection): an empty text
    // changes nothing.
    void InsertText(const QString& text);

  public slots:
    void btInsertTextClick();
    void btResetClick();
    void tbTextSizeChange();
    void tbTextSizeNarrowChange();
    // Either "Bøjede former" box: the other follows, the switch is saved, and the page is made
    // again with or without base forms at the current size and place.
    void cbInflectedFormsChange(bool checked);
    // Either box of a pair: the other follows and the switch is saved; the next sign plays so.
    void cbSlowMotionChange(bool checked);
    void cbMirrorChange(bool checked);

  protected:
    // Opens the video window for the words, modally, to play them one after another as
    // playback says, and frees it afterwards; an error of its modal run is shown in a message
    // box and the text view goes on. For a sentence (Sentence() set) wordIds are its words' ids,
    // played word by word with the page marking the word that plays.
    virtual void ShowVideo(const QStringList& wordIds, TFormVideo::TPlayback playback);
    // The sentence being played, during ShowVideo; null otherwise.
    const TSentencePlay::TSentence* Sentence() const { return FSentence ? &*FSentence : nullptr; }
    // The right-click menu of a word (TWordMenu). Returns whether the address was a word's.
    bool WebBrowserLinkMenu(const QString& iURL, QPoint globalPos);

    // The view's navigation question: every navigation is cancelled; an address that begins
    // with "file:///" (letter case as written) and names words (TWordAddress) opens the video
    // window for what a click on them plays, once the engine's callback has returned; the
    // sentence address of Shift+Enter plays the focused word's sentence.
    void WebBrowserCanNavigate(QObject* Sender, const QString& iURL, bool& ioCanNavigate);

    void resizeEvent(QResizeEvent* event) override;
    void showEvent(QShowEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;
    bool eventFilter(QObject* watched, QEvent* event) override;

  private:
    // The video window for the words, leaving the engine's callback first; one at a time. The
    // word gets the focus back once the window has closed.
    void RequestVideo(const QStringList& wordIds, TFormVideo::TPlayback playback,
                      const std::optional<TSentencePlay::TSentence>& sentence = std::nullopt);
    // The sentence of the page's word last used, as the boxes say.
    void RequestSentence();
    // The name of a word of the list; its id when the list has none.
    QString WordName(const QString& id) const;
    // The saved way of playing.
    TFormVideo::TPlayback SavedPlayback() const;
    void SwitchChanged(TAppConfig::TSwitch which, QCheckBox* wide, QCheckBox* narrow, bool checked);
    void ConnectControls();
    void FormCreate();
    void FormDestroy();
    void FormResize();
    void CreateBrowser();
    void BuildTrie(const QVector<TSignWordsManager::TWordInfo>& words);
    // onlyIfChanged: the page stays as it is when it would come out the same (base forms that
    // came in for a text without inflected words).
    void ShowText(const QString& text, bool keepPlace = false, bool onlyIfChanged = false);
    // Shows the page given as its UTF-8 bytes, with no base address.
    void LoadHtmlToBrowser(const QByteArray& page, bool keepPlace = false);
    void UpdatePanelsByWidth();
    // One bar moved: the page and the settings follow, then the other bar.
    void TextSizeMoved(TTrackBar* moved, TTrackBar* other);
    // Returns false when the size could not be saved (the error is shown).
    bool TextSizeChanged(float value);
    bool SaveConfig(const TAppConfig& config);
    void FitBrowser();

    bool FCreating = true;
    bool FVideoRequested = false;
    bool FFirstPageLoaded = false;
    bool FSizeOnlyInStyle = false;  // a size change may edit the shown page's style rule
    QSize FKnownOuterSize;
    THtmlView* FWebBrowser = nullptr;
    TViewPanels* FPanels = nullptr;
    std::unique_ptr<TWordMenu> FWordMenu;
    std::unique_ptr<TWordFocus> FWordFocus;
    std::optional<TSentencePlay::TSentence> FSentence;
    QString FLastHtmlTemplate;
    QString FLastText;
    // "Bøjede former" and the dictionary behind it.
    TInflectedForms* FInflectedForms = nullptr;
    std::unique_ptr<parts::TTrie> FTrie;
    // The list the trie was built from: the names of the words in the menu.
    TSignWordsManager::TWordList FWords;
    std::shared_ptr<IKernel> FKernel;
};

}  // namespace qv
