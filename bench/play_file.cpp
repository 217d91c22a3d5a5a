// Plays one file in a window with the player's view, as the video window does, and exits at its
// end: a whole process to set beside another player. Prints one line of figures:
//   shown=N dropped=N painted=N av_mean_ms=X av_max_ms=X first_frame_ms=X audio=0|1 speed=X
//   mirror=0|1
//   play_file [--speed X] [--mirror] FILE [WIDTH HEIGHT]
// The view is 490 x 379 (the video window's) unless given; --speed 0.5 plays at half speed,
// --mirror flips the pictures. Sound goes to SDL's disk driver unless SDL_AUDIODRIVER is set.
#include <QApplication>
#include <QElapsedTimer>
#include <QStringList>
#include <QWindow>
#include <cstdio>
#include <cstdlib>

#include "player/AVPlayer.h"
#include "player/AVView.h"

int main(int argc, char** argv) {
    double speed = 1;
    bool mirror = false;
    QStringList args;
    for (int i = 1; i < argc; ++i) {
        const QString a = QString::fromLocal8Bit(argv[i]);
        if (a == "--speed" && i + 1 < argc) {
            speed = std::atof(argv[++i]);
        } else if (a == "--mirror") {
            mirror = true;
        } else {
            args << a;
        }
    }
    if (args.size() != 1 && args.size() != 3) {
        std::fprintf(stderr, "usage: %s [--speed X] [--mirror] FILE [WIDTH HEIGHT]\n", argv[0]);
        return 2;
    }
    if (!std::getenv("SDL_AUDIODRIVER")) {
        setenv("SDL_AUDIODRIVER", "disk", 1);
        setenv("SDL_DISKAUDIOFILE", "/dev/null", 1);
    }
    QApplication app(argc, argv);
    const QString file = args[0];
    const QSize size = args.size() == 3 ? QSize(args[1].toInt(), args[2].toInt()) : QSize(490, 379);

    player::TAVPlayer p;
    p.SetSpeed(speed);
    p.SetMirror(mirror);
    player::TAVView view;
    view.SetPlayer(&p);
    view.resize(size);
    view.show();
    int status = 1;
    p.SetOnPlaybackFinished([&] {
        const player::TPlaybackStats s = p.Stats();
        std::printf(
            "shown=%d dropped=%d painted=%d av_mean_ms=%.2f av_max_ms=%.2f first_frame_ms=%.1f "
            "audio=%d speed=%.2f mirror=%d\n",
            s.FramesShown, s.FramesDropped, view.PaintedFrames(), s.MeanAvOffset * 1000,
            s.MaxAvOffset * 1000, s.FirstFrameDelay * 1000, s.AudioOpened ? 1 : 0, s.Speed,
            p.Mirror() ? 1 : 0);
        status = 0;
        app.quit();
    });
    QObject::connect(&p, &player::TAVPlayer::OpenFailed, [&](const QString& message) {
        std::fprintf(stderr, "%s\n", qPrintable(message));
        app.quit();
    });
    // The video window is on screen before its movie starts.
    QElapsedTimer waited;
    waited.start();
    while (!(view.windowHandle() && view.windowHandle()->isExposed()) && waited.elapsed() < 5000) {
        QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents, 50);
    }
    p.OpenMovie(file, false, false);
    app.exec();
    return status;
}
