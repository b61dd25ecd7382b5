#pragma once

#include "platform/Text.h"

#include <QString>
#include <QStringView>

#include <cstring>
#include <optional>

// The small tests and shapings the transcript reader applies to its lines, for the reader's own parts.
namespace transcriptLines {

constexpr char16_t byteOrderMark = 0xFEFF;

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

// `text::trimBlanks` for the reader's lines, which mostly begin and end with letters: Hangul syllables and
// ASCII are told apart without a look at the character tables.
inline QStringView trimLine(QStringView s) {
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

// Whether a message's text can be a room event at all: every one ends in "다." or "요!" (their vowels "ᅡ"
// and "ᅭ" when decomposed).
inline bool mayBeSystemNotice(QStringView message) {
    if (message.isEmpty())
        return false;
    const char16_t last = message.back().unicode();
    if (last != u'.' && last != u'!')
        return false;
    const char16_t beforeLast = message.size() >= 2 ? message[message.size() - 2].unicode() : 0;
    return last == u'.' ? beforeLast == u'다' || beforeLast == 0x1161
                        : beforeLast == u'요' || beforeLast == 0x116D;
}

// The room title of a title line, if it is one.
std::optional<QString> roomTitle(QStringView line);

// The day key of a date text: its year, month and day as plain decimals joined by "-".
std::optional<QString> dateKey(QStringView date);

// The Korean label of a comma-separated date ("2024-01-05" gives "2024년 1월 5일").
QString dayLabel(QStringView date);

} // namespace transcriptLines
