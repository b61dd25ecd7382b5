/*
 * Turns a room title and a time into a free file path, and a file stem back into its title, time
 * and counter. availableURL cleans the title with safeTitle, adds the local timestamp, then raises
 * a counter until the path is unoccupied. fromStem splits a stem along the same layout, so it
 * yields the cleaned title, not the room title as it was typed. Both sides share timestampFormat,
 * and stemPattern must be changed along with it.
 */
#include "core/TranscriptFilename.h"

#include "platform/Fsx.h"
#include "platform/Text.h"

#include <QDir>
#include <QRegularExpression>

const QString TranscriptFilename::fallbackTitle = QStringLiteral("KakaoTalk");
const QString TranscriptFilename::extension = QStringLiteral("txt");

namespace {

const QString timestampFormat = QStringLiteral("yyyy-MM-dd_HHmmss");
constexpr qsizetype maxTitleBytes = 150;

const QRegularExpression& stemPattern() {
    static const QRegularExpression re =
        text::icuRegex(QStringLiteral("^(.+)_([0-9]{4}-[0-9]{2}-[0-9]{2}_[0-9]{6})(?:_([0-9]+))?$"));
    return re;
}

bool isUnsafe(char32_t c) {
    return c == U'/' || c == U'\\' || c == U':' || text::isControlOrFormat(c);
}

} // namespace

std::optional<TranscriptFilename> TranscriptFilename::fromStem(const QString& stem) {
    // The title group is greedy, so the last timestamp counts:
    // "A_2024-01-05_153000_2024-01-06_090000" has the title "A_2024-01-05_153000".
    const QRegularExpressionMatch m = stemPattern().match(stem);
    if (!m.hasMatch())
        return std::nullopt;
    // Fixed-pattern parsing follows the C locale; the time is local.
    const QDateTime date = QDateTime::fromString(m.captured(2), timestampFormat);
    // The pattern checks digits alone; a month of 13 gets this far and is refused here.
    if (!date.isValid())
        return std::nullopt;
    TranscriptFilename name;
    name.title = m.captured(1);
    name.date = date;
    // A name without a counter is number 1, which is why availableURL starts counting at 2.
    name.sequence = text::parseInt(m.capturedView(3)).value_or(1);
    return name;
}

QString TranscriptFilename::safeTitle(const QString& title) {
    QString safe;
    safe.reserve(title.size());
    for (qsizetype i = 0; i < title.size();) {
        const char16_t u = title[i].unicode();
        char32_t c = u;
        qsizetype w = 1;
        // A surrogate pair is joined so that isUnsafe judges the whole character; a lone surrogate
        // goes through as one unit.
        if (QChar::isHighSurrogate(u) && i + 1 < title.size() &&
            QChar::isLowSurrogate(title[i + 1].unicode())) {
            c = QChar::surrogateToUcs4(u, title[i + 1].unicode());
            w = 2;
        }
        if (isUnsafe(c))
            safe.append(QLatin1Char(' '));
        else
            safe.append(QStringView(title).mid(i, w));
        i += w;
    }
    // Dots go too, so a title such as ".." cannot become a folder name that means the parent
    // folder.
    const auto trimmable = [](QChar c) { return c.isSpace() || c == u'.'; };
    qsizetype b = 0;
    qsizetype e = safe.size();
    while (b < e && trimmable(safe[b]))
        ++b;
    while (e > b && trimmable(safe[e - 1]))
        --e;
    // The limit is in UTF-8 bytes, as file systems count them: 150 bytes hold 50 Hangul syllables.
    const QString cut = text::leftUtf8Bytes(safe.mid(b, e - b), maxTitleBytes);
    return cut.isEmpty() ? fallbackTitle : cut;
}

QString TranscriptFilename::availableURL(const QString& title, const QString& folder, const QDateTime& now) {
    const QString dir = QDir::cleanPath(folder);
    const QString base = dir + QLatin1Char('/') + safeTitle(title) + QLatin1Char('_') +
                         now.toLocalTime().toString(timestampFormat);
    const QString dotExt = QLatin1Char('.') + extension;
    QString candidate = base + dotExt;
    for (qint64 n = 2; fsx::isOccupied(candidate); ++n)
        candidate = base + QLatin1Char('_') + QString::number(n) + dotExt;
    return candidate;
}
