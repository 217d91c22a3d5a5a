#include "forms/FormVideo.h"

#include <QFileInfo>
#include <QKeyEvent>
#include <QPushButton>
#include <QScreen>
#include <QTimer>
#include <algorithm>
#include <stdexcept>

#include "forms/AniIndicator.h"
#include "forms/Application.h"
#include "forms/VideoSurround.h"
#include "parts/RequestsToServer.h"
#include "parts/TextUtils.h"
#include "player/AVPlayer.h"
#include "player/AVView.h"
#include "shared/logfile.h"

namespace qv {
namespace {

const QString kTitle = "Ombrelo";

// Named on the picture's tooltip: the picture itself carries nothing over the signer's hands.
const QString kKeysTip = QString::fromUtf8(
    "G: gentag tegnet fra starten\nL: langsomt til eller fra\nS: spejlvend billedet\n"
    "Esc: luk");
// In a sentence the keys go by word.
const QString kSentenceKeysTip = QString::fromUtf8(
    "G: gentag sætningen fra starten\nL: langsomt til eller fra, fra dette ord\n"
    "S: spejlvend billedet\n→: næste ords tegn\n←: forrige ords tegn\nEsc: luk");

}  // namespace

TFormVideo::TFormVideo(QWidget* owner) : QDialog(owner, Qt::Dialog | Qt::WindowStaysOnTopHint) {
    setWindowTitle(kTitle);
    resize(kClientWidth, kClientHeight);

    AniIndicator1 = new TAniIndicator(this);
    AniIndicator1->setObjectName("AniIndicator1");
    AniIndicator1->move(208, 136);

    AVPlayer1 = new player::TAVPlayer(this);
    AVPlayer1->setObjectName("AVPlayer1");
    AVPlayer1->SetVolume(1.0);
    AVPlayer1->SetClockType(player::clAudio);
    AVPlayer1->SetDisableVideo(false);
    AVPlayer1->SetDisableAudio(false);
    AVPlayer1->SetDisableSubtitle(false);
    AVPlayer1->SetForceYv12(false);
    AVPlayer1->SetOnPlaybackFinished([this] { AVPlayer1PlaybackFinished(); });

    AVView1 = new player::TAVView(this);
    AVView1->setObjectName("AVView1");
    AVView1->setGeometry(rect());
    AVView1->SetDisableInterpolation(true);
    AVView1->SetPlayer(AVPlayer1);
    AVView1->setToolTip(kKeysTip);

    // Never seen: it only gives Esc a button to press.
    btExitByEsc = new QPushButton("btExitByEsc", this);
    btExitByEsc->setObjectName("btExitByEsc");
    btExitByEsc->setGeometry(-400, -400, 80, 22);
    btExitByEsc->setAutoDefault(false);
    btExitByEsc->setFocusPolicy(Qt::NoFocus);
    connect(btExitByEsc, &QPushButton::clicked, this, &QDialog::reject);

    // Over the view, which fills the window.
    AniIndicator1->raise();
    TVideoSurround::Follow(this);

    const QWidget* ownerWindow = owner ? owner->window() : nullptr;
    const QScreen* screen = ownerWindow ? ownerWindow->screen() : this->screen();
    const QRect area = ownerWindow ? ownerWindow->geometry()
                       : screen    ? screen->geometry()
                                   : QRect();
    if (area.isValid()) {
        move(area.center() - rect().center());
    }
    FTitleTimer = new QTimer(this);
    FTitleTimer->setSingleShot(true);
    connect(FTitleTimer, &QTimer::timeout, this, [this] {
        setWindowTitle(kTitle);
        if (FCloseAfterNotice) {
            CloseAtEnd();
        }
    });
    FormCreate();
}

TFormVideo::~TFormVideo() {
    FormDestroy();
}

void TFormVideo::FormCreate() {
    FFileManagerRef = nullptr;
}

void TFormVideo::FormDestroy() {
    if (FTask) {
        FTask->Cancel();
    }
    FTask.reset();
    // The task may still be waiting for its hand-over: from now on it finds no window.
    if (FTaskLink) {
        FTaskLink->Window = nullptr;
    }
}

void TFormVideo::Init(std::shared_ptr<TFileManager> fileManagerRef, const QString& fileUrl,
                      const QString& wordId, TPlayback playback) {
    if (!fileManagerRef) {
        throw std::invalid_argument("TFormVideo::Init: no file manager");
    }
    FFileManagerRef = std::move(fileManagerRef);
    FPlayback = playback;
    run_async_task(fileUrl, wordId);
}

void TFormVideo::Init(std::shared_ptr<TFileManager> fileManagerRef, const QStringList& wordIds,
                      TPlayback playback) {
    if (wordIds.isEmpty()) {
        throw std::invalid_argument("TFormVideo::Init: no word to play");
    }
    // One word whose clips play one after another.
    InitSentence(std::move(fileManagerRef), {wordIds}, playback);
}

void TFormVideo::InitSentence(std::shared_ptr<TFileManager> fileManagerRef,
                              const QList<QStringList>& words, TPlayback playback) {
    if (!fileManagerRef) {
        throw std::invalid_argument("TFormVideo::InitSentence: no file manager");
    }
    std::vector<TClip> clips;
    for (int word = 0; word < words.size(); ++word) {
        if (words[word].isEmpty()) {
            throw std::invalid_argument("TFormVideo::InitSentence: a word without a sign");
        }
        for (const QString& wordId : words[word]) {
            clips.push_back({wordId, parts::TTextUtils::GetUrlByLocalUrl(wordId), word, {}, {}});
        }
    }
    if (clips.empty()) {
        throw std::invalid_argument("TFormVideo::InitSentence: no word to play");
    }
    FFileManagerRef = std::move(fileManagerRef);
    FPlayback = playback;
    StartFetch(std::move(clips));
    FWords = static_cast<int>(words.size());
    if (FWords > 1) {
        AVView1->setToolTip(kSentenceKeysTip);
    }
}

void TFormVideo::run_async_task(const QString& fileUrl, const QString& wordId) {
    if (!FFileManagerRef) {
        throw std::logic_error("TFormVideo::run_async_task before Init");
    }
    StartFetch({{wordId, fileUrl, 0, {}, {}}});
}

QStringList TFormVideo::WordIds() const {
    QStringList ids;
    for (const TClip& clip : FClips) {
        ids << clip.WordId;
    }
    return ids;
}

void TFormVideo::StartFetch(std::vector<TClip> clips) {
    if (FTask) {
        FTask->Cancel();
    }
    if (FTaskLink) {
        FTaskLink->Window = nullptr;
    }
    FClips = std::move(clips);
    FWords = 1;
    FCurrentWord = -1;
    FAnnounceWord = true;
    FNext = 0;
    FPlaying = false;
    FSkipped.clear();
    FFailures.clear();
    AniIndicator1->SetEnabled(true);
    AniIndicator1->setVisible(true);

    auto link = std::make_shared<TTaskLink>();
    link->Window = this;
    FTaskLink = link;
    // The task works on its own copies: the window may be gone before it ends.
    FTask = TTask::Run([link, fileManager = FFileManagerRef, clips = FClips](ITask& task) {
        Fetch(task, link, fileManager, clips);
    });
}

void TFormVideo::Fetch(ITask& task, const std::shared_ptr<TTaskLink>& link,
                       const std::shared_ptr<TFileManager>& fileManager,
                       const std::vector<TClip>& clips) {
    // Read on the GUI thread only, inside a hand-over: the window may have gone between the
    // task's own check and the moment the GUI thread runs the step.
    auto liveWindow = [&]() -> TFormVideo* { return task.IsCancelled() ? nullptr : link->Window; };
    // In order, each handed over as soon as it is on disk: the next one is fetched while the
    // one before plays.
    for (int i = 0; i < static_cast<int>(clips.size()); ++i) {
        const TClip& clip = clips[static_cast<size_t>(i)];
        QString path;
        QString error;
        try {
            if (!fileManager->TryToGetFromCache(clip.WordId, path) || !QFileInfo(path).isFile()) {
                path = fileManager->RegisterNewPath(clip.WordId);
                parts::TRequestsToServer::DownloadFile(clip.Url, path);
            }
        } catch (const std::exception& E) {
            logfile::LogException(E, "TFormVideo fetch");
            error = QString::fromUtf8(E.what());
        } catch (...) {
            error = "Unknown error";
        }
        // Cancelled: a file fetched stays registered, uncached, and goes at exit. A window
        // closed meanwhile wants no message either.
        if (task.IsCancelled()) {
            return;
        }
        if (!error.isEmpty()) {
            error += " " + clip.Url;
            path.clear();
        }
        try {
            TMainThread::Synchronize([&] {
                if (TFormVideo* window = liveWindow()) {
                    window->ClipFetched(fileManager, i, path, error);
                }
            });
        } catch (const std::exception& E) {
            // No application any more: the program is on its way out.
            logfile::LogException(E, "TFormVideo hand-over");
            return;
        }
    }
}

void TFormVideo::ClipFetched(const std::shared_ptr<TFileManager>& fileManager, int index,
                             const QString& path, const QString& error) {
    TClip& clip = FClips[static_cast<size_t>(index)];
    if (error.isEmpty()) {
        try {
            fileManager->AddToCache(clip.WordId, path);
            clip.Path = path;
        } catch (const std::exception& E) {
            logfile::LogException(E, "TFormVideo cache");
            clip.Error = QString::fromUtf8(E.what()) + " " + clip.Url;
        }
    } else {
        clip.Error = error;
    }
    // A hand-over can come from an event loop that runs before exec() has shown the window:
    // then the show starts the play.
    if (index == FNext && !FPlaying) {
        PlayNext();
    }
}

void TFormVideo::showEvent(QShowEvent* event) {
    QDialog::showEvent(event);
    // From the modal run's loop, once the window is on screen.
    QTimer::singleShot(0, this, &TFormVideo::PlayNext);
}

void TFormVideo::RecordSeen(TRecentSigns& recent,
                            std::function<QString(const QString& id)> nameOf) {
    connect(this, &TFormVideo::ClipStarted, this,
            [this, &recent, nameOf = std::move(nameOf)](int index) {
                const QString id = WordIds().value(index);
                recent.Add(id, nameOf(id));
            });
}

void TFormVideo::PlayNext() {
    if (!isVisible() || FPlaying) {
        return;
    }
    const bool sequence = FClips.size() > 1;
    while (FNext < static_cast<int>(FClips.size())) {
        const TClip& clip = FClips[static_cast<size_t>(FNext)];
        if (!clip.Fetched()) {
            // Its hand-over plays it; the last picture stays up meanwhile.
            AniIndicator1->SetEnabled(true);
            AniIndicator1->setVisible(true);
            return;
        }
        const int index = FNext++;
        if (!clip.Error.isEmpty()) {
            ClipFailed(index, clip.Error);
        } else {
            try {
                StartPlayback(clip.Path);
                FPlaying = true;
                emit ClipStarted(index);
                if (FAnnounceWord || clip.Word != FCurrentWord) {
                    FAnnounceWord = false;
                    FCurrentWord = clip.Word;
                    emit WordStarted(clip.Word);
                }
                return;
            } catch (const std::exception& E) {
                logfile::LogException(E, "TFormVideo playback");
                ClipFailed(index, QString::fromUtf8(E.what()) + " " + clip.Url);
            }
        }
        if (!sequence) {
            // The box may have outlived the window.
            return;
        }
    }
    // After the last. A sequence of which nothing could be played says why in a box, as one
    // clip does, and stays for Esc; one whose last clip failed stays until its title has said
    // so.
    if (Plays() == 0) {
        if (sequence && !FFailures.isEmpty()) {
            // Once: the box may have outlived the window.
            const QString text = FFailures.join("\n");
            FFailures.clear();
            TApplication::ShowError(text);
        }
        return;
    }
    if (FTitleTimer->isActive() && FSkipped.last() == static_cast<int>(FClips.size()) - 1) {
        FCloseAfterNotice = true;
        return;
    }
    CloseAtEnd();
}

void TFormVideo::CloseAtEnd() {
    AVPlayer1->CloseMovie();
    // Ends the modal run; the caller frees the window.
    close();
}

void TFormVideo::ClipFailed(int index, const QString& text) {
    if (FClips.size() == 1) {
        // Touches nothing of the window: it may go while the box is up.
        TApplication::ShowError(text);
        return;
    }
    FSkipped << index;
    FFailures << text;
    if (FWords > 1) {
        setWindowTitle(QString::fromUtf8("Tegnet til ord %1 af %2 kunne ikke hentes")
                           .arg(FClips[static_cast<size_t>(index)].Word + 1)
                           .arg(FWords));
    } else {
        setWindowTitle(QString::fromUtf8("Tegnet til del %1 af %2 kunne ikke hentes")
                           .arg(index + 1)
                           .arg(FClips.size()));
    }
    FTitleTimer->start(kSkipNoticeMs);
}

void TFormVideo::StartPlayback(const QString& path) {
    AniIndicator1->hide();
    AniIndicator1->SetEnabled(false);
    AVPlayer1->SetInputFormat("");
    AVPlayer1->SetSpeed(FPlayback.SlowMotion ? kSlowSpeed : 1.0);
    AVPlayer1->SetMirror(FPlayback.Mirror);
    // Opening while the clip before is open keeps the sound device: no gap between clips.
    AVPlayer1->OpenMovie(path, false, true);
    FPlayedPaths << path;
    AVPlayer1->Play();
}

void TFormVideo::Replay(int from) {
    if (FPlayedPaths.isEmpty()) {
        return;
    }
    FCloseAfterNotice = false;
    FNext = from;
    FPlaying = false;
    // The word that starts is announced again, even when it is the one that played; until it
    // starts, the keys step from it.
    FCurrentWord =
        from < static_cast<int>(FClips.size()) ? FClips[static_cast<size_t>(from)].Word : FWords;
    FAnnounceWord = true;
    PlayNext();
}

int TFormVideo::FirstClipOf(int word) const {
    for (int i = 0; i < static_cast<int>(FClips.size()); ++i) {
        if (FClips[static_cast<size_t>(i)].Word >= word) {
            return i;
        }
    }
    return static_cast<int>(FClips.size());
}

void TFormVideo::StepWord(int step) {
    if (FPlayedPaths.isEmpty()) {
        return;
    }
    const int word = std::max(0, FCurrentWord + step);
    if (word >= FWords) {
        CloseAtEnd();
        return;
    }
    Replay(FirstClipOf(word));
}

void TFormVideo::AVPlayer1PlaybackFinished() {
    FPlaying = false;
    // The next clip opens over this one; after the last the window closes.
    PlayNext();
}

void TFormVideo::keyPressEvent(QKeyEvent* event) {
    if (event->key() == Qt::Key_Escape && event->modifiers() == Qt::NoModifier) {
        btExitByEsc->click();
        return;
    }
    // Caps Lock or Shift gives the same letter; shortcuts with Ctrl or Alt are not these keys.
    const bool plain = (event->modifiers() & ~(Qt::ShiftModifier | Qt::KeypadModifier)) == 0;
    if (plain && !event->isAutoRepeat()) {
        switch (event->key()) {
            case Qt::Key_G:
                Replay();
                return;
            case Qt::Key_L:
                FPlayback.SlowMotion = !FPlayback.SlowMotion;
                // A sentence goes on from the word that plays; a word plays whole again.
                Replay(FWords > 1 ? FirstClipOf(std::max(0, FCurrentWord)) : 0);
                return;
            case Qt::Key_S:
                FPlayback.Mirror = !FPlayback.Mirror;
                AVPlayer1->SetMirror(FPlayback.Mirror);
                return;
            case Qt::Key_Right:
            case Qt::Key_Left:
                if (FWords > 1) {
                    StepWord(event->key() == Qt::Key_Right ? 1 : -1);
                    return;
                }
                break;
            default:
                break;
        }
    }
    QDialog::keyPressEvent(event);
}

void TFormVideo::resizeEvent(QResizeEvent* event) {
    QDialog::resizeEvent(event);
    AVView1->setGeometry(rect());
}

}  // namespace qv
