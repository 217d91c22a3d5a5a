// Whole-process speed of the text view, beside the same page loaded plainly into a visible web
// view. One scenario per process; it prints one line of key=value figures.
//   view_bench --write-words DIR                 the 20 000-word list as DIR/video/velko_video.js
//   view_bench ours|plain 10kb|1mb|5mb SERVER [CAP_S [CAP_MB]]
//                                                press, first words, loaded, a size change, memory;
//                                                a load is given up after CAP_S (default 180), the
//                                                browser processes killed past CAP_MB (8000)
//   view_bench split 10kb|1mb|5mb                the conversion steps before the engine, timed
// Times are ms from the press (or from the size change); memory is MB over the process tree.

#include <dirent.h>
#include <unistd.h>

#include <QBuffer>
#include <QClipboard>
#include <QCursor>
#include <QDateTime>
#include <QDialog>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QMap>
#include <QMouseEvent>
#include <QPointer>
#include <QPushButton>
#include <QTimer>
#include <QVBoxLayout>
#include <QWebEnginePage>
#include <QWebEngineProfile>
#include <QWebEngineUrlRequestJob>
#include <QWebEngineUrlScheme>
#include <QWebEngineUrlSchemeHandler>
#include <QWebEngineView>
#include <atomic>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <functional>
#include <map>
#include <mutex>
#include <sstream>
#include <thread>
#include <vector>

#include "TextCorpus.h"
#include "core/BaseFormsDictionary.h"
#include "forms/Application.h"
#include "forms/EnginePage.h"
#include "forms/FormMain.h"
#include "forms/FormView.h"
#include "forms/HtmlView.h"
#include "forms/TrackBar.h"
#include "parts/TextUtils.h"

namespace {

constexpr char kPlainScheme[] = "benchplain";
constexpr float kChangedSize = 150;
constexpr int kTimeoutMs = 1800000;

double NowMs() {
    return double(QDateTime::currentMSecsSinceEpoch());
}

qsizetype Units(const QString& size) {
    if (size == "10kb") {
        return 10000;
    }
    if (size == "1mb") {
        return 1000000;
    }
    if (size == "5mb") {
        return 5000000;
    }
    return -1;
}

// --- memory of this process and every process below it -----------------------------------

std::map<pid_t, pid_t> ParentsOfAll() {
    std::map<pid_t, pid_t> parents;
    DIR* dir = opendir("/proc");
    if (!dir) {
        return parents;
    }
    while (dirent* entry = readdir(dir)) {
        char* end = nullptr;
        const long pid = std::strtol(entry->d_name, &end, 10);
        if (pid <= 0 || *end != '\0') {
            continue;
        }
        std::ifstream stat("/proc/" + std::string(entry->d_name) + "/stat");
        std::string line;
        std::getline(stat, line);
        // The command name may hold spaces and parentheses: the fields follow the last ')'.
        const std::size_t close = line.rfind(')');
        if (close == std::string::npos) {
            continue;
        }
        std::istringstream rest(line.substr(close + 1));
        std::string state;
        long ppid = 0;
        rest >> state >> ppid;
        parents[pid_t(pid)] = pid_t(ppid);
    }
    closedir(dir);
    return parents;
}

std::vector<pid_t> ProcessTree() {
    const std::map<pid_t, pid_t> parents = ParentsOfAll();
    std::vector<pid_t> tree{getpid()};
    for (std::size_t i = 0; i < tree.size(); ++i) {
        for (const auto& [pid, ppid] : parents) {
            if (ppid == tree[i]) {
                tree.push_back(pid);
            }
        }
    }
    return tree;
}

long long ResidentBytes(pid_t pid) {
    std::ifstream statm("/proc/" + std::to_string(pid) + "/statm");
    long long size = 0;
    long long resident = 0;
    if (!(statm >> size >> resident)) {
        return 0;
    }
    return resident * sysconf(_SC_PAGESIZE);
}

// User and system time of a process, all its threads, in ms.
double CpuMs(pid_t pid) {
    std::ifstream stat("/proc/" + std::to_string(pid) + "/stat");
    std::string line;
    std::getline(stat, line);
    const std::size_t close = line.rfind(')');
    if (close == std::string::npos) {
        return 0;
    }
    std::istringstream rest(line.substr(close + 1));
    std::string field;
    // Fields 3 to 13, then utime and stime.
    for (int i = 3; i <= 13; ++i) {
        rest >> field;
    }
    double user = 0;
    double system = 0;
    rest >> user >> system;
    return (user + system) * 1000.0 / double(sysconf(_SC_CLK_TCK));
}

long long HighWaterBytes(pid_t pid) {
    std::ifstream status("/proc/" + std::to_string(pid) + "/status");
    std::string line;
    while (std::getline(status, line)) {
        if (line.rfind("VmHWM:", 0) == 0) {
            return std::stoll(line.substr(6)) * 1024;
        }
    }
    return 0;
}

// Samples the summed resident size of the tree every 20 ms on its own thread; the tree itself
// is looked up every 200 ms (a scan of /proc costs more than reading a few statm files). Past
// capMb it kills the processes below this one, so that a runaway page cannot take the machine's
// memory from everything else running on it.
class TTreeMemory {
  public:
    explicit TTreeMemory(long long capMb) : FCap(capMb * 1048576), FThread([this] { Run(); }) {}
    ~TTreeMemory() { Stop(); }
    void Stop() {
        FStop = true;
        if (FThread.joinable()) {
            FThread.join();
        }
    }
    double PeakMb() const { return double(FPeak.load()) / 1048576.0; }
    int Processes() const { return FProcesses.load(); }
    bool OverCap() const { return FOverCap.load(); }

