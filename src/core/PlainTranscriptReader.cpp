#include "core/PlainTranscriptReader.h"

#include "core/ChatTranscriptPatterns.h"
#include "core/TranscriptLines.h"

#include <cstring>

namespace P = ChatTranscriptPatterns;
using transcriptLines::dateKey;
using transcriptLines::roomTitle;
using transcriptLines::trimLine;

namespace {

// Walks lines split at LF, CR LF and CR (the reader's line-end normalisation).
class LineWalker {
public:
    LineWalker(QStringView s, bool hasCarriageReturn) : s(s), hasCarriageReturn(hasCarriageReturn) {}
    bool next(QStringView* line) {
        if (done)
            return false;
        if (!hasCarriageReturn) {
            const qsizetype i = s.indexOf(u'\n', pos);
            if (i >= 0) {
                *line = s.mid(pos, i - pos);
                pos = i + 1;
                return true;
            }
        } else {
            for (qsizetype i = pos; i < s.size(); ++i) {
                const char16_t u = s[i].unicode();
                if (u != u'\n' && u != u'\r')
                    continue;
                *line = s.mid(pos, i - pos);
                pos = (u == u'\r' && i + 1 < s.size() && s[i + 1] == u'\n') ? i + 2 : i + 1;
                return true;
            }
        }
        *line = s.mid(pos);
        done = true;
        return true;
    }

    // Whether the walk has handed out the text after the last line end.
    bool atEnd() const { return done; }

private:
    QStringView s;
    bool hasCarriageReturn;
    qsizetype pos = 0;
    bool done = false;
};

} // namespace

inline QString PlainTranscriptReader::take(QStringView v) {
    if (!pieceOwner || v.size() < stealableSize)
        return v.toString();
    const QChar* begin = pieceOwner->constData();
    if (v.data() < begin || v.data() + v.size() > begin + pieceOwner->size())
        return v.toString();
    QString s = std::move(*pieceOwner);
    pieceOwner = nullptr;
    const qsizetype from = v.data() - s.constData();
    s.truncate(from + v.size());
    s.remove(0, from); // moves the start, copies nothing
    return s;
}

inline void PlainTranscriptReader::keepOpenLines() {
    if (!hasKept && lines.size() == 1 && pieceOwner && lines.front().size() >= stealableSize) {
        kept = take(lines.front());
        hasKept = true;
        lines.clear();
        return;
    }
    // One growing copy, so that a message running across many pieces is copied once, not once a piece.
    for (QStringView l : lines) {
        if (hasKept)
            kept.append(QLatin1Char('\n'));
        kept.append(l);
        hasKept = true;
    }
    lines.clear();
}

inline void PlainTranscriptReader::startMessage(QStringView name, QStringView time, QStringView text) {
    out.times.prefetch(time); // while the message before is written
    finishMessage();
    open = true;
    openName = out.name(name);
    openTime = out.time(time);
    lines.push_back(text);
}

inline void PlainTranscriptReader::finishMessage() {
    if (!open)
        return;
    Text joined;
    if (hasKept) {
        for (QStringView l : lines) {
            kept.append(QLatin1Char('\n'));
            kept.append(l);
        }
        // Lines hold no line feed, so the trailing empty lines (never the first) are the final line
        // feeds.
        qsizetype end = kept.size();
        while (end > 0 && kept[end - 1] == u'\n')
            --end;
        kept.truncate(end);
        joined = out.store.own(std::move(kept));
    } else {
        while (lines.size() > 1 && lines.back().isEmpty())
            lines.pop_back();
        qsizetype size = qsizetype(lines.size()) - 1;
        for (QStringView l : lines)
            size += l.size();
        // Written straight into a string of the final size: most messages are one line.
        char16_t* at = out.store.start(size);
        for (size_t i = 0; i < lines.size(); ++i) {
            if (i > 0)
                *at++ = u'\n';
            if (!lines[i].isEmpty())
                std::memcpy(at, lines[i].utf16(), size_t(lines[i].size()) * sizeof(char16_t));
            at += lines[i].size();
        }
        joined = out.store.finish(size);
    }
    std::optional<quint32> attachment;
    if (currentDayKey) {
        // Times are shared strings: the same time is the same index.
        if (!cachedAttachment || cachedDay != dayNumber || cachedTime != openTime) {
            cachedDay = dayNumber;
            cachedTime = openTime;
            cachedAttachment = out.attachmentTime(*currentDayKey, out.store.stringAt(cachedTime));
        }
        attachment = cachedAttachment;
    }
    out.message(joined, openName, openTime, attachment);
    open = false;
    lines.clear();
    if (hasKept) {
        kept = QString();
        hasKept = false;
    }
}

inline void PlainTranscriptReader::applyDay(QStringView dateText) {
    QString key = dateKey(dateText).value_or(dateText.toString());
    if (!currentDayKey || key != *currentDayKey) {
        out.day(dateText);
        currentDayKey = std::move(key);
        ++dayNumber;
    }
}

inline void PlainTranscriptReader::line(QStringView raw) {
    // Most lines are messages in brackets: past the header, such a line is neither a title nor a day
    // divider, so it is tried before anything else.
    if (!header && !raw.isEmpty() && raw[0] == u'[') {
        if (const auto m = P::brackets(raw, lineEndFree)) {
            startMessage(m->name, m->time, m->text);
            return;
        }
    }
    const QStringView trimmed = trimLine(raw);
    if (header) {
        if (auto t = roomTitle(trimmed)) {
            title = std::move(*t);
            return;
        }
        if (P::exportMetadata(trimmed))
            return;
    }
    if (!trimmed.isEmpty() && (trimmed[0] == u'-' || trimmed[0] == u'─' || trimmed[0] == u'=')) {
        if (const auto divider = P::dayDivider(trimmed)) {
            finishMessage();
            applyDay(*divider);
            header = false;
            return;
        }
    }
    if (const auto m = P::brackets(raw, lineEndFree)) {
        startMessage(m->name, m->time, m->text);
        header = false;
        return;
    }
    if (const auto m = P::datedMessage(raw, lineEndFree)) {
        finishMessage();
        applyDay(m->date);
        startMessage(m->name, m->time, m->text);
        header = false;
        return;
    }
    if (const auto n = P::datedNotice(raw, lineEndFree)) {
        finishMessage();
        applyDay(n->date);
        out.notice(n->text);
        header = false;
        return;
    }
    if (open) {
        lines.push_back(raw);
        return;
    }
    if (trimmed.size() >= stealableSize)
        out.notice(take(trimmed));
    else if (!trimmed.isEmpty())
        out.notice(trimmed);
}

void PlainTranscriptReader::feed(QStringView piece, bool last, QString* owner) {
    pieceOwner = owner;
    const P::LineEnds ends = P::lineEndsIn(piece);
    lineEndFree = !ends.other;
    LineWalker walker(piece, ends.carriageReturn);
    QStringView raw;
    while (walker.next(&raw)) {
        // A piece that is not the last ends with a line end: what follows it is no line yet.
        if (!last && walker.atEnd())
            break;
        line(raw);
    }
    // The open message still views this piece: close it now, or copy its lines.
    if (last) {
        if (pieceOwner)
            keepOpenLines();
        finishMessage();
    } else {
        keepOpenLines();
    }
    pieceOwner = nullptr;
}
