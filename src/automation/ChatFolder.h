#pragma once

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
        friend bool operator==(const Tab&, const Tab&) = default;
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

    // Tab names compare exactly (code units), as the messenger shows them.
    friend bool operator==(const ChatFolder&, const ChatFolder&) = default;
};

template <> struct std::hash<ChatFolder> {
    std::size_t operator()(const ChatFolder& f) const noexcept {
        if (const auto* t = f.asTab())
            return std::hash<QString>()(t->name) ^ (std::size_t(t->occurrence) * 31u + 1u);
        return 0x5157;
    }
};
