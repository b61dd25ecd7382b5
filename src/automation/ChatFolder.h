#pragma once

#include "platform/Text.h"

#include <QString>

#include <cstddef>
#include <functional>
#include <variant>

// One folder of the messenger's chat list: a folder tab (its shown name and its occurrence among the tabs of
// that name, from 0, left to right) or the quiet chats.
struct ChatFolder {
    struct Tab {
        QString name;
        int occurrence = 0;
        // Names compare canonically, as every name the messenger shows does.
        friend bool operator==(const Tab& a, const Tab& b) {
            return a.occurrence == b.occurrence && text::same(a.name, b.name);
        }
    };
    struct Quiet {
        friend bool operator==(const Quiet&, const Quiet&) = default;
    };
    std::variant<Tab, Quiet> value;

    static ChatFolder tab(QString name, int occurrence) {
        return ChatFolder{Tab{std::move(name), occurrence}};
    }
    static ChatFolder quiet() { return ChatFolder{Quiet{}}; }
    bool isQuiet() const { return std::holds_alternative<Quiet>(value); }
    const Tab* asTab() const { return std::get_if<Tab>(&value); }

    friend bool operator==(const ChatFolder&, const ChatFolder&) = default;
};

template <> struct std::hash<ChatFolder> {
    std::size_t operator()(const ChatFolder& f) const noexcept {
        if (const auto* t = f.asTab())
            return std::hash<QString>()(text::nfc(t->name)) ^ (std::size_t(t->occurrence) * 31u + 1u);
        return 0x5157;
    }
};
