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
    // Every suffix ends in "화" or "t"; anything else below the Hangul blocks cannot end with one.
    const char16_t last = line.back().unicode();
    if (last < 0x1100 && last != u't')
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

// Names and times repeat on every line: one shared string each keeps a large transcript small.
class Interner {
public:
    QString operator()(QStringView v) {
        const auto it = strings.constFind(v);
        if (it != strings.cend())
            return it.value();
        QString s = v.toString();
        // The key views the stored string's own buffer, which never changes.
        strings.insert(QStringView(s), s);
        return s;
    }

private:
    QHash<QStringView, QString> strings;
};

class EntryList {
public:
    std::vector<ChatTranscript::Entry> entries;
    Interner intern;

    void day(QString text) { entries.emplace_back(ChatTranscript::Day{std::move(text)}); }
    void notice(QString text) { entries.emplace_back(ChatTranscript::Notice{std::move(text)}); }

    void message(QStringView name, QStringView time, QString text, std::optional<QString> attachmentTime) {
        const QString sender = intern(name);
        if (ChatTranscript::isSystemNotice(text, sender)) {
            entries.emplace_back(ChatTranscript::SystemNotice{std::move(text)});
            return;
        }
        entries.emplace_back(
            ChatTranscript::Message{sender, intern(time), std::move(text), std::move(attachmentTime)});
    }
};

ChatTranscript build(const QString& title, std::vector<ChatTranscript::Entry> entries) {
    QSet<QString> names;
    int count = 0;
    bool anySystemNotice = false;
    for (const ChatTranscript::Entry& e : entries) {
        if (const auto* m = std::get_if<ChatTranscript::Message>(&e)) {
            ++count;
            names.insert(m->name);
        } else if (std::holds_alternative<ChatTranscript::SystemNotice>(e)) {
            anySystemNotice = true;
        }
    }
    if (count == 0 && !anySystemNotice)
        throw TranscriptError(TranscriptError::Kind::noMessages);
    ChatTranscript t;
    t.title = title;
    t.entries = std::move(entries);
    t.participants = QStringList(names.cbegin(), names.cend());
    text::sortStandard(t.participants);
    t.messageCount = count;
    return t;
}

// Walks lines split at LF, CR LF and CR (the reader's line-end normalisation).
class LineWalker {
public:
    explicit LineWalker(QStringView s) : s(s) {}
    bool next(QStringView* line) {
        if (done)
            return false;
        for (qsizetype i = pos; i < s.size(); ++i) {
            const char16_t u = s[i].unicode();
            if (u != u'\n' && u != u'\r')
                continue;
            *line = s.mid(pos, i - pos);
            pos = (u == u'\r' && i + 1 < s.size() && s[i + 1] == u'\n') ? i + 2 : i + 1;
            return true;
        }
        *line = s.mid(pos);
        done = true;
        return true;
    }

private:
    QStringView s;
    qsizetype pos = 0;
    bool done = false;
};

ChatTranscript parsePlainText(QStringView body, const QString& fallbackTitle) {
    EntryList out;
    QString title = fallbackTitle;
    std::optional<QString> currentDayKey;
    bool header = true;

    struct OpenMessage {
        QStringView name, time;
        std::vector<QStringView> lines;
    };
    std::optional<OpenMessage> open;

    // Consecutive messages of one minute share their attachment time.
    QString cachedKey, cachedTime, cachedAttachment;

    const auto finishMessage = [&] {
        if (!open)
            return;
        std::vector<QStringView>& lines = open->lines;
        while (lines.size() > 1 && lines.back().isEmpty())
            lines.pop_back();
        QString joined;
        if (lines.size() == 1) {
            joined = lines.front().toString();
        } else {
            qsizetype size = qsizetype(lines.size()) - 1;
            for (QStringView l : lines)
                size += l.size();
            joined.reserve(size);
            for (size_t i = 0; i < lines.size(); ++i) {
                if (i > 0)
                    joined.append(QLatin1Char('\n'));
                joined.append(lines[i]);
            }
        }
        std::optional<QString> attachment;
        if (currentDayKey) {
            if (cachedAttachment.isNull() || cachedKey != *currentDayKey || cachedTime != open->time) {
                cachedKey = *currentDayKey;
                cachedTime = open->time.toString();
                cachedAttachment = cachedKey + QLatin1Char(' ') + cachedTime;
            }
            attachment = cachedAttachment;
        }
        out.message(open->name, open->time, std::move(joined), std::move(attachment));
        open.reset();
    };

    const auto applyDay = [&](QStringView dateText) {
        QString key = dateKey(dateText).value_or(dateText.toString());
        if (!currentDayKey || key != *currentDayKey) {
            out.day(dateText.toString());
            currentDayKey = std::move(key);
        }
    };

    LineWalker lines(body);
    QStringView raw;
    while (lines.next(&raw)) {
        const QStringView trimmed = text::trimBlanks(raw);
        if (header) {
            if (auto t = roomTitle(trimmed)) {
                title = std::move(*t);
                continue;
            }
            if (P::exportMetadata(trimmed))
                continue;
        }
        if (!trimmed.isEmpty() && (trimmed[0] == u'-' || trimmed[0] == u'─' || trimmed[0] == u'=')) {
            if (const auto divider = P::dayDivider(trimmed)) {
                finishMessage();
                applyDay(*divider);
                header = false;
                continue;
            }
        }
        if (const auto m = P::brackets(raw)) {
            finishMessage();
            open = OpenMessage{m->name, m->time, {m->text}};
            header = false;
            continue;
        }
        if (const auto m = P::datedMessage(raw)) {
            finishMessage();
            applyDay(m->date);
            open = OpenMessage{m->name, m->time, {m->text}};
            header = false;
            continue;
        }
        if (const auto n = P::datedNotice(raw)) {
            finishMessage();
            applyDay(n->date);
            out.notice(n->text.toString());
            header = false;
            continue;
        }
        if (open) {
            open->lines.push_back(raw);
            continue;
        }
        if (!trimmed.isEmpty())
            out.notice(trimmed.toString());
    }
    finishMessage();
    return build(title, std::move(out.entries));
}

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
            text = view.toString();
            owned = true;
        }
        text.append(part);
    }
    QStringView value() const { return owned ? QStringView(text) : view; }

