#pragma once

#include "core/CsvTranscriptReader.h"
#include "core/PlainTranscriptReader.h"
#include "core/TranscriptHeldEntries.h"

#include <QString>
#include <QStringView>

#include <optional>

// Reads a transcript from pieces of its text, choosing the layout from the first line.
class IncrementalTranscriptReader {
public:
    explicit IncrementalTranscriptReader(QString fallbackTitle) : fallback(std::move(fallbackTitle)) {}

    // `piece` ends at a line end unless it is the last; the first piece holds the whole first line.
    void feed(QStringView piece, bool first, bool last, QString* owner = nullptr);

    ChatTranscript finish() { return csv ? csv->finish() : plain->finish(); }

    // Lines left in the file are read again with this, when they must be kept after all.
    TranscriptHeldEntries::Loader loader;
    // Whether a line that does not start a message, a day, the comma-separated header or the save date would
    // be a notice held before the first message, or the title. `first`: no line has been read yet.
    bool holdsNotices(bool first) const { return first || (plain && plain->holdsNotices()); }
    bool inHeader(bool first) const { return first || (plain && plain->inHeader()); }
    // Such a line, which the file keeps: `bytes` from `offset`, not counting its line end.
    void deferNotice(bool first, qint64 offset, qint64 bytes) {
        if (first)
            feed(QStringView(), true, false); // a file whose first line is this is a plain-text one
        plain->out.deferredNotice(offset, bytes);
    }

private:
    QString fallback;

    std::optional<PlainTranscriptReader> plain;
    std::optional<CsvTranscriptReader> csv;
};
