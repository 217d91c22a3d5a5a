#include "forms/HtmlView.h"

#include <QAction>
#include <QBuffer>
#include <QContextMenuEvent>
#include <QCoreApplication>
#include <QJsonArray>
#include <QJsonDocument>
#include <QMap>
#include <QMenu>
#include <QPointer>
#include <QWebEngineContextMenuRequest>
#include <QWebEngineLoadingInfo>
#include <QWebEnginePage>
#include <QWebEngineProfile>
#include <QWebEngineScript>
#include <QWebEngineScriptCollection>
#include <QWebEngineUrlRequestJob>
#include <QWebEngineUrlScheme>
#include <QWebEngineUrlSchemeHandler>

namespace qv {
namespace {

constexpr char kScheme[] = "quorvel";

// Schemes must be known before the application object exists, and the engine wants shared GL
// contexts set as early: both happen when the program is loaded.
const bool kRegistered = [] {
    QWebEngineUrlScheme scheme(kScheme);
    scheme.setSyntax(QWebEngineUrlScheme::Syntax::Host);
    scheme.setFlags(QWebEngineUrlScheme::LocalScheme | QWebEngineUrlScheme::LocalAccessAllowed);
    QWebEngineUrlScheme::registerScheme(scheme);
    QCoreApplication::setAttribute(Qt::AA_ShareOpenGLContexts);
    return true;
}();

// Serves the pages of every view by address.
class TPageServer : public QWebEngineUrlSchemeHandler {
  public:
    static TPageServer& Instance() {
        static TPageServer* server = [] {
            auto* s = new TPageServer;
            QWebEngineProfile::defaultProfile()->installUrlSchemeHandler(kScheme, s);
            return s;
        }();
        return *server;
    }
    void Publish(const QUrl& url, const QByteArray& page) { FPages.insert(url, page); }
    void Withdraw(const QUrl& url) { FPages.remove(url); }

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

int NextPageNumber() {
    static int number = 0;
    return ++number;
}

}  // namespace

// Routes the engine's navigation questions to the view, and keeps the page quiet.
class TViewPage : public QWebEnginePage {
  public:
    TViewPage(THtmlView* view) : QWebEnginePage(view), FView(view) {}

  protected:
    bool acceptNavigationRequest(const QUrl& url, NavigationType, bool) override {
        return FView->AcceptNavigation(url);
    }
    void javaScriptConsoleMessage(JavaScriptConsoleMessageLevel, const QString&, int,
                                  const QString&) override {}

