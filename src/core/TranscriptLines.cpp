/*
 * Recognises room title lines and turns date texts into keys and labels. The title test starts
 * with a cheap look at the last character, since it may be asked of ordinary lines too; the date
 * functions share the same split into parts.
 */
#include "core/TranscriptLines.h"

#include "core/ChatTranscriptPatterns.h"

#include <QList>
#include <QStringList>

#include <algorithm>

namespace P = ChatTranscriptPatterns;

namespace transcriptLines {

namespace {

// Title lines end with one of these, tried in this order.
const QString roomTitleSuffixes[] = {
    QStringLiteral(" 님과 카카오톡 대화"),
    QStringLiteral("님과 카카오톡 대화"),
    QStringLiteral(" 카카오톡 대화"),
    QStringLiteral(" KakaoTalk Chat"),
};

} // namespace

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
            // A canonically equal ending may have another length in UTF-16 units, so the suffix is
            // cut off by counting graphemes from the end.
            const QList<qsizetype> bounds = text::graphemeBoundaries(s);
            const qsizetype k = text::graphemeCount(suffix);
            rest = s.left(bounds[std::max<qsizetype>(0, bounds.size() - 1 - k)]);
        }
        rest = text::trimBlanks(rest);
        // The search stops here: for the bare line "님과 카카오톡 대화", the next suffix would match as
        // well and give "님과" as a title.
        if (rest.isEmpty())
            return std::nullopt;
        return rest;
    }
    return std::nullopt;
}

std::optional<QString> dateKey(QStringView date) {
    const auto parts = P::dateParts(date);
    if (!parts)
        return std::nullopt;
    // Going through numbers drops leading zeros: "2024-01-05" gives "2024-1-5".
    QStringList numbers;
    for (QStringView part : *parts)
        if (const auto n = text::parseInt(part))
            numbers.append(QString::number(*n));
    return numbers.join(QLatin1Char('-'));
}

QString dayLabel(QStringView date) {
    QList<qint64> numbers;
    if (const auto parts = P::dateParts(date)) {
        for (QStringView part : *parts)
            if (const auto n = text::parseInt(part))
                numbers.append(*n);
    }
    // A text that does not yield three numbers is its own label.
    if (numbers.size() != 3)
        return date.toString();
    return QStringLiteral("%1년 %2월 %3일").arg(numbers[0]).arg(numbers[1]).arg(numbers[2]);
}

} // namespace transcriptLines