private:
    QStringView view;
    QString text;
    bool owned = false;
};

class CsvReader {
public:
    explicit CsvReader(QStringView s) : s(s) {}

    std::vector<ChatTranscript::Entry> read() {
        bool quoted = false;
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
                ++i; // a quote or comma carrying a combining mark is an ordinary character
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
        if (quoted)
            malformed();
        cell.append(s.mid(run, n - run));
        finishRow();
        return std::move(out.entries);
    }

private:
    QStringView s;
    std::vector<Cell> row;
    Cell cell;
    EntryList out;
    QString lastDay;
    QString cachedDay, cachedHm, cachedSeconds, cachedAttachment;

    [[noreturn]] static void malformed() { throw TranscriptError(TranscriptError::Kind::malformedExport); }

    // Whether the code point after `i` joins the character at `i`.
    bool gluesToNext(qsizetype i) const {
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
            // Rows of one second share their attachment time.
            if (cachedAttachment.isNull() || ts->date != cachedDay || ts->hoursMinutes != cachedHm ||
                ts->seconds != cachedSeconds) {
                cachedDay = ts->date.toString();
                cachedHm = ts->hoursMinutes.toString();
                cachedSeconds = ts->seconds.toString();
                cachedAttachment = cachedDay + QLatin1Char(' ') + cachedHm;
                if (!cachedSeconds.isEmpty())
                    cachedAttachment += QLatin1Char(':') + cachedSeconds;
            }
            out.message(user, ts->hoursMinutes, message.toString(), cachedAttachment);
        } else if (!message.isEmpty()) {
            out.notice(message.toString());
        }
        row.clear();
    }
};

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
    if (message.size() <= longestFixedNotice * 2 && fixedSystemNotices().contains(text::nfc(message)))
        return true;
    if (P::roomEventNotice(message))
        return true;
    const QString prefix = name + senderNoticePrefixTail;
    if (!text::hasPrefix(message, prefix))
        return false;
    const QString rest = dropPrefix(message, prefix);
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
    const QStringView body = trimByteOrderMarks(input);
    qsizetype firstEnd = 0;
    while (firstEnd < body.size() && body[firstEnd] != u'\n' && body[firstEnd] != u'\r')
        ++firstEnd;
    if (P::csvHeader(body.left(firstEnd)))
        return build(fallbackTitle, CsvReader(body.mid(firstEnd)).read());
    return parsePlainText(body, fallbackTitle);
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

ChatTranscript ChatTranscript::read(const QString& path, const std::optional<QString>& title) {
    const QByteArray name = QFile::encodeName(path);
    const int fd = ::open(name.constData(), O_RDONLY | O_CLOEXEC);
    if (fd < 0)
        throw FileSystemError::fromErrno(QStringLiteral("read"), path, errno);
    struct FdGuard {
        int fd;
        ~FdGuard() { ::close(fd); }
    } guard{fd};
    struct stat st {};
    if (::fstat(fd, &st) != 0)
        throw FileSystemError::fromErrno(QStringLiteral("read"), path, errno);
    if (S_ISDIR(st.st_mode))
        throw FileSystemError::fromErrno(QStringLiteral("read"), path, EISDIR);

    std::optional<QString> decoded;
    void* mapped = MAP_FAILED;
    if (S_ISREG(st.st_mode) && st.st_size > 0)
        mapped = ::mmap(nullptr, size_t(st.st_size), PROT_READ, MAP_PRIVATE, fd, 0);
    if (mapped != MAP_FAILED) {
        ::madvise(mapped, size_t(st.st_size), MADV_SEQUENTIAL);
        decoded = decode(QByteArrayView(static_cast<const char*>(mapped), qsizetype(st.st_size)), false);
        ::munmap(mapped, size_t(st.st_size));
    } else {
        QByteArray bytes;
        if (S_ISREG(st.st_mode))
            bytes.reserve(qsizetype(st.st_size));
        char buffer[65536];
        while (true) {
            const ssize_t got = ::read(fd, buffer, sizeof buffer);
            if (got < 0) {
                if (errno == EINTR)
                    continue;
                throw FileSystemError::fromErrno(QStringLiteral("read"), path, errno);
            }
            if (got == 0)
                break;
            bytes.append(buffer, qsizetype(got));
        }
        decoded = decode(bytes, false);
    }
    if (!decoded)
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
    return parse(*decoded, fallback);
}