  private:
    void Run() {
        std::vector<pid_t> tree;
        for (int i = 0; !FStop; ++i) {
            if (i % 10 == 0) {
                tree = ProcessTree();
                FProcesses = int(tree.size());
            }
            long long sum = 0;
            for (const pid_t pid : tree) {
                sum += ResidentBytes(pid);
            }
            if (sum > FPeak) {
                FPeak = sum;
            }
            if (sum > FCap && !FOverCap) {
                FOverCap = true;
                for (const pid_t pid : ProcessTree()) {
                    if (pid != getpid()) {
                        kill(pid, SIGKILL);
                    }
                }
            }
            std::this_thread::sleep_for(std::chrono::milliseconds(20));
        }
    }

    const long long FCap;
    std::atomic<bool> FStop{false};
    std::atomic<bool> FOverCap{false};
    std::atomic<long long> FPeak{0};
    std::atomic<int> FProcesses{0};
    std::thread FThread;
};

// --- the plain reference --------------------------------------------------------------------

// Serves the plain pages by address, as the engine asks for them.
class TPlainServer : public QWebEngineUrlSchemeHandler {
  public:
    void Publish(const QUrl& url, const QByteArray& page) { FPages.insert(url, page); }
    void requestStarted(QWebEngineUrlRequestJob* job) override {
        const auto found = FPages.constFind(job->requestUrl());
        if (found == FPages.constEnd()) {
            job->fail(QWebEngineUrlRequestJob::UrlNotFound);
            return;
        }
        auto* buffer = new QBuffer(job);
        buffer->setData(*found);
        buffer->open(QIODevice::ReadOnly);
        job->reply("text/html;charset=utf-8", buffer);
    }

