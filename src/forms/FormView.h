#pragma once

#include <QDialog>
#include <memory>

#include "core/Kernel.h"
#include "forms/FormVideo.h"
#include "parts/AhoCorasick.h"
#include "parts/BaseForms.h"

class QCheckBox;
class QLabel;
class QMenu;
class QPushButton;
class QWidget;

namespace qv {

class THtmlView;
class TTrackBar;

// The window in which the reader reads the clipboard text with its sign words highlighted.
// Created by the main window, given the text and the kernel by Init, shown modally. A click on a
// highlighted word opens the video window for it; the text size and the window size are saved
// at every change. Main thread only.
class TFormView : public QDialog {
    Q_OBJECT
  public:
    explicit TFormView(QWidget* owner = nullptr);
    ~TFormView() override;

    // Called once, before the window is shown: applies the saved sizes, builds the trie of the
    // published word list and shows text. Writes no settings.
    void Init(const QString& text, std::shared_ptr<IKernel> kernel);

    // The page with its size placeholder replaced by size rounded half to even.
    static QString ApplyFontSize(const QString& template_, float size);

    // The longest text shown, in UTF-16 code units. The browser engine's renderer runs out of
    // memory on a page of 50 M (about ten million links) and dies; 10 M loads in about 12 s at
    // 1.8 GB. A longer text is cut at a line break or space before this and the page says so.
    static constexpr qsizetype kMaxShownUnits = 10000000;
    // Where a text longer than maxUnits is cut: after the last line break, or else the last
    // space, in its second half; never inside a surrogate pair. The text's length when it fits.
    static qsizetype ShownLength(const QString& text, qsizetype maxUnits = kMaxShownUnits);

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
    QMenu* LinkMenu() const { return FLinkMenu; }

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
    // Opens the video window for a word, modally, to play as playback says, and frees it
    // afterwards; an error of its modal run is shown in a message box and the text view goes on.
    virtual void ShowVideo(const QString& wordId, TFormVideo::TPlayback playback);
    // The right-click menu of a word: "Afspil", "Afspil langsomt", "Afspil spejlvendt", each
    // playing the word once that way. Returns whether the address was a word's.
    bool WebBrowserLinkMenu(const QString& iURL, QPoint globalPos);

    // The view's navigation question: every navigation is cancelled; an address that begins
    // with "file:///" (letter case as written) opens the video window for the rest of it, once
    // the engine's callback has returned.
    void WebBrowserCanNavigate(QObject* Sender, const QString& iURL, bool& ioCanNavigate);

    void resizeEvent(QResizeEvent* event) override;
    void showEvent(QShowEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;
    bool eventFilter(QObject* watched, QEvent* event) override;

  private:
    // The video window for the word, leaving the engine's callback first; one at a time. The
    // word gets the focus back once the window has closed.
    void RequestVideo(const QString& wordId, TFormVideo::TPlayback playback);
    // Tab goes on from the word that opened the video window: the view and the word get the
    // focus back.
    void RestoreWordFocus();
    // The page takes the keyboard when the window opens and again when the first page has
    // arrived (the engine's input widget comes with it), unless the user has gone on to a
    // control: the first Tab then reaches the first word.
    void GivePageTheKeyboard();
    // The page's input widget gets the keyboard anew.
    void FocusPage();
    // The saved way of playing.
    TFormVideo::TPlayback SavedPlayback() const;
    void SwitchChanged(TAppConfig::TSwitch which, QCheckBox* wide, QCheckBox* narrow, bool checked);
    // The wide panel's boxes right of "Bøjede former" when the three fit there; otherwise the
    // panel grows and they stand in rows below its controls.
    void PlaceWideSwitches();
    // The panels' controls at their design places, and what they call.
    void CreateMainPanel();
    void CreateNarrowPanel();
    void ConnectControls();
    // The page first, then the wide panel's controls, then the narrow one's.
    void ChainTabOrder();
    void FormCreate();
    void FormDestroy();
    void FormResize();
    void CreateBrowser();
    void BuildTrie(const QVector<TSignWordsManager::TWordInfo>& words);
    void ShowText(const QString& text, bool keepPlace = false);
    // The boxes off and disabled, with a tooltip saying why.
    void DisableInflectedForms();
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
    QMenu* FLinkMenu = nullptr;
    QString FLastHtmlTemplate;
    QString FLastText;
    // Set while "Bøjede former" is on.
    std::shared_ptr<const parts::TBaseForms> FBaseForms;
    std::unique_ptr<parts::TTrie> FTrie;
    std::shared_ptr<IKernel> FKernel;
};

}  // namespace qv
