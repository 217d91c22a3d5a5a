#include "forms/FormVideo.h"

#include <QFileInfo>
#include <QKeyEvent>
#include <QPushButton>
#include <QScreen>
#include <QTimer>
#include <stdexcept>

#include "forms/AniIndicator.h"
#include "forms/Application.h"
#include "forms/VideoSurround.h"
#include "parts/RequestsToServer.h"
#include "player/AVPlayer.h"
#include "player/AVView.h"
#include "shared/logfile.h"

namespace qv {
namespace {

// Named on the picture's tooltip: the picture itself carries nothing over the signer's hands.
const QString kKeysTip = QString::fromUtf8(
    "G: gentag tegnet fra starten\nL: langsomt til eller fra\nS: spejlvend billedet\n"
    "Esc: luk");

}  // namespace

TFormVideo::TFormVideo(QWidget* owner) : QDialog(owner, Qt::Dialog | Qt::WindowStaysOnTopHint) {
    setWindowTitle("Ombrelo");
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
    FPending.reset();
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

void TFormVideo::run_async_task(const QString& fileUrl, const QString& wordId) {
    if (!FFileManagerRef) {
        throw std::logic_error("TFormVideo::run_async_task before Init");
    }
    if (FTask) {
        FTask->Cancel();
    }
    if (FTaskLink) {
        FTaskLink->Window = nullptr;
    }
    FPending.reset();
    AniIndicator1->SetEnabled(true);
    AniIndicator1->setVisible(true);

    auto link = std::make_shared<TTaskLink>();
    link->Window = this;
    FTaskLink = link;
    // The task works on its own copies: the window may be gone before it ends.
    FTask = TTask::Run([link, fileManager = FFileManagerRef, fileUrl, wordId](ITask& task) {
        Fetch(task, link, fileManager, fileUrl, wordId);
    });
}

void TFormVideo::Fetch(ITask& task, const std::shared_ptr<TTaskLink>& link,
                       const std::shared_ptr<TFileManager>& fileManager, const QString& fileUrl,
                       const QString& wordId) {
    // Read on the GUI thread only, inside a hand-over: the window may have gone between the
    // task's own check and the moment the GUI thread runs the step.
    auto liveWindow = [&]() -> TFormVideo* { return task.IsCancelled() ? nullptr : link->Window; };
    QString text;
    try {
        QString dest_path;
        if (!fileManager->TryToGetFromCache(wordId, dest_path) || !QFileInfo(dest_path).isFile()) {
            dest_path = fileManager->RegisterNewPath(wordId);
            parts::TRequestsToServer::DownloadFile(fileUrl, dest_path);
        }
        // Cancelled: the file stays registered, uncached, and goes at exit.
        if (task.IsCancelled()) {
            return;
        }
        TMainThread::Synchronize([&] {
            if (TFormVideo* window = liveWindow()) {
                window->PlayFetched(fileManager, wordId, dest_path, fileUrl);
            }
        });
        return;
    } catch (const std::exception& E) {
        logfile::LogException(E, "TFormVideo fetch");
        text = QString::fromUtf8(E.what());
    } catch (...) {
        text = "Unknown error";
    }
    // A window closed meanwhile wants no message; nor does a program on its way out.
    if (task.IsCancelled()) {
        return;
    }
    text += " " + fileUrl;
    TMainThread::Synchronize([&] {
        if (TFormVideo* window = liveWindow()) {
            window->ShowFetchError(text);
        }
    });
}

void TFormVideo::PlayFetched(const std::shared_ptr<TFileManager>& fileManager,
                             const QString& wordId, const QString& path, const QString& fileUrl) {
    // A hand-over can come from an event loop that runs before exec() has shown the window.
    if (!isVisible()) {
        FPending.reset(new TPending{fileManager, wordId, path, fileUrl, {}});
        return;
    }
    fileManager->AddToCache(wordId, path);
    StartPlayback(path);
}

void TFormVideo::ShowFetchError(const QString& text) {
    if (!isVisible()) {
        FPending.reset(new TPending{nullptr, {}, {}, {}, text});
        return;
    }
    // Touches nothing of the window: it may go while the box is up.
    TApplication::ShowError(text);
}

void TFormVideo::showEvent(QShowEvent* event) {
    QDialog::showEvent(event);
    if (FPending) {
        // From the modal run's loop, once the window is on screen.
        QTimer::singleShot(0, this, &TFormVideo::RunPending);
    }
}

void TFormVideo::RunPending() {
    const std::unique_ptr<TPending> pending = std::move(FPending);
    if (!pending) {
        return;
    }
    if (!pending->Error.isEmpty()) {
        TApplication::ShowError(pending->Error);
        return;
    }
    try {
        pending->FileManager->AddToCache(pending->WordId, pending->Path);
        StartPlayback(pending->Path);
    } catch (const std::exception& E) {
        logfile::LogException(E, "TFormVideo playback");
        TApplication::ShowError(QString::fromUtf8(E.what()) + " " + pending->Url);
    }
}

void TFormVideo::StartPlayback(const QString& path) {
    AniIndicator1->hide();
    AniIndicator1->SetEnabled(false);
    AVPlayer1->SetInputFormat("");
    AVPlayer1->SetSpeed(FPlayback.SlowMotion ? kSlowSpeed : 1.0);
    AVPlayer1->SetMirror(FPlayback.Mirror);
    FPlayedPath = path;
    ++FPlays;
    AVPlayer1->OpenMovie(path, false, true);
    AVPlayer1->Play();
}

void TFormVideo::Replay() {
    if (FPlayedPath.isEmpty()) {
        return;
    }
    try {
        StartPlayback(FPlayedPath);
    } catch (const std::exception& E) {
        logfile::LogException(E, "TFormVideo replay");
        TApplication::ShowError(QString::fromUtf8(E.what()));
    }
}

void TFormVideo::AVPlayer1PlaybackFinished() {
    AVPlayer1->CloseMovie();
    // Ends the modal run; the caller frees the window.
    close();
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
                Replay();
                return;
            case Qt::Key_S:
                FPlayback.Mirror = !FPlayback.Mirror;
                AVPlayer1->SetMirror(FPlayback.Mirror);
                return;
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
