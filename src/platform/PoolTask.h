#pragma once

#include "platform/ThreadCheck.h"

#include <QRunnable>
#include <QThreadPool>

#include <utility>

namespace backgroundJob {

// A task whose first step takes the hand-over of itself: Qt's own task wrappers read what they carry before
// the work starts, out of the check's sight, so the work runs from a task of our own.
template <typename Fn> class Task final : public QRunnable {
public:
    explicit Task(Fn fn) : fn(std::move(fn)) {}
    void run() override {
        threadCheck::taken(this);
        fn();
    }

private:
    Fn fn;
};

} // namespace backgroundJob

// Starts `fn` on `pool` and returns at once.
template <typename Fn> void startOnPool(QThreadPool* pool, Fn fn) {
    auto* task = new backgroundJob::Task<Fn>(std::move(fn));
    threadCheck::given(task);
    pool->start(task);
}
