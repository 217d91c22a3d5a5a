#include <gtest/gtest.h>

#include <QList>
#include <csignal>

#include "core/QuitSignals.h"
#include "support/TestEnv.h"

using quorvel::test::ProcessEventsUntil;
using qv::TQuitSignals;

namespace {

// The handler of a signal now.
void (*HandlerOf(int signal))(int) {
    struct sigaction now {};
    sigaction(signal, nullptr, &now);
    return now.sa_handler;
}

extern "C" void TestHandler(int) {}

// Each signal reaches the main thread as Received; a second one of the same kind meets the
// default action (the process ends at once); the handlers found before come back at the end.
TEST(QuitSignalsTest, EachSignalArrivesOnTheEventLoopAndTheNextOneIsTheDefault) {
    for (const int signal : {SIGTERM, SIGINT, SIGHUP}) {
        SCOPED_TRACE(signal);
        struct sigaction before {};
        before.sa_handler = TestHandler;
        sigemptyset(&before.sa_mask);
        struct sigaction saved {};
        ASSERT_EQ(sigaction(signal, &before, &saved), 0);
        {
            TQuitSignals quit;
            QList<int> received;
            QObject::connect(&quit, &TQuitSignals::Received, [&](int s) { received << s; });
            EXPECT_NE(HandlerOf(signal), TestHandler);
            ASSERT_EQ(::raise(signal), 0);
            EXPECT_TRUE(received.isEmpty()) << "not inside the handler";
            EXPECT_EQ(HandlerOf(signal), SIG_DFL);
            ASSERT_TRUE(ProcessEventsUntil([&] { return !received.isEmpty(); }, 5000));
            EXPECT_EQ(received, QList<int>{signal});
        }
        EXPECT_EQ(HandlerOf(signal), TestHandler);
        sigaction(signal, &saved, nullptr);
    }
}

}  // namespace
