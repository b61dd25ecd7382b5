#pragma once

#include "core/ChatTranscriptEntriesWriter.h"
#include "core/TranscriptHeldEntries.h"
#include "core/TranscriptInterner.h"
#include "core/TranscriptLines.h"

#include <QString>
#include <QStringView>

#include <cstring>
#include <optional>

// The entries a reader of either layout writes, with the shared names and times, and the days and notices
// held until the first message comes; becomes the transcript at the end.
class TranscriptEntryList {
public:
    using Writer = ChatTranscript::Entries::Writer;
    using Text = Writer::Text;

    ChatTranscript::Entries list;
    Writer store{list};
    TranscriptInterner<5> names;  // a conversation's senders are few
    TranscriptInterner<11> times; // a day has 1440 minutes

    TranscriptEntryList() = default;
    TranscriptEntryList(const TranscriptEntryList&) = delete;
    TranscriptEntryList& operator=(const TranscriptEntryList&) = delete;

    void day(QStringView text) {
        if (waiting)
            held.add(true, text);
        else
            store.add(Writer::day, store.copy(text));
    }
    void notice(QString&& text) {
        if (waiting)
            held.add(false, std::move(text));
        else
            store.add(Writer::notice, store.own(std::move(text)));
    }
    // While no message has come, a notice costs no string of its own.
    void notice(QStringView text) {
        if (waiting)
            held.add(false, text);
        else
            store.add(Writer::notice, store.copy(text));
    }

    void deferredNotice(qint64 offset, qint64 bytes) { held.addDeferred(offset, bytes); }
    TranscriptHeldEntries::Loader loader;

    quint32 name(QStringView v) { return names(store, v); }
    quint32 time(QStringView v) { return times(store, v); }

    // A new attachment time, "day time" or "day time:seconds", named by its index.
    quint32 attachmentTime(QStringView day, QStringView time, QStringView seconds = {}) {
        const qsizetype size = day.size() + 1 + time.size() + (seconds.isEmpty() ? 0 : 1 + seconds.size());
        char16_t* at = store.start(size);
        const auto put = [&at](QStringView v) {
            if (!v.isEmpty())
                std::memcpy(at, v.utf16(), size_t(v.size()) * sizeof(char16_t));
            at += v.size();
        };
        put(day);
        *at++ = u' ';
        put(time);
        if (!seconds.isEmpty()) {
            *at++ = u':';
            put(seconds);
        }
        return store.attachment(store.finish(size));
    }

    // A message whose text is in the store and whose name and time are shared strings.
    void message(Text text, quint32 name, quint32 time, std::optional<quint32> attachment) {
        settle();
        const QStringView view = store.view(text);
        if (transcriptLines::mayBeSystemNotice(view) &&
            ChatTranscript::isSystemNotice(store.string(text), store.stringAt(name))) {
            store.add(Writer::systemNotice, text);
            return;
        }
        store.message(text, name, time, attachment);
    }

    // A message begins (it ends as a message or a room event): the held entries become entries.
    void settle() {
        if (!waiting)
            return;
        waiting = false;
        held.moveTo(store, loader);
    }
    // Whether only days and notices have been met.
    bool noMessageYet() const { return waiting; }

    // The transcript of the entries, which it takes. Throws TranscriptError (noMessages).
    ChatTranscript build(const QString& title);

private:
    bool waiting = true;
    TranscriptHeldEntries held;
};
