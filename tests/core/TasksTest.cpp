/*
 * Tests for tasks started with TTask::Run and for steps passed to TMainThread::Synchronize. A
 * failure thrown in a task is kept and raised from every Wait, wrapped in EAggregateException. A
 * bounded Wait gives up without stopping the task, Cancel only raises a flag that the running body
 * must poll, and a dropped handle leaves the task running. Synchronize runs its step on the main
 * thread and passes the step's exception back to the caller, whether that caller is a task or the
 * main thread itself.
 */
#include <gtest/gtest.h>

#include <QElapsedTimer>
#include <atomic>
#include <thread>

#include "core/Tasks.h"
#include "support/TestEnv.h"

using namespace qv;
using quorvel::test::ProcessEventsUntil;

namespace {

// Rethrows the wrapped failure to read its message; an inner exception that is not a
// std::exception escapes from here.
std::string InnerMessage(const EAggregateException& e) {
    try {
        std::rethrow_exception(e.Inner());
    } catch (const std::exception& inner) {
        return inner.what();
    }
}

}  // namespace

TEST(TaskTest, FailureInsideTaskReachesEveryWaiterWrapped) {
    ITaskRef task = TTask::Run([](ITask&) { throw std::runtime_error("disk on fire"); });
    // The second pass shows the failure is kept after the first Wait raises it, not consumed.
    for (int attempt = 0; attempt < 2; ++attempt) {
        try {
            task->Wait(5000);
            FAIL() << "Wait must raise the task's failure";
        } catch (const EAggregateException& e) {
            EXPECT_EQ(InnerMessage(e), "disk on fire");
            EXPECT_NE(std::string(e.what()).find("disk on fire"), std::string::npos);
        }
    }
    EXPECT_TRUE(task->IsFinished());
}

TEST(TaskTest, BoundedWaitReturnsAfterItsBoundWhileTaskGoesOn) {
    std::atomic<bool> release{false};
    std::atomic<bool> finished{false};
    ITaskRef task = TTask::Run([&](ITask&) {
        while (!release) {
            std::this_thread::sleep_for(std::chrono::milliseconds(2));
        }
        finished = true;
    });
    QElapsedTimer timer;
    timer.start();
    EXPECT_FALSE(task->Wait(100));
    // Allows 5 ms of slack below the 100 ms bound.
    EXPECT_GE(timer.elapsed(), 95);
    EXPECT_FALSE(task->IsFinished());
    release = true;
    EXPECT_TRUE(task->Wait(5000));
    EXPECT_TRUE(finished);
}

TEST(TaskTest, CancellationIsSeenByTheRunningTask) {
    std::atomic<bool> started{false};
    std::atomic<bool> sawCancel{false};
    ITaskRef task = TTask::Run([&](ITask& self) {
        started = true;
        // The loop ends after about 5000 sleeps even if the cancel is never seen, so sawCancel
        // stays false instead of the test hanging.
        for (int i = 0; i < 5000 && !self.IsCancelled(); ++i) {
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
        }
        sawCancel = self.IsCancelled();
    });
    // Cancel is held back until the body runs, so the flag must be seen from inside the task, not
    // before it starts.
    while (!started) {
        std::this_thread::yield();
    }
    EXPECT_FALSE(task->IsCancelled());
    task->Cancel();
    EXPECT_TRUE(task->IsCancelled());
    EXPECT_TRUE(task->Wait(10000));
    EXPECT_TRUE(sawCancel);
}

TEST(TaskTest, DroppedHandleDoesNotStopTheTask) {
    std::atomic<bool> done{false};
    TTask::Run([&](ITask&) {
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
        done = true;
    });
    // No handle is kept, yet done still becomes true.
    EXPECT_TRUE(ProcessEventsUntil([&] { return done.load(); }, 5000));
}

TEST(MainThreadTest, StepRunsOnMainThreadAndItsExceptionComesBackToTheTask) {
    std::atomic<bool> stepOnMain{false};
    std::string caught;
    ITaskRef task = TTask::Run([&](ITask&) {
        TMainThread::Synchronize([&] { stepOnMain = TMainThread::IsMainThread(); });
        try {
            TMainThread::Synchronize([] { throw std::runtime_error("player refused"); });
        } catch (const std::runtime_error& e) {
            caught = e.what();
        }
    });
    // The event loop is spun here rather than blocked in Wait, so the main thread is free to run
    // the steps the task hands it.
    ASSERT_TRUE(ProcessEventsUntil([&] { return task->IsFinished(); }));
    // Raises any failure of the task, so an unexpected exception in its body fails this test.
    task->Wait(0);
    EXPECT_TRUE(stepOnMain);
    EXPECT_EQ(caught, "player refused");
}

TEST(MainThreadTest, CalledOnMainThreadRunsDirectly) {
    bool ran = false;
    TMainThread::Synchronize([&] { ran = true; });
    EXPECT_TRUE(ran);
    // A direct call lets the step's exception through as its own type.
    EXPECT_THROW(TMainThread::Synchronize([] { throw std::logic_error("x"); }), std::logic_error);
}
