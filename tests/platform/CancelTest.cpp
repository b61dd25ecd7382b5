#include "platform/Cancel.h"

#include <gtest/gtest.h>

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
