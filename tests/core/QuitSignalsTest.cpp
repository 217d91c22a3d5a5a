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

// A signal ignored when the program starts (nohup, "prog &" in a script) stays ignored while
// the object lives and after; the others get the handler.
TEST(QuitSignalsTest, SignalsIgnoredBeforeStayIgnored) {
    struct TCase {
        int Signal;
        void (*Before)(int);
        bool Handled;
    };
    for (const TCase& c : {TCase{SIGHUP, SIG_IGN, false}, TCase{SIGINT, SIG_IGN, false},
                           TCase{SIGTERM, SIG_IGN, false}, TCase{SIGHUP, SIG_DFL, true},
                           TCase{SIGINT, SIG_DFL, true}, TCase{SIGTERM, SIG_DFL, true}}) {
        SCOPED_TRACE(testing::Message()
                     << "signal " << c.Signal << (c.Handled ? " default" : " ignored"));
        struct sigaction before {};
        before.sa_handler = c.Before;
        sigemptyset(&before.sa_mask);
        struct sigaction saved {};
        ASSERT_EQ(sigaction(c.Signal, &before, &saved), 0);
        {
            TQuitSignals quit;
            QList<int> received;
            QObject::connect(&quit, &TQuitSignals::Received, [&](int s) { received << s; });
            if (c.Handled) {
                EXPECT_NE(HandlerOf(c.Signal), SIG_DFL);
                ASSERT_EQ(::raise(c.Signal), 0);
                ASSERT_TRUE(ProcessEventsUntil([&] { return !received.isEmpty(); }, 5000));
                EXPECT_EQ(received, QList<int>{c.Signal});
            } else {
                EXPECT_EQ(HandlerOf(c.Signal), SIG_IGN);
                // Were it not ignored, the default action would end this test program here.
                ASSERT_EQ(::raise(c.Signal), 0);
                ProcessEventsUntil([&] { return !received.isEmpty(); }, 200);
                EXPECT_TRUE(received.isEmpty());
            }
        }
        EXPECT_EQ(HandlerOf(c.Signal), c.Before);
        sigaction(c.Signal, &saved, nullptr);
    }
}

}  // namespace
