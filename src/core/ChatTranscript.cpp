#include "core/ChatTranscriptEntriesWriter.h"

#include "core/ChatTranscriptPatterns.h"
#include "core/TranscriptFilename.h"
#include "platform/FileSystemError.h"
#include "platform/Fsx.h"
#include "platform/Text.h"

#include <QFile>
#include <QHash>
#include <QSet>

#include <cstring>
#include <functional>
#include <new>
#include <stdexcept>

#include <cerrno>
#include <fcntl.h>
#ifdef __SSE2__
#include <emmintrin.h>
#endif
#include <sys/stat.h>
#include <unistd.h>

namespace P = ChatTranscriptPatterns;

namespace {

constexpr char16_t byteOrderMark = 0xFEFF;
constexpr qsizetype previewPieces = 25;
constexpr qsizetype previewLines = 24;

// Title lines end with one of these, tried in this order.
const QString roomTitleSuffixes[] = {
    QStringLiteral(" 님과 카카오톡 대화"),
    QStringLiteral("님과 카카오톡 대화"),
    QStringLiteral(" 카카오톡 대화"),
    QStringLiteral(" KakaoTalk Chat"),
};

// Whole message texts that are room events whoever sends them.
const QSet<QString>& fixedSystemNotices() {
    static const QSet<QString> notices = [] {
        const QString texts[] = {
            QStringLiteral("팀 이름이 변경되었습니다."),
            QStringLiteral("일반채팅방으로 전환되었습니다."),
            QStringLiteral("관리자만 말하기 기능이 활성화되었습니다."),
            QStringLiteral("관리자만 말하기 기능이 해제되었습니다."),
            QStringLiteral("채팅방 관리자가 회원님을 내보냈습니다."),
            QStringLiteral("관리자가 메시지를 가렸습니다."),
            QStringLiteral("가려진 메시지입니다."),
            QStringLiteral("참여자들에 의해 메시지가 가려졌습니다."),
            QStringLiteral("메시지가 삭제되었습니다."),
            QStringLiteral("미디어 백업이 중단되었습니다."),
            QStringLiteral("미디어 백업이 재개됩니다."),
        };
        QSet<QString> set;
        for (const QString& t : texts)
            set.insert(text::nfc(t));
        return set;
    }();
    return notices;
}

constexpr qsizetype longestFixedNotice = 32;

// After the sender's own name and "님이 ", these whole rests are room events.
const QString senderNoticePrefixTail = QStringLiteral("님이 ");
const QString senderNoticeRests[] = {
    QStringLiteral("방장이 되어 팀채팅을 시작했어요!"),
    QStringLiteral("나갔습니다."),
    QStringLiteral("들어왔습니다."),
};
const QString invitedEnding = QStringLiteral("님을 초대했습니다.");

// Equal unit for unit: no call for the short texts compared on every line.
inline bool sameText(QStringView a, QStringView b) {
    if (a.size() != b.size())
        return false;
    if (a.size() > 16)
        return std::memcmp(a.data(), b.data(), size_t(a.size()) * sizeof(QChar)) == 0;
    for (qsizetype i = 0; i < a.size(); ++i)
        if (a.utf16()[i] != b.utf16()[i])
            return false;
    return true;
}

bool containsLineEnd(QStringView s) {
    for (QChar c : s)
        if (text::isLineEnd(c.unicode()))
            return true;
    return false;
}

// `s` with its first `prefix` characters removed, where `s` begins with `prefix` canonically.
QString dropPrefix(const QString& s, const QString& prefix) {
    if (s.startsWith(prefix))
        return s.mid(prefix.size());
    return text::nfc(s).mid(text::nfc(prefix).size());
}

// The room title of a title line, if it is one.
std::optional<QString> roomTitle(QStringView line) {
    if (line.isEmpty())
        return std::nullopt;
    // Every suffix ends in "t" or "화", which a canonically equal text ends in as such or as its jamo "ᅪ".
    const char16_t last = line.back().unicode();
    if (last != u't' && last != u'화' && last != 0x116A)
        return std::nullopt;
    const QString s = line.toString();
    for (const QString& suffix : roomTitleSuffixes) {
        if (!text::hasSuffix(s, suffix))
            continue;
        QString rest;
        if (s.endsWith(suffix)) {
            rest = s.left(s.size() - suffix.size());
        } else {
            const QList<qsizetype> bounds = text::graphemeBoundaries(s);
            const qsizetype k = text::graphemeCount(suffix);
            rest = s.left(bounds[std::max<qsizetype>(0, bounds.size() - 1 - k)]);
        }
        rest = text::trimBlanks(rest);
        if (rest.isEmpty())
            return std::nullopt;
        return rest;
    }
    return std::nullopt;
}

// The day key of a date text: its year, month and day as plain decimals joined by "-".
std::optional<QString> dateKey(QStringView date) {
    const auto parts = P::dateParts(date);
    if (!parts)
        return std::nullopt;
    QStringList numbers;
    for (QStringView part : *parts)
        if (const auto n = text::parseInt(part))
            numbers.append(QString::number(*n));
    return numbers.join(QLatin1Char('-'));
}

// The Korean label of a comma-separated date ("2024-01-05" gives "2024년 1월 5일").
QString dayLabel(QStringView date) {
    QList<qint64> numbers;
    if (const auto parts = P::dateParts(date)) {
        for (QStringView part : *parts)
            if (const auto n = text::parseInt(part))
                numbers.append(*n);
    }
    if (numbers.size() != 3)
        return date.toString();
    return QStringLiteral("%1년 %2월 %3일").arg(numbers[0]).arg(numbers[1]).arg(numbers[2]);
}

QStringView trimByteOrderMarks(QStringView s) {
    while (!s.isEmpty() && s.front() == byteOrderMark)
        s = s.mid(1);
    while (!s.isEmpty() && s.back() == byteOrderMark)
        s.chop(1);
    return s;
}

// `text::trimBlanks` for the reader's lines, which mostly begin and end with letters: Hangul syllables and
// ASCII are told apart without a look at the character tables.
QStringView trimLine(QStringView s) {
    const auto blank = [](char16_t u) {
        if (u < 0x80)
            return u == u' ' || u == u'\t';
        return !(u >= 0xAC00 && u <= 0xD7A3) && text::isBlank(u);
    };
    qsizetype b = 0;
    qsizetype e = s.size();
    while (b < e && blank(s[b].unicode()))
        ++b;
    while (e > b && blank(s[e - 1].unicode()))
        --e;
    return s.mid(b, e - b);
}

QStringView trimBlanksAndMarks(QStringView s) {
    qsizetype b = 0;
    qsizetype e = s.size();
    const auto trimmable = [](QChar c) { return c == byteOrderMark || text::isBlank(c.unicode()); };
    while (b < e && trimmable(s[b]))
        ++b;
    while (e > b && trimmable(s[e - 1]))
        --e;
    return s.mid(b, e - b);
}

using Writer = ChatTranscript::Entries::Writer;
using Text = Writer::Text;

// "day time" or "day time:seconds".
Text joinedTime(Writer& store, QStringView day, QStringView time, QStringView seconds = {}) {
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
    return store.finish(size);
}

// Names and times repeat on every line: each distinct text is stored once and named by its index. A small
// table addressed by a cheap hash of the text answers most lookups before the full table is consulted.
template <int cacheBits> class Interner {
    struct Pair;

public:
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
                   sameText(QStringView(store.stringAt(index)).mid(headUnits), v.mid(headUnits));
        }
    };
    struct alignas(64) Pair {
        Slot ways[2];
    };
    QHash<QStringView, quint32> indices;
    std::vector<Pair> cache =
        std::vector<Pair>(size_t(1) << cacheBits); // on the heap: small stacks run it too
};

