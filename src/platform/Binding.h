#pragma once

#include "platform/Preferences.h"

#include <QObject>
#include <QString>
#include <QVariant>

#include <functional>
#include <utility>

// A two-way link to a value that a view shows and changes but does not own: the view reads through
// `get`, writes through `set`, and redraws when `observe` reports a change.
template <typename T> struct Binding {
    std::function<T()> get;
    std::function<void(const T&)> set;
    // Calls `fn` after every change for as long as `context` lives; empty for a value that changes
    // only through `set`.
    std::function<void(QObject* context, std::function<void()> fn)> observe;

    T operator()() const { return get(); }

    void onChange(QObject* context, std::function<void()> fn) const {
        if (observe)
            observe(context, std::move(fn));
    }

    // A binding to a value of another type: reads through `to`, writes through `from`.
    template <typename U>
    Binding<U> map(std::function<U(const T&)> to, std::function<T(const U&)> from) const {
        Binding<U> out;
        out.get = [get = get, to] { return to(get()); };
        out.set = [set = set, from](const U& value) { set(from(value)); };
        out.observe = observe;
        return out;
    }

    // A value that never changes; writes are dropped.
    static Binding constant(T value) {
        return Binding{[value] { return value; }, [](const T&) {}, {}};
    }
};

// A stored preference under one key, shared with every other wrapper of that key: they stay in step
// through `Preferences::changed`.
template <typename T>
Binding<T> storedPreference(Preferences& preferences, const QString& key,
                            std::function<T(const QVariant&)> read, std::function<QVariant(const T&)> write) {
    Binding<T> out;
    Preferences* prefs = &preferences;
    out.get = [prefs, key, read] { return read(prefs->value(key)); };
    out.set = [prefs, key, write](const T& value) { prefs->setValue(key, write(value)); };
    out.observe = [prefs, key](QObject* context, std::function<void()> fn) {
        QObject::connect(prefs, &Preferences::changed, context,
                         [key, fn = std::move(fn)](const QString& changed) {
                             if (changed == key)
                                 fn();
                         });
    };
    return out;
}

class StateNotifier : public QObject {
    Q_OBJECT
signals:
    void changed();
};

// View state that several widgets share: a value with a change signal.
template <typename T> class State : public StateNotifier {
public:
    explicit State(T initial = T{}) : stored(std::move(initial)) {}

    const T& value() const { return stored; }
    void setValue(const T& value) {
        stored = value;
        emit changed();
    }

    Binding<T> binding() {
        Binding<T> out;
        out.get = [this] { return stored; };
        out.set = [this](const T& value) { setValue(value); };
        out.observe = [this](QObject* context, std::function<void()> fn) {
            QObject::connect(this, &StateNotifier::changed, context, std::move(fn));
        };
        return out;
    }

private:
    T stored;
};
