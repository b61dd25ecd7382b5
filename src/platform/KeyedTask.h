#pragma once

#include "platform/Cancel.h"

#include <optional>
#include <utility>

// A job that a view restarts whenever its key changes: a new key cancels the token of the old job, and a
// result applies only while its key is still the current one and its token has not fired. Main thread only.
template <typename Key> class KeyedTask {
public:
    KeyedTask() = default;
    KeyedTask(const KeyedTask&) = delete;
    KeyedTask& operator=(const KeyedTask&) = delete;
    ~KeyedTask() { cancel(); }

    // Cancels the running job and makes `key` current; the token belongs to the new job.
    CancelToken restart(Key key) {
        source.cancel();
        source = CancelSource();
        current = std::move(key);
        return source.token();
    }

    // Cancels the running job; no key is current afterwards.
    void cancel() {
        source.cancel();
        current.reset();
    }

    const std::optional<Key>& key() const { return current; }

    // Whether a job started for `key` with `token` may still apply its result.
    bool isCurrent(const Key& key, const CancelToken& token) const {
        return current && *current == key && !token.isCancelled();
    }

private:
    std::optional<Key> current;
    CancelSource source;
};
