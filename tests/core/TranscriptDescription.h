/*
 * Turns a parsed ChatTranscript into plain strings for tests to compare, visiting the entries in
 * order and prefixing each line with its kind.
 */
#pragma once

#include "core/ChatTranscript.h"

#include <QStringList>

#include <type_traits>
#include <variant>

namespace fixtures {

// One line per entry, so that a whole transcript compares in one assertion with a readable diff.
inline QStringList describe(const ChatTranscript& t) {
    QStringList out;
    for (const ChatTranscript::Entry& e : t.entries) {
        std::visit(
            [&](const auto& v) {
                using V = std::decay_t<decltype(v)>;
                // V has const and reference stripped, or no comparison would match. The final else
                // takes the remaining alternative, so a new entry type needs its own branch.
                if constexpr (std::is_same_v<V, ChatTranscript::Day>)
                    out << "day " + v.text;
                else if constexpr (std::is_same_v<V, ChatTranscript::Notice>)
                    out << "notice " + v.text;
                else if constexpr (std::is_same_v<V, ChatTranscript::SystemNotice>)
                    out << "system " + v.text;
                else
                    out << "message " + v.name + " | " + v.time + " | " + v.text + " | " +
                               v.attachmentTime.value_or(QStringLiteral("(none)"));
            },
            e);
    }
    return out;
}

} // namespace fixtures