  private:
    QMap<QUrl, QByteArray> FPages;
};

std::unique_ptr<parts::TTrie> TrieOf(const std::shared_ptr<qv::IKernel>& kernel) {
    // As the text view builds it: identifier 0 left out.
    auto trie = std::make_unique<parts::TTrie>(true, true);
    const qv::TSignWordsManager::TWordList words = kernel->GetSignWordsManager()->GetSignWords();
    if (words) {
        for (const qv::TSignWordsManager::TWordInfo& word : *words) {
            if (word.WordId != 0) {
                trie->Add(word.WordText, word.WordId);
            }
        }
    }
    trie->Build();
    return trie;
}

// --- one scenario ---------------------------------------------------------------------------

struct TFigures {
    double Press = 0;
    double Init = -1;  // ours: the text view shown after Init; plain: the load started
    double FirstWords = -1;
    double Loaded = -1;
    bool LoadCut = false;  // not loaded within the time cap: Loaded is when it was given up
    int Links = -1;
    double Change = 0;
    double ChangeFirstWords = -1;
    double ChangeLoaded = -1;
    bool ChangeCut = false;
    int ChangeLinks = -1;
    double PeakLoadMb = 0;
    // The longest time the window's event loop did not turn while the page loaded (after the
    // text view was shown): how long a click on a control could wait.
    double UiStallMs = 0;
    double CpuSelfMs = 0;      // press to first load's end: this process (conversion, browser)
    double CpuChildrenMs = 0;  // and its browser processes (the renderer parsing the page)
    double PeakMb = 0;
    double HighWaterSumMb = 0;
    int Processes = 0;
    bool OverCap = false;
    bool Failed = false;
    QString Error;
};

// Follows the view through its first load and one size change, then closes it. The loads are
// told by the caller (OnLoaded); the page's figures are read from the page itself. A load that
// takes longer than the time cap is given up (its figure is then a lower bound) and the next
// step goes on.
class TDriver : public QObject {
  public:
    TDriver(TFigures& figures, TTreeMemory& memory, int capMs)
        : FFigures(figures), FMemory(memory), FCapMs(capMs) {
        auto* watch = new QTimer(this);
        connect(watch, &QTimer::timeout, this, [this] {
            if (FMemory.OverCap() && FPhase < 3) {
                FFigures.OverCap = true;
                // The load that was running when the processes went counts as given up.
                if (FPhase < 2 && !FEnded) {
                    (FPhase == 0 ? FFigures.Loaded : FFigures.ChangeLoaded) = NowMs();
                    (FPhase == 0 ? FFigures.LoadCut : FFigures.ChangeCut) = true;
                }
                Fail("memory cap");
            }
        });
        watch->start(100);
    }

    std::function<QWebEnginePage*()> Page;
    std::function<void()> ChangeSize;
    std::function<void()> Close;
    // Whether the view still has a load or a page change running or waiting.
    std::function<bool()> Busy;
    // The program changes the size in the shown page: no new page is loaded.
    bool InPlace = false;

    // The press or the size change has just happened.
    void PhaseStarted() {
        const int phase = FPhase;
        if (phase == 0) {
            WatchFirstPaint();
            // CPU figures count from the press.
            for (const pid_t pid : ProcessTree()) {
                (pid == getpid() ? FFigures.CpuSelfMs : FFigures.CpuChildrenMs) -= CpuMs(pid);
            }
        }
        QTimer::singleShot(FCapMs, this, [this, phase] {
            if (FPhase == phase && !FEnded) {
                EndOfLoad(false, true);
            }
        });
    }

    void OnLoaded(bool ok) {
        if (FPhase < 2 && !FEnded) {
            EndOfLoad(ok, false);
        }
    }

    // The page's renderer died (it runs out of memory on the plain 5 MB page): the running load
    // never completes, its figure is a lower bound.
    void RendererGone() {
        if (FPhase < 2 && !FEnded) {
            (FPhase == 0 ? FFigures.Loaded : FFigures.ChangeLoaded) = NowMs();
        }
        Fail("a load failed");
    }

    void Fail(const QString& error) {
        if (FPhase == 3) {
            return;
        }
        FFigures.Failed = true;
        FFigures.Error = error;
        Finish();
    }

