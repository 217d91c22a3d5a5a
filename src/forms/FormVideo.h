#pragma once

#include <QDialog>
#include <QPointer>
#include <QString>
#include <QStringList>
#include <functional>
#include <memory>
#include <vector>

#include "core/FileManager.h"
#include "core/RecentSigns.h"
#include "core/Tasks.h"

class QPushButton;
class QTimer;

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

// The window that fetches the sign videos of one word, or of a compound's parts, and plays them
// one after another with their sound. The caller creates it over its own window, calls Init
// once, runs it with exec() and frees it afterwards. The clips are fetched in order on one pool
// task, the next while the one before plays; each starts as soon as the one before has ended,
// and the window closes itself at the end of the last. Esc or the close button end the modal
// run at any time. With one clip, a failure is shown in a message box (the error's text, a
// blank, the address) and the window stays open; in a longer sequence a clip that cannot be
// fetched or played is skipped and named for a while in the title, and when none could be
// played, the box lists every failure. While it plays, G plays the
// sequence again from its first clip, L switches slow motion and plays it again, S switches the
// mirror at once. A sentence (InitSentence) is a sequence of words, each of one clip or more:
// there L plays the current word again, and Right and Left step to the next or the previous
// word. GUI thread only.
class TFormVideo : public QDialog {
    Q_OBJECT

  public:
    static constexpr int kClientWidth = 490;
    static constexpr int kClientHeight = 379;
    // How long the title names a skipped clip (after a failed last clip, the window stays that
    // long before it closes).
    static constexpr int kSkipNoticeMs = 3000;

    using TPlayback = TVideoPlayback;
    static constexpr double kSlowSpeed = 0.5;

    // Centred on owner's window (on the screen when there is none), which also owns it. Raises
    // when the player cannot be created.
    explicit TFormVideo(QWidget* owner);
    // Cancels the fetch task without waiting for it; the task then touches nothing of the window.
    ~TFormVideo() override;

    // Keeps the file manager (shared, so that a task still running keeps it alive) and starts the
    // fetch of fileUrl for wordId, to be played as playback asks: a sequence of one clip. Call
    // once, before exec(). Raises std::invalid_argument for a null file manager.
    void Init(std::shared_ptr<TFileManager> fileManagerRef, const QString& fileUrl,
              const QString& wordId, TPlayback playback = {});
    // Fetches and plays the clips of wordIds one after another in this window (the address of
    // each from parts::TTextUtils::GetUrlByLocalUrl), then closes itself after the last. Call
    // once, before exec(). Raises std::invalid_argument for a null file manager or an empty list.
    void Init(std::shared_ptr<TFileManager> fileManagerRef, const QStringList& wordIds,
              TPlayback playback = {});
    // A sentence: the clips of words (each word's ids, in reading order) one after another, as
    // the list form of Init plays them, with the keys stepping by word. Raises as Init does, also
    // for a word without ids.
    void InitSentence(std::shared_ptr<TFileManager> fileManagerRef, const QList<QStringList>& words,
                      TPlayback playback = {});
    // Makes fileUrl for wordId the whole sequence and starts its fetch task (cancelling the one
    // before) with the indicator spinning. The task hands each clip over only while the window
    // is on screen (one that comes earlier waits for the show). Raises std::logic_error before
    // Init.
    void run_async_task(const QString& fileUrl, const QString& wordId);
    // Hides the indicator and plays the local file at once, as Playback() says. Raises
    // std::runtime_error "Failed to open the file: ..." when the player cannot open it.
    void StartPlayback(const QString& path);

    // How the next play goes (the keys change it for this window only).
    TPlayback Playback() const { return FPlayback; }
    // The file last played, the files of every play started in order (replays included; a
    // file the player could not open is not one), and how many plays started.
    QString PlayedPath() const { return FPlayedPaths.isEmpty() ? QString() : FPlayedPaths.last(); }
    QStringList PlayedPaths() const { return FPlayedPaths; }
    int Plays() const { return static_cast<int>(FPlayedPaths.size()); }
    // Word ids of the sequence, and the clips skipped so far (by their place in it).
    QStringList WordIds() const;
    QList<int> Skipped() const { return FSkipped; }
    // The word whose clip plays or played last; -1 before the first play.
    int CurrentWord() const { return FCurrentWord; }

