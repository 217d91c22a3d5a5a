#pragma once

#include <QWidget>
#include <functional>
#include <memory>

#include "core/Kernel.h"
#include "core/RecentSigns.h"

class QMenu;
class QPushButton;

namespace qv {

// The small always-on-top tool window with its one button.
class TFormMain : public QWidget {
    Q_OBJECT
  public:
    // Shows the text view for a text, modally, owned by the main window.
    using TShowTextView =
        std::function<void(QWidget* owner, const QString& text, std::shared_ptr<IKernel> kernel)>;

    // Creates the kernel; raises when that fails (the window is not created then).
    explicit TFormMain(const QString& serverUrl, QWidget* parent = nullptr);
    ~TFormMain() override;

    std::shared_ptr<IKernel> Kernel() const { return FKernel; }
    QPushButton* InsertTextButton() const { return btInsertText; }
    // Replaces the text view (tests); empty: the text view itself.
    void SetShowTextView(TShowTextView show) { FShowTextView = std::move(show); }
    // The text view for text, initialised and shown modally; freed when it closes.
    static void ShowTextView(QWidget* owner, const QString& text, std::shared_ptr<IKernel> kernel);

    // The menu of a right-click on the window or its button: "Senest sete tegn" (the signs seen
    // in this run, newest first; greyed out while there are none), "Start ved login" (checked
    // while the autostart entry exists), "Om Quorvel", "Afslut". Pops up at globalPos without a
    // modal loop and frees itself when it closes.
    QMenu* ShowMenu(const QPoint& globalPos);
    // Brings forward what the user sees of the program: the active modal window (the text view,
    // its video window or a message box) while there is one, else main, shown again. main may be
    // null (the program is still starting).
    static void BringForward(QWidget* main);

    // "Indsæt tekst" with text in place of the clipboard's (a drop, the selection).
    void InsertText(const QString& text);

  public slots:
    void btInsertTextClick();
    // "Start ved login": writes or removes the entry; a failure is shown and changes nothing.
    void AutostartTriggered(bool on);
    // "Om Quorvel": version, video server, settings file and licence, modally.
    void ShowAbout();
    // A sign of "Senest sete tegn": its video window, modally over this window, played as the
    // saved "Langsomt" and "Spejlvendt" say, once the menu's callback has returned; one at a
    // time. An error of its run is shown in a message box.
    void PlayRecentSign(const TRecentSigns::TSign& sign);

  protected:
    void closeEvent(QCloseEvent* event) override;
    void paintEvent(QPaintEvent* event) override;
    void enterEvent(QEnterEvent* event) override;

  private:
    void FormCreate(const QString& serverUrl);
    // Starts loading the Danish dictionary in the background while "Bøjede former" is on.
    void PreloadDictionary();
    // Waits for the word list, hides the window and shows the text that readText gives then.
    void ShowTextOf(const std::function<QString()>& readText);

    QString FServerUrl;

    QPushButton* btInsertText = nullptr;
    std::shared_ptr<IKernel> FKernel;
    TShowTextView FShowTextView;
    bool FPainted = false;
    bool FVideoRequested = false;
};

}  // namespace qv
