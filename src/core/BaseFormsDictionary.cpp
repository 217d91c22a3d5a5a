#include "core/BaseFormsDictionary.h"

#include <malloc.h>
#include <sys/resource.h>
#include <unistd.h>
#include <QCoreApplication>
#include <QPointer>

#include <chrono>
#include <future>
#include <utility>
#include <vector>

#include "shared/logfile.h"

namespace qv {

namespace {

struct TState {
    QString Path = parts::TBaseForms::DefaultDictionary();
    QString LoadedPath;
    std::shared_future<std::shared_ptr<const parts::TBaseForms>> Load;
    std::vector<std::pair<QPointer<QObject>, std::function<void()>>> Waiters;
};

TState& State() {
    static TState state;
    return state;
}

// Main thread: tells everyone waiting that the load has ended.
void NotifyWaiters() {
    auto waiters = std::exchange(State().Waiters, {});
    for (auto& [receiver, done] : waiters) {
        if (receiver) {
            done();
        }
    }
}

}  // namespace

void TBaseFormsDictionary::SetPath(const QString& path) {
    State().Path = path;
}

QString TBaseFormsDictionary::Path() {
    return State().Path;
}

bool TBaseFormsDictionary::Available() {
    return parts::TBaseForms::Available(State().Path);
}

void TBaseFormsDictionary::Preload() {
    TState& state = State();
    if (state.Load.valid() && state.LoadedPath == state.Path) {
        return;
    }
    state.LoadedPath = state.Path;
    state.Load =
        std::async(std::launch::async, [path = state.Path] {
            // Behind the page that the press is making: on Linux a thread has a nice of its own.
            setpriority(PRIO_PROCESS, static_cast<id_t>(gettid()), 10);
            struct TNotify {
                ~TNotify() {
                    // Also when the load throws: the waiters then find it failed.
                    if (QCoreApplication* app = QCoreApplication::instance()) {
                        QMetaObject::invokeMethod(app, NotifyWaiters, Qt::QueuedConnection);
                    }
                }
            } notify;
            auto forms = std::make_shared<const parts::TBaseForms>(path);
            // The load's scratch is freed by now; give its pages back, or the idle program
            // keeps them.
            malloc_trim(0);
            return std::shared_ptr<const parts::TBaseForms>(std::move(forms));
        }).share();
}

bool TBaseFormsDictionary::LoadStarted() {
    const TState& state = State();
    return state.Load.valid() && state.LoadedPath == state.Path;
}

bool TBaseFormsDictionary::Ready() {
    return LoadStarted() &&
           State().Load.wait_for(std::chrono::seconds(0)) == std::future_status::ready;
}

void TBaseFormsDictionary::WhenLoaded(QObject* receiver, std::function<void()> done) {
    Preload();
    if (Ready()) {
        QMetaObject::invokeMethod(receiver, std::move(done), Qt::QueuedConnection);
        return;
    }
    // The load's own notice comes on a later turn than this, so it finds this waiter.
    State().Waiters.emplace_back(receiver, std::move(done));
}

std::shared_ptr<const parts::TBaseForms> TBaseFormsDictionary::Get() {
    Preload();
    try {
        return State().Load.get();
    } catch (const std::exception& e) {
        logfile::LogException(e, "Loading the dictionary of base forms");
        return nullptr;
    }
}

}  // namespace qv
