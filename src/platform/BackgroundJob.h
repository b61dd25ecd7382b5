#pragma once

#include "platform/PoolTask.h"
#include "platform/ThreadCheck.h"

#include <QFuture>
#include <QFutureInterface>
#include <QPointer>
#include <qcoro/qcorofuture.h>
#include <qcoro/qcorotask.h>
#include <qcoro/qcorotimer.h>

#include <chrono>
#include <exception>
#include <memory>
#include <optional>
#include <type_traits>
#include <utility>

// Runs `work` on `pool` and gives its result (or rethrows what it threw) to the coroutine that awaits it, on
// that coroutine's thread. The outcome comes back through a state of our own rather than through Qt's
// future, so the hand-over both ways is one that the thread check sees.
template <typename Work> QCoro::Task<std::invoke_result_t<Work&>> onPool(QThreadPool* pool, Work work) {
    using Result = std::invoke_result_t<Work&>;
    struct Outcome {
        std::optional<Result> value;
        std::exception_ptr failure;
    };
    const auto outcome = std::make_shared<Outcome>();
    QFutureInterface<void> done;
    done.reportStarted();
    const QFuture<void> future = done.future();
    startOnPool(pool, [work = std::move(work), outcome, done]() mutable {
        try {
            outcome->value.emplace(work());
        } catch (...) {
            outcome->failure = std::current_exception();
        }
        threadCheck::given(outcome.get());
        done.reportFinished();
    });
    co_await future;
    threadCheck::taken(outcome.get());
    if (outcome->failure)
        std::rethrow_exception(outcome->failure);
    co_return std::move(*outcome->value);
}

// Runs `work` on `pool` and hands its result to `apply` on the calling thread, unless `context` was
// destroyed in the meantime: a view that closed, or a state that went, never hears of a job it started.
// `work` runs with its own copies of what it captured and must not throw; it puts a failure in its result.
// The call returns at once; the job goes on by itself.
template <typename Context, typename Work, typename Apply>
QCoro::Task<void> runInBackground(Context* context, QThreadPool* pool, Work work, Apply apply) {
    const QPointer<Context> alive(context);
    using Result = std::invoke_result_t<Work&>;
    // Made outside the co_await: GCC 12 destroys temporaries of a co_await expression twice.
    QCoro::Task<Result> job = onPool(pool, std::move(work));
    Result result = co_await job;
    // A job that ended before the await resumes here inside the call that started it; its result waits for
    // the next turn, so `apply` never runs before the caller has seen the job begin.
    co_await QCoro::sleepFor(std::chrono::milliseconds(0));
    if (!alive)
        co_return;
    apply(std::move(result));
}
