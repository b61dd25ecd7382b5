#include "core/ChatTranscript.h"

#include "core/ChatTranscriptPatterns.h"
#include "core/TranscriptFilename.h"
#include "platform/FileSystemError.h"
#include "platform/Fsx.h"
#include "platform/Text.h"

#include <QFile>
#include <QHash>
#include <QRegularExpression>
#include <QSet>
#include <QStringDecoder>

#include <cstring>
#include <deque>

#include <cerrno>
#include <fcntl.h>
#include <sys/mman.h>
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

// "day time" or "day time:seconds", built in one allocation.
// "day time" or "day time:seconds", written straight into a string of the final size.
QString joinedTime(QStringView day, QStringView time, QStringView seconds = {}) {
    const qsizetype size = day.size() + 1 + time.size() + (seconds.isEmpty() ? 0 : 1 + seconds.size());
    QString out(size, Qt::Uninitialized);
    QChar* at = out.data();
    const auto put = [&at](QStringView v) {
        if (!v.isEmpty())
            std::memcpy(static_cast<void*>(at), v.data(), size_t(v.size()) * sizeof(QChar));
        at += v.size();
    };
    put(day);
    *at++ = QLatin1Char(' ');
    put(time);
    if (!seconds.isEmpty()) {
        *at++ = QLatin1Char(':');
        put(seconds);
    }
    return out;
}

// Names and times repeat on every line: one shared string each keeps a large transcript small. The last few
// strings are compared before the table is consulted, since a conversation's senders are few.
template <int recentCount> class Interner {
public:
    QString operator()(QStringView v) {
        for (const Recent& r : recent)
            if (r.size == v.size() && std::memcmp(r.text.constData(), v.data(), size_t(v.size()) * 2) == 0)
                return r.text;
        QString s;
        const auto it = strings.constFind(v);
        if (it != strings.cend()) {
            s = it.value();
        } else {
            s = v.toString();
            // The key views the stored string's own buffer, which never changes.
            strings.insert(QStringView(s), s);
        }
        recent[next] = Recent{s, v.size()};
        next = (next + 1) % recentCount;
        return s;
    }

private:
    struct Recent {
        QString text;
        qsizetype size = -1;
    };
    QHash<QStringView, QString> strings;
    Recent recent[recentCount];
    int next = 0;
};

class EntryList {
public:
    std::vector<ChatTranscript::Entry> entries;
    Interner<8> names; // a conversation's senders are few
    Interner<1> times; // messages of one minute come together

    void day(QString text) { entries.emplace_back(ChatTranscript::Day{std::move(text)}); }
    void notice(QString text) { entries.emplace_back(ChatTranscript::Notice{std::move(text)}); }

    void message(QStringView name, QStringView time, QString text, std::optional<QString> attachmentTime) {
        sharedMessage(names(name), times(time), std::move(text), std::move(attachmentTime));
    }

    // A message whose name and time are already shared strings.
    void sharedMessage(const QString& name, const QString& time, QString text,
                       std::optional<QString> attachmentTime) {
        if (ChatTranscript::isSystemNotice(text, name)) {
            entries.emplace_back(ChatTranscript::SystemNotice{std::move(text)});
            return;
        }
        entries.emplace_back(ChatTranscript::Message{name, time, std::move(text), std::move(attachmentTime)});
    }
};

