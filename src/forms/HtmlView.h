#pragma once

#include <QByteArray>
#include <QPoint>
#include <QUrl>
#include <QWebEngineView>
#include <functional>
#include <optional>

namespace qv {

// The embedded HTML view: shows a page given as UTF-8 bytes with no base address, through a URL
// scheme of its own (the engine refuses pages over 2 MB given directly), and asks its
// OnCanNavigate handler before every navigation but its own loads. Main thread only.
class THtmlView : public QWebEngineView {
    Q_OBJECT
  public:
    // url is the target address; canNavigate arrives true, and false cancels the navigation.
    // Called inside the engine's callback: a handler that opens a modal window should leave it
    // first (for example through a zero-delay timer).
    using TCanNavigate =
        std::function<void(THtmlView* sender, const QString& url, bool& canNavigate)>;

    explicit THtmlView(QWidget* parent = nullptr);
    ~THtmlView() override;

    // Without a handler every navigation but the view's own loads is cancelled.
    void SetOnCanNavigate(TCanNavigate handler) { FOnCanNavigate = std::move(handler); }
    // A click on a link whose address, as written in the page, does not begin with prefix
    // (letter case included) is dropped in the page and never becomes a navigation. The engine
    // lower-cases schemes before it asks, so the handler alone could not tell "File:" from
    // "file:". Empty (the default): every link click is asked about.
    void SetClickablePrefix(const QString& prefix);

    // Asked at a right-click on a link whose address, as written in the page, begins with the
    // clickable prefix, once the engine's callback has returned; a handler that shows a menu of
    // its own returns true. Otherwise, and everywhere else in the page, the view's own menu (Copy,
    // Select all) comes up.
    using TLinkMenu = std::function<bool(THtmlView* sender, const QString& url, QPoint globalPos)>;
    void SetOnLinkMenu(TLinkMenu handler) { FOnLinkMenu = std::move(handler); }

    // Gives the bytes of a page when its load starts.
    using TPageMaker = std::function<QByteArray()>;

    // Shows page. While a load runs, a further page waits and is loaded once the running load
    // has ended; a newer page replaces a waiting one, so only the latest is ever made and
    // loaded. With keepPlace the new page is scrolled to the relative place the reader was at.
    void LoadFromUtf8(const QByteArray& page, bool keepPlace = false);
    void LoadFromMaker(TPageMaker makePage, bool keepPlace);
    // Runs script in the shown page once every load before it has ended; a newer script replaces
    // a waiting one. With keepPlace the page is then scrolled to the reader's relative place.
    void RunInPage(const QString& script, bool keepPlace);
    // A load or a script is running or waiting.
    bool IsBusy() const { return FRunning || FWaitingLoad || FWaitingScript; }
    // Loads and scripts started so far (waiting ones that were replaced never start).
    int LoadsStarted() const { return FLoadsStarted; }
    int ScriptsStarted() const { return FScriptsStarted; }

    // Starts the browser engine ahead of the first page (it takes a few hundred milliseconds);
    // call once the program's first window is up. Later calls do nothing.
    static void WarmUp();

  signals:
    // A page of LoadFromUtf8 has been loaded (ok) or its load failed, after any scroll.
    void PageLoaded(bool ok);

  protected:
    void contextMenuEvent(QContextMenuEvent* event) override;

  private:
    void ShowOwnMenu(QPoint globalPos);

    struct TJob {
        TPageMaker MakePage;  // a load; else Script runs in the shown page
        QString Script;
        bool KeepPlace = false;
        double Place = -1;  // relative scroll place to restore; -1: read it when the job starts
    };
    friend class TViewPage;
    bool AcceptNavigation(const QUrl& url);
    void Start(TJob job);
    void Finished(const QUrl& url, bool ok);
    void RunScript(const QString& script, bool isLoad, bool ok);
    void Settled(bool isLoad, bool ok);

    TCanNavigate FOnCanNavigate;
    TLinkMenu FOnLinkMenu;
    QString FClickablePrefix;
    std::optional<QUrl> FShown;    // stays served: the engine may ask for it again
    std::optional<QUrl> FLoading;  // the running load's address
    bool FRunning = false;         // a job runs, until it has settled
    double FPlace = -1;            // where the running job leaves the page; -1: as it is
    std::optional<TJob> FWaitingLoad;
    std::optional<TJob> FWaitingScript;  // runs after a waiting load
    int FLoadsStarted = 0;
    int FScriptsStarted = 0;
};

}  // namespace qv