    // Each clip's word goes into recent as its clip starts (again at a replay), under the name
    // nameOf gives its id. recent must outlive the window.
    void RecordSeen(TRecentSigns& recent, std::function<QString(const QString& id)> nameOf);

    // The fetch task now running or last run (null before Init): a caller can wait for its end.
    ITaskRef Task() const { return FTask; }
    TAniIndicator* AniIndicator() const { return AniIndicator1; }
    player::TAVPlayer* Player() const { return AVPlayer1; }
    player::TAVView* View() const { return AVView1; }
    QPushButton* ExitButton() const { return btExitByEsc; }

  signals:
    // Clip index of the sequence has started to play (again at each replay).
    void ClipStarted(int index);
    // Word index of a sentence has started to play (its first clip that plays; again at each
    // replay). A sequence that is no sentence is one word.
    void WordStarted(int word);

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
    // One clip of the sequence, as far as its fetch has come.
    struct TClip {
        QString WordId;
        QString Url;
        // Its word's place in a sentence.
        int Word = 0;
        // Set by the hand-over: the local file, or the error's text.
        QString Path;
        QString Error;
        bool Fetched() const { return !Path.isEmpty() || !Error.isEmpty(); }
    };

    void FormCreate();
    void FormDestroy();
    void AVPlayer1PlaybackFinished();
    // G and L: the sequence again from clip from, at once; nothing before the first play.
    void Replay(int from = 0);
    // The first clip of word; the number of clips after the last word.
    int FirstClipOf(int word) const;
    // Right and Left in a sentence: the word step words away from the current one (the first
    // word again before it; the window closes past the last).
    void StepWord(int step);
    // Starts the fetch of every clip of the sequence.
    void StartFetch(std::vector<TClip> clips);

    static void Fetch(ITask& task, const std::shared_ptr<TTaskLink>& link,
                      const std::shared_ptr<TFileManager>& fileManager,
                      const std::vector<TClip>& clips);
    // Main-thread end of the task's hand-over of clip index: path or error set.
    void ClipFetched(const std::shared_ptr<TFileManager>& fileManager, int index,
                     const QString& path, const QString& error);
    // Plays the clip whose turn it is, skipping those that failed, when it is fetched and the
    // window is on screen; closes the window after the last once one has played.
    void PlayNext();
    // The end of the sequence: the player closed, the modal run ended.
    void CloseAtEnd();
    // Clip index failed (text: its error and address); a sequence skips it, one clip shows it.
    void ClipFailed(int index, const QString& text);

    TAniIndicator* AniIndicator1 = nullptr;
    player::TAVPlayer* AVPlayer1 = nullptr;
    player::TAVView* AVView1 = nullptr;
    QPushButton* btExitByEsc = nullptr;

    ITaskRef FTask;
    std::shared_ptr<TFileManager> FFileManagerRef;
    std::shared_ptr<TTaskLink> FTaskLink;
    TPlayback FPlayback;
    std::vector<TClip> FClips;
    // The clip whose turn it is; FClips.size() after the last.
    int FNext = 0;
    // Words of the sequence; more than one for a sentence.
    int FWords = 1;
    int FCurrentWord = -1;
    // The next clip that starts announces its word even when it is the current one.
    bool FAnnounceWord = true;
    // A clip's play is under way (or over and the next one not yet fetched).
    bool FPlaying = false;
    // What each failed clip's failure said (its error and address).
    QStringList FFailures;
    QStringList FPlayedPaths;
    QList<int> FSkipped;
    QTimer* FTitleTimer = nullptr;
    // The last clip failed: the window closes once the title has named it.
    bool FCloseAfterNotice = false;
};

}  // namespace qv
