#pragma once

#include <QByteArray>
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

    // Gives the bytes of a page when its load starts.
    using TPageMaker = std::function<QByteArray()>;

    // Shows page. While a load runs, a further page waits and is loaded once the running load
    // has ended; a newer page replaces a waiting one, so only the latest is ever made and
    // loaded. With keepPlace the new page is scrolled to the relative place the reader was at.
    void LoadFromUtf8(const QByteArray& page, bool keepPlace = false);
    void LoadFromMaker(TPageMaker makePage, bool keepPlace);
    // A load is running or waiting.
    bool IsBusy() const { return FLoading.has_value() || FWaiting.has_value(); }
    // Loads started so far (waiting pages that were replaced never start).
    int LoadsStarted() const { return FLoadsStarted; }

    // The scheme that pages are served under; registered before the application object exists.
    static const char* Scheme();

  signals:
    // A page of LoadFromUtf8 has been loaded (ok) or its load failed, after any scroll.
    void PageLoaded(bool ok);

  private:
    struct TLoad {
        TPageMaker MakePage;
        bool KeepPlace = false;
        double Place = -1;  // relative scroll place to restore; -1: read it when the load starts
    };
    friend class TViewPage;
    bool AcceptNavigation(const QUrl& url);
    void Start(TLoad load);
    void Finished(const QUrl& url, bool ok);
    void Settled(bool ok);

    TCanNavigate FOnCanNavigate;
    std::optional<QUrl> FShown;    // stays served: the engine may ask for it again
    std::optional<QUrl> FLoading;  // set from the start of a load until it has settled
    double FPlace = -1;            // where the running load is to be scrolled; -1: the top
    std::optional<TLoad> FWaiting;
    int FLoadsStarted = 0;
};

}  // namespace qv