  private:
    THtmlView* FView;
};

THtmlView::THtmlView(QWidget* parent) : QWebEngineView(parent) {
    (void)kRegistered;
    TPageServer::Instance();
    auto* page = new TViewPage(this);
    setPage(page);
    // A dropped file would be a navigation to a file address.
    setAcceptDrops(false);
    // contextMenuEvent shows the actions, or a menu of the owner's for a word.
    setContextMenuPolicy(Qt::DefaultContextMenu);
    addAction(page->action(QWebEnginePage::Copy));
    addAction(page->action(QWebEnginePage::SelectAll));
    // A renderer that dies ends what it was doing; the next job starts a new one.
    connect(page, &QWebEnginePage::renderProcessTerminated, this, [this] {
        if (FLoading) {
            Finished(*FLoading, false);
        } else if (FRunning) {
            FPlace = -1;
            Settled(false, false);
        }
    });
    connect(page, &QWebEnginePage::loadingChanged, this, [this](const QWebEngineLoadingInfo& info) {
        if (info.status() == QWebEngineLoadingInfo::LoadSucceededStatus) {
            Finished(info.url(), true);
        } else if (info.status() == QWebEngineLoadingInfo::LoadFailedStatus ||
                   info.status() == QWebEngineLoadingInfo::LoadStoppedStatus) {
            Finished(info.url(), false);
        }
    });
}

THtmlView::~THtmlView() {
    for (const std::optional<QUrl>& url : {FShown, FLoading}) {
        if (url) {
            TPageServer::Instance().Withdraw(*url);
        }
    }
}

void THtmlView::contextMenuEvent(QContextMenuEvent* event) {
    event->accept();
    const QWebEngineContextMenuRequest* request = lastContextMenuRequest();
    const QString link = request ? request->linkUrl().toString() : QString();
    const QPoint at = event->globalPos();
    if (!FOnLinkMenu || FClickablePrefix.isEmpty() || !link.startsWith(FClickablePrefix)) {
        ShowOwnMenu(at);
        return;
    }
    // The engine lower-cases schemes: the page says how the link's address was written.
    QPointer<THtmlView> self(this);
    page()->runJavaScript(QStringLiteral("window.qvMenuHref"), QWebEngineScript::ApplicationWorld,
                          [self, link, at](const QVariant& written) {
                              if (!self) {
                                  return;
                              }
                              if (!written.toString().startsWith(self->FClickablePrefix) ||
                                  !self->FOnLinkMenu(self, link, at)) {
                                  self->ShowOwnMenu(at);
                              }
                          });
}

void THtmlView::ShowOwnMenu(QPoint globalPos) {
    if (!actions().isEmpty()) {
        QMenu::exec(actions(), globalPos, nullptr, this);
    }
}

void THtmlView::SetClickablePrefix(const QString& prefix) {
    FClickablePrefix = prefix;
    QWebEngineScriptCollection& scripts = page()->scripts();
    for (const QWebEngineScript& old : scripts.find(QStringLiteral("clickable-prefix"))) {
        scripts.remove(old);
    }
    if (prefix.isEmpty()) {
        return;
    }
    QWebEngineScript script;
    script.setName(QStringLiteral("clickable-prefix"));
    script.setInjectionPoint(QWebEngineScript::DocumentCreation);
    script.setWorldId(QWebEngineScript::ApplicationWorld);
    // The right-clicked link's address as written is kept for contextMenuEvent.
    script.setSourceCode(
        QStringLiteral("document.addEventListener('click',function(e){"
                       "var a=e.target&&e.target.closest?e.target.closest('a'):null;"
                       "if(a&&(a.getAttribute('href')||'').lastIndexOf(%1,0)!==0)"
                       "e.preventDefault();},true);"
                       "document.addEventListener('contextmenu',function(e){"
                       "var a=e.target&&e.target.closest?e.target.closest('a'):null;"
                       "window.qvMenuHref=a?(a.getAttribute('href')||''):null;},true);")
            .arg(QString::fromUtf8(QJsonDocument(QJsonArray{prefix}).toJson(QJsonDocument::Compact))
                     .mid(1)
                     .chopped(1)));
    scripts.insert(script);
}

void THtmlView::LoadFromUtf8(const QByteArray& page, bool keepPlace) {
    LoadFromMaker([page] { return page; }, keepPlace);
}

void THtmlView::LoadFromMaker(TPageMaker makePage, bool keepPlace) {
    TJob job{std::move(makePage), QString(), keepPlace, -1};
    if (FRunning) {
        FWaitingLoad = std::move(job);
        return;
    }
    Start(std::move(job));
}

void THtmlView::RunInPage(const QString& script, bool keepPlace) {
    TJob job{{}, script, keepPlace, -1};
    if (FRunning) {
        FWaitingScript = std::move(job);
        return;
    }
    Start(std::move(job));
}

bool THtmlView::AcceptNavigation(const QUrl& url) {
    if ((FLoading && url == *FLoading) || (FShown && url == *FShown)) {
        return true;
    }
    bool canNavigate = true;
    if (FOnCanNavigate) {
        FOnCanNavigate(this, url.toString(), canNavigate);
    } else {
        canNavigate = false;
    }
    return canNavigate;
}

void THtmlView::Start(TJob job) {
    FRunning = true;
    FPlace = -1;
    if (job.KeepPlace) {
        FPlace = job.Place;
        if (FPlace < 0) {
            const double range = page()->contentsSize().height() - height();
            FPlace = range > 0 ? std::clamp(page()->scrollPosition().y() / range, 0.0, 1.0) : 0;
        }
    }
    if (!job.MakePage) {
        ++FScriptsStarted;
        RunScript(job.Script, false, true);
        return;
    }
    const QUrl url(QStringLiteral("%1://page/%2").arg(kScheme).arg(NextPageNumber()));
    TPageServer::Instance().Publish(url, job.MakePage());
    FLoading = url;
    ++FLoadsStarted;
    page()->load(url);
}

void THtmlView::Finished(const QUrl& url, bool ok) {
    if (!FLoading || url != *FLoading) {
        return;
    }
    FLoading.reset();
    if (FShown) {
        TPageServer::Instance().Withdraw(*FShown);
    }
    FShown = url;
    RunScript(QString(), true, ok);
}

// Runs script, then puts the reader back at FPlace (unless a job waits, which will), then
// settles the running job.
void THtmlView::RunScript(const QString& script, bool isLoad, bool ok) {
    QString code = script;
    if (ok && FPlace >= 0 && !FWaitingLoad && !FWaitingScript) {
        // Blocks near the new place get their real height only once laid out: place twice.
        code += QStringLiteral(
                    ";(function(r){function f(){var m=document.documentElement"
                    ".scrollHeight-innerHeight;window.scrollTo(0,Math.round(r*"
                    "Math.max(0,m)));}f();requestAnimationFrame(f);})(%1)")
                    .arg(FPlace, 0, 'g', 17);
    }
    if (code.isEmpty()) {
        Settled(isLoad, ok);
        return;
    }
    QPointer<THtmlView> self(this);
    page()->runJavaScript(code, [self, isLoad, ok](const QVariant&) {
        if (self) {
            self->Settled(isLoad, ok);
        }
    });
}

void THtmlView::Settled(bool isLoad, bool ok) {
    const double place = FPlace;
    FRunning = false;
    std::optional<TJob> next;
    if (FWaitingLoad) {
        next.swap(FWaitingLoad);
    } else if (FWaitingScript) {
        next.swap(FWaitingScript);
    }
    if (next) {
        // The reader's place is that of the page before the job that was not scrolled.
        if (next->KeepPlace && place >= 0) {
            next->Place = place;
        }
        Start(std::move(*next));
    }
    if (isLoad) {
        emit PageLoaded(ok);
    }
}

void THtmlView::WarmUp() {
    static bool started = false;
    if (started) {
        return;
    }
    started = true;
    (void)kRegistered;
    TPageServer::Instance();
    // A page that loads nothing brings up the engine and a renderer; it is freed once loaded,
    // and the engine stays up for the views to come.
    auto* page = new QWebEnginePage(QCoreApplication::instance());
    QObject::connect(page, &QWebEnginePage::loadFinished, page, &QObject::deleteLater);
    page->load(QUrl(QStringLiteral("about:blank")));
}

}  // namespace qv
