#include "platform/Text.h"

#include <QLocale>
#include <QStringDecoder>
#include <QTextBoundaryFinder>

#include <algorithm>
#include <cstring>
#ifdef __SSE2__
#include <emmintrin.h>
#endif
#include <numeric>

namespace text {

namespace {

// Maps a UTF-16 unit so that unit order equals code-point order: surrogates (which encode U+10000 and up)
// must sort above U+E000..U+FFFF.
inline char16_t codePointRank(char16_t u) {
    if (u >= 0xE000)
        return char16_t(u - 0x800);
    if (u >= 0xD800)
        return char16_t(u + 0x2000);
    return u;
}

inline char32_t codePointAt(QStringView s, qsizetype i, qsizetype* width) {
    const char16_t u = s[i].unicode();
    if (QChar::isHighSurrogate(u) && i + 1 < s.size() && QChar::isLowSurrogate(s[i + 1].unicode())) {
        *width = 2;
        return QChar::surrogateToUcs4(u, s[i + 1].unicode());
    }
    *width = 1;
    return u;
}

} // namespace

// Text made only of characters that composition never touches (Latin below the combining marks, Hangul
// syllables and compatibility jamo, common punctuation, full-width forms) is its own NFC.
bool isSurelyComposed(QStringView s) {
    for (QChar ch : s) {
        const char16_t u = ch.unicode();
        if (u < 0x300 || (u >= 0xAC00 && u <= 0xD7A3) || (u >= 0x3131 && u <= 0x318E) ||
            (u >= 0x2000 && u <= 0x206F) || (u >= 0x3000 && u <= 0x303F) || (u >= 0xFF01 && u <= 0xFF5E))
            continue;
        return false;
    }
    return true;
}

QString nfc(const QString& s) {
    if (isSurelyComposed(s))
        return s;
    return s.normalized(QString::NormalizationForm_C);
}

bool same(const QString& a, const QString& b) {
    return a == b || nfc(a) == nfc(b);
}

namespace {
// Affix tests look only at the end of the text they concern: enough characters for a fully decomposed
// affix plus context for the boundary rules, so that a long text costs no more than a short one.
qsizetype affixWindow(const QString& affix) {
    return affix.size() * 4 + 32;
}
} // namespace

bool hasPrefix(const QString& s, const QString& prefix) {
    if (s.startsWith(prefix))
        return isGraphemeBoundary(s, prefix.size());
    const qsizetype window = affixWindow(prefix);
    if (isSurelyComposed(QStringView(s).left(window)) && isSurelyComposed(prefix))
        return false;
    const QString head = nfc(s.size() <= window ? s : s.left(window));
    const QString np = nfc(prefix);
    return head.startsWith(np) && isGraphemeBoundary(head, np.size());
}

bool hasSuffix(const QString& s, const QString& suffix) {
    if (s.endsWith(suffix))
        return isGraphemeBoundary(s, s.size() - suffix.size());
    const qsizetype window = affixWindow(suffix);
    if (isSurelyComposed(QStringView(s).right(window)) && isSurelyComposed(suffix))
        return false;
    const QString tail = nfc(s.size() <= window ? s : s.right(window));
    const QString nx = nfc(suffix);
    return tail.endsWith(nx) && isGraphemeBoundary(tail, tail.size() - nx.size());
}

QString fileNameKey(const QString& name) {
    return nfc(name).toLower();
}

int codePointCompare(const QString& a, const QString& b) {
    const QString na = nfc(a);
    const QString nb = nfc(b);
    const qsizetype n = std::min(na.size(), nb.size());
    for (qsizetype i = 0; i < n; ++i) {
        const char16_t x = na[i].unicode();
        const char16_t y = nb[i].unicode();
        if (x != y)
            return codePointRank(x) < codePointRank(y) ? -1 : 1;
    }
    return na.size() == nb.size() ? 0 : (na.size() < nb.size() ? -1 : 1);
}

bool codePointLess(const QString& a, const QString& b) {
    return codePointCompare(a, b) < 0;
}

QCollator collator() {
    QLocale locale = QLocale::system();
    if (locale.language() == QLocale::C)
        locale = QLocale(QStringLiteral("ko_KR"));
    QCollator c(locale);
    c.setNumericMode(true);
    c.setCaseSensitivity(Qt::CaseInsensitive);
    return c;
}

bool standardLess(const QString& a, const QString& b) {
    thread_local const QCollator c = collator();
    const int r = c.compare(a, b);
    if (r != 0)
        return r < 0;
    return codePointLess(a, b);
}

void sortStandard(QStringList& list) {
    if (list.size() < 2)
        return;
    const QCollator c = collator();
    std::vector<QCollatorSortKey> keys;
    keys.reserve(list.size());
    for (const QString& s : list)
        keys.push_back(c.sortKey(s));
    std::vector<qsizetype> order(list.size());
    std::iota(order.begin(), order.end(), 0);
    std::sort(order.begin(), order.end(), [&](qsizetype x, qsizetype y) {
        const int r = keys[x].compare(keys[y]);
        if (r != 0)
            return r < 0;
        return codePointLess(list[x], list[y]);
    });
    QStringList sorted;
    sorted.reserve(list.size());
    for (qsizetype i : order)
        sorted.append(list[i]);
    list = std::move(sorted);
}

QString fold(const QString& s) {
    const QString d = s.normalized(QString::NormalizationForm_D);
    QString kept;
    kept.reserve(d.size());
    for (qsizetype i = 0; i < d.size();) {
        qsizetype w = 1;
        const char32_t c = codePointAt(d, i, &w);
        if (QChar::category(c) != QChar::Mark_NonSpacing)
            kept.append(QStringView(d).mid(i, w));
        i += w;
    }
    return kept.toCaseFolded().normalized(QString::NormalizationForm_C);
}

bool foldedContains(const QString& haystack, const QString& query) {
    return fold(haystack).contains(fold(query));
}

bool isBlank(char32_t c) {
    if (c < 0x80)
        return c == U' ' || c == U'\t';
    return QChar::category(c) == QChar::Separator_Space;
}

bool isLineEnd(char32_t c) {
    return (c >= 0x0A && c <= 0x0D) || c == 0x85 || c == 0x2028 || c == 0x2029;
}

QStringView trimBlanks(QStringView s) {
    // Every blank is in the BMP, so unit-wise tests are exact.
    qsizetype b = 0;
    qsizetype e = s.size();
    while (b < e && isBlank(s[b].unicode()))
        ++b;
    while (e > b && isBlank(s[e - 1].unicode()))
        --e;
    return s.mid(b, e - b);
}

QString trimBlanks(const QString& s) {
    const QStringView v = trimBlanks(QStringView(s));
    if (v.size() == s.size())
        return s;
    return v.toString();
}

QList<QStringView> splitLines(QStringView s, qsizetype maxPieces) {
    QList<QStringView> pieces;
    qsizetype start = 0;
    for (qsizetype i = 0; i < s.size(); ++i) {
        if (maxPieces > 0 && pieces.size() == maxPieces - 1)
            break;
        const char16_t u = s[i].unicode();
        if (!isLineEnd(u))
            continue;
        pieces.append(s.mid(start, i - start));
        if (u == u'\r' && i + 1 < s.size() && s[i + 1] == u'\n')
            ++i;
        start = i + 1;
    }
    pieces.append(s.mid(start));
    return pieces;
}

QList<qsizetype> graphemeBoundaries(const QString& s) {
    QList<qsizetype> out;
    QTextBoundaryFinder f(QTextBoundaryFinder::Grapheme, s);
    qsizetype p = 0;
    out.append(0);
    while (p < s.size() && (p = f.toNextBoundary()) > 0)
        out.append(p);
    if (out.last() != s.size())
        out.append(s.size());
    return out;
}

bool isGraphemeBoundary(const QString& s, qsizetype pos) {
    if (pos <= 0 || pos >= s.size())
        return pos == 0 || pos == s.size();
    // The rules look only at nearby characters (long runs of flags aside), so a window around the position
    // answers for the whole text.
    constexpr qsizetype context = 32;
    const qsizetype from = std::max<qsizetype>(0, pos - context);
    const QString window = s.mid(from, std::min<qsizetype>(s.size(), pos + context) - from);
    QTextBoundaryFinder f(QTextBoundaryFinder::Grapheme, window);
    f.setPosition(pos - from);
    return f.isAtBoundary();
}

qsizetype graphemeCount(const QString& s) {
    return graphemeBoundaries(s).size() - 1;
}

QString leftGraphemes(const QString& s, qsizetype count) {
    if (count <= 0)
        return {};
    QTextBoundaryFinder f(QTextBoundaryFinder::Grapheme, s);
    qsizetype p = 0;
    for (qsizetype n = 0; n < count && p < s.size(); ++n) {
        p = f.toNextBoundary();
        if (p < 0)
            return s;
    }
    return s.left(p);
}

QString leftUtf8Bytes(const QString& s, qsizetype maxBytes) {
    QTextBoundaryFinder f(QTextBoundaryFinder::Grapheme, s);
    qsizetype bytes = 0;
    qsizetype start = 0;
    while (start < s.size()) {
        const qsizetype end = f.toNextBoundary();
        if (end < 0)
            break;
        qsizetype clusterBytes = 0;
        for (qsizetype i = start; i < end;) {
            qsizetype w = 1;
            const char32_t c = codePointAt(s, i, &w);
            clusterBytes += c < 0x80 ? 1 : c < 0x800 ? 2 : c < 0x10000 ? 3 : 4;
            i += w;
        }
        if (bytes + clusterBytes > maxBytes)
            break;
        bytes += clusterBytes;
        start = end;
    }
    return s.left(start);
}

bool continuesCluster(char32_t c) {
    if (c < 0x300)
        return false;
    // Two letters that count as spacing marks (Thai and Lao SARA AM), and the spacing combining marks that
    // the cluster rules leave out (some Myanmar, Tai Tham, Tai Viet and Ahom vowels and signs).
    if (c == 0x0E33 || c == 0x0EB3)
        return true;
    if (c == 0x102B || c == 0x102C || c == 0x1038 || (c >= 0x1062 && c <= 0x1064) ||
        (c >= 0x1067 && c <= 0x106D) || c == 0x1083 || (c >= 0x1087 && c <= 0x108C) || c == 0x108F ||
        (c >= 0x109A && c <= 0x109C) || c == 0x1A61 || c == 0x1A63 || c == 0x1A64 || c == 0xAA7B ||
        c == 0xAA7D || c == 0x11720 || c == 0x11721)
        return false;
    switch (QChar::category(c)) {
    case QChar::Mark_NonSpacing:
    case QChar::Mark_SpacingCombining:
    case QChar::Mark_Enclosing:
        return true;
    default:
        break;
    }
    // Format joiners, half-width sound marks, emoji modifiers and tags.
    return c == 0x200C || c == 0x200D || (c >= 0xFF9E && c <= 0xFF9F) || (c >= 0x1F3FB && c <= 0x1F3FF) ||
           (c >= 0xE0020 && c <= 0xE007F);
}

bool isPrepend(char32_t c) {
    if (c < 0x600)
        return false;
    return (c >= 0x0600 && c <= 0x0605) || c == 0x06DD || c == 0x070F || c == 0x0890 || c == 0x0891 ||
           c == 0x08E2 || c == 0x0D4E || c == 0x110BD || c == 0x110CD || c == 0x111C2 || c == 0x111C3 ||
           c == 0x1193F || c == 0x11941 || c == 0x11A3A || (c >= 0x11A84 && c <= 0x11A89) || c == 0x11D46 ||
           c == 0x11F02;
}

QRegularExpression icuRegex(const QString& pattern, QRegularExpression::PatternOptions options) {
    return QRegularExpression(QStringLiteral("(*ANY)") + pattern,
                              options | QRegularExpression::UseUnicodePropertiesOption);
}

namespace {

// Well-formed UTF-8 (no overlongs, surrogates, values above U+10FFFF or cut-off tails) decoded into `out`
// when given, else only measured: the UTF-16 length, or -1.
template <bool write> qsizetype utf8ToUtf16(QByteArrayView bytes, char16_t* out) {
    const auto* p = reinterpret_cast<const unsigned char*>(bytes.data());
    const qsizetype n = bytes.size();
    qsizetype units = 0;
    qsizetype i = 0;
    const auto cont = [&](qsizetype k, unsigned lo = 0x80, unsigned hi = 0xBF) {
        return k < n && p[k] >= lo && p[k] <= hi;
    };
    while (i < n) {
        const unsigned b = p[i];
        if (b < 0x80) {
#ifdef __SSE2__
            // A run of ASCII, sixteen bytes at a time (a lone blank between words goes the short way).
            if (i + 16 <= n && p[i + 1] < 0x80) {
                const __m128i v = _mm_loadu_si128(reinterpret_cast<const __m128i*>(p + i));
                const int high = _mm_movemask_epi8(v);
                if constexpr (write) {
                    // Units never run ahead of bytes, so the whole block fits even when only part of it
                    // counts.
                    const __m128i zero = _mm_setzero_si128();
                    _mm_storeu_si128(reinterpret_cast<__m128i*>(out + units), _mm_unpacklo_epi8(v, zero));
                    _mm_storeu_si128(reinterpret_cast<__m128i*>(out + units + 8), _mm_unpackhi_epi8(v, zero));
                }
                const int ascii = high ? __builtin_ctz(unsigned(high)) : 16;
                i += ascii;
                units += ascii;
                continue;
            }
#endif
            if constexpr (write)
                out[units] = char16_t(b);
            ++i;
            ++units;
        } else if (b - 0xE0u < 0x10u) {
            // Three bytes: most of the BMP, Hangul included, so it is tested first.
            if (i + 2 >= n)
                return -1;
            const unsigned c1 = p[i + 1];
            const unsigned c2 = p[i + 2];
            const bool first = b == 0xE0   ? (c1 - 0xA0u < 0x20u)
                               : b == 0xED ? (c1 - 0x80u < 0x20u)
                                           : ((c1 & 0xC0) == 0x80);
            if (!first || (c2 & 0xC0) != 0x80)
                return -1;
            if constexpr (write)
                out[units] = char16_t((b & 0x0F) << 12 | (c1 & 0x3F) << 6 | (c2 & 0x3F));
            i += 3;
            ++units;
        } else if (b >= 0xC2 && b <= 0xDF) {
            if (!cont(i + 1))
                return -1;
            if constexpr (write)
                out[units] = char16_t((b & 0x1F) << 6 | (p[i + 1] & 0x3F));
            i += 2;
            ++units;
        } else if (b >= 0xF0 && b <= 0xF4) {
            const unsigned lo = b == 0xF0 ? 0x90 : 0x80;
            const unsigned hi = b == 0xF4 ? 0x8F : 0xBF;
            if (!cont(i + 1, lo, hi) || !cont(i + 2) || !cont(i + 3))
                return -1;
            if constexpr (write) {
                const char32_t c =
                    (b & 0x07) << 18 | (p[i + 1] & 0x3F) << 12 | (p[i + 2] & 0x3F) << 6 | (p[i + 3] & 0x3F);
                out[units] = QChar::highSurrogate(c);
                out[units + 1] = QChar::lowSurrogate(c);
            }
            i += 4;
            units += 2;
        } else {
            return -1;
        }
    }
    return units;
}

QByteArrayView withoutUtf8Bom(QByteArrayView bytes) {
    return bytes.startsWith("\xEF\xBB\xBF") ? bytes.sliced(3) : bytes;
}

} // namespace

bool isValidUtf8(QByteArrayView bytes) {
    return utf8ToUtf16<false>(bytes, nullptr) >= 0;
}

qsizetype decodeUtf8Into(QByteArrayView bytes, char16_t* out) {
    return utf8ToUtf16<true>(bytes, out);
}

std::optional<QString> decodeUtf8(QByteArrayView bytes) {
    // Measured first, so the text is allocated at its exact size rather than a worst case.
    bytes = withoutUtf8Bom(bytes);
    const qsizetype units = utf8ToUtf16<false>(bytes, nullptr);
    if (units < 0)
        return std::nullopt;
    // The decoder stores whole blocks of sixteen units; the text is cut back to its length after.
    QString out(units + 16, Qt::Uninitialized);
    utf8ToUtf16<true>(bytes, reinterpret_cast<char16_t*>(out.data()));
    out.truncate(units);
    return out;
}

namespace {

// The length of the well-formed sequence at `i` (positive), or of the maximal subpart of one that is not
// (negative): the longest start of a valid sequence, at least one byte.
int utf8SequenceAt(const unsigned char* p, qsizetype n, qsizetype i) {
    const unsigned b = p[i];
    if (b < 0x80)
        return 1;
    int length = 0;
    unsigned lo = 0x80;
    unsigned hi = 0xBF;
    if (b >= 0xC2 && b <= 0xDF) {
        length = 2;
    } else if (b >= 0xE0 && b <= 0xEF) {
        length = 3;
        lo = b == 0xE0 ? 0xA0 : 0x80;
        hi = b == 0xED ? 0x9F : 0xBF;
    } else if (b >= 0xF0 && b <= 0xF4) {
        length = 4;
        lo = b == 0xF0 ? 0x90 : 0x80;
        hi = b == 0xF4 ? 0x8F : 0xBF;
    } else {
        return -1;
    }
    for (int k = 1; k < length; ++k) {
        const qsizetype j = i + k;
        const unsigned min = k == 1 ? lo : 0x80;
        const unsigned max = k == 1 ? hi : 0xBF;
        if (j >= n || p[j] < min || p[j] > max)
            return -k;
    }
    return length;
}

} // namespace

QString decodeUtf8Lenient(QByteArrayView bytes) {
    if (auto whole = decodeUtf8(bytes))
        return *whole;
    // One U+FFFD for each maximal subpart of an ill-formed sequence (the practice Unicode recommends),
    // so a character cut off at the end gives exactly one.
    const auto* p = reinterpret_cast<const unsigned char*>(bytes.data());
    const qsizetype n = bytes.size();
    qsizetype i = n >= 3 && p[0] == 0xEF && p[1] == 0xBB && p[2] == 0xBF ? 3 : 0;
    QString out;
    out.reserve(n - i);
    // Valid runs are decoded as they stand: a U+FEFF after the start is text.
    const auto appendRun = [&](qsizetype from, qsizetype to) {
        QStringDecoder decoder(QStringDecoder::Utf8,
                               QStringDecoder::Flag::Stateless | QStringDecoder::Flag::ConvertInitialBom);
        out.append(decoder(bytes.sliced(from, to - from)));
    };
    qsizetype run = i;
    while (i < n) {
        const int length = utf8SequenceAt(p, n, i);
        if (length > 0) {
            i += length;
            continue;
        }
        appendRun(run, i);
        out.append(QChar(QChar::ReplacementCharacter));
        i -= length;
        run = i;
    }
    appendRun(run, n);
    return out;
}

bool isValidUtf16(QByteArrayView bytes, bool bigEndian) {
    if (bytes.size() % 2 != 0)
        return false;
    const auto* p = reinterpret_cast<const unsigned char*>(bytes.data());
    const qsizetype n = bytes.size() / 2;
    bool expectLow = false;
    for (qsizetype i = 0; i < n; ++i) {
        const char16_t u =
            bigEndian ? char16_t(p[2 * i] << 8 | p[2 * i + 1]) : char16_t(p[2 * i + 1] << 8 | p[2 * i]);
        const bool low = u >= 0xDC00 && u <= 0xDFFF;
        if (expectLow != low)
            return false;
        expectLow = u >= 0xD800 && u <= 0xDBFF;
    }
    return !expectLow;
}

std::optional<QString> decodeUtf16(QByteArrayView bytes, bool bigEndian) {
    if (!isValidUtf16(bytes, bigEndian))
        return std::nullopt;
    QStringDecoder decoder(bigEndian ? QStringDecoder::Utf16BE : QStringDecoder::Utf16LE,
                           QStringDecoder::Flag::Stateless);
    QString out = decoder(bytes);
    if (decoder.hasError())
        return std::nullopt;
    return out;
}

std::optional<qint64> parseInt(QStringView s) {
    qsizetype i = 0;
    bool negative = false;
    if (!s.isEmpty() && (s[0] == u'+' || s[0] == u'-')) {
        negative = s[0] == u'-';
        i = 1;
    }
    if (i == s.size())
        return std::nullopt;
    // Accumulate negatively so that the minimum value parses too.
    qint64 value = 0;
    for (; i < s.size(); ++i) {
        const char16_t u = s[i].unicode();
        if (u < u'0' || u > u'9')
            return std::nullopt;
        const int digit = u - u'0';
        if (value < (std::numeric_limits<qint64>::min() + digit) / 10)
            return std::nullopt;
        value = value * 10 - digit;
    }
    if (!negative) {
        if (value == std::numeric_limits<qint64>::min())
            return std::nullopt;
        value = -value;
    }
    return value;
}

bool isControlOrFormat(char32_t c) {
    const QChar::Category cat = QChar::category(c);
    return cat == QChar::Other_Control || cat == QChar::Other_Format;
}

bool containsControlOrFormat(QStringView s) {
    for (qsizetype i = 0; i < s.size();) {
        qsizetype w = 1;
        if (isControlOrFormat(codePointAt(s, i, &w)))
            return true;
        i += w;
    }
    return false;
}

// ---- Direction

QString isolated(const QString& s) {
    bool turns = false;
    for (qsizetype i = 0; i < s.size() && !turns;) {
        qsizetype w = 1;
        // By code point: the right-to-left scripts beyond the basic plane come as surrogate pairs.
        switch (QChar::direction(codePointAt(s, i, &w))) {
        case QChar::DirR:
        case QChar::DirAL:
        case QChar::DirLRE:
        case QChar::DirLRO:
        case QChar::DirRLE:
        case QChar::DirRLO:
        case QChar::DirPDF:
        case QChar::DirLRI:
        case QChar::DirRLI:
        case QChar::DirFSI:
        case QChar::DirPDI:
            turns = true;
            break;
        default:
            break;
        }
        i += w;
    }
    if (!turns)
        return s;
    // First-strong isolate ... pop directional isolate.
    return QChar(0x2068) + s + QChar(0x2069);
}

} // namespace text