ChatTranscript build(const QString& title, std::vector<ChatTranscript::Entry> entries) {
    // Senders in the order they first speak. Names are shared strings, so their buffers tell them apart
    // cheaply; equal texts in two buffers only repeat a name, which the canonical pass below removes.
    QSet<const QChar*> seen;
    QStringList firstSeen;
    const QChar* last = nullptr;
    int count = 0;
    bool anySystemNotice = false;
    for (const ChatTranscript::Entry& e : entries) {
        if (const auto* m = std::get_if<ChatTranscript::Message>(&e)) {
            ++count;
            const QChar* buffer = m->name.constData();
            if (buffer == last)
                continue;
            last = buffer;
            if (!seen.contains(buffer)) {
                seen.insert(buffer);
                firstSeen.append(m->name);
            }
        } else if (std::holds_alternative<ChatTranscript::SystemNotice>(e)) {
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
    t.entries = std::move(entries);
    t.participants = std::move(participants);
    t.messageCount = count;
    return t;
}

// Walks lines split at LF, CR LF and CR (the reader's line-end normalisation).
class LineWalker {
public:
    explicit LineWalker(QStringView s) : s(s), hasCarriageReturn(s.contains(u'\r')) {}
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

    void feed(QStringView piece, bool last) {
        LineWalker walker(piece);
        QStringView raw;
        while (walker.next(&raw)) {
            // A piece that is not the last ends with a line end: what follows it is no line yet.
            if (!last && walker.atEnd())
                break;
            line(raw);
        }
        // The open message still views this piece: close it now, or copy its lines.
        if (last)
            finishMessage();
        else
            keepOpenLines();
    }

    ChatTranscript finish() { return build(title, std::move(out.entries)); }

private:
    QString title;
    std::optional<QString> currentDayKey;
    bool header = true;
    bool open = false;
    QString openName, openTime;
    std::vector<QStringView> lines; // the open message's lines in this piece, kept allocated between messages
    QString kept;                   // its earlier lines, joined, once they outlived their piece
    bool hasKept = false;
    // Consecutive messages of one minute share their attachment time.
    QString cachedKey, cachedTime, cachedAttachment;

    void keepOpenLines() {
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
        finishMessage();
        open = true;
        openName = out.names(name);
        openTime = out.times(time);
        lines.push_back(text);
    }

    void finishMessage() {
        if (!open)
            return;
        QString joined;
        if (hasKept) {
            joined = std::move(kept);
            for (QStringView l : lines) {
                joined.append(QLatin1Char('\n'));
                joined.append(l);
            }
            // Lines hold no line feed, so the trailing empty lines (never the first) are the final line
            // feeds.
            qsizetype end = joined.size();
            while (end > 0 && joined[end - 1] == u'\n')
                --end;
            joined.truncate(end);
        } else {
            while (lines.size() > 1 && lines.back().isEmpty())
                lines.pop_back();
            qsizetype size = qsizetype(lines.size()) - 1;
            for (QStringView l : lines)
                size += l.size();
            // Written straight into a string of the final size: most messages are one line.
            joined = QString(size, Qt::Uninitialized);
            QChar* at = joined.data();
            for (size_t i = 0; i < lines.size(); ++i) {
                if (i > 0)
                    *at++ = QLatin1Char('\n');
                if (!lines[i].isEmpty())
                    std::memcpy(static_cast<void*>(at), lines[i].data(),
                                size_t(lines[i].size()) * sizeof(QChar));
                at += lines[i].size();
            }
        }
        std::optional<QString> attachment;
        if (currentDayKey) {
            if (cachedAttachment.isNull() || cachedKey != *currentDayKey || cachedTime != openTime) {
                cachedKey = *currentDayKey;
                cachedTime = openTime;
                cachedAttachment = joinedTime(cachedKey, cachedTime);
            }
            attachment = cachedAttachment;
        }
        out.sharedMessage(openName, openTime, std::move(joined), std::move(attachment));
        open = false;
        lines.clear();
        kept = QString();
        hasKept = false;
    }

    void applyDay(QStringView dateText) {
        QString key = dateKey(dateText).value_or(dateText.toString());
        if (!currentDayKey || key != *currentDayKey) {
            out.day(dateText.toString());
            currentDayKey = std::move(key);
        }
    }

    void line(QStringView raw) {
        const QStringView trimmed = text::trimBlanks(raw);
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
        if (const auto m = P::brackets(raw)) {
            startMessage(m->name, m->time, m->text);
            header = false;
            return;
        }
        if (const auto m = P::datedMessage(raw)) {
            finishMessage();
            applyDay(m->date);
            startMessage(m->name, m->time, m->text);
            header = false;
            return;
        }
        if (const auto n = P::datedNotice(raw)) {
            finishMessage();
            applyDay(n->date);
            out.notice(n->text.toString());
            header = false;
            return;
        }
        if (open) {
            lines.push_back(raw);
            return;
        }
        if (!trimmed.isEmpty())
            out.notice(trimmed.toString());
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
        text = view.toString();
        owned = true;
    }
    QStringView value() const { return owned ? QStringView(text) : view; }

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
            const char16_t u = s[i].unicode();
            if (u != u'"' && u != u',' && u != u'\n' && u != u'\r') {
                ++i;
                continue;
            }
            if (u == u'\r') {
                // CR LF and a lone CR both read as LF.
                cell.append(s.mid(run, i - run));
                if (i + 1 < n && s[i + 1] == u'\n') {
                    run = ++i;
                    continue;
                }
                if (quoted) {
                    cell.append(u"\n");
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
                    if (cell.isEmpty() && i == run) {
                        if (i + 1 >= n)
                            malformed();
                        quoted = true;
                        run = ++i;
                    } else {
                        ++i;
                    }
                } else if (u == u',') {
                    cell.append(s.mid(run, i - run));
                    row.push_back(std::move(cell));
                    cell = Cell();
                    run = ++i;
                } else {
                    cell.append(s.mid(run, i - run));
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
            cell.append(s.mid(run, i - run));
            if (i + 1 >= n) {
                // The last character of the text closes the cell.
                quoted = false;
                run = i = n;
                break;
            }
            const char16_t next = s[i + 1].unicode();
            if (next == u'"' && !gluesToNext(i + 1)) {
                cell.append(s.mid(i, 1));
                run = i += 2;
            } else if ((next == u',' && !gluesToNext(i + 1)) || next == u'\n' || next == u'\r') {
                quoted = false;
                run = ++i;
            } else {
                malformed();
            }
        }
        cell.append(s.mid(run, n - run));
        if (!last) {
            cell.own();
            for (Cell& c : row)
                c.own();
            return;
        }
        if (quoted)
            malformed();
        finishRow();
    }

    ChatTranscript finish() { return build(title, std::move(out.entries)); }

private:
    QString title;
    QStringView s;
    bool quoted = false;
    std::vector<Cell> row;
    Cell cell;
    QString lastDay;
    QString cachedAttachment;

    [[noreturn]] static void malformed() { throw TranscriptError(TranscriptError::Kind::malformedExport); }

    // Whether the character at `i` is more than its first code point: the code point after it continues it,
    // or the one before it is a prefix that joins it.
    bool gluesToNext(qsizetype i) const {
        if (i > 0) {
            const char16_t p = s[i - 1].unicode();
            char32_t c = p;
            if (QChar::isLowSurrogate(p) && i > 1 && QChar::isHighSurrogate(s[i - 2].unicode()))
                c = QChar::surrogateToUcs4(s[i - 2].unicode(), p);
            if (c >= 0x600 && text::isPrepend(c))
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
        return text::continuesCluster(c);
    }

    void finishRow() {
        if (row.empty() && cell.isEmpty())
            return;
        row.push_back(std::move(cell));
        cell = Cell();
        if (row.size() != 3)
            malformed();
        const QStringView date = row[0].value();
        const QStringView user = row[1].value();
        const QStringView message = row[2].value();
        if (date.isEmpty() && user.isEmpty()) {
            if (!message.isEmpty())
                out.notice(message.toString());
            row.clear();
            return;
        }
        const auto ts = P::csvTimestamp(date);
        if (!ts)
            malformed();
        if (ts->date != lastDay) {
            lastDay = ts->date.toString();
            out.day(dayLabel(ts->date));
        }
        if (!user.isEmpty()) {
            // Rows of one second share their attachment time, whose parts are compared in place.
            const QStringView cached(cachedAttachment);
            const qsizetype dayEnd = ts->date.size();
            const qsizetype hmEnd = dayEnd + 1 + ts->hoursMinutes.size();
            const bool same = !cachedAttachment.isNull() &&
                              cached.size() == hmEnd + (ts->seconds.isEmpty() ? 0 : 1 + ts->seconds.size()) &&
                              cached.left(dayEnd) == ts->date &&
                              cached.mid(dayEnd + 1, ts->hoursMinutes.size()) == ts->hoursMinutes &&
                              (ts->seconds.isEmpty() || cached.mid(hmEnd + 1) == ts->seconds);
            if (!same)
                cachedAttachment = joinedTime(ts->date, ts->hoursMinutes, ts->seconds);
            out.message(user, ts->hoursMinutes, message.toString(), cachedAttachment);
        } else if (!message.isEmpty()) {
            out.notice(message.toString());
        }
        row.clear();
    }
};

// Reads a transcript from pieces of its text, choosing the layout from the first line.
class IncrementalReader {
public:
    IncrementalReader(QString fallbackTitle, qsizetype expectedEntries)
        : fallback(std::move(fallbackTitle)), expected(expectedEntries) {}

    // `piece` ends at a line end unless it is the last; the first piece holds the whole first line.
    void feed(QStringView piece, bool first, bool last) {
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
                csv->out.entries.reserve(size_t(expected));
                piece = piece.mid(firstEnd);
            } else {
                plain.emplace(fallback);
                plain->out.entries.reserve(size_t(expected));
            }
        }
        if (csv)
            csv->feed(piece, last);
        else
            plain->feed(piece, last);
    }

    ChatTranscript finish() { return csv ? csv->finish() : plain->finish(); }

    qsizetype entryCount() const { return qsizetype(entries().size()); }
    void reserve(qsizetype n) { entries().reserve(size_t(n)); }

private:
    QString fallback;
    qsizetype expected;

    std::vector<ChatTranscript::Entry>& entries() { return csv ? csv->out.entries : plain->out.entries; }
    const std::vector<ChatTranscript::Entry>& entries() const {
        return csv ? csv->out.entries : plain->out.entries;
    }
    std::optional<PlainReader> plain;
    std::optional<CsvReader> csv;
};

// Room for the entries up front, so a large transcript's list is not copied while it grows: one per line at
// most, and no more than the text's size allows (an entry takes at least nine characters on average).
qsizetype entryEstimate(qsizetype lineEnds, qsizetype characters) {
    return std::min(lineEnds + 1, characters / 9 + 16);
}

} // namespace

