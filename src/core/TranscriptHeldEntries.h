#pragma once

#include "core/ChatTranscriptEntriesWriter.h"

#include <QString>
#include <QStringView>

#include <functional>
#include <vector>

// Days and notices met before the first message wait here in one compact list rather than as entries: a file
// of notices alone (millions of one-letter lines, say) ends as "no messages" having held little more than its
// own text.
class TranscriptHeldEntries {
public:
    using Writer = ChatTranscript::Entries::Writer;

    bool isEmpty() const { return count == 0; }
    qsizetype size() const { return count; }

    void add(bool isDay, QStringView text) {
        ++count;
        putSize(quint64(text.size()) << 2 | (isDay ? 1 : 0));
        texts.append(text);
    }
    void add(bool isDay, QString&& text) {
        if (text.size() < largeText)
            return add(isDay, QStringView(text));
        // Long texts keep their own string: appending would copy them.
        ++count;
        putSize(quint64(large.size()) << 2 | 2 | (isDay ? 1 : 0));
        large.push_back(std::move(text));
    }
    // A notice left in the file: the line at `offset` of `bytes` bytes, read again only if a message comes
    // (so never the file's last line).
    void addDeferred(qint64 offset, qint64 bytes) {
        ++count;
        putSize(quint64(large.size()) << 2 | 2);
        large.emplace_back();
        deferred.push_back(Deferred{large.size() - 1, offset, bytes});
    }

    // Reads a deferred line again: its text, trimmed as a notice.
    using Loader = std::function<QString(qint64 offset, qint64 bytes)>;

    // Hands the held entries to `out` in their order, and forgets them.
    void moveTo(Writer& out, const Loader& load);

private:
    static constexpr qsizetype largeText = 4096;
    QString texts;
    std::vector<quint8> sizes; // per entry: a variable-length number, size << 2 | in `large` << 1 | is a day
    std::vector<QString> large;
    struct Deferred {
        size_t index; // in `large`
        qint64 offset, bytes;
    };
    std::vector<Deferred> deferred;
    qsizetype count = 0;

    void putSize(quint64 v) {
        while (v >= 0x80) {
            sizes.push_back(quint8(v | 0x80));
            v >>= 7;
        }
        sizes.push_back(quint8(v));
    }
};