  private:
    void EndOfLoad(bool ok, bool cut) {
        FEnded = true;
        (FPhase == 0 ? FFigures.Loaded : FFigures.ChangeLoaded) = NowMs();
        (FPhase == 0 ? FFigures.LoadCut : FFigures.ChangeCut) = cut;
        if (FPhase == 0) {
            FFigures.PeakLoadMb = FMemory.PeakMb();
            for (const pid_t pid : ProcessTree()) {
                (pid == getpid() ? FFigures.CpuSelfMs : FFigures.CpuChildrenMs) += CpuMs(pid);
            }
        }
        if (!ok && !cut) {
            Fail(FMemory.OverCap() ? "memory cap" : "a load failed");
            return;
        }
        if (cut) {
            ReadPaint(0);
            return;
        }
        QPointer<TDriver> self(this);
        Page()->runJavaScript(
            QStringLiteral("document.querySelectorAll('a.wh').length"),
            [self](const QVariant& count) {
                if (self) {
                    (self->FPhase == 0 ? self->FFigures.Links : self->FFigures.ChangeLinks) =
                        count.toInt();
                    self->ReadPaint(0);
                }
            });
    }

    // The first contentful paint of the phase's own document (the address differs after the
    // size change); it may come after the load event of a small page, so it is asked again
    // until the engine has recorded it.
    void ReadPaint(int attempt) {
        if (attempt == 0) {
            FPaintAsked = NowMs();
        }
        QPointer<TDriver> self(this);
        Page()->runJavaScript(
            QStringLiteral("(function(){var p=performance.getEntriesByType('paint');"
                           "for(var i=0;i<p.length;i++)if(p[i].name==='first-contentful-paint')"
                           "return [location.href,performance.timeOrigin+p[i].startTime];"
                           "return [location.href,-1];})()"),
            [self, attempt](const QVariant& answer) {
                if (!self) {
                    return;
                }
                const QVariantList parts = answer.toList();
                const QString href = parts.value(0).toString();
                double at = parts.value(1).toDouble();
                if (self->FPhase == 1 && href == self->FFirstAddress) {
                    at = -1;
                }
                if (at < 0) {
                    if (NowMs() - self->FPaintAsked > 15000) {
                        self->Painted(href, -1);
                        return;
                    }
                    QTimer::singleShot(20, self, [self, attempt] {
                        if (self) {
                            self->ReadPaint(attempt + 1);
                        }
                    });
                    return;
                }
                self->Painted(href, at);
            });
    }

    // A page that never finishes loading still shows its first words: asked every 200 ms while
    // the first load runs.
    void WatchFirstPaint() {
        QTimer::singleShot(200, this, [this] {
            if (FPhase != 0 || FFigures.FirstWords >= 0 || !Page) {
                if (FPhase == 0 && !Page) {
                    WatchFirstPaint();
                }
                return;
            }
            QPointer<TDriver> self(this);
            Page()->runJavaScript(
                QStringLiteral("(function(){var p=performance.getEntriesByType('paint');"
                               "for(var i=0;i<p.length;i++)"
                               "if(p[i].name==='first-contentful-paint')"
                               "return performance.timeOrigin+p[i].startTime;return -1;})()"),
                [self](const QVariant& answer) {
                    if (self && self->FPhase == 0 && answer.toDouble() > 0) {
                        self->FFigures.FirstWords = answer.toDouble();
                    }
                });
            WatchFirstPaint();
        });
    }

    void Painted(const QString& href, double at) {
        if (FPhase == 0) {
            if (at > 0) {
                FFigures.FirstWords = at;
            }
            FFirstAddress = href;
            FPhase = 1;
            // A reader looks at the page for a moment before changing the size.
            QTimer::singleShot(500, this, [this] {
                FEnded = false;
                FFigures.Change = NowMs();
                if (InPlace) {
                    ChangeInPlace();
                    return;
                }
                PhaseStarted();
                ChangeSize();
            });
        } else {
            FFigures.ChangeFirstWords = at;
            FPhase = 2;
            Finish();
        }
    }

    // The track bar moves; once the view has settled, the time of the second animation frame
    // stands for the new size on screen.
    void ChangeInPlace() {
        ChangeSize();
        WaitSettled(0);
    }

