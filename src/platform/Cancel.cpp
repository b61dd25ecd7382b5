#include "platform/Cancel.h"

#include <atomic>
#include <condition_variable>
#include <mutex>
#include <thread>
#include <utility>
#include <vector>

struct CancelToken::State {
    std::atomic<bool> cancelled{false};
    std::mutex mutex;
    std::condition_variable finished;
    quint64 nextId = 1;
    std::vector<std::pair<quint64, std::function<void()>>> callbacks;
    // The callback that cancel() runs at this moment, and the thread it runs on.
    quint64 running = 0;
    std::thread::id runner;
};

CancelToken::CancelToken() = default;
CancelToken::CancelToken(std::shared_ptr<State> state) : state(std::move(state)) {}

bool CancelToken::isCancelled() const {
    return state && state->cancelled.load(std::memory_order_acquire);
}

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
    std::unique_lock lock(state->mutex);
    std::erase_if(state->callbacks, [id](const auto& entry) { return entry.first == id; });
    // Running right now: the caller may be about to destroy what the callback touches, so wait, unless
    // the callback is the caller.
    if (state->running == id && state->runner != std::this_thread::get_id())
        state->finished.wait(lock, [&] { return state->running != id; });
}

CancelSource::CancelSource() : state(std::make_shared<CancelToken::State>()) {}

CancelToken CancelSource::token() const {
    return CancelToken(state);
}

bool CancelSource::isCancelled() const {
    return state->cancelled.load(std::memory_order_acquire);
}

void CancelSource::cancel() {
    std::unique_lock lock(state->mutex);
    if (state->cancelled.exchange(true, std::memory_order_acq_rel))
        return;
    // One at a time, each taken out of the list just before it runs, so that removeCallback knows whether
    // a callback is still to come, running, or done.
    state->runner = std::this_thread::get_id();
    while (!state->callbacks.empty()) {
        auto entry = std::move(state->callbacks.front());
        state->callbacks.erase(state->callbacks.begin());
        state->running = entry.first;
        lock.unlock();
        try {
            entry.second();
            entry.second = nullptr; // what it captured goes before removeCallback may return
        } catch (...) {
            entry.second = nullptr;
            lock.lock();
            state->running = 0;
            state->finished.notify_all();
            throw;
        }
        lock.lock();
        state->running = 0;
        state->finished.notify_all();
    }
}
