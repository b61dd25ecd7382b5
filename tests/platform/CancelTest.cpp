/*
 * Checks how a cancel request travels from a source to its tokens and their callbacks, on one
 * thread and across two. A source and its copies share one state, so cancelling a copy reaches
 * tokens taken from the original. The last two tests cover removing a callback while it runs.
 */
#include "platform/Cancel.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <thread>

TEST(CancelTest, DefaultTokenNeverFires) {
    CancelToken token;
    EXPECT_FALSE(token.isCancelled());
    EXPECT_NO_THROW(token.check());
    bool ran = false;
    token.onCancel([&] { ran = true; });
    EXPECT_FALSE(ran);
}

TEST(CancelTest, CancelRunsCallbacksOnceAndChecksThrow) {
    CancelSource source;
    const CancelToken token = source.token();
    int calls = 0;
    const quint64 kept = token.onCancel([&] { ++calls; });
    // Adding 100 tells the two callbacks apart: a final count of 1 means the kept one ran once,
    // while 101 would mean the removed one ran too.
    const quint64 removed = token.onCancel([&] { calls += 100; });
    EXPECT_NE(kept, 0u);
    token.removeCallback(removed);
    source.cancel();
    source.cancel();
    EXPECT_EQ(calls, 1);
    EXPECT_TRUE(token.isCancelled());
    EXPECT_THROW(token.check(), Cancelled);
    // A callback added after the fact runs at once.
    EXPECT_EQ(token.onCancel([&] { ++calls; }), 0u);
    EXPECT_EQ(calls, 2);
}

TEST(CancelTest, CancelFromAnotherThreadIsSeen) {
    CancelSource source;
    const CancelToken token = source.token();
    std::thread([source]() mutable { source.cancel(); }).join();
    EXPECT_THROW(token.check(), Cancelled);
}

// The clock's sleeps destroy what their callback touches right after removing it: removal must wait for a
// callback that is running on another thread.
TEST(CancelTest, RemovalWaitsForACallbackRunningOnAnotherThread) {
    CancelSource source;
    const CancelToken token = source.token();
    std::atomic<bool> started{false};
    std::atomic<bool> finished{false};
    const quint64 id = token.onCancel([&] {
        started = true;
        std::this_thread::sleep_for(std::chrono::milliseconds(200));
        finished = true;
    });
    std::thread canceller([source]() mutable { source.cancel(); });
    // Removal must begin while the callback is inside its sleep. Without this wait it could come
    // before the cancel, and finished would stay false.
    while (!started)
        std::this_thread::yield();
    token.removeCallback(id);
    EXPECT_TRUE(finished.load());
    canceller.join();
}

TEST(CancelTest, RemovalFromInsideTheCallbackDoesNotWait) {
    CancelSource source;
    const CancelToken token = source.token();
    quint64 id = 0;
    int laterCalls = 0;
    // The id is captured by reference because it is assigned only after onCancel has returned.
    id = token.onCancel([&] { token.removeCallback(id); });
    token.onCancel([&] { ++laterCalls; });
    std::thread([source]() mutable { source.cancel(); }).join(); // would hang if the removal waited
    EXPECT_EQ(laterCalls, 1);
}