std::optional<QString> ChatTranscript::matchingParticipant(const QString& name) const {
    for (const QString& p : participants)
        if (text::same(p, name))
            return p;
    return std::nullopt;
}

bool ChatTranscript::isSystemNotice(const QString& message, const QString& name) {
    if (message.isEmpty())
        return false;
    const char16_t last = message.back().unicode();
    if (last != u'.' && last != u'!')
        return false;
    // Every fixed notice ends in "다." (its vowel "ᅡ" when decomposed).
    const char16_t beforeLast = message.size() >= 2 ? message[message.size() - 2].unicode() : 0;
    if (message.size() <= longestFixedNotice * 2 && (beforeLast == u'다' || beforeLast == 0x1161) &&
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
    IncrementalReader reader(fallbackTitle, entryEstimate(input.count(u'\n'), input.size()));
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

// The file's bytes, mapped where possible, read otherwise.
class FileBytes {
public:
    explicit FileBytes(const QString& path) {
        // Non-blocking, so that a pipe without a writer reads as empty instead of waiting forever.
        const int fd = ::open(QFile::encodeName(path).constData(), O_RDONLY | O_CLOEXEC | O_NONBLOCK);
        if (fd < 0)
            throw FileSystemError::fromErrno(QStringLiteral("read"), path, errno);
        struct Closer {
            int fd;
            ~Closer() { ::close(fd); }
        } closer{fd};
        struct stat st {};
        if (::fstat(fd, &st) != 0)
            throw FileSystemError::fromErrno(QStringLiteral("read"), path, errno);
        if (S_ISDIR(st.st_mode))
            throw FileSystemError::fromErrno(QStringLiteral("read"), path, EISDIR);
        if (S_ISREG(st.st_mode) && st.st_size > 0) {
            void* m = ::mmap(nullptr, size_t(st.st_size), PROT_READ, MAP_PRIVATE, fd, 0);
            if (m != MAP_FAILED) {
                mapped = m;
                mappedSize = size_t(st.st_size);
                ::madvise(mapped, mappedSize, MADV_SEQUENTIAL);
                return;
            }
        }
        char buffer[65536];
        while (true) {
            const ssize_t got = ::read(fd, buffer, sizeof buffer);
            if (got < 0) {
                if (errno == EINTR)
                    continue;
                if (errno == EAGAIN)
                    break;
                throw FileSystemError::fromErrno(QStringLiteral("read"), path, errno);
            }
            if (got == 0)
                break;
            copy.append(buffer, qsizetype(got));
        }
    }
    ~FileBytes() {
        if (mapped)
            ::munmap(mapped, mappedSize);
    }
    FileBytes(const FileBytes&) = delete;
    FileBytes& operator=(const FileBytes&) = delete;

    QByteArrayView bytes() const {
        return mapped ? QByteArrayView(static_cast<const char*>(mapped), qsizetype(mappedSize))
                      : QByteArrayView(copy);
    }
    // Lets the system drop the pages before `offset`: they have been read.
    void release(qsizetype offset) {
        if (!mapped)
            return;
        const long page = ::sysconf(_SC_PAGESIZE);
        const size_t end = size_t(offset) / size_t(page) * size_t(page);
        if (end > released) {
            ::madvise(static_cast<char*>(mapped) + released, end - released, MADV_DONTNEED);
            released = end;
        }
    }

private:
    void* mapped = nullptr;
    size_t mappedSize = 0;
    size_t released = 0;
    QByteArray copy;
};

constexpr qsizetype pieceBytes = 4 << 20;

// The end of the piece that starts at `from`: just after the first line feed at or past `from + pieceBytes`
// (a UTF-16 unit 0x000A at an even offset), or the end of the bytes.
qsizetype pieceEnd(QByteArrayView bytes, qsizetype from, int unit, bool bigEndian) {
    qsizetype i = from + pieceBytes;
    if (i >= bytes.size())
        return bytes.size();
    if (unit == 1) {
        const qsizetype lf = bytes.indexOf('\n', i);
        return lf < 0 ? bytes.size() : lf + 1;
    }
    i -= (i - from) % 2;
    const char hi = bigEndian ? 0 : '\n';
    const char lo = bigEndian ? '\n' : 0;
    for (; i + 1 < bytes.size(); i += 2)
        if (bytes[i] == hi && bytes[i + 1] == lo)
            return i + 2;
    return bytes.size();
}

} // namespace

ChatTranscript ChatTranscript::read(const QString& path, const std::optional<QString>& title) {
    FileBytes file(path);
    const QByteArrayView bytes = file.bytes();
    const auto* b = reinterpret_cast<const unsigned char*>(bytes.data());
    const bool le = bytes.size() >= 2 && b[0] == 0xFF && b[1] == 0xFE;
    const bool be = bytes.size() >= 2 && b[0] == 0xFE && b[1] == 0xFF;
    const bool utf16 = le || be;
    if (utf16 && !text::isValidUtf16(bytes, be))
        throw TranscriptError(TranscriptError::Kind::encoding);

    QString fallback;
    if (title) {
        fallback = *title;
    } else {
        const QString fileName = path.section(QLatin1Char('/'), -1);
        const QString stem = fsx::deletingPathExtension(fileName);
        const auto parsed = TranscriptFilename::fromStem(stem);
        fallback = parsed ? parsed->title : stem;
    }

    // Decoded and read a piece at a time, so the whole text never has to be in memory at once. Pieces end
    // after a line feed, so no character spans two of them and each decodes strictly on its own; only the
    // first may drop a byte-order mark.
    const QStringDecoder::Encoding encoding = le   ? QStringDecoder::Utf16LE
                                              : be ? QStringDecoder::Utf16BE
                                                   : QStringDecoder::Utf8;
    IncrementalReader reader(fallback, 0);
    QString buffer; // one buffer for every piece, so no piece costs a fresh allocation
    qsizetype from = 0;
    do {
        const qsizetype to = pieceEnd(bytes, from, utf16 ? 2 : 1, be);
        const QByteArrayView slice = bytes.sliced(from, to - from);
        qsizetype units = 0;
        if (utf16) {
            QStringDecoder decoder(encoding, from == 0 ? QStringDecoder::Flag::Stateless
                                                       : QStringDecoder::Flag::Stateless |
                                                             QStringDecoder::Flag::ConvertInitialBom);
            if (buffer.size() < slice.size())
                buffer.resize(slice.size());
            units = decoder.appendToBuffer(buffer.data(), slice) - buffer.constData();
        } else {
            if (buffer.size() < slice.size())
                buffer.resize(slice.size());
            units = text::decodeUtf8Into(slice, reinterpret_cast<char16_t*>(buffer.data()));
            if (units < 0)
                throw TranscriptError(TranscriptError::Kind::encoding);
        }
        const QStringView piece(buffer.constData(), units);
        try {
            reader.feed(piece, from == 0, to == bytes.size());
        } catch (const TranscriptError&) {
            // Text that does not decode is the first failure of a file, wherever it lies.
            if (!utf16 && !text::isValidUtf8(bytes.sliced(to)))
                throw TranscriptError(TranscriptError::Kind::encoding);
            throw;
        }
        file.release(to);
        // Room for all entries once the first piece shows how dense they are.
        if (from == 0 && to < bytes.size())
            reader.reserve(qsizetype(double(reader.entryCount()) * double(bytes.size()) / double(to) * 1.05) +
                           16);
        from = to;
    } while (from < bytes.size());
    return reader.finish();
}
