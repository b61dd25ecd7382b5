#include "core/ChatTranscriptPatterns.h"

#include "platform/Text.h"

#include <QRegularExpression>

#ifdef __SSE2__
#include <emmintrin.h>
#endif

namespace ChatTranscriptPatterns {

namespace {

// ICU's \s: the White_Space property (TAB, LF, VT, FF, CR, U+0085, the separators and the other blanks).
// All of it lies in the BMP.
bool isSpace(char16_t u) {
    return QChar::isSpace(u);
}

bool isBlankOrTab(QStringView s, qsizetype i) {
    return i < s.size() && (s[i] == u' ' || s[i] == u'\t');
}

qsizetype otherDigitAt(QStringView s, qsizetype i) {
    const char16_t u = s[i].unicode();
    if (QChar::isHighSurrogate(u) && i + 1 < s.size() && QChar::isLowSurrogate(s[i + 1].unicode()))
        return QChar::category(QChar::surrogateToUcs4(u, s[i + 1].unicode())) == QChar::Number_DecimalDigit
                   ? 2
                   : 0;
    return QChar::category(char32_t(u)) == QChar::Number_DecimalDigit ? 1 : 0;
}

// The width in UTF-16 units of the decimal digit (\d, category Nd) at `i`, or 0.
inline qsizetype digitAt(QStringView s, qsizetype i) {
    if (i >= s.size())
        return 0;
    const char16_t u = s[i].unicode();
    if (u < 0x80)
        return char16_t(u - u'0') < 10 ? 1 : 0;
    return otherDigitAt(s, i);
}

// Up to `most` digits from `i`: the count taken and the position after them.
qsizetype takeDigits(QStringView s, qsizetype i, int most, int* count) {
    *count = 0;
    while (*count < most) {
        const qsizetype w = digitAt(s, i);
        if (w == 0)
            break;
        i += w;
        ++*count;
    }
    return i;
}

qsizetype skipSpaces(QStringView s, qsizetype i) {
    while (i < s.size() && isSpace(s[i].unicode()))
        ++i;
    return i;
}

qsizetype skipBlanks(QStringView s, qsizetype i) {
    while (isBlankOrTab(s, i))
        ++i;
    return i;
}

bool isDividerDash(char16_t u) {
    return u == u'-' || u == u'─' || u == u'=';
}
bool isDateSeparator(char16_t u) {
    return u == u'.' || u == u'/' || u == u'-';
}
bool isColon(char16_t u) {
    return u == u':' || u == u'：';
}

bool at(QStringView s, qsizetype i, char16_t u) {
    return i < s.size() && s[i] == u;
}

inline bool startsWithAt(QStringView s, qsizetype i, QStringView word) {
    if (i + word.size() > s.size())
        return false;
    for (qsizetype k = 0; k < word.size(); ++k)
        if (s[i + k] != word[k])
            return false;
    return true;
}

// The line ends: LF, VT, FF, CR, U+0085, U+2028, U+2029.
inline bool isLineEnd(char16_t u) {
    if (u <= 0x0D)
        return u >= 0x0A;
    return u == 0x85 || (u | 1) == 0x2029;
}

// Where "$" can match on a line whose patterns never cross a line end: the end, or before a final line
// end. None when a line end stands earlier, since no pattern here can then reach "$".
std::optional<qsizetype> patternEnd(QStringView s) {
    qsizetype i = 0;
#ifdef __SSE2__
    // Eight units at a time: LF..CR as (u - 0x0A) < 4 unsigned, U+0085, and U+2028/U+2029 as (u | 1) ==
    // 0x2029.
    const __m128i lf = _mm_set1_epi16(0x0A);
    const __m128i three = _mm_set1_epi16(3);
    const __m128i zero = _mm_setzero_si128();
    const __m128i nel = _mm_set1_epi16(0x85);
    const __m128i one = _mm_set1_epi16(1);
    const __m128i separator = _mm_set1_epi16(0x2029);
    for (; i + 8 <= s.size(); i += 8) {
        const __m128i v = _mm_loadu_si128(reinterpret_cast<const __m128i*>(s.utf16() + i));
        const __m128i control = _mm_cmpeq_epi16(_mm_subs_epu16(_mm_sub_epi16(v, lf), three), zero);
        const __m128i hit = _mm_or_si128(_mm_or_si128(control, _mm_cmpeq_epi16(v, nel)),
                                         _mm_cmpeq_epi16(_mm_or_si128(v, one), separator));
        if (_mm_movemask_epi8(hit))
            break;
    }
#endif
    for (; i < s.size(); ++i) {
        if (isLineEnd(s[i].unicode()))
            return i == s.size() - 1 ? std::optional<qsizetype>(i) : std::nullopt;
    }
    return s.size();
}

// \d{4}(?:년\s*\d{1,2}월\s*\d{1,2}일|\s*[./-]\s*\d{1,2}\s*[./-]\s*\d{1,2}\.?) from `i`, greedy: the end or
// -1.
qsizetype scanDate(QStringView s, qsizetype i) {
    int n = 0;
    i = takeDigits(s, i, 4, &n);
    if (n != 4)
        return -1;
    if (at(s, i, u'년')) {
        i = skipSpaces(s, i + 1);
        i = takeDigits(s, i, 2, &n);
        if (n == 0 || !at(s, i, u'월'))
            return -1;
        i = skipSpaces(s, i + 1);
        i = takeDigits(s, i, 2, &n);
        if (n == 0 || !at(s, i, u'일'))
            return -1;
        return i + 1;
    }
    i = skipSpaces(s, i);
    if (i >= s.size() || !isDateSeparator(s[i].unicode()))
        return -1;
    i = skipSpaces(s, i + 1);
    i = takeDigits(s, i, 2, &n);
    if (n == 0)
        return -1;
    i = skipSpaces(s, i);
    if (i >= s.size() || !isDateSeparator(s[i].unicode()))
        return -1;
    i = skipSpaces(s, i + 1);
    i = takeDigits(s, i, 2, &n);
    if (n == 0)
        return -1;
    if (at(s, i, u'.'))
        ++i;
    return i;
}

// ((?:(?:오전|오후|AM|PM)[ \t]*)?\d{1,2}:\d{2}(?::\d{2})?(?:[ \t]*(?:AM|PM))?) from `i`: the end or -1.
qsizetype scanTime(QStringView s, qsizetype i) {
    static constexpr QStringView words[] = {u"오전", u"오후", u"AM", u"PM"};
    const char16_t c = i < s.size() ? s[i].unicode() : 0;
    if (c == u'오' || c == u'A' || c == u'P') {
        for (QStringView w : words) {
            if (startsWithAt(s, i, w)) {
                i = skipBlanks(s, i + w.size());
                break;
            }
        }
    }
    int n = 0;
    i = takeDigits(s, i, 2, &n);
    if (n == 0 || !at(s, i, u':'))
        return -1;
    i = takeDigits(s, i + 1, 2, &n);
    if (n != 2)
        return -1;
    if (at(s, i, u':')) {
        const qsizetype after = takeDigits(s, i + 1, 2, &n);
        if (n == 2)
            i = after;
    }
    const qsizetype k = skipBlanks(s, i);
    if (startsWithAt(s, k, u"AM") || startsWithAt(s, k, u"PM"))
        i = k + 2;
    return i;
}

// The common head of dated lines: date, blanks, time and the comma. The date's \s may cross a line end;
// nothing after it can, so `u` becomes the line up to where "$" matches. Returns the position after the
// comma.
qsizetype scanDatedHead(QStringView line, bool lineEndFree, QStringView* u, QStringView* date,
                        QStringView* time) {
    const qsizetype d = scanDate(line, 0);
    if (d < 0)
        return -1;
    const auto end = lineEndFree ? std::optional<qsizetype>(line.size() - d) : patternEnd(line.mid(d));
    if (!end)
        return -1;
    *u = line.left(d + *end);
    if (!isBlankOrTab(*u, d))
        return -1;
    const qsizetype t0 = skipBlanks(*u, d);
    const qsizetype t1 = scanTime(*u, t0);
    if (t1 < 0 || !at(*u, t1, u','))
        return -1;
    *date = u->left(d);
    *time = u->mid(t0, t1 - t0);
    return t1 + 1;
}

const QRegularExpression& csvHeaderRegex() {
    static const QRegularExpression re =
        text::icuRegex(csvHeaderPattern(), QRegularExpression::CaseInsensitiveOption);
    return re;
}
const QRegularExpression& exportMetadataRegex() {
    static const QRegularExpression re =
        text::icuRegex(exportMetadataPattern(), QRegularExpression::CaseInsensitiveOption);
    return re;
}
const QRegularExpression& datePartsRegex() {
    static const QRegularExpression re = text::icuRegex(datePartsPattern());
    return re;
}

// The room-event texts. A member's name is one or more characters other than LF and the straight and curly
// double and single quotes, and it never runs into "님이 ", "님에서 ", "님으로 ", "님을 " or "님의 초대링크로
// ".
const QStringView nameStops[] = {u"님이 ", u"님에서 ", u"님으로 ", u"님을 ", u"님의 초대링크로 "};

bool isNameCharacter(QStringView s, qsizetype i) {
    const char16_t u = s[i].unicode();
    if (u == u'\n' || u == u'“' || u == u'”' || u == u'‘' || u == u'’' || u == u'"')
        return false;
    if (u != u'님')
        return true;
    for (QStringView stop : nameStops)
        if (startsWithAt(s, i, stop))
            return false;
    return true;
}

// The end of the longest name from `i` (== i when there is none). A name followed by a literal that starts
// with a stop can only end right there, so the longest name is the only candidate.
qsizetype nameEnd(QStringView s, qsizetype i) {
    while (i < s.size() && isNameCharacter(s, i))
        ++i;
    return i;
}

// name + literal reaching exactly the end of `s`.
bool nameThenLiteral(QStringView s, qsizetype i, QStringView literal) {
    const qsizetype e = nameEnd(s, i);
    return e > i && s.mid(e) == literal;
}

bool allNameCharacters(QStringView s, qsizetype from, qsizetype to) {
    if (to <= from)
        return false;
    for (qsizetype i = from; i < to; ++i)
        if (!isNameCharacter(s, i))
            return false;
    return true;
}

} // namespace

QString roomEventNoticePattern() {
    const QString name = QStringLiteral("(?:(?!님(?:이 |에서 |으로 |을 |의 초대링크로 ))[^\\n“”‘’\"])+");
    const QStringList alternatives{
        name + QStringLiteral("님이 부방장(?:이 되었습니다|에서 해제되었습니다)\\."),
        name + QStringLiteral("님으로 방장이 변경되었습니다\\."),
        QStringLiteral("방장(?:님)?이 ") + name + QStringLiteral("님에서 ") + name +
            QStringLiteral("님으로 변경되었습니다\\.(?:\\n(?:이전 방장은 채팅방 참여자로 남게됩니다\\.|") +
            name + QStringLiteral("님은 참여자 관리와 채팅방 관리에 신경써주세요!))?"),
        name + QStringLiteral("님의 초대링크로 ") + name + QStringLiteral("님이 입장했습니다\\."),
        name + QStringLiteral("님을 내보냈습니다\\."),
        name + QStringLiteral("님이 기억할 친구로 전환되어 그룹채팅방에서 나가기 처리 되었습니다\\."),
        QStringLiteral("관리자가 [0-9]+개의 메시지를 가렸습니다\\."),
    };
    return QStringLiteral("\\A(?:") + alternatives.join(QLatin1Char('|')) + QStringLiteral(")\\z");
}

bool roomEventNotice(QStringView s) {
    // A manager hid some messages.
    static constexpr QStringView hidHead = u"관리자가 ";
    static constexpr QStringView hidTail = u"개의 메시지를 가렸습니다.";
    const bool hid = s.startsWith(hidHead);
    // Every other event names someone with "님".
    if (!hid && !s.contains(u'님'))
        return false;
    if (hid) {
        qsizetype i = hidHead.size();
        const qsizetype digits = i;
        while (i < s.size() && s[i] >= u'0' && s[i] <= u'9')
            ++i;
        if (i > digits && s.mid(i) == hidTail)
            return true;
    }
    // Alternatives that open with a name: it ends at its first stop, where the literal must begin.
    const qsizetype e = nameEnd(s, 0);
    if (e > 0) {
        const QStringView rest = s.mid(e);
        static constexpr QStringView wholeRests[] = {
            u"님이 부방장이 되었습니다.",
            u"님이 부방장에서 해제되었습니다.",
            u"님으로 방장이 변경되었습니다.",
            u"님을 내보냈습니다.",
            u"님이 기억할 친구로 전환되어 그룹채팅방에서 나가기 처리 되었습니다.",
        };
        for (QStringView r : wholeRests)
            if (rest == r)
                return true;
        static constexpr QStringView invited = u"님의 초대링크로 ";
        if (rest.startsWith(invited) && nameThenLiteral(s, e + invited.size(), u"님이 입장했습니다."))
            return true;
    }
    // The manager handed over, with an optional second line.
    for (QStringView head : {QStringView(u"방장이 "), QStringView(u"방장님이 ")}) {
        if (!s.startsWith(head))
            continue;
        const qsizetype from = head.size();
        const qsizetype e1 = nameEnd(s, from);
        static constexpr QStringView fromTail = u"님에서 ";
        if (e1 == from || !s.mid(e1).startsWith(fromTail))
            continue;
        const qsizetype n2 = e1 + fromTail.size();
        const qsizetype e2 = nameEnd(s, n2);
        static constexpr QStringView changed = u"님으로 변경되었습니다.";
        if (e2 == n2 || !s.mid(e2).startsWith(changed))
            continue;
        const QStringView after = s.mid(e2 + changed.size());
        if (after.isEmpty() || after == u"\n이전 방장은 채팅방 참여자로 남게됩니다.")
            return true;
        static constexpr QStringView careTail = u"님은 참여자 관리와 채팅방 관리에 신경써주세요!";
        if (after.startsWith(u'\n') && after.endsWith(careTail)) {
            const qsizetype n3 = e2 + changed.size() + 1;
            if (allNameCharacters(s, n3, s.size() - careTail.size()))
                return true;
        }
    }
    return false;
}

QString csvHeaderPattern() {
    return QStringLiteral(R"(^(?:Date|"Date"),(?:User|"User"),(?:Message|"Message")\s*$)");
}
QString exportMetadataPattern() {
    return QStringLiteral("^(?:저장한 날짜|저장 일시|내보낸 날짜|Date Saved)\\s*[:：]");
}
QString datePartsPattern() {
    return QStringLiteral("^(\\d{4})\\s*[년./-]\\s*(\\d{1,2})\\s*[월./-]\\s*(\\d{1,2})");
}

LineEnds lineEndsIn(QStringView s) {
    LineEnds found;
    qsizetype i = 0;
#ifdef __SSE2__
    const __m128i cr = _mm_set1_epi16(0x0D);
    const __m128i vt = _mm_set1_epi16(0x0B);
    const __m128i ff = _mm_set1_epi16(0x0C);
    const __m128i nel = _mm_set1_epi16(0x85);
    const __m128i one = _mm_set1_epi16(1);
    const __m128i separator = _mm_set1_epi16(0x2029);
    __m128i crs = _mm_setzero_si128();
    __m128i others = _mm_setzero_si128();
    for (; i + 8 <= s.size(); i += 8) {
        const __m128i v = _mm_loadu_si128(reinterpret_cast<const __m128i*>(s.utf16() + i));
        crs = _mm_or_si128(crs, _mm_cmpeq_epi16(v, cr));
        others = _mm_or_si128(others,
                              _mm_or_si128(_mm_or_si128(_mm_cmpeq_epi16(v, vt), _mm_cmpeq_epi16(v, ff)),
                                           _mm_or_si128(_mm_cmpeq_epi16(v, nel),
                                                        _mm_cmpeq_epi16(_mm_or_si128(v, one), separator))));
    }
    found.carriageReturn = _mm_movemask_epi8(crs) != 0;
    found.other = _mm_movemask_epi8(others) != 0;
#endif
    for (; i < s.size(); ++i) {
        const char16_t u = s[i].unicode();
        found.carriageReturn |= u == 0x0D;
        found.other |= u == 0x0B || u == 0x0C || u == 0x85 || (u | 1) == 0x2029;
    }
    return found;
}

std::optional<Brackets> brackets(QStringView line, bool lineEndFree) {
    if (line.isEmpty() || line[0] != u'[')
        return std::nullopt;
    const auto end = lineEndFree ? std::optional<qsizetype>(line.size()) : patternEnd(line);
    if (!end)
        return std::nullopt;
    const QStringView u = line.left(*end);
    // The name is lazy: the first "]" after at least one character that the rest of the pattern accepts.
    for (qsizetype p = 2; p < u.size(); ++p) {
        if (u[p] != u']')
            continue;
        const qsizetype open = skipBlanks(u, p + 1);
        if (!at(u, open, u'['))
            continue;
        const qsizetype t1 = scanTime(u, open + 1);
        if (t1 < 0 || !at(u, t1, u']'))
            continue;
        qsizetype r = t1 + 1;
        if (isBlankOrTab(u, r))
            ++r;
        return Brackets{u.mid(1, p - 1), u.mid(open + 1, t1 - open - 1), u.mid(r)};
    }
    return std::nullopt;
}

std::optional<DatedMessage> datedMessage(QStringView line, bool lineEndFree) {
    if (digitAt(line, 0) == 0)
        return std::nullopt;
    QStringView u;
    DatedMessage m;
    const qsizetype b = scanDatedHead(line, lineEndFree, &u, &m.date, &m.time);
    if (b < 0)
        return std::nullopt;
    const qsizetype s0 = skipBlanks(u, b);
    const auto textAfterColon = [&](qsizetype colon) {
        qsizetype c = colon + 1;
        if (isBlankOrTab(u, c))
            ++c;
        return u.mid(c);
    };
    // The lazy name ends at the first run of blanks that a colon follows.
    for (qsizetype i = s0 + 1; i < u.size(); ++i) {
        if (!isBlankOrTab(u, i))
            continue;
        const qsizetype runEnd = skipBlanks(u, i);
        if (runEnd < u.size() && isColon(u[runEnd].unicode())) {
            m.name = u.mid(s0, i - s0);
            m.text = textAfterColon(runEnd);
            return m;
        }
        i = runEnd;
    }
    // Backtracking into the blanks after the comma: a single blank is then the name.
    if (s0 - b >= 2 && s0 < u.size() && isColon(u[s0].unicode())) {
        m.name = u.mid(s0 - 2, 1);
        m.text = textAfterColon(s0);
        return m;
    }
    return std::nullopt;
}

std::optional<DatedNotice> datedNotice(QStringView line, bool lineEndFree) {
    if (digitAt(line, 0) == 0)
        return std::nullopt;
    QStringView u;
    DatedNotice n;
    const qsizetype b = scanDatedHead(line, lineEndFree, &u, &n.date, &n.time);
    if (b < 0)
        return std::nullopt;
    const qsizetype s0 = skipBlanks(u, b);
    if (s0 < u.size())
        n.text = u.mid(s0);
    else if (s0 > b)
        n.text = u.mid(u.size() - 1); // the text needs one character: it takes back the last blank
    else
        return std::nullopt;
    return n;
}

std::optional<QStringView> dayDivider(QStringView t) {
    qsizetype lead = 0;
    while (lead < t.size() && isDividerDash(t[lead].unicode()))
        ++lead;
    if (lead < 3)
        return std::nullopt;
    const qsizetype start = skipSpaces(t, lead);
    const qsizetype dateEnd = scanDate(t, start);
    if (dateEnd < 0)
        return std::nullopt;
    qsizetype e = t.size();
    if (e > dateEnd && isLineEnd(t[e - 1].unicode()))
        --e;
    qsizetype d = e;
    while (d > dateEnd && isDividerDash(t[d - 1].unicode()))
        --d;
    if (e - d < 3)
        return std::nullopt;
    qsizetype w = d;
    while (w > dateEnd && isSpace(t[w - 1].unicode()))
        --w;
    // The lazy middle part cannot cross a line end.
    for (qsizetype i = dateEnd; i < w; ++i)
        if (isLineEnd(t[i].unicode()))
            return std::nullopt;
    return t.mid(start, w - start);
}

std::optional<CsvTimestamp> csvTimestamp(QStringView cell) {
    // The messenger's own shapes, "2024-01-05 15:04" and "2024-01-05 15:04:09", read at fixed places.
    if (cell.size() == 16 || cell.size() == 19) {
        const auto digit = [&](qsizetype i) { return char16_t(cell[i].unicode() - u'0') < 10; };
        const auto digits = [&](std::initializer_list<qsizetype> at) {
            for (qsizetype i : at)
                if (!digit(i))
                    return false;
            return true;
        };
        if (digits({0, 1, 2, 3, 5, 6, 8, 9, 11, 12, 14, 15}) && cell[4] == u'-' && cell[7] == u'-' &&
            (cell[10] == u' ' || cell[10] == u'T') && cell[13] == u':') {
            if (cell.size() == 16)
                return CsvTimestamp{cell.left(10), cell.mid(11, 5), QStringView()};
            if (cell[16] == u':' && digits({17, 18}))
                return CsvTimestamp{cell.left(10), cell.mid(11, 5), cell.mid(17, 2)};
        }
    }
    const auto end = patternEnd(cell);
    if (!end)
        return std::nullopt;
    const QStringView u = cell.left(*end);
    int n = 0;
    qsizetype i = takeDigits(u, 0, 4, &n);
    if (n != 4 || !at(u, i, u'-'))
        return std::nullopt;
    i = takeDigits(u, i + 1, 2, &n);
    if (n != 2 || !at(u, i, u'-'))
        return std::nullopt;
    i = takeDigits(u, i + 1, 2, &n);
    if (n != 2 || !(at(u, i, u' ') || at(u, i, u'T')))
        return std::nullopt;
    const qsizetype dateEnd = i;
    const qsizetype h0 = i + 1;
    i = takeDigits(u, h0, 2, &n);
    if (n == 0 || !at(u, i, u':'))
        return std::nullopt;
    i = takeDigits(u, i + 1, 2, &n);
    if (n != 2)
        return std::nullopt;
    CsvTimestamp ts{u.left(dateEnd), u.mid(h0, i - h0), QStringView()};
    if (i == u.size())
        return ts;
    if (!at(u, i, u':'))
        return std::nullopt;
    const qsizetype s0 = i + 1;
    i = takeDigits(u, s0, 2, &n);
    if (n != 2 || i != u.size())
        return std::nullopt;
    ts.seconds = u.mid(s0, i - s0);
    return ts;
}

bool csvHeader(QStringView firstLine) {
    return csvHeaderRegex().match(firstLine).hasMatch();
}

bool exportMetadata(QStringView trimmed) {
    if (trimmed.isEmpty())
        return false;
    const char16_t c = trimmed[0].unicode();
    if (c != u'저' && c != u'내' && c != u'D' && c != u'd')
        return false;
    return exportMetadataRegex().match(trimmed).hasMatch();
}

std::optional<std::array<QStringView, 3>> dateParts(QStringView date) {
    const QRegularExpressionMatch m = datePartsRegex().match(date);
    if (!m.hasMatch())
        return std::nullopt;
    return std::array<QStringView, 3>{m.capturedView(1), m.capturedView(2), m.capturedView(3)};
}

} // namespace ChatTranscriptPatterns
