#include "core/Tasks.h"

#include <QCoreApplication>
#include <QThread>
#include <QThreadPool>
#include <atomic>
#include <chrono>
#include <condition_variable>
#include <mutex>
#include <utility>

#include "shared/Errors.h"
#include "shared/HandOver.h"

namespace qv {
namespace {

class TTaskState final : public ITask {
  public:
    bool Wait(int timeoutMs) override {
        std::unique_lock lock(FMutex);
        auto ended = [this] { return FDone; };
        if (timeoutMs < 0) {
            FCond.wait(lock, ended);
        } else if (!FCond.wait_for(lock, std::chrono::milliseconds(timeoutMs), ended)) {
            return false;
        }
        if (FError) {
            throw EAggregateException(FError);
        }
        return true;
    }
    void Cancel() override { FCancelled = true; }
    bool IsCancelled() const override { return FCancelled; }
    bool IsFinished() const override {
        std::lock_guard lock(FMutex);
        return FDone;
    }

    void Execute(const TTask::TProc& proc) {
        std::exception_ptr error;
        if (!FCancelled) {
            try {
                proc(*this);
            } catch (...) {
                error = std::current_exception();
            }
        }
        {
            std::lock_guard lock(FMutex);
            FError = error;
            FDone = true;
        }
        FCond.notify_all();
    }

  private:
    mutable std::mutex FMutex;
    std::condition_variable FCond;
    bool FDone = false;
    std::exception_ptr FError;
    std::atomic<bool> FCancelled{false};
};

QThreadPool* SharedPool() {
    // Tasks here wait on the network most of the time: a pool as small as the core count would
    // let one stalled download hold back every other task.
    static QThreadPool* pool = [] {
        QThreadPool* p = QThreadPool::globalInstance();
        p->setMaxThreadCount(std::max(16, p->maxThreadCount()));
        return p;
    }();
    return pool;
}

}  // namespace

EAggregateException::EAggregateException(std::exception_ptr inner)
    : std::runtime_error("One or more errors occurred: " + vonk::ExceptionMessage(inner)),
      FInner(std::move(inner)) {}

ITaskRef TTask::Run(TProc proc) {
    auto state = std::make_shared<TTaskState>();
    vonk::HandOver(state.get());
    SharedPool()->start([state, proc = std::move(proc)] {
        vonk::TakeOver(state.get());
        state->Execute(proc);
    });
    return state;
}

bool TMainThread::IsMainThread() {
    const QCoreApplication* app = QCoreApplication::instance();
    return app && QThread::currentThread() == app->thread();
}

void TMainThread::Synchronize(const std::function<void()>& step) {
    QCoreApplication* app = QCoreApplication::instance();
    if (!app) {
        throw std::runtime_error("No application to hand the step over to");
    }
    if (QThread::currentThread() == app->thread()) {
        step();
        return;
    }
    // The caller sleeps on a lock of its own rather than on a blocking connection, so the
    // hand-over is visible to thread checkers too.
    struct TCall {
        std::mutex Lock;
        std::condition_variable Cond;
        bool Finished = false;
        bool Ran = false;
        std::exception_ptr Error;
    };
    // Ends the wait when the queued call is freed: after it ran, or unrun when the application
    // went away first.
    struct TFinish {
        std::shared_ptr<TCall> Call;
        ~TFinish() {
            {
                std::lock_guard lock(Call->Lock);
                Call->Finished = true;
            }
            Call->Cond.notify_all();
        }
    };
    // What the queued call carries. Qt writes it into its event on this thread, after any
    // hand-over made before the call, and the main thread reads it: each copy hands itself over.
    struct TCarried {
        std::shared_ptr<TFinish> Finish;
        const std::function<void()>* Step;
        TCarried(std::shared_ptr<TFinish> finish, const std::function<void()>* s)
            : Finish(std::move(finish)), Step(s) {
            vonk::HandOver(this);
        }
        TCarried(TCarried&& other) noexcept : Finish(std::move(other.Finish)), Step(other.Step) {
            vonk::HandOver(this);
        }
        TCarried(const TCarried& other) : Finish(other.Finish), Step(other.Step) {
            vonk::HandOver(this);
        }
        TCarried& operator=(const TCarried&) = delete;
        TCarried& operator=(TCarried&&) = delete;
        ~TCarried() = default;
    };
    auto call = std::make_shared<TCall>();
    std::shared_ptr<TFinish> finish(new TFinish{call});
    vonk::HandOver(call.get());
    QMetaObject::invokeMethod(
        app,
        [carried = TCarried(finish, &step)] {
            vonk::TakeOver(&carried);
            const std::shared_ptr<TCall>& record = carried.Finish->Call;
            vonk::TakeOver(record.get());
            std::exception_ptr error;
            try {
                (*carried.Step)();
            } catch (...) {
                error = std::current_exception();
            }
            std::lock_guard lock(record->Lock);
            record->Ran = true;
            record->Error = error;
        },
        Qt::QueuedConnection);
    finish.reset();
    std::unique_lock lock(call->Lock);
    call->Cond.wait(lock, [&] { return call->Finished; });
    if (!call->Ran) {
        throw std::runtime_error("The main thread ended before it could run the step");
    }
    // Taken out, so the failure is freed on this thread and not by whoever drops the record last.
    if (std::exception_ptr error = std::exchange(call->Error, nullptr)) {
        std::rethrow_exception(error);
    }
}

}  // namespace qv
