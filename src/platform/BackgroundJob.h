#pragma once

#include <QFuture>
#include <QPointer>
#include <QThreadPool>
#include <QtConcurrent>
#include <qcoro/qcorofuture.h>
#include <qcoro/qcorotask.h>
#include <qcoro/qcorotimer.h>

#include <chrono>

#include <type_traits>
#include <utility>

// Runs `work` on `pool` and hands its result to `apply` on the calling thread, unless `context` was
// destroyed in the meantime: a view that closed, or a state that went, never hears of a job it started.
// `work` runs with its own copies of what it captured and must not throw; it puts a failure in its result.
// The call returns at once; the job goes on by itself.
template <typename Context, typename Work, typename Apply>
QCoro::Task<void> runInBackground(Context* context, QThreadPool* pool, Work work, Apply apply) {
    const QPointer<Context> alive(context);
    using Result = std::invoke_result_t<Work&>;
    // Made outside the co_await: GCC 12 destroys temporaries of a co_await expression twice.
    QFuture<Result> future = QtConcurrent::run(pool, std::move(work));
    Result result = co_await future;
    // A job that ended before the await resumes here inside the call that started it; its result waits for
    // the next turn, so `apply` never runs before the caller has seen the job begin.
    co_await QCoro::sleepFor(std::chrono::milliseconds(0));
    if (!alive)
        co_return;
    apply(std::move(result));
}