    void WaitSettled(int attempt) {
        if (Busy() && attempt < 7500) {
            QTimer::singleShot(2, this, [this, attempt] { WaitSettled(attempt + 1); });
            return;
        }
        Page()->runJavaScript(
            QStringLiteral("requestAnimationFrame(function(){requestAnimationFrame(function(){"
                           "window.qvShown=performance.timeOrigin+performance.now();});});"));
        PollInPlace(0);
    }

    void PollInPlace(int attempt) {
        QPointer<TDriver> self(this);
        Page()->runJavaScript(
            QStringLiteral("[window.qvShown||-1,document.querySelectorAll('a.wh').length]"),
            [self, attempt](const QVariant& answer) {
                if (!self) {
                    return;
                }
                const QVariantList parts = answer.toList();
                const double at = parts.value(0).toDouble();
                if (at < 0 && attempt < 750) {
                    QTimer::singleShot(10, self, [self, attempt] {
                        if (self) {
                            self->PollInPlace(attempt + 1);
                        }
                    });
                    return;
                }
                self->FFigures.ChangeFirstWords = at;
                self->FFigures.ChangeLoaded = at;
                self->FFigures.ChangeLinks = parts.value(1).toInt();
                self->FPhase = 2;
                self->Finish();
            });
    }

    void Finish() {
        FMemory.Stop();
        FFigures.PeakMb = FMemory.PeakMb();
        FFigures.Processes = FMemory.Processes();
        long long highWater = 0;
        for (const pid_t pid : ProcessTree()) {
            highWater += HighWaterBytes(pid);
        }
        FFigures.HighWaterSumMb = double(highWater) / 1048576.0;
        FPhase = 3;
        if (Close) {
            Close();
        }
        // Leaves the modal run and then the application's.
        QCoreApplication::exit(FFigures.Failed ? 1 : 0);
    }

    TFigures& FFigures;
    TTreeMemory& FMemory;
    const int FCapMs;
    int FPhase = 0;
    bool FEnded = false;
    QString FFirstAddress;
    double FPaintAsked = 0;
};

// Catches the text view when it is shown (its Init has run) and attaches the driver to it.
class TViewCatcher : public QObject {
  public:
    TViewCatcher(TFigures& figures, TDriver& driver) : FFigures(figures), FDriver(driver) {}

    bool eventFilter(QObject* watched, QEvent* event) override {
        if (event->type() == QEvent::Show && !FView) {
            if (auto* view = qobject_cast<qv::TFormView*>(watched)) {
                FFigures.Init = NowMs();
                FView = view;
                QPointer<qv::TFormView> guarded(view);
                FDriver.Page = [guarded] { return guarded->WebBrowser()->page(); };
                FDriver.Busy = [guarded] { return guarded && guarded->WebBrowser()->IsBusy(); };
                FDriver.ChangeSize = [guarded] { guarded->tbTextSize->SetValue(kChangedSize); };
                FDriver.Close = [guarded] {
                    if (guarded) {
                        guarded->reject();
                    }
                };
                connect(view->WebBrowser(), &qv::THtmlView::PageLoaded, &FDriver,
                        [this](bool ok) { FDriver.OnLoaded(ok); });
                connect(view->WebBrowser()->page(), &QWebEnginePage::renderProcessTerminated,
                        &FDriver, [this] { FDriver.RendererGone(); });
            }
        }
        return false;
    }