// Whether a message's text can be a room event at all: every one ends in "다." or "요!" (their vowels "ᅡ"
// and "ᅭ" when decomposed).
bool mayBeSystemNotice(QStringView message) {
    if (message.isEmpty())
        return false;
    const char16_t last = message.back().unicode();
    if (last != u'.' && last != u'!')
        return false;
    const char16_t beforeLast = message.size() >= 2 ? message[message.size() - 2].unicode() : 0;
    return last == u'.' ? beforeLast == u'다' || beforeLast == 0x1161
                        : beforeLast == u'요' || beforeLast == 0x116D;
}

// Days and notices met before the first message wait here in one compact list rather than as entries: a file
// of notices alone (millions of one-letter lines, say) ends as "no messages" having held little more than its
// own text.
class HeldEntries {
public:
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
    void moveTo(Writer& out, const Loader& load) {
        for (const Deferred& d : deferred)
            large[d.index] = load(d.offset, d.bytes);
        qsizetype at = 0;
        size_t i = 0;
        while (i < sizes.size()) {
            quint64 v = 0;
            for (int shift = 0;; shift += 7) {
                const quint8 b = sizes[i++];
                v |= quint64(b & 0x7F) << shift;
                if (!(b & 0x80))
                    break;
            }
            Text text;
            if (v & 2) {
                text = out.own(std::move(large[size_t(v >> 2)]));
            } else {
                text = out.copy(QStringView(texts).mid(at, qsizetype(v >> 2)));
                at += qsizetype(v >> 2);
            }
            out.add(v & 1 ? Writer::day : Writer::notice, text);
        }
        *this = HeldEntries();
    }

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

class EntryList {
public:
    ChatTranscript::Entries list;
    Writer store{list};
    Interner<5> names;  // a conversation's senders are few
    Interner<11> times; // a day has 1440 minutes

    EntryList() = default;
    EntryList(const EntryList&) = delete;
    EntryList& operator=(const EntryList&) = delete;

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
    HeldEntries::Loader loader;

    quint32 name(QStringView v) { return names(store, v); }
    quint32 time(QStringView v) { return times(store, v); }
    quint32 attachment(Text t) { return store.attachment(t); }

