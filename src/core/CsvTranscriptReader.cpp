#include "core/CsvTranscriptReader.h"

#include "core/ChatTranscriptPatterns.h"
#include "core/TranscriptLines.h"
#include "platform/Text.h"

#ifdef __SSE2__
#include <emmintrin.h>
#endif

namespace P = ChatTranscriptPatterns;
using transcriptLines::dayLabel;
using transcriptLines::sameText;

// The first quote, comma, LF or CR at or after `i`, or the end; eight units at a time where it can.
inline qsizetype CsvTranscriptReader::nextDelimiter(qsizetype i) const {
    const qsizetype n = s.size();
#ifdef __SSE2__
    const __m128i quote = _mm_set1_epi16(u'"');
    const __m128i comma = _mm_set1_epi16(u',');
    const __m128i lf = _mm_set1_epi16(u'\n');
    const __m128i cr = _mm_set1_epi16(u'\r');
    for (; i + 8 <= n; i += 8) {
        const __m128i v = _mm_loadu_si128(reinterpret_cast<const __m128i*>(s.utf16() + i));
        const __m128i hit = _mm_or_si128(_mm_or_si128(_mm_cmpeq_epi16(v, quote), _mm_cmpeq_epi16(v, comma)),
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
inline bool CsvTranscriptReader::gluesToNext(qsizetype i) const {
    // Mostly between two characters that join nothing: told without a call.
    if ((i == 0 || s[i - 1].unicode() < 0x600) && (i + 1 >= s.size() || s[i + 1].unicode() < 0x300))
        return false;
    return gluesToNextSlowly(i);
}
inline bool CsvTranscriptReader::gluesToNextSlowly(qsizetype i) const {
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

inline void CsvTranscriptReader::finishRow() {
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
            cachedAttachment = out.attachmentTime(ts->date, ts->hoursMinutes, ts->seconds);
        const quint32 name = out.name(user);
        const quint32 time = out.time(ts->hoursMinutes);
        out.message(out.store.copy(message), name, time, cachedAttachment);
    } else if (!message.isEmpty()) {
        out.notice(message);
    }
    clearRow();
}

void CsvTranscriptReader::feed(QStringView piece, bool last) {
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
