/*
 * Decides whether a message's text stands for an attachment, and reads a photo count back from the
 * resulting label. The trimmed text is composed and compared with a table of label rows, and the
 * first row that fits wins. The detail is then cut from the uncomposed text by counting
 * user-perceived characters, because code unit offsets can differ between the two forms. Text that
 * fits no row may still be a photo count, whose whole text becomes the label.
 */
#include "core/ChatAttachment.h"

#include "platform/Text.h"

#include <QRegularExpression>

#include <algorithm>
#include <vector>

const QString ChatAttachment::fileLabel = QStringLiteral("파일");
const QString ChatAttachment::voiceLabel = QStringLiteral("음성메시지");
const QString ChatAttachment::voiceLabelSpaced = QStringLiteral("음성 메시지");
const QString ChatAttachment::videoLabel = QStringLiteral("동영상");
const QString ChatAttachment::stickerLabel = QStringLiteral("이모티콘");
const QString ChatAttachment::photoLabel = QStringLiteral("사진");

namespace {

struct LabelRow {
    QString label;
    ChatAttachment::Symbol symbol;
    // Must stay declared before bracketedClusters, whose initializer reads it: members are
    // initialized in declaration order.
    QString bracketed;           // "[" + label + "]"
    QStringList colonForms;      // label + ":", " :", "：", " ："
    qsizetype bracketedClusters; // user-perceived characters of `bracketed`
    qsizetype labelClusters;

    LabelRow(const QString& l, ChatAttachment::Symbol s)
        : label(l), symbol(s), bracketed(QLatin1Char('[') + l + QLatin1Char(']')),
          colonForms{l + QLatin1Char(':'), l + QStringLiteral(" :"), l + QChar(0xFF1A),
                     l + QLatin1Char(' ') + QChar(0xFF1A)},
          bracketedClusters(text::graphemeCount(bracketed)), labelClusters(text::graphemeCount(l)) {}
};

// Tested in this order: "파일" before "사진" so that a file named like a photo stays a file.
const std::vector<LabelRow>& labelTable() {
    static const std::vector<LabelRow> table{
        {ChatAttachment::fileLabel, ChatAttachment::Symbol::document},
        {ChatAttachment::voiceLabel, ChatAttachment::Symbol::audio},
        {ChatAttachment::voiceLabelSpaced, ChatAttachment::Symbol::audio},
        {ChatAttachment::videoLabel, ChatAttachment::Symbol::video},
        {ChatAttachment::stickerLabel, ChatAttachment::Symbol::sticker},
        {ChatAttachment::photoLabel, ChatAttachment::Symbol::image},
    };
    return table;
}

// Whether the composed text `nt` begins with the composed `prefix`, ending on a character boundary.
bool beginsWith(const QString& nt, const QString& prefix) {
    // A combining mark right after the prefix belongs to the prefix's last character, so such text
    // does not match.
    return nt.startsWith(prefix) && text::isGraphemeBoundary(nt, prefix.size());
}

const QRegularExpression& photoCountPattern() {
    static const QRegularExpression pattern = text::icuRegex(QStringLiteral("^사진 [0-9]+장$"));
    return pattern;
}

// `s` without its first `count` user-perceived characters.
QString dropGraphemes(const QString& s, qsizetype count) {
    const QList<qsizetype> bounds = text::graphemeBoundaries(s);
    // Dropping as many characters as there are, or more, gives an empty string instead of an index
    // past the list.
    if (count >= bounds.size())
        return QString();
    return s.mid(bounds[count]);
}

bool beginsWithColon(const QString& s) {
    return text::hasPrefix(s, QStringLiteral(":")) || text::hasPrefix(s, QString(QChar(0xFF1A)));
}

} // namespace

std::optional<ChatAttachment> ChatAttachment::recognize(const QString& messageText) {
    const QString t = messageText.trimmed();
    // Compared in composed form (canonical equivalence); the detail is cut from the text as written.
    const QString nt = text::nfc(t);
    for (const LabelRow& row : labelTable()) {
        if (nt == row.label || nt == row.bracketed)
            return ChatAttachment{row.label, std::nullopt, row.symbol};

        QString rest;
        if (beginsWith(nt, row.bracketed)) {
            // "[파일] a.pdf" loses its first 4 characters, and trimming leaves "a.pdf".
            rest = dropGraphemes(t, row.bracketedClusters).trimmed();
        } else if (std::any_of(row.colonForms.cbegin(), row.colonForms.cend(),
                               [&](const QString& form) { return beginsWith(nt, form); })) {
            // The colon (and its blank) stays in front; line ends after it stay for now.
            rest = text::trimBlanks(dropGraphemes(t, row.labelClusters));
        }
        // Still empty when the label is followed by ordinary words without brackets or a colon;
        // such text falls through to the later rows.
        if (rest.isEmpty())
            continue;

        std::optional<QString> detail = rest;
        // Both forms meet here: "파일: a.pdf" arrives as ": a.pdf" and gives "a.pdf", as does "[파일]:
        // a.pdf". A bare "파일:" is still an attachment, but without a detail.
        if (beginsWithColon(rest)) {
            const QString after = dropGraphemes(rest, 1).trimmed();
            detail = after.isEmpty() ? std::nullopt : std::optional<QString>(after);
        }
        return ChatAttachment{row.label, detail, row.symbol};
    }
    // "사진 3장" gets past the photo row because no colon follows the label. The number stays in the
    // label, where imageCount looks for it.
    if (photoCountPattern().match(t).hasMatch())
        return ChatAttachment{t, std::nullopt, Symbol::image};
    return std::nullopt;
}

qint64 ChatAttachment::imageCount() const {
    const QStringList pieces = label.split(QLatin1Char(' '), Qt::SkipEmptyParts);
    if (pieces.isEmpty())
        return 1;
    const QString& last = pieces.last();
    const qsizetype characters = text::graphemeCount(last);
    // "3장" has 2 characters, so the first one, "3", is parsed. For a plain "사진" this leaves "사",
    // which is no number, and the count falls back to 1.
    const QString number = text::leftGraphemes(last, characters - 1);
    if (number.isEmpty())
        return 1;
    return text::parseInt(number).value_or(1);
}
