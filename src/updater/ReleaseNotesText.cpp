#include "updater/ReleaseNotesText.h"

#include "platform/Text.h"

#include <QRegularExpression>
#include <QStringList>

#include <array>
#include <cstring>

namespace upd::ReleaseNotesText {

namespace {

bool isBlankOrLineEnd(char32_t c) {
    return text::isBlank(c) || text::isLineEnd(c);
}

QString trimmedText(const QString& s) {
    qsizetype begin = 0;
    qsizetype end = s.size();
    while (begin < end) {
        // One code point at a time: decoding the whole rest here would make long runs of blanks quadratic.
        char32_t c = s[begin].unicode();
        if (s[begin].isHighSurrogate() && begin + 1 < end && s[begin + 1].isLowSurrogate())
            c = QChar::surrogateToUcs4(s[begin], s[begin + 1]);
        if (!isBlankOrLineEnd(c))
            break;
        begin += QChar::requiresSurrogates(c) ? 2 : 1;
    }
    while (end > begin) {
        char32_t c = s[end - 1].unicode();
        qsizetype width = 1;
        if (s[end - 1].isLowSurrogate() && end - 2 >= begin && s[end - 2].isHighSurrogate()) {
            c = QChar::surrogateToUcs4(s[end - 2], s[end - 1]);
            width = 2;
        }
        if (!isBlankOrLineEnd(c))
            break;
        end -= width;
    }
    return s.mid(begin, end - begin);
}

// ---- The block scanner ----
// The same matches as `(?is)<(h[1-6]|p|li|blockquote)\b[^>]*>(.*?)</\1>` found one after another, in one
// pass: the next ">" and the next closing tag of each name are found with pointers that only move forward.

constexpr std::array<const char*, 9> blockNames{"h1", "h2", "h3", "h4", "h5", "h6", "p", "li", "blockquote"};

bool foldedEquals(QChar c, char ascii) {
    return c.toCaseFolded() == QLatin1Char(ascii);
}

// The length of the block name that starts at `pos`, and its index; -1 when none.
std::pair<int, qsizetype> blockNameAt(QStringView s, qsizetype pos) {
    for (int index = 0; index < int(blockNames.size()); ++index) {
        const char* name = blockNames[index];
        qsizetype length = qsizetype(std::strlen(name));
        if (pos + length > s.size())
            continue;
        bool same = true;
        for (qsizetype i = 0; i < length && same; ++i)
            same = foldedEquals(s[pos + i], name[i]);
        if (same)
            return {index, length};
    }
    return {-1, 0};
}

bool isWordCharacter(char32_t c) {
    if (c == 0x200C || c == 0x200D)
        return true;
    switch (QChar::category(c)) {
    case QChar::Letter_Uppercase:
    case QChar::Letter_Lowercase:
    case QChar::Letter_Titlecase:
    case QChar::Letter_Modifier:
    case QChar::Letter_Other:
    case QChar::Mark_NonSpacing:
    case QChar::Mark_SpacingCombining:
    case QChar::Mark_Enclosing:
    case QChar::Number_DecimalDigit:
    case QChar::Number_Letter:
    case QChar::Punctuation_Connector:
        return true;
    default:
        return false;
    }
}

char32_t codePointAt(QStringView s, qsizetype pos) {
    const QChar c = s[pos];
    if (c.isHighSurrogate() && pos + 1 < s.size() && s[pos + 1].isLowSurrogate())
        return QChar::surrogateToUcs4(c, s[pos + 1]);
    return c.unicode();
}

// Where "</name>" next occurs at or after a position; the search position only moves forward.
struct ClosingTags {
    QStringView s;
    const char* name;
    qsizetype scanned = 0; // everything before this has been looked at
    qsizetype found = -1;  // the occurrence found at or after the last query, or -1
    bool exhausted = false;

    qsizetype from(qsizetype pos) {
        if (found >= pos)
            return found;
        if (exhausted)
            return -1;
        const qsizetype length = qsizetype(std::strlen(name));
        for (qsizetype i = std::max(pos, scanned); i + length + 3 <= s.size(); ++i) {
            if (s[i] != QLatin1Char('<') || s[i + 1] != QLatin1Char('/'))
                continue;
            bool same = true;
            for (qsizetype k = 0; k < length && same; ++k)
                same = foldedEquals(s[i + 2 + k], name[k]);
            if (same && s[i + 2 + length] == QLatin1Char('>')) {
                scanned = i + 1;
                found = i;
                return i;
            }
        }
        exhausted = true;
        found = -1;
        return -1;
    }
};

} // namespace

std::optional<QString> notesText(const QString& html) {
    static const QRegularExpression breakTag = text::icuRegex(
        QStringLiteral("<\\s*(?:br|/p|/li|/h[1-6])\\s*/?>"), QRegularExpression::CaseInsensitiveOption);
    static const QRegularExpression tag = text::icuRegex(QStringLiteral("<[^>]+>"));
    QString out = html;
    out.replace(breakTag, QStringLiteral("\n"));
    out.replace(tag, QString());
    out.replace(QStringLiteral("&amp;"), QStringLiteral("&"));
    out.replace(QStringLiteral("&nbsp;"), QStringLiteral(" "));
    out = trimmedText(out);
    if (out.isEmpty())
        return std::nullopt;
    return text::leftGraphemes(out, maxCharacters);
}

QString firstBlocks(QStringView html) {
    std::array<ClosingTags, blockNames.size()> closing;
    for (std::size_t i = 0; i < blockNames.size(); ++i)
        closing[i] = ClosingTags{html, blockNames[i]};
    QStringList pieces;
    qsizetype nextGreater = -1; // the first ">" at or after the last query
    qsizetype pos = 0;
    while (pos < html.size() && pieces.size() < maxBlocks) {
        if (html[pos] != QLatin1Char('<')) {
            ++pos;
            continue;
        }
        const auto [index, length] = blockNameAt(html, pos + 1);
        const qsizetype afterName = pos + 1 + length;
        if (index < 0 || afterName >= html.size() || isWordCharacter(codePointAt(html, afterName))) {
            ++pos;
            continue;
        }
        if (nextGreater < afterName) {
            nextGreater = html.indexOf(QLatin1Char('>'), afterName);
            if (nextGreater < 0)
                break; // no tag can be completed from here on
        }
        const qsizetype contentStart = nextGreater + 1;
        const qsizetype end = closing[index].from(contentStart);
        if (end < 0) {
            ++pos;
            continue;
        }
        pieces.append(html.mid(contentStart, end - contentStart).toString());
        pos = end + 3 + length;
    }
    return pieces.join(QStringLiteral("\n\n"));
}

} // namespace upd::ReleaseNotesText