    // A message whose text is in the store and whose name and time are shared strings.
    void message(Text text, quint32 name, quint32 time, std::optional<quint32> attachment) {
        settle();
        const QStringView view = store.view(text);
        if (mayBeSystemNotice(view) &&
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

private:
    bool waiting = true;
    HeldEntries held;
};

ChatTranscript build(const QString& title, EntryList& out) {
    if (out.noMessageYet())
        throw TranscriptError(TranscriptError::Kind::noMessages);
    const Writer& entries = out.store;
    // Senders in the order they first speak, told apart by their shared strings; equal texts under two
    // indices only repeat a name, which the canonical pass below removes.
    std::vector<bool> seen;
    QStringList firstSeen;
    int count = 0;
    bool anySystemNotice = false;
    for (std::size_t i = 0; i < entries.size(); ++i) {
        const std::size_t kind = entries.kind(i);
        if (kind == Writer::messageKind) {
            ++count;
            const quint32 name = entries.nameIndex(i);
            if (name >= seen.size())
                seen.resize(name + 1);
            if (!seen[name]) {
                seen[name] = true;
                firstSeen.append(entries.stringAt(name));
            }
        } else if (kind == Writer::systemNotice) {
            anySystemNotice = true;
        }
    }
    if (count == 0 && !anySystemNotice)
        throw TranscriptError(TranscriptError::Kind::noMessages);
    // Distinct as the platform's strings are: canonically equal names are one participant, written as
    // first met.
    QSet<QString> keys;
    QStringList participants;
    for (const QString& name : firstSeen) {
        const QString key = text::nfc(name);
        if (!keys.contains(key)) {
            keys.insert(key);
            participants.append(name);
        }
    }
    text::sortStandard(participants);
    ChatTranscript t;
    t.title = title;
    t.entries = std::move(out.list);
    t.participants = std::move(participants);
    t.messageCount = count;
    return t;
}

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

// The plain-text layout, read line by line. Text arrives in pieces that end at a line end (the last piece
// excepted); what must outlive a piece is copied before it goes.
class PlainReader {
public:
    explicit PlainReader(QString fallbackTitle) : title(std::move(fallbackTitle)) {}

    EntryList out;

    // `owner`, when given, is the string that `piece` views, which the reader may take over: a huge line is
    // then kept in place rather than copied.
    void feed(QStringView piece, bool last, QString* owner = nullptr) {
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

    ChatTranscript finish() { return build(title, out); }

    // Whether a line read now that is no message, day or title would be a notice held before the first
    // message.
    bool holdsNotices() const { return out.noMessageYet() && !open; }
    bool inHeader() const { return header; }

private:
    QString title;
    std::optional<QString> currentDayKey;
    bool header = true;
    bool open = false;
    quint32 openName = 0, openTime = 0;
    std::vector<QStringView> lines; // the open message's lines in this piece, kept allocated between messages
    QString kept;                   // its earlier lines, joined, once they outlived their piece
    bool hasKept = false;
    // Consecutive messages of one minute share their attachment time.
    std::optional<quint32> cachedAttachment;
    quint32 cachedTime = 0;
    qint64 dayNumber = 0, cachedDay = -1; // which day the cached attachment time is of
    QString* pieceOwner = nullptr;
    bool lineEndFree = false; // the piece holds no line end but LF and CR
    static constexpr qsizetype stealableSize = 1 << 16;

    // A copy of `v`, or, for a long view into the piece's own string, that string cut down to `v`. Taken once
    // per piece, after which nothing but the walk past the line end still reads the piece.
    QString take(QStringView v) {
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

    void keepOpenLines() {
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

    void startMessage(QStringView name, QStringView time, QStringView text) {
        out.times.prefetch(time); // while the message before is written
        finishMessage();
        open = true;
        openName = out.name(name);
        openTime = out.time(time);
        lines.push_back(text);
    }

    void finishMessage() {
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
                cachedAttachment =
                    out.attachment(joinedTime(out.store, *currentDayKey, out.store.stringAt(cachedTime)));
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

    void applyDay(QStringView dateText) {
        QString key = dateKey(dateText).value_or(dateText.toString());
        if (!currentDayKey || key != *currentDayKey) {
            out.day(dateText);
            currentDayKey = std::move(key);
            ++dayNumber;
        }
    }

    void line(QStringView raw) {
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
};

// One cell of a comma-separated row: a view of the text while it is contiguous, a string once it is not.
class Cell {
public:
    bool isEmpty() const { return owned ? text.isEmpty() : view.isEmpty(); }
    void append(QStringView part) {
        if (part.isEmpty())
            return;
        if (!owned) {
            if (view.isEmpty()) {
                view = part;
                return;
            }
            if (view.data() + view.size() == part.data()) {
                view = QStringView(view.data(), view.size() + part.size());
                return;
            }
            own();
        }
        text.append(part);
    }
    // Copies the cell so that it outlives the text it was read from.
    void own() {
        if (owned)
            return;
        text.resize(0);
        text.append(view);
        owned = true;
    }
    QStringView value() const { return owned ? QStringView(text) : view; }
    // Empties the cell, keeping the room of its copy.
    void clear() {
        view = QStringView();
        text.resize(0);
        owned = false;
    }

private:
    QStringView view;
    QString text;
    bool owned = false;
};

// The comma-separated layout, walked character by character. Pieces end at a line end (the last excepted),
// so the one character of look-ahead never leaves a piece.
class CsvReader {
public:
    explicit CsvReader(QString title) : title(std::move(title)) {}

    EntryList out;

    void feed(QStringView piece, bool last) {
        s = piece;
        qsizetype run = 0; // start of the characters not yet added to the cell
        qsizetype i = 0;
        const qsizetype n = s.size();
        while (i < n) {
            i = nextDelimiter(i);
            if (i >= n)
                break;
            const char16_t u = s[i].unicode();
            if (u == u'\r') {
                // CR LF and a lone CR both read as LF.
                cell().append(s.mid(run, i - run));
                if (i + 1 < n && s[i + 1] == u'\n') {
                    run = ++i;
                    continue;
                }
                if (quoted) {
                    cell().append(u"\n");
                    run = ++i;
                } else {
                    run = ++i;
                    finishRow();
                }
                continue;
            }
            if (u != u'\n' && gluesToNext(i)) {
                ++i; // a quote or comma inside a larger character is an ordinary character
                continue;
            }
            if (!quoted) {
                if (u == u'"') {
                    if (cell().isEmpty() && i == run) {
                        if (i + 1 >= n)
                            malformed();
                        quoted = true;
                        run = ++i;
                    } else {
                        ++i;
                    }
                } else if (u == u',') {
                    cell().append(s.mid(run, i - run));
                    nextCell();
                    run = ++i;
                } else {
                    cell().append(s.mid(run, i - run));
                    run = ++i;
                    finishRow();
                }
                continue;
            }
            // Inside a quoted cell.
            if (u != u'"') {
                ++i;
                continue;
            }
            cell().append(s.mid(run, i - run));
            if (i + 1 >= n) {
                // The last character of the text closes the cell.
                quoted = false;
                run = i = n;
                break;
            }
            const char16_t next = s[i + 1].unicode();
            if (next == u'"' && !gluesToNext(i + 1)) {
                cell().append(s.mid(i, 1));
                run = i += 2;
            } else if ((next == u',' && !gluesToNext(i + 1)) || next == u'\n' || next == u'\r') {
                quoted = false;
                run = ++i;
            } else {
                malformed();
            }
        }
        cell().append(s.mid(run, n - run));
        if (!last) {
            for (qsizetype k = 0; k <= filled; ++k)
                cells[size_t(k)].own();
            return;
        }
        if (quoted)
            malformed();
        finishRow();
    }

    ChatTranscript finish() { return build(title, out); }

private:
    QString title;
    QStringView s;
    bool quoted = false;
    // The row's cells: those before `filled` are complete, the one at `filled` is being read. Kept between
    // rows, so that a cell that must be copied reuses the room of an earlier one.
    std::vector<Cell> cells = std::vector<Cell>(4);
    qsizetype filled = 0;

    Cell& cell() { return cells[size_t(filled)]; }
    void nextCell() {
        if (size_t(++filled) >= cells.size())
            cells.emplace_back();
    }
    void clearRow() {
        for (qsizetype k = 0; k <= filled; ++k)
            cells[size_t(k)].clear();
        filled = 0;
    }
    QString lastDay;
    std::optional<quint32> cachedAttachment;

    [[noreturn]] static void malformed() { throw TranscriptError(TranscriptError::Kind::malformedExport); }

    // Hangul syllables, the most common letters here, neither join the character before them nor the one
    // after.
    static bool isHangulSyllable(char32_t c) { return c >= 0xAC00 && c <= 0xD7A3; }

    // The first quote, comma, LF or CR at or after `i`, or the end; eight units at a time where it can.
    qsizetype nextDelimiter(qsizetype i) const {
        const qsizetype n = s.size();
#ifdef __SSE2__
        const __m128i quote = _mm_set1_epi16(u'"');
        const __m128i comma = _mm_set1_epi16(u',');
        const __m128i lf = _mm_set1_epi16(u'\n');
        const __m128i cr = _mm_set1_epi16(u'\r');
        for (; i + 8 <= n; i += 8) {
            const __m128i v = _mm_loadu_si128(reinterpret_cast<const __m128i*>(s.utf16() + i));
            const __m128i hit =
                _mm_or_si128(_mm_or_si128(_mm_cmpeq_epi16(v, quote), _mm_cmpeq_epi16(v, comma)),
                             _mm_or_si128(_mm_cmpeq_epi16(v, lf), _mm_cmpeq_epi16(v, cr)));
            if (const int mask = _mm_movemask_epi8(hit))
                return i + __builtin_ctz(unsigned(mask)) / 2;
        }
#endif
        for (; i < n; ++i) {
            const char16_t u = s[i].unicode();
            if (u == u'"' || u == u',' || u == u'\n' || u == u'\r')
                return i;
        }
        return n;
    }

    // Whether the character at `i` is more than its first code point: the code point after it continues it,
    // or the one before it is a prefix that joins it.
    bool gluesToNext(qsizetype i) const {
        // Mostly between two characters that join nothing: told without a call.
        if ((i == 0 || s[i - 1].unicode() < 0x600) && (i + 1 >= s.size() || s[i + 1].unicode() < 0x300))
            return false;
        return gluesToNextSlowly(i);
    }
    bool gluesToNextSlowly(qsizetype i) const {
        if (i > 0) {
            const char16_t p = s[i - 1].unicode();
            char32_t c = p;
            if (QChar::isLowSurrogate(p) && i > 1 && QChar::isHighSurrogate(s[i - 2].unicode()))
                c = QChar::surrogateToUcs4(s[i - 2].unicode(), p);
            if (c >= 0x600 && !isHangulSyllable(c) && text::isPrepend(c))
                return true;
        }
        if (i + 1 >= s.size())
            return false;
        const char16_t u = s[i + 1].unicode();
        if (u < 0x300)
            return false;
        char32_t c = u;
        if (QChar::isHighSurrogate(u) && i + 2 < s.size() && QChar::isLowSurrogate(s[i + 2].unicode()))
            c = QChar::surrogateToUcs4(u, s[i + 2].unicode());
        return !isHangulSyllable(c) && text::continuesCluster(c);
    }

    void finishRow() {
        if (filled == 0 && cell().isEmpty())
            return;
        if (filled != 2)
            malformed();
        const QStringView date = cells[0].value();
        const QStringView user = cells[1].value();
        const QStringView message = cells[2].value();
        if (date.isEmpty() && user.isEmpty()) {
            if (!message.isEmpty())
                out.notice(message);
            clearRow();
            return;
        }
        const auto ts = P::csvTimestamp(date);
        if (!ts)
            malformed();
        out.times.prefetch(ts->hoursMinutes); // while the day and the attachment time are written
        if (!sameText(ts->date, lastDay)) {
            lastDay = ts->date.toString();
            out.day(dayLabel(ts->date));
        }
        if (!user.isEmpty()) {
            // Rows of one second share their attachment time, whose parts are compared in place.
            const QStringView cached =
                cachedAttachment ? out.store.attachmentView(*cachedAttachment) : QStringView();
            const qsizetype dayEnd = ts->date.size();
            const qsizetype hmEnd = dayEnd + 1 + ts->hoursMinutes.size();
            const bool same = cachedAttachment &&
                              cached.size() == hmEnd + (ts->seconds.isEmpty() ? 0 : 1 + ts->seconds.size()) &&
                              sameText(cached.left(dayEnd), ts->date) &&
                              sameText(cached.mid(dayEnd + 1, ts->hoursMinutes.size()), ts->hoursMinutes) &&
                              (ts->seconds.isEmpty() || sameText(cached.mid(hmEnd + 1), ts->seconds));
            if (!same)
                cachedAttachment =
                    out.attachment(joinedTime(out.store, ts->date, ts->hoursMinutes, ts->seconds));
            const quint32 name = out.name(user);
            const quint32 time = out.time(ts->hoursMinutes);
            out.message(out.store.copy(message), name, time, cachedAttachment);
        } else if (!message.isEmpty()) {
            out.notice(message);
        }
        clearRow();
    }
};

// Reads a transcript from pieces of its text, choosing the layout from the first line.
class IncrementalReader {
public:
    explicit IncrementalReader(QString fallbackTitle) : fallback(std::move(fallbackTitle)) {}

    // `piece` ends at a line end unless it is the last; the first piece holds the whole first line.
    void feed(QStringView piece, bool first, bool last, QString* owner = nullptr) {
        if (first) {
            while (!piece.isEmpty() && piece.front() == byteOrderMark)
                piece = piece.mid(1);
        }
        if (last) {
            while (!piece.isEmpty() && piece.back() == byteOrderMark)
                piece.chop(1);
        }
        if (first) {
            qsizetype firstEnd = 0;
            while (firstEnd < piece.size() && piece[firstEnd] != u'\n' && piece[firstEnd] != u'\r')
                ++firstEnd;
            if (P::csvHeader(piece.left(firstEnd))) {
                csv.emplace(fallback);
                piece = piece.mid(firstEnd);
            } else {
                plain.emplace(fallback);
                plain->out.loader = loader;
            }
        }
        if (csv)
            csv->feed(piece, last);
        else
            plain->feed(piece, last, owner);
    }

    ChatTranscript finish() { return csv ? csv->finish() : plain->finish(); }

    // Lines left in the file are read again with this, when they must be kept after all.
    HeldEntries::Loader loader;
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

    std::optional<PlainReader> plain;
    std::optional<CsvReader> csv;
};

} // namespace

std::optional<QString> ChatTranscript::matchingParticipant(const QString& name) const {
    for (const QString& p : participants)
        if (text::same(p, name))
            return p;
    return std::nullopt;
}

bool ChatTranscript::isSystemNotice(const QString& message, const QString& name) {
    if (!mayBeSystemNotice(message))
        return false;
    const char16_t last = message.back().unicode();
    if (message.size() <= longestFixedNotice * 2 && last == u'.' &&
        (fixedSystemNotices().contains(message) ||
         (!text::isSurelyComposed(message) && fixedSystemNotices().contains(text::nfc(message)))))
        return true;
    if (P::roomEventNotice(message))
        return true;
    // The sender's own events begin with the sender's name and "님이 ".
    const QStringView view(message);
    QString rest;
    if (view.startsWith(name) && view.mid(name.size()).startsWith(senderNoticePrefixTail)) {
        const qsizetype cut = name.size() + senderNoticePrefixTail.size();
        if (!text::isGraphemeBoundary(message, cut))
            return false;
        rest = message.mid(cut);
    } else {
        // Only text that composition changes can begin with the prefix in another form.
        if (text::isSurelyComposed(view.left(name.size() * 4 + 32)) && text::isSurelyComposed(name))
            return false;
        const QString prefix = name + senderNoticePrefixTail;
        if (!text::hasPrefix(message, prefix))
            return false;
        rest = dropPrefix(message, prefix);
    }
    for (const QString& r : senderNoticeRests)
        if (text::same(rest, r))
            return true;
    if (!text::hasSuffix(rest, invitedEnding))
        return false;
    if (containsLineEnd(rest))
        return false;
    const QString invited = text::nfc(rest).chopped(text::nfc(invitedEnding).size());
    return !text::trimBlanks(QStringView(invited)).isEmpty();
}

ChatTranscript ChatTranscript::parse(const QString& input, const QString& fallbackTitle) {
    IncrementalReader reader(fallbackTitle);
    reader.feed(input, true, true);
    return reader.finish();
}

std::optional<QString> ChatTranscript::decode(QByteArrayView data, bool isPrefix) {
    const auto* b = reinterpret_cast<const unsigned char*>(data.data());
    const bool le = data.size() >= 2 && b[0] == 0xFF && b[1] == 0xFE;
    const bool be = data.size() >= 2 && b[0] == 0xFE && b[1] == 0xFF;
    if (le || be) {
        if (!isPrefix)
            return text::decodeUtf16(data, be);
        const QByteArrayView even = data.first(data.size() - data.size() % 2);
        if (auto t = text::decodeUtf16(even, be))
            return t;
        if (even.size() < 2)
            return std::nullopt;
        return text::decodeUtf16(even.first(even.size() - 2), be);
    }
    if (isPrefix)
        return text::decodeUtf8Lenient(data);
    return text::decodeUtf8(data);
}

std::optional<QString> ChatTranscript::previewTitle(const QString& input, const QString& fallback) {
    const QList<QStringView> pieces = text::splitLines(input, previewPieces);
    if (P::csvHeader(trimByteOrderMarks(pieces.front())))
        return fallback;
    const qsizetype count = std::min<qsizetype>(pieces.size(), previewLines);
    for (qsizetype i = 0; i < count; ++i) {
        const QStringView line = trimBlanksAndMarks(pieces[i]);
        if (auto t = roomTitle(line))
            return t;
        if (P::brackets(line) || P::datedMessage(line))
            return fallback;
    }
    return std::nullopt;
}

namespace {

// A transcript file open for reading. Only regular files are read (a link counts as what it names), and only
// as far as the size the file had when it was opened: a device or a pipe behind a link, or a file that
// another program keeps writing, cannot make a read endless.
class TranscriptFile {
public:
    explicit TranscriptFile(const QString& path) : path(path) {
        const QByteArray name = QFile::encodeName(path);
        struct stat st {};
        // Looked at before it is opened, since opening a device can already do something.
        if (::stat(name.constData(), &st) != 0)
            fail(errno);
        refuseUnlessRegular(st);
        // Non-blocking, so that a pipe swapped in after the look cannot stall the open.
        fd = ::open(name.constData(), O_RDONLY | O_CLOEXEC | O_NONBLOCK | O_NOCTTY);
        if (fd < 0)
            fail(errno);
        if (::fstat(fd, &st) != 0) {
            const int code = errno;
            ::close(fd);
            fail(code);
        }
        if (!S_ISREG(st.st_mode)) {
            ::close(fd);
            refuseUnlessRegular(st);
        }
        bytes = st.st_size;
    }
    ~TranscriptFile() { ::close(fd); }
    TranscriptFile(const TranscriptFile&) = delete;
    TranscriptFile& operator=(const TranscriptFile&) = delete;

    qint64 size() const { return bytes; }

    // Up to `n` bytes from `offset` into `to`; fewer only where the file ends, which is sooner when it
    // shrank.
    qsizetype read(qint64 offset, char* to, qsizetype n) const {
        n = qsizetype(std::max<qint64>(0, std::min<qint64>(n, bytes - offset)));
        qsizetype done = 0;
        while (done < n) {
            const ssize_t got = ::pread(fd, to + done, size_t(n - done), off_t(offset + done));
            if (got < 0) {
                if (errno == EINTR)
                    continue;
                fail(errno);
            }
            if (got == 0)
                break;
            done += got;
        }
        return done;
    }

    [[noreturn]] void fail(int code) const {
        throw FileSystemError::fromErrno(QStringLiteral("read"), path, code);
    }

private:
    QString path;
    int fd = -1;
    qint64 bytes = 0;

    void refuseUnlessRegular(const struct stat& st) const {
        if (S_ISDIR(st.st_mode))
            fail(EISDIR);
        if (!S_ISREG(st.st_mode))
            fail(EINVAL);
    }
};

enum class Encoding { utf8, utf16LE, utf16BE };

// Whole UTF-16 in that byte order into `out` (when given): the units, or -1 on an odd length or an unpaired
// surrogate.
qsizetype decodeUtf16Into(QByteArrayView bytes, bool bigEndian, char16_t* out) {
    if (bytes.size() % 2)
        return -1;
    const auto* p = reinterpret_cast<const unsigned char*>(bytes.data());
    const qsizetype n = bytes.size() / 2;
    const int hi = bigEndian ? 0 : 1;
    bool wantLow = false;
    for (qsizetype i = 0; i < n; ++i) {
        const char16_t u = char16_t(p[2 * i + hi] << 8 | p[2 * i + 1 - hi]);
        if (wantLow != QChar::isLowSurrogate(u))
            return -1;
        wantLow = QChar::isHighSurrogate(u);
        if (out)
            out[i] = u;
    }
    return wantLow ? -1 : n;
}

// The bytes decoded into `out`, which holds at least `bytes.size()` units; -1 when they do not decode.
qsizetype decodeInto(QByteArrayView bytes, Encoding encoding, char16_t* out) {
    if (encoding == Encoding::utf8)
        return text::decodeUtf8Into(bytes, out);
    return decodeUtf16Into(bytes, encoding == Encoding::utf16BE, out);
}

// The length of the longest start of `b` that ends on a character boundary (what a read cut off is left out).
qsizetype wholeCharacters(QByteArrayView b, Encoding encoding) {
    const auto* p = reinterpret_cast<const unsigned char*>(b.data());
    if (encoding != Encoding::utf8) {
        qsizetype n = b.size() & ~qsizetype(1);
        if (n >= 2) {
            const int hi = encoding == Encoding::utf16BE ? 0 : 1;
            if (QChar::isHighSurrogate(char16_t(p[n - 2 + hi] << 8 | p[n - 1 - hi])))
                n -= 2;
        }
        return n;
    }
    for (qsizetype k = 1; k <= 3 && k <= b.size(); ++k) {
        const unsigned c = p[b.size() - k];
        if ((c & 0xC0) == 0x80)
            continue; // a continuation byte: look further back for its lead
        const int length = c >= 0xF0 ? 4 : c >= 0xE0 ? 3 : c >= 0xC0 ? 2 : 1;
        return length > k ? b.size() - k : b.size();
    }
    return b.size();
}

// The units of `b` as char16_t, one per line end test.
char16_t unitAt(QByteArrayView b, qsizetype i, Encoding encoding) {
    const auto* p = reinterpret_cast<const unsigned char*>(b.data());
    if (encoding == Encoding::utf16BE)
        return char16_t(p[i] << 8 | p[i + 1]);
    return char16_t(p[i + 1] << 8 | p[i]);
}

// Just after the last line end of `b` that surely ends its line, or 0. A CR at the very end may yet be
// followed by its LF, so it counts only at the end of the file.
qsizetype afterLastLineEnd(QByteArrayView b, Encoding encoding, bool atEnd) {
    if (b.isEmpty())
        return 0;
    if (encoding == Encoding::utf8) {
        const auto* lf = static_cast<const char*>(::memrchr(b.data(), '\n', size_t(b.size())));
        qsizetype crEnd = b.size();
        if (!atEnd && crEnd > 0 && b[crEnd - 1] == '\r')
            --crEnd;
        const auto* cr = static_cast<const char*>(::memrchr(b.data(), '\r', size_t(crEnd)));
        const qsizetype afterLf = lf ? lf - b.data() + 1 : 0;
        const qsizetype afterCr = cr ? cr - b.data() + 1 : 0;
        return std::max(afterLf, afterCr);
    }
    for (qsizetype i = (b.size() & ~qsizetype(1)) - 2; i >= 0; i -= 2) {
        const char16_t u = unitAt(b, i, encoding);
        if (u == u'\n' || (u == u'\r' && (atEnd || i + 2 < b.size() - 1)))
            return i + 2;
    }
    return 0;
}

// Just after the first line end of `b` (a CR LF counts as one), or -1 when none surely ends there.
qsizetype afterFirstLineEnd(QByteArrayView b, Encoding encoding, bool atEnd) {
    if (b.isEmpty())
        return -1;
    const int unit = encoding == Encoding::utf8 ? 1 : 2;
    qsizetype i = 0;
    if (encoding == Encoding::utf8) {
        const auto* lf = static_cast<const char*>(std::memchr(b.data(), '\n', size_t(b.size())));
        const auto* cr = static_cast<const char*>(std::memchr(b.data(), '\r', size_t(b.size())));
        if (!cr || (lf && lf < cr))
            return lf ? lf - b.data() + 1 : -1;
        i = cr - b.data();
    } else {
        for (; i + 1 < b.size(); i += 2) {
            const char16_t u = unitAt(b, i, encoding);
            if (u == u'\n')
                return i + 2;
            if (u == u'\r')
                break;
        }
        if (i + 1 >= b.size())
            return -1;
    }
    // A CR: with its LF when one follows; alone when something else does or the file ends.
    if (i + unit + unit - 1 < b.size())
        return (encoding == Encoding::utf8 ? b[i + 1] == '\n' : unitAt(b, i + 2, encoding) == u'\n')
                   ? i + 2 * unit
                   : i + unit;
    return atEnd ? i + unit : -1;
}

constexpr qsizetype chunkBytes = 1 << 18; // small enough that a piece's text is still cached when it is read

// Hands `take` the bytes of the file from `from` up to `end`, after the bytes `pending` read before them: a
// read at a time, each cut where a character ends (the last takes what is left). Stops, and says so, when
// `take` declines.
template <class Take>
bool readInCharacters(const TranscriptFile& file, QByteArrayView pending, qint64 from, qint64 end,
                      Encoding encoding, Take&& take) {
    QByteArray raw(pending.data(), pending.size());
    while (true) {
        const qsizetype kept = raw.size();
        const qsizetype want = qsizetype(std::min<qint64>(chunkBytes, std::max<qint64>(0, end - from)));
        raw.resize(kept + want);
        const qsizetype got = file.read(from, raw.data() + kept, want);
        raw.resize(kept + got);
        from += got;
        const bool atEnd = got < want || from >= end;
        const qsizetype whole = atEnd ? raw.size() : wholeCharacters(raw, encoding);
        if (!take(QByteArrayView(raw.constData(), whole)))
            return false;
        raw.remove(0, whole);
        if (atEnd)
            return true;
    }
}

// Decodes `bytes` onto the end of `to`.
void appendDecoded(QString& to, QByteArrayView bytes, Encoding encoding) {
    const qsizetype at = to.size();
    to.resize(at + bytes.size() + 16);
    const qsizetype units = decodeInto(bytes, encoding, reinterpret_cast<char16_t*>(to.data()) + at);
    if (units < 0)
        throw TranscriptError(TranscriptError::Kind::encoding);
    to.resize(at + units);
}

// Whether everything from `offset` to the end of the file decodes, after the undecoded `pending` bytes.
bool restDecodes(const TranscriptFile& file, QByteArrayView pending, qint64 offset, Encoding encoding) {
    return readInCharacters(file, pending, offset, file.size(), encoding, [&](QByteArrayView part) {
        return encoding == Encoding::utf8
                   ? text::isValidUtf8(part)
                   : decodeUtf16Into(part, encoding == Encoding::utf16BE, nullptr) >= 0;
    });
}

// The text of `bytes` bytes of the file from `from`, which begin and end on a character boundary.
QString decodeRange(const TranscriptFile& file, qint64 from, qint64 bytes, Encoding encoding) {
    QString text;
    readInCharacters(file, {}, from, from + bytes, encoding, [&](QByteArrayView part) {
        appendDecoded(text, part, encoding);
        return true;
    });
    return text;
}

// Whether a line that begins with `start` (a read's worth of it) can be nothing but a notice or the title:
// it starts no message, day divider, save date or comma-separated header. Told from its first character
// that is not a space or a tab, which must be one of the plain ASCII ones that start none of them.
bool onlyNoticeOrTitle(QStringView start) {
    qsizetype i = 0;
    while (i < start.size() && (start[i] == u' ' || start[i] == u'\t'))
        ++i;
    if (i == start.size())
        return false;
    const char16_t u = start[i].unicode();
    return u < 0x80 && !(u >= u'0' && u <= u'9') && u != u'[' && u != u'-' && u != u'=' && u != u'"' &&
           u != u'D' && u != u'd';
}

// The last character of `s` that is neither blank nor a byte-order mark, or `before` when there is none.
char16_t lastMark(QStringView s, char16_t before) {
    for (qsizetype i = s.size() - 1; i >= 0; --i) {
        const char16_t u = s[i].unicode();
        if (u != byteOrderMark && !(u < 0x80 ? u == u' ' || u == u'\t' : text::isBlank(u)))
            return u;
    }
    return before;
}

ChatTranscript readFile(const QString& path, const std::optional<QString>& title) {
    const TranscriptFile file(path);
    const qint64 size = file.size();

    QString fallback;
    if (title) {
        fallback = *title;
    } else {
        const QString fileName = path.section(QLatin1Char('/'), -1);
        const QString stem = fsx::deletingPathExtension(fileName);
        const auto parsed = TranscriptFilename::fromStem(stem);
        fallback = parsed ? parsed->title : stem;
    }

    // Read and decoded a piece at a time, so the whole text is never in memory at once. Pieces end after a
    // line end, so no character spans two of them and each decodes strictly on its own. A line longer than a
    // read is gathered as text (not as bytes) and read as a piece of its own, which the reader may keep.
    // Such a line that can only be a notice before the first message is decoded (which checks it) but not
    // kept: the file keeps it, and it is read again only if a message comes. A large file of anything but
    // messages (a sparse file of zeros, say) thus ends in "no messages" without being held.
    IncrementalReader reader(fallback);
    Encoding encoding = Encoding::utf8;
    reader.loader = [&](qint64 from, qint64 bytes) {
        QString text = decodeRange(file, from, bytes, encoding);
        const QStringView trimmed = trimLine(text);
        const qsizetype start = trimmed.data() - text.constData();
        text.truncate(start + trimmed.size());
        text.remove(0, start); // moves the start, copies nothing
        return text;
    };
    bool skimming = false;  // the long line is being decoded, not kept
    bool skimFirst = false; // it is the file's first line
    qint64 skimStart = 0;   // where it starts in the file
    char16_t skimMark = 0;  // its last character that is neither blank nor a byte-order mark
    // Read, not yet decoded: the start of an unfinished line, then what was just read.
    std::vector<char> rawBytes;
    qsizetype rawSize = 0;
    const auto raw = [&] { return QByteArrayView(rawBytes.data(), rawSize); };
    const auto consume = [&](qsizetype n) {
        if (n == 0)
            return;
        std::memmove(rawBytes.data(), rawBytes.data() + n, size_t(rawSize - n));
        rawSize -= n;
    };
    QString buffer; // one buffer for every piece, so no piece costs a fresh allocation
    QString longLine;
    bool inLongLine = false;
    bool first = true;
    qint64 offset = 0;

    const auto fail = [] { throw TranscriptError(TranscriptError::Kind::encoding); };
    // `after` are the bytes read past the piece.
    const auto feed = [&](QStringView piece, bool last, QString* owner, QByteArrayView after) {
        try {
            reader.feed(piece, first, last, owner);
        } catch (const TranscriptError&) {
            // Text that does not decode is the first failure of a file, wherever it lies.
            if (!last && !restDecodes(file, after, offset, encoding))
                fail();
            throw;
        }
        first = false;
    };

    while (true) {
        const qsizetype want = qsizetype(std::min<qint64>(chunkBytes, size - offset));
        if (qsizetype(rawBytes.size()) < rawSize + want)
            rawBytes.resize(size_t(rawSize + want));
        const qsizetype got = file.read(offset, rawBytes.data() + rawSize, want);
        const bool atStart = offset == 0;
        rawSize += got;
        offset += got;
        const bool atEnd = got < want || offset >= size;
        if (atStart && rawSize >= 2) {
            const auto* b = reinterpret_cast<const unsigned char*>(rawBytes.data());
            if (b[0] == 0xFF && b[1] == 0xFE)
                encoding = Encoding::utf16LE;
            else if (b[0] == 0xFE && b[1] == 0xFF)
                encoding = Encoding::utf16BE;
        }

        if (inLongLine) {
            const qsizetype end = afterFirstLineEnd(raw(), encoding, atEnd);
            const qsizetype taken = end >= 0 ? end : atEnd ? rawSize : wholeCharacters(raw(), encoding);
            qsizetype lineEndUnits = 0;
            if (skimming) {
                buffer.resize(0);
                appendDecoded(buffer, raw().first(taken), encoding);
                QStringView part(buffer);
                if (end >= 0) {
                    if (part.endsWith(u'\n'))
                        part.chop(1), ++lineEndUnits;
                    if (part.endsWith(u'\r'))
                        part.chop(1), ++lineEndUnits;
                }
                skimMark = lastMark(part, skimMark);
            } else {
                appendDecoded(longLine, raw().first(taken), encoding);
            }
            consume(taken);
            if (end < 0 && !atEnd)
                continue;
            inLongLine = false;
            const bool last = atEnd && rawSize == 0;
            if (!skimming) {
                QString piece = std::move(longLine);
                feed(piece, last, &piece, raw());
            } else {
                skimming = false;
                const qint64 after = offset - rawSize; // just after the line and its end
                const qint64 lineEnd = after - lineEndUnits * (encoding == Encoding::utf8 ? 1 : 2);
                // A title line ends in "t" or "화" (or its vowel, decomposed): that one line is read again
                // and kept.
                if (reader.inHeader(skimFirst) &&
                    (skimMark == u't' || skimMark == u'화' || skimMark == 0x116A)) {
                    QString piece = decodeRange(file, skimStart, after - skimStart, encoding);
                    feed(piece, last, &piece, raw());
                } else {
                    reader.deferNotice(skimFirst, skimStart, lineEnd - skimStart);
                    first = false;
                }
            }
            if (last)
                break;
        }

        const qsizetype cut = atEnd ? rawSize : afterLastLineEnd(raw(), encoding, false);
        if (cut == 0 && !atEnd) {
            // No line end in a whole read: a long line, gathered as text.
            inLongLine = true;
            const qsizetype whole = wholeCharacters(raw(), encoding);
            appendDecoded(longLine, raw().first(whole), encoding);
            consume(whole);
            if (reader.holdsNotices(first) && onlyNoticeOrTitle(longLine)) {
                skimming = true;
                skimFirst = first;
                skimStart = offset - rawSize - whole;
                skimMark = lastMark(longLine, 0);
                longLine = QString();
            }
            continue;
        }
        if (buffer.size() < cut + 16)
            buffer.resize(cut + 16);
        const qsizetype units =
            decodeInto(raw().first(cut), encoding, reinterpret_cast<char16_t*>(buffer.data()));
        if (units < 0)
            fail();
        feed(QStringView(buffer.constData(), units), atEnd, nullptr, raw().sliced(cut));
        consume(cut);
        if (atEnd)
            break;
    }
    return reader.finish();
}

} // namespace

ChatTranscript ChatTranscript::read(const QString& path, const std::optional<QString>& title) {
    try {
        return readFile(path, title);
    } catch (const TranscriptError&) {
        throw;
    } catch (const FileSystemError&) {
        throw;
    } catch (const std::bad_alloc&) {
        // A file too large for the memory left is a failure to read it, like any other.
        throw FileSystemError::fromErrno(QStringLiteral("read"), path, ENOMEM);
    } catch (const std::length_error&) {
        throw FileSystemError::fromErrno(QStringLiteral("read"), path, ENOMEM);
    }
}