  private:
    TFigures& FFigures;
    TDriver& FDriver;
    QPointer<qv::TFormView> FView;
};

// The conversion's page as the text view makes it: with base forms when the settings have them.
QString PageTemplate(const QString& text, const std::shared_ptr<qv::IKernel>& kernel) {
    const std::unique_ptr<parts::TTrie> trie = TrieOf(kernel);
    const auto forms =
        kernel->GetConfig().InflectedForms ? qv::TBaseFormsDictionary::Get() : nullptr;
    return forms ? parts::TTextUtils::ConvertToHtml(text, *trie, true, *forms)
                 : parts::TTextUtils::ConvertToHtml(text, *trie, true);
}

// The reference: the conversion's page with its size filled in, not cut into blocks, loaded
// through a scheme handler into a visible 718 x 522 web view.
void ShowPlain(QWidget* owner, const QString& text, std::shared_ptr<qv::IKernel> kernel,
               TFigures& figures, TDriver& driver) {
    const QString pageTemplate = PageTemplate(text, kernel);
    const QUrl first(QStringLiteral("%1://page/1").arg(kPlainScheme));
    const QUrl second(QStringLiteral("%1://page/2").arg(kPlainScheme));
    TPlainServer server;

    QDialog dialog(owner);
    dialog.resize(718, 522);
    auto* layout = new QVBoxLayout(&dialog);
    layout->setContentsMargins(0, 0, 0, 0);
    auto* view = new QWebEngineView(&dialog);
    layout->addWidget(view);
    view->page()->profile()->installUrlSchemeHandler(kPlainScheme, &server);

    driver.Page = [view] { return view->page(); };
    driver.ChangeSize = [&server, &pageTemplate, view, second] {
        server.Publish(second, qv::TFormView::ApplyFontSize(pageTemplate, kChangedSize).toUtf8());
        view->load(second);
    };
    driver.Close = [&dialog] { dialog.reject(); };
    QObject::connect(view, &QWebEngineView::loadFinished, &driver,
                     [&driver](bool ok) { driver.OnLoaded(ok); });
    QObject::connect(view->page(), &QWebEnginePage::renderProcessTerminated, &driver,
                     [&driver] { driver.RendererGone(); });

    server.Publish(first, qv::TFormView::ApplyFontSize(pageTemplate, 100).toUtf8());
    figures.Init = NowMs();
    view->load(first);
    dialog.exec();
    view->page()->profile()->removeUrlSchemeHandler(&server);
}

int ExpectedLinks(const QString& text, const std::shared_ptr<qv::IKernel>& kernel) {
    // "wh" and, with base forms, "wh bf".
    return int(PageTemplate(text, kernel).count(u"class=\"wh"));
}

int RunScenario(int& argc, char** argv, const QString& mode, const QString& size,
                const QString& server, int capMs, long long capMb) {
    QCoreApplication::setApplicationName("Quorvel");
    qv::TApplication app(argc, argv);
    const bool ours = mode != "plain";
    const qsizetype units = Units(size);
    const QString text = bench::TCorpus().Text(units);

    TFigures figures;
    auto form = std::make_unique<qv::TFormMain>(server);
    // With VIEW_BENCH_POINTER_AWAY the pointer does not pass over the window before the press
    // (a press from the keyboard): the dictionary loads while the first page is made.
    if (qEnvironmentVariableIsSet("VIEW_BENCH_POINTER_AWAY")) {
        QCursor::setPos(0, 0);
    }
    form->show();
    // The word list is in before the reader presses the button.
    form->Kernel()->GetSignWordsManager()->WaitForTaskCompleted();
    const auto words = form->Kernel()->GetSignWordsManager()->GetSignWords();
    if (!words || words->isEmpty()) {
        std::fprintf(stderr, "no word list from %s\n", qPrintable(server));
        return 2;
    }
    QGuiApplication::clipboard()->setText(text);
    auto memory = std::make_unique<TTreeMemory>(capMb);
    TDriver driver(figures, *memory, capMs);
    TViewCatcher catcher(figures, driver);
    driver.InPlace = ours;
    if (ours) {
        app.installEventFilter(&catcher);
    } else {
        form->SetShowTextView(
            [&figures, &driver](QWidget* owner, const QString& t, std::shared_ptr<qv::IKernel> k) {
                ShowPlain(owner, t, std::move(k), figures, driver);
            });
    }

    // Settled start-up first; then a click on the main window's button.
    QTimer::singleShot(500, form.get(), [&figures, &form, &driver] {
        QPushButton* button = form->InsertTextButton();
        const QPointF centre = QRectF(button->rect()).center();
        const QPointF global = button->mapToGlobal(centre);
        figures.Press = NowMs();
        QCoreApplication::postEvent(
            button, new QMouseEvent(QEvent::MouseButtonPress, centre, global, Qt::LeftButton,
                                    Qt::LeftButton, Qt::NoModifier));
        QCoreApplication::postEvent(
            button, new QMouseEvent(QEvent::MouseButtonRelease, centre, global, Qt::LeftButton,
                                    Qt::NoButton, Qt::NoModifier));
        driver.PhaseStarted();
    });
    QTimer::singleShot(kTimeoutMs, &app, [&driver] { driver.Fail("timeout"); });
    QTimer stallMeter;
    double lastTick = -1;
    QObject::connect(&stallMeter, &QTimer::timeout, [&figures, &lastTick] {
        const double now = NowMs();
        if (figures.Init >= 0 && figures.Loaded < 0 && lastTick >= figures.Init) {
            figures.UiStallMs = std::max(figures.UiStallMs, now - lastTick);
        }
        lastTick = now;
    });
    stallMeter.start(10);
    const int rc = app.exec();
    memory->Stop();
    app.removeEventFilter(&catcher);

    const int expected = ExpectedLinks(text, form->Kernel());
    // The text view does not wait for the dictionary: its pages may come without base forms
    // until it is in.
    const int plainLinks = int(
        parts::TTextUtils::ConvertToHtml(text, *TrieOf(form->Kernel()), true).count(u"class=\"wh"));
    const auto right = [&](int links) {
        return links == expected || (ours && links == plainLinks);
    };
    if (!figures.Failed && ((!figures.LoadCut && !right(figures.Links)) ||
                            (!figures.ChangeCut && !right(figures.ChangeLinks)))) {
        figures.Failed = true;
        figures.Error = QString("links %1 and %2, expected %3")
                            .arg(figures.Links)
                            .arg(figures.ChangeLinks)
                            .arg(expected);
    }
    const auto since = [](double at, double from) { return at < 0 ? -1.0 : at - from; };
    std::printf(
        "mode=%s size=%s units=%lld utf8_bytes=%lld words=%lld links=%d ok=%d "
        "init_ms=%.0f first_words_ms=%.0f loaded_ms=%.0f "
        "change_first_words_ms=%.0f change_loaded_ms=%.0f "
        "cpu_self_ms=%.0f cpu_children_ms=%.0f peak_load_mb=%.0f peak_mb=%.0f hwm_sum_mb=%.0f "
        "processes=%d load_cut=%d change_cut=%d ui_stall_ms=%.0f "
        "over_cap=%d%s%s\n",
        qPrintable(mode), qPrintable(size), static_cast<long long>(units),
        static_cast<long long>(text.toUtf8().size()), static_cast<long long>(words->size()),
        expected, figures.Failed ? 0 : 1, since(figures.Init, figures.Press),
        since(figures.FirstWords, figures.Press), since(figures.Loaded, figures.Press),
        since(figures.ChangeFirstWords, figures.Change),
        since(figures.ChangeLoaded, figures.Change), figures.CpuSelfMs, figures.CpuChildrenMs,
        figures.PeakLoadMb, figures.PeakMb, figures.HighWaterSumMb, figures.Processes,
        int(figures.LoadCut), int(figures.ChangeCut), figures.UiStallMs, int(figures.OverCap),
        figures.Failed ? " error=" : "",
        figures.Failed ? qPrintable(figures.Error.replace(' ', '_')) : "");
    std::fflush(stdout);
    form.reset();
    return figures.Failed ? 1 : rc;
}

// --- the steps before the engine, without it ------------------------------------------------

int RunSplit(const QString& size) {
    const bench::TCorpus corpus;
    const QStringList& list = corpus.Words(20000);
    const QString text = corpus.Text(Units(size));
    double best[5] = {1e18, 1e18, 1e18, 1e18, 1e18};
    qsizetype pageBytes = 0;
    qsizetype engineBytes = 0;
    for (int rep = 0; rep < 3; ++rep) {
        QElapsedTimer timer;
        timer.start();
        parts::TTrie trie(true, true);
        for (qsizetype i = 0; i < list.size(); ++i) {
            trie.Add(list[i], int32_t(i + 1));
        }
        trie.Build();
        const double build = double(timer.nsecsElapsed()) / 1e6;
        timer.restart();
        const QString pageTemplate = parts::TTextUtils::ConvertToHtml(text, trie, true);
        const double convert = double(timer.nsecsElapsed()) / 1e6;
        timer.restart();
        const QString page = qv::TFormView::ApplyFontSize(pageTemplate, 100);
        const double apply = double(timer.nsecsElapsed()) / 1e6;
        timer.restart();
        QByteArray bytes = page.toUtf8();
        const qsizetype zero = bytes.indexOf('\0');
        if (zero >= 0) {
            bytes.truncate(zero);
        }
        const double utf8 = double(timer.nsecsElapsed()) / 1e6;
        timer.restart();
        const QByteArray prepared = qv::TEnginePage::Prepare(bytes);
        const double prepare = double(timer.nsecsElapsed()) / 1e6;
        pageBytes = bytes.size();
        engineBytes = prepared.size();
        const double steps[5] = {build, convert, apply, utf8, prepare};
        for (int i = 0; i < 5; ++i) {
            best[i] = std::min(best[i], steps[i]);
        }
    }
    std::printf(
        "mode=split size=%s build_ms=%.1f convert_ms=%.1f apply_size_ms=%.1f utf8_ms=%.1f "
        "prepare_ms=%.1f page_bytes=%lld engine_bytes=%lld\n",
        qPrintable(size), best[0], best[1], best[2], best[3], best[4],
        static_cast<long long>(pageBytes), static_cast<long long>(engineBytes));
    return 0;
}

int WriteWords(const QString& dir) {
    const bench::TCorpus corpus;
    const QStringList& list = corpus.Words(20000);
    QByteArray js = "SignWordArray=[";
    for (qsizetype i = 0; i < list.size(); ++i) {
        js += (i ? ",\"" : "\"") + QByteArray::number(i + 1) + ":" + list[i].toUtf8() + "\"";
    }
    js += "];CallBackFromWordsFile();";
    QDir().mkpath(dir + "/video");
    QFile file(dir + "/video/velko_video.js");
    if (!file.open(QIODevice::WriteOnly) || file.write(js) != js.size()) {
        std::fprintf(stderr, "cannot write %s\n", qPrintable(file.fileName()));
        return 1;
    }
    return 0;
}

}  // namespace

