#include "core/ChatAttachment.h"

#include "platform/Text.h"

#include <QRegularExpression>

#include <array>

const QString ChatAttachment::fileLabel = QStringLiteral("파일");
const QString ChatAttachment::voiceLabel = QStringLiteral("음성메시지");
const QString ChatAttachment::voiceLabelSpaced = QStringLiteral("음성 메시지");
const QString ChatAttachment::videoLabel = QStringLiteral("동영상");
const QString ChatAttachment::stickerLabel = QStringLiteral("이모티콘");
const QString ChatAttachment::photoLabel = QStringLiteral("사진");

namespace {

struct LabelRow {
    const QString* label;
    ChatAttachment::Symbol symbol;
};

// Tested in this order: "파일" before "사진" so that a file named like a photo stays a file.
const std::array<LabelRow, 6>& labelTable() {
    static const std::array<LabelRow, 6> table{{
        {&ChatAttachment::fileLabel, ChatAttachment::Symbol::document},
        {&ChatAttachment::voiceLabel, ChatAttachment::Symbol::audio},
        {&ChatAttachment::voiceLabelSpaced, ChatAttachment::Symbol::audio},
        {&ChatAttachment::videoLabel, ChatAttachment::Symbol::video},
        {&ChatAttachment::stickerLabel, ChatAttachment::Symbol::sticker},
        {&ChatAttachment::photoLabel, ChatAttachment::Symbol::image},
    }};
    return table;
}

const QRegularExpression& photoCountPattern() {
    static const QRegularExpression pattern = text::icuRegex(QStringLiteral("^사진 [0-9]+장$"));
    return pattern;
}

// `s` without its first `count` user-perceived characters.
QString dropGraphemes(const QString& s, qsizetype count) {
    const QList<qsizetype> bounds = text::graphemeBoundaries(s);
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
    for (const LabelRow& row : labelTable()) {
        const QString& label = *row.label;
        const QString bracketed = QLatin1Char('[') + label + QLatin1Char(']');
        if (text::same(t, label) || text::same(t, bracketed))
            return ChatAttachment{label, std::nullopt, row.symbol};

        QString rest;
        if (text::hasPrefix(t, bracketed)) {
            rest = dropGraphemes(t, text::graphemeCount(bracketed)).trimmed();
        } else {
            const QString fullColon(QChar(0xFF1A));
            const bool colonForm = text::hasPrefix(t, label + QLatin1Char(':')) ||
                                   text::hasPrefix(t, label + QLatin1String(" :")) ||
                                   text::hasPrefix(t, label + fullColon) ||
                                   text::hasPrefix(t, label + QLatin1Char(' ') + fullColon);
            // The colon (and its blank) stays in front; line ends after it stay for now.
            if (colonForm)
                rest = text::trimBlanks(dropGraphemes(t, text::graphemeCount(label)));
        }
        if (rest.isEmpty())
            continue;

        std::optional<QString> detail = rest;
        if (beginsWithColon(rest)) {
            const QString after = dropGraphemes(rest, 1).trimmed();
            detail = after.isEmpty() ? std::nullopt : std::optional<QString>(after);
        }
        return ChatAttachment{label, detail, row.symbol};
    }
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
    const QString number = text::leftGraphemes(last, characters - 1);
    if (number.isEmpty())
        return 1;
    return text::parseInt(number).value_or(1);
}
