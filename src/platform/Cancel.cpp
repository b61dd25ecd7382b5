#include "platform/Cancel.h"

#include <atomic>
#include <mutex>
#include <utility>
#include <vector>

struct CancelToken::State {
    std::atomic<bool> cancelled{false};
    std::mutex mutex;
    quint64 nextId = 1;
    std::vector<std::pair<quint64, std::function<void()>>> callbacks;
};

CancelToken::CancelToken() = default;
CancelToken::CancelToken(std::shared_ptr<State> state) : state(std::move(state)) {}

bool CancelToken::isCancelled() const { return state && state->cancelled.load(std::memory_order_acquire); }

void CancelToken::check() const {
    if (isCancelled())
        throw Cancelled();
}

quint64 CancelToken::onCancel(std::function<void()> fn) const {
    if (!state)
        return 0;
    {
        std::lock_guard lock(state->mutex);
        if (!state->cancelled.load(std::memory_order_acquire)) {
            const quint64 id = state->nextId++;
            state->callbacks.emplace_back(id, std::move(fn));
            return id;
        }
    }
    fn();
    return 0;
}

void CancelToken::removeCallback(quint64 id) const {
    if (!state || id == 0)
        return;
    std::lock_guard lock(state->mutex);
    std::erase_if(state->callbacks, [id](const auto& entry) { return entry.first == id; });
}

CancelSource::CancelSource() : state(std::make_shared<CancelToken::State>()) {}

CancelToken CancelSource::token() const { return CancelToken(state); }

bool CancelSource::isCancelled() const { return state->cancelled.load(std::memory_order_acquire); }

void CancelSource::cancel() {
    std::vector<std::pair<quint64, std::function<void()>>> toRun;
    {
        std::lock_guard lock(state->mutex);
        if (state->cancelled.exchange(true, std::memory_order_acq_rel))
            return;
        toRun.swap(state->callbacks);
    }
    for (auto& entry : toRun)
        entry.second();
}