int main(int argc, char** argv) {
    // The reference's scheme must be known before the application object exists.
    QWebEngineUrlScheme scheme(kPlainScheme);
    scheme.setSyntax(QWebEngineUrlScheme::Syntax::Host);
    scheme.setFlags(QWebEngineUrlScheme::LocalScheme | QWebEngineUrlScheme::LocalAccessAllowed);
    QWebEngineUrlScheme::registerScheme(scheme);

    const QString mode = argc > 1 ? QString::fromUtf8(argv[1]) : QString();
    const QString size = argc > 2 ? QString::fromUtf8(argv[2]) : QString();
    if (mode == "--write-words" && argc == 3) {
        return WriteWords(size);
    }
    if (mode == "split" && Units(size) > 0) {
        return RunSplit(size);
    }
    if ((mode == "ours" || mode == "plain") && Units(size) > 0 && argc >= 4 && argc <= 6) {
        const int capS = argc > 4 ? std::atoi(argv[4]) : 180;
        const long long capMb = argc > 5 ? std::atoll(argv[5]) : 8000;
        return RunScenario(argc, argv, mode, size, QString::fromUtf8(argv[3]), capS * 1000, capMb);
    }
    std::fprintf(stderr,
                 "usage: view_bench --write-words DIR\n"
                 "       view_bench ours|plain 10kb|1mb|5mb SERVER_URL "
                 "[CAP_S [CAP_MB]]\n"
                 "       view_bench split 10kb|1mb|5mb\n");
    return 2;
}
