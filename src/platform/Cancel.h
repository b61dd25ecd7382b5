#pragma once

#include <QException>

#include <functional>
#include <memory>

// Cancellation of a job: a source owned by whoever may cancel, tokens passed explicitly to the work.
// `Cancelled` passes through every layer unchanged; nobody turns it into another error.
class Cancelled : public QException {
public:
    const char* what() const noexcept override { return "cancelled"; }
    void raise() const override { throw *this; }
    Cancelled* clone() const override { return new Cancelled(*this); }
};

class CancelToken {
public:
    // A default token is never cancelled.
    CancelToken();

    bool isCancelled() const;
    // Throws Cancelled once the token has fired.
    void check() const;

    // Runs `fn` once when the token fires (at once, on this thread, if it already has). The callback runs on
    // the thread that cancels; keep it short and thread-safe. Returns an id for removeCallback, 0 when it
    // ran.
    quint64 onCancel(std::function<void()> fn) const;
    // After this returns the callback neither runs nor will start, so what it touches may be destroyed: a
    // call made while it runs on another thread waits for it to end. Called from inside the callback itself,
    // it returns at once (as std::stop_callback does).
    void removeCallback(quint64 id) const;

private:
    friend class CancelSource;
    struct State;
    explicit CancelToken(std::shared_ptr<State> state);
    std::shared_ptr<State> state;
};

class CancelSource {
public:
    CancelSource();
    CancelToken token() const;
    void cancel();
    bool isCancelled() const;

private:
    std::shared_ptr<CancelToken::State> state;
};
