#pragma once

#include <QString>
#include <exception>
#include <functional>
#include <memory>
#include <stdexcept>

namespace qv {

// Raised by a wait on a task that failed; Inner() is the task's own failure.
class EAggregateException : public std::runtime_error {
  public:
    explicit EAggregateException(std::exception_ptr inner);
    const std::exception_ptr& Inner() const { return FInner; }

  private:
    std::exception_ptr FInner;
};

// Handle of a background task. Reference counted: the pool keeps its own reference while the
// task runs, so dropping every handle never ends or frees a running task.
class ITask {
  public:
    virtual ~ITask() = default;
    // Waits until the task has ended, at most timeoutMs (negative: no bound). Returns whether it
    // ended; raises EAggregateException (every time) when the task ended with a failure.
    virtual bool Wait(int timeoutMs = -1) = 0;
    // Asks the task to stop; only sets a flag that the task reads. A task not yet started is
    // skipped.
    virtual void Cancel() = 0;
    virtual bool IsCancelled() const = 0;
    virtual bool IsFinished() const = 0;
};
using ITaskRef = std::shared_ptr<ITask>;

class TTask {
  public:
    TTask() = delete;
    // The body gets its own handle, valid from its first line on.
    using TProc = std::function<void(ITask& self)>;
    // Starts proc on the shared thread pool and returns at once.
    static ITaskRef Run(TProc proc);
};

// Hand-over of a step to the main (GUI) thread.
class TMainThread {
  public:
    TMainThread() = delete;
    static bool IsMainThread();
    // Runs step on the main thread and waits until it has run there; an exception raised by the
    // step is raised again in the caller. Called on the main thread, it runs the step directly.
    // Raises when there is no application object or it went away before running the step.
    static void Synchronize(const std::function<void()>& step);
};

}  // namespace qv
