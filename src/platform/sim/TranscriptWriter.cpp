/*
 * Builds the bytes of a saved conversation from a room's messages and can cut them into pieces.
 * The text is first put together as one string, either as comma-separated rows or as a plain
 * layout with day dividers, and is encoded only at the end. The methods share no state, so they
 * can be called in any order.
 */
#include "platform/sim/TranscriptWriter.h"

#include <QLocale>
#include <QStringList>

namespace sim {

namespace {
const QString titleWithOne = QStringLiteral("%1 님과 카카오톡 대화");
const QString titleWithMany = QStringLiteral("%1 카카오톡 대화");
const QString savedLine = QStringLiteral("저장한 날짜 : %1");
const QString dividerDashes = QStringLiteral("---------------");
const QString csvHeader = QStringLiteral("Date,User,Message");

// The date must be valid: dayOfWeek() then runs from 1 for Monday to 7 for Sunday, and minus one
// it indexes the table.
QString koreanDay(const QDate& d) {
    static const char* weekdays[] = {"월요일", "화요일", "수요일", "목요일", "금요일", "토요일", "일요일"};
    return QStringLiteral("%1년 %2월 %3일 %4")
        .arg(d.year())
        .arg(d.month())
        .arg(d.day())
        .arg(QString::fromUtf8(weekdays[d.dayOfWeek() - 1]));
}

// Doubling the inner quotes keeps commas, quotes and line breaks inside one field: say "hi"
// becomes "say ""hi""". The parameter is a copy, so the caller's string stays unchanged.
QString quoted(QString s) {
    return QLatin1Char('"') + s.replace(QLatin1Char('"'), QStringLiteral("\"\"")) + QLatin1Char('"');
}
} // namespace

QString TranscriptWriter::twentyFourHour(const QString& time, int seconds) {
    QString t = time.trimmed();
    bool pm = false;
    if (t.startsWith(QStringLiteral("오후")) || t.startsWith(QStringLiteral("PM"))) {
        pm = true;
        t = t.mid(2).trimmed();
    } else if (t.startsWith(QStringLiteral("오전")) || t.startsWith(QStringLiteral("AM"))) {
        t = t.mid(2).trimmed();
    }
    // A missing or unreadable part counts as 0, since toInt() gives 0 on failure.
    int hour = t.section(QLatin1Char(':'), 0, 0).toInt();
    const int minute = t.section(QLatin1Char(':'), 1, 1).toInt();
    // 오후 12:30 is already 12:30 on the 24-hour clock, so only hours below 12 are moved.
    if (pm && hour < 12)
        hour += 12;
    // 오전 12:30 becomes 00:30, while a bare 12:30 carries no marker and keeps its hour.
    if (!pm && hour == 12 && time.contains(QStringLiteral("오전")))
        hour = 0;
    return QStringLiteral("%1:%2:%3")
        .arg(hour, 2, 10, QLatin1Char('0'))
        .arg(minute, 2, 10, QLatin1Char('0'))
        .arg(seconds, 2, 10, QLatin1Char('0'));
}

// Hours 0 and 12 both leave the remainder 0 and are shown as 12: 0:05 gives 오전 12:05 and 12:05
// gives 오후 12:05. Only the minute is padded.
QString TranscriptWriter::twelveHour(int hour, int minute) {
    return QStringLiteral("%1 %2:%3")
        .arg(hour < 12 ? QStringLiteral("오전") : QStringLiteral("오후"))
        .arg(hour % 12 == 0 ? 12 : hour % 12)
        .arg(minute, 2, 10, QLatin1Char('0'));
}

QByteArray TranscriptWriter::bytes(const Room& room, const QString& myName, const QDateTime& savedAt,
                                   TranscriptVariant variant) {
    Q_UNUSED(myName);
    QString out;
    if (variant == TranscriptVariant::csv) {
        out += csvHeader + QLatin1Char('\n');
        for (const Message& m : room.messages)
            out += QStringLiteral("%1 %2,%3,%4\n")
                       .arg(m.date.toString(QStringLiteral("yyyy-MM-dd")), twentyFourHour(m.time, m.seconds),
                            quoted(m.sender), quoted(m.text));
    } else {
        // The participants list holds the others; with the user that makes more than two from two others on.
        const QString& title = room.participants.size() > 1 ? titleWithMany : titleWithOne;
        out += title.arg(room.displayName) + QLatin1Char('\n');
        out += savedLine.arg(QLocale::c().toString(savedAt, QStringLiteral("yyyy-MM-dd HH:mm:ss"))) +
               QLatin1Char('\n');
        QDate day;
        for (const Message& m : room.messages) {
            // The day starts out invalid, so the first dated message also gets a divider. Messages
            // are taken in list order without sorting.
            if (m.date != day) {
                day = m.date;
                out += QLatin1Char('\n') + dividerDashes + QLatin1Char(' ') + koreanDay(day) +
                       QLatin1Char(' ') + dividerDashes + QLatin1Char('\n');
            }
            // One arg() call with all three values fills the places in a single pass, so a "%1"
            // typed in a message stays as it is; chained calls would replace it.
            out += QStringLiteral("[%1] [%2] %3\n").arg(m.sender, m.time, m.text);
        }
    }
    switch (variant) {
    case TranscriptVariant::utf16le: {
        // The byte order mark comes first, then each unit with its low byte first: U+AC00 is
        // written as 00 AC.
        QByteArray b("\xFF\xFE", 2);
        for (QChar c : out) {
            const char16_t u = c.unicode();
            b.append(char(u & 0xFF));
            b.append(char(u >> 8));
        }
        return b;
    }
    case TranscriptVariant::utf8bom:
        return QByteArray("\xEF\xBB\xBF") + out.toUtf8();
    case TranscriptVariant::utf8:
    case TranscriptVariant::csv:
        return out.toUtf8();
    }
    return out.toUtf8();
}

QList<QByteArray> TranscriptWriter::chunks(const QByteArray& bytes, int count, TranscriptVariant variant) {
    count = std::max(1, count);
    QList<QByteArray> out;
    // Rounding up keeps the number of pieces within count: 10 bytes in 3 pieces are cut as 4, 4
    // and 2. For UTF-16 an odd size grows by one, so 10 bytes in 4 pieces use size 4 instead of 3.
    qsizetype size = (bytes.size() + count - 1) / count;
    if (variant == TranscriptVariant::utf16le && size % 2)
        ++size;
    size = std::max<qsizetype>(size, 1);
    for (qsizetype at = 0; at < bytes.size(); at += size)
        out << bytes.mid(at, size);
    // Short input runs out early; empty pieces fill the list so that it has exactly count entries.
    while (out.size() < count)
        out << QByteArray();
    return out;
}

} // namespace sim
