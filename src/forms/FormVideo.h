#pragma once

#include <QDialog>
#include <QPointer>
#include <QString>
#include <memory>

#include "core/FileManager.h"
#include "core/Tasks.h"

class QPushButton;

namespace player {
class TAVPlayer;
class TAVView;
}  // namespace player

namespace qv {

class TAniIndicator;

// How the video window plays a clip: at half speed, and flipped left to right.
struct TVideoPlayback {
    bool SlowMotion = false;
    bool Mirror = false;
    bool operator==(const TVideoPlayback&) const = default;
};

// The window that fetches one word's sign video and plays it with its sound. The caller creates
// it over its own window, calls Init once, runs it with exec() and frees it afterwards. The
// video is fetched on a pool task; the window closes itself at the end of the video, and Esc or
// the close button end the modal run at any time. A failed fetch is shown in a message box (the
// error's text, a blank, the address) and the window stays open. While it plays, G plays the
// clip again from its start, L switches slow motion and plays again, S switches the mirror at
// once; the window closes itself at the end of the last play. GUI thread only.
class TFormVideo : public QDialog {
    Q_OBJECT

  public:
    static constexpr int kClientWidth = 490;
    static constexpr int kClientHeight = 379;

    using TPlayback = TVideoPlayback;
    static constexpr double kSlowSpeed = 0.5;

    // Centred on owner's window (on the screen when there is none), which also owns it. Raises
    // when the player cannot be created.
    explicit TFormVideo(QWidget* owner);
    // Cancels the fetch task without waiting for it; the task then touches nothing of the window.
    ~TFormVideo() override;

    // Keeps the file manager (shared, so that a task still running keeps it alive) and starts the
    // fetch of fileUrl for wordId, to be played as playback asks. Call once, before exec().
    // Raises std::invalid_argument for a null file manager.
    void Init(std::shared_ptr<TFileManager> fileManagerRef, const QString& fileUrl,
              const QString& wordId, TPlayback playback = {});
    // Starts a fetch task (cancelling the one before) and sets the indicator spinning. The task
    // hands its result over only while the window is on screen (a result that comes earlier
    // waits for the show). Raises std::logic_error before Init.
    void run_async_task(const QString& fileUrl, const QString& wordId);
    // Hides the indicator and plays the local file at once, as Playback() says. Raises
    // std::runtime_error "Failed to open the file: ..." when the player cannot open it.
    void StartPlayback(const QString& path);

    // How the next play goes (the keys change it for this window only).
    TPlayback Playback() const { return FPlayback; }
    // The file last played, and how many plays started (replays included).
    QString PlayedPath() const { return FPlayedPath; }
    int Plays() const { return FPlays; }

    // The fetch task now running or last run (null before Init): a caller can wait for its end.
    ITaskRef Task() const { return FTask; }
    TAniIndicator* AniIndicator() const { return AniIndicator1; }
    player::TAVPlayer* Player() const { return AVPlayer1; }
    player::TAVView* View() const { return AVView1; }
    QPushButton* ExitButton() const { return btExitByEsc; }

  protected:
    void keyPressEvent(QKeyEvent* event) override;
    void showEvent(QShowEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;

  private:
    // What a fetch task shares with its window. Window is read and written on the GUI thread
    // only: the window clears it when it goes (the guard would too), and the task's hand-overs
    // look at it there. The task thread only holds and drops the shared reference.
    struct TTaskLink {
        QPointer<TFormVideo> Window;
    };
    // A step that came before the window was on screen; run once it is.
    struct TPending {
        std::shared_ptr<TFileManager> FileManager;
        QString WordId;
        QString Path;
        QString Url;
        QString Error;
    };

    void FormCreate();
    void FormDestroy();
    void AVPlayer1PlaybackFinished();
    // G, L and S: a replay of the file played, at once; nothing before the first play. A replay
    // the player refuses is shown, and the window stays for Esc.
    void Replay();

    static void Fetch(ITask& task, const std::shared_ptr<TTaskLink>& link,
                      const std::shared_ptr<TFileManager>& fileManager, const QString& fileUrl,
                      const QString& wordId);
    // Main-thread ends of the task's hand-overs.
    void PlayFetched(const std::shared_ptr<TFileManager>& fileManager, const QString& wordId,
                     const QString& path, const QString& fileUrl);
    void ShowFetchError(const QString& text);
    void RunPending();

    TAniIndicator* AniIndicator1 = nullptr;
    player::TAVPlayer* AVPlayer1 = nullptr;
    player::TAVView* AVView1 = nullptr;
    QPushButton* btExitByEsc = nullptr;

    ITaskRef FTask;
    std::shared_ptr<TFileManager> FFileManagerRef;
    std::shared_ptr<TTaskLink> FTaskLink;
    std::unique_ptr<TPending> FPending;
    TPlayback FPlayback;
    QString FPlayedPath;
    int FPlays = 0;
};

}  // namespace qv
