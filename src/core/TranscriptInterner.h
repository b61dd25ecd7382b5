#pragma once

#include "core/ChatTranscriptEntriesWriter.h"
#include "core/TranscriptLines.h"

#include <QHash>
#include <QStringView>

#include <algorithm>
#include <cstring>
#include <vector>

// Names and times repeat on every line: each distinct text is stored once and named by its index. A small
// table addressed by a cheap hash of the text answers most lookups before the full table is consulted.
template <int cacheBits> class TranscriptInterner {
    struct Pair;

public:
    using Writer = ChatTranscript::Entries::Writer;

    quint32 operator()(Writer& store, QStringView v) {
        Pair& pair = pairOf(v);
        for (const Slot& slot : pair.ways)
            if (slot.size == quint64(v.size()) && slot.holds(v, store))
                return slot.index;
        quint32 index = 0;
        const auto it = indices.constFind(v);
        if (it != indices.cend()) {
            index = it.value();
        } else {
            index = store.addString(v.toString());
            // The key views the stored string's own buffer, which never changes.
            indices.insert(QStringView(store.stringAt(index)), index);
        }
        pair.ways[1] = pair.ways[0];
        Slot& slot = pair.ways[0];
        slot.size = quint32(v.size());
        slot.index = index;
        std::memcpy(slot.head, v.data(),
                    size_t(std::min<qsizetype>(v.size(), Slot::headUnits)) * sizeof(char16_t));
        return index;
    }

    // Asks for the slots of `v` ahead of its lookup, so that other work can be done while they are fetched.
    void prefetch(QStringView v) { __builtin_prefetch(&pairOf(v)); }

private:
    // Texts that differ in one character (times a minute apart) land far apart. Each hash has two slots, the
    // newer first, so that two frequent texts of one hash do not keep displacing each other.
    Pair& pairOf(QStringView v) {
        quint64 h = quint64(v.size());
        for (QChar c : v)
            h = h * 31 + c.unicode();
        return cache[size_t((h * 0x9E3779B97F4A7C15ull) >> (64 - cacheBits))];
    }

    // A text's size and index, and its first units in place: most names and times are that short, and a
    // lookup then reads one cache line, not the text's own memory as well.
    struct Slot {
        static constexpr qsizetype headUnits = 12;
        quint32 size = ~quint32(0); // matches no text
        quint32 index = 0;
        char16_t head[headUnits] = {};

        bool holds(QStringView v, const Writer& store) const {
            const qsizetype n = std::min(v.size(), headUnits);
            for (qsizetype i = 0; i < n; ++i)
                if (head[i] != v.utf16()[i])
                    return false;
            return v.size() <= headUnits ||
                   transcriptLines::sameText(QStringView(store.stringAt(index)).mid(headUnits),
                                             v.mid(headUnits));
        }
    };
    struct alignas(64) Pair {
        Slot ways[2];
    };
    QHash<QStringView, quint32> indices;
    std::vector<Pair> cache =
        std::vector<Pair>(size_t(1) << cacheBits); // on the heap: small stacks run it too
};
